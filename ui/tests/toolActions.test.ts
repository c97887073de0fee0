// The data tool dialogs' operations on the real state object, with the back
// end played by a mocked command client: what each run sends, when it sends
// nothing, the production confirmation, and replies that arrive too late.
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../src/generated/bindings", () => ({
  api: {
    connect: vi.fn(),
    list_databases: vi.fn(),
    list_objects: vi.fn(),
    transfer_data: vi.fn(),
    generate_data: vi.fn(),
    structure_sync: vi.fn(),
    data_sync: vi.fn(),
    column_profile: vi.fn(),
    extract_subset: vi.fn(),
    browse_table: vi.fn(),
  },
}));

import { api, type ColumnProfile, type SchemaObject, type SubsetReport } from "../src/generated/bindings";
import { appState } from "../src/lib/state.svelte";
import { actions } from "../src/lib/actions/index";
import { newConnectionDefaults, type ConnEntry } from "../src/lib/shared";
import { newBrowse } from "../src/lib/browse";
import { openOverlay, overlay } from "../src/lib/overlays";
import { deferred } from "./deferred";

const mocked = vi.mocked(api);
const PROD = new Error(
  "tirlo command \"x\" failed: command failed: PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection 'live'.",
);

function conn(id: string, fields: Partial<ConnEntry> = {}): ConnEntry {
  return { ...newConnectionDefaults(), id, name: id, ...fields };
}

function tables(...names: string[]): SchemaObject[] {
  return names.map((name) => ({ name, kind: "table" }) as SchemaObject);
}

/** Answers the production question as soon as it is asked. */
async function answerProduction(answer: boolean) {
  await vi.waitFor(() => expect(overlay("prodConfirm")).not.toBeNull());
  actions.resolveProdConfirm(answer);
}

beforeEach(() => {
  appState.overlays = [];
  vi.resetAllMocks();
  appState.connections = [
    conn("a", { connected: true, databases: ["shop", "logs"] }),
    conn("b", { name: "", host: "db.example", port: 3306 }),
  ];
  appState.activeId = "a";
  appState.activeDb = "shop";
  appState.objects = [...tables("customers", "orders"), { name: "big_orders", kind: "view" } as SchemaObject];
  appState.tabs = [];
  appState.activeTabId = null;
  openOverlay("toolsMenu", { x: 1, y: 2 });
  appState.status = "Ready.";
  appState.error = "";
  mocked.connect.mockResolvedValue({ version: "11.4-MariaDB", encrypted: false, local: true } as never);
  mocked.list_databases.mockResolvedValue(["copy", "shop"]);
  mocked.list_objects.mockResolvedValue(tables("t1", "t2"));
});

describe("opening a tool", () => {
  it("starts from the active connection and database, target unchosen, and closes the menu", () => {
    actions.openDataSync();
    expect(overlay("toolsMenu")).toBeNull();
    expect(overlay("datasync")).toMatchObject({
      srcId: "a",
      srcDb: "shop",
      srcDbs: ["shop", "logs"],
      tables: ["customers", "orders"],
      table: "customers",
      tgtId: null,
      tgtDb: null,
      includeDeletes: false,
      running: false,
    });
    actions.openTransfer();
    expect(overlay("transfer")).toMatchObject({ mode: "all", createTables: true, truncate: false, tgtId: null });
    actions.openDataGen();
    expect(overlay("datagen")).toMatchObject({ connId: "a", db: "shop", table: "customers", count: 100 });
  });

  it("does not close while running, on the close action or on Escape", () => {
    actions.openTransfer();
    overlay("transfer")!.running = true;
    actions.closeTransfer();
    actions.closeOverlays();
    expect(overlay("transfer")).not.toBeNull();
    overlay("transfer")!.running = false;
    actions.closeTransfer();
    expect(overlay("transfer")).toBeNull();
  });
});

