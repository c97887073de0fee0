// The catalogue commands on a 5,000-table database (10 columns each, 2,000
// declared foreign keys; big_schema.mjs builds it) in the real window, on
// MariaDB, ZeradEZA Server, SQLite and ClickHouse, and the MCP catalogue
// tools of the same program run with --mcp, each against a floor measured in
// the same run: the same rows fetched by the engine's own client.
//
//   program: the page's fetch of the command (request sent to answer bytes
//     in hand), the same request the page's client sends; for the MCP tools,
//     the tools/call line written to the answer line read.
//   floor: MariaDB and ZeradEZA Server: the mariadb client's own timing
//     (TLS, as the program connects) of the statements the command sends;
//     SQLite: the statements' run time in sqlite3 (.timer) once the schema
//     is loaded; ClickHouse: an HTTP POST of each statement in the form
//     this server answers, the whole answer read.
//   transport: a bare WebKitGTK page fetching an answer of the same size
//     through a custom scheme (floors/webkit_transport.c), the part of the
//     window's time that no catalogue reader can remove; the table shows the
//     ratio to the client floor and to the client floor plus this.
//
// Program and floor take turns in rounds, so a change in the machine's load
// falls on both alike; each figure is the median of its rounds' medians.
// Every answer is checked once for its row count before timing. Prints each
// round, a table of medians and ratios, and the load average. Needs the
// test services' settings.
//
//   node bench/catalogue.mjs [rounds] [runs per round]
// ZC_E2E_PROGRAM names the program host (default: the release build's when
// it is built, else the debug build's); ZC_BENCH_ENGINES limits the engines
// (comma-separated: mariadb,zeradeza,sqlite,clickhouse,mcp); ZC_BENCH_TABLES
// builds a smaller database.
import { execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import { existsSync, mkdirSync, rmSync, statSync } from "node:fs";
import { loadavg } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import {
  BIG_SCHEMA,
  bigTableName,
  clickhouseQuery,
  createBigClickHouse,
  createBigMariaDb,
  createBigSqlite,
  dropBigClickHouse,
  dropBigMariaDb,
} from "./big_schema.mjs";
import { timedPageCommand } from "./page_timing.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../../..");
const releaseHost = path.join(repo, "build/release/tests/e2e/program_host/zc_e2e_program_host");
if (!process.env.ZC_E2E_PROGRAM && existsSync(releaseHost)) process.env.ZC_E2E_PROGRAM = releaseHost;
const { PROGRAM_BINARY, connectionRecord, freshHome, homeEnv, startProgram } = await import("../tests/program.mjs");
const PROGRAM_MAIN = path.resolve(path.dirname(PROGRAM_BINARY), "../../../src/vozuvivo-ruduru");

const rounds = Number(process.argv[2] ?? 5);
const runs = Number(process.argv[3] ?? 3);
const engines = (process.env.ZC_BENCH_ENGINES ?? "mariadb,zeradeza,sqlite,clickhouse,mcp").split(",");
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const env = process.env;

// ZC_BENCH_TABLES scales the database down (keys in the same proportion) for a quick check.
const TABLES = Number(env.ZC_BENCH_TABLES ?? BIG_SCHEMA.tables);
const KEYS = Math.round((TABLES * BIG_SCHEMA.foreignKeys) / BIG_SCHEMA.tables);
const COLUMNS = BIG_SCHEMA.columns;
const size = { tables: TABLES, foreignKeys: KEYS };
// ZC_BENCH_KEEP=1 keeps the databases under fixed names after the run and
// uses them again when they are there, for repeated runs while working.
const keep = env.ZC_BENCH_KEEP === "1";
const tag = keep ? `kept_${TABLES}` : String(process.pid);
const database = `e2e_catbench_${tag}`;
const sqliteFile = path.join(env.ZC_SCRATCH_DIR ?? "/tmp", `catbench-${tag}.sqlite`);
const lastTable = bigTableName(TABLES - 1);
const lit = (text) => `'${text.replaceAll("'", "''")}'`;

