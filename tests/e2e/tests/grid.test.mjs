// The result grid's own tools in the real program against MariaDB: the
// foreign-key jump, sorting by a header, the header menu's two copies (pasted
// back into a query and run), reverting pending edits, profiling the whole of
// a column past the sample, and a chart grouped in the database. One program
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
  editorText,
  findUsable,
  mariaDbRecord,
  metaRows,
  openTableFromTree,
  programForFile,
  rightClick,
  runAndWaitIn,
  saveConnections,
  screenshotBothThemes,
  serviceSetting,
  statusIs,
  testId,
  textsOf,
  typeInto,
  typeSqlIn,
  waitForPage,
  waitForText,
  waitGone,
} from "./program.mjs";

const database = `e2e_grid_${process.pid}`;
// More rows than a column profile samples (200,000), so that the whole column differs.
const BIG = 250000;

const program = programForFile("grid", {
  databases: [database],
  sql: `CREATE TABLE ${database}.customers (id INT PRIMARY KEY, name VARCHAR(40));
        INSERT INTO ${database}.customers VALUES
          (1, 'Ada'), (2, 'O''Hara'), (3, 'back\\\\slash'), (4, NULL), (5, '12'), (6, 'Zoë');
        CREATE TABLE ${database}.orders (id INT PRIMARY KEY, customer_id INT, total DECIMAL(10,2),
          FOREIGN KEY (customer_id) REFERENCES ${database}.customers (id));
        INSERT INTO ${database}.orders VALUES
          (1, 2, 30), (2, 5, 9.5), (3, NULL, 120), (4, 2, NULL), (5, 6, 30), (6, 1, 100.25);
        CREATE TABLE ${database}.big (id INT PRIMARY KEY, grp CHAR(3), amount INT);
        INSERT INTO ${database}.big
          SELECT seq, IF(seq % 1000 = 0, NULL, CONCAT('g', LPAD(FLOOR(LOG2(seq)), 2, '0'))), seq % 997
          FROM mysql.seq_1_to_${BIG};`,
});
const { home } = program;
let driver;

before(async () => {
  driver = await program.start();
});

after(() => program.end());

const gridRows = '[data-testid="result-grid"] tbody tr:not(.spacer):not(.new)';
const activeTitle = By.css('.tabbar [aria-selected="true"] .title');
const tabNamed = (title) => By.xpath(`//*[contains(@class,"tabbar")]//*[@role="tab"][.//*[normalize-space()="${title}"]]`);
const header = (name) =>
  By.xpath(`//*[@data-testid="result-grid"]//th[.//*[contains(@class,"label") and normalize-space()="${name}"]]`);

/** The drawn rows' cells, the row-number column left out, jump marks taken off. */
async function gridCells() {
  return driver.executeScript(
    `return Array.from(document.querySelectorAll(arguments[0]), (tr) =>
       Array.from(tr.querySelectorAll("td"), (td) => td.textContent.replace("↗", "").trim()).slice(1));`,
    gridRows,
  );
}

/** Rows as the mariadb client prints them unescaped, inside the test database (NULL reads "NULL"). */
function serverRows(sql) {
  return execFileSync(
    "mariadb",
    [`--socket=${process.env.ZC_MARIADB_SOCKET_3306}`, "-uroot", `--database=${database}`, "-N", "--raw", "-e", sql],
    { encoding: "utf8" },
  )
    .trim()
    .split("\n")
    .filter(Boolean)
    .map((line) => line.split("\t"));
}

const tableStatusIs = (expected) => waitForText(driver, testId("table-status"), expected, `the table line ${expected}`);

async function openTable(name) {
  await openTableFromTree(driver, name);
  await waitForText(driver, activeTitle, name, `the ${name} tab`);
  await findUsable(driver, testId("table-tab"), `the ${name} tab`);
}

