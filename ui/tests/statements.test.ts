import { describe, expect, it } from "vitest";
import shared from "../../tests/cases/split.json";
import { explainTarget, readingOf, splitStatements, type ScriptReading } from "../src/lib/statements";

// The readings the shared table names.
const READINGS: Record<string, ScriptReading> = {
  mysql: { engine: "MariaDb", backslashEscapes: true },
  mysql_no_backslash_escapes: { engine: "MariaDb", backslashEscapes: false },
  sqlite: { engine: "Sqlite", backslashEscapes: false },
  clickhouse: { engine: "ClickHouse", backslashEscapes: true },
};

type SplitCase = { name: string; script: string; statements: string[]; by_reading?: Record<string, string[]> };

// The cases are shared with the back end's splitter tests, so the statement
// the page picks out is the one the back end would run.
describe("splitStatements", () => {
  const cases = (shared.cases as SplitCase[]).flatMap((c) =>
    Object.entries(READINGS).map(([name, reading]) => ({
      name: `${c.name} (${name})`,
      script: c.script,
      reading,
      statements: c.by_reading?.[name] ?? c.statements,
    })),
  );
  it.each(cases)("$name", ({ script, reading, statements }) => {
    expect(splitStatements(script, reading)).toEqual(statements);
  });

  it("reads as a MySQL-protocol session in its default mode when told nothing", () => {
    expect(splitStatements("SELECT 'a\\';b'; SELECT 2")).toEqual(["SELECT 'a\\';b'", "SELECT 2"]);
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

  // Where the server ends a literal at its backslash, the DELETE after it is
  // a statement of its own and stays out of the EXPLAIN.
  it("takes the first statement as the connection's sessions cut the script", () => {
    const script = "SELECT 'a\\'; DELETE FROM t; SELECT 'b'";
    expect(explainTarget(script, READINGS.mysql_no_backslash_escapes)).toBe("SELECT 'a\\'");
    expect(explainTarget(script, READINGS.sqlite)).toBe("SELECT 'a\\'");
    expect(explainTarget(script, READINGS.mysql)).toBe(script);
  });
});

describe("readingOf", () => {
  it("takes the mode the connection reported, else the engine's default", () => {
    expect(readingOf({ engine: "MariaDb", backslashEscapes: false })).toEqual(READINGS.mysql_no_backslash_escapes);
    expect(readingOf({ engine: "MySql" })).toEqual({ engine: "MySql", backslashEscapes: true });
    expect(readingOf({ engine: "Sqlite" })).toEqual(READINGS.sqlite);
    expect(readingOf({ engine: "ClickHouse" })).toEqual(READINGS.clickhouse);
  });
});
