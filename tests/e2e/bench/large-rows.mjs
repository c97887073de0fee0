// transfer_data of large tables in the real window, from the MariaDB server
// on ZC_MARIADB_PORT into the one on ZC_ZERADEZA_PORT, against the floor
// measured in the same run: `mariadb-dump | mariadb` of the same table
// between the same servers. Each shape is one table:
//
//   wide: 600 rows with a 66 KB LONGTEXT each (a page of 500 of them is
//     twice the server's default max_allowed_packet), keyed by one column;
//   single:N: N narrow rows under a one-column primary key;
//   pairs:N: the same N rows under a two-column primary key;
//   heap:N: the same N rows with no key at all.
//
//   program: the page's fetch of transfer_data (request sent to answer in
//     hand), the table created on the target each time;
//   floor: the dump piped into the client, from start to both ended;
//   memory: the program's peak resident memory during the transfer (its
//     main process, where the back end runs), whole and above what it held
//     before, with the peak reset before each transfer.
//
// Program and floor take turns in rounds, so a change in the machine's load
// falls on both alike; each figure is the median of its rounds. Every
// transfer is checked for its row count and every copy for its checksum. A
// shape measured at two sizes also gets the exponent its time grows with
// (1 for time in proportion to the rows). Needs the test services' settings.
//
//   node bench/large-rows.mjs [rounds] [shape ...]     (shapes: wide by default)
// ZC_E2E_PROGRAM names the program host (default: the release build's when
// it is built, else the debug build's).
import { execFileSync, execSync } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { timedPageCommand } from "./page_timing.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../../..");
const releaseHost = path.join(repo, "build/release/tests/e2e/program_host/zc_e2e_program_host");
if (!process.env.ZC_E2E_PROGRAM && existsSync(releaseHost)) process.env.ZC_E2E_PROGRAM = releaseHost;
const { PROGRAM_BINARY, connectionRecord, freshHome, pageCommand, programPid, startProgram } =
  await import("../tests/program.mjs");

const rounds = Number(process.argv[2] ?? 5);
const env = process.env;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const source = `e2e_largerows_src_${process.pid}`;
const target = `e2e_largerows_dst_${process.pid}`;

// 27 bytes a line, with a quote and a backslash that a literal doubles.
const LINES = 2550;
const NARROW = `a INT NOT NULL, b VARCHAR(16) NOT NULL, amount DECIMAL(12,2), note VARCHAR(40)`;
const NARROW_ROWS = (rows) =>
  `SELECT seq DIV 4, CONCAT('k', seq MOD 4), seq / 8, IF(seq MOD 9 = 0, NULL, CONCAT('note ', seq))
   FROM \`${source}\`.seq_1_to_${rows}`;
const SHAPES = {
  wide: () => ({
    table: "pages",
    rows: 600,
    create: `id INT PRIMARY KEY, body LONGTEXT, note VARCHAR(20)`,
    fill: `SELECT seq, REPEAT(CONCAT('it''s a \\\\ line of row ', seq, '; '), ${LINES}), CONCAT('n', seq)
           FROM \`${source}\`.seq_1_to_600`,
    columns: "id, body, note",
  }),
  single: (rows) => ({
    table: "single",
    rows,
    create: `id INT NOT NULL PRIMARY KEY, ${NARROW}`,
    fill: NARROW_ROWS(rows).replace("SELECT ", "SELECT seq, "),
    columns: "id, a, b, amount, note",
  }),
  pairs: (rows) => ({
    table: "pairs",
    rows,
    create: `${NARROW}, PRIMARY KEY (a, b)`,
    fill: NARROW_ROWS(rows),
    columns: "a, b, amount, note",
  }),
  heap: (rows) => ({ table: "heap", rows, create: NARROW, fill: NARROW_ROWS(rows), columns: "a, b, amount, note" }),
};
const shapes = (process.argv.length > 3 ? process.argv.slice(3) : ["wide"]).map((name) => {
  const [kind, rows] = name.split(":");
  if (!SHAPES[kind]) throw new Error(`unknown shape ${name}: wide, single:N, pairs:N or heap:N`);
  return { name, kind, ...SHAPES[kind](Number(rows)) };
});

function client(port) {
  return ["--skip-ssl", "-h", env.ZC_MARIADB_HOST, "-P", String(port), "-u", env.ZC_MARIADB_USER];
}
const clientEnv = { ...env, MYSQL_PWD: env.ZC_MARIADB_PASSWORD };
function sql(port, text) {
  return execFileSync("mariadb", [...client(port), "-N", "-e", text], { env: clientEnv, encoding: "utf8" }).trim();
}
const checksum = (port, database, shape) =>
  sql(port, `SELECT COUNT(*), SUM(CRC32(CONCAT_WS('|', ${shape.columns}))) FROM \`${database}\`.${shape.table}`);

const statusKb = (pid, field) =>
  Number(new RegExp(`${field}:\\s+(\\d+)`).exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);

const sourcePort = Number(env.ZC_MARIADB_PORT);
const targetPort = Number(env.ZC_ZERADEZA_PORT);
sql(sourcePort, `DROP DATABASE IF EXISTS \`${source}\`; CREATE DATABASE \`${source}\``);
sql(targetPort, `DROP DATABASE IF EXISTS \`${target}\`; CREATE DATABASE \`${target}\``);