async function fromHeaderMenu(column, label) {
  await findUsable(driver, header(column), `the ${column} header`);
  await rightClick(driver, header(column), `the ${column} header`);
  const menu = await findUsable(driver, testId("grid-header-menu"), "the header menu");
  await clickUsable(menu, button(label));
  await waitGone(driver, testId("grid-header-menu"), "the header menu");
}

// Pastes the clipboard into a new query tab after `before`, and returns the editor's text.
async function pasteInto(before) {
  await driver.actions().keyDown(Key.CONTROL).sendKeys("t").keyUp(Key.CONTROL).perform();
  const editor = await findUsable(driver, By.css('[data-testid="sql-editor"] .cm-content'), "a new query tab");
  await editor.click();
  if (before) await editor.sendKeys(before);
  await editor.sendKeys(Key.chord(Key.CONTROL, "v"));
  await waitForPage(driver, `${editorText()}.length > ${before.length}`, "the pasted text");
  return driver.executeScript(`return ${editorText()}`);
}

// A page expression: the number formatted as the page formats counts.
const grouped = (n) => driver.executeScript(`return Number(arguments[0]).toLocaleString()`, n);

test("a saved connection opens on the test database", async (t) => {
  await saveConnections(driver, [mariaDbRecord(t, { id: `e2e-grid-${process.pid}`, name: "Maria dev", database })]);
  await connectTo(driver, "Maria dev", database);
});

test("a header click sorts the loaded rows up, down and back, numbers as numbers and NULL last", async () => {
  await openTable("orders");
  await tableStatusIs(/orders · 6 loaded/);
  const loaded = serverRows("SELECT id, customer_id, total FROM orders ORDER BY id");
  assert.deepEqual(await gridCells(), loaded);
  const marks = () => textsOf(driver, By.css('[data-testid="result-grid"] th .mark'));
  for (const [order, mark] of [
    ["total IS NULL, total, id", ["▲"]],
    ["total IS NULL, total DESC, id", ["▼"]],
    ["id", []],
  ]) {
    await clickUsable(driver, header("total"));
    const expected = serverRows(
      `SELECT id, customer_id, total FROM orders ORDER BY ${order}`,
    );
    await waitForPage(
      driver,
      `document.querySelector('${gridRows} td:nth-child(2)').textContent.trim() === "${expected[0][0]}"`,
      `the rows in the order ${order}`,
    );
    assert.deepEqual(await gridCells(), expected, order);
    assert.deepEqual(await marks(), mark);
  }
});

test("the foreign-key jump opens the referenced row, and a second jump reuses that tab", async () => {
  // A NULL key offers no jump.
  const jumps = await driver.executeScript(
    `return Array.from(document.querySelectorAll('${gridRows}'), (tr) => tr.querySelector("td:nth-child(3) button.fk")?.title ?? null);`,
  );
  assert.deepEqual(jumps, ["Go to customers.id", "Go to customers.id", null, "Go to customers.id", "Go to customers.id", "Go to customers.id"]);
  const jump = async (row) => {
    await clickUsable(driver, By.css(`${gridRows}:nth-child(${row}) td:nth-child(3) button.fk`), `the jump of row ${row}`);
    await waitForText(driver, activeTitle, "customers", "the customers tab");
  };
  await jump(1);
  await tableStatusIs(/customers · 1 loaded/);
  assert.deepEqual(await gridCells(), serverRows("SELECT id, name FROM customers WHERE id = 2"));
  const tabs = (await driver.findElements(By.css('.tabbar [role="tab"]'))).length;

  await clickUsable(driver, tabNamed("orders"), "the orders tab");
  await waitForText(driver, activeTitle, "orders", "the orders tab");
  await tableStatusIs(/orders · 6 loaded/);
  await jump(5);
  await waitForPage(
    driver,
    `document.querySelector('${gridRows} td:nth-child(2)')?.textContent.trim() === "6"`,
    "the second jump's row",
  );
  assert.deepEqual(await gridCells(), serverRows("SELECT id, name FROM customers WHERE id = 6"));
  assert.equal((await driver.findElements(By.css('.tabbar [role="tab"]'))).length, tabs, "no second customers tab");
});

