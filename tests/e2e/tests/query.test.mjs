// The query workflow in the real program against MariaDB: run a script and
// read the grid, read a procedure's result sets and a write's returned rows,
// scroll a long result, chart it, export it, stop a running
// statement, confirm a write on a production connection, find the run in the
// history, and save and reopen a query. One program start serves the whole
// file; the tests run in order and each builds on the state the one before
// left.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { By } from "selenium-webdriver";
import {
  BOUND,
  button,
  clickUsable,
  connectTo,
  connRow,
  editorText,
  findUsable,
  mariaDbRecord,
  mariadbRoot,
  programForFile,
  rowButton,
  runAndWaitIn,
  saveConnections,
  screenshot,
  sidebarRow,
  statusIs,
  testId,
  textsOf,
  typeInto,
  typeSqlIn,
  waitForPage,
  waitForText,
  waitGone,
} from "./program.mjs";

const database = `e2e_query_${process.pid}`;
// Marks this file's statements, so that the server's process list and the
// history can be searched for them alone.
const marker = `e2e_mark_${process.pid}`;
const ITEMS = 2000;

// Ten columns of several types, with a NULL in every seventh row's note.
const program = programForFile("query", {
  databases: [database],
  sql: `CREATE TABLE ${database}.accounts (id INT PRIMARY KEY, owner VARCHAR(20), balance INT);
        INSERT INTO ${database}.accounts VALUES (1, 'ada', 50), (2, 'brian', 150), (3, 'chen', 300);
        CREATE TABLE ${database}.items (
          id INT PRIMARY KEY, name VARCHAR(30), category VARCHAR(10), qty INT, price DECIMAL(10,2),
          ratio DOUBLE, created DATE, flag TINYINT, code CHAR(6), note VARCHAR(40));
        SET SESSION max_recursive_iterations = ${ITEMS * 2};
        INSERT INTO ${database}.items
          WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${ITEMS})
          SELECT i, CONCAT('item ', i), ELT(1 + i % 4, 'red', 'green', 'blue', 'amber'), i % 97,
                 ROUND(i * 1.25, 2), i / 7, DATE '2026-01-01' + INTERVAL (i % 365) DAY, i % 2,
                 LPAD(i, 6, '0'), IF(i % 7 = 0, NULL, CONCAT('note ', i))
          FROM n;
        DELIMITER //
        CREATE PROCEDURE ${database}.owners_and_total()
        BEGIN
          SELECT id, owner FROM accounts ORDER BY id;
          SELECT SUM(balance) AS total FROM accounts;
        END //
        DELIMITER ;`,
});
const { home } = program;
let driver;

before(async () => {
  driver = await program.start();
});

after(() => program.end());

const grid = testId("result-grid");
const resultTabs = By.css('[data-testid="results"] [role="tab"]');
const resultTab = (n) => By.xpath(`//*[@data-testid="results"]//*[@role="tab"][normalize-space()="Result ${n}"]`);
// The drawn data rows of the grid: neither the spacers nor new rows.
const gridRows = By.css('[data-testid="result-grid"] tbody tr:not(.spacer):not(.new)');

const typeSql = (sql) => typeSqlIn(driver, sql);
const runAndWait = () => runAndWaitIn(driver);

// Rows of the items table as the mariadb client prints them (NULL as "NULL").
function itemRows(ids) {
  return mariadbRoot(`SELECT * FROM ${database}.items WHERE id IN (${ids.join(",")}) ORDER BY id`)
    .trim()
    .split("\n")
    .map((line) => line.split("\t"));
}

// The grid's visible text: header names and every drawn row's cells.
async function gridContents() {
  return driver.executeScript(`
    const grid = document.querySelector('[data-testid="result-grid"]');
    const header = Array.from(grid.querySelectorAll("thead th .label"), (th) => th.textContent.trim());
    const rows = Array.from(grid.querySelectorAll("tbody tr:not(.spacer):not(.new)"), (tr) =>
      Array.from(tr.querySelectorAll("td"), (td) => td.textContent.trim()));
    return { header, rows };`);
}

