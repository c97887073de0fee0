// The ER tab of a 200-table MariaDB database with 300 declared foreign keys
// in the real window: from the moment er_model's answer is in the page's
// hand until the laid-out diagram has been painted (the tab draws the boxes
// and lines in and near its view). No layout is saved, so each opening lays
// the whole diagram out afresh.
//
// Floor, measured in the same window in alternating rounds: the very picture
// the tab drew (its SVG markup, copied after each opening) set into the page
// as static markup and painted, with no model to read and no layout to run.
// Prints each round, the medians, the ratio to the floor and the load
// average. Needs the MariaDB test settings.
//
//   node bench/er-layout.mjs [rounds]
// ZC_E2E_PROGRAM names the program host (default: the release build's when
// it is built, else the debug build's).
import { existsSync, rmSync } from "node:fs";
import { loadavg } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../../..");
const releaseHost = path.join(repo, "build/release/tests/e2e/program_host/zc_e2e_program_host");
if (!process.env.ZC_E2E_PROGRAM && existsSync(releaseHost)) process.env.ZC_E2E_PROGRAM = releaseHost;
const {
  PROGRAM_BINARY,
  BOUND,
  addMariaDbConnection,
  freshHome,
  fromPalette,
  mariadbRoot,
  startProgram,
  testId,
  waitForPage,
  findUsable,
} = await import("../tests/program.mjs");

const TABLES = 200;
const KEYS = 300;
const rounds = Number(process.argv[2] ?? 7);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// A fixed, spread-out graph: every table after the first references one
// earlier table (a tree of 199 keys), and 101 more keys run from later
// tables to earlier ones chosen by a small deterministic generator.
function schema() {
  const name = (i) => `t${String(i).padStart(3, "0")}`;
  const refs = Array.from({ length: TABLES }, () => []);
  for (let i = 1; i < TABLES; i++) refs[i].push(Math.floor((i - 1) / 2));
  let seed = 12345;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  for (let added = TABLES - 1; added < KEYS; ) {
    const from = 1 + (next() % (TABLES - 1));
    const to = next() % from;
    if (refs[from].includes(to)) continue;
    refs[from].push(to);
    added++;
  }
  return refs
    .map((targets, i) => {
      const columns = [
        "id INT PRIMARY KEY",
        "name VARCHAR(80) NOT NULL",
        "created_at DATETIME",
        ...(i % 3 === 0 ? ["note TEXT", "amount DECIMAL(10,2)"] : []),
        ...targets.map((t, k) => `ref${k}_${name(t)} INT`),
        ...targets.map((t, k) => `FOREIGN KEY (ref${k}_${name(t)}) REFERENCES ${name(t)}(id)`),
      ];
      return `CREATE TABLE ${name(i)} (${columns.join(", ")});`;
    })
    .join("\n");
}

const database = `e2e_erbench_${process.pid}`;
mariadbRoot(`DROP DATABASE IF EXISTS ${database}; CREATE DATABASE ${database}; USE ${database}; ${schema()}`);

// Notes when er_model's answer bytes are in the page's hand.
const WATCH_FETCH = `
  const fetchNative = window.fetch;
  window.fetch = async (...args) => {
    const response = await fetchNative(...args);
    if (!String(args[0]).endsWith("/er_model")) return response;
    const body = await response.arrayBuffer();
    window.benchAnswer = performance.now();
    return new Response(body, { status: response.status, headers: response.headers });
  };`;

// Notes when the diagram's canvas enters the page (built), and two frames
// after its boxes are there (painted).
const WATCH_PAINT = `
  window.benchAnswer = null;
  window.benchPainted = null;
  window.benchBuilt = null;
  const obs = new MutationObserver(() => {
    const c = document.querySelector('[data-testid="er-canvas"]');
    if (c && window.benchBuilt === null) { window.benchBuilt = performance.now(); obs.disconnect(); }
  });
  obs.observe(document.body, { childList: true, subtree: true });
  const check = () => {
    const canvas = document.querySelector('[data-testid="er-canvas"]');
    if (window.benchAnswer === null || !canvas || canvas.querySelector('[data-testid="er-box"]') === null) {
      requestAnimationFrame(check);
      return;
    }
    requestAnimationFrame(() => requestAnimationFrame(() => (window.benchPainted = performance.now())));
  };
  requestAnimationFrame(check);`;

