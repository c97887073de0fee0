// The slice dialog: a few rows of one table with every row they point at,
// written to a new file in Downloads, and the SQLite result opened as a new
// connection.
import { api } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { selectorActions } from "./selectors";
import { appState } from "../state.svelte";
import { closeOverlay, openOverlay, overlay } from "../overlays";
import { newConnectionDefaults } from "../shared";
import { wholeCount } from "../tools";
import { activeTableNames } from "../toolSources";

export const subsetActions = {
  /** Opens the dialog on the active database, starting from `table` when it is one of its tables. */
  openSubset(table?: string): void {
    closeOverlay("toolsMenu");
    closeOverlay("objectMenu");
    if (overlay("subset")?.running) return;
    const conn = selectorActions.active();
    const db = appState.activeDb;
    if (!conn?.connected || db === null) {
      appState.error = "Open a database first — a slice starts from one of its tables.";
      return;
    }
    const tables = activeTableNames();
    openOverlay("subset", {
      connId: conn.id,
      db,
      tables,
      table: table !== undefined && tables.includes(table) ? table : (tables[0] ?? null),
      filter: "",
      limit: 10,
      includeChildren: true,
      format: "Sqlite",
      running: false,
      report: null,
      error: "",
    });
  },

  closeSubset(): void {
    const rec = overlay("subset");
    if (rec && !rec.running) closeOverlay(rec);
  },

  async runSubset(): Promise<void> {
    const rec = overlay("subset");
    if (!rec || rec.running) return;
    if (!rec.table) {
      rec.error = "Choose the table the slice starts from.";
      return;
    }
    rec.running = true;
    rec.error = "";
    rec.report = null;
    appState.status = "Extracting a slice…";
    try {
      const report = await api.extract_subset(rec.connId, rec.db, {
        table: rec.table,
        filter: rec.filter,
        limit: wholeCount(rec.limit),
        include_children: rec.includeChildren,
        format: rec.format,
      });
      rec.report = report;
      appState.status = `Slice written — ${report.total_rows} row(s) to ${report.path}`;
    } catch (e) {
      rec.error = errorText(e);
      appState.status = "The slice was not written.";
    } finally {
      rec.running = false;
    }
  },

  /** Fills the connection form for the SQLite slice just written; nothing connects yet. */
  openSubsetAsConnection(): void {
    const rec = overlay("subset");
    if (!rec?.report || rec.report.format !== "Sqlite") return;
    const { path, tables } = rec.report;
    // The table the slice was taken from, even if the list was changed since.
    const start = tables.find((t) => t.reason === "start")?.table ?? rec.table;
    const name = `Slice — ${rec.db}.${start}`;
    closeOverlay(rec);
    const entry = {
      ...newConnectionDefaults(),
      name,
      engine: "Sqlite" as const,
      host: "",
      port: 0,
      username: "",
      path,
    };
    openOverlay("connection", { entry, test: null, error: "" });
    appState.error = "";
  },
};