test("saved connections open on the test database with a query tab", async (t) => {
  await saveConnections(driver, [
    mariaDbRecord(t, { id: `e2e-query-dev-${process.pid}`, name: "Maria dev", database }),
    mariaDbRecord(t, { id: `e2e-query-prod-${process.pid}`, name: "Maria prod", database, environment: "Prod" }),
  ]);
  await connectTo(driver, "Maria dev", database);
  await findUsable(driver, testId("query-tab"), "the first query tab");
  await waitForText(
    driver,
    testId("results"),
    "Run a query (⌘↵), or double-click a table to browse.",
    "the empty results area",
  );
});

test("a SELECT shows its columns, types, rows and NULLs in the grid", async () => {
  await typeSql(`SELECT id, owner, balance, NULL AS note FROM accounts ORDER BY id`);
  await runAndWait();
  await findUsable(driver, grid, "the grid");
  const { header, rows } = await gridContents();
  assert.deepEqual(header, ["id", "owner", "balance", "note"]);
  assert.deepEqual(rows, [
    ["1", "1", "ada", "50", "NULL"],
    ["2", "2", "brian", "150", "NULL"],
    ["3", "3", "chen", "300", "NULL"],
  ]);
  // NULL is drawn in its own style, apart from a text "NULL".
  assert.equal((await driver.findElements(By.css('[data-testid="result-grid"] tbody td.null'))).length, 3);
  const types = await driver.executeScript(
    `return Array.from(document.querySelectorAll('[data-testid="result-grid"] thead th .type'), (e) => e.textContent.trim())`,
  );
  assert.match(types[0], /int/i);
  assert.match(types[1], /char/i);
  await waitForText(driver, testId("result-footer"), /^3 row\(s\) · \d+ ms/, "the footer");
  await statusIs(driver, /^1 statement\(s\) · 3 row\(s\) · \d+ ms$/);
  await screenshot(driver, "query-tab-results");
});

test("a script of two statements gives two result tabs", async () => {
  await typeSql(`SELECT owner FROM accounts WHERE id = 1; SELECT balance FROM accounts WHERE id = 3`);
  await runAndWait();
  await statusIs(driver, /^2 statement\(s\) · 2 row\(s\) · \d+ ms$/);
  assert.deepEqual(await textsOf(driver, resultTabs), ["Result 1", "Result 2"]);
  assert.deepEqual((await gridContents()).rows, [["1", "ada"]]);
  await clickUsable(driver, resultTab(2), "the tab of the second result");
  await waitForPage(
    driver,
    `document.querySelector('[data-testid="result-grid"] tbody td:nth-child(2)')?.textContent.trim() === "300"`,
    "the second result",
  );
});

test("a long script's row of results draws the tabs in view, and each run starts at its first", async () => {
  const count = 60;
  await typeSql(Array.from({ length: count }, (_, i) => `SELECT ${i + 1};`).join(" "));
  await runAndWait();
  await statusIs(driver, new RegExp(`^${count} statement\\(s\\) · ${count} row\\(s\\) · \\d+ ms$`));
  const drawn = await textsOf(driver, resultTabs);
  assert.equal(drawn[0], "Result 1");
  assert.ok(drawn.length < count, `${drawn.length} of ${count} result tabs are drawn`);
  const row = `document.querySelector('[data-testid="results"] [role="tablist"]')`;
  await driver.executeScript(`const row = ${row}; row.scrollLeft = row.scrollWidth;`);
  await clickUsable(driver, resultTab(count), "the last result's tab");
  const firstCell = `document.querySelector('[data-testid="result-grid"] tbody td:nth-child(2)')?.textContent.trim()`;
  await waitForPage(driver, `${firstCell} === "${count}"`, "the last result");

  await runAndWait();
  await waitForPage(
    driver,
    `${row}.scrollLeft === 0 && ${firstCell} === "1" &&
     document.querySelector('[data-testid="results"] [role="tab"][aria-selected="true"]')?.textContent.trim() === "Result 1"`,
    "the new run's row at its first tab",
  );
});

