// One workflow done with the keyboard alone in the real program against
// MariaDB: the palette connects, the sidebar tree opens a table, a header
// sorts it, the filter panel filters it on the server, a cell is edited and
// the change reviewed and applied, a query runs in a new tab and its result
// is exported. After the start (the saved connection is set up through the
// page's command) no pointer is used. The connection's account sees only
// this file's database, so the tree holds just it. Each step checks what
// the server, the store or the written file holds.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { Key } from "selenium-webdriver";
import {
  BOUND,
  editorText,
  findUsable,
  mariaDbRecord,
  mariadbRoot,
  objectRow,
  programForFile,
  saveConnections,
  screenshotBothThemes,
  statusIs,
  testId,
  textsOf,
  waitForPage,
  waitForText,
} from "./program.mjs";

const database = `e2e_keys_${process.pid}`;
const account = database;
const password = `pw-${process.pid}`;

const sqlString = (text) => `'${text.replaceAll("'", "''")}'`;

function dropAll() {
  if (!process.env.ZC_MARIADB_SOCKET_3306) return;
  mariadbRoot(`DROP DATABASE IF EXISTS ${database}; DROP USER IF EXISTS ${sqlString(account)}@'%';`);
}

const program = programForFile("keyboard", {
  databases: [database],
  sql: `CREATE TABLE ${database}.pets (id INT PRIMARY KEY, name VARCHAR(20), age INT);
        INSERT INTO ${database}.pets VALUES (1, 'Rex', 7), (2, 'Tom', 3), (3, 'Kit', 1), (4, 'Bo', 3), (5, 'Ida', 12);
        CREATE USER ${sqlString(account)}@'%' IDENTIFIED BY ${sqlString(password)};
        GRANT ALL ON ${database}.* TO ${sqlString(account)}@'%';`,
});
const { home } = program;
let driver;

before(async () => {
  dropAll();
  driver = await program.start();
});

after(() => program.end(dropAll));

/** Rows as the mariadb client prints them, inside the test database. */
function serverRows(sql) {
  return mariadbRoot(`USE ${database}; ${sql}`)
    .trim()
    .split("\n")
    .filter(Boolean)
    .map((line) => line.split("\t"));
}

// Keys go to whatever holds the focus, as a keyboard's do.
const press = (...keys) => driver.actions().sendKeys(...keys).perform();
const withKey = (modifier, key) => driver.actions().keyDown(modifier).sendKeys(key).keyUp(modifier).perform();

// A page expression on the focused element `e` (null when the page body has it).
const focusHolds = (expression) =>
  driver.executeScript(
    `const e = document.activeElement && document.activeElement !== document.body ? document.activeElement : null;
     return Boolean(${expression});`,
  );

const describeFocus = () =>
  driver.executeScript(
    `const e = document.activeElement;
     return e ? e.tagName + " " + (e.getAttribute("role") ?? "") + " " + (e.title || e.getAttribute("aria-label") || "") +
       " | " + e.textContent.replace(/\\s+/g, " ").trim().slice(0, 60) : "nothing";`,
  );

// Presses Tab (Shift+Tab with `back`) until the focused element satisfies
// `expression`, as someone looking for a control does; at most `max` presses.
async function tabTo(expression, what, { back = false, max = 60 } = {}) {
  for (let presses = 0; presses <= max; presses++) {
    if (await focusHolds(expression)) return;
    if (back) await withKey(Key.SHIFT, Key.TAB);
    else await press(Key.TAB);
  }
  throw new Error(`Tab never reached ${what}; the focus is on ${await describeFocus()}`);
}

// Presses `key` until the focus satisfies `expression`; at most `max` presses.
async function keyTo(key, expression, what, max = 20) {
  for (let presses = 0; presses <= max; presses++) {
    if (await focusHolds(expression)) return;
    await press(key);
  }
  throw new Error(`${what} was never reached; the focus is on ${await describeFocus()}`);
}

const treeItem = (label) =>
  `e?.getAttribute("role") === "treeitem" && e.querySelector(".label")?.textContent.trim() === ${JSON.stringify(label)}`;
