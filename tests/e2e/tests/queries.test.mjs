// The query workflow in the real program against MariaDB: running a script
// and reading its rows, scrolling a large result, stopping a running
// statement, the production confirmation with its row count, the history,
// saved queries, export and the chart. One program start serves the file;
// the tests run in order on one query tab.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { By, Key } from "selenium-webdriver";
import {
  addMariaDbConnection,
  button,
  clickWhenReady,
  freshHome,
  mariadbRoot,
  screenshot,
  startProgram,
  testId,
  textsOf,
  typeInto,
  waitForPage,
  waitForText,
  waitGone,
  waitVisible,
} from "./program.mjs";

const database = `e2e_query_${process.pid}`;
const services = process.env.ZC_MARIADB_SOCKET_3306 && process.env.ZC_MARIADB_PASSWORD;
if (!services && process.env.CI === "true") throw new Error("the MariaDB test settings are missing");
const needsServices = services ? {} : { skip: "the MariaDB test settings are missing" };

let home;
let session;
let driver;

before(async () => {
  if (!services) return;
  home = freshHome("queries");
  mariadbRoot(
    `DROP DATABASE IF EXISTS ${database}; CREATE DATABASE ${database};
     CREATE TABLE ${database}.items (id INT PRIMARY KEY, name VARCHAR(20), qty INT);
     INSERT INTO ${database}.items SELECT seq, CONCAT('item ', seq), seq % 7 FROM ${database}.seq_1_to_2000;`,
  );
  session = await startProgram(home);
  driver = session.driver;
  await addMariaDbConnection(driver, { name: "Maria dev", database });
  await waitVisible(driver, testId("query-tab"), "the query tab a first connection opens");
});

after(async () => {
  await session?.stop();
  if (services) mariadbRoot(`DROP DATABASE IF EXISTS ${database}`);
  if (home) rmSync(home, { recursive: true, force: true });
});

const statusIs = (expected) => waitForText(driver, testId("status"), expected, `the status ${expected}`);
const resultsText = () => driver.executeScript(`return document.querySelector('[data-testid="results"]').textContent`);

// Replaces the editor's text, as typing does.
async function typeSql(sql) {
  const editor = await driver.findElement(By.css('[data-testid="query-tab"] .cm-content'));
  await editor.click();
  // Separate calls: the driver releases Control only at the end of a call.
  await editor.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
  await editor.sendKeys(sql);
  await waitForPage(
    driver,
    `document.querySelector('[data-testid="query-tab"] .cm-content').textContent === ${JSON.stringify(sql)}`,
    "the editor to hold the script",
  );
}

async function run(sql) {
  await typeSql(sql);
  await driver.findElement(testId("run")).click();
}

test("a query runs against MariaDB and its rows show under the editor", needsServices, async () => {
  await run("SELECT id, name, qty FROM items WHERE id <= 3 ORDER BY id");
  await statusIs(/^1 statement\(s\) · 3 row\(s\) · \d+ ms$/);
  await waitForText(driver, testId("result-footer"), /^3 row\(s\) · \d+ ms/, "the footer");
  const text = await resultsText();
  for (const cell of ["id", "name", "qty", "item 1", "item 2", "item 3"]) assert.ok(text.includes(cell), cell);
  assert.ok(!text.includes("item 4"));
  await screenshot(driver, "query-tab-results");
});

test("a result of 2000 rows scrolls to its last row", needsServices, async () => {
  await run("SELECT id, name, qty FROM items ORDER BY id");
  await waitForText(driver, testId("result-footer"), /^2000 row\(s\) · \d+ ms/, "the footer");
  const scroller = `document.querySelector('[data-testid="result-grid"], [data-testid="result-table"]')`;
  await driver.executeScript(`const s = ${scroller}; s.scrollTop = s.scrollHeight;`);
  await waitForPage(driver, `${scroller}.textContent.includes("item 2000")`, "the last row");
  await screenshot(driver, "query-tab-scrolled");
});

test("Stop ends a running SLEEP and reports the cancellation", needsServices, async () => {
  await run("SELECT SLEEP(120)");
  const stop = await waitVisible(driver, testId("stop"), "the Stop button");
  await stop.click();
  // Well before the sleep would end on its own.
  await statusIs("Query cancelled.");
  await waitVisible(driver, testId("run"), "the Run button back");
  assert.equal((await driver.findElements(testId("query-error"))).length, 0, "a cancellation is not an error");
});

test("the history lists the runs, newest first", needsServices, async () => {
  await driver.findElement(By.css('button[title="History (⌘Y)"]')).click();
  const history = await waitVisible(driver, testId("history"), "the history");
  await waitForPage(
    driver,
    `document.querySelectorAll('[data-testid="history"] .entry').length >= 3`,
    "the three runs in the history",
  );
  const runs = await textsOf(driver, By.css('[data-testid="history"] .entry .sql'));
  assert.deepEqual(runs.slice(0, 3), [
    "SELECT SLEEP(120)",
    "SELECT id, name, qty FROM items ORDER BY id",
    "SELECT id, name, qty FROM items WHERE id <= 3 ORDER BY id",
  ]);
  await history.findElement(By.css("input")).sendKeys("id <= 3");
  await waitForPage(driver, `document.querySelectorAll('[data-testid="history"] .entry').length === 1`, "one match");
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitGone(driver, testId("history"), "the history");
});

