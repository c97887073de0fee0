import { describe, expect, it } from "vitest";
import { anyCounted, countedLine, notCountedLine, rowCount, sampleCell, sampleNote } from "../src/lib/impact";
import type { WriteImpact } from "../src/generated/bindings";

function impact(fields: Partial<WriteImpact>): WriteImpact {
  return {
    statement: "",
    verb: "DELETE",
    table: "t",
    rows: 0,
    whole_table: false,
    columns: [],
    sample: [],
    note: null,
    ...fields,
  };
}

describe("countedLine", () => {
  it.each([
    [
      { verb: "DELETE", rows: 1, whole_table: true },
      "Deletes 1 row from t — every row, there is no WHERE clause",
      true,
    ],
    [
      { verb: "DELETE", rows: 0, whole_table: true },
      "Deletes 0 rows from t — every row, there is no WHERE clause",
      false,
    ],
    [{ verb: "DELETE", rows: 3 }, "Deletes 3 rows from t", false],
    [{ verb: "UPDATE", rows: 12345, table: "`shop`.`orders`" }, "Updates 12,345 rows in `shop`.`orders`", false],
    [{ verb: "UPDATE", rows: 2, whole_table: true }, "Updates 2 rows in t — every row, there is no WHERE clause", true],
    [{ verb: "TRUNCATE", rows: 7, whole_table: true }, "Empties t — 7 rows", true],
    [{ verb: "DROP TABLE", rows: 1, whole_table: true, table: null }, "Drops the table and its 1 row", true],
    [{ verb: "MERGE", rows: 4 }, "MERGE t: 4 rows", false],
  ])("%j", (fields, text, danger) => {
    expect(countedLine(impact(fields), "en-US")).toEqual({ text, danger });
  });
});

describe("notCountedLine", () => {
  it.each([
    [{ verb: "DELETE", table: "t" }, "DELETE t: not counted."],
    [{ verb: "DROP", table: null }, "DROP: not counted."],
  ])("%j", (fields, text) => {
    expect(notCountedLine(impact(fields))).toBe(text);
  });
});

describe("sample cells and notes", () => {
  it.each([
    [null, "NULL", true],
    ["", "", false],
    ["x".repeat(40), "x".repeat(40), false],
    ["x".repeat(41), "x".repeat(40) + "…", false],
    ["é".repeat(45), "é".repeat(40) + "…", false],
  ])("cell %j", (value, text, isNull) => {
    expect(sampleCell(value)).toEqual({ text, isNull });
  });

  it.each([
    [{ rows: 1234, sample: [["a"], ["b"]] }, "The first 2 of 1,234."],
    [{ rows: 2, sample: [["a"], ["b"]] }, null],
    [{ rows: 9, sample: [] }, null],
    [{ rows: null, sample: [] }, null],
  ])("note %j", (fields, note) => {
    expect(sampleNote(impact(fields), "en-US")).toBe(note);
  });

  it("says a count can change only when something was counted", () => {
    expect(anyCounted([impact({ rows: null }), impact({ rows: 0 })])).toBe(true);
    expect(anyCounted([impact({ rows: null })])).toBe(false);
    expect(anyCounted([])).toBe(false);
    expect(rowCount(1, "en-US")).toBe("1 row");
  });
});
