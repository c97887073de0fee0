// The rule of a bar that is too narrow: which items move into its "⋯" menu
// for a given room, and what a control is called and which keys it names
// once it stands there as an entry.
import { describe, expect, it } from "vitest";
import { entryLabel, overflowing, shortcutOf, type BarItem } from "../src/lib/bar";

const control = (width: number, rank = 0): BarItem => ({ width, give: 0, rank });
const kept = (width: number): BarItem => ({ width, give: 0, rank: null });
const text = (width: number, give: number): BarItem => ({ width, give, rank: null });

describe("which items move into the menu", () => {
  // Four buttons of 50 and a text of 200 that may give up 120: 400 in all, 280 at the least.
  const table = [control(50), control(50), control(50), control(50), text(200, 120)];
  const cases: [string, readonly BarItem[], number, number[]][] = [
    ["nothing when everything fits", table, 400, []],
    ["nothing while the text can shrink instead", table, 281, []],
    // 30 for the menu's button: 280 - 50 + 30 = 260 fits in 270.
    ["the rightmost button first, once shrinking is not enough", table, 270, [3]],
    // 280 - 50 + 30 = 260 > 259: a second button goes.
    ["counting the room the menu's own button takes", table, 259, [2, 3]],
    ["every movable item when even that is not enough, the rest scrolling", table, 100, [0, 1, 2, 3]],
    ["items of a lower rank before those further right", [control(50), control(50, 1), control(50)], 120, [0, 2]],
    ["a higher rank last of all", [control(50, 2), control(50, 1), control(50)], 60, [0, 1, 2]],
    ["never an item that stays, however narrow", [kept(300), control(50)], 100, [1]],
    ["nothing when nothing may move", [kept(300), text(100, 50)], 100, []],
    ["nothing in an empty bar", [], 0, []],
  ];
  it.each(cases)("%s", (_what, items, room, moved) => {
    expect(overflowing(items, room, 30)).toEqual(moved);
  });

  it("keeps a pixel of slack for measured fractions", () => {
    expect(overflowing([control(100), control(100)], 200, 30)).toEqual([1]);
    expect(overflowing([control(100), control(99)], 200, 30)).toEqual([]);
  });
});

describe("a control as an entry of the menu", () => {
  const cases: [string, { aria: string | null; text: string; title: string }, string, string][] = [
    ["keeps its label and the keys it shows", { aria: null, text: "▶ Run ⌘↵", title: "" }, "▶ Run", "⌘↵"],
    ["takes the keys from its tooltip", { aria: null, text: "Save", title: "Save query (⌘S)" }, "Save", "⌘S"],
    ["leaves a bracket without keys", { aria: null, text: "Explain", title: "Query plan (EXPLAIN)" }, "Explain", ""],
    [
      "keeps both ways of a shortcut",
      { aria: null, text: "", title: "Command palette (⌘K or ⌘P)" },
      "Command palette",
      "⌘K or ⌘P",
    ],
    [
      "is its tooltip when it shows only a sign",
      { aria: null, text: "↓", title: "Top to bottom" },
      "Top to bottom",
      "",
    ],
    ["is its aria-label when it has one", { aria: "Refresh", text: "⟳", title: "Reload" }, "Refresh", ""],
    ["drops the sign of a menu", { aria: null, text: "Tools ▾", title: "Tools" }, "Tools", ""],
    ["is its sign when nothing names it", { aria: null, text: "＋", title: "" }, "＋", ""],
    ["names the keys of Stop", { aria: null, text: "■ Stop ⌘.", title: "Stop this query (⌘.)" }, "■ Stop", "⌘."],
  ];
  it.each(cases)("%s", (_what, control, label, hint) => {
    expect(entryLabel(control)).toBe(label);
    expect(shortcutOf(control)).toBe(hint);
  });
});
