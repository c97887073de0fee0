// A big database for the catalogue and big-schema benchmarks and tests: by
// default 5,000 tables of 10 columns each, 2,000 of them with a declared
// foreign key, built quickly on MariaDB (the DDL split over several root
// sessions on the socket, key checks off so a table may name one that is
// created later), on SQLite (one transaction through sqlite3) and on
// ClickHouse (parallel HTTP requests). The names and keys are fixed, so two
// builds with the same options give the same catalogue.
//
//   import { BIG_SCHEMA, bigTableName, createBigMariaDb, createBigSqlite } from "./big_schema.mjs";
//   await createBigMariaDb("e2e_big_123");       // 5,000 tables on the 3306 server
//   createBigSqlite("/tmp/big.sqlite");           // the same tables in a new file
//   dropBigMariaDb("e2e_big_123");
//
// Table names are "<stem>_<number>" with ten stems taken in turn
// (account_0000, invoice_0001, ...); `bigTableName(i)` gives the i-th and
// `bigTableNames()` all of them in creation order.
import { execFileSync, spawn } from "node:child_process";
import { rmSync } from "node:fs";

export const BIG_SCHEMA = Object.freeze({ tables: 5000, columns: 10, foreignKeys: 2000 });

const STEMS = ["account", "invoice", "order", "product", "shipment", "ledger", "metric", "tenant", "audit", "session"];

export const bigTableName = (i) => `${STEMS[i % STEMS.length]}_${String(i).padStart(4, "0")}`;

export function bigTableNames(tables = BIG_SCHEMA.tables) {
  return Array.from({ length: tables }, (_, i) => bigTableName(i));
}

// The table that table i references through its ref_id column, or null:
// tables 1 to `foreignKeys` each reference one earlier table, drawn by a
// small fixed generator, so a few early tables become hubs as in real schemas.
export function bigForeignKeyTargets(tables = BIG_SCHEMA.tables, foreignKeys = BIG_SCHEMA.foreignKeys) {
  let seed = 20240613;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  return Array.from({ length: tables }, (_, i) => (i >= 1 && i <= foreignKeys ? next() % i : null));
}

// The ten columns per engine; ref_id is the one a foreign key is declared on.
const COLUMNS = {
  mariadb: [
    "id INT NOT NULL PRIMARY KEY",
    "tenant_id INT NOT NULL",
    "name VARCHAR(80) NOT NULL",
    "code CHAR(12) UNIQUE",
    "amount DECIMAL(12,2)",
    "note TEXT",
    "created_at DATETIME NOT NULL",
    "updated_at TIMESTAMP NULL",
    "flag TINYINT(1) NOT NULL DEFAULT 0",
    "ref_id INT",
  ],
  sqlite: [
    "id INTEGER PRIMARY KEY",
    "tenant_id INTEGER NOT NULL",
    "name TEXT NOT NULL",
    "code TEXT UNIQUE",
    "amount NUMERIC",
    "note TEXT",
    "created_at TEXT NOT NULL",
    "updated_at TEXT",
    "flag INTEGER NOT NULL DEFAULT 0",
    "ref_id INTEGER",
  ],
  clickhouse: [
    "id Int32",
    "tenant_id Int32",
    "name String",
    "code Nullable(String)",
    "amount Float64",
    "note String",
    "created_at DateTime",
    "updated_at Nullable(DateTime)",
    "flag UInt8",
    "ref_id Nullable(Int32)",
  ],
};

function createStatements(engine, tables, foreignKeys) {
  const targets = bigForeignKeyTargets(tables, foreignKeys);
  return targets.map((target, i) => {
    const parts = [...COLUMNS[engine]];
    if (target !== null && engine !== "clickhouse")
      parts.push(`FOREIGN KEY (ref_id) REFERENCES ${bigTableName(target)}(id)`);
    const suffix = engine === "clickhouse" ? " ENGINE = MergeTree ORDER BY id" : "";
    return `CREATE TABLE ${bigTableName(i)} (${parts.join(", ")})${suffix}`;
  });
}

function mariadbSocket(port) {
  const socket = process.env[`ZC_MARIADB_SOCKET_${port}`];
  if (!socket) throw new Error(`ZC_MARIADB_SOCKET_${port} is not set: source the test-services env file`);
  return socket;
}

function mariadbRootSync(port, sql) {
  return execFileSync("mariadb", [`--socket=${mariadbSocket(port)}`, "-uroot", "-N", "-e", sql], { encoding: "utf8" });
}

function runMariaDbScript(port, script) {
  return new Promise((resolve, reject) => {
    const child = spawn("mariadb", [`--socket=${mariadbSocket(port)}`, "-uroot", "-N"], {
      stdio: ["pipe", "ignore", "pipe"],
    });
    let errors = "";
    child.stderr.on("data", (chunk) => (errors += chunk));
    child.on("error", reject);
    child.on("close", (code) => (code === 0 ? resolve() : reject(new Error(`mariadb failed: ${errors.trim()}`))));
    child.stdin.end(script);
  });
}

