// Measures the query tab in the real program against MariaDB: the time from
// pressing Run to the first frame painted with a 2000 × 10 result in the
// grid, the part of it after the answer arrived in the page, and scrolling
// the grid through all 2000 rows one screen at a time. Prints each run, the
// medians and the load average. Needs the test services' environment.
//
//   node bench/query-paint.mjs [runs]
import { loadavg } from "node:os";
import { By } from "selenium-webdriver";
import { encode } from "@msgpack/msgpack";
import { freshHome, mariadbRoot, startProgram, testId, waitForPage, waitVisible } from "../tests/program.mjs";

const ROWS = 2000;
const runs = Number(process.argv[2] ?? 11);
const database = `bench_query_${process.pid}`;

for (const key of ["ZC_MARIADB_SOCKET_3306", "ZC_MARIADB_HOST", "ZC_MARIADB_PORT", "ZC_MARIADB_USER"]) {
  if (!process.env[key]) {
    console.error(`${key} is not set: source the test-services env file`);
    process.exit(1);
  }
}

mariadbRoot(
  `DROP DATABASE IF EXISTS ${database}; CREATE DATABASE ${database};
   CREATE TABLE ${database}.wide (
     id INT PRIMARY KEY, name VARCHAR(30), category VARCHAR(10), qty INT, price DECIMAL(10,2),
     ratio DOUBLE, created DATETIME, flag TINYINT, code CHAR(8), note VARCHAR(60));
   SET SESSION max_recursive_iterations = ${ROWS * 2};
   INSERT INTO ${database}.wide
     WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${ROWS})
     SELECT i, CONCAT('customer ', i), ELT(1 + i % 4, 'red', 'green', 'blue', 'amber'), i % 97,
            ROUND(i * 1.25, 2), i / 7, TIMESTAMP '2026-01-01 08:00:00' + INTERVAL i MINUTE, i % 2,
            LPAD(i, 8, '0'), IF(i % 7 = 0, NULL, CONCAT('a somewhat longer note for row ', i))
     FROM n;`,
);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const home = freshHome("query-bench");
const { driver, stop } = await startProgram(home);
try {
  // A scroll pass paints over 150 screens, each a frame.
  await driver.manage().setTimeouts({ script: 120000 });
  const config = {
    id: "bench-query",
    name: "Bench",
    host: process.env.ZC_MARIADB_HOST,
    port: Number(process.env.ZC_MARIADB_PORT),
    username: process.env.ZC_MARIADB_USER,
    password: process.env.ZC_MARIADB_PASSWORD ?? "",
    database,
    environment: "Dev",
    read_only: false,
    require_tls: false,
    color: "",
    engine: "MariaDb",
    path: "",
    ssh_enabled: false,
    ssh_host: "",
    ssh_port: 0,
    ssh_username: "",
    ssh_key_path: "",
    statement_timeout_secs: 0,
  };
  const status = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     fetch("/__cmd/save_connection", {
       method: "POST",
       headers: { "content-type": "application/msgpack" },
       body: new Uint8Array(arguments[0]),
     }).then((response) => done(response.status), (error) => done(String(error)));`,
    Array.from(encode([config])),
  );
  if (status !== 200) throw new Error(`save_connection answered ${status}`);
  await driver.navigate().refresh();
  await waitVisible(driver, testId("conn-row"), "the saved connection");
  await driver.findElement(By.css('[data-testid="conn-row"] .rowbtn')).click();
  await waitForPage(
    driver,
    `document.querySelector('[data-testid="query-tab"] .db')?.textContent.trim() === ${JSON.stringify(database)}`,
    "the connection on the bench database",
  );
  const editor = await driver.findElement(By.css('[data-testid="sql-editor"] .cm-content'));
  await editor.click();
  await editor.sendKeys("SELECT * FROM wide ORDER BY id");

  // In the page: note when run_query's answer arrives, press Run, and
  // resolve once the frame after the status changed has been painted.
  const runOnce = () =>
    driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const afterPaint = () =>
        new Promise((resolve) =>
          requestAnimationFrame(() => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => resolve();
            channel.port2.postMessage(null);
          }));
      const status = document.querySelector('[data-testid="status"]');
      const original = window.fetch;
      let answered = null;
      let read = null;
      window.fetch = async (...args) => {
        const response = await original(...args);
        if (String(args[0]).includes("run_query")) {
          answered = performance.now();
          const body = response.arrayBuffer.bind(response);
          response.arrayBuffer = async () => {
            const bytes = await body();
            read = performance.now();
            return bytes;
          };
        }
        return response;
      };
      const started = performance.now();
      document.querySelector('[data-testid="run"]').click();
      const watch = new MutationObserver(() => {
        if (status.textContent.trim() === "Running…") return;
        watch.disconnect();
        const settled = performance.now();
        afterPaint().then(() => {
          window.fetch = original;
          const painted = performance.now();
          const drawn = document.querySelectorAll('[data-testid="result-grid"] tbody tr:not(.spacer)').length;
          done({ total: painted - started, afterAnswer: painted - answered, render: settled - read, body: read - answered,
                 status: status.textContent.trim(), drawn });
        });
      });
      watch.observe(status, { childList: true, characterData: true, subtree: true });`);

  // Scrolls the grid from the top to its last row one visible height at a
  // time, each step waiting for its frame to be painted.
  const scrollOnce = () =>
    driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const afterPaint = () =>
        new Promise((resolve) =>
          requestAnimationFrame(() => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => resolve();
            channel.port2.postMessage(null);
          }));
      const scroll = document.querySelector('[data-testid="result-grid"]');
      (async () => {
        scroll.scrollTop = 0;
        await afterPaint();
        const steps = [];
        const started = performance.now();
        while (scroll.scrollTop + scroll.clientHeight < scroll.scrollHeight - 1) {
          const before = performance.now();
          scroll.scrollTop += scroll.clientHeight;
          await afterPaint();
          steps.push(performance.now() - before);
        }
        const cells = Array.from(scroll.querySelectorAll("tbody tr:not(.spacer) td:first-child"), (td) => td.textContent.trim());
        done({ total: performance.now() - started, steps, last: cells[cells.length - 1] });
      })();`);

  const paints = [];
  for (let i = 0; i <= runs; i++) {
    const run = await runOnce();
    if (!run.status.startsWith(`1 statement(s) · ${ROWS} row(s)`)) throw new Error(`unexpected status: ${run.status}`);
    const label = i === 0 ? "warm-up" : `run ${i}`;
    console.log(
      `${label}: Run → painted ${run.total.toFixed(1)} ms; answer → painted ${run.afterAnswer.toFixed(1)} ms ` +
        `(body read ${run.body.toFixed(1)} ms, decoded and rendered ${run.render.toFixed(1)} ms); ` +
        `${run.drawn} rows in the document`,
    );
    if (i > 0) paints.push(run);
  }

  const scrolls = [];
  for (let i = 0; i < 3; i++) {
    const pass = await scrollOnce();
    if (pass.last !== String(ROWS)) throw new Error(`the scroll ended on row ${pass.last}`);
    console.log(
      `scroll ${i + 1}: ${pass.steps.length} screens in ${pass.total.toFixed(1)} ms, ` +
        `median ${median(pass.steps).toFixed(1)} ms, slowest ${Math.max(...pass.steps).toFixed(1)} ms per screen`,
    );
    scrolls.push(pass);
  }

  console.log(`median Run → painted: ${median(paints.map((p) => p.total)).toFixed(1)} ms`);
  console.log(`median answer → painted: ${median(paints.map((p) => p.afterAnswer)).toFixed(1)} ms (goal: under 150 ms)`);
  console.log(`median decode and render: ${median(paints.map((p) => p.render)).toFixed(1)} ms`);
  console.log(`median scroll through ${ROWS} rows: ${median(scrolls.map((s) => s.total)).toFixed(1)} ms`);
  console.log(`median frame per screen scrolled: ${median(scrolls.flatMap((s) => s.steps)).toFixed(1)} ms`);
  console.log(`load average: ${loadavg().map((l) => l.toFixed(2)).join(" ")}`);
} finally {
  await stop();
  mariadbRoot(`DROP DATABASE IF EXISTS ${database}`);
}
