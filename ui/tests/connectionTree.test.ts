// Unfolding a connection in the sidebar while its active database's objects
// are still being asked for: the database opens as loading and fills in when
// the answer arrives, rather than showing no objects or another database's.
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../src/generated/bindings", () => ({
  api: {
    list_objects: vi.fn(),
    schema_map: vi.fn(),
  },
}));

import { api, type SchemaObject } from "../src/generated/bindings";
import { appState } from "../src/lib/state.svelte";
import { actions } from "../src/lib/actions/index";
import type { ConnEntry } from "../src/lib/shared";
import { deferred } from "./deferred";

const mocked = vi.mocked(api);

const table = (name: string): SchemaObject => ({ name, kind: "table", row_estimate: null });
const SHOP = [table("orders"), table("customers")];
const HR = [table("staff")];

beforeEach(() => {
  vi.resetAllMocks();
  mocked.schema_map.mockResolvedValue({});
  appState.connections = [
    { id: "c1", name: "Local", connected: true, databases: ["hr", "shop"], database: "shop" } as unknown as ConnEntry,
  ];
  appState.tree = {};
  appState.activeId = "c1";
  appState.activeDb = null;
  appState.objects = [];
  appState.error = "";
});

describe("unfolding a connection while its database's objects are on their way", () => {
  it.each([
    ["just connected", null, []],
    ["switched from another database", "hr", HR],
  ])("%s", async (_, before, beforeObjects) => {
    if (before !== null) {
      mocked.list_objects.mockResolvedValueOnce(beforeObjects);
      await actions.selectDatabase(before);
      expect(appState.objects).toEqual(beforeObjects);
    }
    const answer = deferred<SchemaObject[]>();
    mocked.list_objects.mockReturnValueOnce(answer.promise);
    const loading = actions.selectDatabase("shop");

    await actions.toggleConnection("c1");
    const node = appState.tree.c1.dbs!.shop;
    expect(node.open).toBe(true);
    expect(node.loading).toBe(true);
    expect(node.objects ?? []).toEqual([]);

    answer.resolve(SHOP);
    await loading;
    const filled = appState.tree.c1.dbs!.shop;
    expect(filled).toEqual({ open: true, objects: SHOP, loading: false });
  });

  it("opens with the objects at once when they are in", async () => {
    mocked.list_objects.mockResolvedValueOnce(SHOP);
    await actions.selectDatabase("shop");
    await actions.toggleConnection("c1");
    expect(appState.tree.c1.dbs!.shop).toEqual({ open: true, objects: SHOP, loading: false });
  });
});
