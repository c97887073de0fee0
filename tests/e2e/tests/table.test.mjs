// The table tab and the table designer in the real program against MariaDB
// and a SQLite file: page through a table into its second page, filter and
// sort it on the server, edit cells, set NULL, insert and delete rows, review
// and apply them, confirm on a production connection, import a CSV file, and
// rename and retype a column in the designer. One program start serves the
// whole file; the tests run in order and each builds on the one before.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { By, Key } from "selenium-webdriver";
import {
  BOUND,
  button,
  choose,
  connectionRecord,
  freshHome,
  mariaDbRecord,
  mariadbRoot,
  saveConnection,
  screenshot,
  screenshotBothThemes,
  startProgram,
  testId,
  textsOf,
  typeInto,
  waitForPage,
  waitForText,
  waitGone,
  waitVisible,
  connectTo as connectIn,
  connRow,
  objectRow,
  statusIs as statusIn,
} from "./program.mjs";

const database = `e2e_table_${process.pid}`;
const devId = `table-dev-${process.pid}`;
const prodId = `table-prod-${process.pid}`;
const fileId = `table-lite-${process.pid}`;
const ITEMS = 1500;

let home;
let sqliteFile;
let csvFile;
let session;
let driver;

before(async () => {
  home = freshHome("table");
  sqliteFile = path.join(home, "notes.sqlite");
  execFileSync("sqlite3", [
    sqliteFile,
    `CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);
     INSERT INTO notes VALUES (1, 'first'), (2, 'second'), (3, 'third');`,
  ]);
  csvFile = path.join(home, "people.csv");
  writeFileSync(csvFile, "id,name,shoe_size\n20,Dora,38\n21,Emil,44\n");
  if (process.env.ZC_MARIADB_SOCKET_3306) {
    mariadbRoot(
      `DROP DATABASE IF EXISTS ${database}; CREATE DATABASE ${database};
       CREATE TABLE ${database}.items (id INT PRIMARY KEY, category VARCHAR(10), qty INT);
       SET SESSION max_recursive_iterations = ${ITEMS * 2};
       INSERT INTO ${database}.items
         WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${ITEMS})
         SELECT i, ELT(1 + i % 3, 'red', 'green', 'blue'), (i * 37) % 1000 FROM n;
       CREATE TABLE ${database}.people (id INT PRIMARY KEY, name VARCHAR(40), note VARCHAR(40));
       INSERT INTO ${database}.people VALUES (1, 'Ada', 'math'), (2, 'Brian', 'kernels'), (3, 'Chen', 'tea');`,
    );
  }
  session = await startProgram(home);
  driver = session.driver;
});

after(async () => {
  await session?.stop();
  if (process.env.ZC_MARIADB_SOCKET_3306) mariadbRoot(`DROP DATABASE IF EXISTS ${database}`);
  if (home) rmSync(home, { recursive: true, force: true });
});

const gridRows = '[data-testid="result-grid"] tbody tr:not(.spacer):not(.new)';

async function statusIs(expected) {
  return statusIn(driver, expected);
}

async function tableStatusIs(expected) {
  return waitForText(driver, testId("table-status"), expected, `the table line ${expected}`);
}

async function connectTo(label, dbName) {
  return connectIn(driver, label, dbName);
}

async function openTable(name) {
  const row = await waitVisible(driver, objectRow(name), `${name} in the sidebar`);
  await driver.actions().doubleClick(row.findElement(By.css(".rowbtn"))).perform();
  await waitVisible(driver, testId("table-tab"), `the ${name} tab`);
}

/** The drawn rows' cells, the row-number column left out. */
async function gridCells() {
  return driver.executeScript(
    `return Array.from(document.querySelectorAll(arguments[0]), (tr) =>
       Array.from(tr.querySelectorAll("td"), (td) => td.textContent.trim()).slice(1));`,
    gridRows,
  );
}

const cell = (row, column) => By.css(`${gridRows}:nth-child(${row}) td:nth-child(${column + 1})`);

