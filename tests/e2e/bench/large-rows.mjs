// transfer_data of a table of large rows in the real window: 600 rows with a
// 66 KB LONGTEXT each (a page of 500 of them is twice the server's default
// max_allowed_packet), from the MariaDB server on ZC_MARIADB_PORT into the
// one on ZC_ZERADEZA_PORT, against the floor measured in the same run:
// `mariadb-dump | mariadb` of the same table between the same servers.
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
// transfer is checked for its row count and every copy for its checksum.
// Needs the test services' settings.
//
//   node bench/large-rows.mjs [rounds]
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
const ROWS = 600;
// 27 bytes a line, with a quote and a backslash that a literal doubles.
const LINES = 2550;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const source = `e2e_largerows_src_${process.pid}`;
const target = `e2e_largerows_dst_${process.pid}`;

function client(port) {
  return ["--skip-ssl", "-h", env.ZC_MARIADB_HOST, "-P", String(port), "-u", env.ZC_MARIADB_USER];
}
const clientEnv = { ...env, MYSQL_PWD: env.ZC_MARIADB_PASSWORD };
function sql(port, text) {
  return execFileSync("mariadb", [...client(port), "-N", "-e", text], { env: clientEnv, encoding: "utf8" }).trim();
}
const checksum = (port, database) =>
  sql(port, `SELECT COUNT(*), SUM(CRC32(CONCAT_WS('|', id, body, note))) FROM \`${database}\`.pages`);

const statusKb = (pid, field) =>
  Number(new RegExp(`${field}:\\s+(\\d+)`).exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);

const sourcePort = Number(env.ZC_MARIADB_PORT);
const targetPort = Number(env.ZC_ZERADEZA_PORT);
sql(sourcePort, `DROP DATABASE IF EXISTS \`${source}\`; CREATE DATABASE \`${source}\``);
sql(targetPort, `DROP DATABASE IF EXISTS \`${target}\`; CREATE DATABASE \`${target}\``);
sql(
  sourcePort,
  `CREATE TABLE \`${source}\`.pages (id INT PRIMARY KEY, body LONGTEXT, note VARCHAR(20));
   INSERT INTO \`${source}\`.pages SELECT seq, REPEAT(CONCAT('it''s a \\\\ line of row ', seq, '; '), ${LINES}),
     CONCAT('n', seq) FROM \`${source}\`.seq_1_to_${ROWS}`,
);
const expected = checksum(sourcePort, source);
const bodyBytes = Number(sql(sourcePort, `SELECT AVG(LENGTH(body)) FROM \`${source}\`.pages`));

const home = freshHome("large-rows-bench");
const session = await startProgram(home);
const { driver } = session;
const times = { program: [], floor: [] };
const peaks = [];
const highs = [];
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
  const dump = `mariadb-dump ${client(sourcePort).join(" ")} ${source} pages | mariadb ${client(targetPort).join(" ")} ${target}`;
  for (let round = 0; round < rounds; round++) {
    sql(targetPort, `DROP TABLE IF EXISTS \`${target}\`.pages`);
    writeFileSync(`/proc/${pid}/clear_refs`, "5");
    const before = statusKb(pid, "VmRSS");
    const { ms, answer } = await timedPageCommand(
      driver,
      "transfer_data",
      ["bench-src", source, "bench-dst", target, ["pages"], true, false, false],
      { keep: true },
    );
    const high = statusKb(pid, "VmHWM") / 1024;
    const peak = high - before / 1024;
    const table = answer.tables[0];
    if (table.error || Number(table.rows) !== ROWS) throw new Error(`transfer: ${table.error ?? table.rows}`);
    if (checksum(targetPort, target) !== expected) throw new Error("transfer: the copy differs from the source");
    sql(targetPort, `DROP TABLE IF EXISTS \`${target}\`.pages`);
    const started = performance.now();
    execSync(dump, { env: clientEnv, shell: "/bin/bash" });
    const floor = performance.now() - started;
    if (checksum(targetPort, target) !== expected) throw new Error("dump: the copy differs from the source");
    times.program.push(ms);
    times.floor.push(floor);
    peaks.push(peak);
    highs.push(high);
    console.log(
      `round ${round + 1}: transfer ${ms.toFixed(0)} ms (peak ${high.toFixed(1)} MB, +${peak.toFixed(1)} MB), dump | client ${floor.toFixed(0)} ms`,
    );
  }
} finally {
  await session.stop();
  sql(sourcePort, `DROP DATABASE IF EXISTS \`${source}\``);
  sql(targetPort, `DROP DATABASE IF EXISTS \`${target}\``);
}
const program = median(times.program);
const floor = median(times.floor);
console.log(`\n${ROWS} rows of ${(bodyBytes / 1000).toFixed(0)} KB, ${rounds} rounds, program ${PROGRAM_BINARY}`);
console.log(`transfer_data         ${program.toFixed(0)} ms`);
console.log(`mariadb-dump | mariadb ${floor.toFixed(0)} ms`);
console.log(`ratio                 ${(program / floor).toFixed(2)}x`);
console.log(`peak memory above the program's own during the transfer: ${median(peaks).toFixed(1)} MB (median)`);
console.log(`the program's peak resident memory during the transfer: ${median(highs).toFixed(1)} MB (median)`);
console.log(
  `load average ${loadavg()
    .map((l) => l.toFixed(2))
    .join(" ")}`,
);
