// The sidebar's tree as one flat list of rows (connections, databases, their
// saved queries, tables and views, with group headings and notes between
// them), and what the tree's keys do on that list. The list is flat so the
// sidebar can draw only the rows in view; each row carries its level and its
// place among its siblings so the tree reads the same to a screen reader.
import type { SavedQuery, SchemaObject } from "../generated/bindings";
import type { TreeNode } from "./state.svelte";
import { connectionLabel, type ConnEntry } from "./shared";
import { matchesSaved } from "./sidebar";

/** Heights in pixels; the sidebar hands them to its stylesheet, which gives each kind of row exactly this height. */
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

/** Row keys: a letter for the kind and the names that make the row unique. */
const keyOf = (kind: string, ...names: (string | number)[]) => kind + JSON.stringify(names);
export const connKey = (id: string) => keyOf("c", id);
export const dbKey = (id: string, db: string) => keyOf("d", id, db);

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

const nameIndexCache = new WeakMap<readonly SchemaObject[], Map<string, number>>();

/** Where each name stands in an object list; worked out once per list, when a key is first looked up. */
function nameIndex(objects: readonly SchemaObject[]): Map<string, number> {
  let index = nameIndexCache.get(objects);
  if (!index) {
    index = new Map();
    for (let i = objects.length - 1; i >= 0; i--) index.set(objects[i].name, i);
    nameIndexCache.set(objects, index);
  }
  return index;
}

/**
 * The tables (or the views) of one open database as they are listed: the
 * places in its object list of those the filter lets through, in order.
 * A database of thousands of tables so costs one list of numbers per
 * change, and a row of it is made only when it is drawn or reached by a key.
 */
interface ObjectRun {
  conn: ConnEntry;
  db: string;
  objects: readonly SchemaObject[];
  names: string[];
  picks: number[];
  /** The keys of its rows: this, then the object's name as JSON. */
  prefix: string;
  parent: string;
  setSize: number;
  /** The place among its siblings of its first row. */
  firstPos: number;
}

/** A stretch of consecutive rows: one row, or a run of object rows of one height. */
interface Segment {
  /** Index of its first row, and how many items (rows the keys reach) come before it. */
  start: number;
  itemStart: number;
  top: number;
  count: number;
  row: TreeRow | null;
  run: ObjectRun | null;
}

const isItem = (row: TreeRow): row is ItemRow => row.kind !== "group" && row.kind !== "note";

/**
 * The rows of the whole tree, in the order they are drawn. Rows are made
 * when asked for; the list itself holds a few stretches of them.
 */
export class FlatTree {
  /** Number of rows, of items among them, and the height of all of them in pixels. */
  readonly count: number;
  readonly itemCount: number;
  readonly height: number;
  private readonly segments: Segment[];
  private readonly singles: Map<string, number>;

  constructor(segments: Segment[], singles: Map<string, number>) {
    this.segments = segments;
    this.singles = singles;
    const last = segments.at(-1);
    this.count = last ? last.start + last.count : 0;
    this.itemCount = last ? last.itemStart + (last.run ? last.count : isItem(last.row!) ? 1 : 0) : 0;
    this.height = last ? last.top + (last.run ? last.count * ROW_HEIGHT.item : last.row!.height) : 0;
  }

