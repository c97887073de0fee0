// The table tab and the table designer in the real program against MariaDB
// and a SQLite file: page through a table into its second page, filter and
// sort it on the server, edit cells, set NULL, insert and delete rows, review
// and apply them, type a first row into an empty table, page and edit a table
// whose key is INVISIBLE, confirm on a production connection, import a CSV file,
// profile a column, rename and retype a column in the designer, and refuse an
// edit of a SQLite cell that shows bytes as text. One program start serves the
// whole file; the tests run in order and each builds on the one before.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { By, Key, until } from "selenium-webdriver";
import {
  afresh,
  BOUND,
  button,
  choose,
  clickUsable,
  connectionRecord,
  connectTo,
  editGridCell,
  findUsable,
  GRID_ROWS,
  gridCell,
  gridCells as drawnCells,
  mariaDbRecord,
  mariadbRoot,
  objectRow,
  openTableFromTree,
  programForFile,
  saveConnections,
  screenshot,
  screenshotBothThemes,
  statusIs,
  testId,
  textsOf,
  typeInto,
  waitForPage,
  waitForText,
  waitGone,
} from "./program.mjs";

const database = `e2e_table_${process.pid}`;
const devId = `table-dev-${process.pid}`;
const prodId = `table-prod-${process.pid}`;
const fileId = `table-lite-${process.pid}`;
const ITEMS = 1500;

const program = programForFile("table", {
  databases: [database],
  sql: `CREATE TABLE ${database}.items (id INT PRIMARY KEY, category VARCHAR(10), qty INT);
        SET SESSION max_recursive_iterations = ${ITEMS * 2};
        INSERT INTO ${database}.items
          WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${ITEMS})
          SELECT i, ELT(1 + i % 3, 'red', 'green', 'blue'), (i * 37) % 1000 FROM n;
        CREATE TABLE ${database}.people (id INT PRIMARY KEY, name VARCHAR(40),
          note VARCHAR(40) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin COMMENT 'free text');
        INSERT INTO ${database}.people VALUES (1, 'Ada', 'math'), (2, 'Brian', 'kernels'), (3, 'Chen', 'tea');
        CREATE TABLE ${database}.flags (id INT PRIMARY KEY, b BIT(8), label VARCHAR(10));
        CREATE TABLE ${database}.hidden_keys (id INT INVISIBLE AUTO_INCREMENT PRIMARY KEY, label VARCHAR(20) NOT NULL,
          tag VARCHAR(10) INVISIBLE DEFAULT 'dflt');
        INSERT INTO ${database}.hidden_keys (id, label)
          WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${ITEMS})
          SELECT i, CONCAT('label-', i) FROM n;
        CREATE TABLE ${database}.visits (id INT PRIMARY KEY, city VARCHAR(20), gone INT);
        INSERT INTO ${database}.visits (id, city) VALUES
          (1, 'Oslo'), (2, 'Lima'), (3, 'Oslo'), (4, NULL), (5, 'Kyiv'), (6, 'Oslo'),
          (7, 'Lima'), (8, 'Oslo'), (9, NULL), (10, 'Lima'), (11, 'Oslo');`,
});
const { home } = program;
const sqliteFile = path.join(home, "notes.sqlite");
const csvFile = path.join(home, "people.csv");
let driver;

before(async () => {
  driver = await program.start({
    prepare: () => {
      execFileSync("sqlite3", [
        sqliteFile,
        `CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);
         INSERT INTO notes VALUES (1, 'first'), (2, 'second'), (3, 'third');
         CREATE TABLE kept_bytes (id INTEGER PRIMARY KEY, body TEXT);
         INSERT INTO kept_bytes VALUES (1, X'FFFE0074657874'), (2, 'plain');`,
      ]);
      writeFileSync(csvFile, "id,name,shoe_size\n20,Dora,38\n21,Emil,44\n");
    },
  });
});

after(() => program.end());

const gridRows = GRID_ROWS;
const gridCells = () => drawnCells(driver);
const cell = gridCell;
const editCell = (row, column, value, rows) => editGridCell(driver, row, column, value, rows);

async function tableStatusIs(expected) {
  return waitForText(driver, testId("table-status"), expected, `the table line ${expected}`);
}

async function openTable(name) {
  await openTableFromTree(driver, name);
  await findUsable(driver, testId("table-tab"), `the ${name} tab`);
}

// The grid draws its rows anew whenever its state moves (the active cell, a
// page arriving, an edit taken), so an element held across two driver calls
// can go stale. The steps below find everything anew on each try and are
// safe to repeat.
const freshly = (what, step) => afresh(driver, what, step);