test("Copy column and Copy as IN (…) put text on the clipboard that the server reads back", async () => {
  await clickUsable(driver, By.css('[data-testid="table-tab"] button[title="Filter & sort"]'));
  await clickUsable(await findUsable(driver, By.css('[data-testid="filter-panel"]')), button("Clear"));
  await tableStatusIs(/customers · 6 loaded/);

  const backToCustomers = async () => {
    await clickUsable(driver, tabNamed("customers"), "the customers tab");
    await tableStatusIs(/customers · 6 loaded/);
  };

  await fromHeaderMenu("name", "Copy column (list)");
  const list = await pasteInto("");
  assert.equal(list, serverRows("SELECT name FROM customers WHERE name IS NOT NULL ORDER BY id").join("\n"));

  await backToCustomers();
  await fromHeaderMenu("name", "Copy as IN (…)");
  const query = await pasteInto("SELECT id, name FROM customers WHERE ");
  assert.equal(query, "SELECT id, name FROM customers WHERE `name` IN ('Ada', 'O''Hara', 'back\\\\slash', 12, 'Zoë')");
  await runAndWaitIn(driver);
  await findUsable(driver, testId("result-grid"), "the rows the pasted list finds");
  assert.deepEqual(
    (await gridCells()).map(([id, name]) => [id, name]),
    serverRows("SELECT id, name FROM customers WHERE name IS NOT NULL ORDER BY id"),
    "every named customer, the quoted and escaped names included",
  );
});

test("Revert changes drops the pending edit, delete and new row, and nothing reaches the server", async () => {
  const before = serverRows("SELECT * FROM orders ORDER BY id");
  await clickUsable(driver, tabNamed("orders"), "the orders tab");
  await tableStatusIs(/orders · 6 loaded/);
  const cell = By.css(`${gridRows}:nth-child(1) td:nth-child(4)`);
  await driver.actions().doubleClick(await findUsable(driver, cell, "the first row's total")).perform();
  const input = await findUsable(driver, By.css('[data-testid="result-grid"] .editor input'), "the cell editor");
  await typeInto(input, "999");
  await input.sendKeys(Key.ENTER);
  const second = await findUsable(driver, By.css(`${gridRows}:nth-child(2) td:nth-child(2)`), "the second row");
  await driver.actions().move({ origin: second }).perform();
  await clickUsable(driver, By.css(`${gridRows}:nth-child(2) .row-btn`));
  await clickUsable(driver, By.css('[data-testid="table-tab"] button[title="Add row"]'));
  await waitForText(driver, testId("change-count"), "3 change(s)");

  await clickUsable(driver, By.css('[data-testid="table-tab"] button[title="Revert changes"]'));
  await statusIs(driver, "Changes reverted.");
  assert.deepEqual(await textsOf(driver, testId("change-count")), []);
  assert.equal((await driver.findElements(By.css('[data-testid="table-tab"] button[title="Review & apply"]'))).length, 0);
  assert.equal((await driver.findElements(By.css('[data-testid="result-grid"] tr.new, [data-testid="result-grid"] tr.deleted, [data-testid="result-grid"] td.edited'))).length, 0);
  assert.deepEqual(
    await gridCells(),
    serverRows("SELECT id, customer_id, total FROM orders ORDER BY id"),
  );
  assert.deepEqual(serverRows("SELECT * FROM orders ORDER BY id"), before);
});

