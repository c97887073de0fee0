// The query builder's model without any drawing: the tables on the canvas,
// the joins their foreign keys give, and the SELECT text they make.
import type { Engine, FkEdge } from "../../generated/bindings";
import { quoteIdent } from "../shared";

/** Width of a table's box on the canvas, in pixels. */
export const NODE_WIDTH = 190;
/** Height of the point where a join's curve meets a box, below its top. */
export const JOIN_Y = 20;

export interface QbColumn {
  name: string;
  checked: boolean;
}

export interface QbNode {
  name: string;
  alias: string;
  x: number;
  y: number;
  cols: QbColumn[];
}

/** The left side is the referencing table. */
export interface QbJoin {
  leftAlias: string;
  leftCol: string;
  rightAlias: string;
  rightCol: string;
}

export interface QbModel {
  nodes: QbNode[];
  joins: QbJoin[];
}

export const EMPTY_SQL = "-- add a table to start";

/**
 * The initials of the table name's parts between underscores and blanks, in
 * lower case, numbered from 2 when an alias in `used` already has them.
 */
export function aliasFor(name: string, used: ReadonlySet<string>): string {
  const initials = name
    .split(/[_\s]+/)
    .filter((part) => part !== "")
    .map((part) => Array.from(part)[0])
    .join("");
  const base = (initials || (Array.from(name)[0] ?? "")).toLowerCase();
  if (!used.has(base)) return base;
  let n = 2;
  while (used.has(`${base}${n}`)) n++;
  return `${base}${n}`;
}

/**
 * Adds `table` as a new node after the others, with its columns from
 * `schema`, and the joins that `edges` give between it and the tables
 * already there (always towards the first node of such a table).
 */
export function addTable(
  model: QbModel,
  table: string,
  schema: Readonly<Record<string, string[]>>,
  edges: readonly FkEdge[],
): QbModel {
  const before = model.nodes;
  const alias = aliasFor(table, new Set(before.map((n) => n.alias)));
  const node: QbNode = {
    name: table,
    alias,
    x: 20 + 230 * before.length,
    y: 20,
    cols: (schema[table] ?? []).map((name) => ({ name, checked: false })),
  };
  const firstAlias = (name: string) => before.find((n) => n.name === name)?.alias;
  const joins = [...model.joins];
  for (const e of edges) {
    if (e.table === e.ref_table) continue;
    const referenced = e.table === table ? firstAlias(e.ref_table) : undefined;
    if (referenced !== undefined) {
      joins.push({ leftAlias: alias, leftCol: e.column, rightAlias: referenced, rightCol: e.ref_column });
      continue;
    }
    const referencing = e.ref_table === table ? firstAlias(e.table) : undefined;
    if (referencing !== undefined) {
      joins.push({ leftAlias: referencing, leftCol: e.column, rightAlias: alias, rightCol: e.ref_column });
    }
  }
  return { nodes: [...before, node], joins };
}

/**
 * Takes every node of `table` off the canvas with every join that touches
 * one of them, so no join is left pointing at a box that is gone.
 */
export function removeTable(model: QbModel, table: string): QbModel {
  const gone = new Set(model.nodes.filter((n) => n.name === table).map((n) => n.alias));
  return {
    nodes: model.nodes.filter((n) => n.name !== table),
    joins: model.joins.filter((j) => !gone.has(j.leftAlias) && !gone.has(j.rightAlias)),
  };
}

/**
 * The SELECT the canvas describes: the ticked columns, the first node in
 * FROM, the others inner-joined as soon as a join reaches a placed alias and
 * cross-joined when none ever does, then the WHERE text. Names are quoted
 * for `engine` (the MySQL-protocol form without one).
 */
export function generateSql(model: QbModel, where: string, engine?: Engine): string {
  const { nodes, joins } = model;
  if (nodes.length === 0) return EMPTY_SQL;
  const q = (name: string) => quoteIdent(name, engine);
  const picked = nodes.flatMap((n) => n.cols.filter((c) => c.checked).map((c) => `${q(n.alias)}.${q(c.name)}`));
  const lines = [
    `SELECT ${picked.length > 0 ? picked.join(", ") : "*"}`,
    `FROM ${q(nodes[0].name)} AS ${q(nodes[0].alias)}`,
  ];
  const placed = new Set([nodes[0].alias]);
  let waiting = nodes.slice(1);
  for (;;) {
    let found: { node: QbNode; join: QbJoin } | null = null;
    for (const node of waiting) {
      const join = joins.find(
        (j) =>
          (j.leftAlias === node.alias && placed.has(j.rightAlias)) ||
          (j.rightAlias === node.alias && placed.has(j.leftAlias)),
      );
      if (join) {
        found = { node, join };
        break;
      }
    }
    if (!found) break;
    const { node, join } = found;
    lines.push(
      `  INNER JOIN ${q(node.name)} AS ${q(node.alias)} ON ` +
        `${q(join.leftAlias)}.${q(join.leftCol)} = ` +
        `${q(join.rightAlias)}.${q(join.rightCol)}`,
    );
    placed.add(node.alias);
    waiting = waiting.filter((n) => n !== node);
  }
  for (const node of waiting) lines.push(`  CROSS JOIN ${q(node.name)} AS ${q(node.alias)}`);
  const condition = where.trim();
  if (condition !== "") lines.push(`WHERE ${condition}`);
  return lines.join("\n") + ";";
}

/** The curve of a join: from the left box's right edge to the right box's left edge. */
export function joinCurve(left: QbNode, right: QbNode): string {
  const x1 = left.x + NODE_WIDTH;
  const y1 = left.y + JOIN_Y;
  const x2 = right.x;
  const y2 = right.y + JOIN_Y;
  const mx = (x1 + x2) / 2;
  return `M ${x1} ${y1} C ${mx} ${y1}, ${mx} ${y2}, ${x2} ${y2}`;
}