async function editCell(row, column, value) {
  // The grid may draw its rows anew while the cell is found: find it again then.
  await driver.wait(async () => {
    try {
      await driver.actions().doubleClick(await driver.findElement(cell(row, column))).perform();
      return true;
    } catch (error) {
      if (error.name === "StaleElementReferenceError") return false;
      throw error;
    }
  }, BOUND);
  const input = await waitVisible(driver, By.css('[data-testid="result-grid"] .editor input'), "the cell editor");
  await typeInto(input, value);
  await input.sendKeys(Key.ENTER);
  await waitGone(driver, By.css('[data-testid="result-grid"] .editor'), "the cell editor");
}

async function rowButton(row) {
  // The button shows while the pointer is over its row.
  await driver.actions().move({ origin: await driver.findElement(cell(row, 1)) }).perform();
  return driver.findElement(By.css(`${gridRows}:nth-child(${row}) .row-btn`));
}

async function reviewAndApply() {
  await driver.findElement(By.css('[data-testid="table-tab"] button[title="Review & apply"]')).click();
  const review = await waitVisible(driver, testId("edit-review"), "the review");
  // Read without the database that qualifies every table name.
  const statements = (await textsOf(driver, testId("edit-statements")))[0].replaceAll(`\`${database}\`.`, "");
  return { review, statements };
}

test("connections are saved and the development one opens", async (t) => {
  await saveConnection(driver, mariaDbRecord(t, { id: devId, name: "Maria dev", database }));
  await saveConnection(driver, mariaDbRecord(t, { id: prodId, name: "Maria prod", database, environment: "Prod" }));
  await saveConnection(driver, connectionRecord({ id: fileId, name: "Notes file", engine: "Sqlite", path: sqliteFile }));
  await driver.navigate().refresh();
  await waitForPage(driver, `document.querySelectorAll('[data-testid="conn-row"]').length === 3`, "three connections");
  await connectTo("Maria dev", database);
});

test("a table opens on its first page and scrolling loads the next", async () => {
  await openTable("items");
  await tableStatusIs(new RegExp(`^${database}\\.items · 1000 loaded( / ~\\d+)? · keyset\\(id\\)$`));
  await statusIs(/^items · 1000 loaded( of ~\d+)? · keyset\(id\)$/);
  await screenshotBothThemes(driver, "table-tab");
  await driver.executeScript(
    `const grid = document.querySelector('[data-testid="result-grid"]'); grid.scrollTop = grid.scrollHeight;`,
  );
  await tableStatusIs(new RegExp(`^${database}\\.items · ${ITEMS} loaded`));
  // The second page continues the first in key order, down to the last row.
  await driver.executeScript(
    `const grid = document.querySelector('[data-testid="result-grid"]'); grid.scrollTop = grid.scrollHeight;`,
  );
  await waitForPage(
    driver,
    `Array.from(document.querySelectorAll('${gridRows} td:nth-child(2)'), (td) => td.textContent.trim()).includes("${ITEMS}")`,
    "the last row drawn",
  );
});