test("a profile of a table past the sample says so, and Profile the whole column gives the server's whole figures", async () => {
  await openTable("big");
  await tableStatusIs(/big · 1000 loaded/);
  await fromHeaderMenu("grp", "Profile column…");
  const dialog = await findUsable(driver, testId("profile-dialog"), "the profile");
  await findUsable(driver, testId("profile-figures"), "the sampled figures");
  const sampled = await grouped(200000);
  assert.match((await textsOf(driver, testId("profile-note")))[0], new RegExp(`^These figures describe the first ${sampled} rows, scanned in \\d+ ms\\. Profile the whole column$`));
  const figures = () =>
    driver.executeScript(
      `return Array.from(document.querySelectorAll('[data-testid="profile-figures"] .figure'), (figure) =>
         [figure.querySelector("span").textContent.trim(), figure.querySelector("b").textContent.replace(/\\s+/g, " ").trim()]);`,
    );
  assert.deepEqual((await figures())[0], ["Rows (sampled)", sampled]);
  await screenshotBothThemes(driver, "column-profile-sampled");

  await clickUsable(dialog, button("Profile the whole column"));
  await waitForText(driver, testId("profile-note"), new RegExp(`^Whole column — ${await grouped(BIG)} rows in \\d+ ms\\.$`), "the whole column's note");
  const [[total, nonNull, distinct, min, max]] = serverRows(
    "SELECT COUNT(*), COUNT(grp), COUNT(DISTINCT grp), MIN(grp), MAX(grp) FROM big",
  );
  const share = (n) => `${Math.round((Number(n) / Number(total)) * 100)}%`;
  const nulls = String(Number(total) - Number(nonNull));
  assert.deepEqual(await figures(), [
    ["Rows", await grouped(total)],
    ["Distinct", await grouped(distinct)],
    ["Non-null", `${await grouped(nonNull)} (${share(nonNull)})`],
    ["Nulls", `${await grouped(nulls)} (${share(nulls)})`],
    ["Min", min],
    ["Max", max],
  ]);
  const top = await driver.executeScript(
    `return Array.from(document.querySelectorAll('[data-testid="profile-top"] .value'), (line) =>
       [line.querySelector(".mono").textContent.trim(), line.querySelector(".count").textContent.trim()]);`,
  );
  const expected = serverRows("SELECT IFNULL(grp, 'NULL'), COUNT(*) FROM big GROUP BY grp ORDER BY COUNT(*) DESC LIMIT 10");
  assert.deepEqual(top, await Promise.all(expected.map(async ([value, n]) => [value, await grouped(n)])));
  // The whole column's profile is a dialog of its own.
  await clickUsable(await findUsable(driver, testId("profile-dialog")), button("Close"));
  await waitGone(driver, testId("profile-dialog"), "the profile");
});

