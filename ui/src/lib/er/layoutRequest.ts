// A layout of an ER diagram as a message: the tables' names, their boxes'
// sizes and the edges as indexes into the names, in typed arrays that move
// between threads without copying. The page builds it, the layout thread
// answers with the boxes' corners in the same order.
import { layoutDiagram, type Direction, type LayoutEdge, type Positions, type Size, type Spacing } from "./layout";

export interface LayoutRequest {
  id: number;
  names: string[];
  widths: Float64Array;
  heights: Float64Array;
  /** Per edge, the index of its table and of its referenced table; -1 for a table not in the diagram. */
  from: Int32Array;
  to: Int32Array;
  direction: Direction;
  spacing: Spacing;
}

export interface LayoutAnswer {
  id: number;
  /** x and y of each table's box, in the order of the request's names. */
  corners: Float64Array;
}

export function layoutRequest(
  id: number,
  names: readonly string[],
  edges: readonly LayoutEdge[],
  direction: Direction,
  spacing: Spacing,
  sizes: Map<string, Size>,
): LayoutRequest {
  const at = new Map(names.map((n, i) => [n, i]));
  const widths = new Float64Array(names.length);
  const heights = new Float64Array(names.length);
  names.forEach((n, i) => {
    const s = sizes.get(n);
    widths[i] = s?.width ?? 0;
    heights[i] = s?.height ?? 0;
  });
  const from = new Int32Array(edges.length);
  const to = new Int32Array(edges.length);
  edges.forEach((e, i) => {
    from[i] = at.get(e.table) ?? -1;
    to[i] = at.get(e.ref_table) ?? -1;
  });
  return { id, names: [...names], widths, heights, from, to, direction, spacing };
}

/** Lays out what a request describes; the layout thread runs this. */
export function answerLayout(r: LayoutRequest): LayoutAnswer {
  const tables = r.names.map((name) => ({ name }));
  const sizes = new Map(r.names.map((n, i) => [n, { width: r.widths[i], height: r.heights[i] }]));
  // An index of -1 names a table outside the diagram, which the layout leaves out.
  const outside = "\u0000";
  const edges = Array.from(r.from, (f, i) => ({
    table: f < 0 ? outside : r.names[f],
    ref_table: r.to[i] < 0 ? outside : r.names[r.to[i]],
  }));
  const pos = layoutDiagram(tables, edges, r.direction, r.spacing, sizes);
  const corners = new Float64Array(r.names.length * 2);
  r.names.forEach((n, i) => {
    corners[2 * i] = pos[n].x;
    corners[2 * i + 1] = pos[n].y;
  });
  return { id: r.id, corners };
}

export function positionsOf(names: readonly string[], corners: Float64Array): Positions {
  const pos: Positions = {};
  names.forEach((n, i) => (pos[n] = { x: corners[2 * i], y: corners[2 * i + 1] }));
  return pos;
}
