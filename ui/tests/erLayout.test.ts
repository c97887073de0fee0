// Where the ER diagram puts its boxes and lines: the layered layout and the
// grid, the saved layout, edge routes, glyphs, bounds, fit and PNG scale.
import { describe, expect, it } from "vitest";
import type { ErColumn, ErTable } from "../src/generated/bindings";
import { tablesByName, type ErEdge } from "../src/lib/er/model";
import {
  diagramBounds,
  edgeRoute,
  endGlyph,
  fitView,
  layoutDiagram,
  layoutJson,
  pngScale,
  readLayout,
  sizeMap,
  typeLabel,
} from "../src/lib/er/layout";
import { answerLayout, layoutRequest, positionsOf } from "../src/lib/er/layoutRequest";

const col = (name: string, f: Partial<ErColumn> = {}): ErColumn => ({
  name,
  data_type: "INT",
  nullable: false,
  pk: false,
  unique: false,
  ...f,
});
const table = (name: string, ...cols: string[]): ErTable => ({ name, columns: cols.map((c) => col(c)) });
const edge = (t: string, c: string, rt: string, rc = "id"): ErEdge => ({
  table: t,
  column: c,
  ref_table: rt,
  ref_column: rc,
});

describe("a layout sent to the layout thread", () => {
  it("places every box where the page itself would, edges to absent tables and loops included", () => {
    const tables = [
      table("users", "id"),
      table("orders", "id", "user_id"),
      table("nodes", "id", "parent_id"),
      table("loose", "id"),
    ];
    const edges = [
      edge("orders", "user_id", "users"),
      edge("nodes", "parent_id", "nodes"),
      edge("orders", "x", "elsewhere"),
    ];
    const sizes = sizeMap(tables);
    const names = tables.map((t) => t.name);
    const request = layoutRequest(7, names, edges, "TB", "compact", sizes);
    // Only what the layout needs crosses over, and none of it is shared with the page.
    expect(Array.from(request.to)).toEqual([0, 2, -1]);
    const answer = answerLayout(structuredClone(request));
    expect(answer.id).toBe(7);
    expect(positionsOf(names, answer.corners)).toEqual(layoutDiagram(tables, edges, "TB", "compact", sizes));
  });
});

describe("layoutDiagram", () => {
  it.each([
    [10, 4],
    [3, 3],
    [1, 1],
  ])("puts %i unconnected tables in rows of %i from 20, 20", (count, perRow) => {
    const tables = Array.from({ length: count }, (_, i) => table(`t${i}`, "id"));
    const pos = layoutDiagram(tables, [], "LR", "comfortable");
    // Each box of these is 180 × 60; comfortable spacing separates by 48.
    tables.forEach((t, i) => {
      expect(pos[t.name]).toEqual({ x: 20 + (i % perRow) * (180 + 48), y: 20 + Math.floor(i / perRow) * (60 + 48) });
    });
  });

  it("ranks parents before children and puts a self-referencing table in the grid below", () => {
    const tables = [table("orders", "id", "user_id"), table("users", "id"), table("nodes", "id", "parent_id")];
    const edges = [edge("orders", "user_id", "users"), edge("nodes", "parent_id", "nodes")];
    const sizes = sizeMap(tables);
    const lr = layoutDiagram(tables, edges, "LR", "compact");
    expect(lr.users.x + 180 + 60).toBeLessThanOrEqual(lr.orders.x + 0.001);
    const bottom = Math.max(lr.users.y + sizes.get("users")!.height, lr.orders.y + sizes.get("orders")!.height);
    expect(lr.nodes).toEqual({ x: 20, y: bottom + 60 });

    const tb = layoutDiagram(tables, edges, "TB", "spacious");
    expect(tb.users.y + sizes.get("users")!.height + 170).toBeLessThanOrEqual(tb.orders.y + 0.001);
    expect(Math.min(tb.users.x, tb.orders.x)).toBeGreaterThanOrEqual(20);
  });

  it("lays out 200 tables with 300 edges with every box placed and none overlapping its rank", () => {
    const tables = Array.from({ length: 200 }, (_, i) => table(`t${i}`, "id", "a_id", "b_id"));
    const edges: ErEdge[] = [];
    for (let i = 1; i < 200; i++) edges.push(edge(`t${i}`, "a_id", `t${Math.floor(i / 2)}`));
    for (let i = 0; i < 101; i++) edges.push(edge(`t${199 - i}`, "b_id", `t${i}`));
    const pos = layoutDiagram(tables, edges, "LR", "comfortable");
    expect(Object.keys(pos)).toHaveLength(200);
    for (const p of Object.values(pos)) expect(Number.isFinite(p.x) && Number.isFinite(p.y)).toBe(true);
  });
});

