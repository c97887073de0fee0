// The Tools menu's data tools in the real program against MariaDB and a
// SQLite file: a transfer with a table that cannot be copied, a transfer of
// ticked tables into SQLite, test data generation, structure sync, data sync
// and a slice, each with one refusal. One program start serves the whole file; the
// tests run in order and each builds on the state the one before left.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { By, Key } from "selenium-webdriver";
import {
  button,
  choose,
  clickUsable,
  connectionRecord,
  connectTo,
  findUsable,
  fromToolsMenu,
  mariaDbRecord,
  mariadbRoot,
  programForFile,
  saveConnections,
  screenshot,
  screenshotBothThemes,
  setChecked,
  sidebarRow,
  statusIs,
  testId,
  textsOf,
  typeInto,
  waitForPage,
  waitForText,
  waitGone,
} from "./program.mjs";

const source = `e2e_tools_src_${process.pid}`;
const target = `e2e_tools_tgt_${process.pid}`;
const devId = `tools-dev-${process.pid}`;
const readOnlyId = `tools-ro-${process.pid}`;
const fileId = `tools-lite-${process.pid}`;

const program = programForFile("tools", {
  databases: [source, target],
  sql: `CREATE TABLE ${source}.customers (id INT PRIMARY KEY, name VARCHAR(40), email VARCHAR(80));
        INSERT INTO ${source}.customers VALUES (1, 'Ada', 'ada@example.com'), (2, 'Brian', NULL), (3, 'Chen', 'chen@example.com');
        CREATE TABLE ${source}.orders (id INT PRIMARY KEY, customer_id INT, total DECIMAL(10,2));
        INSERT INTO ${source}.orders VALUES (1, 1, 10.50), (2, 1, 99.00), (3, 3, 5.25), (4, 2, 0.00);
        CREATE TABLE ${source}.files (id INT PRIMARY KEY, data BLOB);
        INSERT INTO ${source}.files VALUES (1, x'00ff');
        CREATE TABLE ${source}.notes (body VARCHAR(100));
        INSERT INTO ${source}.notes VALUES ('first'), ('second');`,
});
const { home } = program;
const sqliteFile = path.join(home, "copy.sqlite");
let driver;

before(async () => {
  driver = await program.start({ prepare: () => writeFileSync(sqliteFile, "") });
});

after(() => program.end());

const inDialog = (dialog, css) => By.css(`[data-testid="${dialog}"] ${css}`);

async function openTool(label, dialog) {
  await fromToolsMenu(driver, label);
  return findUsable(driver, testId(dialog), `the ${label} dialog`);
}

// Chooses a side's connection, waits for its databases, then its database.
async function pickSide(dialog, side, connId, database) {
  const sideCss = side ? `[data-testid="${side}"] ` : "";
  await choose(await findUsable(driver, inDialog(dialog, `${sideCss}[data-field="connection"]`), "the connection"), connId);
  await waitForPage(
    driver,
    `document.querySelector('[data-testid="${dialog}"] ${sideCss}[data-field="database"] option[value="${database}"]') !== null`,
    `the databases of ${connId}`,
  );
  await choose(await findUsable(driver, inDialog(dialog, `${sideCss}[data-field="database"]`), "the database"), database);
}

async function waitForOption(dialog, field, value) {
  await waitForPage(
    driver,
    `document.querySelector('[data-testid="${dialog}"] [data-field="${field}"] option[value="${value}"]') !== null`,
    `${value} in the ${field} list`,
  );
}

const rowsOf = (table) => mariadbRoot(`SELECT * FROM ${table} ORDER BY 1`).trim();

test("connections are saved and the development one opens on the source database", async (t) => {
  await saveConnections(driver, [
    mariaDbRecord(t, { id: devId, name: "Maria dev", database: source }),
    mariaDbRecord(t, { id: readOnlyId, name: "Maria read-only", database: source, read_only: true }),
    connectionRecord({ id: fileId, name: "Copy file", engine: "Sqlite", path: sqliteFile }),
  ]);
  await connectTo(driver, "Maria dev", source);
  // The dialogs start from the active database's tables, which the sidebar lists once loaded.
  await waitForText(driver, By.css('[data-testid="object-row"] .label'), "customers", "the source's tables");
});

