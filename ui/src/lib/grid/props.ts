// What a host hands the result grid. Everything is optional; without the
// editing fields the grid is a read-only, sortable view of the rows.
import type { ScriptReading } from "../statements";
import type { Cell, Row } from "./cells";

/** A new row not yet saved: a temporary id and its values by column name. */
export interface InsertRow {
  __tmp: string;
  values: Record<string, Cell>;
}

export interface FkTarget {
  ref_table: string;
  ref_column: string;
}

export interface ResultGridProps {
  /** Column names, in order. */
  columns?: readonly string[];
  /** The type text of each column, shown under its name. */
  columnTypes?: readonly string[];
  /** Rows of text cells; null is SQL NULL. Never reordered by the grid. */
  rows?: readonly Row[];

  /** Asked for further rows when the view nears the end while hasMore and not loading. */
  onNeedMore?: () => void;
  loading?: boolean;
  hasMore?: boolean;

  /**
   * Editing needs both: a row's key is its entry in rowKeys where the host
   * gives them, else its cell in the key column, as text.
   */
  editable?: boolean;
  /** The key column; it need not be among the columns when rowKeys name the rows. */
  pkColumn?: string;
  /**
   * Each row's key, in row order, where it is not its key cell's text (the
   * key's stored value) or the rows do not show it; null where the row has
   * no key.
   */
  rowKeys?: readonly (string | null)[];
  /** Pending edits: key → column name → new value. */
  edits?: Record<string, Record<string, Cell>>;
  /** Keys of rows marked for deletion. */
  deletes?: readonly string[];
  inserts?: readonly InsertRow[];
  onEditCell?: (key: string, column: string, value: Cell) => void;
  onToggleDelete?: (key: string) => void;
  onEditInsert?: (tmp: string, column: string, value: Cell) => void;
  onRemoveInsert?: (tmp: string) => void;

  /** Foreign-key columns by name; their cells carry a jump button. */
  fkColumns?: Record<string, FkTarget>;
  onFkJump?: (refTable: string, refColumn: string, value: string) => void;

  /** Adds "Profile column…" to the header menu. */
  onProfile?: (column: string) => void;

  /**
   * How the sessions of the rows' connection read SQL (its engine and
   * backslash mode), which decides how "Copy as IN (…)" quotes the name and
   * the values; without one, the MySQL-protocol form in the default mode.
   */
  reading?: ScriptReading;
}
