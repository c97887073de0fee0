// The sidebar's tree as one flat list of rows (connections, databases, their
// saved queries, tables and views, with group headings and notes between
// them), and what the tree's keys do on that list. The list is flat so the
// sidebar can draw only the rows in view; each row carries its level and its
// place among its siblings so the tree reads the same to a screen reader.
import type { SavedQuery, SchemaObject } from "../generated/bindings";
import type { TreeNode } from "./state.svelte";
import { connectionLabel, type ConnEntry } from "./shared";
import { matchesSaved } from "./sidebar";

/** Heights in pixels; the stylesheet gives each kind of row exactly this height. */
export const ROW_HEIGHT = { item: 26, group: 22, note: 24 } as const;

interface Placed {
  key: string;
  /** Distance from the top of the tree, in pixels. */
  top: number;
  height: number;
}

/** A row the keys can reach: a tree item with its level and its place among its siblings. */
interface ItemBase extends Placed {
  level: number;
  setSize: number;
  posInSet: number;
  /** The key of the item this one belongs to; "" at the top level. */
  parent: string;
  /** What type-ahead compares, in lower case. */
  label: string;
}

export type ConnRow = ItemBase & { kind: "conn"; conn: ConnEntry; open: boolean };
export type DbRow = ItemBase & { kind: "db"; conn: ConnEntry; db: string; open: boolean; loading: boolean };
export type SavedRow = ItemBase & { kind: "saved"; conn: ConnEntry; db: string; query: SavedQuery };
export type ObjectRow = ItemBase & { kind: "object"; conn: ConnEntry; db: string; obj: SchemaObject };
export type ItemRow = ConnRow | DbRow | SavedRow | ObjectRow;
export type GroupRow = Placed & { kind: "group"; label: string; count: number; depth: number };
export type NoteRow = Placed & { kind: "note"; text: string; depth: number };
export type TreeRow = ItemRow | GroupRow | NoteRow;

export interface TreeInput {
  connections: readonly ConnEntry[];
  tree: Readonly<Record<string, TreeNode>>;
  saved: readonly SavedQuery[];
  /** Trimmed and in lower case; empty shows everything. */
  filter: string;
}

export interface FlatTree {
  rows: TreeRow[];
  /** Indexes into rows of the rows the keys reach, in order. */
  items: number[];
  /** Row index by key. */
  index: Map<string, number>;
  height: number;
}

const lowerNamesCache = new WeakMap<readonly SchemaObject[], string[]>();

/**
 * The lower-cased names of an object list, worked out once per list: the
 * filter compares them on every keystroke, and a database may hold
 * thousands. Object lists are replaced whole, never edited in place.
 */
export function lowerNames(objects: readonly SchemaObject[]): string[] {
  let names = lowerNamesCache.get(objects);
  if (!names) {
    names = objects.map((o) => o.name.toLowerCase());
    lowerNamesCache.set(objects, names);
  }
  return names;
}

/** Row keys: a letter for the kind and the names that make the row unique. */
const keyOf = (kind: string, ...names: (string | number)[]) => kind + JSON.stringify(names);
export const connKey = (id: string) => keyOf("c", id);
export const dbKey = (id: string, db: string) => keyOf("d", id, db);

/** The rows of the whole tree, in the order they are drawn. */
export function flattenTree(input: TreeInput): FlatTree {
  const rows: TreeRow[] = [];
  const items: number[] = [];
  const index = new Map<string, number>();
  let top = 0;
  const place = <R extends TreeRow>(row: R): R => {
    if (row.kind !== "group" && row.kind !== "note") items.push(rows.length);
    index.set(row.key, rows.length);
    rows.push(row);
    top += row.height;
    return row;
  };
  const item = ROW_HEIGHT.item;
  const { filter } = input;

  input.connections.forEach((conn, ci) => {
    const node = input.tree[conn.id];
    const open = node?.open ?? false;
    const ck = connKey(conn.id);
    place({
      kind: "conn", key: ck, top, height: item, level: 1, setSize: input.connections.length, posInSet: ci + 1,
      parent: "", label: connectionLabel(conn).toLowerCase(), conn, open,
    });
    if (!open || !node?.dbs) return;
    if (conn.databases.length === 0) {
      place({ kind: "note", key: keyOf("n", conn.id), top, height: ROW_HEIGHT.note, text: "No databases.", depth: 1 });
    }
    conn.databases.forEach((db, di) => {
      const dbNode = node.dbs?.[db];
      const dbOpen = dbNode?.open ?? false;
      const dk = dbKey(conn.id, db);
      place({
        kind: "db", key: dk, top, height: item, level: 2, setSize: conn.databases.length, posInSet: di + 1,
        parent: ck, label: db.toLowerCase(), conn, db, open: dbOpen, loading: dbNode?.loading ?? false,
      });
      if (!dbOpen) return;

      const queries = input.saved.filter(
        (q) => q.connection_id === conn.id && q.database === db && matchesSaved(q, filter),
      );
      const objects = dbNode?.objects ?? [];
      const names = lowerNames(objects);
      const tables: number[] = [];
      const views: number[] = [];
      for (let i = 0; i < objects.length; i++) {
        if (filter && !names[i].includes(filter)) continue;
        (objects[i].kind === "view" ? views : tables).push(i);
      }
      // Object literals written out in full: a spread per row costs more
      // than everything else here when a database holds thousands of tables.
      const setSize = queries.length + tables.length + views.length;
      let pos = 0;
      const under = JSON.stringify([conn.id, db]);
      if (queries.length > 0) {
        place({ kind: "group", key: keyOf("g", conn.id, db, "q"), top, height: ROW_HEIGHT.group, label: "Queries", count: queries.length, depth: 2 });
        for (const q of queries) {
          place({
            kind: "saved", key: `q${under}${q.id}`, top, height: item, level: 3, setSize, posInSet: ++pos,
            parent: dk, label: q.name.toLowerCase(), conn, db, query: q,
          });
        }
      }
      for (const [label, list, tag] of [["Tables", tables, "t"], ["Views", views, "v"]] as const) {
        if (list.length === 0) continue;
        place({ kind: "group", key: keyOf("g", conn.id, db, tag), top, height: ROW_HEIGHT.group, label, count: list.length, depth: 2 });
        for (const i of list) {
          place({
            kind: "object", key: tag + under + JSON.stringify(objects[i].name), top, height: item, level: 3, setSize,
            posInSet: ++pos, parent: dk, label: names[i], conn, db, obj: objects[i],
          });
        }
      }
      if (filter && objects.length > 0 && tables.length + views.length === 0) {
        place({ kind: "note", key: keyOf("n", conn.id, db), top, height: ROW_HEIGHT.note, text: `No object matches “${filter}”.`, depth: 2 });
      } else if (objects.length === 0 && !dbNode?.loading) {
        place({ kind: "note", key: keyOf("n", conn.id, db), top, height: ROW_HEIGHT.note, text: "No tables or views.", depth: 2 });
      }
    });
  });
  return { rows, items, index, height: top };
}

