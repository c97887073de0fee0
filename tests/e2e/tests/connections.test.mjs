// Saved connections in the real program: the connection dialog, testing,
// saving, the sidebar tree with its filter, deleting after the confirmation
// and the production frame. One program start serves the whole file; the
// tests run in order and each builds on the state the one before left.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { By, Key } from "selenium-webdriver";
import {
  button,
  buttonIn,
  choose,
  clickUsable,
  connRow,
  cssColour,
  dbRow,
  fillMariaDbDialog,
  findUsable,
  NEW_CONNECTION,
  programForFile,
  rowButton,
  screenshot,
  serviceSetting,
  statusIs,
  testId,
  textsOf,
  typeAhead,
  typeInto,
  waitForPage,
  waitForText,
  waitGone,
} from "./program.mjs";

const database = `e2e_conn_${process.pid}`;
const program = programForFile("connections", {
  databases: [database],
  sql: `CREATE TABLE ${database}.customers (id INT PRIMARY KEY, name VARCHAR(40));
        CREATE TABLE ${database}.orders (id INT PRIMARY KEY, customer_id INT, total DECIMAL(10,2));
        CREATE VIEW ${database}.big_orders AS SELECT * FROM ${database}.orders WHERE total > 100;`,
});
const { home } = program;
let driver;

before(async () => {
  driver = await program.start();
});

after(() => program.end());

const dialog = testId("connection-dialog");
const field = (name) => By.css(`[data-testid="connection-dialog"] [data-field="${name}"]`);
const fieldUsable = (name) => findUsable(driver, field(name), `the ${name} field`);

async function openNewConnection() {
  await clickUsable(driver, NEW_CONNECTION, "the New connection button");
  return findUsable(driver, dialog, "the connection dialog");
}

async function fillMariaDb({ name, password, environment = "Dev" }, t) {
  serviceSetting(t, "ZC_MARIADB_HOST");
  return fillMariaDbDialog(driver, { name, password, environment, database });
}

test("an empty store opens on the invitation to add a connection", async () => {
  await waitForText(
    driver,
    testId("empty-state"),
    "Add a connection to get started (＋ in the sidebar).",
    "the empty main area",
  );
  await waitForText(driver, By.css('[data-testid="sidebar"] .note'), "No connections yet. Click + to add one.");
  await screenshot(driver, "main-window-empty");
});

test("the code font stack names JetBrains Mono only where the system has it, and keeps its generic", async () => {
  const installed = execFileSync("fc-list", [":", "family"], { encoding: "utf8" })
    .split("\n")
    .flatMap((line) => line.split(","))
    .includes("JetBrains Mono");
  const mono = await driver.executeScript(
    `return getComputedStyle(document.documentElement).getPropertyValue("--font-mono").trim()`,
  );
  assert.equal(mono, installed ? '"JetBrains Mono", monospace' : "monospace");
});

test("a SQLite connection is tested and saved through the dialog", async () => {
  const file = path.join(home, "local.sqlite");
  writeFileSync(file, "");
  await openNewConnection();
  await choose(await fieldUsable("engine"), "Sqlite");
  assert.equal((await driver.findElements(field("port"))).length, 0, "no port field for a file");
  await typeInto(await fieldUsable("name"), "Local e2e");
  await typeInto(await fieldUsable("path"), file);

  await clickUsable(driver, buttonIn("connection-dialog", "Test"));
  await waitForText(driver, testId("test-result"), /^✓ Connected — SQLite 3\.\d+/, "a passed test");
  await statusIs(driver, /^OK — SQLite 3\.\d+/);

  await clickUsable(driver, buttonIn("connection-dialog", "Connect"));
  await waitGone(driver, dialog, "the connection dialog");
  await findUsable(driver, connRow("Local e2e"), "the SQLite row");
  await statusIs(driver, /^Connected — SQLite 3\.\d+/);
});

test("a MariaDB connection with a wrong password stays in the dialog, then connects with the right one", async (t) => {
  const password = serviceSetting(t, "ZC_MARIADB_PASSWORD");
  await fillMariaDb({ name: "Maria e2e", password: "not-the-password" }, t);

  await clickUsable(driver, buttonIn("connection-dialog", "Test"));
  const refused = await waitForText(driver, testId("test-result"), /^✕ /, "a failed test");
  assert.match(refused, /denied/i);

  await clickUsable(driver, buttonIn("connection-dialog", "Connect"));
  await statusIs(driver, "Connection failed.");
  await findUsable(driver, testId("dialog-error"), "the error inside the dialog");
  assert.equal((await driver.findElements(connRow("Maria e2e"))).length, 0, "a failed connect saves nothing");

  await typeInto(await fieldUsable("password"), password);
  await clickUsable(driver, buttonIn("connection-dialog", "Test"));
  // A local server: no encryption note.
  const version = await waitForText(driver, testId("test-result"), /^✓ Connected — \S*MariaDB\S*$/, "a passed test");
  await screenshot(driver, "connection-dialog-tested");
  await clickUsable(driver, buttonIn("connection-dialog", "Connect"));
  await waitGone(driver, dialog, "the connection dialog");
  await statusIs(driver, version.slice(2));
  const row = await findUsable(driver, connRow("Maria e2e"), "the MariaDB row");
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="conn-row"] .tag')), ["MariaDB"]);
  assert.equal((await row.findElements(By.css('button[title="Disconnect"]'))).length, 1, "it is connected");
  await screenshot(driver, "main-window-connected");
});

