// The query builder in the real program on a MariaDB database: two tables
// joined by their declared foreign key, columns ticked and a WHERE typed,
// the statement opened in a query tab and run; a dragged box taking its join
// along; a table without a key cross-joined and removed; and the builder
// empty again after switching tabs. One program start serves the file; the
// tests run in order.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { By, Origin } from "selenium-webdriver";
import {
  button,
  buttonIn,
  choose,
  clickUsable,
  editorText,
  findUsable,
  fromPalette,
  mariaDbRecord,
  programForFile,
  runAndWaitIn,
  saveConnection,
  screenshotBothThemes,
  testId,
  waitForPage,
  waitForText,
} from "./program.mjs";

const db = `e2e_qb_${process.pid}`;

const SCHEMA = `
  CREATE TABLE users (id INT PRIMARY KEY, email VARCHAR(80) NOT NULL, name VARCHAR(80));
  CREATE TABLE orders (id INT PRIMARY KEY, user_id INT NOT NULL, total DECIMAL(10,2),
    FOREIGN KEY (user_id) REFERENCES users(id));
  CREATE TABLE tags (id INT PRIMARY KEY, label VARCHAR(40));
  CREATE VIEW big_orders AS SELECT * FROM orders WHERE total > 100;
  INSERT INTO users VALUES (1, 'ann@example.org', 'Ann'), (2, 'bob@example.org', 'Bob'), (3, 'cy@example.org', 'Cy');
  INSERT INTO orders VALUES (10, 1, 5.00), (11, 1, 250.00), (12, 2, 40.00), (13, 3, 120.00);
  INSERT INTO tags VALUES (1, 'red'), (2, 'blue');
`;

const program = programForFile("qb", { databases: [db], sql: `USE ${db}; ${SCHEMA}` });
let driver;

before(async () => {
  driver = await program.start();
});

after(() => program.end());

const sqlText = () => driver.executeScript(`return document.querySelector('[data-testid="qb-sql"]').textContent`);
// What `css` finds in the box of the table known as `alias`.
const inNode = (alias, css) => By.css(`[data-testid="qb-node"][data-alias="${alias}"] ${css}`);

async function addTable(name) {
  await choose(await findUsable(driver, testId("qb-add"), "the table list"), name);
  await findUsable(driver, By.css(`[data-testid="qb-node"][data-table="${name}"]`), `the box of ${name}`);
}

async function openBuilder() {
  await fromPalette(driver, "Query builder");
  await findUsable(driver, testId("qb-tab"), "the query builder");
  // The table list is filled once the schema has arrived.
  await waitForPage(
    driver,
    `document.querySelectorAll('[data-testid="qb-add"] option').length === 4 &&
     document.querySelector('[data-testid="qb-loading"]') === null`,
    "the tables to choose from",
  );
}

