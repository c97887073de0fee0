// The operations under every result: the chart's grouping in the database and
// the export of loaded rows to a file.
import { api } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { selectorActions } from "./selectors";
import { appState } from "../state.svelte";
import { aggregateSql, type AggregateFunction, type ChartSource } from "../chart/aggregate";
import type { Cell } from "../grid/cells";

export type ExportFormat = "csv" | "json" | "sql" | "xlsx";

export interface Aggregated {
  columns: string[];
  rows: Cell[][];
  sql: string;
}

export const resultActions = {
  /** Groups the source in the database; rejects with a text for the chart's note. */
  async chartAggregate(
    source: ChartSource,
    labelColumn: string,
    valueColumn: string,
    fn: AggregateFunction,
    limit: number,
  ): Promise<Aggregated> {
    const conn = selectorActions.active();
    if (!conn) throw new Error("No active connection.");
    const sql = aggregateSql(source, labelColumn, valueColumn, fn, limit, conn.engine);
    const results = await api.run_query(conn.id, sql, appState.activeDb ?? "", false, "");
    const first = results[0];
    if (!first) throw new Error("The aggregation returned nothing.");
    return { columns: first.columns, rows: first.rows, sql };
  },

  async exportData(
    format: ExportFormat,
    table: string,
    columns: readonly string[],
    rows: readonly (readonly Cell[])[],
    columnTypes: readonly string[] = [],
  ): Promise<void> {
    if (rows.length === 0) {
      appState.error = "Nothing to export.";
      return;
    }
    const count = rows.length;
    appState.status = `Exporting ${count} row(s) as ${format.toUpperCase()}…`;
    try {
      const path = await api.export_data(format, table || "export", [...columns], rows, [...columnTypes]);
      appState.status = `Exported ${count} row(s) → ${path}`;
    } catch (e) {
      appState.error = errorText(e);
      appState.status = "Export failed.";
    }
  },
};
