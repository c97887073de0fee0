// The event side of the client: one long-poll loop per page that feeds the
// subscribers of each event name. The hub holds the state; the loop only
// fetches, so the delivery rules and the back-off can be checked on their own.

/** Wait before the next poll after `failures` failed polls in a row. */
export function backoffDelay(failures: number): number {
  if (failures <= 0) return 0;
  return Math.min(100 * 2 ** (failures - 1), 2000);
}

export type Subscriber = (payload: unknown) => void;

export class EventHub {
  private readonly last = new Map<string, unknown>();
  private readonly subscribers = new Map<string, Set<Subscriber>>();

  /** Subscribes; the callback first gets the last payload (undefined if none). */
  subscribe(name: string, callback: Subscriber): () => void {
    callback(this.last.get(name));
    let set = this.subscribers.get(name);
    if (!set) {
      set = new Set();
      this.subscribers.set(name, set);
    }
    set.add(callback);
    return () => {
      const current = this.subscribers.get(name);
      if (!current) return;
      current.delete(callback);
      if (current.size === 0) this.subscribers.delete(name);
    };
  }

  hasSubscribers(): boolean {
    return this.subscribers.size > 0;
  }

  /** Hands one batch to the subscribers, in the order the back end queued it. */
  deliver(batch: Array<[string, unknown]>): void {
    for (const [name, payload] of batch) {
      // Remembered for every name, so a late subscriber still sees it.
      this.last.set(name, payload);
      const set = this.subscribers.get(name);
      if (!set) continue;
      for (const callback of [...set]) callback(payload);
    }
  }
}
