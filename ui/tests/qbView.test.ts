// A query-builder tab's view on the real state object, with the back end
// played by a mocked command client: opening the tab, loading the schema
// with and without a connection, and what Copy SQL and Open in query do.
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../src/generated/bindings", () => ({
  api: {
    list_objects: vi.fn(),
    schema_map: vi.fn(),
    foreign_keys: vi.fn(),
  },
}));

import { api } from "../src/generated/bindings";
import { appState, type QbTab, type QueryTab } from "../src/lib/state.svelte";
import { actions } from "../src/lib/actions/index";
import { openOnShop } from "./shopWindow";
import { QbView } from "../src/lib/qb/view.svelte";

const mocked = vi.mocked(api);
const tab = (): QbTab => ({ id: "qb000001", kind: "qb", title: "Query Builder", db: "shop" });

beforeEach(() => {
  vi.resetAllMocks();
  openOnShop();
  mocked.list_objects.mockResolvedValue([
    { name: "users", kind: "table", row_estimate: 3 },
    { name: "active_users", kind: "view", row_estimate: null },
    { name: "orders", kind: "table", row_estimate: 9 },
  ]);
  mocked.schema_map.mockResolvedValue({ users: ["id", "email"], orders: ["id", "user_id"] });
  mocked.foreign_keys.mockResolvedValue([{ table: "orders", column: "user_id", ref_table: "users", ref_column: "id" }]);
});

describe("openQueryBuilder", () => {
  it("opens a new tab on the active database every time", () => {
    actions.openQueryBuilder();
    actions.openQueryBuilder();
    expect(appState.tabs.map((t) => [t.kind, t.title, (t as QbTab).db])).toEqual([
      ["qb", "Query Builder", "shop"],
      ["qb", "Query Builder", "shop"],
    ]);
    expect(appState.activeTabId).toBe(appState.tabs[1].id);
    expect(appState.tabs[0].id).not.toBe(appState.tabs[1].id);
  });

  it.each([
    ["no active connection", () => (appState.activeId = null)],
    ["no database picked", () => (appState.activeDb = null)],
  ])("refuses with %s", (_name, unset) => {
    unset();
    actions.openQueryBuilder();
    expect(appState.tabs).toEqual([]);
    expect(appState.error).toBe("Connect and pick a database first.");
  });
});

describe("loading", () => {
  it("asks for the tab's tables, columns and keys, and offers only tables", async () => {
    appState.activeDb = "elsewhere";
    const view = new QbView(tab());
    expect(view.loading).toBe(true);
    await view.load();
    for (const call of [mocked.list_objects, mocked.schema_map, mocked.foreign_keys]) {
      expect(call).toHaveBeenCalledWith("c1", "shop");
    }
    expect(view.tables).toEqual(["users", "orders"]);
    expect(view.loading).toBe(false);
    view.add("orders");
    view.add("users");
    expect(view.joins).toEqual([{ leftAlias: "o", leftCol: "user_id", rightAlias: "u", rightCol: "id" }]);
    expect(view.nodes[1].cols.map((c) => c.name)).toEqual(["id", "email"]);
  });

  it("turns a failure into the global error and stops loading", async () => {
    mocked.foreign_keys.mockRejectedValue(new Error("command failed: Access denied for user"));
    const view = new QbView(tab());
    await view.load();
    expect(appState.error).toContain("Access denied for user");
    expect(view.loading).toBe(false);
    expect(view.tables).toEqual([]);
  });

  it("asks nothing without an active connection", async () => {
    appState.activeId = null;
    const view = new QbView(tab());
    await view.load();
    expect(mocked.list_objects).not.toHaveBeenCalled();
    expect(view.loading).toBe(false);
    expect(view.tables).toEqual([]);
  });
});

describe("the statement", () => {
  it("follows ticks and the WHERE text, and opens in a new query tab", async () => {
    const view = new QbView(tab());
    await view.load();
    view.add("orders");
    view.add("users");
    view.nodes[1].cols[1].checked = true;
    view.where = "u.email <> ''";
    const sql =
      "SELECT `u`.`email`\nFROM `orders` AS `o`\n  INNER JOIN `users` AS `u` ON `o`.`user_id` = `u`.`id`\nWHERE u.email <> '';";
    expect(view.sql).toBe(sql);
    view.openInQuery();
    const opened = appState.tabs.at(-1) as QueryTab;
    expect([opened.kind, opened.title, opened.sql]).toEqual(["query", "Query", sql]);
    expect(appState.activeTabId).toBe(opened.id);
  });

  it("copies the text to the clipboard and says so", async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    vi.stubGlobal("navigator", { clipboard: { writeText } });
    try {
      const view = new QbView(tab());
      await view.load();
      view.add("users");
      await view.copySql();
      expect(writeText).toHaveBeenCalledWith("SELECT *\nFROM `users` AS `u`;");
      expect(appState.status).toBe("SQL copied");
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("moves a box with the pointer from where its head was pressed until release", async () => {
    const view = new QbView(tab());
    await view.load();
    view.add("users");
    view.add("orders");
    view.press("o", { x: 300, y: 30 });
    view.move({ x: 340, y: 130 });
    expect([view.nodes[1].x, view.nodes[1].y]).toEqual([290, 120]);
    view.release();
    view.move({ x: 0, y: 0 });
    expect([view.nodes[1].x, view.nodes[1].y]).toEqual([290, 120]);
    expect([view.nodes[0].x, view.nodes[0].y]).toEqual([20, 20]);
  });
});
