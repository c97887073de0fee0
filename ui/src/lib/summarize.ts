// The summarize dialog: a GROUP BY statement over a whole table, built from
// a grouping column or two, one measure and optional subtotals.
import type { ColumnInfo, Engine } from "../generated/bindings";
import { engineDisplayName, quoteIdent } from "./shared";

export type Aggregate = "COUNT" | "SUM" | "AVG" | "MIN" | "MAX" | "COUNT_DISTINCT";

/** The measures in the order the dialog offers them. */
export const MEASURES: readonly { agg: Aggregate; label: string }[] = [
  { agg: "COUNT", label: "Count of rows" },
  { agg: "SUM", label: "Sum" },
  { agg: "AVG", label: "Average" },
  { agg: "MIN", label: "Minimum" },
  { agg: "MAX", label: "Maximum" },
  { agg: "COUNT_DISTINCT", label: "Distinct count" },
];

export interface SummarizeRecord {
  /** The connection's engine, which decides how the statement quotes names. */
  engine: Engine;
  table: string;
  database: string;
  columns: ColumnInfo[];
  groupBy: string;
  /** Empty for no second grouping column. */
  groupBy2: string;
  agg: Aggregate;
  measure: string;
  rollup: boolean;
  canRollup: boolean;
  loading: boolean;
}

/**
 * Why the engine cannot total with WITH ROLLUP, as the remark beside the box;
 * empty where it can. SQLite has no ROLLUP at all, and MariaDB has ROLLUP but
 * no GROUPING(), which the total_level column needs.
 */
export function rollupRefusal(engine: Engine | null | undefined): string {
  return engine === "Sqlite" || engine === "MariaDb" ? `— not available on ${engineDisplayName(engine)}` : "";
}

const NUMERIC = /int|dec|num|float|double|real/i;

/** The column a new dialog measures: the first numeric-looking one, else the first; empty without columns. */
export function defaultMeasure(columns: readonly ColumnInfo[]): string {
  return (columns.find((c) => NUMERIC.test(c.data_type)) ?? columns[0])?.name ?? "";
}

/** The statement the dialog stands for; empty while no grouping column is chosen. */
export function summarizeSql(s: SummarizeRecord): string {
  if (!s.groupBy) return "";
  const q = (name: string) => quoteIdent(name, s.engine);
  const groups = [s.groupBy, ...(s.groupBy2 ? [s.groupBy2] : [])].map(q);
  const grouping = groups.join(", ");
  const measure = q(s.measure);
  const expression =
    s.agg === "COUNT" ? "COUNT(*)" : s.agg === "COUNT_DISTINCT" ? `COUNT(DISTINCT ${measure})` : `${s.agg}(${measure})`;
  const resultName = q(s.agg === "COUNT" ? "rows" : `${s.agg.toLowerCase()}_${s.measure}`);
  const rollup = s.rollup && s.canRollup;
  const level = rollup ? ", " + groups.map((g) => `GROUPING(${g})`).join(" + ") + " AS " + q("total_level") : "";
  return (
    `SELECT ${grouping}, ${expression} AS ${resultName}${level}\n` +
    `FROM ${q(s.database)}.${q(s.table)}\n` +
    `GROUP BY ${grouping}` +
    (rollup ? " WITH ROLLUP" : `\nORDER BY ${resultName} DESC`)
  );
}