/** Sets a cell NULL through its editor's ∅ button. */
async function setCellNull(row, column) {
  await freshly(`set the cell at row ${row}, column ${column} NULL`, async () => {
    await driver.actions().doubleClick(await findUsable(driver, cell(row, column), "the cell")).perform();
    await (await findUsable(driver, By.css('[data-testid="result-grid"] .set-null'), "the editor's ∅")).click();
  });
}

async function clickRowButton(row) {
  await freshly(`click the button of row ${row}`, async () => {
    // The button shows while the pointer is over its row.
    await driver.actions().move({ origin: await findUsable(driver, cell(row, 1), "the row") }).perform();
    await (await findUsable(driver, By.css(`${gridRows}:nth-child(${row}) .row-btn`), "the row's button")).click();
  });
}

async function reviewAndApply() {
  await clickUsable(driver, By.css('[data-testid="table-tab"] button[title="Review & apply"]'));
  const review = await findUsable(driver, testId("edit-review"), "the review");
  // Read without the database that qualifies every table name.
  const statements = (await textsOf(driver, testId("edit-statements")))[0].replaceAll(`\`${database}\`.`, "");
  return { review, statements };
}

test("connections are saved and the development one opens", async (t) => {
  await saveConnections(driver, [
    mariaDbRecord(t, { id: devId, name: "Maria dev", database }),
    mariaDbRecord(t, { id: prodId, name: "Maria prod", database, environment: "Prod" }),
    connectionRecord({ id: fileId, name: "Notes file", engine: "Sqlite", path: sqliteFile }),
  ]);
  await connectTo(driver, "Maria dev", database);
});

test("a table opens on its first page and scrolling loads the next", async () => {
  await openTable("items");
  await tableStatusIs(new RegExp(`^${database}\\.items · 1000 loaded( / ~\\d+)? · keyset\\(id\\)$`));
  await statusIs(driver, /^items · 1000 loaded( of ~\d+)? · keyset\(id\)$/);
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
  await clickUsable(driver, By.css('[data-testid="table-tab"] button[title="Filter & sort"]'));
  await findUsable(driver, testId("filter-panel"), "the filter panel");
  await clickUsable(driver, testId("add-filter"));
  const chip = await findUsable(driver, testId("filter-chip"), "a filter chip");
  await choose(await findUsable(chip, By.css('[data-field="column"]'), "the filter's column"), "category");
  const value = await findUsable(chip, By.css('[data-field="value"]'), "the filter's value");
  await typeInto(value, "red");
  await value.sendKeys(Key.ENTER);
  await tableStatusIs(new RegExp(`· ${ITEMS / 3} loaded`));
  await clickUsable(driver, testId("add-sort"));
  const sortChip = await findUsable(driver, testId("sort-chip"), "a sort chip");
  await choose(await findUsable(sortChip, By.css('[data-field="column"]'), "the sort's column"), "qty");
  await choose(await findUsable(sortChip, By.css('[data-field="dir"]'), "the sort's direction"), "desc");
  await clickUsable(await findUsable(driver, By.css('[data-testid="filter-panel"]')), button("Apply filter & sort"));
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
  await clickUsable(await findUsable(driver, By.css('[data-testid="filter-panel"]')), button("Clear"));
  await tableStatusIs(/^.*· 1000 loaded.* · keyset\(id\)$/);
});

test("cells are edited and set NULL, rows added and deleted, reviewed and applied", async () => {
  await openTable("people");
  await tableStatusIs(/people · 3 loaded.* · keyset\(id\)$/);
  await editCell(1, 2, "Ada L.");
  // The second row's note becomes NULL through the editor's ∅ button.
  await setCellNull(2, 3);
  await waitForPage(driver, `document.querySelector('${gridRows}:nth-child(2) td:nth-child(4)').classList.contains("null")`, "NULL");
  await clickRowButton(3);
  await clickUsable(driver, By.css('[data-testid="table-tab"] button[title="Add row"]'));
  const newRows = '[data-testid="result-grid"] tbody tr.new';
  await findUsable(driver, By.css(newRows), "the new row");
  await editCell(1, 1, "4", newRows);
  await editCell(1, 2, "Dee", newRows);
  await waitForText(driver, testId("change-count"), "4 change(s)");
  await screenshot(driver, "table-pending-edits");
  const { review, statements } = await reviewAndApply();
  assert.match(statements, /UPDATE `people` SET `name` = 'Ada L\.' WHERE `id` = 1;/);
  assert.match(statements, /`note` = NULL/);
  assert.match(statements, /INSERT INTO `people`/);
  assert.match(statements, /DELETE FROM `people` WHERE `id` = 3;/);
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="edit-review"] .message')), [
    `These statements run in one transaction against ${database}.people.`,
  ]);
  await screenshotBothThemes(driver, "table-review");
  await clickUsable(review, button("Apply"));
  await statusIs(driver, "Applied · 4 row(s) affected.");
  await waitGone(driver, testId("edit-review"), "the review");
  assert.equal(
    mariadbRoot(`SELECT id, name, IFNULL(note, 'NULL') FROM ${database}.people ORDER BY id`).trim(),
    "1\tAda L.\tmath\n2\tBrian\tNULL\n4\tDee\tNULL",
  );
  await tableStatusIs(/people · 3 loaded/);
  assert.deepEqual(await textsOf(driver, testId("change-count")), []);
});

