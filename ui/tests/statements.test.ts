import { describe, expect, it } from "vitest";
import shared from "../../tests/cases/split.json";
import { explainTarget, splitStatements } from "../src/lib/statements";

// The cases are shared with the back end's splitter tests, so the statement
// the page picks out is the one the back end would run.
describe("splitStatements", () => {
  it.each(shared.cases)("$name", ({ script, statements }) => {
    expect(splitStatements(script)).toEqual(statements);
  });
});

describe("explainTarget", () => {
  it.each([
    ["SELECT * FROM t;  \n", "SELECT * FROM t"],
    // Only the first statement goes behind EXPLAIN; the DELETE is never sent.
    ["SELECT * FROM t; DELETE FROM t", "SELECT * FROM t"],
    ["SELECT ';' AS s; DROP TABLE t;", "SELECT ';' AS s"],
    ["-- why\nSELECT 1; SELECT 2", "-- why\nSELECT 1"],
    ["   ", null],
    [";;", null],
  ])("%j → %j", (script, target) => {
    expect(explainTarget(script)).toBe(target);
  });
});
