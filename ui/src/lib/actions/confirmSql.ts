// The destructive statements started from the menus (truncate, drop table,
// drop database): the dialog shows the statement, and only its Run button
// sends it.
import { api, type SchemaObject } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { selectorActions } from "./selectors";
import { connectionActions } from "./connections";
import { appState } from "../state.svelte";
import { closeOverlay, openOverlay, overlay } from "../overlays";
import { quoteIdent } from "../shared";

/** The name quoted for the active connection's engine, which the statement is sent to. */
function quotedForActive(name: string): string {
  return quoteIdent(name, selectorActions.active()?.engine);
}

export const confirmSqlActions = {
  askTruncate(obj: SchemaObject): void {
    closeOverlay("objectMenu");
    openOverlay("confirmSql", {
      title: `Truncate ${obj.name}`,
      sql: `TRUNCATE TABLE ${quotedForActive(obj.name)}`,
      danger: true,
      dropsDatabase: false,
    });
  },

  askDrop(obj: SchemaObject): void {
    closeOverlay("objectMenu");
    openOverlay("confirmSql", {
      title: `Drop ${obj.name}`,
      sql: `DROP TABLE ${quotedForActive(obj.name)}`,
      danger: true,
      dropsDatabase: false,
    });
  },

  dropDatabasePrompt(db: string): void {
    closeOverlay("dbMenu");
    openOverlay("confirmSql", {
      title: `Drop database ${db}`,
      sql: `DROP DATABASE ${quotedForActive(db)}`,
      danger: true,
      dropsDatabase: true,
    });
  },

  closeConfirmSql(): void {
    closeOverlay("confirmSql");
  },

  async runConfirmedSql(): Promise<void> {
    const conn = selectorActions.active();
    const pending = overlay("confirmSql");
    if (!conn || !pending) return;
    const { sql, dropsDatabase } = pending;
    closeOverlay(pending);
    try {
      // The dialog is the confirmation, so a production connection is not
      // asked again; a read-only one still refuses in the back end.
      await api.run_query(conn.id, sql, dropsDatabase ? "" : (appState.activeDb ?? ""), true, "");
      appState.status = `Done: ${sql}`;
      // Another connection made active meanwhile keeps its own database.
      const stillActive = () => appState.activeId === conn.id;
      if (!stillActive()) return;
      if (dropsDatabase) {
        await connectionActions.loadDatabases();
        const active = appState.activeDb;
        if (stillActive() && (active === null || !conn.databases.includes(active))) {
          const first = conn.databases[0];
          if (first !== undefined) {
            await connectionActions.selectDatabase(first, conn.id);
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
