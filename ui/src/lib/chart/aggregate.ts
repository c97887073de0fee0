// The grouping a chart asks the database for when it charts a whole table or
// query rather than the rows already loaded.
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

function sourceText(source: ChartSource): string {
  if (source.kind === "table") return `${quoteIdent(source.database)}.${quoteIdent(source.table)}`;
  let sql = source.sql.trim();
  if (sql.endsWith(";")) sql = sql.slice(0, -1);
  // The line breaks keep a trailing line comment from hiding the parenthesis.
  return `(\n${sql}\n) AS src`;
}

export function aggregateSql(
  source: ChartSource,
  labelColumn: string,
  valueColumn: string,
  fn: AggregateFunction,
  top: number,
): string {
  const measure = fn === "COUNT" ? "COUNT(*)" : `${fn}(${quoteIdent(valueColumn)})`;
  const alias = fn === "COUNT" ? "rows" : `${fn.toLowerCase()}_${valueColumn}`;
  return [
    `SELECT ${quoteIdent(labelColumn)}, ${measure} AS ${quoteIdent(alias)}`,
    `FROM ${sourceText(source)}`,
    `GROUP BY ${quoteIdent(labelColumn)}`,
    `ORDER BY ${quoteIdent(alias)} DESC`,
    `LIMIT ${clampTop(top)}`,
  ].join("\n");
}