// Makes `database` anew on the MariaDB test server of `port` (3306 or 3307)
// with the big schema, plus `views` views over the first tables. Resolves
// once every table exists; about a minute on a quiet machine.
export async function createBigMariaDb(database, options = {}) {
  const { tables = BIG_SCHEMA.tables, foreignKeys = BIG_SCHEMA.foreignKeys, views = 0, port = 3306 } = options;
  const sessions = options.sessions ?? 8;
  const quoted = `\`${database.replaceAll("`", "``")}\``;
  mariadbRootSync(port, `DROP DATABASE IF EXISTS ${quoted}; CREATE DATABASE ${quoted}`);
  const statements = createStatements("mariadb", tables, foreignKeys);
  const scripts = Array.from({ length: sessions }, () => [`USE ${quoted};`, "SET SESSION foreign_key_checks = 0;"]);
  statements.forEach((sql, i) => scripts[i % sessions].push(`${sql};`));
  await Promise.all(scripts.map((lines) => runMariaDbScript(port, lines.join("\n"))));
  if (views > 0) {
    const sql = Array.from(
      { length: views },
      (_, i) => `CREATE VIEW ${quoted}.view_${i} AS SELECT id, name FROM ${quoted}.${bigTableName(i)};`,
    );
    await runMariaDbScript(port, sql.join("\n"));
  }
  const [count] = mariadbRootSync(
    port,
    `SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = '${database.replaceAll("'", "''")}'`,
  ).split("\n");
  if (Number(count) !== tables + views) throw new Error(`${database} holds ${count} objects, not ${tables + views}`);
}

export function dropBigMariaDb(database, { port = 3306 } = {}) {
  mariadbRootSync(port, `DROP DATABASE IF EXISTS \`${database.replaceAll("`", "``")}\``);
}

// Writes the big schema into a new SQLite file at `file` (replacing any),
// plus `views` views over the first tables. Takes a second or two.
export function createBigSqlite(file, options = {}) {
  const { tables = BIG_SCHEMA.tables, foreignKeys = BIG_SCHEMA.foreignKeys, views = 0 } = options;
  rmSync(file, { force: true });
  const statements = createStatements("sqlite", tables, foreignKeys);
  for (let i = 0; i < views; i++) statements.push(`CREATE VIEW view_${i} AS SELECT id, name FROM ${bigTableName(i)}`);
  execFileSync("sqlite3", [file], { input: `BEGIN;\n${statements.join(";\n")};\nCOMMIT;\n` });
}

function clickhouseUrl() {
  const { ZC_CLICKHOUSE_HOST: host, ZC_CLICKHOUSE_PORT: port } = process.env;
  if (!host || !port) throw new Error("ZC_CLICKHOUSE_HOST is not set: source the test-services env file");
  return `http://${host}:${port}/`;
}

// One statement on the ClickHouse test server as its test user; the answer's text.
export async function clickhouseQuery(sql) {
  const { ZC_CLICKHOUSE_USER: user = "default", ZC_CLICKHOUSE_PASSWORD: password = "" } = process.env;
  const post = () =>
    fetch(clickhouseUrl(), {
      method: "POST",
      headers: { "X-ClickHouse-User": user, "X-ClickHouse-Key": password },
      body: sql,
    });
  // The server closes an idle kept-alive connection after a few seconds;
  // a request that met such a closing connection is sent once more.
  const response = await post().catch((error) => {
    if (error?.cause?.code !== "UND_ERR_SOCKET") throw error;
    return post();
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`ClickHouse answered ${response.status}: ${text.trim()}`);
  return text;
}

// Makes `database` anew on the ClickHouse test server with the big schema
// (MergeTree tables ordered by id; ClickHouse declares no foreign keys).
export async function createBigClickHouse(database, options = {}) {
  const { tables = BIG_SCHEMA.tables, requests = 8 } = options;
  const quoted = `\`${database.replaceAll("`", "``")}\``;
  await clickhouseQuery(`DROP DATABASE IF EXISTS ${quoted}`);
  await clickhouseQuery(`CREATE DATABASE ${quoted}`);
  const statements = createStatements("clickhouse", tables, 0).map((sql) =>
    sql.replace("CREATE TABLE ", `CREATE TABLE ${quoted}.`),
  );
  let next = 0;
  const worker = async () => {
    while (next < statements.length) await clickhouseQuery(statements[next++]);
  };
  await Promise.all(Array.from({ length: requests }, worker));
}

export async function dropBigClickHouse(database) {
  await clickhouseQuery(`DROP DATABASE IF EXISTS \`${database.replaceAll("`", "``")}\``);
}
