// Measures the query tab with a 2000 × 10 MariaDB result in the real window:
// from pressing Run to the answer of run_query, from the answer to the rows
// painted (two animation frames after the footer shows them), and scrolling
// the result from top to bottom one screen per frame. Prints each run, the
// medians and the load average. Needs the MariaDB test settings.
//
//   node bench/grid-paint.mjs [runs]
import { rmSync } from "node:fs";
import { loadavg } from "node:os";
import { By, Key } from "selenium-webdriver";
import { addMariaDbConnection, freshHome, mariadbRoot, startProgram, testId, findUsable } from "../tests/program.mjs";

const database = `e2e_gridbench_${process.pid}`;
const columns = Array.from({ length: 10 }, (_, i) => `c${i + 1}`);
mariadbRoot(
  `DROP DATABASE IF EXISTS ${database}; CREATE DATABASE ${database};
   CREATE TABLE ${database}.wide (${columns.map((c) => `${c} VARCHAR(24)`).join(", ")});
   INSERT INTO ${database}.wide SELECT ${columns.map((c, i) => `CONCAT('${c}-', seq * ${i + 1})`).join(", ")}
   FROM ${database}.seq_1_to_2000;`,
);

const runs = Number(process.argv[2] ?? 7);
const home = freshHome("grid-bench");
const session = await startProgram(home);
const { driver } = session;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
try {
  await addMariaDbConnection(driver, { name: "Bench", database });
  await findUsable(driver, testId("query-tab"), "the query tab");
  const editor = await driver.findElement(By.css('[data-testid="query-tab"] .cm-content'));
  await editor.click();
  await editor.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
  await editor.sendKeys("SELECT * FROM wide");
  await driver.executeScript(`
    const fetchNative = window.fetch;
    window.fetch = async (...args) => {
      const response = await fetchNative(...args);
      if (!String(args[0]).endsWith("/run_query")) return response;
      const body = await response.arrayBuffer();
      window.benchAnswer = performance.now();
      return new Response(body, { status: response.status, headers: response.headers });
    };`);
  const answers = [];
  const paints = [];
  const scrolls = [];
  for (let i = 0; i < runs; i++) {
    const timing = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const footer = () => document.querySelector('[data-testid="result-footer"]');
      window.benchAnswer = null;
      const pressed = performance.now();
      document.querySelector('[data-testid="run"]').click();
      const check = () => {
        const text = footer()?.textContent ?? "";
        if (window.benchAnswer === null || !text.startsWith("2000 row(s)")) {
          requestAnimationFrame(check);
          return;
        }
        requestAnimationFrame(() => requestAnimationFrame(() => {
          const painted = performance.now();
          done({ answer: window.benchAnswer - pressed, paint: painted - window.benchAnswer });
        }));
      };
      requestAnimationFrame(check);`);
    const scroll = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const scroller = document.querySelector('[data-testid="result-grid"], [data-testid="result-table"]');
      scroller.scrollTop = 0;
      const started = performance.now();
      let frames = 0;
      const step = () => {
        frames++;
        if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1) {
          done({ ms: performance.now() - started, frames });
          return;
        }
        scroller.scrollTop += scroller.clientHeight;
        requestAnimationFrame(step);
      };
      requestAnimationFrame(step);`);
    answers.push(timing.answer);
    paints.push(timing.paint);
    scrolls.push(scroll.ms / scroll.frames);
    console.log(
      `run ${i + 1}: answer ${timing.answer.toFixed(1)} ms, painted ${timing.paint.toFixed(1)} ms after it; ` +
        `scroll ${scroll.frames} screens in ${scroll.ms.toFixed(1)} ms`,
    );
  }
  console.log(
    `median: answer ${median(answers).toFixed(1)} ms, first paint ${median(paints).toFixed(1)} ms after the answer, ` +
      `${median(scrolls).toFixed(1)} ms per scrolled screen`,
  );
  console.log(`load average: ${loadavg().map((v) => v.toFixed(2)).join(" ")}`);
} finally {
  await session.stop();
  mariadbRoot(`DROP DATABASE IF EXISTS ${database}`);
  rmSync(home, { recursive: true, force: true });
}
