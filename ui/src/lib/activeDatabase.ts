// The active database belongs to the active connection. When a connection
// becomes the active one, its database is chosen from its own list: the
// configured default when the server lists it, else the first. Until that
// list has arrived there is no active database, and a statement started in
// that moment waits for the choice rather than going out with none, or with
// a database of the connection that was active before.
import { appState } from "./state.svelte";

/** The database a connection starts on: its configured default when `listed` holds it, else the first listed; null for an empty list. */
export function defaultDatabase(configured: string, listed: readonly string[]): string | null {
  if (configured && listed.includes(configured)) return configured;
  return listed[0] ?? null;
}

interface Choice {
  id: string;
  settled: Promise<void>;
  settle: () => void;
}

// The connection whose database is being chosen, while it is.
let choosing: Choice | null = null;

/**
 * Marks the database of the connection `id` as being chosen; the returned
 * function ends that, once the database is set or the choice has failed or
 * was overtaken. Ending it twice does no harm.
 */
export function startChoosing(id: string): () => void {
  let settle!: () => void;
  const settled = new Promise<void>((resolve) => (settle = resolve));
  const choice: Choice = { id, settled, settle };
  choosing = choice;
  return () => {
    if (choosing === choice) choosing = null;
    choice.settle();
  };
}

/**
 * The database a statement sent now to the active connection `connId` goes
 * to: the active database, read at once; while that connection's database
 * is still being chosen, a promise of the one chosen. An empty text stands
 * for none, and for a connection that is no longer the active one once the
 * choice ends.
 */
export function databaseFor(connId: string): string | Promise<string> {
  const now = () => (appState.activeId === connId ? (appState.activeDb ?? "") : "");
  if (choosing?.id !== connId) return now();
  return (async () => {
    let choice: Choice | null = choosing;
    while (choice && choice.id === connId) {
      await choice.settled;
      choice = choosing === choice ? null : choosing;
    }
    return now();
  })();
}
