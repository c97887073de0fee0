// The query tab's operations: running its script (also once a production
// write is confirmed), stopping it, asking for the plan of its first
// statement and formatting it. A run belongs to the tab it started from: its
// results and flags land there even when another tab is shown by the time
// the answer comes.
import { api } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { selectorActions } from "./selectors";
import { holdPendingWrite } from "./production";
import { explainFailure } from "./diagnosis";
import { appState, type QueryTab } from "../state.svelte";
import { closeOverlay, overlay } from "../overlays";
import { lazyModule } from "../lazyModule";
import { randomId } from "../shared";
import { cancelToken, planNote, runFailure, runStatus } from "../query";
import { explainTarget, readingOf } from "../statements";
import { isCancelled, QUERY_CANCELLED } from "../markers";
import { databaseFor } from "../activeDatabase";

// The formatter is only needed when asked for, so it stays off the first paint.
const formatterModule = lazyModule(() => import("sql-formatter"));

/**
 * Where a script runs: the connection and the database chosen for it, or
 * the database the connection is about to have (see databaseFor).
 */
export interface RunTarget {
  connId: string;
  database: string | Promise<string>;
  allowWrites: boolean;
}

/** True, with the status saying so, when the tab's previous run has not ended. */
function alreadyRunning(tab: QueryTab): boolean {
  if (tab.running) appState.status = "Already running — ⌘. stops it.";
  return tab.running;
}

/** Marks the tab running on a connection under a fresh cancel token and returns the token. */
function startRunning(tab: QueryTab, connId: string, status: string): string {
  const token = cancelToken(randomId);
  tab.running = true;
  tab.queryToken = token;
  tab.queryConnId = connId;
  appState.error = "";
  appState.status = status;
  return token;
}

// Runs still waiting for their connection's database, by cancel token, and
// whether Stop was pressed meanwhile. The server has nothing to cancel yet,
// so such a run must not send its statement at all.
const awaitingDatabase = new Map<string, { stopped: boolean }>();

/**
 * Calls `send` with the run's database: at once when it is known, else once
 * it is chosen, unless Stop came first, which fails the run as cancelled
 * without a word to the server.
 */
function sendWithDatabase<T>(
  token: string,
  database: string | Promise<string>,
  send: (database: string) => Promise<T>,
): Promise<T> {
  if (typeof database === "string") return send(database);
  const waiting = { stopped: false };
  awaitingDatabase.set(token, waiting);
  return database
    .finally(() => awaitingDatabase.delete(token))
    .then((chosen) => {
      if (waiting.stopped) throw new Error(`${QUERY_CANCELLED}: the query was stopped before it was sent.`);
      return send(chosen);
    });
}

function stopRunning(tab: QueryTab): void {
  tab.running = false;
  tab.queryToken = null;
  tab.queryConnId = null;
}

export const queryActions = {
  async run(allowWrites = false): Promise<void> {
    const conn = selectorActions.active();
    if (!conn) {
      appState.error = "No active connection.";
      return;
    }
    const tab = selectorActions.activeQueryTab();
    if (!tab) {
      appState.error = "Open a query tab to run SQL.";
      return;
    }
    await queryActions.runScript(tab, tab.sql, { connId: conn.id, database: databaseFor(conn.id), allowWrites });
  },

  /** Runs one script for one tab; the production flow and every status follow from its answer. */
  async runScript(tab: QueryTab, sql: string, target: RunTarget): Promise<void> {
    if (alreadyRunning(tab)) return;
    if (!sql.trim()) {
      appState.status = "Nothing to run — the editor is empty.";
      return;
    }
    const token = startRunning(tab, target.connId, "Running…");
    let database = "";
    const send = (chosen: string) => {
      database = chosen;
      return api.run_query(target.connId, sql, chosen, target.allowWrites, token);
    };
    try {
      const results = await sendWithDatabase(token, target.database, send);
      tab.results = results;
      tab.plan = null;
      tab.activeResult = 0;
      const pending = overlay("pendingWrite");
      if (pending?.tabId === tab.id) closeOverlay(pending);
      appState.status = runStatus(results);
    } catch (e) {
      const text = errorText(e);
      const failure = runFailure(text);
      switch (failure.kind) {
        case "production":
          holdPendingWrite({ tabId: tab.id, connId: target.connId, database, sql, note: failure.note });
          break;
        case "cancelled":
          if (failure.note) appState.error = failure.note;
          appState.status = "Query cancelled.";
          break;
        case "timeout":
          appState.error = failure.message;
          appState.status = "Query timed out.";
          break;
        case "error":
          appState.error = failure.message;
          appState.status = "Query failed.";
          void explainFailure(target.connId, failure.message);
          break;
      }
    } finally {
      stopRunning(tab);
    }
  },

  /** "Run anyway": runs the script that was counted and shown, for the tab it came from. */
  async confirmProductionWrite(): Promise<void> {
    const pending = overlay("pendingWrite");
    if (!pending) return;
    closeOverlay(pending);
    const tab = appState.tabs.find((t) => t.id === pending.tabId);
    if (!tab || tab.kind !== "query") {
      appState.status = "Cancelled.";
      return;
    }
    await queryActions.runScript(tab, pending.sql, {
      connId: pending.connId,
      database: pending.database,
      allowWrites: true,
    });
  },

  async cancelRun(): Promise<void> {
    const tab = selectorActions.activeQueryTab();
    const token = tab?.queryToken;
    // The run's own connection: the active one may have changed since it started.
    const connId = tab?.queryConnId;
    if (!token || !connId) return;
    appState.status = "Cancelling…";
    const waiting = awaitingDatabase.get(token);
    if (waiting) {
      waiting.stopped = true;
      return;
    }
    try {
      const stopped = await api.cancel_query(connId, token);
      if (!stopped) appState.status = "Query already finished.";
    } catch (e) {
      appState.error = errorText(e);
    }
  },

  async explain(): Promise<void> {
    const conn = selectorActions.active();
    const tab = selectorActions.activeQueryTab();
    if (!conn || !tab) return;
    const statement = explainTarget(tab.sql, readingOf(conn));
    if (statement === null || alreadyRunning(tab)) return;
    const database = databaseFor(conn.id);
    const token = startRunning(tab, conn.id, "Explaining…");
    try {
      const send = (chosen: string) => api.run_query(conn.id, `EXPLAIN ${statement}`, chosen, false, token);
      const results = await sendWithDatabase(token, database, send);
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

  async formatSql(): Promise<void> {
    const tab = selectorActions.activeQueryTab();
    if (!tab) return;
    const formatter = await formatterModule.load().catch((e: unknown) => {
      appState.error = errorText(e);
      return null;
    });
    if (!formatter) return;
    const { formatDialect, mysql } = formatter;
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
