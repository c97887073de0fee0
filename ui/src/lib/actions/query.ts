// The query tab's operations: running its script, stopping it, asking for
// the plan of its first statement and formatting it. A run belongs to the tab
// it started from: its results and flags land there even when another tab is
// shown by the time the answer comes.
import { formatDialect, mysql } from "sql-formatter";
import { api } from "../api";
import { errorText } from "@tirlo/runtime";
import { actions } from "./index";
import { appState, type QueryTab } from "../state.svelte";
import { randomId } from "../shared";
import { cancelToken, planNote, runFailure, runStatus } from "../query";
import { explainTarget } from "../statements";
import { isCancelled } from "../markers";

/** Where a script runs: the connection and the database chosen for it. */
export interface RunTarget {
  connId: string;
  database: string;
  allowWrites: boolean;
}

/** True, with the status saying so, when the tab's previous run has not ended. */
function alreadyRunning(tab: QueryTab): boolean {
  if (tab.running) appState.status = "Already running — ⌘. stops it.";
  return tab.running;
}

/** Marks the tab running under a fresh cancel token and returns the token. */
function startRunning(tab: QueryTab, status: string): string {
  const token = cancelToken(randomId);
  tab.running = true;
  tab.queryToken = token;
  appState.error = "";
  appState.status = status;
  return token;
}

function stopRunning(tab: QueryTab): void {
  tab.running = false;
  tab.queryToken = null;
}

export const queryActions = {
  async run(allowWrites = false): Promise<void> {
    const conn = actions.active();
    if (!conn) {
      appState.error = "No active connection.";
      return;
    }
    const tab = actions.activeQueryTab();
    if (!tab) {
      appState.error = "Open a query tab to run SQL.";
      return;
    }
    await actions.runScript(tab, tab.sql, { connId: conn.id, database: appState.activeDb ?? "", allowWrites });
  },

  /** Runs one script for one tab; the production flow and every status follow from its answer. */
  async runScript(tab: QueryTab, sql: string, target: RunTarget): Promise<void> {
    if (alreadyRunning(tab)) return;
    if (!sql.trim()) {
      appState.status = "Nothing to run — the editor is empty.";
      return;
    }
    const token = startRunning(tab, "Running…");
    try {
      const results = await api.run_query(target.connId, sql, target.database, target.allowWrites, token);
      tab.results = results;
      tab.plan = null;
      tab.activeResult = 0;
      if (appState.pendingWrite?.tabId === tab.id) appState.pendingWrite = null;
      appState.status = runStatus(results);
    } catch (e) {
      const text = errorText(e);
      const failure = runFailure(text);
      switch (failure.kind) {
        case "production": {
          const id = randomId();
          appState.pendingWrite = {
            id,
            tabId: tab.id,
            connId: target.connId,
            database: target.database,
            sql,
            impact: null,
            impactError: "",
          };
          appState.status = "Awaiting production confirmation.";
          void actions.measurePendingWrite(id);
          break;
        }
        case "cancelled":
          appState.status = "Query cancelled.";
          break;
        case "timeout":
          appState.error = failure.message;
          appState.status = "Query timed out.";
          break;
        case "error":
          appState.error = failure.message;
          appState.status = "Query failed.";
          break;
      }
    } finally {
      stopRunning(tab);
    }
  },

  async cancelRun(): Promise<void> {
    const conn = actions.active();
    const tab = actions.activeQueryTab();
    const token = tab?.queryToken;
    if (!conn || !token) return;
    appState.status = "Cancelling…";
    try {
      const stopped = await api.cancel_query(conn.id, token);
      if (!stopped) appState.status = "Query already finished.";
    } catch (e) {
      appState.error = errorText(e);
    }
  },

  async explain(): Promise<void> {
    const conn = actions.active();
    const tab = actions.activeQueryTab();
    if (!conn || !tab) return;
    const statement = explainTarget(tab.sql);
    if (statement === null || alreadyRunning(tab)) return;
    const token = startRunning(tab, "Explaining…");
    try {
      const results = await api.run_query(conn.id, `EXPLAIN ${statement}`, appState.activeDb ?? "", false, token);
      tab.results = results;
      tab.activeResult = 0;
      tab.plan = planNote(results[0]);
      appState.status = tab.plan?.note ?? "Query plan (EXPLAIN)";
    } catch (e) {
      const text = errorText(e);
      if (isCancelled(text)) {
        appState.status = "Explain cancelled.";
      } else {
        appState.error = text;
        appState.status = "Explain failed.";
      }
    } finally {
      stopRunning(tab);
    }
  },

  formatSql(): void {
    const tab = actions.activeQueryTab();
    if (!tab) return;
    try {
      tab.sql = formatDialect(tab.sql, { dialect: mysql, keywordCase: "upper" });
    } catch {
      // SQL the formatter cannot read stays exactly as typed.
    }
  },

  showResult(tab: QueryTab, index: number): void {
    if (index >= 0 && index < tab.results.length) tab.activeResult = index;
  },
};
