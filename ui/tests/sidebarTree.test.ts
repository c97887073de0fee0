// The sidebar tree as a flat list and its keys: which rows a tree of
// connections, databases, saved queries, tables and views makes, with what
// level and place among siblings, and what each key does on each kind of row.
import { describe, expect, it } from "vitest";
import {
  flattenTree,
  rowsInView,
  treeCommand,
  typeAhead,
  ROW_HEIGHT,
  type FlatTree,
  type TreeInput,
} from "../src/lib/sidebarTree";
import { newConnectionDefaults, type ConnEntry } from "../src/lib/shared";
import type { SavedQuery, SchemaObject } from "../src/generated/bindings";
import type { DbNode } from "../src/lib/state.svelte";

const conn = (id: string, name: string, databases: string[] = []): ConnEntry => ({
  ...newConnectionDefaults(),
  id,
  name,
  databases,
  connected: databases.length > 0,
});
const obj = (name: string, kind = "table"): SchemaObject => ({ name, kind, row_estimate: null });
const saved = (id: number, name: string, connection_id = "", database = ""): SavedQuery => ({
  id,
  name,
  folder: "",
  sql: "",
  updated_at: "",
  connection_id,
  database,
});
const dbNode = (open: boolean, objects: SchemaObject[] | null): DbNode => ({ open, objects, loading: false });

/** Two connections; "a" open on shop (open, two tables, a view, a saved query) and logs (closed). */
function input(filter = ""): TreeInput {
  return {
    connections: [conn("a", "Alpha", ["shop", "logs"]), conn("b", "Beta")],
    tree: {
      a: {
        open: true,
        dbs: {
          shop: dbNode(true, [obj("orders"), obj("Customers"), obj("v_orders", "view")]),
          logs: dbNode(false, null),
        },
      },
    },
    saved: [saved(7, "Daily orders", "a", "shop"), saved(8, "Loose")],
    filter,
  };
}

const rowsOf = (flat: FlatTree) => Array.from({ length: flat.count }, (_, i) => flat.row(i));

/** The rows as short texts: kind, what they show, and for items level and place. */
function outline(flat: FlatTree): string[] {
  return rowsOf(flat).map((r) => {
    switch (r.kind) {
      case "conn":
        return `conn ${r.conn.name} ${r.level} ${r.posInSet}/${r.setSize}${r.open ? " open" : ""}`;
      case "db":
        return `db ${r.db} ${r.level} ${r.posInSet}/${r.setSize}${r.open ? " open" : ""}`;
      case "saved":
        return `saved ${r.query.name} ${r.level} ${r.posInSet}/${r.setSize}`;
      case "object":
        return `object ${r.obj.name} ${r.level} ${r.posInSet}/${r.setSize}`;
      case "group":
        return `group ${r.label} ${r.count}`;
      case "note":
        return `note ${r.text}`;
    }
  });
}

