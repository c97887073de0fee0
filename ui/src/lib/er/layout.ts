// Where the boxes of an ER diagram stand and how its lines run: the layered
// layout with its grid of unconnected tables, the saved layout, edge routes
// and end glyphs, the bounds, the fit to the window and the PNG scale.
import dagre from "@dagrejs/dagre";
import type { ErColumn, ErTable } from "../../generated/bindings";
import { ER_HEADER_HEIGHT, ER_ROW_HEIGHT, erNodeMetrics, type ErEdge } from "./model";
import { layeredLayout } from "./largeLayout";

export type Direction = "LR" | "TB";
export type Spacing = "compact" | "comfortable" | "spacious";
export type Point = { x: number; y: number };
export type Positions = Record<string, Point>;
export type Size = { width: number; height: number };
/** All a layout needs of an edge: the tables at its ends. */
export type LayoutEdge = Pick<ErEdge, "table" | "ref_table">;

/** [node separation, rank separation] in diagram units. */
export const SPACING: Record<Spacing, [number, number]> = {
  compact: [24, 60],
  comfortable: [48, 110],
  spacious: [80, 170],
};

const MARGIN = 20;
/**
 * Above this many joined tables the quicker layered layout places them: the
 * general one takes about a second for a few hundred and many for thousands.
 */
export const LARGE_GRAPH = 300;

/**
 * Lays the tables out afresh: tables joined by a line go through a layered
 * layout (parents before children), the rest follow in a grid below it so
 * they neither crowd the graph nor stretch it.
 */
export function layoutDiagram(
  tables: readonly ErTable[],
  edges: readonly LayoutEdge[],
  direction: Direction,
  spacing: Spacing,
  sizes?: Map<string, Size>,
): Positions;
/** The same from the tables' names alone, with their boxes' sizes given. */
export function layoutDiagram(
  tables: readonly Pick<ErTable, "name">[],
  edges: readonly LayoutEdge[],
  direction: Direction,
  spacing: Spacing,
  sizes: Map<string, Size>,
): Positions;
export function layoutDiagram(
  tables: readonly Pick<ErTable, "name">[],
  edges: readonly LayoutEdge[],
  direction: Direction,
  spacing: Spacing,
  given?: Map<string, Size>,
): Positions {
  const sizes = given ?? sizeMap(tables as ErTable[]);
  const [nodesep, ranksep] = SPACING[spacing];
  const present = new Set(tables.map((t) => t.name));
  const linked = edges.filter((e) => e.table !== e.ref_table && present.has(e.table) && present.has(e.ref_table));
  const connected = new Set(linked.flatMap((e) => [e.table, e.ref_table]));

  const pos: Positions = {};
  let bottom = 0;
  if (connected.size > LARGE_GRAPH) {
    const names = tables.filter((t) => connected.has(t.name)).map((t) => t.name);
    const at = new Map(names.map((name, i) => [name, i]));
    const pairs = new Set<number>();
    const from: number[] = [];
    const to: number[] = [];
    for (const e of linked) {
      const parent = at.get(e.ref_table)!;
      const child = at.get(e.table)!;
      const pair = parent * names.length + child;
      if (pairs.has(pair)) continue;
      pairs.add(pair);
      from.push(parent);
      to.push(child);
    }
    const widths = names.map((name) => sizes.get(name)!.width);
    const heights = names.map((name) => sizes.get(name)!.height);
    const centres = layeredLayout({ widths, heights, from, to }, { direction, nodesep, ranksep, margin: MARGIN });
    names.forEach((name, i) => {
      pos[name] = { x: centres.x[i] - widths[i] / 2, y: centres.y[i] - heights[i] / 2 };
      bottom = Math.max(bottom, pos[name].y + heights[i]);
    });
  } else if (connected.size > 0) {
    const g = new dagre.graphlib.Graph();
    // Network simplex ranking costs several times the rest of the layout on
    // a few hundred tables; the tight-tree ranking it would refine keeps
    // parents before children and a large diagram within a second.
    g.setGraph({ rankdir: direction, nodesep, ranksep, marginx: MARGIN, marginy: MARGIN, ranker: "tight-tree" });
    g.setDefaultEdgeLabel(() => ({}));
    for (const t of tables) if (connected.has(t.name)) g.setNode(t.name, { ...sizes.get(t.name)! });
    for (const e of linked) g.setEdge(e.ref_table, e.table);
    dagre.layout(g);
    for (const name of connected) {
      const n = g.node(name);
      const { width, height } = sizes.get(name)!;
      pos[name] = { x: n.x - width / 2, y: n.y - height / 2 };
      bottom = Math.max(bottom, pos[name].y + height);
    }
  }

  const loose = tables.filter((t) => !connected.has(t.name));
  const perRow = Math.max(1, Math.ceil(Math.sqrt(loose.length * 1.6)));
  let x = MARGIN;
  let y = connected.size > 0 ? bottom + ranksep : MARGIN;
  let rowHeight = 0;
  loose.forEach((t, i) => {
    const { width, height } = sizes.get(t.name)!;
    pos[t.name] = { x, y };
    x += width + nodesep;
    rowHeight = Math.max(rowHeight, height);
    if ((i + 1) % perRow === 0) {
      x = MARGIN;
      y += rowHeight + nodesep;
      rowHeight = 0;
    }
  });
  return pos;
}

