// The table tab's record and what is worked out from it without the back
// end: the filters worth sending, the change set of the pending edits, the
// number of changes and the status line of a loaded page.
import type { BrowsePage, ChangeSet, Filter, ForeignKey, Sort } from "../generated/bindings";
import type { Cell, Row } from "./grid/cells";
import type { FkTarget, InsertRow } from "./grid/props";

/** Rows asked for per page. */
export const PAGE_SIZE = 1000;

export interface FilterRow {
  column: string;
  op: string;
  value: string;
}

export interface SortRow {
  column: string;
  dir: string;
}

/** The filter operators in the order the operator list offers them. */
export const FILTER_OPS: readonly { op: string; label: string }[] = [
  { op: "eq", label: "=" },
  { op: "ne", label: "≠" },
  { op: "lt", label: "<" },
  { op: "le", label: "≤" },
  { op: "gt", label: ">" },
  { op: "ge", label: "≥" },
  { op: "contains", label: "contains" },
  { op: "starts", label: "starts with" },
  { op: "isnull", label: "is null" },
  { op: "notnull", label: "not null" },
];

export const SORT_DIRS: readonly { dir: string; label: string }[] = [
  { dir: "asc", label: "ascending" },
  { dir: "desc", label: "descending" },
];

/** Operators that take no operand. */
export function takesNoValue(op: string): boolean {
  return op === "isnull" || op === "notnull";
}

export interface BrowseRecord {
  /** The connection the tab's rows come from; paging and edits stay on it. */
  connId: string;
  database: string;
  table: string;
  columns: string[];
  columnTypes: string[];
  rows: Row[];
  /**
   * In keyset order, the key a change set names each row by, in row order:
   * the stored value, which need not be the key cell's text (on SQLite the
   * integer 10 and the text '10' are two keys). Empty in offset order.
   */
  rowKeys: (string | null)[];
  cursor: string | null;
  hasMore: boolean;
  loading: boolean;
  totalEstimate: number | null;
  keysetColumn: string | null;
  foreignKeys: ForeignKey[];
  filters: FilterRow[];
  sort: SortRow[];
  panelOpen: boolean;
  /** Pending cell edits: row key → column → new value (null sets NULL). */
  edits: Record<string, Record<string, Cell>>;
  deletes: string[];
  inserts: InsertRow[];
  /** Bumped by every reload, so that replies of an older load are dropped. */
  epoch: number;
}

export function newBrowse(connId: string, database: string, table: string): BrowseRecord {
  return {
    connId,
    database,
    table,
    columns: [],
    columnTypes: [],
    rows: [],
    rowKeys: [],
    cursor: null,
    hasMore: true,
    loading: false,
    totalEstimate: null,
    keysetColumn: null,
    foreignKeys: [],
    filters: [],
    sort: [],
    panelOpen: false,
    edits: {},
    deletes: [],
    inserts: [],
    epoch: 0,
  };
}

/**
 * The filter rows the server gets: a row needs a column and either an
 * operator without operand or a value; the others stay in the panel only.
 */
export function sentFilters(filters: readonly FilterRow[]): Filter[] {
  return filters
    .filter((f) => f.column !== "" && (takesNoValue(f.op) || f.value !== ""))
    .map((f) => ({ column: f.column, op: f.op, value: takesNoValue(f.op) ? null : f.value }));
}

export function sentSort(sort: readonly SortRow[]): Sort[] {
  return sort.map((s) => ({ column: s.column, dir: s.dir }));
}

/**
 * Whether a page names other columns than the tab shows, or the same ones in
 * another order: the table was changed since the tab read its columns. A page
 * that names no column tells nothing of them. Types are not compared: where
 * SQLite has no declared type it names one after a page's first value, so two
 * pages of one unchanged table may differ there.
 */
export function columnsMoved(browse: BrowseRecord, page: BrowsePage): boolean {
  if (page.columns.length === 0 || browse.columns.length === 0) return false;
  return page.columns.length !== browse.columns.length || page.columns.some((name, i) => name !== browse.columns[i]);
}

