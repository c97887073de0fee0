// The active database always belongs to the active connection: after every
// way of making a connection the active one, the database is that
// connection's default when its server lists it, else the first listed,
// and a statement started before that list has arrived goes out with the
// database chosen from it, never with the one of the connection before.
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../src/generated/bindings", () => ({
  api: {
    connect: vi.fn(),
    save_connection: vi.fn(),
    list_databases: vi.fn(),
    list_objects: vi.fn(),
    schema_map: vi.fn(),
    run_query: vi.fn(),
    cancel_query: vi.fn(),
    saved_queries: vi.fn(),
    check_update: vi.fn(),
  },
}));

import { api, type ServerInfo } from "../src/generated/bindings";
import { appState } from "../src/lib/state.svelte";
import { actions } from "../src/lib/actions/index";
import { openOverlay } from "../src/lib/overlays";
import { defaultDatabase } from "../src/lib/activeDatabase";
import { newConnectionDefaults, type ConnEntry } from "../src/lib/shared";
import { deferred } from "./deferred";

const mocked = vi.mocked(api);

const SERVER: ServerInfo = {
  version: "11.4.2-MariaDB",
  encrypted: false,
  local: true,
  backslash_escapes: true,
} as ServerInfo;

function entry(fields: Partial<ConnEntry>): ConnEntry {
  return { ...newConnectionDefaults(), ...fields };
}

/**
 * The window before each switch: "first" connected and active on "hr", a
 * database that the second server may hold too; "second" saved with its
 * default "stock", connected or not.
 */
function window(second: Partial<ConnEntry>): void {
  appState.connections = [
    entry({ id: "first", name: "first", connected: true, databases: ["hr", "shop"], database: "shop" }),
    entry({ id: "second", name: "second", database: "stock", ...second }),
  ];
  appState.tree = {};
  appState.overlays = [];
  appState.tabs = [];
  appState.activeTabId = null;
  appState.activeId = "first";
  appState.activeDb = "hr";
  appState.objects = [{ name: "staff", kind: "table", row_estimate: null }];
  appState.error = "";
}

beforeEach(() => {
  vi.resetAllMocks();
  mocked.connect.mockResolvedValue(SERVER);
  mocked.save_connection.mockResolvedValue(undefined as never);
  mocked.list_objects.mockResolvedValue([]);
  mocked.schema_map.mockResolvedValue({});
  mocked.run_query.mockResolvedValue([]);
});

describe("defaultDatabase", () => {
  it.each([
    ["the default when listed", "stock", ["hr", "stock"], "stock"],
    ["the first when the default is not listed", "stock", ["logs", "hr"], "logs"],
    ["the first without a default", "", ["logs", "hr"], "logs"],
    ["none from an empty list", "stock", [], null],
  ])("%s", (_, configured, listed, expected) => {
    expect(defaultDatabase(configured, listed)).toBe(expected);
  });
});

// What the second server lists, and the database it must end on.
const lists: [string, string[], string][] = [
  ["its default listed", ["hr", "stock"], "stock"],
  ["its default not listed, the first one's database listed", ["logs", "hr"], "logs"],
];

// Every way a connection becomes the active one: what the second
// connection is before, and the action.
const ways: [string, Partial<ConnEntry>, () => Promise<void>][] = [
  [
    "the connection dialog's Connect",
    {},
    async () => {
      openOverlay("connection", { entry: { ...appState.connections[1] }, test: null, error: "" });
      await actions.saveAndConnect();
    },
  ],
  ["the palette's Switch to, not yet connected", {}, () => actions.selectConnection("second")],
  [
    "the palette's Switch to, connected",
    { connected: true, databases: ["old"] },
    () => actions.selectConnection("second"),
  ],
  ["the sidebar's twisty, not yet connected", {}, () => actions.toggleConnection("second")],
  ["a right-click on its row, connected", { connected: true }, () => actions.activateConnection("second")],
];

describe("a switch to another connection", () => {
  for (const [way, before, act] of ways) {
    it.each(lists)(`${way}, with %s`, async (_, listed, expected) => {
      window({ ...before, ...(before.connected && !before.databases ? { databases: listed } : {}) });
      mocked.list_databases.mockResolvedValue(listed);
      await act();
      await vi.waitFor(() => expect(mocked.list_objects).toHaveBeenCalled());
      expect(appState.activeId).toBe("second");
      expect(appState.activeDb).toBe(expected);
      expect(mocked.list_objects.mock.calls).toEqual([["second", expected]]);
      expect(appState.error).toBe("");
    });
  }

  it("the sidebar's twisty on a connected one takes the default from the list it has, without asking again", async () => {
    window({ connected: true, databases: ["hr", "stock"] });
    await actions.toggleConnection("second");
    expect(appState.activeDb).toBe("stock");
    expect(mocked.list_databases).not.toHaveBeenCalled();
    expect(appState.tree.second.dbs?.stock.open).toBe(true);
  });

  it("a click on a database of another connection makes both active", async () => {
    window({ connected: true, databases: ["hr", "stock"] });
    mocked.list_objects.mockResolvedValue([{ name: "items", kind: "table", row_estimate: null }]);
    await actions.activateConnection("second", "hr");
    expect([appState.activeId, appState.activeDb]).toEqual(["second", "hr"]);
    // The name is the same, the objects are the second server's.
    expect(mocked.list_objects.mock.calls).toEqual([["second", "hr"]]);
    expect(appState.objects.map((o) => o.name)).toEqual(["items"]);
  });

  it("a failed connect leaves the connection active with no database", async () => {
    window({});
    mocked.connect.mockRejectedValue(new Error("Access denied"));
    await actions.selectConnection("second");
    expect([appState.activeId, appState.activeDb]).toEqual(["second", null]);
    expect(appState.objects).toEqual([]);
    expect(appState.error).toContain("Access denied");
  });
});

