// The query tab's, the overlays' and the confirmations' operations on the
// real state object, with the back end played by a mocked command client.
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../src/generated/bindings", () => ({
  api: {
    run_query: vi.fn(),
    write_impact: vi.fn(),
    cancel_query: vi.fn(),
    save_query: vi.fn(),
    saved_queries: vi.fn(),
    delete_saved_query: vi.fn(),
    list_databases: vi.fn(),
    list_objects: vi.fn(),
    schema_map: vi.fn(),
  },
}));

import { api } from "../src/generated/bindings";
import { appState } from "../src/lib/state.svelte";
import { actions } from "../src/lib/actions/index";
import { newConnectionDefaults } from "../src/lib/shared";
import { openOnShop } from "./shopWindow";
import type { ResultSet, WriteImpact } from "../src/generated/bindings";
import { openOverlay, overlay } from "../src/lib/overlays";
import { deferred } from "./deferred";

const mocked = vi.mocked(api);
// The text a failed command raises, before the command's own message.
const FAILED = 'tirlo command "run_query" failed: command failed: ';
const PROD = new Error(`${FAILED}PRODUCTION_CONFIRM_REQUIRED: Connection 'live' is production.`);

function result(fields: Partial<ResultSet> = {}): ResultSet {
  return {
    statement: "SELECT 1",
    columns: ["1"],
    column_types: ["BIGINT"],
    rows: [["1"]],
    rows_affected: null,
    elapsed_ms: 4,
    truncated: false,
    kind: "read",
    ...fields,
  };
}

beforeEach(() => {
  appState.overlays = [];
  vi.resetAllMocks();
  openOnShop({ name: "live", databases: ["shop", "logs"] });
  appState.saved = [];
});

describe("run", () => {
  it.each([
    ["no connection", () => (appState.activeId = null), "", "No active connection.", "Ready."],
    ["blank editor", () => actions.newQuery("  \n "), "", "", "Nothing to run — the editor is empty."],
    ["running tab", () => (actions.newQuery("SELECT 1").running = true), "", "", "Already running — ⌘. stops it."],
  ])("sends nothing with %s", async (_name, setup, _sql, error, status) => {
    setup();
    await actions.run();
    expect(mocked.run_query).not.toHaveBeenCalled();
    expect(appState.error).toBe(error);
    expect(appState.status).toBe(status);
  });

  it.each([
    ["QUERY_CANCELLED: stopped", "", "Query cancelled."],
    ["QUERY_TIMEOUT: Statement exceeded 5s", "Statement exceeded 5s", "Query timed out."],
    ["Table 'shop.nope' doesn't exist", `${FAILED}Table 'shop.nope' doesn't exist`, "Query failed."],
  ])("a failure %j keeps the previous results", async (message, error, status) => {
    const tab = actions.newQuery("SELECT * FROM nope");
    tab.results = [result()];
    mocked.run_query.mockRejectedValue(new Error(FAILED + message));
    await actions.run();
    expect(appState.error).toBe(error);
    expect(appState.status).toBe(status);
    expect(tab.results).toHaveLength(1);
    expect(tab.running).toBe(false);
    expect(tab.queryToken).toBeNull();
  });

  it("writes the answer into the tab it started from", async () => {
    const first = actions.newQuery("SELECT 1; SELECT 2");
    const answer = deferred<ResultSet[]>();
    mocked.run_query.mockReturnValue(answer.promise);
    const running = actions.run();
    expect(first.running).toBe(true);
    const [, , db, allowWrites, token] = mocked.run_query.mock.calls[0];
    expect([db, allowWrites, token]).toEqual(["shop", false, first.queryToken]);
    const second = actions.newQuery("SELECT 3");
    answer.resolve([result({ elapsed_ms: 3 }), result({ elapsed_ms: 4 })]);
    await running;
    expect(first.results).toHaveLength(2);
    expect(second.results).toHaveLength(0);
    expect(first.running).toBe(false);
    expect(appState.status).toBe("2 statement(s) · 2 row(s) · 7 ms");
  });

  it("Stop cancels on the connection the run went to, after another became active", async () => {
    appState.connections.push({ ...newConnectionDefaults(), id: "c2", name: "other", connected: true });
    const tab = actions.newQuery("SELECT SLEEP(10)");
    const answer = deferred<ResultSet[]>();
    mocked.run_query.mockReturnValue(answer.promise);
    mocked.cancel_query.mockResolvedValue(true);
    const running = actions.run();
    appState.activeId = "c2";
    await actions.cancelRun();
    expect(mocked.cancel_query).toHaveBeenCalledWith("c1", tab.queryToken);
    answer.resolve([]);
    await running;
    // With the run over there is nothing left to stop.
    await actions.cancelRun();
    expect(mocked.cancel_query).toHaveBeenCalledTimes(1);
  });
});

