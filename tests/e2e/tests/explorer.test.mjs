// The sidebar's menus in the real program against MariaDB: a new database,
// truncating and dropping a table, dropping the active database, the schema
// dump and the data dictionary, editing, duplicating, colouring and closing a
// connection. The connection signs in as an account that sees only this
// file's databases, so the server's own list is known exactly. One program
// start serves the whole file; the tests run in order and each builds on the
// state the one before left.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { By, Key } from "selenium-webdriver";
import {
  BOUND,
  button,
  clickUsable,
  connectTo,
  connRow,
  cssColour,
  dbRow,
  editorText,
  findUsable,
  fromContextMenu,
  fromToolsMenu,
  keychainAccount,
  mariaDbRecord,
  mariadbRoot,
  metaRows,
  programForFile,
  rightClick,
  saveConnections,
  screenshot,
  screenshotBothThemes,
  sidebarRow,
  statusIs,
  testId,
  textsOf,
  typeInto,
  waitForPage,
  waitForText,
  waitGone,
  xpathString,
} from "./program.mjs";

const base = `e2e_expl_${process.pid}`;
const first = `${base}_a`;
const second = `${base}_b`;
// A backtick in the name shows that every statement quotes it.
const created = `${base}_new\`q`;
const account = base;
const password = `pw-${process.pid}`;
const connectionId = `expl-${process.pid}`;

const sqlString = (text) => `'${text.replaceAll("\\", "\\\\").replaceAll("'", "''")}'`;
const ident = (name) => "`" + name.replaceAll("`", "``") + "`";
const likePattern = (text) => text.replaceAll("\\", "\\\\").replaceAll("_", "\\_").replaceAll("%", "\\%");

function dropAll() {
  if (!process.env.ZC_MARIADB_SOCKET_3306) return;
  mariadbRoot(
    [first, second, created].map((name) => `DROP DATABASE IF EXISTS ${ident(name)};`).join(" ") +
      ` DROP USER IF EXISTS ${sqlString(account)}@'%';`,
  );
}

const program = programForFile("explorer", {
  databases: [first, second],
  sql: `CREATE TABLE ${first}.customers (id INT PRIMARY KEY, name VARCHAR(40) NOT NULL);
        CREATE TABLE ${first}.orders (id INT PRIMARY KEY, customer_id INT, total DECIMAL(10,2));
        INSERT INTO ${first}.customers VALUES (1, 'Ada'), (2, 'Brian'), (3, 'Chen');
        INSERT INTO ${first}.orders VALUES (1, 1, 10), (2, 1, 250), (3, 2, 40), (4, 3, 120), (5, 3, 7);
        CREATE VIEW ${first}.big_orders AS SELECT id, total FROM ${first}.orders WHERE total > 100;
        CREATE TABLE ${second}.notes (id INT PRIMARY KEY, body TEXT);
        CREATE USER ${sqlString(account)}@'%' IDENTIFIED BY ${sqlString(password)};
        GRANT ALL ON ${ident(likePattern(base) + "\\_%")}.* TO ${sqlString(account)}@'%';`,
});
const { home } = program;
let driver;

before(async () => {
  dropAll();
  driver = await program.start();
});

after(() => program.end(dropAll));

// A table or view listed under the database `db`.
const objectIn = (db, name) =>
  sidebarRow(
    `(//*[@data-testid="db-row"][.//*[contains(@class,"label") and normalize-space()=${xpathString(db)}]]` +
      `/following::*[@data-testid="object-row"][.//*[contains(@class,"label") and normalize-space()="${name}"]])[1]`,
  );
const currentDb = `document.querySelector('[data-testid="db-row"].current .label')?.textContent.trim()`;


const databasesOnServer = () =>
  mariadbRoot(`SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE '${likePattern(base)}\\_%' ORDER BY 1`)
    .trim()
    .split("\n")
    .filter(Boolean);
