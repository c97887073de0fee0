// The three text exports, byte for byte on one model that holds every case:
// quoting, keys, a guessed edge and each cardinality; and on names holding
// control characters, which each format carries its own way.
import { describe, expect, it } from "vitest";
import type { ErColumn, ErTable } from "../src/generated/bindings";
import { inferForeignKeys, type ErEdge } from "../src/lib/er/model";
import { toDbml, toMermaid, toPlantUml } from "../src/lib/er/textExport";

const c = (name: string, data_type: string, f: Partial<ErColumn> = {}): ErColumn => ({
  name,
  data_type,
  nullable: true,
  pk: false,
  unique: false,
  ...f,
});

const tables: ErTable[] = [
  {
    name: "users",
    columns: [
      c("id", "INT", { pk: true, nullable: false }),
      c("email", "VARCHAR(255)", { unique: true, nullable: false }),
      c("nickname", "varchar(40)"),
    ],
  },
  {
    name: "orders",
    columns: [
      c("id", "BIGINT", { pk: true, nullable: false }),
      c("user_id", "INT", { nullable: false }),
      c("unit price", "DECIMAL(10, 2)"),
    ],
  },
  {
    name: "order items",
    columns: [
      c("id", "INT", { pk: true, nullable: false }),
      c("order_id", "BIGINT", { nullable: false }),
      c("note", "TEXT"),
    ],
  },
  { name: "profiles", columns: [c("user_id", "INT", { pk: true }), c("bio", "")] },
  { name: 'odd"name', columns: [c('we"ird', "my type")] },
];
const declared: ErEdge[] = [
  { table: "orders", column: "user_id", ref_table: "users", ref_column: "id" },
  { table: "profiles", column: "user_id", ref_table: "users", ref_column: "id" },
];
const edges = [...declared, ...inferForeignKeys(tables, declared)];

describe("text exports", () => {
  it("infers the one edge the fixture leaves undeclared", () => {
    expect(edges.slice(2)).toEqual([
      { table: "order items", column: "order_id", ref_table: "orders", ref_column: "id", inferred: true },
    ]);
  });

  it("writes Mermaid", () => {
    expect(toMermaid(tables, edges)).toBe(
      [
        "erDiagram",
        "    users {",
        "        INT id PK",
        "        VARCHAR(255) email UK",
        "        varchar(40) nickname",
        "    }",
        "    orders {",
        "        BIGINT id PK",
        "        INT user_id FK",
        "        DECIMAL(10_2) unit_price",
        "    }",
        '    "order items" {',
        "        INT id PK",
        "        BIGINT order_id FK",
        "        TEXT note",
        "    }",
        "    profiles {",
        "        INT user_id PK, FK",
        "        unknown bio",
        "    }",
        `    "odd'name" {`,
        "        my_type we_ird",
        "    }",
        '    users ||--o{ orders : "user_id"',
        '    users |o--o| profiles : "user_id"',
        '    orders ||--o{ "order items" : "order_id (inferred)"',
        "",
      ].join("\n"),
    );
  });

  it("writes DBML", () => {
    expect(toDbml(tables, edges)).toBe(
      [
        "Table users {",
        "  id INT [pk]",
        "  email VARCHAR(255) [unique, not null]",
        "  nickname varchar(40)",
        "}",
        "",
        "Table orders {",
        "  id BIGINT [pk]",
        "  user_id INT [not null]",
        '  "unit price" "DECIMAL(10, 2)"',
        "}",
        "",
        'Table "order items" {',
        "  id INT [pk]",
        "  order_id BIGINT [not null]",
        "  note TEXT",
        "}",
        "",
        "Table profiles {",
        "  user_id INT [pk]",
        "  bio unknown",
        "}",
        "",
        'Table "odd\\"name" {',
        '  "we\\"ird" "my type"',
        "}",
        "",
        "Ref: orders.user_id > users.id",
        "Ref: profiles.user_id - users.id",
        'Ref: "order items".order_id > orders.id // inferred from naming, not a declared foreign key',
        "",
      ].join("\n"),
    );
  });

  it("writes PlantUML", () => {
    expect(toPlantUml(tables, edges)).toBe(
      [
        "@startuml",
        "hide circle",
        "skinparam linetype ortho",
        "",
        'entity "users" as users {',
        "  * id : INT <<PK>>",
        "  --",
        "  * email : VARCHAR(255)",
        "  nickname : varchar(40)",
        "}",
        "",
        'entity "orders" as orders {',
        "  * id : BIGINT <<PK>>",
        "  --",
        "  * user_id : INT",
        "  unit price : DECIMAL(10, 2)",
        "}",
        "",
        'entity "order items" as order_items {',
        "  * id : INT <<PK>>",
        "  --",
        "  * order_id : BIGINT",
        "  note : TEXT",
        "}",
        "",
        'entity "profiles" as profiles {',
        "  * user_id : INT <<PK>>",
        "  --",
        "  bio : ",
        "}",
        "",
        `entity "odd'name" as odd_name {`,
        '  we"ird : my type',
        "}",
        "",
        "users ||--o{ orders : user_id",
        "users |o--o| profiles : user_id",
        "orders ||..o{ order_items : order_id (inferred)",
        "@enduml",
        "",
      ].join("\n"),
    );
  });

  it("leaves out FK marks and relationship lines for edges not shown", () => {
    const m = toMermaid(tables, declared);
    expect(m).toContain("        BIGINT order_id\n");
    expect(m).not.toContain("inferred");
  });

  it("writes an empty model as the bare frame", () => {
    expect(toMermaid([], [])).toBe("erDiagram\n");
    expect(toDbml([], [])).toBe("\n");
    expect(toPlantUml([], [])).toBe("@startuml\nhide circle\nskinparam linetype ortho\n\n@enduml\n");
  });
});

