// Catalogue answers as the state holds them. A database's object list and
// column map can hold thousands of entries; they are replaced whole and
// never edited in place, so the state keeps them as they came instead of
// wrapping every entry in its own reactive proxy, which would make each
// screen that reads them track every entry it passes over. The field that
// holds them stays reactive: a new answer redraws what reads it.

class HeldList<T> extends Array<T> {}

/** `list` itself, marked to be held as it is. */
export function heldList<T>(list: T[]): T[] {
  return Object.setPrototypeOf(list, HeldList.prototype) as T[];
}

/** `map` itself, marked to be held as it is (it keeps no prototype). */
export function heldMap<V>(map: Record<string, V>): Record<string, V> {
  return Object.setPrototypeOf(map, null) as Record<string, V>;
}