const count = (table) => mariadbRoot(`SELECT COUNT(*) FROM ${table}`).trim();
const sessionsOnServer = () =>
  Number(mariadbRoot(`SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = ${sqlString(account)}`).trim());

/** The DDL the server gives for one object, asked from inside its database as the program asks. */
function serverDdl(db, name) {
  const out = execFileSync(
    "mariadb",
    [`--socket=${process.env.ZC_MARIADB_SOCKET_3306}`, "-uroot", `--database=${db}`, "-N", "--raw", "-e", `SHOW CREATE TABLE ${ident(db)}.${ident(name)}`],
    { encoding: "utf8" },
  );
  return out.replace(/\n$/, "").split("\t")[1];
}

async function confirmSql() {
  return findUsable(driver, testId("confirm-sql-dialog"), "the statement's question");
}

test("an account that sees only this file's databases opens on its default one", async (t) => {
  await saveConnections(driver, [
    mariaDbRecord(t, { id: connectionId, name: "Explorer", username: account, password, database: first }),
  ]);
  await connectTo(driver, "Explorer", first);
  await waitForPage(driver, `${currentDb} === ${JSON.stringify(first)}`, "the tree open on the default database");
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="db-row"] .label')), [first, second]);
});

test("New database… creates the database on the server, lists it and makes it the active one", async () => {
  await fromContextMenu(driver, connRow("Explorer"), "conn-menu", "New database…");
  const dialog = await findUsable(driver, testId("new-database-dialog"), "the New database dialog");
  const name = await findUsable(dialog, By.css("input"), "the name field");
  assert.equal(await name.getAttribute("value"), "", "the dialog starts with an empty name");
  await screenshotBothThemes(driver, "new-database-dialog");
  await typeInto(name, created);
  await name.sendKeys(Key.ENTER);
  await waitGone(driver, testId("new-database-dialog"), "the New database dialog");
  await statusIs(driver, `Created database "${created}".`);
  assert.deepEqual(databasesOnServer(), [first, second, created]);
  await waitForPage(driver, `${currentDb} === ${JSON.stringify(created)}`, "the new database to be active");
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="db-row"] .label')), [first, second, created]);
});

test("Truncate… and Drop… run only after the question, and the tree follows", async () => {
  const question = async (object, label) => {
    await fromContextMenu(driver, objectIn(first, object), "object-menu", label);
    return confirmSql();
  };
  // The menu of a table in another database makes that database the active one.
  let dialog = await question("orders", "Truncate…");
  await waitForPage(driver, `${currentDb} === ${JSON.stringify(first)}`, "the table's database to be active");
  assert.equal(await dialog.findElement(By.css("h2")).getText(), "⚠ Truncate orders");
  assert.equal(await dialog.findElement(By.css(".message")).getText(), "This runs against Explorer and cannot be undone.");
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="confirm-sql-dialog"] pre')), ["TRUNCATE TABLE `orders`"]);
  await screenshotBothThemes(driver, "confirm-sql-truncate");
  await clickUsable(dialog, button("Cancel"));
  await waitGone(driver, testId("confirm-sql-dialog"), "the question");
  assert.equal(count(`${first}.orders`), "5", "Cancel sends nothing");

  dialog = await question("orders", "Truncate…");
  await clickUsable(dialog, button("Run"));
  await statusIs(driver, "Done: TRUNCATE TABLE `orders`");
  assert.equal(count(`${first}.orders`), "0");

  dialog = await question("customers", "Drop…");
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="confirm-sql-dialog"] pre')), ["DROP TABLE `customers`"]);
  await clickUsable(dialog, button("Run"));
  await statusIs(driver, "Done: DROP TABLE `customers`");
  assert.equal(count(`information_schema.TABLES WHERE TABLE_SCHEMA = '${first}' AND TABLE_NAME = 'customers'`), "0");
  await waitGone(driver, objectIn(first, "customers"), "the dropped table in the tree");
  assert.deepEqual(
    await textsOf(driver, By.xpath(`//*[@data-testid="object-row"]//*[contains(@class,"label")]`)),
    ["orders", "big_orders"],
  );
});