describe("text exports of names holding control characters", () => {
  // ESC, BEL, BS and a line end in names, a double quote in a column's, ESC in an ENUM's member.
  const odd: ErTable[] = [
    { name: "esc\x1Bape", columns: [c("id", "INT", { pk: true, nullable: false }), c("line\nend", "ENUM('a\x1Bb')")] },
    {
      name: 'bell\x07"s',
      columns: [c("id", "INT", { pk: true, nullable: false }), c('back\x08"space', "INT", { nullable: false })],
    },
  ];
  const oddEdges: ErEdge[] = [
    { table: 'bell\x07"s', column: 'back\x08"space', ref_table: "esc\x1Bape", ref_column: "id" },
  ];

  it("writes Mermaid with the control characters shown, as its quoted names cannot hold them", () => {
    expect(toMermaid(odd, oddEdges)).toBe(
      [
        "erDiagram",
        '    "esc\u241Bape" {',
        "        INT id PK",
        "        ENUM(a\u241Bb) line_end",
        "    }",
        `    "bell\u2407's" {`,
        "        INT id PK",
        "        INT back__space FK",
        "    }",
        `    "esc\u241Bape" ||--o{ "bell\u2407's" : "back\u2408'space"`,
        "",
      ].join("\n"),
    );
  });

  it("writes DBML with its own escapes, backslashes included, so the names read back exactly", () => {
    const withBackslash: ErTable = { name: "a\\b", columns: [c("x\\", "my\\type")] };
    expect(toDbml([...odd, withBackslash], oddEdges)).toBe(
      [
        'Table "esc\\u001Bape" {',
        "  id INT [pk]",
        `  "line\\u000Aend" "ENUM('a\\u001Bb')"`,
        "}",
        "",
        'Table "bell\\u0007\\"s" {',
        "  id INT [pk]",
        '  "back\\u0008\\"space" INT [not null]',
        "}",
        "",
        'Table "a\\\\b" {',
        '  "x\\\\" "my\\\\type"',
        "}",
        "",
        'Ref: "bell\\u0007\\"s"."back\\u0008\\"space" > "esc\\u001Bape".id',
        "",
      ].join("\n"),
    );
  });

  it("writes PlantUML with the control characters shown, so no name breaks its line", () => {
    expect(toPlantUml(odd, oddEdges)).toBe(
      [
        "@startuml",
        "hide circle",
        "skinparam linetype ortho",
        "",
        'entity "esc\u241Bape" as esc_ape {',
        "  * id : INT <<PK>>",
        "  --",
        "  line\u240Aend : ENUM('a\u241Bb')",
        "}",
        "",
        `entity "bell\u2407's" as bell__s {`,
        "  * id : INT <<PK>>",
        "  --",
        '  * back\u2408"space : INT',
        "}",
        "",
        'esc_ape ||--o{ bell__s : back\u2408"space',
        "@enduml",
        "",
      ].join("\n"),
    );
  });
});