describe("the Run's production confirmation", () => {
  const impact: WriteImpact = {
    statement: "DELETE FROM t",
    verb: "DELETE",
    table: "t",
    rows: 1,
    whole_table: true,
    columns: ["id"],
    sample: [["1"]],
    note: null,
  };

  it("counts the refused script and runs exactly that script for its tab on Run anyway", async () => {
    const tab = actions.newQuery("DELETE FROM t");
    mocked.run_query.mockRejectedValueOnce(PROD);
    mocked.write_impact.mockResolvedValue([impact]);
    await actions.run();
    expect(appState.status).toBe("Awaiting production confirmation.");
    expect(overlay("pendingWrite")).toMatchObject({
      tabId: tab.id,
      sql: "DELETE FROM t",
      connId: "c1",
      database: "shop",
      note: null,
    });
    expect(mocked.write_impact).toHaveBeenCalledWith("c1", "DELETE FROM t", "shop");
    await vi.waitFor(() => expect(overlay("pendingWrite")?.impact).toEqual([impact]));

    // The editor changes and another tab comes to the front before the answer.
    tab.sql = "DROP TABLE t";
    actions.newQuery("SELECT 1");
    mocked.run_query.mockResolvedValueOnce([result({ rows_affected: 1, columns: [], rows: [], kind: "write" })]);
    await actions.confirmProductionWrite();
    expect(overlay("pendingWrite")).toBeNull();
    expect(mocked.run_query).toHaveBeenLastCalledWith("c1", "DELETE FROM t", "shop", true, expect.any(String));
    expect(tab.results[0].rows_affected).toBe(1);
  });

  it("holds the statement the database refused in a script that reads as reads", async () => {
    const sql = "SELECT 1;\nSELECT f()";
    const refused =
      "Statement 2 needs a session that may write, though it does not read as a write; the database refused it, and nothing was " +
      "written: SELECT f()";
    const tab = actions.newQuery(sql);
    mocked.run_query.mockRejectedValueOnce(
      new Error(
        `${FAILED}PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection 'live'.\n${refused}`,
      ),
    );
    mocked.write_impact.mockResolvedValue([]);
    await actions.run();
    expect(appState.error).toBe("");
    expect(overlay("pendingWrite")).toMatchObject({ tabId: tab.id, sql, note: refused });

    // Run anyway sends the script itself, confirmed.
    mocked.run_query.mockResolvedValueOnce([result(), result({ statement: "SELECT f()" })]);
    await actions.confirmProductionWrite();
    expect(mocked.run_query).toHaveBeenLastCalledWith("c1", sql, "shop", true, expect.any(String));
    expect(overlay("pendingWrite")).toBeNull();
    expect(tab.results).toHaveLength(2);
  });

  it("drops a count that answers a write closed or replaced meanwhile", async () => {
    actions.newQuery("DELETE FROM t");
    const slow = deferred<WriteImpact[]>();
    mocked.run_query.mockRejectedValue(PROD);
    mocked.write_impact.mockReturnValueOnce(slow.promise).mockReturnValueOnce(new Promise(() => {}));
    await actions.run();
    actions.cancelProductionWrite();
    expect(appState.status).toBe("Cancelled.");
    await actions.run();
    slow.resolve([impact]);
    await slow.promise;
    await Promise.resolve();
    expect(overlay("pendingWrite")?.impact).toBeNull();
  });

  it("a failed count leaves the dialog usable with the reason", async () => {
    actions.newQuery("DELETE FROM t");
    mocked.run_query.mockRejectedValue(PROD);
    mocked.write_impact.mockRejectedValue(new Error("no open connection with id 'c1'"));
    await actions.run();
    await vi.waitFor(() => expect(overlay("pendingWrite")?.impactError).toBe("no open connection with id 'c1'"));
    expect(overlay("pendingWrite")?.impact).toEqual([]);
  });
});

describe("explain", () => {
  it("asks the plan of the first statement only", async () => {
    const tab = actions.newQuery("SELECT * FROM t;\nDELETE FROM t;");
    mocked.run_query.mockResolvedValue([result({ columns: ["id", "Extra"], rows: [["1", "Using where"]] })]);
    await actions.explain();
    expect(mocked.run_query).toHaveBeenCalledWith("c1", "EXPLAIN SELECT * FROM t", "shop", false, expect.any(String));
    expect(tab.plan).toEqual({ note: "Using where", parallel: false });
    expect(appState.status).toBe("Using where");
  });

  it.each([
    ["QUERY_CANCELLED: stopped", "", "Explain cancelled."],
    ["PRODUCTION_CONFIRM_REQUIRED: no", `${FAILED}PRODUCTION_CONFIRM_REQUIRED: no`, "Explain failed."],
  ])("failure %j", async (message, error, status) => {
    actions.newQuery("SELECT 1");
    mocked.run_query.mockRejectedValue(new Error(FAILED + message));
    await actions.explain();
    expect(appState.error).toBe(error);
    expect(appState.status).toBe(status);
    expect(overlay("pendingWrite")).toBeNull();
  });
});

describe("formatSql", () => {
  it.each([
    ["select a, b from t where x = 1", "SELECT\n  a,\n  b\nFROM\n  t\nWHERE\n  x = 1"],
    ["SELECT 'abc", "SELECT 'abc"],
  ])("%j", async (sql, formatted) => {
    const tab = actions.newQuery(sql);
    await actions.formatSql();
    expect(tab.sql).toBe(formatted);
  });
});