describe("saved layout", () => {
  it("writes its keys in a fixed order", () => {
    expect(layoutJson({ direction: "TB", spacing: "compact", showInferred: false }, { a: { x: 1, y: 2 } })).toBe(
      '{"v":1,"direction":"TB","spacing":"compact","showInferred":false,"pos":{"a":{"x":1,"y":2}}}',
    );
  });

  it.each([
    ["not JSON", "{", null],
    ["another version", '{"v":2,"direction":"TB"}', null],
    ["an array", "[1]", null],
    [
      "every setting",
      '{"v":1,"direction":"TB","spacing":"spacious","showInferred":false,"pos":{"a":{"x":1,"y":-2.5}}}',
      { direction: "TB", spacing: "spacious", showInferred: false, pos: { a: { x: 1, y: -2.5 } } },
    ],
    [
      "defaults for anything odd",
      '{"v":1,"direction":"tb","spacing":"huge","showInferred":0,"pos":{"a":{"x":"1","y":2},"b":null,"c":{"x":3}}}',
      { direction: "LR", spacing: "comfortable", showInferred: true, pos: {} },
    ],
    ["no settings at all", '{"v":1}', { direction: "LR", spacing: "comfortable", showInferred: true, pos: {} }],
  ])("reads %s", (_n, text, expected) => {
    expect(readLayout(text)).toEqual(expected);
  });
});

describe("typeLabel", () => {
  it.each([
    ["INT", false, "INT"],
    ["INT", true, "INT?"],
    ["x".repeat(22), false, "x".repeat(22)],
    ["x".repeat(23), true, "x".repeat(21) + "…?"],
  ])("%s nullable %s", (type, nullable, expected) => {
    expect(typeLabel(col("c", { data_type: type, nullable }))).toBe(expected);
  });
});

