// The slice dialog: a few rows of one table with every row they point at,
// written to a new file in Downloads, and the SQLite result opened as a new
// connection.
import { api } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { selectorActions } from "./selectors";
import { appState } from "../state.svelte";
import { newConnectionDefaults } from "../shared";
import { wholeCount } from "../tools";
import { activeTableNames } from "../toolSources";

export const subsetActions = {
  /** Opens the dialog on the active database, starting from `table` when it is one of its tables. */
  openSubset(table?: string): void {
    appState.toolsMenu = null;
    appState.contextMenu = null;
    if (appState.subset?.running) return;
    const conn = selectorActions.active();
    const db = appState.activeDb;
    if (!conn?.connected || db === null) {
      appState.error = "Open a database first — a slice starts from one of its tables.";
      return;
    }
    const tables = activeTableNames();
    appState.subset = {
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
    };
  },

  closeSubset(): void {
    if (!appState.subset?.running) appState.subset = null;
  },

  async runSubset(): Promise<void> {
    const rec = appState.subset;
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
    const rec = appState.subset;
    if (!rec?.report || rec.report.format !== "Sqlite") return;
    const { path, tables } = rec.report;
    // The table the slice was taken from, even if the list was changed since.
    const start = tables.find((t) => t.reason === "start")?.table ?? rec.table;
    const name = `Slice — ${rec.db}.${start}`;
    appState.subset = null;
    appState.editing = { ...newConnectionDefaults(), name, engine: "Sqlite", host: "", port: 0, username: "", path };
    appState.error = "";
    appState.test = null;
  },
};