/**
 * Takes a page into the record: the first page of a load sets the columns and
 * their types, and every page appends its rows. A later page has the columns
 * the first one had (see columnsMoved).
 */
export function takePage(browse: BrowseRecord, page: BrowsePage): void {
  if (browse.rows.length === 0 && page.columns.length > 0) {
    browse.columns = page.columns;
    browse.columnTypes = page.column_types;
  }
  browse.rows.push(...page.rows);
  browse.rowKeys.push(...(page.row_keys ?? []));
  browse.cursor = page.next_cursor;
  browse.hasMore = page.has_more;
  browse.totalEstimate = page.total_estimate;
  browse.keysetColumn = page.keyset_column;
  browse.foreignKeys = page.foreign_keys ?? [];
}

/** Forgets the loaded rows and the pending changes, ready for a first page. */
export function resetBrowse(browse: BrowseRecord): void {
  browse.rows = [];
  browse.rowKeys = [];
  browse.cursor = null;
  discardChanges(browse);
  browse.hasMore = true;
  browse.epoch += 1;
  browse.loading = false;
}

/** Forgets the pending edits, deletes and new rows. */
export function discardChanges(browse: BrowseRecord): void {
  browse.edits = {};
  browse.deletes = [];
  browse.inserts = [];
}

/**
 * The status after the table's columns changed under the tab: whether its
 * rows were loaded again from the first page, and how many pending changes
 * were discarded.
 */
export function columnsMovedStatus(table: string, reloaded: boolean, discarded: number): string {
  const what = [
    ...(reloaded ? ["rows loaded again from the first page"] : []),
    ...(discarded > 0 ? [`${discarded} pending change(s) discarded`] : []),
  ];
  return `The columns of ${table} changed: ${what.join(", ")}.`;
}

/** "orders · 1000 loaded of ~5000 · keyset(id)" */
export function pageStatus(browse: BrowseRecord): string {
  let text = `${browse.table} · ${browse.rows.length} loaded`;
  if (browse.totalEstimate !== null && browse.totalEstimate !== undefined) text += ` of ~${browse.totalEstimate}`;
  text += browse.keysetColumn ? ` · keyset(${browse.keysetColumn})` : " · offset";
  return text;
}

/** Edited rows with at least one column, plus deletes, plus new rows, empty ones included. */
export function changeCount(browse: BrowseRecord): number {
  const edited = Object.values(browse.edits).filter((set) => Object.keys(set).length > 0).length;
  return edited + browse.deletes.length + browse.inserts.length;
}

/**
 * The change set of the pending edits. The edits map keeps the object key
 * order of the page: integer-like keys ascending, then the others in the
 * order first edited. Empty new rows are not sent.
 */
export function changeSetOf(browse: BrowseRecord): ChangeSet {
  return {
    database: browse.database,
    table: browse.table,
    pk_column: browse.keysetColumn ?? "",
    updates: Object.entries(browse.edits)
      .filter(([, set]) => Object.keys(set).length > 0)
      .map(([pk, set]) => ({ pk, set: { ...set } })),
    inserts: browse.inserts
      .filter((row) => Object.keys(row.values).length > 0)
      .map((row) => ({ values: { ...row.values } })),
    deletes: [...browse.deletes],
  };
}

/** The grid's foreign-key columns: column → the key it refers to. */
export function fkColumnsOf(foreignKeys: readonly ForeignKey[]): Record<string, FkTarget> {
  const map: Record<string, FkTarget> = {};
  for (const fk of foreignKeys) map[fk.column] = { ref_table: fk.ref_table, ref_column: fk.ref_column };
  return map;
}

/** The status after an import: "Imported 3 row(s) into t (ignored: a, b)". */
export function importStatus(inserted: number, table: string, ignored: readonly string[]): string {
  const tail = ignored.length > 0 ? ` (ignored: ${ignored.join(", ")})` : "";
  return `Imported ${inserted} row(s) into ${table}${tail}`;
}
