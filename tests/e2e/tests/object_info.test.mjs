// The object information and summarize dialogs in the real program against
// MariaDB and a SQLite file: a table's and a view's metadata and DDL, a
// GROUP BY built from the dialog and run in a new tab, the same opened
// unrun on SQLite, and what the user sees when the server side is gone.
// One program start serves the whole file; the tests run in order and each
// builds on the one before.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { By, Key } from "selenium-webdriver";
import {
  button,
  buttonIn,
  choose,
  clickUsable,
  connectionRecord,
  connectTo as connectIn,
  editorText,
  findUsable,
  mariaDbRecord,
  mariadbRoot,
  objectRow,
  pageCommand,
  programForFile,
  runAndWaitIn,
  saveConnections,
  screenshot,
  screenshotBothThemes,
  statusIs as statusIn,
  testId,
  textsOf,
  waitForPage,
  waitForText,
  waitGone,
} from "./program.mjs";

const database = `e2e_info_${process.pid}`;
const mariaId = `info-maria-${process.pid}`;
const fileId = `info-lite-${process.pid}`;
const mysqlId = `info-mysql-${process.pid}`;

const ORDERS = `(1, 'paid', 'DE', 10.50), (2, 'paid', 'DE', 4.00), (3, 'open', 'FR', 7.25),
                (4, 'paid', 'FR', 1.25), (5, 'void', 'DE', 3.00), (6, 'paid', 'DE', 2.00)`;

const program = programForFile("object-info", {
  databases: [database],
  sql: `CREATE TABLE ${database}.orders (
          id INT PRIMARY KEY, status VARCHAR(10) NOT NULL DEFAULT 'open', country CHAR(2), price DECIMAL(10,2)
        ) ENGINE=InnoDB;
        INSERT INTO ${database}.orders VALUES ${ORDERS};
        ANALYZE TABLE ${database}.orders;
        CREATE VIEW ${database}.paid_orders AS SELECT id, price FROM ${database}.orders WHERE status = 'paid';`,
});
const sqliteFile = path.join(program.home, "shop.sqlite");
let driver;

before(async () => {
  driver = await program.start({
    prepare: () =>
      execFileSync("sqlite3", [
        sqliteFile,
        `CREATE TABLE orders (id INTEGER PRIMARY KEY, status TEXT NOT NULL, country TEXT, price DECIMAL(10,2));
         INSERT INTO orders VALUES ${ORDERS};`,
      ]),
  });
});

after(() => program.end());

async function statusIs(expected) {
  return statusIn(driver, expected);
}

async function connectTo(label, dbName) {
  return connectIn(driver, label, dbName);
}

// Opens the object menu of `name` and picks `entry`.
async function fromMenu(name, entry) {
  await driver.actions().contextClick(await findUsable(driver, objectRow(name), name)).perform();
  const menu = await findUsable(driver, testId("object-menu"), "the object menu");
  await clickUsable(menu, button(entry));
}

async function figures() {
  const pairs = await driver.executeScript(
    `return Array.from(document.querySelectorAll('[data-testid="object-figures"] .figure'),
       (f) => [f.querySelector("span").textContent.trim(), f.querySelector("b").textContent.trim()]);`,
  );
  return Object.fromEntries(pairs);
}

async function columnRows() {
  return driver.executeScript(
    `return Array.from(document.querySelectorAll('[data-testid="object-columns"] tbody tr'),
       (tr) => Array.from(tr.querySelectorAll("td"), (td) => td.textContent.trim()));`,
  );
}

// A field of the summarize dialog, to read; `usableField` waits until it can be worked.
async function field(name) {
  return driver.findElement(By.css(`[data-testid="summarize"] [data-field="${name}"]`));
}

async function usableField(name) {
  return findUsable(driver, By.css(`[data-testid="summarize"] [data-field="${name}"]`), `the ${name} field`);
}

// The option each of the dialog's lists shows, in page order.
async function chosenOptions() {
  return driver.executeScript(
    `return Array.from(document.querySelectorAll('[data-testid="summarize"] select'),
       (select) => select.selectedOptions[0]?.textContent.trim() ?? null);`,
  );
}

async function statementShown() {
  return driver.executeScript(`return document.querySelector('[data-testid="summarize-sql"]')?.textContent ?? null;`);
}

async function gridCells() {
  return driver.executeScript(
    `return Array.from(document.querySelectorAll('[data-testid="result-grid"] tbody tr:not(.spacer)'), (tr) =>
       Array.from(tr.querySelectorAll("td"), (td) => td.textContent.trim()).slice(1));`,
  );
}

const activeTabTitle = () => textsOf(driver, By.css(".tab.active .title"));

