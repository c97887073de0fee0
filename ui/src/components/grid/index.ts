// The result views a screen can host under its results:
// - ResultGrid (props: ResultGridProps) shows rows in a virtualised, sortable
//   table; give it a box of definite height, it fills it and scrolls itself.
// - Chart (props: columns, rows, source) charts the same rows; source
//   {kind: "query", sql} or {kind: "table", database, table} enables grouping
//   in the database.
// - ExportMenu (props: table, columns, columnTypes, rows) is the "Export ▾" button.
export { default as ResultGrid } from "./ResultGrid.svelte";
export { default as Chart } from "./Chart.svelte";
export { default as ExportMenu } from "./ExportMenu.svelte";
export type { ResultGridProps, InsertRow, FkTarget } from "../../lib/grid/props";
export type { ChartSource } from "../../lib/chart/aggregate";
export type { Cell, Row } from "../../lib/grid/cells";