  /** The segment holding row `i` (by index), or the one holding item `i` (by item). */
  private segmentOf(i: number, by: "start" | "itemStart"): Segment {
    const segs = this.segments;
    let lo = 0;
    let hi = segs.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (segs[mid][by] <= i) lo = mid;
      else hi = mid - 1;
    }
    return segs[lo];
  }

  /** The row at index `i`. */
  row(i: number): TreeRow {
    const seg = this.segmentOf(i, "start");
    const run = seg.run;
    if (!run) return seg.row!;
    const at = i - seg.start;
    const o = run.picks[at];
    return {
      kind: "object",
      key: run.prefix + JSON.stringify(run.objects[o].name),
      top: seg.top + at * ROW_HEIGHT.item,
      height: ROW_HEIGHT.item,
      level: 3,
      setSize: run.setSize,
      posInSet: run.firstPos + at,
      parent: run.parent,
      label: run.names[o],
      conn: run.conn,
      db: run.db,
      obj: run.objects[o],
    };
  }

  /** Where row `i` starts, from the top of the tree, and how tall it is. */
  top(i: number): number {
    const seg = this.segmentOf(i, "start");
    return seg.top + (i - seg.start) * ROW_HEIGHT.item;
  }

  rowHeight(i: number): number {
    const seg = this.segmentOf(i, "start");
    return seg.run ? ROW_HEIGHT.item : seg.row!.height;
  }

  /** The index of the row whose key is `key`; undefined when none has it. */
  indexOf(key: string): number | undefined {
    const single = this.singles.get(key);
    if (single !== undefined) return single;
    for (const seg of this.segments) {
      const run = seg.run;
      if (!run || !key.startsWith(run.prefix)) continue;
      let name: unknown;
      try {
        name = JSON.parse(key.slice(run.prefix.length));
      } catch {
        return undefined;
      }
      const at = typeof name === "string" ? nameIndex(run.objects).get(name) : undefined;
      if (at === undefined) continue;
      const n = sortedPlace(run.picks, at);
      if (n >= 0) return seg.start + n;
    }
    return undefined;
  }

  /** The `n`th item, as the row index it has. */
  itemRow(n: number): number {
    const seg = this.segmentOf(n, "itemStart");
    return seg.start + (n - seg.itemStart);
  }

  /** Where the row `i` stands among the items; -1 for a heading or a note. */
  itemOf(i: number): number {
    const seg = this.segmentOf(i, "start");
    if (seg.run) return seg.itemStart + (i - seg.start);
    return isItem(seg.row!) ? seg.itemStart : -1;
  }

  /** What type-ahead compares for the `n`th item, without making its row. */
  itemLabel(n: number): string {
    const seg = this.segmentOf(n, "itemStart");
    if (seg.run) return seg.run.names[seg.run.picks[n - seg.itemStart]];
    return (seg.row as ItemRow).label;
  }
}

/** The place of `value` in the ascending list, or -1. */
function sortedPlace(list: readonly number[], value: number): number {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (list[mid] < value) lo = mid + 1;
    else hi = mid;
  }
  return list[lo] === value ? lo : -1;
}

/** The rows of the whole tree, in the order they are drawn. */
export function flattenTree(input: TreeInput): FlatTree {
  const segments: Segment[] = [];
  const singles = new Map<string, number>();
  let start = 0;
  let items = 0;
  let top = 0;
  const place = (row: TreeRow) => {
    singles.set(row.key, start);
    segments.push({ start, itemStart: items, top, count: 1, row, run: null });
    start += 1;
    if (isItem(row)) items += 1;
    top += row.height;
  };
  const placeRun = (run: ObjectRun) => {
    segments.push({ start, itemStart: items, top, count: run.picks.length, row: null, run });
    start += run.picks.length;
    items += run.picks.length;
    top += run.picks.length * ROW_HEIGHT.item;
  };
  const item = ROW_HEIGHT.item;
  const { filter } = input;

  input.connections.forEach((conn, ci) => {
    const node = input.tree[conn.id];
    const open = node?.open ?? false;
    const ck = connKey(conn.id);
    place({
      kind: "conn",
      key: ck,
      top,
      height: item,
      level: 1,
      setSize: input.connections.length,
      posInSet: ci + 1,
      parent: "",
      label: connectionLabel(conn).toLowerCase(),
      conn,
      open,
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
        kind: "db",
        key: dk,
        top,
        height: item,
        level: 2,
        setSize: conn.databases.length,
        posInSet: di + 1,
        parent: ck,
        label: db.toLowerCase(),
        conn,
        db,
        open: dbOpen,
        loading: dbNode?.loading ?? false,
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
      const setSize = queries.length + tables.length + views.length;
      let pos = 0;
      const under = JSON.stringify([conn.id, db]);
      if (queries.length > 0) {
        place({
          kind: "group",
          key: keyOf("g", conn.id, db, "q"),
          top,
          height: ROW_HEIGHT.group,
          label: "Queries",
          count: queries.length,
          depth: 2,
        });
        for (const q of queries) {
          place({
            kind: "saved",
            key: `q${under}${q.id}`,
            top,
            height: item,
            level: 3,
            setSize,
            posInSet: ++pos,
            parent: dk,
            label: q.name.toLowerCase(),
            conn,
            db,
            query: q,
          });
        }
      }
      for (const [label, picks, tag] of [
        ["Tables", tables, "t"],
        ["Views", views, "v"],
      ] as const) {
        if (picks.length === 0) continue;
        place({
          kind: "group",
          key: keyOf("g", conn.id, db, tag),
          top,
          height: ROW_HEIGHT.group,
          label,
          count: picks.length,
          depth: 2,
        });
        placeRun({ conn, db, objects, names, picks, prefix: tag + under, parent: dk, setSize, firstPos: pos + 1 });
        pos += picks.length;
      }
      if (filter && objects.length > 0 && tables.length + views.length === 0) {
        place({
          kind: "note",
          key: keyOf("n", conn.id, db),
          top,
          height: ROW_HEIGHT.note,
          text: `No object matches “${filter}”.`,
          depth: 2,
        });
      } else if (objects.length === 0 && !dbNode?.loading) {
        place({
          kind: "note",
          key: keyOf("n", conn.id, db),
          top,
          height: ROW_HEIGHT.note,
          text: "No tables or views.",
          depth: 2,
        });
      }
    });
  });
  return new FlatTree(segments, singles);
}