test("a CSV file with a header imports by column name", async () => {
  // The file box is hidden behind its button; files reach it all the same.
  const chooser = await driver.wait(until.elementLocated(testId("csv-chooser")), BOUND, "waiting for the CSV file box");
  await chooser.sendKeys(csvFile);
  await statusIs(driver, "Imported 2 row(s) into people (ignored: shoe_size)");
  await tableStatusIs(/people · 5 loaded/);
  assert.equal(
    mariadbRoot(`SELECT id, name FROM ${database}.people WHERE id >= 20 ORDER BY id`).trim(),
    "20\tDora\n21\tEmil",
  );
});

test("an empty table shows its columns, and a first row typed under them lands as typed", async () => {
  await openTable("flags");
  await tableStatusIs(new RegExp(`^${database}\\.flags · 0 loaded( / ~\\d+)? · keyset\\(id\\)$`));
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="result-grid"] thead .label')), ["id", "b", "label"]);
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="result-grid"] thead .type')), [
    "int(11)",
    "bit(8)",
    "varchar(10)",
  ]);
  await clickUsable(driver, By.css('[data-testid="table-tab"] button[title="Add row"]'));
  const newRows = '[data-testid="result-grid"] tbody tr.new';
  await findUsable(driver, By.css(newRows), "the new row");
  await editCell(1, 1, "1", newRows);
  // A BIT column takes the number the grid shows for it, not the bytes of its text.
  await editCell(1, 2, "5", newRows);
  await editCell(1, 3, "first", newRows);
  await screenshot(driver, "table-empty-first-row");
  const { review, statements } = await reviewAndApply();
  assert.match(statements, /INSERT INTO `flags` \(`b`, `id`, `label`\) VALUES \(5, '1', 'first'\);/);
  await clickUsable(review, button("Apply"));
  await statusIs(driver, "Applied · 1 row(s) affected.");
  assert.equal(mariadbRoot(`SELECT id, HEX(b), label FROM ${database}.flags`).trim(), "1\t5\tfirst");
  await tableStatusIs(/flags · 1 loaded/);
  assert.deepEqual(await gridCells(), [["1", "5", "first"]]);
});

/** The place (from 1) among the grid body's rows of the drawn row whose first cell is `text`; 0 when none is. */
function drawnRowOf(text) {
  return driver.executeScript(
    `const td = Array.from(document.querySelectorAll(arguments[0] + " td:nth-child(2)")).find(
       (cell) => cell.textContent.trim() === arguments[1]);
     return td ? Array.prototype.indexOf.call(td.parentElement.parentElement.children, td.parentElement) + 1 : 0;`,
    gridRows,
    text,
  );
}

test("a table keyed by an INVISIBLE column pages to its last row and edits rows by that key", async () => {
  await openTable("hidden_keys");
  await tableStatusIs(new RegExp(`^${database}\\.hidden_keys · 1000 loaded( / ~\\d+)? · keyset\\(id\\)$`));
  // The grid shows what SELECT * shows: neither the key nor the other invisible column.
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="result-grid"] thead .label')), ["label"]);
  const toBottom = `const grid = document.querySelector('[data-testid="result-grid"]'); grid.scrollTop = grid.scrollHeight;`;
  await driver.executeScript(toBottom);
  await tableStatusIs(new RegExp(`^${database}\\.hidden_keys · ${ITEMS} loaded`));
  await driver.executeScript(toBottom);
  await waitForPage(
    driver,
    `Array.from(document.querySelectorAll('${gridRows} td:nth-child(2)'), (td) => td.textContent.trim()).includes("label-${ITEMS}")`,
    "the last row drawn",
  );
  assert.deepEqual((await gridCells()).at(-1), [`label-${ITEMS}`]);
  // Both rows came with the second page, which named them by their hidden keys.
  await editCell(await drawnRowOf(`label-${ITEMS}`), 1, "the last");
  await clickRowButton(await drawnRowOf(`label-${ITEMS - 1}`));
  await waitForText(driver, testId("change-count"), "2 change(s)");
  await screenshot(driver, "table-invisible-key");
  const { review, statements } = await reviewAndApply();
  assert.match(statements, new RegExp(`UPDATE \`hidden_keys\` SET \`label\` = 'the last' WHERE \`id\` = ${ITEMS};`));
  assert.match(statements, new RegExp(`DELETE FROM \`hidden_keys\` WHERE \`id\` = ${ITEMS - 1};`));
  await clickUsable(review, button("Apply"));
  await statusIs(driver, "Applied · 2 row(s) affected.");
  assert.equal(
    mariadbRoot(`SELECT id, label, tag FROM ${database}.hidden_keys WHERE id >= ${ITEMS - 2} ORDER BY id`).trim(),
    `${ITEMS - 2}\tlabel-${ITEMS - 2}\tdflt\n${ITEMS}\tthe last\tdflt`,
  );
});