describe("picking a connection", () => {
  it("connects a closed one, lists its databases and the first database's tables", async () => {
    actions.openTransfer();
    overlay("transfer")!.selected = { customers: true };
    await actions.transferPickConn("src", "b");
    expect(mocked.connect).toHaveBeenCalledWith(expect.objectContaining({ id: "b", host: "db.example" }));
    expect(mocked.list_objects).toHaveBeenCalledWith("b", "copy");
    expect(overlay("transfer")).toMatchObject({ srcId: "b", srcDbs: ["copy", "shop"], srcDb: "copy" });
    expect(overlay("transfer")!.tables).toEqual(["t1", "t2"]);
    expect(overlay("transfer")!.selected).toEqual({});
    const b = appState.connections[1];
    expect([b.connected, b.version, b.databases]).toEqual([true, "11.4-MariaDB", ["copy", "shop"]]);
  });

  it("does not connect an open one, and shows a failure as the dialog's error", async () => {
    actions.openDataGen();
    mocked.list_databases.mockRejectedValueOnce(new Error("no open connection with id 'a'"));
    await actions.datagenPickConn("a");
    expect(mocked.connect).not.toHaveBeenCalled();
    expect(overlay("datagen")!.error).toBe("no open connection with id 'a'");
  });

  it("keeps the newer choice when an earlier one answers last", async () => {
    actions.openStructSync();
    const slow = deferred<string[]>();
    mocked.list_databases.mockImplementation((id) => (id === "b" ? slow.promise : Promise.resolve(["fast"])));
    const first = actions.structPickConn("tgt", "b");
    await actions.structPickConn("tgt", "a");
    slow.resolve(["slow"]);
    await first;
    expect(overlay("structsync")).toMatchObject({ tgtId: "a", tgtDbs: ["fast"], tgtDb: "fast" });
  });

  it("clears the comparison of the sync dialogs", async () => {
    actions.openStructSync();
    overlay("structsync")!.script = ["ALTER TABLE `t` ADD COLUMN `x` INT"];
    await actions.structPickConn("tgt", "b");
    expect(overlay("structsync")!.script).toBeNull();
  });
});

describe("runTransfer", () => {
  function ready(fields = {}) {
    actions.openTransfer();
    Object.assign(overlay("transfer")!, { tgtId: "b", tgtDb: "copy", ...fields });
  }

  it.each([
    ["no target", { tgtId: null }, "Choose a source and a target."],
    ["nothing ticked", { mode: "selected" }, "Select at least one table."],
    ["the same database", { tgtId: "a", tgtDb: "shop" }, "Source and target are the same."],
  ])("refuses %s before sending anything", async (_name, fields, error) => {
    ready(fields);
    await actions.runTransfer();
    expect(overlay("transfer")!.error).toBe(error);
    expect(mocked.transfer_data).not.toHaveBeenCalled();
    expect(mocked.connect).not.toHaveBeenCalled();
  });

  it("connects the target, asks for every table with an empty list and reports the rows", async () => {
    ready({ truncate: true });
    const report = { tables: [{ table: "orders", rows: 5, created: true, error: null }], total_rows: 5 };
    mocked.transfer_data.mockResolvedValue(report);
    await actions.runTransfer();
    expect(mocked.connect).toHaveBeenCalledWith(expect.objectContaining({ id: "b" }));
    expect(mocked.transfer_data).toHaveBeenCalledWith("a", "shop", "b", "copy", [], true, true, false);
    expect(overlay("transfer")).toMatchObject({ report, running: false, error: "" });
    expect(appState.status).toBe("Transferred 5 row(s) into copy.");
  });

  it("sends the ticked tables and repeats the call confirmed after a yes", async () => {
    ready({ mode: "selected", selected: { orders: true, customers: false } });
    mocked.transfer_data.mockRejectedValueOnce(PROD).mockResolvedValueOnce({ tables: [], total_rows: 0 });
    const run = actions.runTransfer();
    await answerProduction(true);
    await run;
    expect(mocked.transfer_data.mock.calls.map((c) => [c[4], c[7]])).toEqual([
      [["orders"], false],
      [["orders"], true],
    ]);
  });

  it("ends without a report when the production write is declined", async () => {
    ready();
    mocked.transfer_data.mockRejectedValueOnce(PROD);
    const run = actions.runTransfer();
    await answerProduction(false);
    await run;
    expect(mocked.transfer_data).toHaveBeenCalledTimes(1);
    expect(overlay("transfer")).toMatchObject({ report: null, running: false, error: "" });
    expect(appState.status).toBe("Cancelled — nothing was written.");
  });

  it("shows a failure inside the dialog, keeping the choices", async () => {
    ready();
    mocked.transfer_data.mockRejectedValue(new Error("Connection 'b' is read-only — refusing to write."));
    await actions.runTransfer();
    expect(overlay("transfer")).toMatchObject({
      error: "Connection 'b' is read-only — refusing to write.",
      running: false,
      tgtId: "b",
      tgtDb: "copy",
    });
    expect(appState.error).toBe("");
  });
});

