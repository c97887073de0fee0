// The editor's table and column completion offers what the SQL language
// package's own schema completion offers for the same map, in every kind of
// place in a statement, and builds its lists in time that grows with the map
// rather than with its square.
import { describe, expect, it } from "vitest";
import { EditorState } from "@codemirror/state";
import { ensureSyntaxTree } from "@codemirror/language";
import { CompletionContext, type CompletionResult } from "@codemirror/autocomplete";
import { MySQL, schemaCompletionSource as packageSource, sql } from "@codemirror/lang-sql";
import { SchemaIndex, schemaCompletionSource } from "../src/lib/schemaCompletion";

const schema: Record<string, string[]> = {
  users: ["id", "email", "Full Name", "id"],
  orders: ["id", "user_id", "total"],
  "Order Items": ["order_id", "sku"],
  _tmp: [],
};

function complete(source: (c: CompletionContext) => unknown, doc: string, explicit: boolean): unknown {
  const pos = doc.indexOf("|");
  const text = doc.replace("|", "");
  const created = EditorState.create({ doc: text, extensions: [sql({ dialect: MySQL })] });
  // The parser works to a time budget, which a busy machine can leave
  // unfinished: the tree is finished first, and the next state holds it.
  ensureSyntaxTree(created, text.length, 60_000);
  const state = created.update({}).state;
  const result = source(
    new CompletionContext(state, pos === -1 ? text.length : pos, explicit),
  ) as CompletionResult | null;
  if (!result) return null;
  return {
    from: result.from,
    to: result.to,
    // The same pattern may be written two ways: compared by what it accepts.
    validFor: ["", "us", "`Ord", "`Ord`", "[x]", "a b", "a.b"].map((t) => (result.validFor as RegExp).test(t)),
    options: result.options.map((o) => ({ label: o.label, type: o.type, apply: o.apply })),
  };
}

describe("schema completion", () => {
  const ours = schemaCompletionSource(() => new SchemaIndex(schema));
  const theirs = packageSource({ dialect: MySQL, schema });

  it.each([
    ["SELECT * FROM us|", false],
    ["SELECT * FROM |", false],
    ["SELECT * FROM |", true],
    ["SELECT users.|", false],
    ["SELECT users.em| FROM users", false],
    ["SELECT o.| FROM orders o", false],
    ["SELECT x.| FROM orders AS x WHERE x.total > 1", false],
    ["SELECT * FROM `Ord|", false],
    ["SELECT * FROM `Ord|`", false],
    ["SELECT `Order Items`.| FROM `Order Items`", false],
    ["SELECT nowhere.| FROM users", false],
    ["SELECT a.b.| FROM users", false],
    ["SELECT 'us|'", false],
    ["-- us|", false],
    ["SEL|", false],
  ])("%s (explicit %s) offers what the language package offers", (doc, explicit) => {
    expect(complete(ours, doc, explicit)).toEqual(complete(theirs, doc, explicit));
  });

  it("offers nothing until the lists are built, and the new map's names once they are", () => {
    let index: SchemaIndex | null = null;
    const source = schemaCompletionSource(() => index);
    expect(complete(source, "SELECT * FROM us|", false)).toBeNull();
    index = new SchemaIndex({ shipments: ["id"] });
    expect(complete(source, "SELECT * FROM s|", false)).toMatchObject({ options: [{ label: "shipments" }] });
  });

  it("lists 5,000 tables without reading their columns, and reads a table's columns once, when first asked", () => {
    const map = (n: number) =>
      Object.fromEntries(
        Array.from({ length: n }, (_, i) => [`table_${i}`, Array.from({ length: 10 }, (_c, k) => `col_${k}`)]),
      );
    let reads = 0;
    const counting = (m: Record<string, string[]>) =>
      new Proxy(m, {
        get(target, key) {
          reads++;
          return Reflect.get(target, key);
        },
      });
    const index = new SchemaIndex(counting(map(5000)));
    expect(index.tables()).toHaveLength(5000);
    expect(reads).toBe(0);
    expect(index.columns("table_4999").map((c) => c.label)).toEqual(Array.from({ length: 10 }, (_c, k) => `col_${k}`));
    expect(reads).toBe(1);
    index.columns("table_4999");
    expect(reads).toBe(1);
  });

  it("builds the table list in slices of the time it is given", () => {
    const map = Object.fromEntries(Array.from({ length: 5000 }, (_, i) => [`table_${i}`, ["id"]]));
    const index = new SchemaIndex(map);
    let now = 0;
    // Each look at the clock finds another millisecond gone: one batch per slice of a millisecond.
    const clock = () => now++;
    let slices = 1;
    while (!index.buildSome(1, clock)) slices++;
    expect(slices).toBeGreaterThan(5);
    expect(index.tables().map((c) => c.label)).toEqual(Object.keys(map));
    expect(index.buildSome(1, clock)).toBe(true);
  });
});
