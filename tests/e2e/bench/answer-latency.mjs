// Answer latency of run_query in the real window against the floor of this
// machine, measured in one run: the page's fetch of run_query (request sent
// to answer bytes in hand) for a 2000 × 10 MariaDB result over TLS, against
// the sum of two floors built here with cc from floors/:
//   bare_fetch.c: the same SELECT with bare Connector/C over TLS, every row
//     read as text;
//   webkit_transport.c: a bare WebKitGTK page fetching an answer of the same
//     size through a custom scheme.
// The program's request is the one its Run button sends, captured once and
// then sent again by the page as it is. The three take turns in rounds, so a
// change in the machine's load falls on all of them alike. The pages' clock
// ticks in whole milliseconds, so a round's figure for a page is the mean
// over its runs, timed as one loop; each figure is the median of its rounds'.
// Prints each round, the three figures, the ratio to the floor and the load
// average. Needs the MariaDB test settings. ZC_BENCH_ENVIRONMENT=Prod saves
// the connection as a production one, whose reads run on a session the
// server keeps from writing.
// The program and the bare page both run in the compositing mode this
// process's environment sets (WebKit's default, as users run the program,
// unless WEBKIT_DISABLE_COMPOSITING_MODE is set).
//
//   node bench/answer-latency.mjs [rounds] [runs per round]
// ZC_E2E_PROGRAM names the program host (default: the release build's when
// it is built, else the debug build's).
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, rmSync, statSync } from "node:fs";
import { loadavg } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { By, Key } from "selenium-webdriver";
import { hasGpuDevice } from "./painter.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../../..");
const releaseHost = path.join(repo, "build/release/tests/e2e/program_host/zc_e2e_program_host");
if (!process.env.ZC_E2E_PROGRAM && existsSync(releaseHost)) process.env.ZC_E2E_PROGRAM = releaseHost;
const { PROGRAM_BINARY, addMariaDbConnection, freshHome, mariadbRoot, startProgram, testId, findUsable } = await import(
  "../tests/program.mjs"
);

const rounds = Number(process.argv[2] ?? 7);
const runs = Number(process.argv[3] ?? 11);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function buildFloor(name, packages) {
  const source = path.join(here, `floors/${name}.c`);
  const binary = path.join(repo, `build/bench/${name}`);
  if (!existsSync(binary) || statSync(binary).mtimeMs < statSync(source).mtimeMs) {
    mkdirSync(path.dirname(binary), { recursive: true });
    const flags = execFileSync("pkg-config", ["--cflags", "--libs", ...packages], { encoding: "utf8" });
    execFileSync("sh", ["-c", `cc -O2 "${source}" -o "${binary}" ${flags}`], { stdio: "inherit" });
  }
  return binary;
}

const database = `e2e_latency_${process.pid}`;
const columns = Array.from({ length: 10 }, (_, i) => `c${i + 1}`);
const sql = "SELECT * FROM wide";
mariadbRoot(
  `DROP DATABASE IF EXISTS ${database}; CREATE DATABASE ${database};
   CREATE TABLE ${database}.wide (${columns.map((c) => `${c} VARCHAR(24)`).join(", ")});
   INSERT INTO ${database}.wide SELECT ${columns.map((c, i) => `CONCAT('${c}-', seq * ${i + 1})`).join(", ")}
   FROM ${database}.seq_1_to_2000;`,
);

const bareFetch = buildFloor("bare_fetch", ["libmariadb"]);
const transport = buildFloor("webkit_transport", ["gtk+-3.0", "webkit2gtk-4.1"]);
const env = process.env;

function floorFetch() {
  const args = [env.ZC_MARIADB_HOST, env.ZC_MARIADB_PORT, env.ZC_MARIADB_USER, env.ZC_MARIADB_PASSWORD, database, sql];
  return Number(execFileSync(bareFetch, [...args, String(runs)], { encoding: "utf8" }).trim());
}

// The program paints its pages on the CPU on a machine without a GPU device
// (tirlo/src/shell/rasterizer.cpp); the bare page is given the same
// painter, so the floor moves the answer as the program's page would.
const floorEnv =
  hasGpuDevice() || env.WEBKIT_SKIA_ENABLE_CPU_RENDERING !== undefined
    ? env
    : { ...env, WEBKIT_SKIA_ENABLE_CPU_RENDERING: "1" };