test("the saved connections are listed again after a reload, not connected", async () => {
  await driver.navigate().refresh();
  await waitForPage(
    driver,
    `document.querySelectorAll('[data-testid="conn-row"]').length === 2`,
    "the two saved connections",
  );
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="conn-row"] .label')), ["Local e2e", "Maria e2e"]);
  assert.equal((await driver.findElements(By.css('[data-testid="conn-row"] button[title="Disconnect"]'))).length, 0);
  assert.equal(
    await (await findUsable(driver, By.css('[data-testid="conn-row"] .rowbtn'), "a connection's row")).getAttribute("title"),
    "Connect and expand",
  );
});

test("opening a connection lists its databases and a database its tables and views", async () => {
  await clickUsable(driver, rowButton(connRow("Maria e2e")), "the connection");
  await findUsable(driver, dbRow(database), "the test database in the tree");
  // The default database is the active one.
  await waitForPage(
    driver,
    `document.querySelector('[data-testid="db-row"].current .label')?.textContent.trim() === ${JSON.stringify(database)}`,
    "the default database to be current",
  );

  // The default database opens with the connection; its row folds and
  // unfolds its tables and views.
  const objects = (count) => `document.querySelectorAll('[data-testid="object-row"]').length === ${count}`;
  await waitForPage(driver, objects(3), "the default database's three objects");
  await clickUsable(driver, rowButton(dbRow(database)), "the database");
  await waitForPage(driver, objects(0), "the database to fold");
  await clickUsable(driver, rowButton(dbRow(database)), "the database");
  await waitForPage(driver, objects(3), "the database to unfold");
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="object-row"] .label')), [
    "customers",
    "orders",
    "big_orders",
  ]);
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="sidebar"] .group')), ["Tables 2", "Views 1"]);
  await screenshot(driver, "main-window-tree");
});

test("the filter keeps the matching objects and every connection and database", async () => {
  const filter = await findUsable(driver, By.css('[data-testid="sidebar"] input[type="search"]'), "the filter");
  const connections = await textsOf(driver, By.css('[data-testid="conn-row"] .label'));
  const databases = await textsOf(driver, By.css('[data-testid="db-row"] .label'));

  await typeInto(filter, "ORD");
  await waitForPage(driver, `document.querySelectorAll('[data-testid="object-row"]').length === 2`, "two matches");
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="object-row"] .label')), ["orders", "big_orders"]);
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="conn-row"] .label')), connections);
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="db-row"] .label')), databases);

  await typeInto(filter, "zzz");
  await waitForText(driver, By.css('[data-testid="sidebar"] .note'), "No object matches “zzz”.");
  assert.equal((await driver.findElements(testId("object-row"))).length, 0);

  await typeInto(filter, "");
  await waitForPage(driver, `document.querySelectorAll('[data-testid="object-row"]').length === 3`, "every object");
});