// The floor: the same SVG set into the page as markup and painted.
const STATIC_PAINT = `
  const done = arguments[arguments.length - 1];
  const markup = document.querySelector('[data-testid="er-canvas"]').outerHTML;
  const host = document.createElement("div");
  host.style.cssText = "position:fixed;inset:0;z-index:1000;background:var(--bg)";
  const started = performance.now();
  host.innerHTML = markup;
  document.body.append(host);
  requestAnimationFrame(() => requestAnimationFrame(() => {
    const ms = performance.now() - started;
    const boxes = host.querySelectorAll('[data-testid="er-box"]').length;
    host.remove();
    requestAnimationFrame(() => done({ ms, boxes }));
  }));`;

async function closeDiagram() {
  await driver.executeScript(
    `for (const tab of document.querySelectorAll('[role="tab"]'))
       if (tab.querySelector(".title")?.textContent.trim().startsWith("ER: ")) tab.querySelector(".close").click();`,
  );
  await waitForPage(driver, `document.querySelector('[data-testid="er-tab"]') === null`, "the ER tab to close");
}

const home = freshHome("er-bench");
const session = await startProgram(home);
const { driver } = session;
try {
  await addMariaDbConnection(driver, { name: "Bench", database });
  await findUsable(driver, testId("query-tab"), "the query tab");
  await driver.executeScript(WATCH_FETCH);
  const drawn = [];
  const floors = [];
  // One opening first warms the page's code paths and the server's caches.
  for (let round = 0; round <= rounds; round++) {
    await driver.executeScript(WATCH_PAINT);
    await fromPalette(driver, "ER diagram");
    await driver.wait(() => driver.executeScript("return window.benchPainted !== null"), BOUND, "the diagram to be painted");
    const ms = await driver.executeScript("return window.benchPainted - window.benchAnswer");
    const built = await driver.executeScript("return window.benchBuilt - window.benchAnswer");
    const boxes = await driver.executeScript(`return document.querySelectorAll('[data-testid="er-box"]').length`);
    const counts = await driver.executeScript(`return document.querySelector('[data-testid="er-counts"]').textContent.trim()`);
    if (counts !== `${TABLES} tables · ${KEYS} foreign keys`) throw new Error(`the diagram shows ${counts}`);
    const floor = await driver.executeAsyncScript(STATIC_PAINT);
    if (floor.boxes !== boxes) throw new Error(`the static picture holds ${floor.boxes} boxes, not ${boxes}`);
    await closeDiagram();
    if (round === 0) continue;
    drawn.push(ms);
    floors.push(floor.ms);
    console.log(
      `round ${round}: laid out and painted ${ms.toFixed(1)} ms after er_model (page built at ${built.toFixed(1)} ms, ` +
        `${boxes} boxes in view); static picture ${floor.ms.toFixed(1)} ms`,
    );
  }
  const drawnMs = median(drawn);
  const floorMs = median(floors);
  console.log(`program: ${path.relative(repo, PROGRAM_BINARY)}; ${TABLES} tables, ${KEYS} foreign keys; ${rounds} rounds`);
  console.log(`ER diagram laid out and painted: median ${drawnMs.toFixed(1)} ms after er_model answered (bound 1000 ms)`);
  console.log(`floor: the same picture painted as static SVG ${floorMs.toFixed(1)} ms`);
  console.log(`ratio: ${(drawnMs / floorMs).toFixed(2)}x the floor`);
  console.log(`load average: ${loadavg().map((v) => v.toFixed(2)).join(" ")}`);
} finally {
  await session.stop();
  rmSync(home, { recursive: true, force: true });
  mariadbRoot(`DROP DATABASE IF EXISTS ${database}`);
}
