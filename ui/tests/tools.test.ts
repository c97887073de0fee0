// The rules behind the data tool, server and profile dialogs, as tables.
import { describe, expect, it } from "vitest";
import {
  errorsNote,
  hasDataChanges,
  hasRunnableLine,
  moreStatementsLine,
  transferLine,
  transferProblem,
  transferTables,
  wholeCount,
  type TransferRecord,
} from "../src/lib/tools";
import { filterKeyVals, sessionsLine } from "../src/lib/admin";
import { barPercent, profileNote, share } from "../src/lib/profile";
import type { ColumnProfile, DataSyncResult } from "../src/generated/bindings";

function transfer(fields: Partial<TransferRecord>): TransferRecord {
  return {
    srcId: "a",
    srcDb: "shop",
    srcDbs: ["shop"],
    tables: ["customers", "orders"],
    selected: {},
    mode: "all",
    tgtId: "b",
    tgtDb: "copy",
    tgtDbs: ["copy"],
    createTables: true,
    truncate: false,
    running: false,
    report: null,
    error: "",
    ...fields,
  };
}

describe("wholeCount", () => {
  it.each([
    [100, 1_000_000, 100],
    [0, 1_000_000, 1],
    [-5, 1_000_000, 1],
    ["", 1_000_000, 1],
    [null, 1_000_000, 1],
    ["many", 1_000_000, 1],
    [NaN, 1_000_000, 1],
    [2_000_000, 1_000_000, 1_000_000],
    [2.7, Infinity, 2],
    ["42", Infinity, 42],
  ])("%j held to 1..%d is %d", (value, max, expected) => {
    expect(wholeCount(value, max)).toBe(expected);
  });
});

describe("transferProblem", () => {
  it.each([
    [{}, null],
    [{ srcDb: null }, "Choose a source and a target."],
    [{ tgtId: null }, "Choose a source and a target."],
    [{ mode: "selected" as const }, "Select at least one table."],
    // A tick on a table the source no longer lists counts for nothing.
    [{ mode: "selected" as const, selected: { gone: true } }, "Select at least one table."],
    [{ mode: "selected" as const, selected: { orders: true } }, null],
    [{ tgtId: "a", tgtDb: "shop" }, "Source and target are the same."],
    [{ tgtId: "a", tgtDb: "other" }, null],
  ])("%j", (fields, expected) => {
    expect(transferProblem(transfer(fields))).toBe(expected);
  });

  it("asks for every table with an empty list, and for the ticked ones in list order", () => {
    expect(transferTables(transfer({ selected: { orders: true } }))).toEqual([]);
    const selected = { orders: true, customers: true, gone: true };
    expect(transferTables(transfer({ mode: "selected", selected }))).toEqual(["customers", "orders"]);
    expect(transferTables(transfer({ mode: "selected", selected: { orders: false } }))).toEqual([]);
  });
});

describe("transferLine", () => {
  it.each([
    [{ table: "orders", rows: 12, created: false, error: null }, "orders: 12 row(s)", false],
    [{ table: "orders", rows: 0, created: true, error: null }, "orders: 0 row(s) · created", false],
    [{ table: "blobs", rows: 0, created: false, error: "no primary key" }, "blobs: error — no primary key", true],
  ])("%j", (result, text, failed) => {
    expect(transferLine(result)).toEqual({ text, failed });
  });
});

describe("scripts", () => {
  it.each([
    [null, false],
    [[], false],
    [["-- schemas are already in sync"], false],
    [["   -- indented comment", ""], false],
    [["-- Create table t", "CREATE TABLE `t` (`id` INT)"], true],
    [["ALTER TABLE `t` ADD COLUMN `x` INT -- trailing note"], true],
  ])("%j runnable: %s", (lines, expected) => {
    expect(hasRunnableLine(lines)).toBe(expected);
  });

  it.each([
    [[], ""],
    [["boom"], " · 1 error(s)"],
    [["a", "b"], " · 2 error(s)"],
  ])("errorsNote %j", (errors, expected) => {
    expect(errorsNote(errors)).toBe(expected);
  });

  it("notes the statements a data-sync preview leaves out", () => {
    expect(moreStatementsLine({ statements: ["a", "b"], statement_count: 2 })).toBeNull();
    expect(moreStatementsLine({ statements: ["a", "b"], statement_count: 502 })).toBe(
      "-- …500 more statement(s) not shown (all will be applied)",
    );
  });

  it.each([
    [null, false],
    [{ inserts: 0, updates: 0, deletes: 0 }, false],
    [{ inserts: 0, updates: 0, deletes: 1 }, true],
    [{ inserts: 3, updates: 0, deletes: 0 }, true],
  ])("a result %j leaves changes: %s", (counts, expected) => {
    const result =
      counts && ({ statements: [], statement_count: 0, applied: 0, errors: [], ...counts } as DataSyncResult);
    expect(hasDataChanges(result)).toBe(expected);
  });
});

describe("server lists", () => {
  const vars = [
    { name: "character_set_server", value: "utf8mb4" },
    { name: "collation_server", value: "utf8mb4_general_ci" },
    { name: "max_connections", value: "151" },
  ];

  it.each([
    ["", ["character_set_server", "collation_server", "max_connections"]],
    ["  ", ["character_set_server", "collation_server", "max_connections"]],
    ["UTF8", ["character_set_server", "collation_server"]],
    [" max_", ["max_connections"]],
    ["151", ["max_connections"]],
    ["nothing", []],
  ])("filter %j keeps %j", (filter, names) => {
    expect(filterKeyVals(vars, filter).map((v) => v.name)).toEqual(names);
  });

  it.each([
    [["Id", "User", "Host"], 2, "2 session(s) · enter a session id above to KILL"],
    [["ID"], 1, "1 session(s) · enter a session id above to KILL"],
    [["query_id", "user"], 3, "3 session(s)"],
    [["Id"], 0, "0 session(s) · enter a session id above to KILL"],
  ])("columns %j with %d rows", (columns, count, line) => {
    const rows = Array.from({ length: count }, () => columns.map(() => "x"));
    expect(sessionsLine({ columns, rows })).toBe(line);
  });
});

describe("profile figures", () => {
  it.each([
    [1, 3, 33],
    [2, 3, 67],
    [0, 0, 0],
    [5, 0, 0],
    [10, 10, 100],
  ])("share of %d in %d is %d%%", (count, total, expected) => {
    expect(share(count, total)).toBe(expected);
  });

  it.each([
    [50, 100, 50],
    [1, 1000, 3],
    [0, 0, 3],
    [100, 100, 100],
  ])("bar of %d against %d is %d%%", (count, largest, expected) => {
    expect(barPercent(count, largest)).toBe(expected);
  });

  const data = (fields: Partial<ColumnProfile>): ColumnProfile => ({
    column: "c",
    total: 200000,
    sampled: false,
    elapsed_ms: 42,
    non_null: 0,
    nulls: 0,
    distinct: 0,
    min: null,
    max: null,
    top: [],
    ...fields,
  });

  it.each([
    [{ sampled: true }, false, "These figures describe the first 200,000 rows, scanned in 42 ms. "],
    [{ total: 1234 }, false, "Whole table — 1,234 rows in 42 ms."],
    [{ total: 1234 }, true, "Whole column — 1,234 rows in 42 ms."],
  ])("note of %j (whole column %s)", (fields, whole, note) => {
    expect(profileNote(data(fields), whole, "en-US")).toBe(note);
  });
});