test("two joined tables build a SELECT that runs in a query tab", async (t) => {
  await saveConnection(driver, mariaDbRecord(t, { id: `qb-${process.pid}`, name: "Maria QB", database: db }));
  await driver.navigate().refresh();
  await clickUsable(driver, By.css('[data-testid="conn-row"] .rowbtn'), "the connection");
  await waitForText(driver, By.css('[data-testid="object-row"] .label'), "orders", "the database's tables");
  await openBuilder();

  // Views are not offered; the first entry stays the prompt.
  const options = await driver.executeScript(
    `return Array.from(document.querySelectorAll('[data-testid="qb-add"] option'), (o) => o.textContent.trim())`,
  );
  assert.deepEqual(options, ["＋ Add table…", "orders", "tags", "users"]);
  assert.equal(await sqlText(), "-- add a table to start");
  for (const label of ["Copy SQL", "Open in query"]) {
    assert.equal(await driver.findElement(testId("qb-tab")).findElement(button(label)).isEnabled(), false, label);
  }

  await addTable("orders");
  await addTable("users");
  await waitForText(driver, testId("qb-counts"), "2 table(s) · 1 join(s)");
  assert.equal(await (await findUsable(driver, testId("qb-add"), "the table list")).getAttribute("value"), "");
  assert.deepEqual(
    await driver.executeScript(
      `return Array.from(document.querySelectorAll('[data-testid="qb-join"]'), (p) => p.dataset.join)`,
    ),
    ["o.user_id=u.id"],
  );

  for (const [alias, column] of [
    ["o", "id"],
    ["o", "total"],
    ["u", "email"],
  ]) {
    await clickUsable(driver, inNode(alias, `input[data-column="${column}"]`), `${alias}.${column}`);
  }
  await (await findUsable(driver, testId("qb-where"), "the WHERE box")).sendKeys("o.total > 100");
  const expected =
    "SELECT `o`.`id`, `o`.`total`, `u`.`email`\n" +
    "FROM `orders` AS `o`\n" +
    "  INNER JOIN `users` AS `u` ON `o`.`user_id` = `u`.`id`\n" +
    "WHERE o.total > 100;";
  await waitForPage(driver, `document.querySelector('[data-testid="qb-sql"]').textContent === ${JSON.stringify(expected)}`, "the statement");
  await screenshotBothThemes(driver, "query-builder");

  await clickUsable(driver, buttonIn("qb-tab", "Open in query"), "Open in query");
  await findUsable(driver, testId("query-tab"), "the new query tab");
  await waitForPage(driver, `${editorText()} === ${JSON.stringify(expected)}`, "the statement in the editor");
  await runAndWaitIn(driver);
  await waitForText(driver, testId("result-footer"), /^2 row\(s\)/, "two rows");
  const rows = await driver.executeScript(
    `return Array.from(document.querySelectorAll('[data-testid="result-grid"] tbody tr:not(.spacer):not(.new)'),
       (tr) => Array.from(tr.querySelectorAll("td"), (td) => td.textContent.trim()).slice(-3));`,
  );
  assert.deepEqual(
    rows.sort((a, b) => Number(a[0]) - Number(b[0])),
    [
      ["11", "250.00", "ann@example.org"],
      ["13", "120.00", "cy@example.org"],
    ],
  );
});

test("switching back shows an empty builder; a dragged box takes its join along; ✕ removes a table", async () => {
  await clickUsable(driver, By.xpath(`//div[@role="tablist"]//button[.//span[normalize-space()="Query Builder"]]`));
  await findUsable(driver, testId("qb-tab"), "the query builder again");
  await waitForPage(driver, `document.querySelectorAll('[data-testid="qb-add"] option').length === 4`, "the tables");
  assert.equal((await driver.findElements(testId("qb-node"))).length, 0);
  assert.equal(await sqlText(), "-- add a table to start");
  await waitForText(driver, testId("qb-counts"), "0 table(s) · 0 join(s)");

  await addTable("users");
  await addTable("tags");
  await addTable("orders");
  await waitForText(driver, testId("qb-counts"), "3 table(s) · 1 join(s)");
  assert.equal(
    await sqlText(),
    "SELECT *\nFROM `users` AS `u`\n  INNER JOIN `orders` AS `o` ON `o`.`user_id` = `u`.`id`\n  CROSS JOIN `tags` AS `t`;",
  );

  // Drag the orders box by its head; the join's curve ends where the box went.
  const place = () =>
    driver.executeScript(
      `const box = document.querySelector('[data-testid="qb-node"][data-alias="o"]');
       return { x: box.offsetLeft, y: box.offsetTop, d: document.querySelector('[data-testid="qb-join"]').getAttribute("d") };`,
    );
  const before = await place();
  assert.deepEqual([before.x, before.y], [480, 20]);
  const head = await findUsable(driver, inNode("o", ".head .name"), "the head of the orders box");
  await driver
    .actions()
    .move({ origin: head, x: 0, y: 0 })
    .press()
    .move({ origin: Origin.POINTER, x: -150, y: 200, duration: 200 })
    .release()
    .perform();
  const after = await place();
  assert.deepEqual([after.x, after.y], [330, 220], JSON.stringify(after));
  // orders references users: the curve runs from orders' right edge to users' left edge.
  assert.equal(after.d, "M 520 240 C 270 240, 270 40, 20 40");

  await clickUsable(driver, inNode("o", '[data-testid="qb-remove"]'), "✕ of the orders box");
  await waitForText(driver, testId("qb-counts"), "2 table(s) · 0 join(s)");
  assert.equal((await driver.findElements(testId("qb-join"))).length, 0);
  assert.equal(await sqlText(), "SELECT *\nFROM `users` AS `u`\n  CROSS JOIN `tags` AS `t`;");
});