test("Dump schema (DDL)… and Data dictionary… open every object's DDL from the server in a new query tab", async () => {
  // The objects in the order the catalogue lists them, with their DDL as the server gives it.
  const expected = [
    `-- Schema dump for ${first}`,
    "",
    "-- view: big_orders",
    serverDdl(first, "big_orders") + ";",
    "",
    "-- table: orders",
    serverDdl(first, "orders") + ";",
    "",
  ].join("\n");
  const activeTitle = By.css('.tabbar [aria-selected="true"] .title');

  await fromContextMenu(driver, dbRow(first), "db-menu", "Dump schema (DDL)…");
  await statusIs(driver, "Schema dumped (2 objects).");
  await waitForText(driver, activeTitle, `${first} schema`, "the dump's tab");
  await waitForPage(driver, `${editorText()} === ${JSON.stringify(expected)}`, "the dump in the editor");
  await screenshot(driver, "schema-dump");
  const tabs = (await driver.findElements(By.css('.tabbar [role="tab"]'))).length;

  await fromToolsMenu(driver, "Data dictionary…");
  await waitForPage(driver, `document.querySelectorAll('.tabbar [role="tab"]').length === ${tabs + 1}`, "another tab");
  await statusIs(driver, "Schema dumped (2 objects).");
  await waitForText(driver, activeTitle, `${first} schema`, "the dictionary's tab");
  await waitForPage(driver, `${editorText()} === ${JSON.stringify(expected)}`, "the dictionary in the editor");
});

test("Drop database… of the active database drops it on the server and selects the first database left", async () => {
  await fromContextMenu(driver, dbRow(created), "db-menu", "Drop database…");
  await waitForPage(driver, `${currentDb} === ${JSON.stringify(created)}`, "the database to be active");
  const dialog = await confirmSql();
  assert.equal(await dialog.findElement(By.css("h2")).getText(), `⚠ Drop database ${created}`);
  const statement = `DROP DATABASE ${ident(created)}`;
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="confirm-sql-dialog"] pre')), [statement]);
  await clickUsable(dialog, button("Run"));
  await statusIs(driver, `Done: ${statement}`);
  assert.deepEqual(databasesOnServer(), [first, second]);
  // The first, not the one that stood before it in the list.
  await waitForPage(driver, `${currentDb} === ${JSON.stringify(first)}`, "the first database left to be active");
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="db-row"] .label')), [first, second]);
});

const field = (name) => By.css(`[data-testid="connection-dialog"] [data-field="${name}"]`);
const fieldUsable = (name) => findUsable(driver, field(name), `the ${name} field`);
const valueOf = async (name) => (await fieldUsable(name)).getAttribute("value");

test("Edit connection… changes the stored record and connects with the stored password", async () => {
  await fromContextMenu(driver, connRow("Explorer"), "conn-menu", "Edit connection…");
  const dialog = await findUsable(driver, testId("connection-dialog"), "the connection dialog");
  assert.deepEqual(
    await Promise.all(["name", "username", "password", "database"].map(valueOf)),
    ["Explorer", account, "", first],
    "the saved values, the password left empty",
  );
  await typeInto(await fieldUsable("name"), "Explorer edited");
  await typeInto(await fieldUsable("database"), second);
  await clickUsable(dialog, button("Connect"));
  await waitGone(driver, testId("connection-dialog"), "the connection dialog");
  await statusIs(driver, /^Connected — /);
  await findUsable(driver, connRow("Explorer edited"), "the renamed row");
  assert.deepEqual(metaRows(home, "SELECT id, name, db, username FROM connections"), [
    { id: connectionId, name: "Explorer edited", db: second, username: account },
  ]);
});

