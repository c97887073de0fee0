// The header menu's copy texts. Both read the rows in their given order, not
// the sorted one, and leave nulls out.
import { quoteIdent, sqlLiteral } from "../shared";
import { DEFAULT_READING, type ScriptReading } from "../statements";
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

/** A SQL value: numbers as written, everything else a string literal as `reading`'s sessions read it. */
export function sqlValue(value: string, reading: ScriptReading): string {
  if (value !== "" && readNumber(value) !== null) return value;
  return sqlLiteral(value, reading);
}

/**
 * `column` IN (v1, v2, …) of the column's values, written for the sessions of
 * the connection the rows came from (the MySQL-protocol form in the default
 * mode without one).
 */
export function copyAsIn(name: string, rows: readonly Row[], column: number, reading?: ScriptReading): string {
  const values = presentValues(rows, column).map((v) => sqlValue(v, reading ?? DEFAULT_READING));
  return `${quoteIdent(name, reading?.engine)} IN (${values.join(", ")})`;
}