export function sizeMap(tables: readonly ErTable[]): Map<string, Size> {
  return new Map(tables.map((t) => [t.name, erNodeMetrics(t)]));
}

export type LayoutSettings = { direction: Direction; spacing: Spacing; showInferred: boolean };

/** The saved layout's text; the key order is part of the format. */
export function layoutJson(settings: LayoutSettings, pos: Positions): string {
  return JSON.stringify({
    v: 1,
    direction: settings.direction,
    spacing: settings.spacing,
    showInferred: settings.showInferred,
    pos,
  });
}

/**
 * Reads a saved layout; null when it is unreadable or of another version.
 * Only positions with numeric x and y come back.
 */
export function readLayout(text: string): SavedLayout | null {
  try {
    return readLayoutObject(JSON.parse(text));
  } catch {
    return null;
  }
}

export type SavedLayout = LayoutSettings & { pos: Positions };

/** The same reading for a layout held as an object, as a pasted-SQL tab keeps it. */
export function readLayoutObject(raw: unknown): SavedLayout | null {
  if (!raw || typeof raw !== "object" || (raw as { v?: unknown }).v !== 1) return null;
  const o = raw as Record<string, unknown>;
  const spacing = typeof o.spacing === "string" && o.spacing in SPACING ? (o.spacing as Spacing) : "comfortable";
  const pos: Positions = {};
  if (o.pos && typeof o.pos === "object") {
    for (const [name, p] of Object.entries(o.pos as Record<string, unknown>)) {
      const q = p as { x?: unknown; y?: unknown } | null;
      if (q && typeof q.x === "number" && typeof q.y === "number") pos[name] = { x: q.x, y: q.y };
    }
  }
  return { direction: o.direction === "TB" ? "TB" : "LR", spacing, showInferred: o.showInferred !== false, pos };
}

/** The type as a box shows it: cut when long, "?" for a nullable column. */
export function typeLabel(c: ErColumn): string {
  const chars = Array.from(c.data_type);
  const cut = chars.length > 22 ? chars.slice(0, 21).join("") + "…" : c.data_type;
  return c.nullable ? cut + "?" : cut;
}

/** An end of a line: where it touches the box and which way it points away from it. */
export type RouteEnd = { x: number; y: number; dir: 1 | -1 };
export type Route = { d: string; child: RouteEnd; parent: RouteEnd };

function rowY(table: ErTable, top: number, column: string): number {
  const i = Math.max(
    0,
    table.columns.findIndex((c) => c.name === column),
  );
  return top + ER_HEADER_HEIGHT + ER_ROW_HEIGHT * i + 11;
}

const cubic = (a: Point, c1: Point, c2: Point, b: Point) =>
  `M${a.x},${a.y} C${c1.x},${c1.y} ${c2.x},${c2.y} ${b.x},${b.y}`;

/** The line of an edge between the rows of its two columns; null when a table is missing. */
export function edgeRoute(
  edge: ErEdge,
  byName: Map<string, ErTable>,
  pos: Positions,
  sizes: Map<string, Size>,
): Route | null {
  const child = byName.get(edge.table);
  const parent = byName.get(edge.ref_table);
  if (!child || !parent) return null;
  const cp = pos[child.name] ?? { x: 0, y: 0 };
  const pp = pos[parent.name] ?? { x: 0, y: 0 };
  const cw = sizes.get(child.name)!.width;
  const pw = sizes.get(parent.name)!.width;
  const cy = rowY(child, cp.y, edge.column);
  const py = rowY(parent, pp.y, edge.ref_column);

  if (child === parent) {
    const x = cp.x + cw;
    return {
      d: cubic({ x, y: cy }, { x: x + 70, y: cy }, { x: x + 70, y: py }, { x, y: py }),
      child: { x, y: cy, dir: 1 },
      parent: { x, y: py, dir: 1 },
    };
  }
  const ccx = cp.x + cw / 2;
  const pcx = pp.x + pw / 2;
  if (Math.abs(ccx - pcx) < (cw + pw) / 2 + 24) {
    const bend = Math.min(cp.x, pp.x) - 56;
    return {
      d: cubic({ x: cp.x, y: cy }, { x: bend, y: cy }, { x: bend, y: py }, { x: pp.x, y: py }),
      child: { x: cp.x, y: cy, dir: -1 },
      parent: { x: pp.x, y: py, dir: -1 },
    };
  }
  const rightward = pcx > ccx;
  const cx = rightward ? cp.x + cw : cp.x;
  const px = rightward ? pp.x : pp.x + pw;
  const mx = (cx + px) / 2;
  return {
    d: cubic({ x: cx, y: cy }, { x: mx, y: cy }, { x: mx, y: py }, { x: px, y: py }),
    child: { x: cx, y: cy, dir: rightward ? 1 : -1 },
    parent: { x: px, y: py, dir: rightward ? -1 : 1 },
  };
}

