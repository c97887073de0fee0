// Column widths estimated from text lengths: a sample of all rows sets them
// at first, and the rows drawn since can only widen them, so a long value
// scrolled into view is not cut while a sort or a scroll never narrows a
// column under the reader's eyes.
import type { Row } from "./cells";

/** The advance of one character of the grid's font, until the page measures it. */
export const DEFAULT_CHAR_PX = 8;
const CELL_PADDING = 22;
const MIN_PX = 56;
export const MAX_CELL_PX = 360;
const SAMPLE_ROWS = 200;
const FK_BUTTON_PX = 20;
const PK_BADGE_PX = 28;

export interface WidthInput {
  columns: readonly string[];
  columnTypes: readonly string[];
  rows: readonly Row[];
  pkColumn?: string;
  fkColumns?: Record<string, unknown>;
  charPx?: number;
  /** The longest text of each column among the rows drawn so far (see longestCells). */
  seenChars?: readonly number[];
}

export function columnWidths(input: WidthInput): number[] {
  const { columns, columnTypes, rows, pkColumn, fkColumns, seenChars } = input;
  const charPx = input.charPx ?? DEFAULT_CHAR_PX;
  // Rows spread over the whole list, so a sort does not bring up wider values unseen.
  const stride = Math.max(1, Math.floor(rows.length / SAMPLE_ROWS));
  const sample: Row[] = [];
  for (let i = 0; i < rows.length && sample.length < SAMPLE_ROWS; i += stride) sample.push(rows[i]);
  return columns.map((name, c) => {
    let chars = Math.max(4, (columnTypes[c] ?? "").length * 0.85, seenChars?.[c] ?? 0);
    for (const row of sample) {
      const cell = row[c];
      const length = cell === null || cell === undefined ? 4 : cell.length;
      if (length > chars) chars = length;
      if (chars * charPx > MAX_CELL_PX) break;
    }
    let px = chars * charPx + CELL_PADDING;
    let header = name.length * charPx + CELL_PADDING + 14;
    if (name === pkColumn) header += PK_BADGE_PX;
    if (fkColumns && name in fkColumns) px += FK_BUTTON_PX;
    px = Math.max(px, header);
    return Math.round(Math.min(MAX_CELL_PX, Math.max(MIN_PX, px)));
  });
}

/** The "#" column: wide enough for the last row number or the delete button. */
export function numberColumnWidth(rowCount: number, charPx = DEFAULT_CHAR_PX): number {
  return Math.max(40, Math.round(String(rowCount).length * charPx + 18));
}

/** Each column's longest text among the rows, NULL counted as its four letters, merged into `seen`. */
export function longestCells(rows: readonly Row[], columnCount: number, seen: readonly number[] = []): number[] {
  const longest = Array.from({ length: columnCount }, (_, c) => seen[c] ?? 0);
  for (const row of rows) {
    for (let c = 0; c < columnCount; c++) {
      const cell = row[c];
      const length = cell === null || cell === undefined ? 4 : cell.length;
      if (length > longest[c]) longest[c] = length;
    }
  }
  return longest;
}

/** The narrowest a column may be dragged to. */
export const MIN_DRAG_PX = MIN_PX;
