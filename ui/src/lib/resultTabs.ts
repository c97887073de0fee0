// The window of result tabs the query tab draws: a script of thousands of
// statements gives thousands of results, and only the tabs in view (and a
// few on each side) are made. Every tab is as wide as the widest label, so
// the window follows from the scroll position alone.

/** Tabs drawn beyond each edge of the view. */
const TABS_EXTRA = 4;
/** Tabs drawn before their width is known. */
const TABS_UNMEASURED = 32;

export interface TabWindow {
  /** First drawn tab. */
  first: number;
  /** One past the last drawn tab. */
  end: number;
  /** Widths in pixels of the space before and after the drawn tabs. */
  before: number;
  after: number;
}

/**
 * The tabs to draw of `count`, for a row scrolled to `scrollLeft` and
 * `viewWidth` wide, whose tabs stand `pitch` pixels apart (a tab's width and
 * the gap after it); before the pitch is known, the first tabs.
 */
export function tabWindow(count: number, scrollLeft: number, viewWidth: number, pitch: number): TabWindow {
  if (pitch <= 0) return { first: 0, end: Math.min(count, TABS_UNMEASURED), before: 0, after: 0 };
  // A scroll position left over from a longer list must not put the window past the end.
  const first = Math.min(count, Math.max(0, Math.floor(scrollLeft / pitch) - TABS_EXTRA));
  const end = Math.min(count, first + Math.ceil(viewWidth / pitch) + 2 * TABS_EXTRA);
  return { first, end, before: first * pitch, after: (count - end) * pitch };
}
