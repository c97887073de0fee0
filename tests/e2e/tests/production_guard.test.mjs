// A read that writes, on a production SQLite file in the real program: the
// query tab's Run meets the database's refusal (SQLite's pragma_optimize runs
// ANALYZE), the production dialog names the statement the database refused,
// readable in the smallest window the program is used in, and "Run anyway"
// runs the script, which then writes the file's statistics.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { By } from "selenium-webdriver";
import {
  button,
  clickUsable,
  connectionRecord,
  connectTo,
  findUsable,
  programForFile,
  saveConnections,
  screenshotBothThemes,
  statusIs,
  testId,
  textsOf,
  typeSqlIn,
  waitForText,
  waitGone,
} from "./program.mjs";

const program = programForFile("production-guard");
const sqliteFile = path.join(program.home, "orders.sqlite");
let driver;

before(async () => {
  driver = await program.start({
    prepare: () =>
      execFileSync("sqlite3", [
        sqliteFile,
        `CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);
         CREATE INDEX t_v ON t (v);
         INSERT INTO t VALUES (1, 'v1'), (2, 'v2'), (3, 'v3'), (4, 'v4');`,
      ]),
  });
});

after(() => program.end());

const sha256 = () => createHash("sha256").update(readFileSync(sqliteFile)).digest("hex");
const statistics = () =>
  execFileSync("sqlite3", [sqliteFile, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_stat1'"], {
    encoding: "utf8",
  }).trim();

test("a read that writes on a production file asks, naming the statement, and Run anyway runs it", async () => {
  await saveConnections(driver, [
    connectionRecord({
      id: `guard-lite-${process.pid}`,
      name: "Orders file",
      engine: "Sqlite",
      path: sqliteFile,
      environment: "Prod",
    }),
  ]);
  await connectTo(driver, "Orders file", "main");
  await findUsable(driver, testId("query-tab"), "the query tab");
  const sql = "SELECT * FROM t, pragma_optimize WHERE t.v = 'v3'";
  await typeSqlIn(driver, sql);
  await driver.manage().window().setRect({ width: 800, height: 600 });
  const bytes = sha256();

  await clickUsable(driver, testId("run"), "Run");
  const dialog = await findUsable(driver, testId("production-write-dialog"), "the production question");
  await statusIs(driver, "Awaiting production confirmation.");
  await waitForText(
    driver,
    testId("production-write-note"),
    "Statement 1 needs a session that may write, though it does not read as a write; the database refused it, and nothing was " +
      `written: ${sql}`,
    "the statement the database refused",
  );
  assert.equal(await dialog.findElement(By.css("pre")).getText(), sql);
  assert.deepEqual(
    await textsOf(driver, testId("query-error")),
    [],
    "the refusal is asked about, not shown as an error",
  );
  assert.equal(sha256(), bytes, "the refused run left the file's bytes as they were");
  assert.ok(
    !existsSync(`${sqliteFile}-journal`) && !existsSync(`${sqliteFile}-wal`),
    "no journal left beside the file",
  );
  assert.equal(statistics(), "0");

  // The note lies whole inside the window, wrapped rather than cut, and
  // "Run anyway" stays in view below it.
  const layout = await driver.executeScript(`
    const note = document.querySelector('[data-testid="production-write-note"]');
    const run = Array.from(document.querySelectorAll('[data-testid="production-write-dialog"] button'))
      .find((b) => b.textContent.trim() === "Run anyway");
    const box = note.getBoundingClientRect();
    const button = run.getBoundingClientRect();
    return { left: box.left, right: box.right, top: box.top, bottom: box.bottom, wraps: note.scrollWidth <= note.clientWidth,
             runBottom: button.bottom, width: innerWidth, height: innerHeight };`);
  assert.ok(
    layout.left >= 0 &&
      layout.right <= layout.width &&
      layout.top >= 0 &&
      layout.bottom <= layout.height &&
      layout.wraps,
    `the note lies in the window: ${JSON.stringify(layout)}`,
  );
  assert.ok(layout.runBottom <= layout.height, `Run anyway lies in the window: ${JSON.stringify(layout)}`);
  await screenshotBothThemes(driver, "production-write-note-800x600");

  await clickUsable(dialog, button("Run anyway"));
  await waitGone(driver, testId("production-write-dialog"), "the production question");
  await statusIs(driver, /^1 statement\(s\) · 0 row\(s\) · \d+ ms$/);
  // pragma_optimize gives no row, so the join gives none, and a result of
  // no rows carries no column names to head a grid with.
  await waitForText(driver, By.css('[data-testid="results"] .affected'), /^Empty result · \d+ ms$/, "the result");
  assert.deepEqual(await textsOf(driver, testId("query-error")), []);
  assert.equal(statistics(), "1", "the confirmed run analysed the file");
  await driver.manage().window().setRect({ width: 1280, height: 800 });
});
