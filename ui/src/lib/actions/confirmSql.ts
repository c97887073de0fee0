// The destructive statements started from the menus (truncate, drop table,
// drop database): the dialog shows the statement, and only its Run button
// sends it.
import { api, type SchemaObject } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { selectorActions } from "./selectors";
import { connectionActions } from "./connections";
import { appState } from "../state.svelte";
import { quoteIdent } from "../shared";

export const confirmSqlActions = {
  askTruncate(obj: SchemaObject): void {
    appState.contextMenu = null;
    appState.confirmSql = { title: `Truncate ${obj.name}`, sql: `TRUNCATE TABLE ${quoteIdent(obj.name)}`, danger: true };
  },

  askDrop(obj: SchemaObject): void {
    appState.contextMenu = null;
    appState.confirmSql = { title: `Drop ${obj.name}`, sql: `DROP TABLE ${quoteIdent(obj.name)}`, danger: true };
  },

  dropDatabasePrompt(db: string): void {
    appState.dbMenu = null;
    appState.confirmSql = {
      title: `Drop database ${db}`,
      sql: `DROP DATABASE ${quoteIdent(db)}`,
      danger: true,
      kind: "database",
    };
  },

  closeConfirmSql(): void {
    appState.confirmSql = null;
  },

  async runConfirmedSql(): Promise<void> {
    const conn = selectorActions.active();
    const pending = appState.confirmSql;
    if (!conn || !pending) return;
    const sql = pending.sql;
    const dropsDatabase = pending.kind === "database";
    appState.confirmSql = null;
    try {
      // The dialog is the confirmation, so a production connection is not
      // asked again; a read-only one still refuses in the back end.
      await api.run_query(conn.id, sql, dropsDatabase ? "" : (appState.activeDb ?? ""), true, "");
      appState.status = `Done: ${sql}`;
      if (dropsDatabase) {
        await connectionActions.loadDatabases();
        const active = appState.activeDb;
        if (active === null || !conn.databases.includes(active)) {
          const first = conn.databases[0];
          if (first !== undefined) {
            await connectionActions.selectDatabase(first);
          } else {
            appState.activeDb = null;
            appState.objects = [];
          }
        }
      } else if (appState.activeDb !== null) {
        await connectionActions.selectDatabase(appState.activeDb);
      }
    } catch (e) {
      appState.error = errorText(e);
    }
  },
};
