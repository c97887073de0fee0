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

// The type names the engines report for numbers: MySQL and MariaDB
// (TINYINT … BIGINT, possibly UNSIGNED; DECIMAL, FLOAT, DOUBLE), SQLite
// (INTEGER, REAL, NUMERIC) and ClickHouse (Int8 … UInt256, Float32/64,
// Decimal(P, S) and Decimal32 … 256), the last possibly wrapped in Nullable()
// or LowCardinality(). BOOLEAN, BIT and YEAR read as numbers but are not
// quantities to compare by size, so they stay text.
const NUMBER_TYPE =
  /^(?:TINYINT|SMALLINT|MEDIUMINT|INT|INTEGER|BIGINT|U?INT(?:8|16|32|64|128|256)|DECIMAL(?:32|64|128|256)?|NUMERIC|DEC|FLOAT(?:32|64)?|DOUBLE(?: PRECISION)?|REAL)\b/;

/** Whether a column of this reported type holds numbers, which the grids right-align. */
export function isNumberType(type: string | undefined): boolean {
  let name = (type ?? "").trim().toUpperCase();
  for (;;) {
    const inner = /^(?:NULLABLE|LOWCARDINALITY)\((.*)\)$/.exec(name);
    if (!inner) break;
    name = inner[1].trim();
  }
  return NUMBER_TYPE.test(name);
}
