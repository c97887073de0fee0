// The result grid's pure rules: the drawn window, sorting and the copy texts.
import { describe, expect, it } from "vitest";
import { readNumber, type Cell } from "../src/lib/grid/cells";
import { columnList, copyAsIn } from "../src/lib/grid/copy";
import type { ScriptReading } from "../src/lib/statements";
import { compareCells, nextSort, sortRows, type GridSort } from "../src/lib/grid/sort";
import { rowWindow, wantsMore } from "../src/lib/grid/window";

describe("rowWindow", () => {
  it.each([
    // rows, scroll, height → first, end, above, below
    [0, 0, 400, 0, 0, 0, 0],
    [10, 0, 400, 0, 10, 0, 0],
    [10_000, 0, 400, 0, 32, 0, (10_000 - 32) * 26],
    [10_000, 26 * 100, 400, 92, 124, 92 * 26, (10_000 - 124) * 26],
    [10_000, 26 * 100 + 25, 390, 92, 123, 92 * 26, (10_000 - 123) * 26],
    [2000, 26 * 2000, 400, 1992, 2000, 1992 * 26, 0],
    // A scroll position left from a longer list draws nothing rather than a reversed range.
    [5, 26 * 500, 400, 5, 5, 5 * 26, 0],
  ])("%i rows at %i px in %i px", (n, scroll, height, first, end, above, below) => {
    expect(rowWindow(n, scroll, height)).toEqual({ first, end, above, below });
  });

  it("asks for more only near the end, with more to load and nothing loading", () => {
    const n = 500;
    const near = rowWindow(n, 26 * 470, 400);
    const far = rowWindow(n, 26 * 100, 400);
    const ready = { canLoad: true, hasMore: true, loading: false };
    expect(wantsMore(near, n, ready)).toBe(true);
    expect(wantsMore(far, n, ready)).toBe(false);
    expect(wantsMore(near, n, { ...ready, loading: true })).toBe(false);
    expect(wantsMore(near, n, { ...ready, hasMore: false })).toBe(false);
    expect(wantsMore(near, n, { ...ready, canLoad: false })).toBe(false);
    // An empty grid that has more to load asks at once.
    expect(wantsMore(rowWindow(0, 0, 400), 0, ready)).toBe(true);
  });
});

describe("readNumber", () => {
  it.each([
    ["42", 42],
    ["-3.5", -3.5],
    ["+.5", 0.5],
    ["1e3", 1000],
    [" 7 ", 7],
    ["5.", 5],
    ["", null],
    ["abc", null],
    ["0x10", null],
    ["0b11", null],
    ["Infinity", null],
    ["1e999", null],
    ["1,000", null],
    ["12abc", null],
    [null, null],
  ])("%j → %j", (text, value) => {
    expect(readNumber(text)).toBe(value);
  });
});

