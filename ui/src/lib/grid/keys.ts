// The grid's keyboard: what a key does at the active cell. Positions count
// the header as row -1, then the new rows, then the shown rows; column -1 is
// the "#" column, which a row can be moved to only while it holds a button
// (delete, undo, remove).

export interface GridPos {
  row: number;
  col: number;
}

export interface GridShape {
  /** New rows plus shown rows. */
  rows: number;
  columns: number;
  /** Rows one Page Up or Page Down moves. */
  page: number;
  /** Whether that row's "#" cell holds a button. */
  rowButton: (row: number) => boolean;
}

export interface KeyLike {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
}

export type GridCommand =
  | { kind: "move"; to: GridPos }
  /** Enter or Space on a header, or Enter or Space on a row's button. */
  | { kind: "press" }
  /** Enter or F2 on a data cell. */
  | { kind: "edit" }
  /** Shift+Enter on a cell: its foreign-key jump, where it has one. */
  | { kind: "jump" }
  /** The context-menu key or Shift+F10: the column's menu, on a header. */
  | { kind: "menu" };

function clamp(value: number, low: number, high: number): number {
  return Math.max(low, Math.min(high, value));
}

/** The command a key means at `at`, or null for keys the grid leaves alone. */
export function gridCommand(event: KeyLike, at: GridPos, shape: GridShape): GridCommand | null {
  const lastRow = shape.rows - 1;
  const lastCol = shape.columns - 1;
  const firstCol = (row: number) => (row >= 0 && shape.rowButton(row) ? -1 : 0);
  const to = (row: number, col: number): GridCommand => {
    const r = clamp(row, -1, lastRow);
    return { kind: "move", to: { row: r, col: clamp(col, firstCol(r), lastCol) } };
  };
  const mod = event.ctrlKey || event.metaKey;
  if (event.altKey) return null;
  switch (event.key) {
    case "ArrowUp":
      return to(at.row - 1, at.col);
    case "ArrowDown":
      return to(at.row + 1, at.col);
    case "ArrowLeft":
      return to(at.row, at.col - 1);
    case "ArrowRight":
      return to(at.row, at.col + 1);
    case "Home":
      return mod ? to(-1, 0) : to(at.row, firstCol(at.row));
    case "End":
      return mod ? to(lastRow, lastCol) : to(at.row, lastCol);
    case "PageUp":
      return to(Math.max(at.row < 0 ? -1 : 0, at.row - shape.page), at.col);
    case "PageDown":
      return to(at.row + shape.page, at.col);
    case "Enter":
      if (event.shiftKey) return at.row >= 0 && at.col >= 0 ? { kind: "jump" } : null;
      if (mod) return null;
      return at.row < 0 || at.col < 0 ? { kind: "press" } : { kind: "edit" };
    case " ":
      return at.row < 0 || at.col < 0 ? { kind: "press" } : null;
    case "F2":
      return at.row >= 0 && at.col >= 0 ? { kind: "edit" } : null;
    case "ContextMenu":
      return at.row < 0 ? { kind: "menu" } : null;
    case "F10":
      return event.shiftKey && at.row < 0 ? { kind: "menu" } : null;
    default:
      return null;
  }
}