/** What a key pressed on a tree item asks for. */
export type TreeCommand =
  | { kind: "focus"; key: string }
  | { kind: "expand"; row: ConnRow | DbRow }
  | { kind: "collapse"; row: ConnRow | DbRow }
  | { kind: "activate"; row: ItemRow }
  | { kind: "menu"; row: ItemRow }
  | { kind: "delete"; row: SavedRow };

interface KeyPress {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
}

/** Where the item `key` stands among the items, or -1. */
function itemPosition(flat: FlatTree, key: string): number {
  const row = flat.index.get(key);
  if (row === undefined) return -1;
  let lo = 0;
  let hi = flat.items.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (flat.items[mid] < row) lo = mid + 1;
    else hi = mid;
  }
  return flat.items[lo] === row ? lo : -1;
}

const expandable = (row: ItemRow): row is ConnRow | DbRow => row.kind === "conn" || row.kind === "db";

/**
 * The tree's keys, on the item whose key is `focused`: the arrows move and
 * open or close, Home and End jump to the ends, Enter does what a click (on
 * a table, a double-click) does, the context-menu key or Shift+F10 opens
 * the item's menu, Delete removes a saved query. Null for every other key.
 */
export function treeCommand(flat: FlatTree, focused: string, press: KeyPress): TreeCommand | null {
  if (press.ctrlKey || press.metaKey || press.altKey) return null;
  const at = itemPosition(flat, focused);
  if (at < 0) return null;
  const row = flat.rows[flat.items[at]] as ItemRow;
  const itemAt = (n: number) => flat.rows[flat.items[n]] as ItemRow;
  const focus = (n: number): TreeCommand => ({ kind: "focus", key: itemAt(n).key });
  if (press.key === "F10" && press.shiftKey) return { kind: "menu", row };
  if (press.shiftKey && press.key !== "ContextMenu") return null;
  switch (press.key) {
    case "ArrowDown":
      return at + 1 < flat.items.length ? focus(at + 1) : null;
    case "ArrowUp":
      return at > 0 ? focus(at - 1) : null;
    case "Home":
      return focus(0);
    case "End":
      return focus(flat.items.length - 1);
    case "ArrowRight":
      if (!expandable(row)) return null;
      if (!row.open) return { kind: "expand", row };
      // An open item's first child, when it has one.
      return at + 1 < flat.items.length && itemAt(at + 1).parent === row.key ? focus(at + 1) : null;
    case "ArrowLeft":
      if (expandable(row) && row.open) return { kind: "collapse", row };
      return row.parent ? { kind: "focus", key: row.parent } : null;
    case "Enter":
      return { kind: "activate", row };
    case "ContextMenu":
      return { kind: "menu", row };
    case "Delete":
      return row.kind === "saved" ? { kind: "delete", row } : null;
  }
  return null;
}

/**
 * Type-ahead: the key of the first item after `focused` (wrapping round)
 * whose label starts with `typed`, or null when none does. Typing the same
 * letter again steps through the items that start with it.
 */
export function typeAhead(flat: FlatTree, focused: string, typed: string): string | null {
  const n = flat.items.length;
  if (n === 0 || typed === "") return null;
  const lower = typed.toLowerCase();
  const repeated = [...lower].every((c) => c === lower[0]);
  const text = repeated ? lower[0] : lower;
  const from = itemPosition(flat, focused);
  // A longer search stays on the current item while it still matches.
  const start = !repeated && from >= 0 ? from : from + 1;
  for (let step = 0; step < n; step++) {
    const row = flat.rows[flat.items[(start + step + n) % n]] as ItemRow;
    if (row.label.startsWith(text)) return row.key;
  }
  return null;
}

/** The rows to draw: those within `margin` pixels of the part of the tree in view. */
export function rowsInView(
  flat: FlatTree,
  viewTop: number,
  viewHeight: number,
  margin: number,
): { first: number; end: number } {
  const rows = flat.rows;
  const from = viewTop - margin;
  const to = viewTop + viewHeight + margin;
  let lo = 0;
  let hi = rows.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (rows[mid].top + rows[mid].height <= from) lo = mid + 1;
    else hi = mid;
  }
  let end = lo;
  while (end < rows.length && rows[end].top < to) end++;
  return { first: lo, end };
}