describe("sorting", () => {
  it("cycles a column through ascending, descending and unsorted", () => {
    let sort: GridSort | null = null;
    const seen: (GridSort | null)[] = [];
    for (const column of [2, 2, 2, 2, 0]) {
      sort = nextSort(sort, column);
      seen.push(sort);
    }
    expect(seen).toEqual([
      { column: 2, direction: "asc" },
      { column: 2, direction: "desc" },
      null,
      { column: 2, direction: "asc" },
      { column: 0, direction: "asc" },
    ]);
  });

  it.each([
    ["numbers by value", ["10", "9", null, "abc"], "asc", ["9", "10", "abc", null]],
    ["descending keeps nulls last", ["10", "9", null, "abc"], "desc", ["abc", "10", "9", null]],
    ["texts with numeric collation", ["a10", "a2", "a1"], "asc", ["a1", "a2", "a10"]],
    ["negative and decimal numbers", ["2.5", "-1", "10", "0"], "asc", ["-1", "0", "2.5", "10"]],
    ["empty text is text, before letters", ["b", "", "a"], "asc", ["", "a", "b"]],
    ["only nulls", [null, null], "desc", [null, null]],
  ] as const)("%s", (_name, cells, direction, expected) => {
    const rows = cells.map((c) => [c]);
    expect(sortRows(rows, { column: 0, direction }).map((r) => r[0])).toEqual(expected);
  });

  it("is stable, leaves the given rows alone and returns them unsorted without a sort", () => {
    const rows: Cell[][] = [
      ["1", "first"],
      ["0", "x"],
      ["1", "second"],
      [null, "n1"],
      ["1", "third"],
      [null, "n2"],
    ];
    const before = rows.slice();
    expect(sortRows(rows, { column: 0, direction: "asc" }).map((r) => r[1])).toEqual([
      "x",
      "first",
      "second",
      "third",
      "n1",
      "n2",
    ]);
    expect(sortRows(rows, { column: 0, direction: "desc" }).map((r) => r[1])).toEqual([
      "first",
      "second",
      "third",
      "x",
      "n1",
      "n2",
    ]);
    expect(rows).toEqual(before);
    const unsorted = sortRows(rows, null);
    expect(unsorted).toEqual(rows);
    expect(unsorted).not.toBe(rows);
  });

  it("compares single cells with nulls last in both directions", () => {
    expect(compareCells(null, "1", "asc")).toBeGreaterThan(0);
    expect(compareCells(null, "1", "desc")).toBeGreaterThan(0);
    expect(compareCells("1", null, "desc")).toBeLessThan(0);
    expect(compareCells(null, null, "asc")).toBe(0);
    expect(compareCells("9", "10", "asc")).toBeLessThan(0);
    expect(compareCells("9", "10", "desc")).toBeGreaterThan(0);
  });
});

describe("copy texts", () => {
  const rows: Cell[][] = [
    ["1", "x"],
    [null, "y"],
    ["O'Hara", "z"],
  ];

  it("lists a column's values in the given order without nulls", () => {
    expect(columnList(rows, 0)).toBe("1\nO'Hara");
    expect(columnList([], 0)).toBe("");
  });

  const mariadb: ScriptReading = { engine: "MariaDb", backslashEscapes: true };
  const noBackslashEscapes: ScriptReading = { engine: "MariaDb", backslashEscapes: false };
  it.each([
    ["numbers bare, texts quoted", "id", rows, undefined, "`id` IN (1, 'O''Hara')"],
    ["column name quoted", "we`ird", [["a"]], mariadb, "`we``ird` IN ('a')"],
    [
      "empty text and number look-alikes quoted",
      "c",
      [[""], ["0x1F"], ["Infinity"], ["-2.5e3"]],
      undefined,
      "`c` IN ('', '0x1F', 'Infinity', -2.5e3)",
    ],
    [
      "backslashes doubled where strings read escapes",
      "c",
      [["a\\"], ["') OR 1=1 -- "]],
      mariadb,
      "`c` IN ('a\\\\', ''') OR 1=1 -- ')",
    ],
    [
      "backslashes kept on a server whose sql_mode holds NO_BACKSLASH_ESCAPES",
      "c",
      [["a\\"], ["\\') OR 1=1 -- "]],
      noBackslashEscapes,
      "`c` IN ('a\\', '\\'') OR 1=1 -- ')",
    ],
    [
      "backslashes kept where strings are literal",
      "c\\",
      [["a\\"]],
      { engine: "Sqlite", backslashEscapes: false },
      "`c\\` IN ('a\\')",
    ],
    [
      "a name ending in a backslash on ClickHouse",
      "c\\",
      [["a\\"]],
      { engine: "ClickHouse", backslashEscapes: true },
      "`c\\\\` IN ('a\\\\')",
    ],
    ["no values", "c", [[null]], undefined, "`c` IN ()"],
  ] as const)("%s", (_name, name, table, reading, expected) => {
    expect(copyAsIn(name, table, 0, reading)).toBe(expected);
  });
});
