import { describe, expect, it, vi } from "vitest";
import { filterPalette, paletteEntries, PALETTE_LIMIT, type PaletteContext } from "../src/lib/palette";
import { newConnectionDefaults } from "../src/lib/shared";
import type { Actions } from "../src/lib/actions/index";

function fakeActions() {
  return new Proxy({} as Record<string, ReturnType<typeof vi.fn>>, {
    get(target, name: string) {
      return (target[name] ??= vi.fn());
    },
  });
}

const a = fakeActions();
const conn = (id: string, name: string, databases: string[] = []) => ({
  ...newConnectionDefaults(),
  id,
  name,
  host: `${id}.example.com`,
  databases,
});

const base = [
  "New query",
  "Query history",
  "Saved queries",
  "Save current query",
  "AI Assistant",
  "ER diagram from SQL…",
  "Settings…",
  "Check for updates…",
  "About ZeradEZA Client…",
];

describe("paletteEntries", () => {
  it("offers only the general entries without an active connection", () => {
    const ctx: PaletteContext = { active: null, activeDb: null, connections: [conn("a", "Alpha")], objects: [] };
    const labels = paletteEntries(ctx, a as unknown as Actions).map((e) => e.label);
    expect(labels).toEqual([...base, "Switch to Alpha"]);
  });

  it("adds connection entries, objects, other connections and other databases", () => {
    const active = conn("a", "Alpha", ["shop", "logs"]);
    const ctx: PaletteContext = {
      active,
      activeDb: "shop",
      connections: [active, conn("b", ""), conn("c", "Gamma")],
      objects: [
        { name: "orders", kind: "table", row_estimate: 3 },
        { name: "v_sales", kind: "view", row_estimate: null },
      ],
    };
    const entries = paletteEntries(ctx, a as unknown as Actions);
    expect(entries.slice(base.length).map((e) => [e.label, e.hint])).toEqual([
      ["Query builder", "visual"],
      ["ER diagram", "schema"],
      ["Server status & variables", "server"],
      ["Process list", "sessions"],
      ["User administration", "users"],
      ["Backup database…", "backup"],
      ["Open orders", "table"],
      ["Open v_sales", "view"],
      ["Switch to b.example.com", "connection"],
      ["Switch to Gamma", "connection"],
      ["Use logs", "database"],
    ]);
    entries.find((e) => e.label === "Use logs")!.run();
    expect(a.selectDatabase).toHaveBeenCalledWith("logs");
    entries.find((e) => e.label === "Switch to Gamma")!.run();
    expect(a.selectConnection).toHaveBeenCalledWith("c");
  });

  it("checks for updates out loud, unlike the quiet check at start-up", () => {
    const ctx: PaletteContext = { active: null, activeDb: null, connections: [], objects: [] };
    paletteEntries(ctx, a as unknown as Actions)
      .find((e) => e.label === "Check for updates…")!
      .run();
    expect(a.checkUpdate).toHaveBeenCalledWith({ silent: false });
  });
});

describe("filterPalette", () => {
  const entries = ["New query", "Query history", "Saved queries", "Open ORDERS", "Open order_items"].map((label) => ({
    label,
  }));

  it.each([
    ["", ["New query", "Query history", "Saved queries", "Open ORDERS", "Open order_items"]],
    ["  QUERY ", ["New query", "Query history"]],
    ["QUERIES", ["Saved queries"]],
    ["orders", ["Open ORDERS"]],
    ["order", ["Open ORDERS", "Open order_items"]],
    ["nothing", []],
  ])("%j", (query, labels) => {
    expect(filterPalette(entries, query).map((e) => e.label)).toEqual(labels);
  });

  it("lists at most 50 entries", () => {
    const many = Array.from({ length: 120 }, (_, i) => ({ label: `Open t${i}` }));
    expect(filterPalette(many, "open")).toHaveLength(PALETTE_LIMIT);
    expect(filterPalette(many, "")).toHaveLength(50);
    expect(filterPalette(many, "t1")).toHaveLength(31);
  });
});