test("a production connection asks before applying, and No writes nothing", async () => {
  await connectTo(driver, "Maria prod", database);
  await openTable("people");
  await tableStatusIs(/people · 5 loaded/);
  await editCell(1, 3, "prod edit");
  const { review } = await reviewAndApply();
  assert.match((await textsOf(driver, By.css('[data-testid="edit-review"] .message')))[0], /— a PRODUCTION connection\.$/);
  await clickUsable(review, button("Apply"));
  const ask = await findUsable(driver, testId("prod-confirm-dialog"), "the production question");
  await screenshot(driver, "table-production-question");
  await clickUsable(ask, button("Cancel"));
  await statusIs(driver, "Cancelled — nothing was written.");
  assert.equal(mariadbRoot(`SELECT note FROM ${database}.people WHERE id = 1`).trim(), "math");
  await clickUsable(review, button("Apply"));
  await clickUsable(await findUsable(driver, testId("prod-confirm-dialog"), "the question again"), button("Write to production"));
  await statusIs(driver, "Applied · 1 row(s) affected.");
  assert.equal(mariadbRoot(`SELECT note FROM ${database}.people WHERE id = 1`).trim(), "prod edit");
});

// Opens the header menu of the table tab's column `name` and picks "Profile column…".
// A right-click through the driver leaves capitals typed after it lower-case,
// so the tests that type capitals run before the first one.
async function profileFromHeader(name) {
  const header = By.xpath(
    `//*[@data-testid="result-grid"]//th[.//*[contains(@class,"label") and normalize-space()="${name}"]]`,
  );
  await driver.actions().contextClick(await findUsable(driver, header, `the ${name} header`)).perform();
  const menu = await findUsable(driver, testId("grid-header-menu"), "the header menu");
  await clickUsable(menu, button("Profile column…"));
  return findUsable(driver, testId("profile-dialog"), "the profile");
}

test("a column profile shows the column's figures, and a column dropped since the tab opened fails in their place", async () => {
  await openTable("visits");
  await tableStatusIs(/visits · 11 loaded/);
  const dialog = await profileFromHeader("city");
  await findUsable(driver, testId("profile-figures"), "the figures");
  const heading = By.css('[data-testid="profile-dialog"] h2 .mono, [data-testid="profile-dialog"] h2 .table');
  assert.deepEqual(await textsOf(driver, heading), ["city", "visits"]);
  assert.match((await textsOf(driver, testId("profile-note")))[0], /^Whole table — 11 rows in \d+ ms\.$/);
  const figures = await driver.executeScript(
    `return Array.from(document.querySelectorAll('[data-testid="profile-figures"] .figure'), (figure) =>
       [figure.querySelector("span").textContent, figure.querySelector("b").textContent.replace(/\\s+/g, " ").trim()]);`,
  );
  assert.deepEqual(figures, [
    ["Rows", "11"],
    ["Distinct", "3"],
    ["Non-null", "9 (82%)"],
    ["Nulls", "2 (18%)"],
    ["Min", "Kyiv"],
    ["Max", "Oslo"],
  ]);
  // Most frequent first; each bar measured against the largest count.
  const top = await driver.executeScript(
    `return Array.from(document.querySelectorAll('[data-testid="profile-top"] .value'), (line) => [
       line.querySelector(".mono").textContent.trim(),
       line.querySelector(".mono").classList.contains("null"),
       line.querySelector(".bar span").style.width,
       line.querySelector(".count").textContent.trim(),
     ]);`,
  );
  assert.deepEqual(top, [
    ["Oslo", false, "100%", "5"],
    ["Lima", false, "60%", "3"],
    ["NULL", true, "40%", "2"],
    ["Kyiv", false, "20%", "1"],
  ]);
  await screenshotBothThemes(driver, "column-profile");
  await clickUsable(dialog, button("Close"));
  await waitGone(driver, testId("profile-dialog"), "the profile");

  mariadbRoot(`ALTER TABLE ${database}.visits DROP COLUMN gone`);
  await profileFromHeader("gone");
  await waitForText(driver, testId("profile-error"), /Unknown column 'gone'/);
  assert.equal((await driver.findElements(testId("profile-figures"))).length, 0);
  await screenshot(driver, "column-profile-failure");
  await driver.findElement(By.css("body")).sendKeys(Key.ESCAPE);
  await waitGone(driver, testId("profile-dialog"), "the profile");
});