test("a transfer copies every table, reports the one it could not copy, and refuses the same database", async () => {
  const dialog = await openTool("Data transfer…", "transfer-dialog");
  await waitForText(driver, inDialog("transfer-dialog", "label"), "All tables (4)", "the source's four tables");

  // Source and target the same: refused before anything is sent.
  await pickSide("transfer-dialog", "target", devId, source);
  await clickUsable(dialog, button("Transfer"));
  await waitForText(driver, testId("tool-error"), "Source and target are the same.");

  await choose(await findUsable(driver, inDialog("transfer-dialog", '[data-testid="target"] [data-field="database"]'), "the target database"), target);
  await clickUsable(dialog, button("Transfer"));
  await findUsable(driver, testId("transfer-report"), "the report");
  const lines = await textsOf(driver, By.css('[data-testid="transfer-report"] > div'));
  assert.deepEqual(lines.slice(0, 1), ["Transferred 9 row(s):"]);
  assert.deepEqual(lines.slice(1).sort(), [
    "customers: 3 row(s) · created",
    "files: error — `files` has a binary column (`data` blob), which this copy cannot carry without corrupting it. Transfer the other tables, and move this one with a dump.",
    "notes: 2 row(s) · created",
    "orders: 4 row(s) · created",
  ]);
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="transfer-report"] .failed')), [lines.find((l) => l.startsWith("files"))]);
  await statusIs(driver, `Transferred 9 row(s) into ${target}.`);
  assert.deepEqual(await textsOf(driver, testId("tool-error")), []);
  assert.equal(rowsOf(`${target}.orders`), rowsOf(`${source}.orders`));
  assert.equal(rowsOf(`${target}.customers`), rowsOf(`${source}.customers`));
  await screenshotBothThemes(driver, "transfer-dialog-report");
  await clickUsable(dialog, button("Close"));
  await waitGone(driver, testId("transfer-dialog"), "the transfer dialog");
});

test("a transfer of the ticked tables fills a SQLite file", async () => {
  const dialog = await openTool("Data transfer…", "transfer-dialog");
  await clickUsable(dialog, By.css('input[value="selected"]'));
  await clickUsable(dialog, button("Transfer"));
  await waitForText(driver, testId("tool-error"), "Choose a source and a target.");
  await pickSide("transfer-dialog", "target", fileId, "main");
  await clickUsable(dialog, button("Transfer"));
  await waitForText(driver, testId("tool-error"), "Select at least one table.");

  const tick = By.xpath(`//*[@data-testid="transfer-tables"]//label[normalize-space()="customers"]/input`);
  await setChecked(await findUsable(driver, tick, "the box of customers"), true);
  await screenshot(driver, "transfer-dialog-selected");
  await clickUsable(dialog, button("Transfer"));
  await waitForText(driver, By.css('[data-testid="transfer-report"] > div'), "customers: 3 row(s) · created");
  await statusIs(driver, "Transferred 3 row(s) into main.");
  const copied = execFileSync("sqlite3", [sqliteFile, "SELECT id, name, ifnull(email, 'NULL') FROM customers ORDER BY id"], {
    encoding: "utf8",
  });
  assert.equal(copied, "1|Ada|ada@example.com\n2|Brian|NULL\n3|Chen|chen@example.com\n");
  assert.equal(execFileSync("sqlite3", [sqliteFile, ".tables"], { encoding: "utf8" }).trim(), "customers");
  await clickUsable(dialog, button("Close"));
  await waitGone(driver, testId("transfer-dialog"), "the transfer dialog");
});

test("data generation fills a table, and a read-only connection refuses it", async () => {
  const dialog = await openTool("Data generation…", "datagen-dialog");
  await waitForOption("datagen-dialog", "table", "customers");
  await choose(await findUsable(dialog, By.css('[data-field="table"]'), "the table"), "customers");
  await typeInto(await findUsable(dialog, By.css('[data-field="count"]'), "the row count"), "25");
  await clickUsable(dialog, button("Generate"));
  await waitForText(driver, testId("datagen-result"), "✓ Generated 25 row(s) into customers.");
  await statusIs(driver, "Generated 25 row(s) into customers.");
  assert.equal(mariadbRoot(`SELECT COUNT(*), MAX(id) FROM ${source}.customers`).trim(), "28\t28");
  await screenshot(driver, "datagen-dialog");

  await pickSide("datagen-dialog", "", readOnlyId, source);
  await waitForOption("datagen-dialog", "table", "orders");
  await clickUsable(dialog, button("Generate"));
  await waitForText(driver, testId("tool-error"), /: Connection 'Maria read-only' is read-only — refusing to write\.$/);
  assert.equal(mariadbRoot(`SELECT COUNT(*) FROM ${source}.customers`).trim(), "28");
  // A failed run leaves no result, so the dialog offers Cancel again.
  await clickUsable(dialog, button("Cancel"));
  await waitGone(driver, testId("datagen-dialog"), "the generation dialog");
});

