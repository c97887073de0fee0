// The query builder's model: aliases, the joins that adding and removing
// tables make, the generated SELECT and the join curves.
import { describe, expect, it } from "vitest";
import type { FkEdge } from "../src/generated/bindings";
import {
  EMPTY_SQL,
  addTable,
  aliasFor,
  generateSql,
  joinCurve,
  removeTable,
  type QbModel,
} from "../src/lib/qb/builder";

const fk = (table: string, column: string, ref_table: string, ref_column = "id"): FkEdge => ({
  table,
  column,
  ref_table,
  ref_column,
});

const SCHEMA: Record<string, string[]> = {
  users: ["id", "email"],
  orders: ["id", "user_id"],
  order_items: ["id", "order_id", "product_id"],
  products: ["id", "name"],
  employees: ["id", "manager_id"],
  tags: ["id", "label"],
};
const EDGES = [
  fk("orders", "user_id", "users"),
  fk("order_items", "order_id", "orders"),
  fk("order_items", "product_id", "products"),
  fk("employees", "manager_id", "employees"),
];

/** The model after adding `tables` in order. */
function build(tables: string[], edges: FkEdge[] = EDGES): QbModel {
  return tables.reduce<QbModel>((m, t) => addTable(m, t, SCHEMA, edges), { nodes: [], joins: [] });
}

function tick(model: QbModel, alias: string, ...cols: string[]): QbModel {
  for (const n of model.nodes)
    if (n.alias === alias) for (const c of n.cols) if (cols.includes(c.name)) c.checked = true;
  return model;
}

describe("aliasFor", () => {
  it.each([
    ["order_items", [], "oi"],
    ["orders", [], "o"],
    ["orders", ["o"], "o2"],
    ["orders", ["o", "o2", "o3"], "o4"],
    ["orders", ["o", "o3"], "o2"],
    ["Line  Item__Notes", [], "lin"],
    ["_private_", [], "p"],
    ["___", [], "_"],
    ["Users", [], "u"],
    ["élan_vital", [], "év"],
  ])("%s with %j taken gives %s", (name, used, expected) => {
    expect(aliasFor(name, new Set(used))).toBe(expected);
  });
});

describe("addTable", () => {
  it("places boxes left to right with every column unticked, none when the map lacks the table", () => {
    const m = build(["users", "orders", "nowhere"]);
    expect(m.nodes.map((n) => [n.name, n.alias, n.x, n.y])).toEqual([
      ["users", "u", 20, 20],
      ["orders", "o", 250, 20],
      ["nowhere", "n", 480, 20],
    ]);
    expect(m.nodes[1].cols).toEqual([
      { name: "id", checked: false },
      { name: "user_id", checked: false },
    ]);
    expect(m.nodes[2].cols).toEqual([]);
  });

  it.each<[string, string[], FkEdge[], [string, string, string, string][]]>([
    ["a referencing table added after its parent", ["users", "orders"], EDGES, [["o", "user_id", "u", "id"]]],
    ["a parent added after its referencing table", ["orders", "users"], EDGES, [["o", "user_id", "u", "id"]]],
    [
      "a table joined to two on the canvas, in edge order",
      ["orders", "products", "order_items"],
      EDGES,
      [
        ["oi", "order_id", "o", "id"],
        ["oi", "product_id", "p", "id"],
      ],
    ],
    ["no join to itself", ["employees", "employees"], EDGES, []],
    ["no join without a key", ["users", "tags"], EDGES, []],
    [
      "a second node of a table: its own joins use its alias, others join the first node",
      ["users", "orders", "orders", "order_items"],
      EDGES,
      [
        ["o", "user_id", "u", "id"],
        ["o2", "user_id", "u", "id"],
        ["oi", "order_id", "o", "id"],
      ],
    ],
    [
      "two keys between the same tables make two joins",
      ["users", "orders"],
      [fk("orders", "user_id", "users"), fk("orders", "editor_id", "users")],
      [
        ["o", "user_id", "u", "id"],
        ["o", "editor_id", "u", "id"],
      ],
    ],
  ])("%s", (_name, tables, edges, expected) => {
    expect(build(tables, edges).joins.map((j) => [j.leftAlias, j.leftCol, j.rightAlias, j.rightCol])).toEqual(expected);
  });

  it("leaves the model it was given as it was", () => {
    const before = build(["users"]);
    const after = addTable(before, "orders", SCHEMA, EDGES);
    expect(before.nodes).toHaveLength(1);
    expect(before.joins).toHaveLength(0);
    expect(after.nodes).toHaveLength(2);
  });
});

