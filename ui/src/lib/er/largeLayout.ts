// A layered layout for diagrams of hundreds or thousands of joined tables,
// where the general layered layout takes many seconds: its crossing
// reduction and its placement of long edges grow much faster than the
// diagram. This one keeps the same shape (parents in the rank before their
// children, ranks apart by the rank separation, boxes apart by the node
// separation) and works in time close to linear: ranks by longest path,
// order by a walk of the graph refined by a few barycenter sweeps, and each
// rank's boxes placed as near the middle of their neighbours as the spacing
// allows.

export interface LayeredGraph {
  /** Box sizes, one per node. */
  widths: ArrayLike<number>;
  heights: ArrayLike<number>;
  /** Edges as node indexes, from parent to child; no loops. */
  from: ArrayLike<number>;
  to: ArrayLike<number>;
}

export interface LayeredOptions {
  direction: "LR" | "TB";
  nodesep: number;
  ranksep: number;
  margin: number;
}

/** Sweeps of the order and placement, alternately down and up the ranks. */
const SWEEPS = 4;

/** Adjacency in compressed rows: the neighbours of node v are list[start[v]] to list[start[v + 1] - 1]. */
interface Adjacency {
  start: Int32Array;
  list: Int32Array;
}

function adjacency(n: number, from: ArrayLike<number>, to: ArrayLike<number>, count: number): Adjacency {
  const start = new Int32Array(n + 1);
  for (let e = 0; e < count; e++) start[from[e] + 1]++;
  for (let v = 0; v < n; v++) start[v + 1] += start[v];
  const fill = start.slice(0, n);
  const list = new Int32Array(count);
  for (let e = 0; e < count; e++) list[fill[from[e]]++] = to[e];
  return { start, list };
}

/**
 * The edges with those that close a cycle turned round, so that the graph
 * has none: a walk from every node in turn reverses each edge back to a
 * node still on its path.
 */
function acyclic(n: number, from: ArrayLike<number>, to: ArrayLike<number>): { from: Int32Array; to: Int32Array } {
  const m = from.length;
  const out = adjacency(n, from, to, m);
  // The edge index of each entry of out.list, to know which edge to turn.
  const edgeOf = new Int32Array(m);
  const fill = out.start.slice(0, n);
  for (let e = 0; e < m; e++) edgeOf[fill[from[e]]++] = e;
  const state = new Uint8Array(n); // 0 new, 1 on the path, 2 done
  const next = new Int32Array(n);
  const stack = new Int32Array(n);
  const reversed = new Uint8Array(m);
  for (let root = 0; root < n; root++) {
    if (state[root] !== 0) continue;
    let depth = 0;
    stack[depth++] = root;
    state[root] = 1;
    next[root] = out.start[root];
    while (depth > 0) {
      const v = stack[depth - 1];
      if (next[v] < out.start[v + 1]) {
        const at = next[v]++;
        const w = out.list[at];
        if (state[w] === 1) reversed[edgeOf[at]] = 1;
        else if (state[w] === 0) {
          state[w] = 1;
          next[w] = out.start[w];
          stack[depth++] = w;
        }
      } else {
        state[v] = 2;
        depth--;
      }
    }
  }
  const f = new Int32Array(m);
  const t = new Int32Array(m);
  for (let e = 0; e < m; e++) {
    f[e] = reversed[e] ? to[e] : from[e];
    t[e] = reversed[e] ? from[e] : to[e];
  }
  return { from: f, to: t };
}

/**
 * Ranks by longest path from the nodes without parents, then each such
 * node moved down to just before its nearest child, so that a table
 * referenced only from deep in the graph does not stand alone at the top.
 */
function rankNodes(n: number, down: Adjacency, up: Adjacency): Int32Array {
  const rank = new Int32Array(n);
  const waiting = new Int32Array(n);
  for (let v = 0; v < n; v++) waiting[v] = up.start[v + 1] - up.start[v];
  const order = new Int32Array(n);
  let head = 0;
  let tail = 0;
  for (let v = 0; v < n; v++) if (waiting[v] === 0) order[tail++] = v;
  while (head < tail) {
    const v = order[head++];
    for (let i = down.start[v]; i < down.start[v + 1]; i++) {
      const w = down.list[i];
      if (rank[v] + 1 > rank[w]) rank[w] = rank[v] + 1;
      if (--waiting[w] === 0) order[tail++] = w;
    }
  }
  for (let i = tail - 1; i >= 0; i--) {
    const v = order[i];
    if (up.start[v + 1] > up.start[v] || down.start[v + 1] === down.start[v]) continue;
    let nearest = Infinity;
    for (let j = down.start[v]; j < down.start[v + 1]; j++) nearest = Math.min(nearest, rank[down.list[j]]);
    rank[v] = nearest - 1;
  }
  let least = Infinity;
  for (let v = 0; v < n; v++) least = Math.min(least, rank[v]);
  if (least > 0 && least !== Infinity) for (let v = 0; v < n; v++) rank[v] -= least;
  return rank;
}

/** The nodes of each rank in the order a walk from the top ranks meets them: a tree so has no crossings. */
function firstOrder(n: number, rank: Int32Array, down: Adjacency): number[][] {
  let ranks = 0;
  for (let v = 0; v < n; v++) ranks = Math.max(ranks, rank[v] + 1);
  const layers: number[][] = Array.from({ length: ranks }, () => []);
  const byRank = Array.from({ length: n }, (_, v) => v).sort((a, b) => rank[a] - rank[b] || a - b);
  const seen = new Uint8Array(n);
  const stack: number[] = [];
  for (const root of byRank) {
    if (seen[root]) continue;
    stack.push(root);
    while (stack.length > 0) {
      const v = stack.pop()!;
      if (seen[v]) continue;
      seen[v] = 1;
      layers[rank[v]].push(v);
      for (let i = down.start[v + 1] - 1; i >= down.start[v]; i--) if (!seen[down.list[i]]) stack.push(down.list[i]);
    }
  }
  return layers;
}