describe("runDataGen", () => {
  it.each([
    [0, 1],
    ["", 1],
    ["lots", 1],
    [2_000_000, 1_000_000],
    [250, 250],
  ])("a count of %j sends %d", async (count, sent) => {
    actions.openDataGen();
    overlay("datagen")!.count = count;
    mocked.generate_data.mockResolvedValue(sent);
    await actions.runDataGen();
    expect(mocked.generate_data).toHaveBeenCalledWith("a", "shop", "customers", sent, false);
    expect(overlay("datagen")!.result).toBe(sent);
    expect(appState.status).toBe(`Generated ${sent} row(s) into customers.`);
  });

  it("asks for a table first", async () => {
    appState.objects = [];
    actions.openDataGen();
    await actions.runDataGen();
    expect(overlay("datagen")!.error).toBe("Choose a table.");
    expect(mocked.generate_data).not.toHaveBeenCalled();
  });

  it("reloads every open tab of the generated table, keeping its pending edits, and no other tab", async () => {
    const tab = (id: string, connId: string, table: string) => {
      const browse = newBrowse(connId, "shop", table);
      Object.assign(browse, { columns: ["id", "name"], rows: [["1", "old"]], hasMore: false, keysetColumn: "id" });
      return { id, kind: "table" as const, title: table, browse };
    };
    const generated = tab("gen", "a", "customers");
    generated.browse.edits = { "1": { name: "edited" } };
    appState.tabs = [generated, tab("other-conn", "b", "customers"), tab("other-table", "a", "orders")];
    // The generated table's tab is not the active one: it still shows the table.
    appState.activeTabId = "other-table";
    actions.openDataGen();
    mocked.generate_data.mockResolvedValue(2);
    mocked.browse_table.mockResolvedValue({
      columns: ["id", "name"],
      column_types: ["int", "varchar"],
      rows: [
        ["1", "old"],
        ["2", "made up"],
        ["3", "made up"],
      ],
      next_cursor: null,
      has_more: false,
      total_estimate: 3,
      keyset_column: "id",
      foreign_keys: [],
    } as never);
    await actions.runDataGen();
    expect(mocked.browse_table).toHaveBeenCalledTimes(1);
    expect(mocked.browse_table.mock.calls[0].slice(0, 4)).toEqual(["a", "shop", "customers", null]);
    const [reloaded, otherConn, otherTable] = appState.tabs as (typeof generated)[];
    expect(reloaded.browse.rows).toHaveLength(3);
    expect(reloaded.browse.edits).toEqual({ "1": { name: "edited" } });
    expect(otherConn.browse.rows).toEqual([["1", "old"]]);
    expect(otherTable.browse.rows).toEqual([["1", "old"]]);
    expect(appState.status).toBe("Generated 2 row(s) into customers.");
  });
});

describe("structure sync", () => {
  function ready() {
    actions.openStructSync();
    Object.assign(overlay("structsync")!, { tgtId: "b", tgtDb: "copy" });
  }

  it("compares without a confirmation and applies through it", async () => {
    ready();
    mocked.structure_sync
      .mockResolvedValueOnce({ statements: ["CREATE TABLE `t` (`id` INT)"], applied: 0, errors: [] })
      .mockRejectedValueOnce(PROD)
      .mockResolvedValueOnce({ statements: ["CREATE TABLE `t` (`id` INT)"], applied: 1, errors: ["dup"] });
    await actions.structCompare();
    expect(overlay("structsync")!.script).toEqual(["CREATE TABLE `t` (`id` INT)"]);
    const apply = actions.structApply();
    await answerProduction(true);
    await apply;
    expect(mocked.structure_sync.mock.calls.map((c) => [c[4], c[5]])).toEqual([
      [false, false],
      [true, false],
      [true, true],
    ]);
    expect(overlay("structsync")).toMatchObject({ applied: 1, errors: ["dup"], running: false });
    expect(appState.status).toBe("Applied 1 change(s) · 1 error(s)");
  });

  it("asks for both sides before comparing, and applies nothing without a script", async () => {
    actions.openStructSync();
    await actions.structCompare();
    expect(overlay("structsync")!.error).toBe("Choose source and target.");
    ready();
    await actions.structApply();
    expect(mocked.structure_sync).not.toHaveBeenCalled();
  });
});

