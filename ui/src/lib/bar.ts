// The rule every bar of the window follows when it is narrower than what it
// holds: texts marked to shrink give up their room first, down to their
// least width; then the controls that may move go, one at a time, into the
// bar's "⋯" menu, where they keep their names, states and shortcuts. What
// stays is never wrapped; a bar whose fixed part alone is too wide scrolls.
//
// This is the pure half: which items move, and how a control reads as a
// menu entry. The page's half measures the bar and draws the menu
// (components/menus/overflowBar.ts).

/** One item of a bar, measured on one line at its natural width. */
export interface BarItem {
  /** The room it takes: its width with the gap and margin before it. */
  width: number;
  /** How much narrower it may become (a text that ends in "…"); 0 for a control. */
  give: number;
  /**
   * Whether it may move into the menu and how late: items of a lower rank
   * move first, and among equals the one further right. Null never moves.
   */
  rank: number | null;
}

// Measured widths are fractions of a pixel; a bar filled to within this of
// its edge may still overflow by a rounding.
const SLACK = 1;

/**
 * The items (their indexes, ascending) that move into the menu of a bar
 * whose items have `room` pixels, when its menu button takes `more` pixels
 * (its gap included) once shown. Empty when everything fits, shrunk texts
 * counted at their least width; every movable item when even that is not
 * enough, and the bar then scrolls.
 */
export function overflowing(items: readonly BarItem[], room: number, more: number): number[] {
  const least = (hidden: ReadonlySet<number>) =>
    items.reduce((sum, item, i) => (hidden.has(i) ? sum : sum + item.width - item.give), 0);
  const hidden = new Set<number>();
  if (least(hidden) <= room - SLACK) return [];
  const order = items
    .map((item, i) => ({ rank: item.rank, i }))
    .filter((m): m is { rank: number; i: number } => m.rank !== null)
    .sort((a, b) => a.rank - b.rank || b.i - a.i);
  for (const { i } of order) {
    hidden.add(i);
    if (least(hidden) <= room - more - SLACK) break;
  }
  return [...hidden].sort((a, b) => a - b);
}

/** One entry of a menu: a command, a check box or one choice of a list. */
export interface MenuEntry {
  role: "menuitem" | "menuitemcheckbox" | "menuitemradio";
  label: string;
  /** The keys that do the same from anywhere, as the window writes them ("⌘S"); empty when none. */
  hint: string;
  title: string;
  disabled: boolean;
  /** For a check box or a choice: whether it is on. */
  checked: boolean;
  choose: () => void;
}

/** A plain command of a menu. */
export function commandEntry(label: string, choose: () => void): MenuEntry {
  return { role: "menuitem", label, hint: "", title: "", disabled: false, checked: false, choose };
}

/** Entries under one heading; an empty label stands for no heading. */
export interface MenuGroup {
  label: string;
  entries: MenuEntry[];
}

// "⌘S", "⌘↵", "⌘." or "⌘K or ⌘P": the way labels and tooltips write keys.
const SHORTCUT = /⌘\S+(?: or ⌘\S+)*/;
const LETTER = /\p{L}/u;

/** What a control reads as: its name for a menu entry and the keys written with it. */
export interface ControlText {
  /** Its aria-label, or null. */
  aria: string | null;
  /** Its visible text. */
  text: string;
  /** Its tooltip, or empty. */
  title: string;
}

/** The shortcut a control shows in its text or in its tooltip's brackets; empty when none. */
export function shortcutOf(control: ControlText): string {
  const shown = SHORTCUT.exec(control.text);
  if (shown) return shown[0];
  const bracket = /\(([^()]*)\)\s*$/.exec(control.title);
  return bracket && SHORTCUT.test(bracket[1]) ? (SHORTCUT.exec(bracket[1])?.[0] ?? "") : "";
}

/**
 * The name a control keeps as a menu entry: its aria-label; else its text
 * without the shortcut and without the "▾" of a menu; else, for a button
 * that shows only a sign, its tooltip without a shortcut in brackets.
 */
export function entryLabel(control: ControlText): string {
  if (control.aria) return control.aria.trim();
  const hint = shortcutOf(control);
  const text = squeeze((hint ? control.text.replace(hint, "") : control.text).replace(/▾\s*$/, ""));
  if (LETTER.test(text)) return text;
  const title = squeeze(control.title.replace(/\([^()]*⌘[^()]*\)\s*$/, ""));
  return title || text;
}

const squeeze = (text: string) => text.replace(/\s+/g, " ").trim();