test("a procedure's result sets and a write's returned rows show in the grid", async () => {
  await typeSql(`CALL owners_and_total()`);
  await runAndWait();
  await statusIs(driver, /^2 statement\(s\) · 4 row\(s\) · \d+ ms$/);
  assert.deepEqual(await textsOf(driver, resultTabs), ["Result 1", "Result 2"]);
  await findUsable(driver, grid, "the procedure's first result set");
  assert.deepEqual(await gridContents(), {
    header: ["id", "owner"],
    rows: [
      ["1", "1", "ada"],
      ["2", "2", "brian"],
      ["3", "3", "chen"],
    ],
  });
  await waitForText(driver, testId("result-footer"), /^3 row\(s\) · \d+ ms/, "the first result's footer");
  await screenshot(driver, "query-tab-procedure-result-sets");
  await clickUsable(driver, resultTab(2), "the tab of the second result set");
  await waitForPage(
    driver,
    `document.querySelector('[data-testid="result-grid"] thead th .label')?.textContent.trim() === "total"`,
    "the procedure's second result set",
  );
  assert.deepEqual((await gridContents()).rows, [["1", "500"]]);

  await typeSql(
    `INSERT INTO accounts VALUES (4, 'dana', 10) RETURNING id, owner; DELETE FROM accounts WHERE id = 4 RETURNING owner`,
  );
  await runAndWait();
  await statusIs(driver, /^2 statement\(s\) · 2 row\(s\) · \d+ ms$/);
  assert.deepEqual(await gridContents(), { header: ["id", "owner"], rows: [["1", "4", "dana"]] });
  await clickUsable(driver, resultTab(2), "the tab of the deleted row");
  await waitForPage(
    driver,
    `document.querySelector('[data-testid="result-grid"] tbody td:nth-child(2)')?.textContent.trim() === "dana" &&
     document.querySelectorAll('[data-testid="result-grid"] thead th .label').length === 1`,
    "the deleted row",
  );
  await screenshot(driver, "query-tab-returning-rows");
  assert.equal(mariadbRoot(`SELECT COUNT(*) FROM ${database}.accounts`).trim(), "3");
});

test("2000 rows scroll through the grid with only the rows in view drawn", async () => {
  await typeSql(`SELECT * FROM items ORDER BY id`);
  await runAndWait();
  await waitForText(driver, testId("result-footer"), /^2000 row\(s\) · \d+ ms/, "the footer of 2000 rows");
  const first = await gridContents();
  assert.equal(first.header.length, 10);
  const expected = new Map(itemRows([1, 1000, ITEMS]).map((cells) => [cells[0], cells]));
  assert.deepEqual(first.rows[0], ["1", ...expected.get("1")]);
  const drawnAtTop = first.rows.length;
  assert.ok(drawnAtTop > 10 && drawnAtTop < 100, `${drawnAtTop} rows drawn at the top`);

  // Scroll as the wheel does, to the middle and then to the end.
  for (const target of [1000, ITEMS]) {
    await driver.executeScript(
      `const scroll = document.querySelector('[data-testid="result-grid"]');
       scroll.scrollTop = arguments[0] === ${ITEMS} ? scroll.scrollHeight : (arguments[0] - 1) * 26;
       scroll.dispatchEvent(new Event("scroll"));`,
      target,
    );
    await waitForPage(
      driver,
      `Array.from(document.querySelectorAll('[data-testid="result-grid"] tbody tr:not(.spacer) td:nth-child(2)'))
         .some((td) => td.textContent.trim() === "${target}")`,
      `row ${target} to be drawn`,
    );
    const { rows } = await gridContents();
    assert.ok(rows.length < 100, `${rows.length} rows drawn around row ${target}`);
    const row = rows.find((cells) => cells[1] === String(target));
    assert.deepEqual(row, [String(target), ...expected.get(String(target))], "the position column follows the scroll");
  }
  // The last row sits inside the visible area of the grid.
  const visible = await driver.executeScript(`
    const scroll = document.querySelector('[data-testid="result-grid"]');
    const cells = Array.from(scroll.querySelectorAll("tbody tr:not(.spacer) td:nth-child(2)"));
    const last = cells.find((td) => td.textContent.trim() === "${ITEMS}").getBoundingClientRect();
    const box = scroll.getBoundingClientRect();
    return last.top >= box.top && last.bottom <= box.bottom + 1;`);
  assert.equal(visible, true, "the last row is in view at the end of the scroll");
  await screenshot(driver, "query-tab-2000-rows-end");
});