test("Duplicate connection… has its own id and no password until one is typed", async () => {
  await fromContextMenu(driver, connRow("Explorer edited"), "conn-menu", "Duplicate connection…");
  const dialog = await findUsable(driver, testId("connection-dialog"), "the connection dialog");
  assert.equal(await valueOf("name"), "Explorer edited copy");
  assert.equal(await valueOf("password"), "");
  await clickUsable(dialog, button("Connect"));
  await waitForText(driver, testId("dialog-error"), /Access denied for user/, "the server's refusal");
  await statusIs(driver, "Connection failed.");
  assert.equal(metaRows(home, "SELECT COUNT(*) AS n FROM connections")[0].n, 1, "a failed connect saves nothing");

  await typeInto(await fieldUsable("password"), password);
  await clickUsable(dialog, button("Connect"));
  await waitGone(driver, testId("connection-dialog"), "the connection dialog");
  await findUsable(driver, connRow("Explorer edited copy"), "the copy's row");
  const rows = metaRows(home, "SELECT id, name, db FROM connections ORDER BY sort_order, rowid");
  assert.equal(rows.length, 2);
  assert.deepEqual(rows[0], { id: connectionId, name: "Explorer edited", db: second });
  assert.notEqual(rows[1].id, connectionId);
  assert.deepEqual({ ...rows[1], id: "" }, { id: "", name: "Explorer edited copy", db: second });
  assert.equal(execFileSync("secret-tool", ["lookup", ...keychainAccount(rows[1].id)], { encoding: "utf8" }), password);
});

test("a colour tag is stored with the connection and colours its dot; None gives the environment colour back", async () => {
  const dot = `document.querySelector('[data-testid="conn-row"] .dot')`;
  const colour = (css) => cssColour(driver, css);
  const dotColour = () => driver.executeScript(`return getComputedStyle(${dot}).backgroundColor`);
  assert.equal(await dotColour(), await colour("var(--green)"), "a Dev connection without a tag");

  await rightClick(driver, connRow("Explorer edited"));
  let menu = await findUsable(driver, testId("conn-menu"), "the connection menu");
  await screenshotBothThemes(driver, "connection-menu");
  await clickUsable(menu, By.css('[title="Blue"]'));
  await waitGone(driver, testId("conn-menu"), "the connection menu");
  await driver.wait(
    () => metaRows(home, `SELECT color FROM connections WHERE id = '${connectionId}'`)[0].color === "#7aa2f7",
    BOUND,
    "the colour in the store",
  );
  const blue = await colour("#7aa2f7");
  await driver.wait(async () => (await dotColour()) === blue, BOUND, "the dot drawn blue");

  await rightClick(driver, connRow("Explorer edited"));
  menu = await findUsable(driver, testId("conn-menu"), "the connection menu");
  await clickUsable(menu, By.css('[title="None"]'));
  await driver.wait(
    () => metaRows(home, `SELECT color FROM connections WHERE id = '${connectionId}'`)[0].color === "",
    BOUND,
    "the empty colour in the store",
  );
  const green = await colour("var(--green)");
  await driver.wait(async () => (await dotColour()) === green, BOUND, "the dot drawn in the environment colour");
});

test("Close connection ends the connection's sessions on the server", async () => {
  assert.ok(sessionsOnServer() > 0, "both connections hold sessions");
  for (const label of ["Explorer edited copy", "Explorer edited"]) {
    await fromContextMenu(driver, connRow(label), "conn-menu", "Close connection");
    // The status reads the same after each close: the row tells when this one is done.
    await statusIs(driver, "Disconnected.");
    await waitForPage(
      driver,
      `(() => {
         const row = document.evaluate(${JSON.stringify(connRow(label).value)}, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE).singleNodeValue;
         return row !== null && row.querySelector('button[title="Disconnect"]') === null && row.getAttribute("aria-expanded") === "false";
       })()`,
      `${label} closed and folded`,
    );
  }
  assert.deepEqual(await textsOf(driver, testId("db-row")), [], "no database is listed any more");
  await driver.wait(() => sessionsOnServer() === 0, BOUND, "the sessions to end on the server");
  assert.deepEqual(await textsOf(driver, testId("connection-badge")), [], "no connection is active");
});
