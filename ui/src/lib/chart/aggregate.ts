// The grouping a chart asks the database for when it charts a whole table or
// query rather than the rows already loaded.
import type { Engine } from "../../generated/bindings";
import { quoteIdent } from "../shared";

export type ChartSource = { kind: "query"; sql: string } | { kind: "table"; database: string; table: string };

export type AggregateFunction = "SUM" | "COUNT" | "AVG" | "MIN" | "MAX";

export const aggregateFunctions: readonly { value: AggregateFunction; label: string }[] = [
  { value: "SUM", label: "Sum" },
  { value: "COUNT", label: "Count" },
  { value: "AVG", label: "Average" },
  { value: "MIN", label: "Min" },
  { value: "MAX", label: "Max" },
];

export const TOP_MIN = 1;
export const TOP_MAX = 5000;

/** The Top value as the whole number the statement uses. */
export function clampTop(top: number): number {
  if (!Number.isFinite(top)) return TOP_MIN;
  return Math.min(TOP_MAX, Math.max(TOP_MIN, Math.trunc(top)));
}

function sourceText(source: ChartSource, engine: Engine | undefined): string {
  if (source.kind === "table") return `${quoteIdent(source.database, engine)}.${quoteIdent(source.table, engine)}`;
  let sql = source.sql.trim();
  if (sql.endsWith(";")) sql = sql.slice(0, -1);
  // The line breaks keep a trailing line comment from hiding the parenthesis.
  return `(\n${sql}\n) AS src`;
}

/** The grouping statement, its names quoted for `engine` (the MySQL-protocol form without one). */
export function aggregateSql(
  source: ChartSource,
  labelColumn: string,
  valueColumn: string,
  fn: AggregateFunction,
  top: number,
  engine?: Engine,
): string {
  const q = (name: string) => quoteIdent(name, engine);
  const measure = fn === "COUNT" ? "COUNT(*)" : `${fn}(${q(valueColumn)})`;
  const alias = fn === "COUNT" ? "rows" : `${fn.toLowerCase()}_${valueColumn}`;
  return [
    `SELECT ${q(labelColumn)}, ${measure} AS ${q(alias)}`,
    `FROM ${sourceText(source, engine)}`,
    `GROUP BY ${q(labelColumn)}`,
    `ORDER BY ${q(alias)} DESC`,
    `LIMIT ${clampTop(top)}`,
  ].join("\n");
}
