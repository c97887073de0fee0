import { describe, expect, it } from "vitest";
import { explainTarget, splitStatements } from "../src/lib/statements";

describe("splitStatements", () => {
  it.each([
    ["", []],
    ["  ; ;\n ;", []],
    ["SELECT 1; SELECT 2;", ["SELECT 1", "SELECT 2"]],
    ["SELECT 'a;b'; SELECT 2", ["SELECT 'a;b'", "SELECT 2"]],
    ['SELECT "a;b"; SELECT 2', ['SELECT "a;b"', "SELECT 2"]],
    ["SELECT `a;b`; SELECT 2", ["SELECT `a;b`", "SELECT 2"]],
    ["SELECT 'it''s'; SELECT 2", ["SELECT 'it''s'", "SELECT 2"]],
    ["SELECT 'a\\';b'; SELECT 2", ["SELECT 'a\\';b'", "SELECT 2"]],
    ["SELECT `a\\`; SELECT 2", ["SELECT `a\\`", "SELECT 2"]],
    ["SELECT 1 -- a;b\n, 2; SELECT 3", ["SELECT 1 -- a;b\n, 2", "SELECT 3"]],
    ["SELECT 1 # a;b\n; SELECT 3", ["SELECT 1 # a;b", "SELECT 3"]],
    ["SELECT /* ; **/ 1; SELECT 2", ["SELECT /* ; **/ 1", "SELECT 2"]],
    ["SELECT /*/ ; */ 1", ["SELECT /*/ ; */ 1"]],
    ["SELECT 1 - 1; SELECT 2", ["SELECT 1 - 1", "SELECT 2"]],
    ["SELECT 1; -- done", ["SELECT 1", "-- done"]],
    ["SELECT 'open; SELECT 2; SELECT 3", ["SELECT 'open; SELECT 2; SELECT 3"]],
    ["\u3000SELECT 'ü';\u00a0", ["SELECT 'ü'"]],
  ])("%j", (script, statements) => {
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
