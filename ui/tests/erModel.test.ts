// The ER diagram's reading of a model: key columns, type classes, guessed
// relationships, cardinalities and box sizes.
import { describe, expect, it } from "vitest";
import type { ErColumn, ErTable, FkEdge } from "../src/generated/bindings";
import {
  edgeCardinality,
  erNodeMetrics,
  inferForeignKeys,
  keyColumnOf,
  tablesByName,
  typeClass,
} from "../src/lib/er/model";

const col = (name: string, data_type = "INT", extra: Partial<ErColumn> = {}): ErColumn => ({
  name,
  data_type,
  nullable: true,
  pk: false,
  unique: false,
  ...extra,
});
const pk = (name: string, data_type = "INT") => col(name, data_type, { pk: true, nullable: false });
const table = (name: string, ...columns: ErColumn[]): ErTable => ({ name, columns });
const fk = (t: string, c: string, rt: string, rc: string): FkEdge => ({
  table: t,
  column: c,
  ref_table: rt,
  ref_column: rc,
});

describe("keyColumnOf", () => {
  it.each([
    ["the single pk column", table("t", col("a"), pk("code")), "code"],
    ["a column called id when nothing is marked", table("t", col("name"), col("ID")), "ID"],
    ["the first of two id columns", table("t", col("Id"), col("id")), "Id"],
    ["none for a composite key", table("t", pk("a"), pk("b"), col("id")), null],
    ["none without pk and id", table("t", col("name")), null],
    ["the pk even when an id exists", table("t", col("id"), pk("uid")), "uid"],
  ])("%s", (_n, t, expected) => {
    expect(keyColumnOf(t)?.name ?? null).toBe(expected);
  });
});

describe("typeClass", () => {
  it.each([
    ["", "unknown"],
    ["UUID", "text"],
    ["Nullable(UUID)", "text"],
    ["INT", "int"],
    ["bigint unsigned", "int"],
    ["bigserial", "int"],
    ["NUMBER(10)", "int"],
    ["DECIMAL(10,0)", "int"],
    ["numeric(12 ,  0)", "int"],
    ["DECIMAL(10, 2)", "other"],
    ["decimal", "other"],
    ["VARCHAR(36)", "text"],
    ["String", "text"],
    ["enum('a','b')", "text"],
    ["LowCardinality(String)", "text"],
    ["LowCardinality(Int32)", "int"],
    ["DATETIME", "other"],
    ["blob", "other"],
  ])("%j is %s", (type, expected) => {
    expect(typeClass(type)).toBe(expected);
  });
});