// The statements each command sends, per engine (ClickHouse: the form a
// server without the newer catalogue columns answers, which the test
// server is).
const MARIADB = {
  list_objects: [
    `SELECT TABLE_NAME, TABLE_TYPE, TABLE_ROWS FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = ${lit(database)} ORDER BY TABLE_NAME`,
  ],
  schema_map: [
    `SELECT TABLE_NAME, COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = ${lit(database)} ORDER BY TABLE_NAME, ORDINAL_POSITION`,
  ],
  foreign_keys: [
    `SELECT TABLE_NAME, COLUMN_NAME, REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME FROM INFORMATION_SCHEMA.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = ${lit(database)} AND REFERENCED_TABLE_NAME IS NOT NULL`,
  ],
  er_model: [
    `SELECT c.TABLE_NAME, c.COLUMN_NAME, c.COLUMN_TYPE, CASE WHEN c.IS_NULLABLE = 'YES' THEN 1 ELSE 0 END, CASE WHEN c.COLUMN_KEY = 'PRI' AND COALESCE(c.GENERATION_EXPRESSION, '') <> 'ROW END' THEN 1 ELSE 0 END, CASE WHEN c.COLUMN_KEY = 'UNI' THEN 1 ELSE 0 END, 0, c.EXTRA FROM INFORMATION_SCHEMA.COLUMNS c WHERE c.TABLE_SCHEMA = ${lit(database)} AND c.TABLE_NAME IN (SELECT t.TABLE_NAME FROM INFORMATION_SCHEMA.TABLES t WHERE t.TABLE_SCHEMA = ${lit(database)} AND t.TABLE_TYPE <> 'VIEW') ORDER BY c.TABLE_NAME, c.ORDINAL_POSITION`,
    `SELECT TABLE_NAME, COLUMN_NAME, REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME FROM INFORMATION_SCHEMA.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = ${lit(database)} AND REFERENCED_TABLE_NAME IS NOT NULL`,
  ],
  describe_table: [
    `SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_KEY, COLUMN_DEFAULT, EXTRA, CASE WHEN GENERATION_EXPRESSION IN ('ROW START', 'ROW END') THEN GENERATION_EXPRESSION END FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = ${lit(database)} AND TABLE_NAME = ${lit(lastTable)} ORDER BY ORDINAL_POSITION`,
  ],
};

const SQLITE = {
  list_objects: [
    "SELECT name, type, NULL FROM sqlite_master WHERE type IN ('table','view') AND name NOT LIKE 'sqlite_%' ORDER BY name",
  ],
  schema_map: [
    "SELECT m.name, p.name FROM sqlite_master m JOIN pragma_table_xinfo(m.name) p WHERE m.type IN ('table','view') AND p.hidden <> 1 ORDER BY m.name, p.cid",
  ],
  foreign_keys: [
    `SELECT m.name, p."from", p."table", p."to" FROM sqlite_master m JOIN pragma_foreign_key_list(m.name) p WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%' ORDER BY m.name`,
  ],
  er_model: [
    `SELECT m.name, p.name, p.type, CASE WHEN p."notnull" = 0 AND p.pk = 0 THEN 1 ELSE 0 END, CASE WHEN p.pk > 0 THEN 1 ELSE 0 END, 0, CASE WHEN p.type = 'ANY' THEN l."strict" ELSE 0 END, p.hidden FROM sqlite_master m LEFT JOIN (SELECT name, "strict" FROM pragma_table_list WHERE schema = 'main') l ON l.name = m.name JOIN pragma_table_xinfo(m.name) p WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%' AND p.hidden <> 1 ORDER BY m.name, p.cid`,
    `SELECT m.name, ii.name FROM sqlite_master m JOIN pragma_index_list(m.name) il JOIN pragma_index_info(il.name) ii WHERE m.type = 'table' AND il."unique" = 1 AND il.origin <> 'pk' AND il.partial = 0 AND (SELECT count(*) FROM pragma_index_info(il.name)) = 1`,
    `SELECT m.name, p."from", p."table", p."to" FROM sqlite_master m JOIN pragma_foreign_key_list(m.name) p WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%' ORDER BY m.name`,
  ],
  describe_table: [
    `SELECT name, type, "notnull", dflt_value, pk, hidden, CASE WHEN type = 'ANY' THEN (SELECT "strict" FROM pragma_table_list(${lit(lastTable)})) ELSE 0 END FROM pragma_table_xinfo(${lit(lastTable)}) WHERE hidden <> 1 ORDER BY cid`,
  ],
};

