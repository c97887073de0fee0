import { describe, expect, it } from "vitest";
import {
  chartSource,
  historyMeta,
  oneLine,
  planNote,
  planNoteText,
  resultView,
  runFailure,
  runStatus,
  saveDialogName,
  savedName,
} from "../src/lib/query";
import type { ResultSet } from "../src/generated/bindings";

const PREFIX = 'tirlo command "run_query" failed: command failed: ';

function result(fields: Partial<ResultSet>): ResultSet {
  return {
    statement: "SELECT 1",
    columns: [],
    column_types: [],
    rows: [],
    rows_affected: null,
    elapsed_ms: 0,
    truncated: false,
    kind: "read",
    ...fields,
  };
}

describe("runFailure", () => {
  it.each([
    [
      PREFIX + "PRODUCTION_CONFIRM_REQUIRED: Connection 'p' is production — confirm",
      { kind: "production", note: null },
    ],
    [
      PREFIX + "PRODUCTION_CONFIRM_REQUIRED: Connection 'p' is production.\nStatement 1 changes data: SELECT f()",
      { kind: "production", note: "Statement 1 changes data: SELECT f()" },
    ],
    [PREFIX + "QUERY_CANCELLED: stopped by the user", { kind: "cancelled", note: null }],
    [
      PREFIX + "QUERY_CANCELLED: the query was cancelled.\nThe transaction the script had open was rolled back.",
      { kind: "cancelled", note: "The transaction the script had open was rolled back." },
    ],
    [
      PREFIX + "QUERY_TIMEOUT: stopped after 5s.\nThe transaction the script had open was rolled back.",
      { kind: "timeout", message: "stopped after 5s.\nThe transaction the script had open was rolled back." },
    ],
    [PREFIX + "QUERY_TIMEOUT:  statement exceeded 5s", { kind: "timeout", message: "statement exceeded 5s" }],
    [PREFIX + "Unknown column 'x'", { kind: "error", message: PREFIX + "Unknown column 'x'" }],
  ])("%j", (text, failure) => {
    expect(runFailure(text)).toEqual(failure);
  });
});

describe("runStatus", () => {
  it.each([
    [
      [result({ rows: [["1"]], elapsed_ms: 3 }), result({ rows: [["2"]], elapsed_ms: 4 })],
      "2 statement(s) · 2 row(s) · 7 ms",
    ],
    [[result({ rows_affected: 0, elapsed_ms: 2, kind: "write" })], "1 statement(s) · 0 row(s) · 2 ms"],
    [
      [result({ rows_affected: 5, elapsed_ms: 2, kind: "write" }), result({ rows_affected: 2, elapsed_ms: 1 })],
      "2 statement(s) · 0 row(s) · 7 affected · 3 ms",
    ],
  ])("%#", (results, status) => {
    expect(runStatus(results)).toBe(status);
  });
});

describe("resultView", () => {
  it.each([
    [result({ columns: ["id"], rows: [["1"]] }), "grid"],
    [result({ columns: [], rows_affected: null }), "empty"],
    [result({ rows_affected: 3, kind: "write" }), "affected"],
    [result({ rows_affected: 0, kind: "write" }), "affected"],
    // A write's RETURNING rows and a procedure's result set carry a count too.
    [result({ columns: ["id"], rows: [["4"]], rows_affected: 0, kind: "write" }), "grid"],
    [result({ columns: ["total"], rows: [], rows_affected: 2, kind: "write" }), "grid"],
  ])("%#", (shown, view) => {
    expect(resultView(shown)).toBe(view);
  });
});

describe("chartSource", () => {
  it("groups a read's script in the database", () => {
    expect(chartSource(result({}), "SELECT a FROM t")).toEqual({ kind: "query", sql: "SELECT a FROM t" });
  });
  it("never runs a statement with a count again, nor a blank script", () => {
    const write = result({ rows_affected: 0, kind: "write" });
    expect(chartSource(write, "DELETE FROM t RETURNING a")).toBeNull();
    expect(chartSource(result({}), "  \n")).toBeNull();
  });
});

describe("planNote", () => {
  const plan = (rows: (string | null)[][], columns = ["id", "Extra"]) => result({ columns, rows });
  it.each([
    [undefined, null],
    [plan([["1", "Using where"]], ["id", "rows"]), null],
    [
      plan([
        ["1", null],
        ["2", "  "],
      ]),
      null,
    ],
    [
      plan([
        ["1", " Using where "],
        ["2", "Using index"],
      ]),
      { note: "Using where · Using index", parallel: false },
    ],
    [
      plan(
        [
          ["1", "Using where"],
          ["2", "Aggregate: parallel scan"],
        ],
        ["id", "EXTRA"],
      ),
      { note: "Aggregate: parallel scan", parallel: true },
    ],
    [plan([["1", "aggregate: pushed down"]]), { note: "aggregate: pushed down", parallel: false }],
  ])("%#", (r, note) => {
    expect(planNote(r)).toEqual(note);
  });

  it("marks a parallel plan with a bolt", () => {
    expect(planNoteText({ note: "x", parallel: true })).toBe("⚡ x");
    expect(planNoteText({ note: "x", parallel: false })).toBe("• x");
  });
});

describe("overlay texts", () => {
  it.each([
    [
      { status: "ok", row_count: 3, elapsed_ms: 12, ran_at: "2026-12-13 10:00:00" },
      " 3 rows · 12 ms · 2026-12-13 10:00:00",
    ],
    [{ status: "cancelled", row_count: 0, elapsed_ms: 5, ran_at: "t" }, " 0 rows · 5 ms · t"],
    [{ status: "error", row_count: 0, elapsed_ms: 1, ran_at: "t" }, " error · 1 ms · t"],
  ])("history %j", (entry, meta) => {
    expect(historyMeta(entry)).toBe(meta);
  });

  it("collapses white space and names saves", () => {
    expect(oneLine("  SELECT *\n\tFROM  t \r\n WHERE 1 ")).toBe("SELECT * FROM t WHERE 1");
    expect(saveDialogName("Query")).toBe("");
    expect(saveDialogName("Top orders")).toBe("Top orders");
    expect(savedName("  ")).toBe("Untitled");
    expect(savedName(" Top orders ")).toBe("Top orders");
  });
});