describe("data sync", () => {
  const result = {
    statements: ["INSERT INTO `t` …"],
    statement_count: 1,
    inserts: 1,
    updates: 0,
    deletes: 0,
    applied: 0,
    errors: [],
  };

  it("compares, then applies with the deletes flag and reports the applied count", async () => {
    actions.openDataSync();
    Object.assign(overlay("datasync")!, { tgtId: "b", tgtDb: "copy", includeDeletes: true });
    mocked.data_sync.mockResolvedValueOnce(result).mockResolvedValueOnce({ ...result, applied: 1 });
    await actions.datasyncRun(false);
    expect(overlay("datasync")).toMatchObject({ result, applied: false });
    expect(appState.status).toBe("Ready.");
    await actions.datasyncRun(true);
    expect(mocked.data_sync.mock.calls).toEqual([
      ["a", "shop", "b", "copy", "customers", true, false, false],
      ["a", "shop", "b", "copy", "customers", true, true, false],
    ]);
    expect(overlay("datasync")).toMatchObject({ applied: true, result: { applied: 1 } });
    expect(appState.status).toBe("Synced 1 statement(s)");
  });

  it("asks for source, target and table", async () => {
    actions.openDataSync();
    Object.assign(overlay("datasync")!, { tgtId: "b", tgtDb: "copy", table: null });
    await actions.datasyncRun(false);
    expect(overlay("datasync")!.error).toBe("Choose source, target and table.");
    expect(mocked.data_sync).not.toHaveBeenCalled();
  });
});

describe("column profile", () => {
  const profile = (column: string): ColumnProfile => ({
    column,
    total: 3,
    sampled: false,
    elapsed_ms: 1,
    non_null: 3,
    nulls: 0,
    distinct: 3,
    min: "a",
    max: "c",
    top: [],
  });

  function tableTab(connId = "a") {
    const tab = { id: "t", kind: "table" as const, title: "orders", browse: newBrowse(connId, "shop", "orders") };
    appState.tabs = [tab];
    appState.activeTabId = "t";
  }

  it("asks only from a table tab, with the tab's connection and database", async () => {
    await actions.profileColumn("total");
    expect(overlay("profile")).toBeNull();
    tableTab("b");
    mocked.column_profile.mockResolvedValue(profile("total"));
    await actions.profileColumn("total");
    expect(mocked.column_profile).toHaveBeenCalledWith("b", "shop", "orders", "total", false);
    expect(overlay("profile")).toMatchObject({ column: "total", table: "orders", loading: false, error: "" });
    await actions.profileWholeColumn();
    expect(mocked.column_profile).toHaveBeenLastCalledWith("b", "shop", "orders", "total", true);
    expect(overlay("profile")!.wholeColumn).toBe(true);
  });

  it("shows only the second column after the first was closed while loading", async () => {
    tableTab();
    const first = deferred<ColumnProfile>();
    mocked.column_profile.mockReturnValueOnce(first.promise).mockResolvedValueOnce(profile("name"));
    const pending = actions.profileColumn("total");
    actions.closeProfile();
    await actions.profileColumn("name");
    first.resolve(profile("total"));
    await pending;
    expect(overlay("profile")).toMatchObject({ column: "name", data: { column: "name" }, loading: false });
  });

  it("shows a failure in place of the figures", async () => {
    tableTab();
    mocked.column_profile.mockRejectedValue(new Error("unknown column"));
    await actions.profileColumn("nope");
    expect(overlay("profile")).toMatchObject({ error: "unknown column", data: null, loading: false });
  });
});