/** What a key pressed on a tree item asks for. */
export type TreeCommand =
  | { kind: "focus"; key: string }
  | { kind: "expand"; row: ConnRow | DbRow }
  | { kind: "collapse"; row: ConnRow | DbRow }
  | { kind: "activate"; row: ItemRow }
  | { kind: "menu"; row: ItemRow }
  | { kind: "delete"; row: SavedRow };

/** The parts of a key event that decide what it asks of the tree. */
export interface KeyPress {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
}

/** Where the item `key` stands among the items, or -1. */
function itemPosition(flat: FlatTree, key: string): number {
  const row = flat.indexOf(key);
  return row === undefined ? -1 : flat.itemOf(row);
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
  const itemAt = (n: number) => flat.row(flat.itemRow(n)) as ItemRow;
  const row = itemAt(at);
  const focus = (n: number): TreeCommand => ({ kind: "focus", key: itemAt(n).key });
  if (press.key === "F10" && press.shiftKey) return { kind: "menu", row };
  if (press.shiftKey && press.key !== "ContextMenu") return null;
  switch (press.key) {
    case "ArrowDown":
      return at + 1 < flat.itemCount ? focus(at + 1) : null;
    case "ArrowUp":
      return at > 0 ? focus(at - 1) : null;
    case "Home":
      return focus(0);
    case "End":
      return focus(flat.itemCount - 1);
    case "ArrowRight":
      if (!expandable(row)) return null;
      if (!row.open) return { kind: "expand", row };
      // An open item's first child, when it has one.
      return at + 1 < flat.itemCount && itemAt(at + 1).parent === row.key ? focus(at + 1) : null;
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
  const n = flat.itemCount;
  if (n === 0 || typed === "") return null;
  const lower = typed.toLowerCase();
  const repeated = [...lower].every((c) => c === lower[0]);
  const text = repeated ? lower[0] : lower;
  const from = itemPosition(flat, focused);
  // A longer search stays on the current item while it still matches.
  const start = !repeated && from >= 0 ? from : from + 1;
  for (let step = 0; step < n; step++) {
    const item = (start + step + n) % n;
    if (flat.itemLabel(item).startsWith(text)) return flat.row(flat.itemRow(item)).key;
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
  const from = viewTop - margin;
  const to = viewTop + viewHeight + margin;
  /** The first row for which `past` holds; it holds for every row after it too. */
  const firstWhere = (past: (i: number) => boolean) => {
    let lo = 0;
    let hi = flat.count;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (past(mid)) hi = mid;
      else lo = mid + 1;
    }
    return lo;
  };
  const first = firstWhere((i) => flat.top(i) + flat.rowHeight(i) > from);
  const end = Math.max(
    first,
    firstWhere((i) => flat.top(i) >= to),
  );
  return { first, end };
}