test("the result charts as bars and switches back to the grid", async () => {
  await typeSql(`SELECT category, SUM(qty) AS total FROM items GROUP BY category ORDER BY category`);
  await runAndWait();
  await waitForText(driver, testId("result-footer"), /^4 row\(s\)/, "the grouped result");
  await clickUsable(driver, button("📊 Chart"));
  const chart = await findUsable(driver, testId("result-chart"), "the chart");
  // A name and a number column start as a bar chart of the number by the name.
  const bars = await chart.findElements(By.css("svg rect"));
  assert.equal(bars.length, 4);
  const tips = await driver.executeScript(
    `return Array.from(document.querySelectorAll('[data-testid="result-chart"] svg rect title'), (t) => t.textContent.trim());`,
  );
  const sums = mariadbRoot(`SELECT category, SUM(qty) FROM ${database}.items GROUP BY category ORDER BY category`)
    .trim()
    .split("\n")
    .map((line) => line.split("\t"));
  // Values of 1000 and more read in the page's number format.
  const expected = await driver.executeScript(
    `return arguments[0].map(([label, sum]) => label + " · total: " + Number(sum).toLocaleString());`,
    sums,
  );
  assert.deepEqual(tips, expected);
  await screenshot(driver, "query-tab-chart");
  await clickUsable(driver, button("▦ Grid"));
  await findUsable(driver, grid, "the grid again");
});

test("CSV export writes the shown result into the Downloads folder", async () => {
  await typeSql(`SELECT id, owner, balance, NULL AS note FROM accounts ORDER BY id`);
  await runAndWait();
  await waitForText(driver, testId("result-footer"), /^3 row\(s\)/, "the accounts result");
  await clickUsable(driver, testId("export-button"));
  const menu = await findUsable(driver, testId("export-menu"), "the export menu");
  await clickUsable(menu, button("CSV"));
  const status = await statusIs(driver, /^Exported 3 row\(s\) → /);
  const written = status.slice("Exported 3 row(s) → ".length);
  const downloads = path.join(home, "Downloads");
  assert.equal(path.dirname(written), downloads);
  assert.match(path.basename(written), /^result-\d+\.csv$/);
  assert.deepEqual(readdirSync(downloads), [path.basename(written)]);
  assert.equal(
    readFileSync(written, "utf8"),
    "id,owner,balance,note\r\n1,ada,50,\r\n2,brian,150,\r\n3,chen,300,\r\n",
  );
});

test("Stop ends a running SLEEP on the server and reports the cancel", async () => {
  const running = `SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE '%${marker}_sleep%' AND INFO NOT LIKE '%PROCESSLIST%'`;
  await typeSql(`SELECT SLEEP(60) AS ${marker}_sleep`);
  await clickUsable(driver, testId("run"));
  await findUsable(driver, testId("stop"), "the Stop button");
  assert.equal(await driver.findElement(testId("explain")).isEnabled(), false, "Explain waits while running");
  await driver.wait(() => mariadbRoot(running).trim() === "1", BOUND, "the SLEEP to reach the server");
  await clickUsable(driver, testId("stop"), "Stop");
  await statusIs(driver, "Query cancelled.");
  await findUsable(driver, testId("run"), "the Run button to come back");
  assert.deepEqual(await textsOf(driver, testId("global-error")), [], "a cancel is no error");
  await driver.wait(() => mariadbRoot(running).trim() === "0", BOUND, "the SLEEP to leave the server");
});