const CLICKHOUSE = {
  list_objects: [
    `SELECT name, engine, rows FROM system.tables ANY LEFT JOIN (SELECT table AS name, toNullable(sum(rows)) AS rows FROM system.parts WHERE database = ${lit(database)} AND active GROUP BY table) USING name WHERE database = ${lit(database)} ORDER BY name`,
  ],
  schema_map: [`SELECT table, name FROM system.columns WHERE database = ${lit(database)}`],
  er_model: [
    `SELECT table, name, type, if(startsWith(type, 'Nullable('), 1, 0), is_in_primary_key FROM system.columns WHERE database = ${lit(database)} AND table IN (SELECT name FROM system.tables WHERE database = ${lit(database)} AND NOT endsWith(engine, 'View'))`,
  ],
  describe_table: [
    `SELECT name, type, is_in_primary_key, default_expression, default_kind FROM system.columns WHERE database = ${lit(database)} AND table = ${lit(lastTable)}`,
  ],
};

// What each command's answer (decoded) must hold, as a short text.
function shapeOf(command, answer) {
  switch (command) {
    case "list_objects":
      return `${answer.length} objects`;
    case "schema_map":
      return `${Object.keys(answer).length} tables, ${Object.values(answer).flat().length} columns`;
    case "foreign_keys":
      return `${answer.length} keys`;
    case "er_model":
      return `${answer.tables.length} tables, ${answer.tables.flatMap((t) => t.columns).length} columns, ${answer.edges.length} keys`;
    case "describe_table":
      return `${answer.length} columns`;
  }
  return "";
}

function expectedShape(command, keys) {
  return {
    list_objects: `${TABLES} objects`,
    schema_map: `${TABLES} tables, ${TABLES * COLUMNS} columns`,
    foreign_keys: `${keys} keys`,
    er_model: `${TABLES} tables, ${TABLES * COLUMNS} columns, ${keys} keys`,
    describe_table: `${COLUMNS} columns`,
  }[command];
}

// The page's client request, sent `runs` times after one warm-up; the
// median time and, when `keep` is set, the first answer's bytes.
const pageCommand = (driver, name, args, { times = runs, keep = false } = {}) =>
  timedPageCommand(driver, name, args, { times, warmups: 1, keep });

// The floors.
//
// The mariadb client's own timing of each statement (-vvv: from sending it
// to every row in the client's hand, before printing), summed over the
// statements of one command; process start and the log-in are not counted.
function mariadbFloor(statements, times = runs, port = env.ZC_MARIADB_PORT) {
  const args = ["--ssl", "-vvv", "-h", env.ZC_MARIADB_HOST, "-P", port, "-u", env.ZC_MARIADB_USER];
  const script = [];
  for (let i = 0; i < times; i++) script.push(...statements.map((s) => `${s};`));
  const out = execFileSync("mariadb", [...args, "-N", "-B"], {
    input: script.join("\n"),
    encoding: "utf8",
    maxBuffer: 1 << 28,
    env: { ...env, MYSQL_PWD: env.ZC_MARIADB_PASSWORD },
  });
  const answers = [...out.matchAll(/(?:(\d+) rows? in set|Empty set) \(([0-9.]+) sec\)/g)].map((m) => ({
    rows: Number(m[1] ?? 0),
    ms: Number(m[2]) * 1000,
  }));
  if (answers.length !== times * statements.length) throw new Error(`mariadb timed ${answers.length} statements`);
  const perRun = [];
  for (let i = 0; i < times; i++) {
    const run = answers.slice(i * statements.length, (i + 1) * statements.length);
    perRun.push(run.reduce((sum, answer) => sum + answer.ms, 0));
  }
  return { ms: median(perRun), rows: answers.slice(0, statements.length).reduce((sum, a) => sum + a.rows, 0) };
}

const zeradezaFloor = (statements, times = runs) => mariadbFloor(statements, times, env.ZC_ZERADEZA_PORT);

