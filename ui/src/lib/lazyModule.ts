// A module the page loads on first use instead of with its first paint. The
// load starts once and is shared; a failed load may be tried again.

export interface LazyModule<T> {
  /** The module once it has arrived, else undefined. */
  readonly loaded: T | undefined;
  /** Starts the load unless it is under way or done; resolves to the module. */
  load(): Promise<T>;
}

export function lazyModule<T>(importer: () => Promise<T>): LazyModule<T> {
  let loaded: T | undefined;
  let pending: Promise<T> | undefined;
  return {
    get loaded() {
      return loaded;
    },
    load() {
      pending ??= importer().then(
        (module) => (loaded = module),
        (error: unknown) => {
          pending = undefined;
          throw error;
        },
      );
      return pending;
    },
  };
}