describe("withProdConfirm", () => {
  it.each([
    [true, "done", 2],
    [false, null, 1],
  ])("answered %s", async (answer, outcome, calls) => {
    const call = vi.fn(async (confirmed: boolean) => {
      if (!confirmed) throw new Error(`${FAILED}PRODUCTION_CONFIRM_REQUIRED:  Apply 2 changes to "live"?`);
      return "done";
    });
    const asked = actions.withProdConfirm(call);
    await vi.waitFor(() => expect(overlay("prodConfirm")?.message).toBe('Apply 2 changes to "live"?'));
    actions.resolveProdConfirm(answer);
    expect(await asked).toBe(outcome);
    expect(call).toHaveBeenCalledTimes(calls);
    expect(overlay("prodConfirm")).toBeNull();
    if (!answer) expect(appState.status).toBe("Cancelled — nothing was written.");
  });

  it("passes any other failure on unchanged", async () => {
    const failure = new Error("Duplicate entry");
    await expect(actions.withProdConfirm(() => Promise.reject(failure))).rejects.toBe(failure);
    expect(overlay("prodConfirm")).toBeNull();
  });
});

describe("destructive statements from the menus", () => {
  it("dropping the active database selects the first one left", async () => {
    actions.dropDatabasePrompt("shop");
    expect(overlay("confirmSql")).toMatchObject({
      title: "Drop database shop",
      sql: "DROP DATABASE `shop`",
      danger: true,
      dropsDatabase: true,
    });
    mocked.run_query.mockResolvedValue([]);
    mocked.list_databases.mockResolvedValue(["logs"]);
    mocked.list_objects.mockResolvedValue([]);
    mocked.schema_map.mockResolvedValue({});
    await actions.runConfirmedSql();
    expect(mocked.run_query).toHaveBeenCalledWith("c1", "DROP DATABASE `shop`", "", true, "");
    expect(appState.activeDb).toBe("logs");
    expect(appState.status).toBe("Done: DROP DATABASE `shop`");
  });

  it("quotes the table it asks about", () => {
    actions.askTruncate({ name: "a`b", kind: "table", row_estimate: null });
    expect(overlay("confirmSql")?.sql).toBe("TRUNCATE TABLE `a``b`");
    actions.askDrop({ name: "t", kind: "table", row_estimate: null });
    expect(overlay("confirmSql")).toMatchObject({
      title: "Drop t",
      sql: "DROP TABLE `t`",
      danger: true,
      dropsDatabase: false,
    });
  });

  it.each([
    ["MariaDb", "`x\\`"],
    ["ClickHouse", "`x\\\\`"],
  ] as const)("on %s quotes a name ending in a backslash as the back end does", (engine, quoted) => {
    appState.connections[0].engine = engine;
    actions.askTruncate({ name: "x\\", kind: "table", row_estimate: null });
    expect(overlay("confirmSql")?.sql).toBe(`TRUNCATE TABLE ${quoted}`);
    actions.askDrop({ name: "x\\", kind: "table", row_estimate: null });
    expect(overlay("confirmSql")?.sql).toBe(`DROP TABLE ${quoted}`);
    actions.dropDatabasePrompt("x\\");
    expect(overlay("confirmSql")?.sql).toBe(`DROP DATABASE ${quoted}`);
  });
});

describe("saving", () => {
  it.each([
    ["", "reports", "Untitled"],
    ["Top orders", "", "Top orders"],
  ])("name %j in folder %j", async (name, folder, saved) => {
    const tab = actions.newQuery("SELECT 1");
    actions.promptSave();
    expect(overlay("savePrompt")).toMatchObject({ name: "", folder: "" });
    openOverlay("savePrompt", { name, folder });
    mocked.save_query.mockResolvedValue(7);
    mocked.saved_queries.mockResolvedValue([]);
    await actions.confirmSave();
    expect(mocked.save_query).toHaveBeenCalledWith(null, saved, folder, "SELECT 1", "c1", "shop");
    expect(tab.title).toBe(saved);
    expect(overlay("savePrompt")).toBeNull();
    expect(appState.status).toBe(`Saved query "${saved}"`);
  });

  it("a failed save keeps the dialog open", async () => {
    actions.newQuery("SELECT 1");
    openOverlay("savePrompt", { name: "x", folder: "" });
    mocked.save_query.mockRejectedValue(new Error("disk full"));
    await actions.confirmSave();
    expect(overlay("savePrompt")).toMatchObject({ name: "x", folder: "" });
    expect(appState.error).toBe("disk full");
  });

  it("declining the delete question keeps the saved query", async () => {
    appState.saved = [{ id: 3, name: "", folder: "", sql: "", updated_at: "", connection_id: "", database: "" }];
    const asked = actions.deleteSaved(3);
    expect(overlay("confirm")?.message).toBe("Delete “this query”?");
    actions.resolveConfirm(false);
    await asked;
    expect(mocked.delete_saved_query).not.toHaveBeenCalled();
    expect(appState.saved).toHaveLength(1);
    expect(appState.status).toBe("Cancelled — the query was kept.");
  });
});