test("the designer renames and retypes a column, on production after the question", async () => {
  await driver.actions().contextClick(await findUsable(driver, objectRow("people"), "people")).perform();
  const menu = await findUsable(driver, testId("object-menu"), "the object menu");
  await clickUsable(menu, button("Design…"));
  const dialog = await findUsable(driver, testId("designer"), "the designer");
  await waitForText(driver, By.css('[data-testid="designer"] h2'), `Design ${database}.people`);
  await clickUsable(dialog, button("Preview"));
  await waitForText(driver, testId("designer-sql"), "-- no changes");

  const note = (field) => By.xpath(`(//*[@data-testid="designer-row"])[3]//*[@data-field="${field}"]`);
  await typeInto(await findUsable(driver, note("name"), "the third column's name"), "remark");
  await typeInto(await findUsable(driver, note("type"), "the third column's type"), "mediumtext");
  await clickUsable(dialog, button("＋ Add column"));
  await clickUsable(dialog, button("Preview"));
  await waitForText(driver, testId("designer-sql"), /RENAME COLUMN `note` TO `remark`/i);
  // What the column carries besides its type is restated, and the preview shows it.
  assert.match(
    (await textsOf(driver, testId("designer-sql")))[0],
    /MODIFY COLUMN `remark` mediumtext CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL COMMENT 'free text'/,
  );
  await screenshotBothThemes(driver, "table-designer");
  await clickUsable(dialog, button("Apply"));
  const ask = await findUsable(driver, testId("prod-confirm-dialog"), "the production question");
  await clickUsable(ask, button("Write to production"));
  await statusIs(driver, "Applied 2 ALTER statement(s).");
  await waitGone(driver, testId("designer"), "the designer");
  assert.equal(
    mariadbRoot(
      `SELECT COLUMN_NAME, COLUMN_TYPE, COLLATION_NAME, COLUMN_COMMENT FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '${database}' AND TABLE_NAME = 'people' AND COLUMN_NAME = 'remark'`,
    ).trim(),
    "remark\tmediumtext\tutf8mb4_bin\tfree text",
  );
});

test("a SQLite table is edited the same way", async () => {
  await connectTo(driver, "Notes file", "main");
  await openTable("notes");
  await tableStatusIs("main.notes · 3 loaded · keyset(id)");
  await editCell(2, 2, "second, edited");
  const { review } = await reviewAndApply();
  await clickUsable(review, button("Apply"));
  await statusIs(driver, "Applied · 1 row(s) affected.");
  assert.equal(
    execFileSync("sqlite3", [sqliteFile, "SELECT body FROM notes WHERE id = 2"], { encoding: "utf8" }).trim(),
    "second, edited",
  );
});

test("a SQLite cell holding bytes it shows as text is refused by its row, column and bytes", async () => {
  await openTable("kept_bytes");
  await tableStatusIs("main.kept_bytes · 2 loaded · keyset(id)");
  await editCell(1, 2, "typed over");
  await clickUsable(driver, By.css('[data-testid="table-tab"] button[title="Review & apply"]'));
  await waitForText(
    driver,
    testId("table-error"),
    new RegExp(
      "command failed: In the row whose `id` is '1': `body` \\(TEXT\\) holds a blob, X'FFFE0074657874', which the " +
        "grid shows only as the text its bytes would read as, not as the value; change it with a statement in the " +
        "editor\\.$",
    ),
  );
  assert.equal(
    execFileSync("sqlite3", [sqliteFile, "SELECT typeof(body) || ' ' || hex(body) FROM kept_bytes ORDER BY id"], {
      encoding: "utf8",
    }).trim(),
    "blob FFFE0074657874\ntext 706C61696E",
  );
});
