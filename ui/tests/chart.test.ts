// The chart's pure rules: numeric columns, the first choice, the grouping
// statement and the geometry of what is plotted.
import { describe, expect, it } from "vitest";
import { aggregateSql, clampTop, type ChartSource } from "../src/lib/chart/aggregate";
import { firstChoice, numericColumns } from "../src/lib/chart/columns";
import {
  bars,
  formatValue,
  gridLines,
  itemX,
  labelShown,
  pieSlices,
  plotData,
  plotLimit,
  shortLabel,
  valueY,
} from "../src/lib/chart/plot";
import type { Cell } from "../src/lib/grid/cells";

describe("numericColumns", () => {
  it.each([
    ["numbers", [["1"], ["2.5"], ["-3"]], true],
    ["nulls and empties are left out of the share", [["1"], [null], [""], [""]], true],
    ["exactly 60 % numbers", [["1"], ["2"], ["3"], ["a"], ["b"]], true],
    ["under 60 % numbers", [["1"], ["2"], ["a"], ["b"]], false],
    ["only nulls and empties", [[null], [""]], false],
    ["no rows", [], false],
    ["texts", [["a"], ["b"]], false],
  ] as const)("%s", (_name, rows, numeric) => {
    expect(numericColumns(1, rows)).toEqual([numeric]);
  });

  it("looks only at the first 200 rows", () => {
    const rows: Cell[][] = [...Array.from({ length: 200 }, () => ["x"]), ...Array.from({ length: 800 }, () => ["1"])];
    expect(numericColumns(1, rows)).toEqual([false]);
  });
});

describe("firstChoice", () => {
  it.each([
    ["text then number: bar of total by name", [false, true], { x: 0, series: [1] }],
    ["number before text", [true, false, true], { x: 1, series: [0] }],
    ["all numeric: the first labels, the second plots", [true, true, true], { x: 0, series: [1] }],
    ["one numeric column alone", [true], { x: 0, series: [0] }],
    ["nothing numeric", [false, false], null],
  ] as const)("%s", (_name, numeric, choice) => {
    expect(firstChoice(numeric)).toEqual(choice);
  });
});

describe("aggregateSql", () => {
  const query: ChartSource = { kind: "query", sql: "  SELECT * FROM orders -- recent\n;  " };
  const table: ChartSource = { kind: "table", database: "shop", table: "or`ders" };

  it.each([
    [
      "a query as a derived table, summed",
      query,
      "SUM",
      50,
      "SELECT `region`, SUM(`price`) AS `sum_price`\nFROM (\nSELECT * FROM orders -- recent\n\n) AS src\nGROUP BY `region`\nORDER BY `sum_price` DESC\nLIMIT 50",
    ],
    [
      "a table counted",
      table,
      "COUNT",
      10,
      "SELECT `region`, COUNT(*) AS `rows`\nFROM `shop`.`or``ders`\nGROUP BY `region`\nORDER BY `rows` DESC\nLIMIT 10",
    ],
    [
      "average named after the value column",
      table,
      "AVG",
      9000,
      "SELECT `region`, AVG(`price`) AS `avg_price`\nFROM `shop`.`or``ders`\nGROUP BY `region`\nORDER BY `avg_price` DESC\nLIMIT 5000",
    ],
  ] as const)("%s", (_name, source, fn, top, sql) => {
    expect(aggregateSql(source, "region", "price", fn, top)).toBe(sql);
  });

  it("quotes odd names, and only one trailing semicolon goes", () => {
    const sql = aggregateSql({ kind: "query", sql: "SELECT 1;;" }, "a`b", "c`d", "MAX", 5);
    expect(sql).toBe(
      "SELECT `a``b`, MAX(`c``d`) AS `max_c``d`\nFROM (\nSELECT 1;\n) AS src\nGROUP BY `a``b`\nORDER BY `max_c``d` DESC\nLIMIT 5",
    );
  });

  it.each([
    [0, 1],
    [-5, 1],
    [1, 1],
    [49.9, 49],
    [5000, 5000],
    [9000, 5000],
    [Number.NaN, 1],
  ])("Top %d → %d", (top, limit) => {
    expect(clampTop(top)).toBe(limit);
  });
});

