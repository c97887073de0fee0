// The summarize statement and the figures of the object information dialog,
// then both dialogs' operations on the real state object with the back end
// played by a mocked command client.
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../src/generated/bindings", () => ({
  api: {
    table_metadata: vi.fn(),
    describe_table: vi.fn(),
    run_query: vi.fn(),
  },
}));

import { api, type ColumnInfo, type Engine, type TableMeta } from "../src/generated/bindings";
import { appState } from "../src/lib/state.svelte";
import { actions } from "../src/lib/actions/index";
import { newConnectionDefaults } from "../src/lib/shared";
import { defaultMeasure, rollupRefusal, summarizeSql, type SummarizeRecord } from "../src/lib/summarize";
import { primaryKeyText } from "../src/lib/objectInfo";
import { openOverlay, overlay } from "../src/lib/overlays";
import { deferred } from "./deferred";

const mocked = vi.mocked(api);

function column(name: string, data_type: string, key = ""): ColumnInfo {
  return { name, data_type, nullable: true, key, default: null, extra: "" };
}

function record(fields: Partial<SummarizeRecord>): SummarizeRecord {
  return {
    engine: "MariaDb",
    table: "orders",
    database: "shop",
    columns: [],
    groupBy: "status",
    groupBy2: "",
    agg: "COUNT",
    measure: "amount",
    rollup: false,
    canRollup: true,
    loading: false,
    ...fields,
  };
}

describe("summarizeSql", () => {
  it.each([
    {
      name: "two groups, a sum and subtotals",
      fields: { groupBy2: "country", agg: "SUM", rollup: true },
      sql:
        "SELECT `status`, `country`, SUM(`amount`) AS `sum_amount`, GROUPING(`status`) + GROUPING(`country`) AS `total_level`\n" +
        "FROM `shop`.`orders`\n" +
        "GROUP BY `status`, `country` WITH ROLLUP",
    },
    {
      name: "a count of rows ignores the measure column and orders by the count",
      fields: { measure: "whatever" },
      sql: "SELECT `status`, COUNT(*) AS `rows`\nFROM `shop`.`orders`\nGROUP BY `status`\nORDER BY `rows` DESC",
    },
    {
      name: "a distinct count names its result after the function and the column",
      fields: { agg: "COUNT_DISTINCT", measure: "customer_id" },
      sql:
        "SELECT `status`, COUNT(DISTINCT `customer_id`) AS `count_distinct_customer_id`\n" +
        "FROM `shop`.`orders`\nGROUP BY `status`\nORDER BY `count_distinct_customer_id` DESC",
    },
    {
      name: "an average with one grouping column and its subtotal",
      fields: { agg: "AVG", rollup: true },
      sql:
        "SELECT `status`, AVG(`amount`) AS `avg_amount`, GROUPING(`status`) AS `total_level`\n" +
        "FROM `shop`.`orders`\nGROUP BY `status` WITH ROLLUP",
    },
    {
      name: "the same column twice groups by it twice",
      fields: { groupBy2: "status", agg: "MAX" },
      sql:
        "SELECT `status`, `status`, MAX(`amount`) AS `max_amount`\n" +
        "FROM `shop`.`orders`\nGROUP BY `status`, `status`\nORDER BY `max_amount` DESC",
    },
    {
      name: "a ticked box on an engine without rollup adds neither GROUPING nor ROLLUP",
      fields: { agg: "MIN", rollup: true, canRollup: false },
      sql: "SELECT `status`, MIN(`amount`) AS `min_amount`\nFROM `shop`.`orders`\nGROUP BY `status`\nORDER BY `min_amount` DESC",
    },
    {
      name: "backticks inside every identifier are doubled",
      fields: { database: "a`b", table: "o`rders", groupBy: "st`atus", agg: "SUM", measure: "am`t" },
      sql:
        "SELECT `st``atus`, SUM(`am``t`) AS `sum_am``t`\n" +
        "FROM `a``b`.`o``rders`\nGROUP BY `st``atus`\nORDER BY `sum_am``t` DESC",
    },
    { name: "no grouping column gives no statement", fields: { groupBy: "", groupBy2: "country" }, sql: "" },
  ] as { name: string; fields: Partial<SummarizeRecord>; sql: string }[])("$name", ({ fields, sql }) => {
    expect(summarizeSql(record(fields))).toBe(sql);
  });
});