test("structure sync compares, applies, and then finds the schemas in sync", async () => {
  mariadbRoot(
    `ALTER TABLE ${target}.orders DROP COLUMN total;
     CREATE TABLE ${source}.audit (id INT PRIMARY KEY, at DATETIME NOT NULL);`,
  );
  const dialog = await openTool("Structure synchronization…", "structsync-dialog");
  await clickUsable(dialog, button("Compare"));
  await waitForText(driver, testId("tool-error"), "Choose source and target.");

  await pickSide("structsync-dialog", "target", devId, target);
  await clickUsable(dialog, button("Compare"));
  await findUsable(driver, testId("script"), "the script");
  const script = (await textsOf(driver, By.css('[data-testid="script"] .line:not(.comment)'))).join("\n");
  assert.match(script, new RegExp(`^CREATE TABLE IF NOT EXISTS \`${target}\`\\.\`audit\``, "m"));
  assert.match(script, new RegExp(`^ALTER TABLE \`${target}\`\\.\`orders\` ADD COLUMN \`total\` decimal\\(10,2\\)`, "m"));
  // The transfer above refused the binary table up front, so the target never got it.
  assert.match(script, new RegExp(`^CREATE TABLE IF NOT EXISTS \`${target}\`\\.\`files\``, "m"));
  await screenshot(driver, "structsync-dialog-script");
  await clickUsable(dialog, button("Apply to target"), "Apply to target");
  await waitForText(driver, testId("structsync-applied"), "✓ Applied 3 change(s).");
  await statusIs(driver, "Applied 3 change(s)");
  assert.match(mariadbRoot(`SHOW CREATE TABLE ${target}.orders`), /`total` decimal\(10,2\)/);
  assert.match(mariadbRoot(`SHOW TABLES FROM ${target}`), /audit/);

  await clickUsable(dialog, button("Compare"));
  await waitForText(driver, By.css('[data-testid="script"] .line.comment'), "-- schemas are already in sync");
  assert.equal(await dialog.findElement(button("Apply to target")).isEnabled(), false);
  await clickUsable(dialog, button("Close"));
  await waitGone(driver, testId("structsync-dialog"), "the structure sync dialog");
});

test("data sync refuses a table without a primary key, then makes the target rows match", async () => {
  mariadbRoot(`UPDATE ${target}.customers SET name = 'Changed' WHERE id = 2;`);
  const dialog = await openTool("Data synchronization…", "datasync-dialog");
  await pickSide("datasync-dialog", "target", devId, target);
  await choose(await findUsable(dialog, By.css('[data-field="table"]'), "the table"), "notes");
  await clickUsable(dialog, button("Compare"));
  await waitForText(driver, testId("tool-error"), /single-column primary key/);
  assert.equal(await dialog.findElement(button("Apply to target")).isEnabled(), false);

  await choose(await findUsable(dialog, By.css('[data-field="table"]'), "the table"), "customers");
  await clickUsable(dialog, button("Compare"));
  await waitForText(driver, testId("datasync-counts"), "+25 insert ~1 update −0 delete");
  assert.deepEqual(await textsOf(driver, testId("tool-error")), []);
  const statements = await textsOf(driver, By.css('[data-testid="script"] .line'));
  assert.ok(statements.some((s) => s.startsWith("UPDATE") && s.includes("Brian")), JSON.stringify(statements));
  await screenshotBothThemes(driver, "datasync-dialog-compare");

  await clickUsable(dialog, button("Apply to target"));
  await waitForText(driver, testId("datasync-applied"), "✓ Applied 26");
  await statusIs(driver, "Synced 26 statement(s)");
  assert.equal(rowsOf(`${target}.customers`), rowsOf(`${source}.customers`));
  await clickUsable(dialog, button("Close"));
  await waitGone(driver, testId("datasync-dialog"), "the data sync dialog");
});