// The bare page runs in the compositing mode the program runs in: both take
// this process's environment as it is.
function floorTransport(bytes) {
  const out = execFileSync(transport, [String(bytes), String(runs)], {
    encoding: "utf8",
    env: floorEnv,
    stdio: ["ignore", "pipe", "ignore"],
  });
  return Number(/mean-ms ([0-9.]+)/.exec(out)[1]);
}

// Keeps the first run_query request the page sends (its address, headers
// and body, to be sent again as it is) and presses Run.
const CAPTURE = `
  const fetchNative = window.fetch;
  window.benchFetch = fetchNative;
  window.fetch = async (...args) => {
    if (String(args[0]).endsWith("/run_query") && !window.benchRequest) {
      const init = args[1] ?? {};
      window.benchRequest = { url: String(args[0]), headers: init.headers, body: new Uint8Array(init.body).slice() };
    }
    return fetchNative(...args);
  };
  document.querySelector('[data-testid="run"]').click();`;

// Waits for the Run button's answer, then sends its request again: one
// warm-up, then `runs` measured fetches, each from the request sent to the
// answer's bytes in hand, timed as one loop.
const REPLAY = `
  const done = arguments[arguments.length - 1];
  const runs = arguments[0];
  const deadline = performance.now() + 15000;
  (async () => {
    while (!window.benchRequest ||
           !document.querySelector('[data-testid="result-footer"]')?.textContent.startsWith("2000 row(s)")) {
      if (performance.now() > deadline) throw new Error("the Run button's run_query did not complete");
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
    const { url, headers, body } = window.benchRequest;
    let bytes = 0;
    let started = 0;
    for (let i = -1; i < runs; i++) {
      if (i === 0) started = performance.now();
      const response = await window.benchFetch(url, { method: "POST", headers, body });
      const answer = await response.arrayBuffer();
      if (!response.ok) throw new Error("run_query answered " + response.status);
      bytes = answer.byteLength;
    }
    return { mean: (performance.now() - started) / runs, bytes };
  })().then(done, (error) => done({ error: String(error) }));`;

const home = freshHome("latency-bench");
// The test harness turns compositing off unless told otherwise.
const session = await startProgram(home, { WEBKIT_DISABLE_COMPOSITING_MODE: env.WEBKIT_DISABLE_COMPOSITING_MODE });
const { driver } = session;
try {
  const environment = env.ZC_BENCH_ENVIRONMENT ?? "Dev";
  await addMariaDbConnection(driver, { name: "Bench", database, environment });
  await findUsable(driver, testId("query-tab"), "the query tab");
  const editor = await driver.findElement(By.css('[data-testid="query-tab"] .cm-content'));
  await editor.click();
  await editor.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
  await editor.sendKeys(sql);
  await driver.executeScript(CAPTURE);
  const programs = [];
  const fetches = [];
  const transports = [];
  let bytes = 0;
  for (let round = 1; round <= rounds; round++) {
    const program = await driver.executeAsyncScript(REPLAY, runs);
    if (program.error) throw new Error(program.error);
    bytes = program.bytes;
    programs.push(program.mean);
    fetches.push(floorFetch());
    transports.push(floorTransport(bytes));
    console.log(
      `round ${round}: run_query ${programs.at(-1).toFixed(2)} ms; ` +
        `floor ${fetches.at(-1).toFixed(2)} + ${transports.at(-1).toFixed(2)} ms`,
    );
  }
  const programMs = median(programs);
  const fetchMs = median(fetches);
  const transportMs = median(transports);
  const floor = fetchMs + transportMs;
  console.log(`program: ${path.relative(repo, PROGRAM_BINARY)}; answer ${bytes} bytes; ${rounds} rounds of ${runs} runs`);
  console.log(`run_query in the window: ${programMs.toFixed(2)} ms`);
  console.log(`floor: bare Connector/C fetch ${fetchMs.toFixed(2)} ms + bare scheme fetch ${transportMs.toFixed(2)} ms`);
  console.log(`ratio: ${(programMs / floor).toFixed(2)}x the floor of ${floor.toFixed(2)} ms`);
  console.log(`compositing: ${env.WEBKIT_DISABLE_COMPOSITING_MODE ? "disabled" : "default"}`);
  console.log(`environment: ${environment}`);
  console.log(`load average: ${loadavg().map((v) => v.toFixed(2)).join(" ")}`);
} finally {
  await session.stop();
  rmSync(home, { recursive: true, force: true });
  mariadbRoot(`DROP DATABASE IF EXISTS ${database}`);
}