describe("inferForeignKeys", () => {
  const users = (idType = "INT") => table("users", pk("id", idType), col("name", "TEXT"));
  const render = (edges: FkEdge[]) => edges.map((e) => `${e.table}.${e.column}->${e.ref_table}.${e.ref_column}`);

  it.each([
    ["int against int", [table("orders", pk("id"), col("user_id", "INT")), users()], ["orders.user_id->users.id"]],
    ["int against text", [table("orders", pk("id"), col("user_id", "INT")), users("VARCHAR(36)")], []],
    [
      "uuid on both sides",
      [table("orders", pk("id"), col("user_id", "UUID")), users("UUID")],
      ["orders.user_id->users.id"],
    ],
    [
      "unknown type on one side",
      [table("orders", pk("id"), col("user_id", "")), users("BLOB")],
      ["orders.user_id->users.id"],
    ],
    [
      "y after a consonant gives ies",
      [table("p", pk("id"), col("category_id")), table("categories", pk("id"))],
      ["p.category_id->categories.id"],
    ],
    ["x gives es", [table("p", pk("id"), col("box_id")), table("boxes", pk("id"))], ["p.box_id->boxes.id"]],
    ["ch gives es", [table("p", pk("id"), col("batch_fk")), table("batches", pk("id"))], ["p.batch_fk->batches.id"]],
    ["y after a vowel is not ies", [table("p", pk("id"), col("key_id")), table("keies", pk("id"))], []],
    ["y after a vowel takes s", [table("p", pk("id"), col("key_id")), table("keys", pk("id"))], ["p.key_id->keys.id"]],
    [
      "camel case Id",
      [table("orders", pk("id"), col("customerId")), table("Customers", pk("id"))],
      ["orders.customerId->Customers.id"],
    ],
    [
      "ID ending",
      [table("orders", pk("id"), col("customerID")), table("customer", pk("id"))],
      ["orders.customerID->customer.id"],
    ],
    [
      "longer stem",
      [table("t", pk("id"), col("parent_user_id")), table("parent_users", pk("id"))],
      ["t.parent_user_id->parent_users.id"],
    ],
    [
      "the bare stem wins over its plural",
      [table("t", pk("id"), col("user_id")), table("users", pk("id")), table("user", pk("id"))],
      ["t.user_id->user.id"],
    ],
    [
      "a later table with the same lower-cased name wins",
      [table("t", pk("id"), col("user_id")), table("USERS", pk("id")), table("Users", pk("uid"))],
      ["t.user_id->Users.uid"],
    ],
    ["double underscore gives nothing", [table("t", pk("id"), col("user__id")), users()], []],
    ["user_ID gives nothing", [table("t", pk("id"), col("user_ID")), users()], []],
    ["ID alone gives nothing", [table("t", col("ID")), table("s", pk("x"), col("ID"))], []],
    ["no matching table", [table("t", pk("id"), col("thing_id"))], []],
    ["parent is a self-reference", [table("nodes", pk("id"), col("parent_id"))], ["nodes.parent_id->nodes.id"]],
    ["a stem naming the own table", [table("node", pk("id"), col("node_fk"))], ["node.node_fk->node.id"]],
    ["no target over a composite key", [table("t", pk("id"), col("pair_id")), table("pairs", pk("a"), pk("b"))], []],
    [
      "target reached through its ID column",
      [table("t", pk("id"), col("tag_id")), table("tags", col("label", "TEXT"), col("ID"))],
      ["t.tag_id->tags.ID"],
    ],
    ["the own key column is never a source", [table("user_roles", pk("user_id")), users()], []],
    [
      "tables, then columns, in order",
      [table("b", pk("id"), col("z_id"), col("a_id")), table("a", pk("id"), col("z_id")), table("z", pk("id"))],
      ["b.z_id->z.id", "b.a_id->a.id", "a.z_id->z.id"],
    ],
  ])("%s", (_n, tables, expected) => {
    const edges = inferForeignKeys(tables, []);
    expect(render(edges)).toEqual(expected);
    for (const e of edges) expect(e.inferred).toBe(true);
  });

  it("never infers a column a declared key already starts at", () => {
    const tables = [table("orders", pk("id"), col("user_id"), col("owner_id")), users(), table("owners", pk("id"))];
    const declared = [fk("orders", "user_id", "users", "name")];
    expect(render(inferForeignKeys(tables, declared))).toEqual(["orders.owner_id->owners.id"]);
  });
});

describe("edgeCardinality", () => {
  it.each([
    ["not null, not unique", [col("user_id", "INT", { nullable: false })], { parent: "one", child: "many" }],
    ["nullable, not unique", [col("user_id")], { parent: "zeroOrOne", child: "many" }],
    ["unique", [col("user_id", "INT", { nullable: false, unique: true })], { parent: "one", child: "zeroOrOne" }],
    [
      "nullable and the only pk",
      [col("user_id", "INT", { pk: true, nullable: true })],
      { parent: "zeroOrOne", child: "zeroOrOne" },
    ],
    ["part of a composite pk", [pk("user_id"), pk("role_id")], { parent: "one", child: "many" }],
    ["column missing", [pk("id")], { parent: "zeroOrOne", child: "many" }],
  ] as const)("%s", (_n, columns, expected) => {
    const byName = tablesByName([table("child", ...columns), table("users", pk("id"))]);
    expect(edgeCardinality(fk("child", "user_id", "users", "id"), byName)).toEqual(expected);
  });

  it("treats a missing child table as optional and many", () => {
    expect(edgeCardinality(fk("gone", "user_id", "users", "id"), new Map())).toEqual({
      parent: "zeroOrOne",
      child: "many",
    });
  });
});

describe("erNodeMetrics", () => {
  it.each([
    ["no columns: one row high, minimum width", table("t"), { width: 180, height: 60 }],
    ["three rows", table("t", pk("id"), col("a"), col("b")), { width: 180, height: 32 + 66 + 6 }],
    // 3 + 20 + 2 + 7 = 32 chars: 32 * 7.25 + 24 = 256
    ["widest column line", table("t", col("a_long_column_name_x", "VARCHAR")), { width: 256, height: 60 }],
    // name of 30 chars + 2: 32 * 7.25 + 24 = 256
    ["table name line", table("x".repeat(30)), { width: 256, height: 60 }],
    // 25 + 2 = 27: 195.75 + 24 = 219.75, rounded up
    ["rounded up", table("y".repeat(25)), { width: 220, height: 60 }],
    ["held at 440", table("t", col("c".repeat(80), "TEXT")), { width: 440, height: 60 }],
    ["characters, not UTF-16 units", table("😀".repeat(30)), { width: 256, height: 60 }],
  ])("%s", (_n, t, expected) => {
    expect(erNodeMetrics(t)).toEqual(expected);
  });
});