test("a saved query is listed under its database and opens in a new tab", needsServices, async () => {
  const sql = "SELECT COUNT(*) AS n FROM items";
  await typeSql(sql);
  await driver.findElement(testId("save")).click();
  const dialog = await waitVisible(driver, testId("save-query-dialog"), "the save dialog");
  await typeInto(await dialog.findElement(By.css("input")), "Item count");
  await dialog.findElement(button("Save")).click();
  await waitGone(driver, testId("save-query-dialog"), "the save dialog");

  // It belongs to the connection and its database: open them in the tree.
  const connection = `//*[@data-testid="conn-row"][.//*[contains(@class,"label") and normalize-space()="Maria dev"]]`;
  if ((await driver.findElement(By.xpath(connection)).getAttribute("aria-expanded")) !== "true")
    await clickWhenReady(driver, By.xpath(`${connection}//button[contains(@class,"rowbtn")]`), "the connection");
  const saved = `//*[@data-testid="sidebar"]//*[contains(@class,"saved")][.//*[normalize-space()="Item count"]]`;
  await waitVisible(driver, By.xpath(saved), "the saved query in the tree");
  const tabs = (await driver.findElements(By.css(".tab"))).length;
  await clickWhenReady(driver, By.xpath(`${saved}//button[contains(@class,"rowbtn")]`), "the saved query");
  await waitForPage(driver, `document.querySelectorAll(".tab").length === ${tabs + 1}`, "a new tab");
  await waitForPage(
    driver,
    `document.querySelector('[data-testid="query-tab"] .cm-content').textContent === ${JSON.stringify(sql)}`,
    "the saved script in the editor",
  );
  await driver.findElement(testId("run")).click();
  await waitForPage(driver, `document.querySelector('[data-testid="results"]').textContent.includes("2000")`, "n");
});

test("an UPDATE on a production connection shows its row count and runs only when confirmed", needsServices, async () => {
  const sum = () => Number(mariadbRoot(`SELECT SUM(qty) FROM ${database}.items WHERE id <= 3`).trim());
  const before = sum();
  await addMariaDbConnection(driver, { name: "Maria prod", database, environment: "Prod" });
  await waitForPage(driver, `document.querySelector(".app.prod-frame") !== null`, "the production connection");

  const update = "UPDATE items SET qty = qty + 1 WHERE id <= 3";
  await run(update);
  const dialog = await waitVisible(driver, testId("production-write-dialog"), "the production confirmation");
  await waitForText(driver, testId("write-impact"), /Updates 3 rows in `?items`?/, "the counted rows");
  await screenshot(driver, "query-tab-production-write");
  await dialog.findElement(button("Cancel")).click();
  await statusIs("Cancelled.");
  assert.equal(sum(), before, "nothing runs before the confirmation");

  await driver.findElement(testId("run")).click();
  const again = await waitVisible(driver, testId("production-write-dialog"), "the production confirmation");
  await again.findElement(button("Run anyway")).click();
  await waitForText(driver, testId("affected"), /^3 row\(s\) affected · \d+ ms/, "the affected rows");
  assert.equal(sum(), before + 3);
});

test("a result exports as CSV into the Downloads folder", needsServices, async () => {
  await run("SELECT id, name FROM items WHERE id <= 2 ORDER BY id");
  await waitForText(driver, testId("result-footer"), /^2 row\(s\)/, "the footer");
  await driver.findElement(testId("export-button")).click();
  const menu = await waitVisible(driver, testId("export-menu"), "the export menu");
  await menu.findElement(By.xpath(`.//button[contains(normalize-space(), "CSV")]`)).click();
  const downloads = path.join(home, "Downloads");
  await driver.wait(() => readdirSync(downloads).some((name) => name.endsWith(".csv")), 15000, "the CSV file");
  const file = readdirSync(downloads).find((name) => name.endsWith(".csv"));
  assert.equal(readFileSync(path.join(downloads, file), "utf8"), "id,name\r\n1,item 1\r\n2,item 2\r\n");
});

test("a result draws as a chart", needsServices, async () => {
  await run("SELECT qty, COUNT(*) AS n FROM items GROUP BY qty ORDER BY qty");
  await waitForText(driver, testId("result-footer"), /^7 row\(s\)/, "the footer");
  await driver.findElement(By.xpath(`//button[normalize-space()="📊 Chart"]`)).click();
  await waitVisible(driver, testId("result-chart"), "the chart");
  await screenshot(driver, "query-tab-chart");
});