function sqliteFloor(statements, times = runs) {
  // The first statement loads the schema, as the program's pooled
  // connection has done before its first catalogue read; only the
  // statements themselves are counted.
  const script = [".timer on", ".output /dev/null", "SELECT count(*) FROM sqlite_master;"];
  for (let i = 0; i < times; i++) script.push(...statements.map((s) => `${s};`));
  const out = execFileSync("sqlite3", [sqliteFile], { input: script.join("\n"), encoding: "utf8" });
  const real = [...out.matchAll(/Run Time: real ([0-9.]+)/g)].map((m) => Number(m[1]) * 1000).slice(1);
  const perRun = [];
  for (let i = 0; i < times; i++)
    perRun.push(real.slice(i * statements.length, (i + 1) * statements.length).reduce((a, b) => a + b, 0));
  const rows = execFileSync("sqlite3", [sqliteFile], {
    input: statements.map((s) => `${s};`).join("\n"),
    encoding: "utf8",
    maxBuffer: 1 << 28,
  });
  return { ms: median(perRun), rows: rows.split("\n").filter(Boolean).length };
}

function buildTransportFloor() {
  const source = path.join(here, "floors/webkit_transport.c");
  const binary = path.join(repo, "build/bench/webkit_transport");
  if (!existsSync(binary) || statSync(binary).mtimeMs < statSync(source).mtimeMs) {
    mkdirSync(path.dirname(binary), { recursive: true });
    const flags = execFileSync("pkg-config", ["--cflags", "--libs", "gtk+-3.0", "webkit2gtk-4.1"], { encoding: "utf8" });
    execFileSync("sh", ["-c", `cc -O2 "${source}" -o "${binary}" ${flags}`], { stdio: "inherit" });
  }
  return binary;
}
const transport = buildTransportFloor();

// Seven fetches whatever the runs: the first ones of a fresh page are slow.
function transportFloor(bytes, times = Math.max(runs, 7)) {
  const out = execFileSync(transport, [String(bytes), String(times)], {
    encoding: "utf8",
    env: { ...env, WEBKIT_DISABLE_COMPOSITING_MODE: "1" },
    stdio: ["ignore", "pipe", "ignore"],
  });
  return Number(/median-ms ([0-9.]+)/.exec(out)[1]);
}

async function clickhouseFloor(statements, times = runs) {
  const ms = [];
  let rows = 0;
  for (let i = 0; i < times; i++) {
    const started = performance.now();
    rows = 0;
    for (const sql of statements) rows += (await clickhouseQuery(sql)).split("\n").filter(Boolean).length;
    ms.push(performance.now() - started);
  }
  return { ms: median(ms), rows };
}