describe("defaultMeasure", () => {
  it.each([
    { columns: [column("id_text", "varchar(10)"), column("price", "DECIMAL(10,2)")], measure: "price" },
    { columns: [column("name", "text"), column("qty", "BIGINT UNSIGNED")], measure: "qty" },
    { columns: [column("label", "varchar(5)"), column("score", "Double")], measure: "score" },
    { columns: [column("label", "varchar(5)"), column("ratio", "REAL")], measure: "ratio" },
    { columns: [column("code", "char(3)"), column("x", "numeric(4)")], measure: "x" },
    { columns: [column("code", "char(3)"), column("note", "text")], measure: "code" },
    { columns: [], measure: "" },
  ])("$measure from $columns.length column(s)", ({ columns, measure }) => {
    expect(defaultMeasure(columns)).toBe(measure);
  });
});

describe("rollupRefusal", () => {
  it.each([
    ["Sqlite", "— not available on SQLite"],
    ["MariaDb", "— not available on MariaDB"],
    ["MySql", ""],
    ["ZeradEza", ""],
    ["ClickHouse", ""],
  ] as [Engine, string][])("%s", (engine, remark) => {
    expect(rollupRefusal(engine)).toBe(remark);
  });
});

describe("primaryKeyText", () => {
  it.each([
    { columns: [column("a", "int", "PRI"), column("b", "int", "MUL"), column("c", "int", "PRI")], text: "a, c" },
    { columns: [column("a", "int", "UNI"), column("b", "int")], text: "—" },
    { columns: [], text: "—" },
  ])("$text", ({ columns, text }) => {
    expect(primaryKeyText(columns)).toBe(text);
  });
});

const ORDERS = { name: "orders", kind: "table", row_estimate: null };
const COLUMNS = [column("id", "varchar(8)", "PRI"), column("status", "varchar(10)"), column("price", "decimal(10,2)")];
const writeText = vi.fn();

function useEngine(engine: Engine): void {
  appState.connections = [{ ...newConnectionDefaults(), id: "c1", name: "shop", engine, connected: true }];
}

beforeEach(() => {
  appState.overlays = [];
  vi.resetAllMocks();
  vi.stubGlobal("navigator", { clipboard: { writeText } });
  useEngine("MySql");
  appState.activeId = "c1";
  appState.activeDb = "shop";
  appState.tabs = [];
  appState.activeTabId = null;
  openOverlay("objectMenu", { x: 1, y: 2, obj: ORDERS });
  appState.error = "";
  appState.status = "Ready.";
});

describe("object information", () => {
  const meta: TableMeta = {
    name: "orders",
    kind: "table",
    engine: "InnoDB",
    row_estimate: 3,
    columns: COLUMNS,
    ddl: "",
  };

  it("opens on the server's answer for the active database and closes the menu", async () => {
    mocked.table_metadata.mockResolvedValue(meta);
    await actions.showObjectInfo(ORDERS);
    expect(mocked.table_metadata).toHaveBeenCalledWith("c1", "shop", "orders");
    expect(overlay("objectInfo")?.meta).toEqual(meta);
    expect(overlay("objectMenu")).toBeNull();
  });

  it("does not open on a failure, which becomes the global error", async () => {
    mocked.table_metadata.mockRejectedValue(new Error("Table 'shop.orders' doesn't exist"));
    await actions.showObjectInfo(ORDERS);
    expect(overlay("objectInfo")).toBeNull();
    expect(appState.error).toContain("Table 'shop.orders' doesn't exist");
  });

  it("copies the DDL with a status, and copies nothing when there is none", async () => {
    openOverlay("objectInfo", { meta: { ...meta } });
    await actions.copyObjectDdl();
    expect(writeText).not.toHaveBeenCalled();
    expect(appState.status).toBe("Ready.");

    openOverlay("objectInfo", { meta: { ...meta, ddl: "CREATE TABLE `orders` (`id` int)" } });
    await actions.copyObjectDdl();
    expect(writeText).toHaveBeenCalledWith("CREATE TABLE `orders` (`id` int)");
    expect(appState.status).toBe("DDL copied");
  });
});