/**
 * Centres for one rank's nodes in their order, each as near its wish as
 * the gaps allow, with the least summed square of the moves (pooling of
 * adjacent violators on the wishes less the gaps before each node).
 */
function placeRank(
  layer: number[],
  wish: Float64Array,
  size: ArrayLike<number>,
  nodesep: number,
  centre: Float64Array,
): void {
  const k = layer.length;
  const offset = new Float64Array(k);
  for (let i = 1; i < k; i++) offset[i] = offset[i - 1] + (size[layer[i - 1]] + size[layer[i]]) / 2 + nodesep;
  // Blocks of nodes that share one shifted value: their mean and how many they are.
  const mean = new Float64Array(k);
  const count = new Int32Array(k);
  let blocks = 0;
  for (let i = 0; i < k; i++) {
    mean[blocks] = wish[layer[i]] - offset[i];
    count[blocks] = 1;
    blocks++;
    while (blocks > 1 && mean[blocks - 2] > mean[blocks - 1]) {
      const c = count[blocks - 2] + count[blocks - 1];
      mean[blocks - 2] = (mean[blocks - 2] * count[blocks - 2] + mean[blocks - 1] * count[blocks - 1]) / c;
      count[blocks - 2] = c;
      blocks--;
    }
  }
  let i = 0;
  for (let b = 0; b < blocks; b++) {
    for (let j = 0; j < count[b]; j++, i++) centre[layer[i]] = mean[b] + offset[i];
  }
}

/**
 * One sweep over the ranks, `down` from the top or up from the bottom:
 * each node's wish is the mean centre of its neighbours in the direction
 * swept from; the nodes that have such neighbours are sorted by it (the
 * others keep their places), then the rank is placed.
 */
function sweep(
  layers: number[][],
  towards: Adjacency,
  size: ArrayLike<number>,
  nodesep: number,
  centre: Float64Array,
  downwards: boolean,
): void {
  const wish = new Float64Array(centre.length);
  const has = new Uint8Array(centre.length);
  const r0 = downwards ? 1 : layers.length - 2;
  for (let r = r0; downwards ? r < layers.length : r >= 0; r += downwards ? 1 : -1) {
    const layer = layers[r];
    const movable: number[] = [];
    for (const v of layer) {
      const a = towards.start[v];
      const b = towards.start[v + 1];
      if (a === b) {
        wish[v] = centre[v];
        has[v] = 0;
        continue;
      }
      let sum = 0;
      for (let i = a; i < b; i++) sum += centre[towards.list[i]];
      wish[v] = sum / (b - a);
      has[v] = 1;
      movable.push(v);
    }
    const place = new Map(layer.map((v, i) => [v, i]));
    movable.sort((x, y) => wish[x] - wish[y] || place.get(x)! - place.get(y)!);
    let next = 0;
    for (let i = 0; i < layer.length; i++) if (has[layer[i]]) layer[i] = movable[next++];
    placeRank(layer, wish, size, nodesep, centre);
  }
}

/** The centre of each node's box, in diagram units, with the top-left box edges at the margin. */
export function layeredLayout(graph: LayeredGraph, options: LayeredOptions): { x: Float64Array; y: Float64Array } {
  const n = graph.widths.length;
  const x = new Float64Array(n);
  const y = new Float64Array(n);
  if (n === 0) return { x, y };
  const { from, to } = acyclic(n, graph.from, graph.to);
  const down = adjacency(n, from, to, from.length);
  const up = adjacency(n, to, from, from.length);
  const rank = rankNodes(n, down, up);
  const layers = firstOrder(n, rank, down);

  const lr = options.direction === "LR";
  const across = lr ? graph.heights : graph.widths;
  const along = lr ? graph.widths : graph.heights;
  const centre = new Float64Array(n);
  for (const layer of layers) {
    let at = 0;
    layer.forEach((v, i) => {
      if (i > 0) at += (across[layer[i - 1]] + across[v]) / 2 + options.nodesep;
      centre[v] = at;
    });
  }
  for (let s = 0; s < SWEEPS; s++) {
    const downwards = s % 2 === 0;
    sweep(layers, downwards ? up : down, across, options.nodesep, centre, downwards);
  }

  // Each rank as thick as its thickest box, the boxes centred in it.
  const middle = new Float64Array(layers.length);
  let at = 0;
  layers.forEach((layer, r) => {
    let thick = 0;
    for (const v of layer) thick = Math.max(thick, along[v]);
    middle[r] = at + thick / 2;
    at += thick + options.ranksep;
  });
  let minAcross = Infinity;
  let minAlong = Infinity;
  for (let v = 0; v < n; v++) {
    minAcross = Math.min(minAcross, centre[v] - across[v] / 2);
    minAlong = Math.min(minAlong, middle[rank[v]] - along[v] / 2);
  }
  for (let v = 0; v < n; v++) {
    const a = centre[v] - minAcross + options.margin;
    const b = middle[rank[v]] - minAlong + options.margin;
    x[v] = lr ? b : a;
    y[v] = lr ? a : b;
  }
  return { x, y };
}