test("a MariaDB connection and a SQLite file are saved; MariaDB opens", async (t) => {
  await saveConnections(driver, [
    mariaDbRecord(t, { id: mariaId, name: "Maria shop", database }),
    connectionRecord({ id: fileId, name: "Shop file", engine: "Sqlite", path: sqliteFile }),
    // The same server saved as MySQL, an engine that totals with GROUPING().
    mariaDbRecord(t, { id: mysqlId, name: "Shop as MySQL", database, engine: "MySql" }),
  ]);
  await connectTo("Maria shop", database);
});

test("Info & DDL shows a MariaDB table's figures, columns and DDL, copies it, and Escape closes it", async () => {
  await fromMenu("orders", "Info & DDL…");
  await findUsable(driver, testId("object-info"), "the object information");
  await waitForText(driver, By.css('[data-testid="object-info"] h2'), "orders table");
  const { "Rows (est.)": estimate, ...exact } = await figures();
  assert.deepEqual(exact, { Engine: "InnoDB", Columns: "4", "Primary key": "id" });
  // InnoDB's estimate after ANALYZE is close to, not always equal to, the count.
  assert.match(estimate, /^\d+$/);
  assert.deepEqual(await columnRows(), [
    ["id", "int(11)", "NO", "PRI", "NULL"],
    ["status", "varchar(10)", "NO", "", "'open'"],
    ["country", "char(2)", "YES", "", "NULL"],
    ["price", "decimal(10,2)", "YES", "", "NULL"],
  ]);
  const ddl = (await textsOf(driver, testId("object-ddl")))[0];
  assert.match(ddl, /^CREATE TABLE `orders` \(/);
  assert.match(ddl, /PRIMARY KEY \(`id`\)/);
  await screenshotBothThemes(driver, "object-info");
  await clickUsable(driver, buttonIn("object-info", "Copy"));
  await statusIs("DDL copied");
  await driver.findElement(By.css("body")).sendKeys(Key.ESCAPE);
  await waitGone(driver, testId("object-info"), "the object information");
});

test("Info & DDL of a view has no engine or estimate and shows the view's statement", async () => {
  await fromMenu("paid_orders", "Info & DDL…");
  await waitForText(driver, By.css('[data-testid="object-info"] h2'), "paid_orders view");
  assert.deepEqual(await figures(), { Engine: "—", "Rows (est.)": "—", Columns: "2", "Primary key": "—" });
  assert.match((await textsOf(driver, testId("object-ddl")))[0], /VIEW `paid_orders` AS select/i);
  await clickUsable(driver, buttonIn("object-info", "Close"));
  await waitGone(driver, testId("object-info"), "the object information");
});

test("Summarize builds the GROUP BY from the choices and Run shows its groups in a new tab", async () => {
  await fromMenu("orders", "Summarize…");
  await waitForText(driver, By.css('[data-testid="summarize"] h2'), "Summarize orders");
  // The first column groups and the first numeric-looking one (id's int) is measured, counting rows to start with.
  await waitForPage(driver, `document.querySelector('[data-testid="summarize"] [data-field="groupBy"]')`, "the columns");
  assert.equal(
    await statementShown(),
    `SELECT \`id\`, COUNT(*) AS \`rows\`\nFROM \`${database}\`.\`orders\`\nGROUP BY \`id\`\nORDER BY \`rows\` DESC`,
  );
  assert.equal(await (await field("measure")).getAttribute("value"), "id");
  assert.equal(await (await field("measure")).isEnabled(), false);
  // MariaDB has ROLLUP but no GROUPING(), so the box stays off.
  assert.equal(await (await field("rollup")).isEnabled(), false);
  assert.deepEqual(await textsOf(driver, testId("rollup-refusal")), ["— not available on MariaDB"]);

  await choose(await usableField("groupBy"), "country");
  await choose(await usableField("groupBy2"), "status");
  await choose(await usableField("agg"), "SUM");
  assert.equal(await (await field("measure")).isEnabled(), true);
  await choose(await usableField("measure"), "price");
  const expected =
    `SELECT \`country\`, \`status\`, SUM(\`price\`) AS \`sum_price\`\n` +
    `FROM \`${database}\`.\`orders\`\nGROUP BY \`country\`, \`status\`\nORDER BY \`sum_price\` DESC`;
  await waitForPage(driver, `document.querySelector('[data-testid="summarize-sql"]').textContent === ${JSON.stringify(expected)}`, "the statement");
  assert.deepEqual(await chosenOptions(), ["country", "status", "Sum", "price"]);
  await clickUsable(driver, By.css('[data-testid="summarize"] h2'));
  await screenshotBothThemes(driver, "summarize");

  await clickUsable(driver, buttonIn("summarize", "Run"));
  await waitGone(driver, testId("summarize"), "the summarize dialog");
  assert.deepEqual(await activeTabTitle(), ["Summary of orders"]);
  await waitForPage(driver, `document.querySelectorAll('[data-testid="result-grid"] tbody tr:not(.spacer)').length > 0`, "the groups");
  const server = mariadbRoot(
    `SELECT country, status, SUM(price) AS s FROM ${database}.orders GROUP BY country, status ORDER BY s DESC`,
  )
    .trim()
    .split("\n")
    .map((line) => line.split("\t"));
  assert.deepEqual(await gridCells(), server);
  await screenshot(driver, "summarize-result");
  assert.equal(await driver.executeScript(`return ${editorText()};`), expected);
});

test("on SQLite, Open as query puts the statement in a new tab unrun, and it runs from there", async () => {
  await connectTo("Shop file", "main");
  await fromMenu("orders", "Summarize…");
  await waitForPage(driver, `document.querySelector('[data-testid="summarize"] [data-field="groupBy"]')`, "the columns");
  assert.equal(await (await field("rollup")).isEnabled(), false);
  assert.deepEqual(await textsOf(driver, testId("rollup-refusal")), ["— not available on SQLite"]);
  await screenshot(driver, "summarize-sqlite");
  assert.equal(await (await field("measure")).getAttribute("value"), "id");
  await choose(await usableField("groupBy"), "status");
  await choose(await usableField("agg"), "COUNT_DISTINCT");
  await choose(await usableField("measure"), "country");
  const expected =
    "SELECT `status`, COUNT(DISTINCT `country`) AS `count_distinct_country`\n" +
    "FROM `main`.`orders`\nGROUP BY `status`\nORDER BY `count_distinct_country` DESC";
  await waitForPage(driver, `document.querySelector('[data-testid="summarize-sql"]').textContent === ${JSON.stringify(expected)}`, "the statement");
  await clickUsable(driver, buttonIn("summarize", "Open as query"));
  await waitGone(driver, testId("summarize"), "the summarize dialog");
  assert.deepEqual(await activeTabTitle(), ["Summary of orders"]);
  await waitForPage(driver, `${editorText()} === ${JSON.stringify(expected)}`, "the statement in the editor");
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="result-grid"] tbody tr:not(.spacer)')), []);

  await runAndWaitIn(driver);
  const cells = await gridCells();
  const file = execFileSync("sqlite3", ["-separator", "\t", sqliteFile, expected], { encoding: "utf8" })
    .trim()
    .split("\n")
    .map((line) => line.split("\t"));
  // Ties in the count may come in either order; the groups and their counts are what matters.
  assert.deepEqual([...cells].sort(), [...file].sort());
  assert.deepEqual(cells.map((row) => row[1]), ["2", "1", "1"]);
});