describe("flattenTree", () => {
  it("lists open nodes' children in order, with levels and places among siblings", () => {
    const flat = flattenTree(input());
    expect(outline(flat)).toEqual([
      "conn Alpha 1 1/2 open",
      "db shop 2 1/2 open",
      "group Queries 1",
      "saved Daily orders 3 1/4",
      "group Tables 2",
      "object orders 3 2/4",
      "object Customers 3 3/4",
      "group Views 1",
      "object v_orders 3 4/4",
      "db logs 2 2/2",
      "conn Beta 1 2/2",
    ]);
    // Each row starts where the one before it ends.
    let top = 0;
    rowsOf(flat).forEach((row, i) => {
      expect(row.top).toBe(top);
      expect([flat.top(i), flat.rowHeight(i)]).toEqual([row.top, row.height]);
      top += row.height;
    });
    expect(flat.height).toBe(top);
    expect(
      rowsOf(flat)
        .filter((r) => r.kind === "group")
        .every((r) => r.height === ROW_HEIGHT.group),
    ).toBe(true);
  });

  it("filters objects and saved queries in lower case, never connections or databases", () => {
    expect(outline(flattenTree(input("ord")))).toEqual([
      "conn Alpha 1 1/2 open",
      "db shop 2 1/2 open",
      "group Queries 1",
      "saved Daily orders 3 1/3",
      "group Tables 1",
      "object orders 3 2/3",
      "group Views 1",
      "object v_orders 3 3/3",
      "db logs 2 2/2",
      "conn Beta 1 2/2",
    ]);
    expect(outline(flattenTree(input("zzz"))).slice(1, 3)).toEqual([
      "db shop 2 1/2 open",
      "note No object matches “zzz”.",
    ]);
  });

  it.each([
    [
      "an open database without objects",
      { a: { open: true, dbs: { shop: dbNode(true, []) } } },
      ["shop"],
      "No tables or views.",
    ],
    ["an open connection without databases", { a: { open: true, dbs: {} } }, [], "No databases."],
  ])("notes %s", (_what, tree, databases, note) => {
    const flat = flattenTree({ connections: [conn("a", "Alpha", databases)], tree, saved: [], filter: "" });
    expect(outline(flat).at(-1)).toBe(`note ${note}`);
    // Notes and headings are not items the keys reach.
    const items = Array.from({ length: flat.itemCount }, (_, n) => flat.row(flat.itemRow(n)));
    expect(items.every((r) => r.kind !== "note" && r.kind !== "group")).toBe(true);
  });

  it("gives every row its own key, by which it is found again", () => {
    const flat = flattenTree(input());
    const keys = rowsOf(flat).map((r) => r.key);
    expect(new Set(keys).size).toBe(flat.count);
    expect(keys.map((k) => flat.indexOf(k))).toEqual(keys.map((_k, i) => i));
    // An object filtered away, or a key that names nothing, is not found.
    const filtered = flattenTree(input("ord"));
    expect(filtered.indexOf(keys[outline(flat).indexOf("object Customers 3 3/4")])).toBeUndefined();
    expect(flat.indexOf('t["a","shop"]"nope"')).toBeUndefined();
    expect(flat.indexOf('t["a","shop"]not json')).toBeUndefined();
  });
});

const press = (key: string, mods: Partial<Record<"shiftKey" | "ctrlKey" | "metaKey" | "altKey", boolean>> = {}) => ({
  key,
  shiftKey: false,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  ...mods,
});

describe("treeCommand", () => {
  const flat = flattenTree(input());
  const keyOf = (text: string) => flat.row(outline(flat).findIndex((line) => line.startsWith(text))).key;
  const describeCommand = (c: ReturnType<typeof treeCommand>) => {
    if (c === null) return null;
    if (c.kind === "focus") return `focus ${outline(flat)[flat.indexOf(c.key)!]}`;
    return `${c.kind} ${outline(flat)[flat.indexOf(c.row.key)!]}`;
  };

  it.each([
    ["ArrowDown", "conn Alpha", {}, "focus db shop 2 1/2 open"],
    ["ArrowDown", "saved Daily", {}, "focus object orders 3 2/4"],
    ["ArrowDown", "conn Beta", {}, null],
    ["ArrowUp", "object orders", {}, "focus saved Daily orders 3 1/4"],
    ["ArrowUp", "conn Alpha", {}, null],
    ["Home", "object v_orders", {}, "focus conn Alpha 1 1/2 open"],
    ["End", "conn Alpha", {}, "focus conn Beta 1 2/2"],
    ["ArrowRight", "conn Alpha", {}, "focus db shop 2 1/2 open"],
    ["ArrowRight", "db logs", {}, "expand db logs 2 2/2"],
    ["ArrowRight", "conn Beta", {}, "expand conn Beta 1 2/2"],
    ["ArrowRight", "object orders", {}, null],
    ["ArrowLeft", "db shop", {}, "collapse db shop 2 1/2 open"],
    ["ArrowLeft", "db logs", {}, "focus conn Alpha 1 1/2 open"],
    ["ArrowLeft", "object v_orders", {}, "focus db shop 2 1/2 open"],
    ["ArrowLeft", "conn Beta", {}, null],
    ["Enter", "object Customers", {}, "activate object Customers 3 3/4"],
    ["Enter", "conn Beta", {}, "activate conn Beta 1 2/2"],
    ["ContextMenu", "db shop", {}, "menu db shop 2 1/2 open"],
    ["F10", "object orders", { shiftKey: true }, "menu object orders 3 2/4"],
    ["F10", "object orders", {}, null],
    ["Delete", "saved Daily", {}, "delete saved Daily orders 3 1/4"],
    ["Delete", "object orders", {}, null],
    ["ArrowDown", "conn Alpha", { ctrlKey: true }, null],
    ["ArrowDown", "conn Alpha", { shiftKey: true }, null],
  ] as const)("%s on %s %o → %s", (key, on, mods, expected) => {
    expect(describeCommand(treeCommand(flat, keyOf(on), press(key, mods)))).toBe(expected);
  });

  it("does nothing for an item that is no longer in the tree", () => {
    expect(treeCommand(flat, "gone", press("ArrowDown"))).toBeNull();
  });

  it("steps over an open database without children to the next item", () => {
    const empty = flattenTree({
      connections: [conn("a", "Alpha", ["shop", "logs"])],
      tree: { a: { open: true, dbs: { shop: dbNode(true, []), logs: dbNode(false, null) } } },
      saved: [],
      filter: "",
    });
    const shop = rowsOf(empty).find((r) => r.kind === "db" && r.db === "shop")!;
    expect(treeCommand(empty, shop.key, press("ArrowRight"))).toBeNull();
    const down = treeCommand(empty, shop.key, press("ArrowDown"));
    expect(down?.kind === "focus" && empty.row(empty.indexOf(down.key)!)).toMatchObject({ kind: "db", db: "logs" });
  });
});