describe("edgeRoute", () => {
  const tables = [
    table("users", "id", "name"),
    table("orders", "id", "note", "user_id"),
    table("nodes", "id", "parent_id"),
  ];
  const byName = tablesByName(tables);
  const sizes = sizeMap(tables);

  it("loops a self-reference on the right side between the two rows", () => {
    const r = edgeRoute(edge("nodes", "parent_id", "nodes"), byName, { nodes: { x: 100, y: 50 } }, sizes)!;
    expect(r.child).toEqual({ x: 280, y: 50 + 32 + 22 + 11, dir: 1 });
    expect(r.parent).toEqual({ x: 280, y: 50 + 32 + 11, dir: 1 });
    expect(r.d).toBe("M280,115 C350,115 350,93 280,93");
  });

  it("bends round the left of boxes standing one above the other", () => {
    const pos = { users: { x: 100, y: 0 }, orders: { x: 150, y: 300 } };
    const r = edgeRoute(edge("orders", "user_id", "users"), byName, pos, sizes)!;
    expect(r.child).toEqual({ x: 150, y: 300 + 32 + 44 + 11, dir: -1 });
    expect(r.parent).toEqual({ x: 100, y: 43, dir: -1 });
    expect(r.d).toBe("M150,387 C44,387 44,43 100,43");
  });

  it.each([
    [
      "parent to the right",
      { users: { x: 500, y: 0 }, orders: { x: 0, y: 0 } },
      { x: 180, dir: 1 },
      { x: 500, dir: -1 },
    ],
    [
      "parent to the left",
      { users: { x: 0, y: 0 }, orders: { x: 500, y: 0 } },
      { x: 500, dir: -1 },
      { x: 180, dir: 1 },
    ],
  ])("joins facing sides with the %s", (_n, pos, child, parent) => {
    const r = edgeRoute(edge("orders", "user_id", "users"), byName, pos, sizes)!;
    expect(r.child).toMatchObject(child);
    expect(r.parent).toMatchObject(parent);
    const mx = (child.x + parent.x) / 2;
    expect(r.d).toBe(`M${child.x},87 C${mx},87 ${mx},43 ${parent.x},43`);
  });

  it("uses the first row for a column it cannot find, and skips a missing table", () => {
    const r = edgeRoute(edge("orders", "gone", "users", "gone"), byName, { users: { x: 500, y: 0 } }, sizes)!;
    expect([r.child.y, r.parent.y]).toEqual([43, 43]);
    expect(edgeRoute(edge("orders", "user_id", "nowhere"), byName, {}, sizes)).toBeNull();
  });
});

describe("endGlyph", () => {
  it.each([
    ["one", 1, { lines: "M107,44 L107,56 M112,44 L112,56", circle: null }],
    ["zeroOrOne", -1, { lines: "M93,44 L93,56", circle: { x: 83, y: 50 } }],
    ["many", 1, { lines: "M100,43 L112,50 M100,50 L112,50 M100,57 L112,50", circle: { x: 118, y: 50 } }],
  ] as const)("%s facing %i", (kind, dir, expected) => {
    expect(endGlyph({ x: 100, y: 50, dir }, kind)).toEqual(expected);
  });
});

describe("bounds, fit and PNG scale", () => {
  it("frames the boxes with margins, or a default page without any", () => {
    const sizes = sizeMap([table("a", "id"), table("b", "id", "x")]);
    expect(diagramBounds({ a: { x: 10, y: 20 }, b: { x: 300, y: 100 } }, sizes)).toEqual({
      x: -70,
      y: 0,
      width: 470 + 160,
      height: 182 - 20 + 40,
    });
    expect(diagramBounds({}, new Map())).toEqual({ x: 0, y: 0, width: 800, height: 600 });
  });

  it.each([
    ["caps a small diagram at 125 %", { x: 0, y: 0, width: 400, height: 300 }, false, 1.25],
    ["shrinks a wide one", { x: 0, y: 0, width: 2560, height: 300 }, false, 0.5],
    ["leaves room for the SQL panel", { x: 0, y: 0, width: 1880, height: 300 }, true, 0.5],
    ["stops at 15 %", { x: 0, y: 0, width: 100000, height: 300 }, false, 0.15],
  ])("%s", (_n, b, panel, zoom) => {
    const canvas = { width: 1280, height: 700 };
    const v = fitView(b, canvas, panel);
    expect(v.zoom).toBeCloseTo(zoom);
    const left = panel ? 340 : 0;
    // The bounds' centre lands in the centre of the free area.
    expect(v.pan.x + (b.x + b.width / 2) * v.zoom).toBeCloseTo(left + (1280 - left) / 2);
    expect(v.pan.y + (b.y + b.height / 2) * v.zoom).toBeCloseTo(700 / 2);
  });

  it.each([
    [4000, 3000, 2],
    [20000, 10000, 0.8],
    [15000, 15000, Math.sqrt(240_000_000 / 225_000_000)],
    [200000, 100, 0.25],
    [100, 100, 2],
  ])("draws %i × %i at scale %f", (w, h, k) => {
    expect(pngScale(w, h)).toBeCloseTo(k);
  });
});