test("filters and sorts run on the server", async () => {
  await driver.findElement(By.css('[data-testid="table-tab"] button[title="Filter & sort"]')).click();
  await waitVisible(driver, testId("filter-panel"), "the filter panel");
  await driver.findElement(testId("add-filter")).click();
  const chip = await waitVisible(driver, testId("filter-chip"), "a filter chip");
  await choose(await chip.findElement(By.css('[data-field="column"]')), "category");
  const value = await chip.findElement(By.css('[data-field="value"]'));
  await typeInto(value, "red");
  await value.sendKeys(Key.ENTER);
  await tableStatusIs(new RegExp(`· ${ITEMS / 3} loaded`));
  await driver.findElement(testId("add-sort")).click();
  const sortChip = await waitVisible(driver, testId("sort-chip"), "a sort chip");
  await choose(await sortChip.findElement(By.css('[data-field="column"]')), "qty");
  await choose(await sortChip.findElement(By.css('[data-field="dir"]')), "desc");
  await driver.findElement(By.css('[data-testid="filter-panel"]')).findElement(button("Apply filter & sort")).click();
  const expected = mariadbRoot(`SELECT id, category, qty FROM ${database}.items WHERE category = 'red' ORDER BY qty DESC, id LIMIT 3`)
    .trim()
    .split("\n")
    .map((line) => line.split("\t"));
  await waitForPage(
    driver,
    `document.querySelector('${gridRows} td:nth-child(4)')?.textContent.trim() === "${expected[0][2]}"`,
    "the largest qty first",
  );
  assert.deepEqual((await gridCells()).slice(0, 1).map((r) => r[2]), [expected[0][2]]);
  assert.ok((await gridCells()).every((r) => r[1] === "red"));
  assert.deepEqual(await textsOf(driver, testId("criteria-count")), ["2"]);
  // Paging by an ordered column other than the key leaves the rows read-only.
  await tableStatusIs(/· offset$/);
  await screenshot(driver, "table-filter-sort");
  await driver.findElement(By.css('[data-testid="filter-panel"]')).findElement(button("Clear")).click();
  await tableStatusIs(/^.*· 1000 loaded.* · keyset\(id\)$/);
});

test("cells are edited and set NULL, rows added and deleted, reviewed and applied", async () => {
  await openTable("people");
  await tableStatusIs(/people · 3 loaded.* · keyset\(id\)$/);
  await editCell(1, 2, "Ada L.");
  // The second row's note becomes NULL through the editor's ∅ button.
  await driver.actions().doubleClick(await driver.findElement(cell(2, 3))).perform();
  await driver.findElement(By.css('[data-testid="result-grid"] .set-null')).click();
  await waitForPage(driver, `document.querySelector('${gridRows}:nth-child(2) td:nth-child(4)').classList.contains("null")`, "NULL");
  await (await rowButton(3)).click();
  await driver.findElement(By.css('[data-testid="table-tab"] button[title="Add row"]')).click();
  const fresh = await waitVisible(driver, By.css('[data-testid="result-grid"] tbody tr.new'), "the new row");
  for (const [column, value] of [
    [1, "4"],
    [2, "Dee"],
  ]) {
    await driver.actions().doubleClick(await fresh.findElement(By.css(`td:nth-child(${column + 1})`))).perform();
    const input = await waitVisible(driver, By.css('[data-testid="result-grid"] tr.new .editor input'), "the new row's editor");
    await typeInto(input, value);
    await input.sendKeys(Key.ENTER);
  }
  await waitForText(driver, testId("change-count"), "4 change(s)");
  await screenshot(driver, "table-pending-edits");
  const { review, statements } = await reviewAndApply();
  assert.match(statements, /UPDATE `people` SET `name` = 'Ada L\.' WHERE `id` = '1'/);
  assert.match(statements, /`note` = NULL/);
  assert.match(statements, /INSERT INTO `people`/);
  assert.match(statements, /DELETE FROM `people` WHERE `id` = '3'/);
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="edit-review"] .message')), [
    `These statements run in one transaction against ${database}.people.`,
  ]);
  await screenshotBothThemes(driver, "table-review");
  await review.findElement(button("Apply")).click();
  await statusIs("Applied · 4 row(s) affected.");
  await waitGone(driver, testId("edit-review"), "the review");
  assert.equal(
    mariadbRoot(`SELECT id, name, IFNULL(note, 'NULL') FROM ${database}.people ORDER BY id`).trim(),
    "1\tAda L.\tmath\n2\tBrian\tNULL\n4\tDee\tNULL",
  );
  await tableStatusIs(/people · 3 loaded/);
  assert.deepEqual(await textsOf(driver, testId("change-count")), []);
});

