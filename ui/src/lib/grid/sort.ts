// Sorting on the client, over a copy of the rows the grid holds.
import { readNumber, type Cell, type Row } from "./cells";

export type SortDirection = "asc" | "desc";

export interface GridSort {
  column: number;
  direction: SortDirection;
}

/** A header click: ascending, then descending, then unsorted. */
export function nextSort(sort: GridSort | null, column: number): GridSort | null {
  if (!sort || sort.column !== column) return { column, direction: "asc" };
  if (sort.direction === "asc") return { column, direction: "desc" };
  return null;
}

const collator = new Intl.Collator(undefined, { numeric: true });

/**
 * Nulls go last in both directions; two numbers compare as numbers, anything
 * else as text in the locale's order with numeric collation.
 */
export function compareCells(a: Cell, b: Cell, direction: SortDirection): number {
  if (a === null) return b === null ? 0 : 1;
  if (b === null) return -1;
  const x = a === "" ? null : readNumber(a);
  const y = b === "" ? null : readNumber(b);
  const order = x !== null && y !== null ? Math.sign(x - y) : collator.compare(a, b);
  return direction === "desc" ? -order : order;
}

interface Keyed<R> {
  row: R;
  cell: Cell;
  number: number | null;
}

/** The rows in sorted order (a new list; equal rows keep their order). */
export function sortRows<R extends Row>(rows: readonly R[], sort: GridSort | null): R[] {
  if (!sort) return rows.slice();
  const { column, direction } = sort;
  // Each cell is read and parsed once; the comparisons then use the keys.
  const keyed: Keyed<R>[] = rows.map((row) => {
    const cell = row[column] ?? null;
    return { row, cell, number: cell === null ? null : readNumber(cell) };
  });
  const sign = direction === "desc" ? -1 : 1;
  keyed.sort((p, q) => {
    if (p.cell === null) return q.cell === null ? 0 : 1;
    if (q.cell === null) return -1;
    const order =
      p.number !== null && q.number !== null ? Math.sign(p.number - q.number) : collator.compare(p.cell, q.cell);
    return sign * order;
  });
  return keyed.map((k) => k.row);
}
