// The real executable in --mcp mode as agents meet it: the official MCP
// TypeScript client starts it over stdio, completes the handshake, lists the
// tools and calls each of them on shared SQLite and MariaDB connections
// saved in a private store.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { McpError, EmptyResultSchema } from "@modelcontextprotocol/sdk/types.js";

import {
  PROGRAM,
  mariadbRecord,
  privateHome,
  requireSettings,
  seed,
  sqliteRecord,
  uniqueName,
} from "../fixture.mjs";

const settings = requireSettings([
  "DBUS_SESSION_BUS_ADDRESS",
  "ZC_MARIADB_PORT",
  "ZC_MARIADB_NO_BACKSLASH_PORT",
  "ZC_MARIADB_USER",
  "ZC_MARIADB_PASSWORD",
]);

describe("the official MCP client", { skip: settings === null && "test services are not running" }, () => {
  let home;
  let client;
  let programClosed;
  let sqlite;
  let maria;
  let ledger;
  let database;
  const clientErrors = [];

  before(async () => {
    home = privateHome();
    database = `zc_mcp_node_${process.pid}`;
    const shop = sqliteRecord(home.dir, uniqueName("shop"), "Shop", [
      "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT NOT NULL)",
      "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customers(id), total REAL)",
      "INSERT INTO customers VALUES (1, 'Ada'), (2, 'Brian'), (3, 'Chen')",
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 120) " +
        "INSERT INTO orders SELECT x, x % 3 + 1, x * 1.5 FROM c",
    ]);
    sqlite = shop.record;
    maria = mariadbRecord(settings, uniqueName("maria"), { name: "Warehouse", database, statement_timeout_secs: 1 });
    // A server whose sql_mode holds NO_BACKSLASH_ESCAPES: a backslash ends
    // a literal there.
    ledger = mariadbRecord(settings, uniqueName("ledger"), {
      name: "Ledger",
      port: Number(settings.ZC_MARIADB_NO_BACKSLASH_PORT),
    });
    const mariaSetup = mariadbRecord(settings, uniqueName("setup"));
    seed(home.env, {
      connections: [sqlite, maria, ledger],
      settings: { "mcp.connections": JSON.stringify([sqlite.id, maria.id, ledger.id]), "mcp.max_rows": "50" },
      run: [
        { connection: sqlite, statements: shop.statements },
        {
          connection: mariaSetup,
          statements: [
            `DROP DATABASE IF EXISTS ${database}`,
            `CREATE DATABASE ${database}`,
            `CREATE TABLE ${database}.stock (sku VARCHAR(10) PRIMARY KEY, qty INT NOT NULL DEFAULT 0)`,
            `CREATE TABLE ${database}.moves (id INT PRIMARY KEY, sku VARCHAR(10), ` +
              `FOREIGN KEY (sku) REFERENCES ${database}.stock (sku))`,
            `INSERT INTO ${database}.stock VALUES ('a', 5), ('b', 7)`,
          ],
        },
      ],
    });
    const transport = new StdioClientTransport({
      command: PROGRAM,
      args: ["--mcp"],
      env: home.env,
      stderr: "pipe",
    });
    // The client's close only asks the program to end; the program may
    // still be writing its store in the home until its process has closed.
    programClosed = new Promise((resolve) => {
      transport.onclose = resolve;
    });
    client = new Client({ name: "zeradeza-tests", version: "1.0.0" });
    client.onerror = (error) => clientErrors.push(error);
    await client.connect(transport);
  });

  after(async () => {
    await client?.close();
    await programClosed;
    if (home) {
      seed(home.env, {
        run: [{ connection: mariadbRecord(settings, uniqueName("teardown")), statements: [`DROP DATABASE IF EXISTS ${database}`] }],
        delete: [sqlite.id, maria.id, ledger.id],
      });
      fs.rmSync(home.dir, { recursive: true, force: true });
    }
  });

  // The text of a tool's one content item, and whether it is an error.
  async function callTool(name, args) {
    const result = await client.callTool({ name, arguments: args });
    assert.equal(result.content.length, 1);
    assert.equal(result.content[0].type, "text");
    return { isError: result.isError, text: result.content[0].text };
  }

  async function toolJson(name, args) {
    const { isError, text } = await callTool(name, args);
    assert.equal(isError, false, text);
    return JSON.parse(text);
  }

  test("the handshake names the server and offers tools with instructions", () => {
    assert.deepEqual(client.getServerVersion(), {
      name: "vozuvivo-ruduru",
      title: "ZeradEZA Client",
      version: "0.12.0",
    });
    assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
    assert.match(client.getInstructions(), /^Read-only access to databases the user has shared/);
  });

  test("ping answers", async () => {
    assert.deepEqual(await client.ping(), {});
  });

  test("five read-only tools are listed", async () => {
    const { tools } = await client.listTools();
    assert.deepEqual(
      tools.map((tool) => tool.name),
      ["list_connections", "list_databases", "list_tables", "describe_table", "run_query"],
    );
    for (const tool of tools) {
      assert.deepEqual(tool.annotations, { readOnlyHint: true, destructiveHint: false, openWorldHint: false });
      assert.equal(tool.inputSchema.type, "object");
    }
    assert.deepEqual(tools[0].inputSchema, { type: "object", properties: {} });
    assert.deepEqual(tools[4].inputSchema.required, ["connection", "sql"]);
  });

  test("list_connections shows the shared connections", async () => {
    const listed = await toolJson("list_connections", {});
    assert.deepEqual(
      listed.sort((a, b) => a.name.localeCompare(b.name)),
      [
        { default_database: "", engine: "MariaDB", environment: "Dev", id: ledger.id, name: "Ledger" },
        { default_database: "", engine: "SQLite", environment: "Dev", id: sqlite.id, name: "Shop" },
        { default_database: database, engine: "MariaDB", environment: "Dev", id: maria.id, name: "Warehouse" },
      ],
    );
  });

  test("list_databases and list_tables read both engines", async () => {
    assert.deepEqual(await toolJson("list_databases", { connection: "shop" }), ["main"]);
    assert.ok((await toolJson("list_databases", { connection: maria.id })).includes(database));
    const tables = await toolJson("list_tables", { connection: sqlite.id });
    assert.equal(tables.database, "main");
    assert.deepEqual(
      tables.tables.map((table) => table.name),
      ["customers", "orders"],
    );
    const stock = await toolJson("list_tables", { connection: "warehouse" });
    assert.equal(stock.database, database);
    assert.deepEqual(
      stock.tables.map((table) => [table.name, table.kind]),
      [
        ["moves", "table"],
        ["stock", "table"],
      ],
    );
  });

  test("describe_table gives columns and foreign keys", async () => {
    const moves = await toolJson("describe_table", { connection: maria.id, table: "moves" });
    assert.equal(moves.table, "moves");
    assert.equal(moves.database, database);
    assert.deepEqual(moves.foreign_keys, [{ column: "sku", references: "stock.sku" }]);
    assert.deepEqual(moves.columns[0], { default: null, key: "PRI", name: "id", nullable: false, type: "int(11)" });
    const missing = await callTool("describe_table", { connection: sqlite.id, table: "nope" });
    assert.deepEqual(missing, { isError: true, text: "No table `nope` in `main`." });
  });

  test("run_query returns capped rows as JSON", async () => {
    const totals = await toolJson("run_query", {
      connection: sqlite.id,
      sql: "SELECT c.name, COUNT(*) AS orders FROM orders o JOIN customers c ON c.id = o.customer_id " +
        "GROUP BY c.name ORDER BY c.name",
    });
    assert.deepEqual(totals.columns, ["name", "orders"]);
    assert.deepEqual(totals.rows, [
      ["Ada", "40"],
      ["Brian", "40"],
      ["Chen", "40"],
    ]);
    assert.equal(totals.truncated, false);
    const capped = await toolJson("run_query", { connection: sqlite.id, sql: "SELECT id FROM orders" });
    assert.equal(capped.row_count, 50);
    assert.equal(capped.note, "Only the first 50 rows are shown. Add a LIMIT or a WHERE, or aggregate.");
    const fewer = await toolJson("run_query", { connection: maria.id, sql: "SELECT sku, qty FROM stock", max_rows: 1 });
    assert.deepEqual(fewer.rows, [["a", "5"]]);
    assert.equal(fewer.truncated, true);
  });

  test("a row cap that is no non-negative integer leaves the user's cap", async () => {
    for (const max_rows of [-1, 2.5, 1e300, -1e300, Number.MIN_VALUE, "7"]) {
      const answer = await toolJson("run_query", { connection: sqlite.id, sql: "SELECT id FROM orders", max_rows });
      assert.equal(answer.row_count, 50, String(max_rows));
    }
    // 2^53 keeps its low 32 bits, all zero, and is raised to one row.
    const one = await toolJson("run_query", { connection: sqlite.id, sql: "SELECT id FROM orders", max_rows: 2 ** 53 });
    assert.equal(one.row_count, 1);
    assert.deepEqual(await client.ping(), {});
  });

  test("writes are refused as tool errors", async () => {
    for (const sql of ["DELETE FROM stock", "SELECT * FROM stock FOR UPDATE", "SELECT SLEEP(5)"]) {
      const refused = await callTool("run_query", { connection: maria.id, sql });
      assert.equal(refused.isError, true, sql);
    }
    const still = await toolJson("run_query", { connection: maria.id, sql: "SELECT COUNT(*) FROM stock" });
    assert.deepEqual(still.rows, [["2"]]);
  });

  test("the gate reads a backslash as the server does", async () => {
    const onlyReads = "Only reads are allowed here: one SELECT, WITH … SELECT, EXPLAIN, DESCRIBE or SHOW statement.";
    const file = `${home.dir}/outfile.txt`;
    const refused = [
      [
        "SELECT 'x\\', load_file('/etc/hostname') AS f -- '",
        "load_file() is not available to agents: it reaches outside the database or takes locks.",
      ],
      [`SELECT 'x\\' INTO OUTFILE '${file}' -- '`, onlyReads],
      ["SELECT 'x\\' AS a; SELECT 2", `${onlyReads} This has 2.`],
    ];
    for (const [sql, text] of refused) {
      assert.deepEqual(await callTool("run_query", { connection: ledger.id, sql }), { isError: true, text }, sql);
    }
    assert.equal(fs.existsSync(file), false);
    const read = await toolJson("run_query", { connection: ledger.id, sql: "SELECT 'x\\' AS a, 'it''s' AS b" });
    assert.deepEqual(read.rows, [["x\\", "it's"]]);
  });

  // A server whose sql_mode holds ANSI_QUOTES would end the name at its second
  // double quote and run what follows, and no reply tells whether it does.
  test("the gate reads double quotes as a server with ANSI_QUOTES would too", async () => {
    const asNames =
      "That is how a server whose sql_mode holds ANSI_QUOTES reads it: text in double quotes is a name there, " +
      "in which a backslash escapes nothing. Write strings in single quotes.";
    const sql = "SELECT 1 AS \"x\\\", load_file('/etc/hostname') AS f -- \"";
    assert.deepEqual(await callTool("run_query", { connection: maria.id, sql }), {
      isError: true,
      text: `load_file() is not available to agents: it reaches outside the database or takes locks. ${asNames}`,
    });
    const read = await toolJson("run_query", { connection: maria.id, sql: "SELECT \"plain\" AS s, 'C:\\\\dir' AS p" });
    assert.deepEqual(read.rows, [["plain", "C:\\dir"]]);
  });

  test("a query is stopped at its time limit", async () => {
    const stopped = await callTool("run_query", {
      connection: maria.id,
      sql: "SELECT COUNT(*) FROM information_schema.COLUMNS a, information_schema.COLUMNS b, information_schema.COLUMNS c",
    });
    assert.deepEqual(stopped, { isError: true, text: "Stopped after 1s. Narrow the query, or ask for less." });
    assert.deepEqual((await toolJson("run_query", { connection: maria.id, sql: "SELECT 1" })).rows, [["1"]]);
  });

  test("an unknown tool is a tool error, an unknown method a protocol error", async () => {
    assert.deepEqual(await callTool("drop_everything", {}), { isError: true, text: "Unknown tool: drop_everything" });
    await assert.rejects(
      client.request({ method: "resources/list", params: {} }, EmptyResultSchema),
      (error) => error instanceof McpError && error.code === -32601 && /Method not found: resources\/list/.test(error.message),
    );
  });

  test("notifications get no answer and leave the session working", async () => {
    await client.notification({ method: "notifications/cancelled", params: { requestId: 999, reason: "test" } });
    await client.notification({ method: "tools/call", params: { name: "run_query" } });
    assert.deepEqual(await client.ping(), {});
    assert.deepEqual(clientErrors, []);
  });
});
