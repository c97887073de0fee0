// What the result views read in a cell: rows are lists of texts or nulls, and
// a text counts as a number only when it is written as a plain decimal.

export type Cell = string | null;
export type Row = readonly Cell[];

// Plain decimals only: hexadecimal, binary, "Infinity" and the like stay text,
// so a value pasted unquoted into SQL is always a numeric literal there too.
const DECIMAL = /^\s*[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?\s*$/;

/** The cell as a finite number, or null when it does not read as one. */
export function readNumber(cell: Cell | undefined): number | null {
  if (cell === null || cell === undefined || !DECIMAL.test(cell)) return null;
  const value = Number(cell);
  return Number.isFinite(value) ? value : null;
}
