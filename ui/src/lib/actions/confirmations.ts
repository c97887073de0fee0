// Every question asked before a write: the production confirmation around a
// command, the Run dialog with the rows each write would touch, and the
// destructive statements started from the menus.
import { api } from "../api";
import { errorText } from "@tirlo/runtime";
import { actions } from "./index";
import { appState } from "../state.svelte";
import { quoteIdent } from "../shared";
import { productionQuestion } from "../markers";
import type { SchemaObject } from "../types";

export const confirmationActions = {
  /**
   * Runs a command that a production connection refuses until the user says
   * yes: call(false) first, and on the refusal call(true) after a yes. Null
   * when the user declined; callers then do nothing more.
   */
  async withProdConfirm<T>(call: (confirmed: boolean) => Promise<T>): Promise<T | null> {
    try {
      return await call(false);
    } catch (e) {
      const question = productionQuestion(errorText(e));
      if (question === null) throw e;
      // A question still waiting is answered "no" rather than left hanging.
      appState.prodConfirm?.resolve(false);
      const yes = await new Promise<boolean>((resolve) => {
        appState.prodConfirm = { message: question, resolve };
      });
      appState.prodConfirm = null;
      if (!yes) {
        appState.status = "Cancelled — nothing was written.";
        return null;
      }
      return await call(true);
    }
  },

  /** Counts what the pending write would touch; a reply for a closed or replaced one is dropped. */
  async measurePendingWrite(id: string): Promise<void> {
    const pending = appState.pendingWrite;
    if (!pending || pending.id !== id) return;
    const still = () => appState.pendingWrite?.id === id;
    try {
      const impact = await api.write_impact(pending.connId, pending.sql, pending.database);
      if (still() && appState.pendingWrite) appState.pendingWrite.impact = impact;
    } catch (e) {
      if (still() && appState.pendingWrite) {
        appState.pendingWrite.impact = [];
        appState.pendingWrite.impactError = errorText(e);
      }
    }
  },

  /** "Run anyway": runs the script that was counted and shown, for the tab it came from. */
  async confirmProductionWrite(): Promise<void> {
    const pending = appState.pendingWrite;
    if (!pending) return;
    appState.pendingWrite = null;
    const tab = appState.tabs.find((t) => t.id === pending.tabId);
    if (!tab || tab.kind !== "query") {
      appState.status = "Cancelled.";
      return;
    }
    await actions.runScript(tab, pending.sql, {
      connId: pending.connId,
      database: pending.database,
      allowWrites: true,
    });
  },

  cancelProductionWrite(): void {
    appState.pendingWrite = null;
    appState.status = "Cancelled.";
  },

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
    const conn = actions.active();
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
        await actions.loadDatabases();
        const active = appState.activeDb;
        if (active === null || !conn.databases.includes(active)) {
          const first = conn.databases[0];
          if (first !== undefined) {
            await actions.selectDatabase(first);
          } else {
            appState.activeDb = null;
            appState.objects = [];
          }
        }
      } else if (appState.activeDb !== null) {
        await actions.selectDatabase(appState.activeDb);
      }
    } catch (e) {
      appState.error = errorText(e);
    }
  },
};