describe("plot", () => {
  it("plots the first rows with labels, zero for non-numbers and a top of at least 1", () => {
    const rows: Cell[][] = [
      ["a", "0.5", "x"],
      [null, null, "-2"],
      ["c", "abc", "0.25"],
    ];
    expect(plotData(["name", "v", ""], rows, 0, [1, 2], 500)).toEqual({
      labels: ["a", "", "c"],
      series: [
        { name: "v", values: [0.5, 0, 0] },
        { name: "col2", values: [0, -2, 0.25] },
      ],
      top: 1,
    });
    const many: Cell[][] = Array.from({ length: 600 }, (_, i) => [String(i), String(i)]);
    expect(plotData(["k", "v"], many, 0, [1], plotLimit("bar")).labels).toHaveLength(500);
    expect(plotData(["k", "v"], many, 0, [1], plotLimit("pie")).labels).toHaveLength(12);
    expect(plotData(["k", "v"], many, 0, [1], 500).top).toBe(499);
  });

  it("places items and values inside the plot", () => {
    expect(itemX(0, 1)).toBe(48 + 328);
    expect(itemX(3, 4)).toBe(48 + 656 * 0.875);
    expect(itemX(0, 0)).toBe(48 + 328);
    expect(valueY(0, 200)).toBe(304);
    expect(valueY(200, 200)).toBe(16);
    expect(gridLines(400).map((l) => [l.y, l.label])).toEqual([
      [304, "0"],
      [232, "100"],
      [160, "200"],
      [88, "300"],
      [16, "400"],
    ]);
  });

  it("stands the bars of one item side by side around its centre and drops negatives", () => {
    const data = {
      labels: ["a", "b"],
      series: [
        { name: "s", values: [10, -1] },
        { name: "t", values: [5, 2] },
      ],
      top: 10,
    };
    const drawn = bars(data);
    const width = 656 / 2 / 2 - 2;
    expect(drawn.map((b) => [b.series, b.item])).toEqual([
      [0, 0],
      [1, 0],
      [1, 1],
    ]);
    expect(drawn[0]).toMatchObject({ x: itemX(0, 2) - width, y: 16, width, height: 288 });
    expect(drawn[1]).toMatchObject({ x: itemX(0, 2), y: 160, height: 144 });
    // Narrow slots still give visible bars.
    const crowded = { labels: Array(500).fill("x"), series: [{ name: "s", values: Array(500).fill(1) }], top: 1 };
    expect(bars(crowded)[0].width).toBe(2);
  });

  it("cuts slices clockwise from the top, a whole turn included", () => {
    expect(pieSlices([3, 1]).map((s) => s.path)).toEqual([
      "M376,160 L376,20 A140,140 0 1 1 236,160 Z",
      "M376,160 L236,160 A140,140 0 0 1 376,20 Z",
    ]);
    expect(pieSlices([1, 1])[0].path).toBe("M376,160 L376,20 A140,140 0 0 1 376,300 Z");
    const whole = pieSlices([0, 7, -3]);
    expect(whole[1].path).toContain("A140,140 0 1 1 376,300");
    expect(whole[1].path).toContain("A140,140 0 1 1 376,20");
    expect(whole.map((s) => s.value)).toEqual([0, 7, -3]);
    // All zeros: nothing to share out, nothing breaks.
    expect(pieSlices([0, 0]).every((s) => !s.path.includes("NaN"))).toBe(true);
  });

  it.each([
    [0, "0"],
    [2.345, "2.35"],
    [-999.999, "-1000"],
    [1234.5, (1234.5).toLocaleString()],
    [-25000, (-25000).toLocaleString()],
  ])("formats %d as %s", (v, text) => {
    expect(formatValue(v)).toBe(text);
  });

  it("shortens long labels and thins crowded ones", () => {
    expect(shortLabel("abcdefghij")).toBe("abcdefghij");
    expect(shortLabel("abcdefghijk")).toBe("abcdefghi…");
    const shown = (n: number) => Array.from({ length: n }, (_, i) => i).filter((i) => labelShown(i, n));
    expect(shown(16)).toHaveLength(16);
    expect(shown(17)).toEqual([0, 2, 4, 6, 8, 10, 12, 14, 16]);
    expect(shown(100)).toEqual([0, 7, 14, 21, 28, 35, 42, 49, 56, 63, 70, 77, 84, 91, 98]);
  });
});
