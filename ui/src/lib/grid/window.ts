// The window of rows the grid draws: every row is ROW_HEIGHT pixels high, so
// the window follows from the scroll position alone and nothing is measured.

export const ROW_HEIGHT = 26;
const ROWS_ABOVE = 8;
const ROWS_EXTRA = 16;
/** Rows from the end of the loaded ones at which the grid asks for more. */
const NEED_MORE_MARGIN = 20;

export interface RowWindow {
  /** First drawn row of the shown order. */
  first: number;
  /** One past the last drawn row. */
  end: number;
  /** Heights in pixels of the spacers above and below the drawn rows. */
  above: number;
  below: number;
}

export function rowWindow(rowCount: number, scrollTop: number, viewHeight: number): RowWindow {
  const start = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - ROWS_ABOVE);
  // A scroll position left over from a longer list must not put the window past the end.
  const first = Math.min(start, rowCount);
  const count = Math.ceil(viewHeight / ROW_HEIGHT) + ROWS_EXTRA;
  const end = Math.min(rowCount, first + count);
  return { first, end, above: first * ROW_HEIGHT, below: Math.max(0, (rowCount - end) * ROW_HEIGHT) };
}

export interface MoreState {
  canLoad: boolean;
  hasMore: boolean;
  loading: boolean;
}

/** Whether a scroll that shows this window should ask for further rows. */
export function wantsMore(win: RowWindow, rowCount: number, more: MoreState): boolean {
  return more.canLoad && more.hasMore && !more.loading && win.end >= rowCount - NEED_MORE_MARGIN;
}