describe("the active connection made active again", () => {
  it.each([
    ["the twisty keeps the database chosen", () => actions.toggleConnection("first"), "hr"],
    ["a right-click keeps the database chosen", () => actions.activateConnection("first"), "hr"],
    ["a reconnect starts again from the default", () => actions.selectConnection("first"), "shop"],
  ])("%s", async (_, act, expected) => {
    window({});
    mocked.list_databases.mockResolvedValue(["hr", "shop"]);
    await act();
    await vi.waitFor(() => expect(appState.activeDb).toBe(expected));
    expect(appState.activeId).toBe("first");
  });
});

describe("a statement started while the new connection's databases are on their way", () => {
  it.each([
    ["Run", () => actions.run(), "SELECT DATABASE()"],
    ["Explain", () => actions.explain(), "EXPLAIN SELECT DATABASE()"],
  ])("%s waits for the connection's own database", async (_, start, sent) => {
    window({});
    actions.newQuery("SELECT DATABASE()");
    const listed = deferred<string[]>();
    mocked.list_databases.mockReturnValue(listed.promise);
    const switching = actions.selectConnection("second");
    await vi.waitFor(() => expect(mocked.list_databases).toHaveBeenCalled());
    expect(appState.activeDb).toBeNull();

    const running = start();
    await Promise.resolve();
    expect(mocked.run_query).not.toHaveBeenCalled();

    listed.resolve(["hr", "stock"]);
    await Promise.all([switching, running]);
    expect(mocked.run_query.mock.calls.map((c) => [c[0], c[1], c[2]])).toEqual([["second", sent, "stock"]]);
  });

  it("Stop pressed meanwhile sends nothing to either server and ends the run as cancelled", async () => {
    window({});
    const tab = actions.newQuery("DELETE FROM stock_moves");
    const listed = deferred<string[]>();
    mocked.list_databases.mockReturnValue(listed.promise);
    const switching = actions.selectConnection("second");
    await vi.waitFor(() => expect(mocked.list_databases).toHaveBeenCalled());

    const running = actions.run();
    await actions.cancelRun();
    listed.resolve(["hr", "stock"]);
    await Promise.all([switching, running]);
    expect(mocked.run_query).not.toHaveBeenCalled();
    expect(mocked.cancel_query).not.toHaveBeenCalled();
    expect(appState.status).toBe("Query cancelled.");
    expect(tab.running).toBe(false);
  });

  it("a switch back before the list arrives keeps the first connection's own database", async () => {
    window({});
    actions.newQuery("SELECT 1");
    const listed = deferred<string[]>();
    mocked.list_databases.mockReturnValue(listed.promise);
    const switching = actions.selectConnection("second");
    await vi.waitFor(() => expect(mocked.list_databases).toHaveBeenCalled());

    await actions.toggleConnection("first");
    expect([appState.activeId, appState.activeDb]).toEqual(["first", "shop"]);
    await actions.run();

    listed.resolve(["hr", "stock"]);
    await switching;
    expect([appState.activeId, appState.activeDb]).toEqual(["first", "shop"]);
    expect(mocked.run_query.mock.calls.map((c) => [c[0], c[2]])).toEqual([["first", "shop"]]);
  });

  it("a run on a connection that fails to open goes out with no database", async () => {
    window({});
    actions.newQuery("SELECT 1");
    const opened = deferred<ServerInfo>();
    mocked.connect.mockReturnValue(opened.promise);
    const switching = actions.selectConnection("second");
    const running = actions.run();
    opened.reject(new Error("Connection refused"));
    await Promise.all([switching, running]);
    expect(mocked.run_query.mock.calls.map((c) => [c[0], c[2]])).toEqual([["second", ""]]);
  });
});

describe("a database made or dropped on a connection that is no longer the active one", () => {
  it.each([
    [
      "New database",
      () => {
        openOverlay("dbPrompt", { name: "fresh" });
        return actions.confirmNewDatabase();
      },
    ],
    [
      "Drop database",
      () => {
        actions.dropDatabasePrompt("hr");
        return actions.runConfirmedSql();
      },
    ],
  ])("%s leaves the connection made active meanwhile on its own database", async (_, act) => {
    window({ connected: true, databases: ["hr", "stock"] });
    const written = deferred<[]>();
    mocked.run_query.mockReturnValue(written.promise);
    mocked.list_databases.mockResolvedValue(["shop", "fresh"]);
    const acting = act();
    await actions.toggleConnection("second");
    expect([appState.activeId, appState.activeDb]).toEqual(["second", "stock"]);

    written.resolve([]);
    await acting;
    expect([appState.activeId, appState.activeDb]).toEqual(["second", "stock"]);
    expect(mocked.list_objects.mock.calls.every(([id]) => id === "second")).toBe(true);
  });
});
