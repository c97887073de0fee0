// The grids' keyboard and which columns stand right-aligned.
import { describe, expect, it } from "vitest";
import { gridCommand, type GridPos, type GridShape } from "../src/lib/grid/keys";
import { isNumberType } from "../src/lib/grid/cells";
import { menuStep } from "../src/lib/focus";

const key = (k: string, mods: Partial<Record<"shiftKey" | "ctrlKey" | "metaKey" | "altKey", boolean>> = {}) => ({
  key: k,
  shiftKey: false,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  ...mods,
});

// Two new rows (with their remove buttons), then 100 shown rows of which the
// odd ones have a key (a delete button); four columns; ten rows to a page.
const shape: GridShape = { rows: 102, columns: 4, page: 10, rowButton: (row) => row < 2 || row % 2 === 1 };
const at = (row: number, col: number): GridPos => ({ row, col });
const move = (row: number, col: number) => ({ kind: "move", to: at(row, col) });

describe("gridCommand", () => {
  it.each([
    ["ArrowDown from the header", key("ArrowDown"), at(-1, 2), move(0, 2)],
    ["ArrowUp stops at the header", key("ArrowUp"), at(-1, 2), move(-1, 2)],
    ["ArrowDown stops at the last row", key("ArrowDown"), at(101, 0), move(101, 0)],
    ["ArrowRight stops at the last column", key("ArrowRight"), at(5, 3), move(5, 3)],
    ["ArrowLeft reaches a row's button", key("ArrowLeft"), at(3, 0), move(3, -1)],
    ["ArrowLeft stops where the row has no button", key("ArrowLeft"), at(4, 0), move(4, 0)],
    ["the header has no button column", key("ArrowLeft"), at(-1, 0), move(-1, 0)],
    ["moving up from a button to the header keeps to a column", key("ArrowUp"), at(0, -1), move(-1, 0)],
    ["moving onto a row without a button leaves the button column", key("ArrowDown"), at(3, -1), move(4, 0)],
    ["Home goes to the row's first cell", key("Home"), at(3, 2), move(3, -1)],
    ["End goes to the row's last cell", key("End"), at(3, 0), move(3, 3)],
    ["Ctrl+Home goes to the header's first cell", key("Home", { ctrlKey: true }), at(50, 2), move(-1, 0)],
    ["Ctrl+End goes to the last cell", key("End", { ctrlKey: true }), at(50, 0), move(101, 3)],
    ["PageDown moves a page", key("PageDown"), at(5, 1), move(15, 1)],
    ["PageDown stops at the last row", key("PageDown"), at(98, 1), move(101, 1)],
    ["PageUp stops at the first row", key("PageUp"), at(5, 1), move(0, 1)],
  ])("%s", (_what, event, from, command) => {
    expect(gridCommand(event, from, shape)).toEqual(command);
  });

  it.each([
    ["Enter on a header sorts", key("Enter"), at(-1, 1), "press"],
    ["Space on a header sorts", key(" "), at(-1, 1), "press"],
    ["Enter on a row's button presses it", key("Enter"), at(3, -1), "press"],
    ["Enter on a cell edits it", key("Enter"), at(3, 1), "edit"],
    ["F2 on a cell edits it", key("F2"), at(3, 1), "edit"],
    ["F2 on a header does nothing", key("F2"), at(-1, 1), null],
    ["Space on a cell is left to the page", key(" "), at(3, 1), null],
    ["Shift+Enter on a cell follows its key", key("Enter", { shiftKey: true }), at(3, 1), "jump"],
    ["the context-menu key on a header opens its menu", key("ContextMenu"), at(-1, 1), "menu"],
    ["Shift+F10 on a header opens its menu", key("F10", { shiftKey: true }), at(-1, 1), "menu"],
    ["the context-menu key on a cell does nothing", key("ContextMenu"), at(3, 1), null],
    ["Ctrl+Enter is left to the page", key("Enter", { ctrlKey: true }), at(3, 1), null],
    ["Alt+ArrowDown is left to the page", key("ArrowDown", { altKey: true }), at(3, 1), null],
    ["a letter is left to the page", key("a"), at(3, 1), null],
  ])("%s", (_what, event, from, kind) => {
    expect(gridCommand(event, from, shape)?.kind ?? null).toBe(kind);
  });

  it("moves only within the header when there are no rows", () => {
    const empty: GridShape = { rows: 0, columns: 2, page: 10, rowButton: () => false };
    expect(gridCommand(key("ArrowDown"), at(-1, 1), empty)).toEqual(move(-1, 1));
    expect(gridCommand(key("End", { ctrlKey: true }), at(-1, 0), empty)).toEqual(move(-1, 1));
  });
});

describe("isNumberType", () => {
  it.each([
    ["INT", true],
    ["BIGINT UNSIGNED", true],
    ["TINYINT", true],
    ["DECIMAL", true],
    ["DOUBLE", true],
    ["FLOAT", true],
    ["INTEGER", true],
    ["REAL", true],
    ["NUMERIC", true],
    ["UInt64", true],
    ["Int8", true],
    ["Float64", true],
    ["Decimal(18, 4)", true],
    ["Decimal128(3)", true],
    ["Nullable(Int32)", true],
    ["LowCardinality(Nullable(UInt8))", true],
    ["BOOLEAN", false],
    ["BIT", false],
    ["YEAR", false],
    ["VARCHAR", false],
    ["TEXT", false],
    ["DATETIME", false],
    ["Nullable(String)", false],
    ["Interval", false],
    ["Point", false],
    ["", false],
    [undefined, false],
  ])("%s → %s", (type, number) => {
    expect(isNumberType(type)).toBe(number);
  });
});

describe("menuStep", () => {
  it.each([
    ["ArrowDown", 0, false, 1],
    ["ArrowDown", 3, false, 0],
    ["ArrowUp", 0, false, 3],
    ["ArrowUp", -1, false, 3],
    ["Home", 2, false, 0],
    ["End", 0, false, 3],
    ["ArrowRight", 1, true, 2],
    ["ArrowLeft", 0, true, 3],
    ["ArrowRight", 1, false, null],
    ["a", 1, false, null],
  ] as const)("%s from item %i (in a group: %s) → %s", (k, from, inGroup, next) => {
    expect(menuStep(k, from, 4, inGroup)).toBe(next);
  });
});
