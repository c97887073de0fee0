// The header menu's copy texts. Both read the rows in their given order, not
// the sorted one, and leave nulls out.
import type { Engine } from "../../generated/bindings";
import { quoteIdent, quotedText } from "../shared";
import { readNumber, type Cell, type Row } from "./cells";

function presentValues(rows: readonly Row[], column: number): string[] {
  const values: string[] = [];
  for (const row of rows) {
    const cell: Cell | undefined = row[column];
    if (cell !== null && cell !== undefined) values.push(cell);
  }
  return values;
}

/** The column's values, one a line. */
export function columnList(rows: readonly Row[], column: number): string {
  return presentValues(rows, column).join("\n");
}

/**
 * A SQL value: numbers as written, everything else a quoted string. Where the
 * engine reads backslash escapes in strings (all but SQLite), backslashes are
 * doubled too, or a value ending in one would swallow its closing quote.
 */
export function sqlValue(value: string, backslashEscapes: boolean): string {
  if (value !== "" && readNumber(value) !== null) return value;
  return quotedText(value, "'", backslashEscapes);
}

/**
 * `column` IN (v1, v2, …) of the column's values, quoted for `engine` (the
 * MySQL-protocol form without one).
 */
export function copyAsIn(name: string, rows: readonly Row[], column: number, engine?: Engine): string {
  const values = presentValues(rows, column).map((v) => sqlValue(v, engine !== "Sqlite"));
  return `${quoteIdent(name, engine)} IN (${values.join(", ")})`;
}
