// Column widths: a value seen while scrolling widens its column, even when
// the sample of all rows missed it.
import { describe, expect, it } from "vitest";
import { columnWidths, longestCells } from "../src/lib/grid/widths";

describe("column widths", () => {
  // 2000 short rows and one long value the spread sample does not reach.
  const rows = Array.from({ length: 2001 }, (_, i) => [String(i), i === 1999 ? "a much longer value here" : "ab"]);
  const input = { columns: ["id", "v"], columnTypes: ["INT", "TEXT"], rows, charPx: 8 };

  it("grow to the longest text drawn so far, and never shrink", () => {
    const before = columnWidths(input)[1];
    const seen = longestCells(rows.slice(1990, 2001), 2);
    expect(seen).toEqual([4, 24]);
    const after = columnWidths({ ...input, seenChars: seen })[1];
    expect(after).toBeGreaterThanOrEqual(24 * 8);
    expect(after).toBeGreaterThan(before);
    // Scrolling back to short rows keeps what was seen.
    expect(longestCells(rows.slice(0, 10), 2, seen)).toEqual([4, 24]);
  });

  it("count a NULL as its four letters", () => {
    expect(longestCells([[null, "x"]], 2)).toEqual([4, 1]);
  });
});