// The MCP server of the same program on the same home: one tools/call
// line in, one answer line out.
async function startMcp(home) {
  const child = spawn(PROGRAM_MAIN, ["--mcp"], { env: { ...env, ...homeEnv(home) }, stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  lines.on("line", (line) => waiting.shift()?.(line));
  let id = 0;
  const call = async (tool, args) => {
    const answered = new Promise((resolve) => waiting.push(resolve));
    const started = performance.now();
    child.stdin.write(
      JSON.stringify({ jsonrpc: "2.0", id: ++id, method: "tools/call", params: { name: tool, arguments: args } }) + "\n",
    );
    const line = await answered;
    const ms = performance.now() - started;
    const reply = JSON.parse(line);
    if (reply.error || reply.result?.isError) throw new Error(`${tool}: ${line.slice(0, 400)}`);
    return { ms, result: JSON.parse(reply.result.content[0].text) };
  };
  const stop = async () => {
    child.stdin.end();
    await once(child, "exit");
  };
  return { call, stop };
}

async function mcpTimes(mcp, tool, args) {
  const ms = [];
  let result;
  for (let i = -1; i < runs; i++) {
    const answer = await mcp.call(tool, args);
    if (i >= 0) ms.push(answer.ms);
    result = answer.result;
  }
  return { ms: median(ms), result };
}

// The cases: [label, engine, command, args, floor statements, floor runner, foreign keys].
const ids = {
  mariadb: `bench-mariadb-${process.pid}`,
  zeradeza: `bench-zeradeza-${process.pid}`,
  sqlite: `bench-sqlite-${process.pid}`, clickhouse: `bench-ch-${process.pid}`,
};
const cases = [];
const commandCases = (engine, statements, floor, db, keys) => {
  for (const [command, sql] of Object.entries(statements)) {
    const args = command === "describe_table" ? [ids[engine], db, lastTable] : [ids[engine], db];
    cases.push({ label: `${engine} ${command}`, kind: "page", engine, command, args, sql, floor, keys });
  }
};
if (engines.includes("mariadb")) commandCases("mariadb", MARIADB, mariadbFloor, database, KEYS);
if (engines.includes("zeradeza")) commandCases("zeradeza", MARIADB, zeradezaFloor, database, KEYS);
if (engines.includes("sqlite")) commandCases("sqlite", SQLITE, sqliteFloor, "main", KEYS);
if (engines.includes("clickhouse")) commandCases("clickhouse", CLICKHOUSE, clickhouseFloor, database, 0);
if (engines.includes("mcp") && engines.includes("mariadb")) {
  cases.push({ label: "mcp list_tables (mariadb)", kind: "mcp", tool: "list_tables", args: { connection: ids.mariadb, database }, sql: MARIADB.list_objects, floor: mariadbFloor, expect: (r) => r.tables.length === TABLES });
  cases.push({ label: "mcp describe_table (mariadb)", kind: "mcp", tool: "describe_table", args: { connection: ids.mariadb, database, table: lastTable }, sql: [...MARIADB.describe_table, `SELECT COLUMN_NAME, REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME FROM INFORMATION_SCHEMA.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = ${lit(database)} AND TABLE_NAME = ${lit(lastTable)} AND REFERENCED_TABLE_NAME IS NOT NULL`], floor: mariadbFloor, expect: (r) => r.columns.length === COLUMNS });
}
if (engines.includes("mcp") && engines.includes("sqlite"))
  cases.push({ label: "mcp list_tables (sqlite)", kind: "mcp", tool: "list_tables", args: { connection: ids.sqlite }, sql: SQLITE.list_objects, floor: sqliteFloor, expect: (r) => r.tables.length === TABLES });
if (engines.includes("mcp") && engines.includes("clickhouse"))
  cases.push({ label: "mcp list_tables (clickhouse)", kind: "mcp", tool: "list_tables", args: { connection: ids.clickhouse, database }, sql: CLICKHOUSE.list_objects, floor: clickhouseFloor, expect: (r) => r.tables.length === TABLES });

console.log(`building the ${TABLES}-table database on ${engines.filter((e) => e !== "mcp").join(", ")} ...`);
const started = performance.now();
const kept = async (engine) => {
  if (!keep) return false;
  if (engine === "sqlite") return existsSync(sqliteFile);
  if (engine === "clickhouse")
    return (await clickhouseQuery(`SELECT count() FROM system.tables WHERE database = ${lit(database)}`)).trim() === String(TABLES);
  const port = engine === "zeradeza" ? 3307 : 3306;
  const count = execFileSync("mariadb", [`--socket=${env[`ZC_MARIADB_SOCKET_${port}`]}`, "-uroot", "-N", "-e",
    `SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = ${lit(database)}`], { encoding: "utf8" });
  return count.trim() === String(TABLES);
};
if (engines.includes("sqlite") && !(await kept("sqlite"))) createBigSqlite(sqliteFile, size);
if (engines.includes("clickhouse") && !(await kept("clickhouse"))) await createBigClickHouse(database, size);
if (engines.includes("mariadb") && !(await kept("mariadb"))) await createBigMariaDb(database, size);
if (engines.includes("zeradeza") && !(await kept("zeradeza"))) await createBigMariaDb(database, { ...size, port: 3307 });
console.log(`built in ${((performance.now() - started) / 1000).toFixed(1)} s`);

const home = freshHome("catalogue-bench");
const session = await startProgram(home);
const { driver } = session;
let mcp = null;
try {
  const records = {
    mariadb: connectionRecord({
      id: ids.mariadb,
      name: "Bench MariaDB",
      host: env.ZC_MARIADB_HOST,
      port: Number(env.ZC_MARIADB_PORT),
      username: env.ZC_MARIADB_USER,
      password: env.ZC_MARIADB_PASSWORD,
      database,
      engine: "MariaDb",
    }),
    zeradeza: connectionRecord({
      id: ids.zeradeza,
      name: "Bench ZeradEZA",
      host: env.ZC_MARIADB_HOST,
      port: Number(env.ZC_ZERADEZA_PORT),
      username: env.ZC_MARIADB_USER,
      password: env.ZC_MARIADB_PASSWORD,
      database,
      engine: "ZeradEza",
    }),
    sqlite: connectionRecord({ id: ids.sqlite, name: "Bench SQLite", engine: "Sqlite", path: sqliteFile }),
    clickhouse: connectionRecord({
      id: ids.clickhouse,
      name: "Bench ClickHouse",
      host: env.ZC_CLICKHOUSE_HOST,
      port: Number(env.ZC_CLICKHOUSE_PORT),
      username: env.ZC_CLICKHOUSE_USER,
      password: env.ZC_CLICKHOUSE_PASSWORD,
      database,
      engine: "ClickHouse",
    }),
  };
  const used = Object.keys(records).filter((engine) => engines.includes(engine));
  for (const engine of used) {
    await pageCommand(driver, "save_connection", [records[engine]], { times: 1 });
    await pageCommand(driver, "connect", [records[engine]], { times: 1 });
  }
  if (engines.includes("mcp")) {
    await pageCommand(driver, "set_mcp_settings", [used.map((e) => ids[e]), 1000], { times: 1 });
    mcp = await startMcp(home);
  }

  // Each answer once, checked against the database's shape and against
  // the floor's rows.
  for (const c of cases) {
    const floor = await c.floor(c.sql, 1);
    if (c.kind === "page") {
      const { answer, bytes } = await pageCommand(driver, c.command, c.args, { times: 1, keep: true });
      c.bytes = bytes;
      const shape = shapeOf(c.command, answer);
      if (shape !== expectedShape(c.command, c.keys)) throw new Error(`${c.label}: the answer holds ${shape}`);
    } else {
      const { result } = await mcp.call(c.tool, c.args);
      if (!c.expect(result)) throw new Error(`${c.label}: unexpected answer`);
    }
    console.log(`${c.label}: answer checked; floor fetched ${floor.rows} rows`);
  }

  const figures = new Map(cases.map((c) => [c.label, { program: [], floor: [], transport: [] }]));
  for (let round = 1; round <= rounds; round++) {
    const parts = [];
    for (const c of cases) {
      const program = c.kind === "page" ? await pageCommand(driver, c.command, c.args) : await mcpTimes(mcp, c.tool, c.args);
      const floor = await c.floor(c.sql);
      const carried = c.kind === "page" ? transportFloor(c.bytes) : 0;
      figures.get(c.label).program.push(program.ms);
      figures.get(c.label).floor.push(floor.ms);
      figures.get(c.label).transport.push(carried);
      parts.push(`${c.label} ${program.ms.toFixed(1)}/${floor.ms.toFixed(1)}+${carried.toFixed(1)}`);
    }
    console.log(`round ${round} (program/floor+transport ms): ${parts.join("; ")}`);
  }

  console.log(
    `program: ${path.relative(repo, PROGRAM_BINARY)}; ${TABLES} tables × ${COLUMNS} columns, ${KEYS} foreign keys; ` +
      `${rounds} rounds of ${runs} runs`,
  );
  const head = ["program ms", "floor ms", "transport", "ratio", "with transport", "answer"];
  console.log("command".padEnd(30) + head.map((h, i) => h.padStart(i === 4 ? 16 : 11)).join(""));
  for (const c of cases) {
    const { program, floor, transport: carried } = figures.get(c.label);
    const [p, f, t] = [median(program), median(floor), median(carried)];
    // A floor below the client's 1 ms resolution gives no ratio.
    const ratio = (floorMs) => (floorMs > 0 ? `${(p / floorMs).toFixed(2)}x` : "-");
    const cells = [p.toFixed(1), f.toFixed(1), c.kind === "page" ? t.toFixed(1) : "-", ratio(f), ratio(f + t)];
    cells.push(c.kind === "page" ? `${(c.bytes / 1024).toFixed(0)} KiB` : "-");
    console.log(c.label.padEnd(30) + cells.map((cell, i) => cell.padStart(i === 4 ? 16 : 11)).join(""));
  }
  console.log(`load average: ${loadavg().map((v) => v.toFixed(2)).join(" ")}`);
} finally {
  if (mcp) await mcp.stop();
  await session.stop();
  rmSync(home, { recursive: true, force: true });
  if (!keep) {
    rmSync(sqliteFile, { force: true });
    if (engines.includes("mariadb")) dropBigMariaDb(database);
    if (engines.includes("zeradeza")) dropBigMariaDb(database, { port: 3307 });
    if (engines.includes("clickhouse")) await dropBigClickHouse(database);
  }
}
