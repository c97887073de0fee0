// Quoting against the case table the back end's tests read too
// (tests/cases/quoting.json), so that a statement the interface writes quotes
// a name or a value exactly as the back end would for the same engine.
import { describe, expect, it } from "vitest";
import shared from "../../tests/cases/quoting.json";
import { quoteIdent, sqlLiteral } from "../src/lib/shared";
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

describe("sqlLiteral", () => {
  it.each(shared.literals as Case[])("$text", (c) => {
    for (const engine of ENGINES) expect(sqlLiteral(c.text, engine), engine).toBe(c[engine]);
  });
});