describe("slice", () => {
  const report = (format: "Sqlite" | "Sql"): SubsetReport => ({
    path: "/home/u/Downloads/shop-orders-slice.sqlite",
    format,
    tables: [
      { table: "customers", rows: 2, reason: "referenced" },
      { table: "orders", rows: 3, reason: "start" },
    ],
    total_rows: 5,
  });

  it("opens on the active database from the table asked for, else the first table", () => {
    openOverlay("objectMenu", { x: 0, y: 0, obj: { name: "orders", kind: "table" } as SchemaObject });
    actions.openSubset("orders");
    expect(overlay("objectMenu")).toBeNull();
    expect(overlay("toolsMenu")).toBeNull();
    expect(overlay("subset")).toMatchObject({
      connId: "a",
      db: "shop",
      tables: ["customers", "orders"],
      table: "orders",
      filter: "",
      limit: 10,
      includeChildren: true,
      format: "Sqlite",
      report: null,
    });
    for (const asked of [undefined, "big_orders", "gone"]) {
      actions.openSubset(asked);
      expect(overlay("subset")!.table, String(asked)).toBe("customers");
    }
  });

  it("refuses without an open database, and leaves a running slice's dialog as it is", () => {
    appState.activeDb = null;
    actions.openSubset();
    expect(overlay("subset")).toBeNull();
    expect(appState.error).toBe("Open a database first — a slice starts from one of its tables.");
    appState.activeDb = "shop";
    actions.openSubset("orders");
    overlay("subset")!.running = true;
    actions.openSubset("customers");
    expect(overlay("subset")).toMatchObject({ table: "orders", running: true });
    actions.closeSubset();
    expect(overlay("subset")).not.toBeNull();
  });

  it("sends the choices with a whole row count and reports where the slice went", async () => {
    actions.openSubset("orders");
    Object.assign(overlay("subset")!, { filter: "id < 4", limit: "2.7", includeChildren: false, format: "Sql" });
    mocked.extract_subset.mockResolvedValue(report("Sql"));
    await actions.runSubset();
    expect(mocked.extract_subset).toHaveBeenCalledWith("a", "shop", {
      table: "orders",
      filter: "id < 4",
      limit: 2,
      include_children: false,
      format: "Sql",
    });
    expect(overlay("subset")).toMatchObject({ running: false, error: "", report: report("Sql") });
    expect(appState.status).toBe("Slice written — 5 row(s) to /home/u/Downloads/shop-orders-slice.sqlite");
  });

  it("shows a refusal as the dialog's error, and asks for a start table before sending", async () => {
    actions.openSubset();
    overlay("subset")!.limit = "";
    mocked.extract_subset.mockRejectedValue(new Error("no rows match the filter"));
    await actions.runSubset();
    expect(mocked.extract_subset.mock.calls[0][2].limit).toBe(1);
    expect(overlay("subset")).toMatchObject({ running: false, error: "no rows match the filter", report: null });
    expect(appState.status).toBe("The slice was not written.");
    overlay("subset")!.table = null;
    await actions.runSubset();
    expect(overlay("subset")!.error).toBe("Choose the table the slice starts from.");
    expect(mocked.extract_subset).toHaveBeenCalledTimes(1);
  });

  it("opens a SQLite slice in the connection form without connecting; a script is no connection", async () => {
    actions.openSubset("orders");
    overlay("subset")!.report = report("Sql");
    actions.openSubsetAsConnection();
    expect(overlay("connection")).toBeNull();
    overlay("subset")!.report = report("Sqlite");
    // The list changed after the run: the name still tells the table the slice began at.
    overlay("subset")!.table = "customers";
    appState.error = "old";
    actions.openSubsetAsConnection();
    expect(overlay("subset")).toBeNull();
    expect(appState.error).toBe("");
    expect(overlay("connection")?.entry).toMatchObject({
      name: "Slice — shop.orders",
      engine: "Sqlite",
      host: "",
      port: 0,
      username: "",
      path: "/home/u/Downloads/shop-orders-slice.sqlite",
      connected: false,
    });
    expect(mocked.connect).not.toHaveBeenCalled();
  });
});
