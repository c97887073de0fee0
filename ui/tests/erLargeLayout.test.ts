// Diagrams with more joined tables than the general layered layout takes in
// reasonable time: the same layered shape (parents a rank before their
// children, ranks and boxes kept apart by the spacing, the margins), from
// the quicker layout.
import { describe, expect, it } from "vitest";
import type { ErTable } from "../src/generated/bindings";
import type { ErEdge } from "../src/lib/er/model";
import { LARGE_GRAPH, SPACING, layoutDiagram, sizeMap, type Direction, type Positions } from "../src/lib/er/layout";

const table = (name: string, columns: number): ErTable => ({
  name,
  columns: Array.from({ length: columns }, (_, i) => ({
    name: i === 0 ? "id" : `c${i}`,
    data_type: "INT",
    nullable: false,
    pk: i === 0,
    unique: false,
  })),
});
const edge = (child: string, parent: string): ErEdge => ({
  table: child,
  column: "c1",
  ref_table: parent,
  ref_column: "id",
});

/** A random tree of `n` tables, each but the first referencing an earlier one, of varying sizes. */
function tree(n: number): { tables: ErTable[]; edges: ErEdge[] } {
  let seed = 12345;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  const tables = Array.from({ length: n }, (_, i) => table(`t${i}`, 1 + (i % 7)));
  const edges = tables.slice(1).map((_t, i) => edge(`t${i + 1}`, `t${next() % (i + 1)}`));
  return { tables, edges };
}

type Box = { name: string; x: number; y: number; width: number; height: number };

function boxes(tables: ErTable[], pos: Positions): Map<string, Box> {
  const sizes = sizeMap(tables);
  return new Map(tables.map((t) => [t.name, { name: t.name, ...pos[t.name], ...sizes.get(t.name)! }]));
}

/** Along the ranks and across them, for either direction. */
const along = (b: Box, d: Direction) => (d === "LR" ? [b.x, b.width] : [b.y, b.height]);
const across = (b: Box, d: Direction) => (d === "LR" ? [b.y, b.height] : [b.x, b.width]);

/** The boxes grouped by rank: those whose middles stand at the same place along the ranks. */
function ranks(all: Iterable<Box>, d: Direction): Box[][] {
  const byMiddle = new Map<number, Box[]>();
  for (const b of all) {
    const [at, size] = along(b, d);
    const middle = Math.round((at + size / 2) * 1000) / 1000;
    byMiddle.set(middle, [...(byMiddle.get(middle) ?? []), b]);
  }
  return [...byMiddle.entries()].sort((a, b) => a[0] - b[0]).map(([, list]) => list);
}

describe.each(["LR", "TB"] as const)("a diagram of many joined tables, direction %s", (direction) => {
  const [nodesep, ranksep] = SPACING.comfortable;
  const { tables, edges } = tree(LARGE_GRAPH + 200);
  const placed = boxes(tables, layoutDiagram(tables, edges, direction, "comfortable"));

  it("puts every parent a rank before its children, ranks apart by the rank separation", () => {
    for (const e of edges) {
      const [parentAt, parentSize] = along(placed.get(e.ref_table)!, direction);
      const [childAt] = along(placed.get(e.table)!, direction);
      expect(parentAt + parentSize + ranksep).toBeLessThanOrEqual(childAt + 1e-6);
    }
  });

  it("keeps the boxes of a rank apart by the node separation, from the margins on", () => {
    for (const rank of ranks(placed.values(), direction)) {
      const sorted = rank.map((b) => across(b, direction)).sort((a, b) => a[0] - b[0]);
      for (let i = 1; i < sorted.length; i++) {
        expect(sorted[i - 1][0] + sorted[i - 1][1] + nodesep).toBeLessThanOrEqual(sorted[i][0] + 1e-6);
      }
    }
    const all = [...placed.values()];
    expect(Math.min(...all.map((b) => b.x))).toBeCloseTo(20);
    expect(Math.min(...all.map((b) => b.y))).toBeCloseTo(20);
  });

  it("draws a tree without crossing lines", () => {
    const middle = (b: Box) => {
      const [at, size] = across(b, direction);
      return at + size / 2;
    };
    const spans = edges.map((e) => [placed.get(e.ref_table)!, placed.get(e.table)!] as const);
    const rankOf = new Map(
      ranks(placed.values(), direction).flatMap((list, r) => list.map((b) => [b.name, r] as const)),
    );
    let crossings = 0;
    for (let a = 0; a < spans.length; a++) {
      for (let b = a + 1; b < spans.length; b++) {
        const [p, c] = spans[a];
        const [q, d] = spans[b];
        if (rankOf.get(p.name) !== rankOf.get(q.name)) continue;
        if ((middle(p) - middle(q)) * (middle(c) - middle(d)) < 0) crossings++;
      }
    }
    expect(crossings).toBe(0);
  });
});

describe("a large diagram with cycles, shared children and a table referenced from deep down", () => {
  const { tables, edges } = tree(LARGE_GRAPH + 50);
  const hub = table("hub", 3);
  const more = [
    ...edges,
    // A cycle of three, a child with a second parent, a parent referenced twice by one child.
    edge("t1", "t3"),
    edge("t3", "t2"),
    edge("t2", "t1"),
    edge("t40", "t7"),
    edge("t40", "t7"),
    // Referenced only by the last table, which lies deep in the tree.
    edge(`t${tables.length - 1}`, "hub"),
  ];
  const all = [...tables, hub];
  const pos = layoutDiagram(all, more, "TB", "compact");
  const placed = boxes(all, pos);

  it("places every table, without two boxes of a rank overlapping", () => {
    expect(Object.keys(pos).sort()).toEqual(all.map((t) => t.name).sort());
    for (const rank of ranks(placed.values(), "TB")) {
      const sorted = rank.sort((a, b) => a.x - b.x);
      for (let i = 1; i < sorted.length; i++) expect(sorted[i - 1].x + sorted[i - 1].width).toBeLessThan(sorted[i].x);
    }
  });

  it("puts a table referenced only from deep down in the rank just before its child", () => {
    const child = placed.get(`t${tables.length - 1}`)!;
    const parent = placed.get("hub")!;
    const rankList = ranks(placed.values(), "TB");
    const rankOf = (b: Box) => rankList.findIndex((list) => list.includes(b));
    expect(rankOf(child)).toBeGreaterThan(1);
    expect(rankOf(parent)).toBe(rankOf(child) - 1);
  });
});
