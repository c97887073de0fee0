// The SQL panel's words: the dialect list and the line that reports a parse.
import type { ParseInfo } from "./view.svelte";

export const DIALECTS: [string, string][] = [
  ["auto", "Detect automatically"],
  ["mysql", "MySQL / MariaDB / ZeradEZA"],
  ["postgresql", "PostgreSQL"],
  ["sqlite", "SQLite"],
  ["clickhouse", "ClickHouse"],
  ["mssql", "SQL Server"],
  ["oracle", "Oracle"],
  ["snowflake", "Snowflake"],
  ["bigquery", "BigQuery"],
  ["generic", "Generic SQL"],
];

export function dialectLabel(id: string): string {
  return DIALECTS.find(([value]) => value === id)?.[1] ?? id;
}

const plural = (n: number) => (n === 1 ? "" : "s");

export function parseSummary(tables: number, p: ParseInfo): string {
  return `${tables} table${plural(tables)} from ${p.statements} statement${plural(p.statements)} · read as ${dialectLabel(p.dialect)}`;
}

export function skippedNote(skipped: number): string {
  return skipped === 1
    ? "1 statement could not be read and was skipped. "
    : `${skipped} statements could not be read and were skipped. `;
}
