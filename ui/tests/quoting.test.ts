// Quoting against the case table the back end's tests read too
// (tests/cases/quoting.json), so that a statement the interface writes quotes
// a name or a value exactly as the back end would for the same engine.
import { describe, expect, it } from "vitest";
import shared from "../../tests/cases/quoting.json";
import { quoteIdent, sqlLiteral } from "../src/lib/shared";
import { generateSql } from "../src/lib/qb/builder";
import { aggregateSql } from "../src/lib/chart/aggregate";
import { summarizeSql } from "../src/lib/summarize";
import { copyAsIn } from "../src/lib/grid/copy";
import type { Engine } from "../src/generated/bindings";

const ENGINES: Engine[] = ["ZeradEza", "MySql", "MariaDb", "Sqlite", "ClickHouse"];

type Case = { text: string } & Record<Engine, string>;

describe("quoteIdent", () => {
  it.each(shared.identifiers as Case[])("$text", (c) => {
    for (const engine of ENGINES) expect(quoteIdent(c.text, engine), engine).toBe(c[engine]);
    // Without an engine: the form of the MySQL-protocol engines and SQLite.
    expect(quoteIdent(c.text)).toBe(c.MySql);
  });

  it("reads a missing name as empty", () => {
    expect(quoteIdent(null, "ClickHouse")).toBe("``");
    expect(quoteIdent(undefined)).toBe("``");
  });
});

type LiteralCase = Case & { no_backslash_escapes: string };

/**
 * The literal a session reads as `text`: by its engine, and on the
 * MySQL-protocol engines by whether it reads backslashes as escapes.
 */
function expectedLiteral(c: LiteralCase, engine: Engine, backslashEscapes: boolean): string {
  if (backslashEscapes || engine === "Sqlite" || engine === "ClickHouse") return c[engine];
  return c.no_backslash_escapes;
}

describe("sqlLiteral", () => {
  it.each(shared.literals as LiteralCase[])("$text", (c) => {
    for (const engine of ENGINES)
      for (const backslashEscapes of [true, false])
        expect(sqlLiteral(c.text, { engine, backslashEscapes }), `${engine}, escapes ${backslashEscapes}`).toBe(
          expectedLiteral(c, engine, backslashEscapes),
        );
  });
});

// A value the grid copies as SQL is read back as itself by the connection it
// came from, whichever way that connection's sessions read backslashes.
describe("values the interface writes", () => {
  it.each(shared.literals as LiteralCase[])("copy as IN: $text", (c) => {
    for (const engine of ENGINES)
      for (const backslashEscapes of [true, false])
        expect(
          copyAsIn("c", [[c.text]], 0, { engine, backslashEscapes }),
          `${engine}, escapes ${backslashEscapes}`,
        ).toBe(`\`c\` IN (${expectedLiteral(c, engine, backslashEscapes)})`);
  });
});

// Every statement the interface writes itself quotes each name for the
// connection's engine, as the back end would: the query builder, the
// chart's grouping, the summarize dialog and the grid's "Copy as IN (…)".
describe("statements the interface writes", () => {
  const builders: [string, (name: string, engine: Engine) => string, (q: string) => string][] = [
    [
      "query builder",
      (name, engine) => {
        const node = (alias: string) => ({ name, alias, x: 0, y: 0, cols: [{ name, checked: alias === "a" }] });
        const joins = [{ leftAlias: "a", leftCol: name, rightAlias: "b", rightCol: name }];
        return generateSql({ nodes: [node("a"), node("b")], joins }, "", engine);
      },
      (q) => `SELECT \`a\`.${q}\nFROM ${q} AS \`a\`\n  INNER JOIN ${q} AS \`b\` ON \`a\`.${q} = \`b\`.${q};`,
    ],
    [
      "chart grouping",
      (name, engine) => aggregateSql({ kind: "table", database: name, table: name }, name, name, "COUNT", 5, engine),
      (q) => `SELECT ${q}, COUNT(*) AS \`rows\`\nFROM ${q}.${q}\nGROUP BY ${q}\nORDER BY \`rows\` DESC\nLIMIT 5`,
    ],
    [
      "summarize",
      (name, engine) =>
        summarizeSql({
          engine,
          table: name,
          database: name,
          columns: [],
          groupBy: "g",
          groupBy2: "",
          agg: "COUNT",
          measure: name,
          rollup: false,
          canRollup: false,
          loading: false,
        }),
      (q) => `SELECT \`g\`, COUNT(*) AS \`rows\`\nFROM ${q}.${q}\nGROUP BY \`g\`\nORDER BY \`rows\` DESC`,
    ],
    [
      "copy as IN",
      (name, engine) => copyAsIn(name, [["1"]], 0, { engine, backslashEscapes: engine !== "Sqlite" }),
      (q) => `${q} IN (1)`,
    ],
  ];

  it.each(builders)("%s", (_name, build, expected) => {
    for (const c of shared.identifiers as Case[])
      for (const engine of ENGINES) expect(build(c.text, engine), `${c.text} on ${engine}`).toBe(expected(c[engine]));
  });
});