test("the chart of the loaded rows says what it leaves out, and Aggregate in the database groups the whole table there", async () => {
  await clickUsable(driver, By.css('[data-testid="table-tab"] button[title="Chart view"]'));
  const chart = await findUsable(driver, testId("result-chart"), "the chart");
  await waitForText(
    driver,
    By.css('[data-testid="result-chart"] .note'),
    `showing first 500 of ${await grouped(1000)} loaded rows — tick “Aggregate in the database” to chart all of it`,
    "the note on the rows left out",
  );
  // Chart the amount by group: the series starts on the first number column, the key.
  const chip = (name) => By.xpath(`//*[@data-testid="result-chart"]//label[contains(@class,"chip") and normalize-space()="${name}"]/input`);
  await clickUsable(driver, chip("id"));
  await clickUsable(driver, chip("amount"));
  await clickUsable(driver, By.xpath(`//*[@data-testid="result-chart"]//label[normalize-space()="Aggregate in the database"]/input`));
  const top = await findUsable(driver, By.css('[data-testid="result-chart"] input.top'), "the Top box");
  await typeInto(top, "5");
  await top.sendKeys(Key.TAB);
  const sql = [
    "SELECT `grp`, SUM(`amount`) AS `sum_amount`",
    `FROM \`${database}\`.\`big\``,
    "GROUP BY `grp`",
    "ORDER BY `sum_amount` DESC",
    "LIMIT 5",
  ].join("\n");
  await driver.wait(async () => {
    const [shown] = await driver.findElements(By.css('[data-testid="result-chart"] .note [title]'));
    return shown !== undefined && (await shown.getAttribute("title")) === sql;
  }, BOUND, "the grouping with Top 5");
  await waitForText(driver, By.css('[data-testid="result-chart"] .note'), "whole table, grouped in the database");
  const tips = await driver.executeScript(
    `return Array.from(document.querySelectorAll('[data-testid="result-chart"] svg rect title'), (t) => t.textContent.trim());`,
  );
  const expected = serverRows(sql.replace(`\`${database}\`.`, ""));
  assert.deepEqual(
    tips,
    await driver.executeScript(
      `return arguments[0].map(([label, sum]) => label + " · sum_amount: " + Number(sum).toLocaleString());`,
      expected,
    ),
  );
  // Values in the millions are wider than the margin the axis labels stand in; they still show whole.
  const clipped = await driver.executeScript(
    `const drawing = document.querySelector('[data-testid="result-chart"] .drawing').getBoundingClientRect();
     return Array.from(document.querySelectorAll('[data-testid="result-chart"] svg text.axis:not(.item)'))
       .filter((label) => label.getBoundingClientRect().left < drawing.left)
       .map((label) => label.textContent);`,
  );
  assert.deepEqual(clipped, [], "axis labels cut off at the left");
  assert.equal(metaRows(home, `SELECT COUNT(*) AS n FROM query_history WHERE sql = '${sql.replaceAll("'", "''")}'`)[0].n, 1, "the statement that ran");
  await screenshotBothThemes(driver, "chart-aggregated");
  assert.ok(await chart.isDisplayed());
});

test("Copy as IN (…) writes a backslash as a server without backslash escapes reads it", async (t) => {
  // A second connection, to the server whose sql_mode holds NO_BACKSLASH_ESCAPES.
  // The test database is made there too: a connection opens on a database the sidebar lists.
  const port = Number(serviceSetting(t, "ZC_MARIADB_NO_BACKSLASH_PORT"));
  const onPlain = (sql) =>
    execFileSync("mariadb", [`--socket=${serviceSetting(t, "ZC_MARIADB_SOCKET_3308")}`, "-uroot", "-e", sql]);
  onPlain(`CREATE DATABASE IF NOT EXISTS ${database}`);
  t.after(() => onPlain(`DROP DATABASE IF EXISTS ${database}`));
  await saveConnections(driver, [
    mariaDbRecord(t, { id: `e2e-grid-${process.pid}`, name: "Maria dev", database }),
    mariaDbRecord(t, { id: `e2e-grid-plain-${process.pid}`, name: "Maria plain", database, port }),
  ]);
  await connectTo(driver, "Maria plain", database);
  const names = "SELECT 'back\\slash' AS name UNION ALL SELECT 'O''Hara'";
  await driver.actions().keyDown(Key.CONTROL).sendKeys("t").keyUp(Key.CONTROL).perform();
  await findUsable(driver, By.css('[data-testid="sql-editor"] .cm-content'), "a new query tab");
  await typeSqlIn(driver, names);
  await runAndWaitIn(driver);
  await findUsable(driver, testId("result-grid"), "the two names");
  assert.deepEqual(await gridCells(), [["back\\slash"], ["O'Hara"]]);

  await fromHeaderMenu("name", "Copy as IN (…)");
  // The list is pasted after a query whose third name holds two backslashes.
  const query = await pasteInto(`SELECT name FROM (${names} UNION ALL SELECT 'back\\\\slash') AS n WHERE `);
  assert.equal(query, `SELECT name FROM (${names} UNION ALL SELECT 'back\\\\slash') AS n WHERE \`name\` IN ('back\\slash', 'O''Hara')`);
  await runAndWaitIn(driver);
  await findUsable(driver, testId("result-grid"), "the rows the pasted list finds");
  assert.deepEqual(await gridCells(), [["back\\slash"], ["O'Hara"]], "the name with one backslash, not the one with two");
});
