// A transfer out of a SQLite file in the real window, against the floor of
// this machine measured in the same run: the page's fetch of transfer_data
// (request sent to answer in hand, as the transfer dialog sends it) copying
// 1,000,000 rows of an ordinary table (a key, names, an e-mail, a count, an
// amount, a date-time text and a note NULL in every fifth row) into a new
// SQLite file and into a table it creates on MariaDB, against the sqlite3
// shell reading the same rows of the same file to /dev/null (each value made
// text, nothing of the copy). Each round runs both copies and the floor
// between them, so a change in the machine's load falls on all alike; each
// figure is the median of its rounds'. Prints each round, the figures, the
// ratios to the floor and the load average. Needs the MariaDB test settings.
//
//   node bench/sqlite-transfer.mjs [rounds]
// ZC_E2E_PROGRAM names the program host (default: the release build's when
// it is built, else the debug build's).
import { execFileSync, execSync } from "node:child_process";
import { existsSync, mkdirSync, rmSync } from "node:fs";
import { loadavg } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { timedPageCommand } from "./page_timing.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../../..");
const releaseHost = path.join(repo, "build/release/tests/e2e/program_host/zc_e2e_program_host");
if (!process.env.ZC_E2E_PROGRAM && existsSync(releaseHost)) process.env.ZC_E2E_PROGRAM = releaseHost;
const { PROGRAM_BINARY, connectionRecord, freshHome, mariadbRoot, pageCommand, startProgram } =
  await import("../tests/program.mjs");

const rounds = Number(process.argv[2] ?? 5);
const ROWS = 1000000;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const env = process.env;

const folder = path.join(repo, "build/bench/sqlite-transfer");
mkdirSync(folder, { recursive: true });
const source = path.join(folder, "source.db");
const target = path.join(folder, "target.db");
if (!existsSync(source)) {
  execFileSync("sqlite3", [
    source,
    `CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT NOT NULL, email VARCHAR(80) NOT NULL,
   city VARCHAR(40), visits INTEGER, balance REAL, signed_up DATETIME, note TEXT);
  WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < ${ROWS})
  INSERT INTO customers SELECT n, 'name-' || n, 'user' || n || '@example.com', 'city-' || (n % 500), n % 1000,
   (n % 100000) / 100.0, datetime(1600000000 + n * 37, 'unixepoch'),
   CASE WHEN n % 5 = 0 THEN NULL ELSE 'it''s fine' END FROM seq;`,
  ]);
}
const database = `bench_transfer_${process.pid}`;
mariadbRoot(`DROP DATABASE IF EXISTS ${database}; CREATE DATABASE ${database}`);

const records = {
  source: connectionRecord({
    id: "bench-source",
    name: "Source file",
    engine: "Sqlite",
    path: source,
  }),
  target: connectionRecord({
    id: "bench-target",
    name: "Target file",
    engine: "Sqlite",
    path: target,
  }),
  maria: connectionRecord({
    id: "bench-maria",
    name: "Maria",
    engine: "MariaDb",
    host: env.ZC_MARIADB_HOST,
    port: Number(env.ZC_MARIADB_PORT),
    username: env.ZC_MARIADB_USER,
    password: env.ZC_MARIADB_PASSWORD,
    database,
  }),
};

// transfer_data as the transfer dialog sends it, timed in the page; every
// row must arrive.
async function copyInto(driver, targetId, targetDb) {
  const args = ["bench-source", "main", targetId, targetDb, ["customers"], true, false, false];
  const { ms, answer } = await timedPageCommand(driver, "transfer_data", args, { keep: true });
  const result = answer.tables[0];
  if (result.error || Number(result.rows) !== ROWS) throw new Error(`transfer: ${result.error ?? result.rows}`);
  return ms;
}

// A new, empty database file at `target`, as a user makes one to copy into.
function newFile() {
  rmSync(target, { force: true });
  execFileSync("sqlite3", [target, "VACUUM"]);
}

function floorRead() {
  const started = process.hrtime.bigint();
  execSync(`sqlite3 '${source}' 'SELECT * FROM customers' > /dev/null`);
  return Number(process.hrtime.bigint() - started) / 1e6;
}

const home = freshHome("transfer-bench");
const session = await startProgram(home, {
  WEBKIT_DISABLE_COMPOSITING_MODE: env.WEBKIT_DISABLE_COMPOSITING_MODE,
});
const { driver } = session;
try {
  await driver.manage().setTimeouts({ script: 600000 });
  newFile();
  for (const record of Object.values(records)) await pageCommand(driver, "connect", [record]);
  const toFile = [];
  const toMaria = [];
  const floors = [];
  for (let round = 1; round <= rounds; round++) {
    // Into a new file each round, as a user copies a table out to a file.
    await pageCommand(driver, "disconnect", ["bench-target"]);
    newFile();
    await pageCommand(driver, "connect", [records.target]);
    mariadbRoot(`DROP TABLE IF EXISTS ${database}.customers`);
    toFile.push(await copyInto(driver, "bench-target", "main"));
    const reads = [floorRead(), floorRead(), floorRead()];
    floors.push(median(reads));
    toMaria.push(await copyInto(driver, "bench-maria", database));
    console.log(
      `round ${round}: into SQLite ${toFile.at(-1).toFixed(0)} ms, into MariaDB ${toMaria.at(-1).toFixed(0)} ms; ` +
        `floor ${floors.at(-1).toFixed(0)} ms`,
    );
  }
  const floor = median(floors);
  console.log(`program: ${path.relative(repo, PROGRAM_BINARY)}; ${ROWS} rows; ${rounds} rounds`);
  console.log(`floor: sqlite3 reading the rows ${floor.toFixed(0)} ms`);
  console.log(`into SQLite: ${median(toFile).toFixed(0)} ms, ${(median(toFile) / floor).toFixed(2)}x the floor`);
  console.log(`into MariaDB: ${median(toMaria).toFixed(0)} ms, ${(median(toMaria) / floor).toFixed(2)}x the floor`);
  console.log(
    `load average: ${loadavg()
      .map((v) => v.toFixed(2))
      .join(" ")}`,
  );
} finally {
  await session.stop();
  rmSync(home, { recursive: true, force: true });
  rmSync(target, { force: true });
  mariadbRoot(`DROP DATABASE IF EXISTS ${database}`);
}