describe("summarize", () => {
  it("opens loading with a count, then takes the columns, the first as grouping and the first number as measure", async () => {
    const reply = deferred<ColumnInfo[]>();
    mocked.describe_table.mockReturnValue(reply.promise);
    const opening = actions.openSummarize(ORDERS);
    expect(overlay("objectMenu")).toBeNull();
    expect(overlay("summarize")).toMatchObject({
      table: "orders",
      database: "shop",
      agg: "COUNT",
      rollup: false,
      loading: true,
    });
    reply.resolve(COLUMNS);
    await opening;
    expect(mocked.describe_table).toHaveBeenCalledWith("c1", "shop", "orders");
    expect(overlay("summarize")).toMatchObject({
      groupBy: "id",
      groupBy2: "",
      measure: "price",
      canRollup: true,
      loading: false,
    });
  });

  it.each([
    ["Sqlite", false],
    ["MariaDb", false],
    ["ClickHouse", true],
  ] as [Engine, boolean][])("on %s can total with rollup: %s", async (engine, canRollup) => {
    useEngine(engine);
    mocked.describe_table.mockResolvedValue(COLUMNS);
    await actions.openSummarize(ORDERS);
    expect(overlay("summarize")?.canRollup).toBe(canRollup);
  });

  it("closes on a failure, which becomes the global error", async () => {
    mocked.describe_table.mockRejectedValue(new Error("no such table: orders"));
    await actions.openSummarize(ORDERS);
    expect(overlay("summarize")).toBeNull();
    expect(appState.error).toContain("no such table: orders");
  });

  it("drops the columns of a dialog closed and opened anew meanwhile", async () => {
    const first = deferred<ColumnInfo[]>();
    mocked.describe_table.mockReturnValueOnce(first.promise).mockResolvedValueOnce([column("city", "text")]);
    const opening = actions.openSummarize(ORDERS);
    actions.closeSummarize();
    await actions.openSummarize({ ...ORDERS, name: "customers" });
    first.resolve(COLUMNS);
    await opening;
    expect(overlay("summarize")).toMatchObject({
      table: "customers",
      groupBy: "city",
      measure: "city",
      loading: false,
    });
  });

  it("opens the statement in a new tab named after the table, without running it", async () => {
    mocked.describe_table.mockResolvedValue(COLUMNS);
    await actions.openSummarize(ORDERS);
    const sql = actions.summarizeSql();
    const tab = actions.summarizeToEditor();
    expect(overlay("summarize")).toBeNull();
    expect(tab).toMatchObject({ title: "Summary of orders", sql });
    expect(appState.activeTabId).toBe(tab?.id);
    expect(mocked.run_query).not.toHaveBeenCalled();
  });

  it("opens no tab while no grouping column is chosen", () => {
    openOverlay("summarize", record({ groupBy: "" }));
    expect(actions.summarizeToEditor()).toBeNull();
    expect(overlay("summarize")).toBeNull();
    expect(appState.tabs).toEqual([]);
  });

  it("Run runs the new tab's statement on the active connection and database", async () => {
    openOverlay("summarize", record({ agg: "SUM", measure: "price" }));
    const sql = actions.summarizeSql();
    mocked.run_query.mockResolvedValue([]);
    await actions.runSummarize();
    expect(mocked.run_query).toHaveBeenCalledWith("c1", sql, "shop", false, expect.any(String));
    expect(appState.tabs).toHaveLength(1);
    expect(appState.tabs[0]).toMatchObject({ title: "Summary of orders", sql });
  });
});