describe("removeTable", () => {
  it("removes every node of the table and every join that touches one of them", () => {
    const m = removeTable(build(["users", "orders", "orders", "order_items"]), "orders");
    expect(m.nodes.map((n) => n.alias)).toEqual(["u", "oi"]);
    expect(m.joins).toEqual([]);
  });

  it("keeps the joins between the tables that stay, and frees the alias", () => {
    let m = removeTable(build(["users", "tags", "orders"]), "tags");
    expect(m.joins).toEqual([{ leftAlias: "o", leftCol: "user_id", rightAlias: "u", rightCol: "id" }]);
    m = addTable(m, "tags", SCHEMA, EDGES);
    expect(m.nodes.map((n) => n.alias)).toEqual(["u", "o", "t"]);
  });
});

describe("generateSql", () => {
  it.each<[string, QbModel, string, string]>([
    ["no table", { nodes: [], joins: [] }, "", EMPTY_SQL],
    ["one table, nothing ticked", build(["users"]), "", "SELECT *\nFROM `users` AS `u`;"],
    [
      "a ticked column of the second table over an inner join",
      tick(build(["orders", "users"]), "u", "email"),
      "",
      "SELECT `u`.`email`\nFROM `orders` AS `o`\n  INNER JOIN `users` AS `u` ON `o`.`user_id` = `u`.`id`;",
    ],
    [
      "ticked columns in node order, then column order",
      tick(tick(build(["orders", "users"]), "u", "email", "id"), "o", "user_id"),
      "",
      "SELECT `o`.`user_id`, `u`.`id`, `u`.`email`\nFROM `orders` AS `o`\n  INNER JOIN `users` AS `u` ON `o`.`user_id` = `u`.`id`;",
    ],
    [
      "tables without a key between them are cross-joined",
      build(["users", "tags"]),
      "",
      "SELECT *\nFROM `users` AS `u`\n  CROSS JOIN `tags` AS `t`;",
    ],
    [
      "a first table joined to nothing cross-joins the rest, even joined ones",
      build(["tags", "users", "orders"]),
      "",
      "SELECT *\nFROM `tags` AS `t`\n  CROSS JOIN `users` AS `u`\n  CROSS JOIN `orders` AS `o`;",
    ],
    [
      "a chain is inner-joined whatever order its middle and end were added in",
      build(["users", "order_items", "orders"]),
      "",
      "SELECT *\nFROM `users` AS `u`\n  INNER JOIN `orders` AS `o` ON `o`.`user_id` = `u`.`id`\n" +
        "  INNER JOIN `order_items` AS `oi` ON `oi`.`order_id` = `o`.`id`;",
    ],
    [
      "the WHERE text, trimmed, on its own line",
      build(["users"]),
      "  email LIKE '%@x.org'\n ",
      "SELECT *\nFROM `users` AS `u`\nWHERE email LIKE '%@x.org';",
    ],
    ["a blank WHERE text adds nothing", build(["users"]), " \n\t ", "SELECT *\nFROM `users` AS `u`;"],
  ])("%s", (_name, model, where, expected) => {
    expect(generateSql(model, where)).toBe(expected);
  });

  it("takes the first join in the list that reaches a placed alias", () => {
    const model = build(["users", "orders"], [fk("orders", "editor_id", "users"), fk("orders", "user_id", "users")]);
    expect(generateSql(model, "")).toBe(
      "SELECT *\nFROM `users` AS `u`\n  INNER JOIN `orders` AS `o` ON `o`.`editor_id` = `u`.`id`;",
    );
  });

  it("doubles backticks inside names", () => {
    const model = tick(addTable({ nodes: [], joins: [] }, "we`ird", { "we`ird": ["a`b"] }, []), "w", "a`b");
    expect(generateSql(model, "")).toBe("SELECT `w`.`a``b`\nFROM `we``ird` AS `w`;");
  });
});

describe("joinCurve", () => {
  it("runs from the left box's right edge to the right box's left edge, both controls at the middle x", () => {
    const m = build(["users", "orders"]);
    m.nodes[0].x = 300;
    m.nodes[0].y = 100;
    m.nodes[1].x = 10;
    m.nodes[1].y = 40;
    // orders (o) references users (u): o is the left side.
    expect(joinCurve(m.nodes[1], m.nodes[0])).toBe("M 200 60 C 250 60, 250 120, 300 120");
  });
});