test("a CSV file with a header imports by column name", async () => {
  const chooser = await driver.findElement(testId("csv-chooser"));
  await chooser.sendKeys(csvFile);
  await statusIs("Imported 2 row(s) into people (ignored: shoe_size)");
  await tableStatusIs(/people · 5 loaded/);
  assert.equal(
    mariadbRoot(`SELECT id, name FROM ${database}.people WHERE id >= 20 ORDER BY id`).trim(),
    "20\tDora\n21\tEmil",
  );
});

test("a production connection asks before applying, and No writes nothing", async () => {
  await connectTo("Maria prod", database);
  await openTable("people");
  await tableStatusIs(/people · 5 loaded/);
  await editCell(1, 3, "prod edit");
  const { review } = await reviewAndApply();
  assert.match((await textsOf(driver, By.css('[data-testid="edit-review"] .message')))[0], /— a PRODUCTION connection\.$/);
  await review.findElement(button("Apply")).click();
  const ask = await waitVisible(driver, testId("prod-confirm-dialog"), "the production question");
  await screenshot(driver, "table-production-question");
  await ask.findElement(button("Cancel")).click();
  await statusIs("Cancelled — nothing was written.");
  assert.equal(mariadbRoot(`SELECT note FROM ${database}.people WHERE id = 1`).trim(), "math");
  await review.findElement(button("Apply")).click();
  await (await waitVisible(driver, testId("prod-confirm-dialog"), "the question again")).findElement(button("Write to production")).click();
  await statusIs("Applied · 1 row(s) affected.");
  assert.equal(mariadbRoot(`SELECT note FROM ${database}.people WHERE id = 1`).trim(), "prod edit");
});

test("the designer renames and retypes a column, on production after the question", async () => {
  await driver.actions().contextClick(await waitVisible(driver, objectRow("people"), "people")).perform();
  const menu = await waitVisible(driver, testId("object-menu"), "the object menu");
  await menu.findElement(button("Design…")).click();
  const dialog = await waitVisible(driver, testId("designer"), "the designer");
  await waitForText(driver, By.css('[data-testid="designer"] h2'), `Design ${database}.people`);
  await dialog.findElement(button("Preview")).click();
  await waitForText(driver, testId("designer-sql"), "-- no changes");

  const note = (await driver.findElements(testId("designer-row")))[2];
  await typeInto(await note.findElement(By.css('[data-field="name"]')), "remark");
  await typeInto(await note.findElement(By.css('[data-field="type"]')), "mediumtext");
  await dialog.findElement(button("＋ Add column")).click();
  await dialog.findElement(button("Preview")).click();
  await waitForText(driver, testId("designer-sql"), /RENAME COLUMN `note` TO `remark`/i);
  assert.match((await textsOf(driver, testId("designer-sql")))[0], /MODIFY COLUMN `remark` mediumtext NULL/);
  await screenshotBothThemes(driver, "table-designer");
  await dialog.findElement(button("Apply")).click();
  const ask = await waitVisible(driver, testId("prod-confirm-dialog"), "the production question");
  await ask.findElement(button("Write to production")).click();
  await statusIs("Applied 2 ALTER statement(s).");
  await waitGone(driver, testId("designer"), "the designer");
  assert.equal(
    mariadbRoot(
      `SELECT COLUMN_NAME, COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '${database}' AND TABLE_NAME = 'people' AND COLUMN_NAME = 'remark'`,
    ).trim(),
    "remark\tmediumtext",
  );
});

test("a SQLite table is edited the same way", async () => {
  await connectTo("Notes file", "main");
  await openTable("notes");
  await tableStatusIs("main.notes · 3 loaded · keyset(id)");
  await editCell(2, 2, "second, edited");
  const { review } = await reviewAndApply();
  await review.findElement(button("Apply")).click();
  await statusIs("Applied · 1 row(s) affected.");
  assert.equal(
    execFileSync("sqlite3", [sqliteFile, "SELECT body FROM notes WHERE id = 2"], { encoding: "utf8" }).trim(),
    "second, edited",
  );
});