export type Glyph = { lines: string; circle: Point | null };

/** The crow's-foot mark at one end: ticks for one, a circle for optional, a foot for many. */
export function endGlyph(end: RouteEnd, kind: "one" | "zeroOrOne" | "many"): Glyph {
  const at = (d: number) => end.x + end.dir * d;
  const tick = (d: number) => `M${at(d)},${end.y - 6} L${at(d)},${end.y + 6}`;
  const y = end.y;
  if (kind === "one") return { lines: `${tick(7)} ${tick(12)}`, circle: null };
  if (kind === "zeroOrOne") return { lines: tick(7), circle: { x: at(17), y } };
  const tip = `${at(12)},${y}`;
  return {
    lines: `M${end.x},${y - 7} L${tip} M${end.x},${y} L${tip} M${end.x},${y + 7} L${tip}`,
    circle: { x: at(18), y },
  };
}

export type Bounds = { x: number; y: number; width: number; height: number };

/** The area every box stands in, with room for the lines that bend around them. */
export function diagramBounds(pos: Positions, sizes: Map<string, Size>): Bounds {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const [name, size] of sizes) {
    const p = pos[name] ?? { x: 0, y: 0 };
    minX = Math.min(minX, p.x);
    minY = Math.min(minY, p.y);
    maxX = Math.max(maxX, p.x + size.width);
    maxY = Math.max(maxY, p.y + size.height);
  }
  if (minX === Infinity) return { x: 0, y: 0, width: 800, height: 600 };
  return { x: minX - 80, y: minY - 20, width: maxX - minX + 160, height: maxY - minY + 40 };
}

/** Whether two rectangles share any point. */
export function overlaps(a: Bounds, b: Bounds): boolean {
  return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

/** Room beside two boxes that a line between them may use: its bends, loops and end marks. */
const ROUTE_REACH = 80;

/** The area a line between two tables can cover; null when one has no box. */
export function spanOf(pos: Positions, sizes: Map<string, Size>, a: string, b: string): Bounds | null {
  const pa = pos[a];
  const pb = pos[b];
  const sa = sizes.get(a);
  const sb = sizes.get(b);
  if (!pa || !pb || !sa || !sb) return null;
  const x = Math.min(pa.x, pb.x) - ROUTE_REACH;
  const y = Math.min(pa.y, pb.y);
  return {
    x,
    y,
    width: Math.max(pa.x + sa.width, pb.x + sb.width) + ROUTE_REACH - x,
    height: Math.max(pa.y + sa.height, pb.y + sb.height) - y,
  };
}

/**
 * The part of the diagram, in diagram units, that a canvas of `canvas`
 * pixels shows at this pan and zoom, widened by `margin` pixels on every
 * side; null while the canvas has no size yet.
 */
export function visibleArea(pan: Point, zoom: number, canvas: Size, margin: number): Bounds | null {
  if (canvas.width <= 0 || canvas.height <= 0 || zoom <= 0) return null;
  return {
    x: (-pan.x - margin) / zoom,
    y: (-pan.y - margin) / zoom,
    width: (canvas.width + 2 * margin) / zoom,
    height: (canvas.height + 2 * margin) / zoom,
  };
}

export const SQL_PANEL_WIDTH = 340;
export const MIN_ZOOM = 0.15;
export const MAX_ZOOM = 2.5;
const MAX_FIT_ZOOM = 1.25;

/**
 * Zoom and pan that show the whole diagram in the free part of the canvas:
 * all of it, or what the SQL panel leaves on its right.
 */
export function fitView(b: Bounds, canvas: Size, panelShown: boolean): { zoom: number; pan: Point } {
  const left = panelShown ? SQL_PANEL_WIDTH : 0;
  const availW = canvas.width - left;
  const availH = canvas.height;
  const zoom = Math.min(MAX_FIT_ZOOM, Math.max(MIN_ZOOM, Math.min(availW / b.width, availH / b.height)));
  return {
    zoom,
    pan: {
      x: left + (availW - b.width * zoom) / 2 - b.x * zoom,
      y: (availH - b.height * zoom) / 2 - b.y * zoom,
    },
  };
}

/** The PNG's pixels per diagram unit: sharp, yet within what a canvas can hold. */
export function pngScale(width: number, height: number): number {
  return Math.max(0.25, Math.min(2, 16000 / width, 16000 / height, Math.sqrt(240_000_000 / (width * height))));
}