describe("typeAhead", () => {
  const flat = flattenTree(input());
  const label = (key: string | null) => (key === null ? null : outline(flat)[flat.indexOf(key)!]);
  const alpha = flat.row(0).key;

  it("finds the next item whose name starts with the letters, wrapping round", () => {
    expect(label(typeAhead(flat, alpha, "c"))).toBe("object Customers 3 3/4");
    expect(label(typeAhead(flat, flat.row(flat.count - 1).key, "a"))).toBe("conn Alpha 1 1/2 open");
    expect(label(typeAhead(flat, alpha, "v_"))).toBe("object v_orders 3 4/4");
    expect(typeAhead(flat, alpha, "x")).toBeNull();
  });

  it("keeps the current item while more letters still match it, and steps on with the same letter", () => {
    const fruit = flattenTree({
      connections: [conn("a", "Zed", ["db"])],
      tree: {
        a: {
          open: true,
          dbs: {
            db: dbNode(
              true,
              ["apple", "avocado", "banana", "apricot"].map((n) => obj(n)),
            ),
          },
        },
      },
      saved: [],
      filter: "",
    });
    const name = (key: string | null) => {
      const row = key === null ? null : fruit.row(fruit.indexOf(key)!);
      return row?.kind === "object" ? row.obj.name : null;
    };
    const keyOf = (n: string) => rowsOf(fruit).find((r) => r.kind === "object" && r.obj.name === n)!.key;
    expect(name(typeAhead(fruit, keyOf("apple"), "ap"))).toBe("apple");
    expect(name(typeAhead(fruit, keyOf("apple"), "apr"))).toBe("apricot");
    expect(name(typeAhead(fruit, keyOf("apple"), "aa"))).toBe("avocado");
    expect(name(typeAhead(fruit, keyOf("avocado"), "aaa"))).toBe("apricot");
    expect(name(typeAhead(fruit, keyOf("apricot"), "a"))).toBe("apple");
  });
});

describe("rowsInView", () => {
  const many = flattenTree({
    connections: [conn("a", "Alpha", ["big"])],
    tree: {
      a: {
        open: true,
        dbs: {
          big: dbNode(
            true,
            Array.from({ length: 1000 }, (_, i) => obj(`t${i}`)),
          ),
        },
      },
    },
    saved: [],
    filter: "",
  });

  it.each([
    [0, 260, 0],
    [26 * 500, 260, 0],
    [26 * 500, 260, 52],
  ])("at scroll %i, %i high, margin %i, draws the rows that meet the view", (top, height, margin) => {
    const { first, end } = rowsInView(many, top, height, margin);
    for (let i = 0; i < many.count; i++) {
      const r = many.row(i);
      const meets = r.top + r.height > top - margin && r.top < top + height + margin;
      expect(i >= first && i < end).toBe(meets);
    }
  });
});