test("a script that ends inside its transaction says it was rolled back, and a COMMIT after it that nothing was committed", async () => {
  const owners = () => mariadbRoot(`SELECT GROUP_CONCAT(owner ORDER BY id) FROM ${database}.accounts`).trim();
  await typeSql("START TRANSACTION; INSERT INTO accounts VALUES (4, 'dora', 10)");
  await runAndWait();
  await waitForText(
    driver,
    testId("query-error"),
    /The script ended with a transaction still open, so the transaction was rolled back and none of its changes were kept\. End the script with COMMIT to keep them\.$/,
    "the words that the transaction was rolled back",
  );
  assert.equal(owners(), "ada,brian,chen");

  // The words stay readable in the smallest window the program is used in.
  await driver.manage().window().setRect({ width: 800, height: 600 });
  const pane = await driver.executeScript(`
    const pane = document.querySelector('[data-testid="query-error"]').getBoundingClientRect();
    return { right: pane.right, bottom: pane.bottom, width: innerWidth, height: innerHeight };`);
  assert.ok(pane.right <= pane.width && pane.bottom <= pane.height, `the error pane lies in the window: ${JSON.stringify(pane)}`);
  await screenshot(driver, "query-transaction-rolled-back-800x600");
  await driver.manage().window().setRect({ width: 1280, height: 800 });

  await typeSql("COMMIT");
  await runAndWait();
  await waitForText(
    driver,
    testId("query-error"),
    /COMMIT found no open transaction, so it committed nothing\. A transaction does not outlast the run that opened it: one still open when a run ends is rolled back\.$/,
    "the refusal of a COMMIT with nothing to commit",
  );
  assert.equal(owners(), "ada,brian,chen");
});

test("a production connection asks before an UPDATE, counting the rows it touches", async () => {
  await connectTo(driver, "Maria prod", database);
  const balances = () => mariadbRoot(`SELECT GROUP_CONCAT(balance ORDER BY id) FROM ${database}.accounts`).trim();
  const update = `UPDATE accounts SET balance = balance + 1 WHERE balance > 100`;
  await typeSql(update);

  // Declining writes nothing.
  await clickUsable(driver, testId("run"));
  let dialog = await findUsable(driver, testId("production-write-dialog"), "the production question");
  await statusIs(driver, "Awaiting production confirmation.");
  await waitForText(driver, By.css('[data-testid="write-impact"] div'), "Updates 2 rows in accounts", "the count");
  assert.equal(await dialog.findElement(By.css("pre")).getText(), update);
  await screenshot(driver, "production-write-dialog");
  await clickUsable(dialog, button("Cancel"));
  await waitGone(driver, testId("production-write-dialog"), "the production question");
  await statusIs(driver, "Cancelled.");
  assert.equal(balances(), "50,150,300");

  // "Run anyway" runs the counted script.
  await clickUsable(driver, testId("run"));
  dialog = await findUsable(driver, testId("production-write-dialog"), "the production question again");
  await waitForText(driver, By.css('[data-testid="write-impact"] div'), "Updates 2 rows in accounts", "the count");
  await clickUsable(dialog, button("Run anyway"));
  await waitGone(driver, testId("production-write-dialog"), "the production question");
  await waitForText(driver, By.css('[data-testid="affected"] div'), /^2 row\(s\) affected · \d+ ms$/, "the affected count");
  assert.equal(await driver.findElement(By.css('[data-testid="affected"] pre')).getText(), update);
  await statusIs(driver, /^1 statement\(s\) · 0 row\(s\) · 2 affected · \d+ ms$/);
  assert.equal(balances(), "50,151,301");
});