const home = freshHome("large-rows-bench");
const session = await startProgram(home);
const { driver } = session;
// A million rows take longer than a page's script may run by default.
await driver.manage().setTimeouts({ script: 3_600_000 });
const results = [];
try {
  const record = (id, port) =>
    connectionRecord({
      id,
      name: id,
      host: env.ZC_MARIADB_HOST,
      port,
      username: env.ZC_MARIADB_USER,
      password: env.ZC_MARIADB_PASSWORD,
      engine: "MariaDb",
    });
  await pageCommand(driver, "connect", [record("bench-src", sourcePort)]);
  await pageCommand(driver, "connect", [record("bench-dst", targetPort)]);
  const pid = programPid(home);
  if (!pid) throw new Error("the program's process was not found");
  for (const shape of shapes) {
    const { table } = shape;
    sql(
      sourcePort,
      `DROP TABLE IF EXISTS \`${source}\`.${table}; CREATE TABLE \`${source}\`.${table} (${shape.create});
      INSERT INTO \`${source}\`.${table} ${shape.fill}`,
    );
    const expected = checksum(sourcePort, source, shape);
    const bytes = Number(
      sql(sourcePort, `SELECT AVG(LENGTH(CONCAT_WS('|', ${shape.columns}))) FROM \`${source}\`.${table}`),
    );
    const dump = `mariadb-dump ${client(sourcePort).join(" ")} ${source} ${table} | mariadb ${client(targetPort).join(" ")} ${target}`;
    const times = { program: [], floor: [] };
    const peaks = [];
    const highs = [];
    for (let round = 0; round < rounds; round++) {
      sql(targetPort, `DROP TABLE IF EXISTS \`${target}\`.${table}`);
      writeFileSync(`/proc/${pid}/clear_refs`, "5");
      const before = statusKb(pid, "VmRSS");
      const { ms, answer } = await timedPageCommand(
        driver,
        "transfer_data",
        ["bench-src", source, "bench-dst", target, [table], true, false, false],
        { keep: true },
      );
      const high = statusKb(pid, "VmHWM") / 1024;
      const peak = high - before / 1024;
      const result = answer.tables[0];
      if (result.error || Number(result.rows) !== shape.rows)
        throw new Error(`transfer: ${result.error ?? result.rows}`);
      if (checksum(targetPort, target, shape) !== expected)
        throw new Error("transfer: the copy differs from the source");
      sql(targetPort, `DROP TABLE IF EXISTS \`${target}\`.${table}`);
      const started = performance.now();
      execSync(dump, { env: clientEnv, shell: "/bin/bash" });
      const floor = performance.now() - started;
      if (checksum(targetPort, target, shape) !== expected) throw new Error("dump: the copy differs from the source");
      times.program.push(ms);
      times.floor.push(floor);
      peaks.push(peak);
      highs.push(high);
      console.log(
        `${shape.name} round ${round + 1}: transfer ${ms.toFixed(0)} ms (peak ${high.toFixed(1)} MB, +${peak.toFixed(1)} MB), dump | client ${floor.toFixed(0)} ms`,
      );
    }
    sql(sourcePort, `DROP TABLE IF EXISTS \`${source}\`.${table}`);
    results.push({
      ...shape,
      bytes,
      program: median(times.program),
      floor: median(times.floor),
      peak: median(peaks),
      high: median(highs),
    });
  }
} finally {
  await session.stop();
  sql(sourcePort, `DROP DATABASE IF EXISTS \`${source}\``);
  sql(targetPort, `DROP DATABASE IF EXISTS \`${target}\``);
}
console.log(`\n${rounds} rounds, program ${PROGRAM_BINARY}`);
console.log("shape            rows  row bytes  transfer ms  dump|client ms  ratio  peak MB (+above own)");
for (const r of results)
  console.log(
    `${r.name.padEnd(14)} ${String(r.rows).padStart(7)} ${r.bytes.toFixed(0).padStart(10)} ${r.program.toFixed(0).padStart(13)} ${r.floor.toFixed(0).padStart(15)} ${(r.program / r.floor).toFixed(2).padStart(5)}x  ${r.high.toFixed(1)} (+${r.peak.toFixed(1)})`,
  );
// How the time grows between the smallest and the largest size of a shape.
for (const kind of new Set(results.map((r) => r.kind))) {
  const sizes = results.filter((r) => r.kind === kind).sort((a, b) => a.rows - b.rows);
  if (sizes.length < 2) continue;
  const [small, large] = [sizes[0], sizes[sizes.length - 1]];
  const growth = (a, b) => (Math.log(b / a) / Math.log(large.rows / small.rows)).toFixed(2);
  console.log(
    `${kind}: ${small.rows} -> ${large.rows} rows, time grows with exponent ${growth(small.program, large.program)} (dump | client ${growth(small.floor, large.floor)})`,
  );
}
console.log(
  `load average ${loadavg()
    .map((l) => l.toFixed(2))
    .join(" ")}`,
);