const inGrid = `e?.closest('[data-testid="result-grid"]')`;
const grid = `document.querySelector('[data-testid="result-grid"]')`;
// The text of the grid's active cell, which the grid names as its active descendant.
const activeCell = () =>
  driver.executeScript(
    `const id = document.querySelector('[data-testid="result-grid"] [role="grid"]')?.getAttribute("aria-activedescendant");
     return id ? document.getElementById(id)?.querySelector(".label")?.textContent.trim() ?? document.getElementById(id)?.textContent.trim() : null;`,
  );
const gridRows = '[data-testid="result-grid"] tbody tr:not(.spacer):not(.new)';

/** The drawn rows' cells, the row-number column left out. */
const gridCells = () =>
  driver.executeScript(
    `return Array.from(document.querySelectorAll(arguments[0]), (tr) =>
       Array.from(tr.querySelectorAll("td"), (td) => td.textContent.trim()).slice(1));`,
    gridRows,
  );

test("the palette connects the saved connection", async (t) => {
  await saveConnections(driver, [
    mariaDbRecord(t, { id: `keys-${process.pid}`, name: "Keys", username: account, password, database }),
  ]);
  await withKey(Key.CONTROL, "k");
  await findUsable(driver, testId("palette"), "the palette");
  assert.equal(await focusHolds(`e?.matches('[data-testid="palette"] input')`), true, "the palette takes the focus");
  await press("switch to keys");
  await press(Key.ENTER);
  await findUsable(driver, testId("connection-badge"), "the active connection");
  // The session may reach the server's list a moment after the badge shows.
  const sessions = `SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = ${sqlString(account)}`;
  await driver.wait(
    () => Number(mariadbRoot(sessions).trim()) > 0,
    BOUND,
    "the account to hold a session on the server",
  );
  // The palette is gone; the focus goes on to the editor of the query tab the connection opened.
  await waitForPage(
    driver,
    `document.activeElement?.matches('[data-testid="query-tab"] .cm-content')`,
    "the focus in the new tab's editor",
  );
});

test("the sidebar tree opens the table by arrow keys and Enter", async () => {
  // Tab indents inside the editor; Escape first lets the next Tab leave it.
  await press(Key.ESCAPE);
  await tabTo(`e?.getAttribute("role") === "treeitem"`, "the sidebar tree");
  assert.equal(await focusHolds(treeItem("Keys")), true, "the tree starts at the connection");
  // Open the connection, then walk down to the table.
  await press(Key.ARROW_RIGHT);
  // The keys walk the rows the tree holds: the opened connection's tables must be there first.
  await findUsable(driver, objectRow("pets"), "pets in the sidebar");
  await keyTo(Key.ARROW_DOWN, treeItem("pets"), "the pets row");
  await press(Key.ENTER);
  await waitForText(driver, testId("table-status"), /\.pets · 5 loaded .*keyset\(id\)$/, "the table tab");
  assert.deepEqual(await gridCells(), serverRows("SELECT id, name, age FROM pets ORDER BY id"));
});

test("a header sorts by the keyboard and says so", async () => {
  await tabTo(inGrid, "the grid");
  // The grid keeps the focus and moves its active cell: to the first header, then along to age.
  await withKey(Key.CONTROL, Key.HOME);
  await press(Key.ARROW_RIGHT, Key.ARROW_RIGHT);
  assert.equal(await activeCell(), "age", "the age header is the active cell");
  await press(Key.ENTER);
  const ageHeader = `Array.from(${grid}.querySelectorAll("thead th")).find((th) => th.textContent.includes("age"))`;
  await waitForPage(driver, `${ageHeader}.getAttribute("aria-sort") === "ascending"`, "age sorted ascending");
  assert.deepEqual(await gridCells(), serverRows("SELECT id, name, age FROM pets ORDER BY age, id"));
});