test("the history lists the runs, finds one by a word and opens it in a new tab", async () => {
  const update = "UPDATE accounts SET balance = balance + 1 WHERE balance > 100";
  await clickUsable(driver, By.css('button[title="History (⌘Y)"]'));
  const panel = await findUsable(driver, testId("history"), "the history");
  await waitForPage(
    driver,
    `Array.from(document.querySelectorAll('[data-testid="history"] .entry .sql'))
       .some((sql) => sql.textContent.includes("${marker}_sleep"))`,
    "the stopped SLEEP in the history",
  );
  const order = await textsOf(driver, By.css('[data-testid="history"] .entry .sql'));
  const updated = order.indexOf(update);
  const slept = order.findIndex((sql) => sql.includes(`${marker}_sleep`));
  assert.ok(updated >= 0 && updated < slept, `newest first, the UPDATE above the earlier SLEEP: ${JSON.stringify(order)}`);
  const search = await findUsable(panel, By.css("input"), "the history's search box");
  await typeInto(search, `${marker}_sleep`);
  await waitForPage(
    driver,
    `(() => {
       const entries = Array.from(document.querySelectorAll('[data-testid="history"] .entry .sql'));
       return entries.length === 1 && entries[0].textContent === "SELECT SLEEP(60) AS ${marker}_sleep";
     })()`,
    "only the SLEEP run",
  );
  // A stopped run counts as finished, not failed.
  assert.equal(await panel.findElement(By.css(".entry .mark")).getText(), "✓");

  await typeInto(search, "balance + 1");
  await waitForText(driver, By.css('[data-testid="history"] .entry .sql'), update, "the confirmed UPDATE");
  const tabsBefore = (await driver.findElements(By.css('.tabbar [role="tab"]'))).length;
  await clickUsable(panel, By.css(".entry"));
  await waitGone(driver, testId("history"), "the history");
  await waitForPage(
    driver,
    `document.querySelectorAll('.tabbar [role="tab"]').length === ${tabsBefore + 1} &&
     ${editorText()} === ${JSON.stringify(update)}`,
    "a new tab with the UPDATE",
  );
});

test("a saved query is listed under its database and reopens in a new tab", async () => {
  const sql = `SELECT owner, balance FROM accounts ORDER BY balance DESC`;
  await typeSql(sql);
  await clickUsable(driver, testId("save"));
  const dialog = await findUsable(driver, testId("save-query-dialog"), "the save dialog");
  const name = await findUsable(dialog, By.xpath("(.//input)[1]"), "the name field");
  const folder = await findUsable(dialog, By.xpath("(.//input)[2]"), "the folder field");
  assert.equal(await name.getAttribute("value"), "", "a new tab offers an empty name");
  await typeInto(name, "Top accounts");
  await typeInto(folder, "reports");
  await clickUsable(dialog, button("Save"));
  await waitGone(driver, testId("save-query-dialog"), "the save dialog");
  await statusIs(driver, 'Saved query "Top accounts"');
  await waitForText(driver, By.css('.tabbar [aria-selected="true"] .title'), "Top accounts", "the tab's new title");

  // Close the tab, then open the query again from the sidebar.
  await clickUsable(driver, By.css('.tabbar .tab.active .close'));
  await waitGone(driver, By.xpath(`//*[contains(@class,"tabbar")]//*[normalize-space()="Top accounts"]`), "the tab");
  const prodDbRow = sidebarRow(
    `//*[@data-testid="conn-row"][.//*[normalize-space()="Maria prod"]]/following-sibling::*[@data-testid="db-row"][.//*[contains(@class,"label") and normalize-space()="${database}"]]`,
  );
  if ((await driver.findElements(By.css('[data-testid="sidebar"] .row.saved'))).length === 0) {
    const prod = await findUsable(driver, connRow("Maria prod"), "the row of Maria prod");
    if ((await prod.getAttribute("aria-expanded")) !== "true") await clickUsable(driver, rowButton(connRow("Maria prod")));
    const db = await findUsable(driver, prodDbRow, "the database in the tree");
    if ((await db.getAttribute("aria-expanded")) !== "true") await clickUsable(driver, rowButton(prodDbRow));
  }
  await findUsable(driver, By.css('[data-testid="sidebar"] .row.saved'), "the saved query");
  await waitForText(driver, By.css('[data-testid="sidebar"] .row.saved .label'), "Top accounts", "the saved query's name");
  await waitForText(driver, By.css('[data-testid="sidebar"] .row.saved .meta'), "reports", "the saved query's folder");
  await clickUsable(driver, By.css('[data-testid="sidebar"] .row.saved .rowbtn'), "the saved query");
  await waitForText(driver, By.css('.tabbar [aria-selected="true"] .title'), "Top accounts", "the reopened tab");
  await waitForPage(driver, `${editorText()} === ${JSON.stringify(sql)}`, "the saved SQL in the editor");
  await runAndWait();
  assert.deepEqual((await gridContents()).rows, [
    ["1", "chen", "301"],
    ["2", "brian", "151"],
    ["3", "ada", "50"],
  ]);
});