test("where the engine totals, ticking the box adds GROUPING, WITH ROLLUP and the note on total_level", async () => {
  await connectTo("Shop as MySQL", database);
  await fromMenu("orders", "Summarize…");
  await waitForPage(driver, `document.querySelector('[data-testid="summarize"] [data-field="groupBy"]')`, "the columns");
  assert.deepEqual(await textsOf(driver, testId("rollup-refusal")), []);
  assert.deepEqual(await textsOf(driver, testId("rollup-note")), []);
  await choose(await usableField("groupBy"), "status");
  await choose(await usableField("groupBy2"), "country");
  await (await usableField("rollup")).click();
  await waitForText(
    driver,
    testId("rollup-note"),
    "A total_level column says what each row is: 0 a plain row, 1 a subtotal, 2 the grand total — so a total is never confused with a real NULL in the grouping column.",
  );
  assert.equal(
    await statementShown(),
    "SELECT `status`, `country`, COUNT(*) AS `rows`, GROUPING(`status`) + GROUPING(`country`) AS `total_level`\n" +
      `FROM \`${database}\`.\`orders\`\nGROUP BY \`status\`, \`country\` WITH ROLLUP`,
  );
  await clickUsable(driver, By.css('[data-testid="summarize"] h2'));
  await screenshot(driver, "summarize-rollup");
  await clickUsable(driver, buttonIn("summarize", "Cancel"));
  await waitGone(driver, testId("summarize"), "the summarize dialog");
  assert.deepEqual(await activeTabTitle(), ["Summary of orders"]);
});

test("with the connection gone on the back end, neither dialog opens and the error is shown", async () => {
  await pageCommand(driver, "disconnect", [mysqlId]);
  await fromMenu("orders", "Info & DDL…");
  await waitForText(driver, testId("global-error"), new RegExp(`no open connection with id '${mysqlId}'`), "the error");
  assert.deepEqual(await driver.findElements(testId("object-info")), []);

  // Choosing a tab clears the error, so the next one is the dialog's own.
  await clickUsable(driver, By.css(".tab.active .label"));
  await waitGone(driver, testId("global-error"), "the first error");
  await fromMenu("orders", "Summarize…");
  await waitGone(driver, testId("summarize"), "the summarize dialog");
  await waitForText(driver, testId("global-error"), new RegExp(`no open connection with id '${mysqlId}'`), "the error");
});