test("the filter panel filters on the server from the keyboard", async () => {
  await tabTo(`e?.title === "Filter & sort"`, "the Filter & sort button", { back: true });
  await press(Key.ENTER);
  await findUsable(driver, testId("filter-panel"), "the filter panel");
  await tabTo(`e?.title === "Add filter"`, "the Add filter button");
  await press(Key.ENTER);
  await findUsable(driver, testId("filter-chip"), "a filter chip");
  // The chip's fields: the column (id), the operator (=), the value.
  await tabTo(`e?.matches('[data-testid="filter-chip"] [data-field="value"]')`, "the filter's value");
  await press("4");
  await press(Key.ENTER);
  await waitForText(driver, testId("table-status"), /\.pets · 1 loaded .*keyset\(id\)$/, "the filtered table");
  assert.deepEqual(await gridCells(), serverRows("SELECT id, name, age FROM pets WHERE id = 4"));
});

test("a cell is edited, reviewed and applied without the pointer", async () => {
  await tabTo(inGrid, "the grid");
  await withKey(Key.CONTROL, Key.HOME);
  await press(Key.ARROW_DOWN, Key.ARROW_RIGHT);
  assert.equal(await activeCell(), "Bo", "the name of the filtered row is the active cell");
  await press(Key.F2);
  await waitForPage(driver, `document.activeElement?.matches('[data-testid="result-grid"] .editor input')`, "the cell editor");
  // The editor starts with the text selected: typing replaces it.
  await press("Boris");
  await press(Key.ENTER);
  await waitForText(driver, testId("change-count"), "1 change(s)");

  await tabTo(`e?.title === "Review & apply"`, "the Review & apply button", { back: true });
  await press(Key.ENTER);
  await findUsable(driver, testId("edit-review"), "the review");
  await screenshotBothThemes(driver, "keyboard-review");
  // The dialog takes the focus on its default button.
  assert.equal(await focusHolds(`e?.textContent.trim() === "Apply"`), true, `the focus on Apply: ${await describeFocus()}`);
  await press(Key.ENTER);
  await statusIs(driver, "Applied · 1 row(s) affected.");
  assert.deepEqual(serverRows("SELECT name FROM pets WHERE id = 4"), [["Boris"]]);
});

test("a query runs in a new tab and its result is exported, all from the keyboard", async () => {
  await withKey(Key.CONTROL, "t");
  await findUsable(driver, testId("query-tab"), "the new query tab");
  await tabTo(`e?.matches('[data-testid="sql-editor"] .cm-content')`, "the SQL editor");
  const sql = "SELECT name, age FROM pets WHERE age > 2 ORDER BY age DESC";
  await press(sql);
  // Completion may stand open; Escape closes it without leaving the editor.
  await press(Key.ESCAPE);
  await waitForPage(driver, `${editorText()} === ${JSON.stringify(sql)}`, "the typed query");
  await withKey(Key.CONTROL, Key.ENTER);
  await waitForText(driver, testId("result-footer"), /^4 row\(s\) · \d+ ms/, "the result");
  const expected = serverRows(sql);
  assert.deepEqual(await gridCells(), expected);

  // Tab indents inside the editor; Escape first lets the next Tab leave it.
  await press(Key.ESCAPE, Key.TAB);
  await tabTo(`e?.matches('[data-testid="export-button"]')`, "the Export button");
  assert.equal(await driver.executeScript(`return ${editorText()}`), sql, "no indentation was typed into the query");
  await press(Key.ENTER);
  await findUsable(driver, testId("export-menu"), "the export menu");
  // The menu takes the focus on its first entry, CSV.
  await waitForPage(driver, `document.activeElement?.textContent.trim() === "CSV"`, "the focus on CSV");
  await press(Key.ENTER);
  const status = await statusIs(driver, /^Exported 4 row\(s\) → /);
  const written = status.slice("Exported 4 row(s) → ".length);
  assert.equal(path.dirname(written), path.join(home, "Downloads"));
  assert.deepEqual(readdirSync(path.join(home, "Downloads")), [path.basename(written)]);
  assert.equal(
    readFileSync(written, "utf8"),
    ["name,age", ...expected.map((row) => row.join(","))].map((line) => line + "\r\n").join(""),
  );
  assert.deepEqual(await textsOf(driver, testId("global-error")), [], "nothing failed on the way");
});