test("a slice refuses a filter that is no condition, then writes a script and a SQLite file that opens as a connection", async () => {
  mariadbRoot(
    `ALTER TABLE ${source}.orders ADD CONSTRAINT fk_orders_customer FOREIGN KEY (customer_id) REFERENCES ${source}.customers (id);`,
  );
  const orders = sidebarRow(`//*[@data-testid="object-row"][.//*[contains(@class,"label") and normalize-space()="orders"]]`);
  await driver.actions().contextClick(await findUsable(driver, orders, "orders in the sidebar")).perform();
  const menu = await findUsable(driver, testId("object-menu"), "the table's menu");
  await clickUsable(menu, button("Extract a slice…"));
  const dialog = await findUsable(driver, testId("subset-dialog"), "the slice dialog");
  await waitGone(driver, testId("object-menu"), "the table's menu");
  await waitForPage(
    driver,
    `document.querySelector('[data-testid="subset-dialog"] [data-field="table"]')?.value === "orders"`,
    "the slice to start from orders",
  );
  const filter = await findUsable(dialog, By.css('[data-field="filter"]'), "the filter");

  // Enter in the Where box runs the extraction.
  await typeInto(filter, "1; DROP TABLE orders");
  await filter.sendKeys(Key.ENTER);
  await waitForText(driver, testId("tool-error"), /: The filter has to be a condition on `orders`, the part that follows WHERE/);
  await statusIs(driver, "The slice was not written.");
  assert.match(mariadbRoot(`SHOW TABLES FROM ${source}`), /orders/);

  const extract = async (label, format) => {
    await clickUsable(dialog, By.css(`input[value="${format}"]`));
    await clickUsable(dialog, button(label));
    await waitForText(driver, By.css('[data-testid="subset-report"] > div'), "3 row(s) in 2 table(s)");
    const lines = await textsOf(driver, By.css('[data-testid="subset-report"] > div:not(.path)'));
    assert.deepEqual(lines.slice(1).sort(), [
      "customers — 1 · referenced by rows in the slice",
      "orders — 2 · the rows you picked",
    ]);
    const file = await dialog.findElement(testId("subset-path")).getText();
    assert.equal(path.dirname(file), path.join(home, "Downloads"));
    await statusIs(driver, `Slice written — 3 row(s) to ${file}`);
    assert.deepEqual(await textsOf(driver, testId("tool-error")), []);
    return file;
  };

  await typeInto(filter, "id = 1 or id = 2");
  const script = await extract("Extract", "Sql");
  assert.match(readFileSync(script, "utf8"), /INSERT INTO `customers`/);
  assert.equal((await dialog.findElements(button("Open as connection…"))).length, 0);

  const file = await extract("Extract again", "Sqlite");
  const read = (sql) => execFileSync("sqlite3", [file, sql], { encoding: "utf8" });
  assert.equal(read("SELECT id, customer_id FROM orders ORDER BY id"), "1|1\n2|1\n");
  assert.equal(read("SELECT id, name FROM customers"), "1|Ada\n");
  await screenshotBothThemes(driver, "subset-dialog-report");

  await clickUsable(dialog, button("Open as connection…"));
  await waitGone(driver, testId("subset-dialog"), "the slice dialog");
  const form = await findUsable(driver, testId("connection-dialog"), "the connection form");
  assert.equal(await form.findElement(By.css('[data-field="name"]')).getAttribute("value"), `Slice — ${source}.orders`);
  assert.equal(await form.findElement(By.css('[data-field="engine"]')).getAttribute("value"), "Sqlite");
  assert.equal(await form.findElement(By.css('[data-field="path"]')).getAttribute("value"), file);
  await screenshot(driver, "subset-connection-form");
  await clickUsable(form, button("Cancel"));
  await waitGone(driver, testId("connection-dialog"), "the connection form");
  // Nothing was connected or saved: the sidebar still holds the three connections.
  assert.equal((await driver.findElements(By.css('[data-testid="conn-row"]'))).length, 3);
});