test("the tree works by keyboard: Enter connects and opens a table, Shift+F10 opens a row's menu", async () => {
  const focusedLabel = () =>
    driver.executeScript(`return document.activeElement.closest('[role="treeitem"]')?.querySelector(".label")?.textContent.trim()`);
  const press = (...keys) => driver.actions().sendKeys(...keys).perform();
  const shiftF10 = () => driver.actions().keyDown(Key.SHIFT).sendKeys(Key.F10).keyUp(Key.SHIFT).perform();
  // Tab from the filter enters the tree on the row last pressed.
  const enterTree = async () => {
    await clickUsable(driver, By.css('[data-testid="sidebar"] input[type="search"]'));
    await press(Key.TAB);
  };

  await enterTree();
  assert.equal(await focusedLabel(), database);

  // Home reaches the SQLite connection, still closed; Enter connects and opens it.
  await press(Key.HOME);
  assert.equal(await focusedLabel(), "Local e2e");
  assert.equal(await (await findUsable(driver, connRow("Local e2e"), "the SQLite row")).getAttribute("aria-expanded"), "false");
  await press(Key.ENTER);
  await waitForPage(
    driver,
    `document.activeElement.getAttribute("aria-expanded") === "true" && document.activeElement.querySelector('button[title="Disconnect"]') !== null`,
    "the SQLite connection open and connected",
  );

  // Type-ahead walks to a table of the MariaDB database; Enter opens it.
  await typeAhead(driver, "orders");
  await waitForPage(
    driver,
    `document.activeElement.closest('[role="treeitem"]')?.querySelector(".label")?.textContent.trim() === "orders"`,
    "the focus on orders",
  );
  await press(Key.ENTER);
  await waitForText(driver, By.css('[role="tab"] .title'), "orders", "the table's tab");
  await findUsable(driver, testId("table-tab"), "the table tab");

  await enterTree();
  assert.equal(await focusedLabel(), "orders");
  await shiftF10();
  const objectMenu = await findUsable(driver, testId("object-menu"), "the table's menu");
  assert.deepEqual((await textsOf(driver, By.css('[data-testid="object-menu"] button'))).slice(0, 3), [
    "Open",
    "Info & DDL…",
    "Summarize…",
  ]);
  // The menu opens below the row, not at the window's corner, and takes the focus.
  const [menuTop, rowBottom] = await driver.executeScript(
    `const row = Array.from(document.querySelectorAll('[role="treeitem"]')).find(
       (r) => r.querySelector(".label")?.textContent.trim() === "orders");
     return [arguments[0].getBoundingClientRect().top, row?.getBoundingClientRect().bottom ?? 0]`,
    objectMenu,
  );
  assert.ok(Math.abs(menuTop - rowBottom) < 2, `menu at ${menuTop}, row ends at ${rowBottom}`);
  assert.equal(await driver.executeScript(`return document.activeElement.textContent.trim()`), "Open");
  await screenshot(driver, "sidebar-menu-by-keyboard");
  await press(Key.ESCAPE);
  await waitGone(driver, testId("object-menu"), "the table's menu");
  // Escape gives the focus back to the row the menu came from.
  assert.equal(await focusedLabel(), "orders");

  // Left goes up to the database; its menu and then the connection's.
  await enterTree();
  await press(Key.ARROW_LEFT);
  assert.equal(await focusedLabel(), database);
  await shiftF10();
  await findUsable(driver, testId("db-menu"), "the database menu");
  await press(Key.ESCAPE);
  await waitGone(driver, testId("db-menu"), "the database menu");
  await enterTree();
  await press(Key.ARROW_LEFT);
  await press(Key.ARROW_LEFT);
  assert.equal(await focusedLabel(), "Maria e2e");
  await shiftF10();
  const connMenu = await findUsable(driver, testId("conn-menu"), "the connection menu");
  await findUsable(connMenu, button("Close connection"), "Close connection in the menu");
  await press(Key.ESCAPE);
  await waitGone(driver, testId("conn-menu"), "the connection menu");
});

test("a Prod connection frames the window in red while it is active", async (t) => {
  const frame = `document.querySelector(".app.prod-frame")`;
  assert.equal(await driver.executeScript(`return ${frame} !== null`), false);

  await fillMariaDb({ name: "Maria prod", password: serviceSetting(t, "ZC_MARIADB_PASSWORD"), environment: "Prod" }, t);
  await clickUsable(driver, buttonIn("connection-dialog", "Connect"));
  await waitGone(driver, dialog, "the connection dialog");
  await waitForPage(driver, `${frame} !== null`, "the production frame");
  const border = await driver.executeScript(
    `const style = getComputedStyle(${frame}, "::after");
     return [style.borderTopWidth, style.borderTopStyle, style.borderTopColor, style.pointerEvents, style.position];`,
  );
  const red = await cssColour(driver, "var(--red)");
  assert.deepEqual(border, ["2px", "solid", red, "none", "fixed"]);
  await screenshot(driver, "main-window-production");

  // Back to the Dev connection through the command palette: no frame.
  await clickUsable(driver, By.css('button[title="Command palette (⌘K or ⌘P)"]'));
  const palette = await findUsable(driver, testId("palette"), "the command palette");
  await (await findUsable(palette, By.css("input"), "the palette's box")).sendKeys("switch to maria e2e", Key.ENTER);
  await waitGone(driver, testId("palette"), "the command palette");
  await waitForPage(driver, `${frame} === null`, "the frame to go with the Dev connection");
});

test("deleting a connection asks first; declining keeps it, accepting removes it for good", async () => {
  const confirmBox = testId("confirm-dialog");
  const askToDelete = async (label) => {
    await driver.actions().contextClick(await findUsable(driver, connRow(label), `the row of ${label}`)).perform();
    const menu = await findUsable(driver, testId("conn-menu"), "the connection menu");
    await clickUsable(menu, button("Delete connection"));
    const box = await findUsable(driver, confirmBox, "the confirmation");
    assert.equal(await box.findElement(By.css("h2")).getText(), "Delete connection");
    assert.equal(await box.findElement(By.css(".message")).getText(), `Delete the saved connection “${label}”?`);
    return box;
  };

  let box = await askToDelete("Local e2e");
  await clickUsable(box, button("Cancel"));
  await waitGone(driver, confirmBox, "the confirmation");
  await statusIs(driver, "Cancelled — the connection was kept.");
  await findUsable(driver, connRow("Local e2e"), "the kept row");

  for (const label of ["Local e2e", "Maria prod", "Maria e2e"]) {
    box = await askToDelete(label);
    await clickUsable(box, button("Delete connection"));
    await waitGone(driver, connRow(label), `the row of ${label}`);
    await statusIs(driver, "Connection removed.");
  }

  await driver.navigate().refresh();
  await waitForText(driver, By.css('[data-testid="sidebar"] .note'), "No connections yet. Click + to add one.");
});
