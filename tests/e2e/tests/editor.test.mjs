// The query tab's other ways to run and keep SQL, in the real program
// against MariaDB: Mod+Enter in the editor, Explain, Format, a statement that
// runs into the connection's time-out, the saved-queries overlay with its
// delete, and clearing the history. One program start serves the whole file;
// the tests run in order and each builds on the state the one before left.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import {
  BOUND,
  button,
  clickUsable,
  connectTo,
  connRow,
  editorText,
  findUsable,
  fromContextMenu,
  fromPalette,
  holdCommand,
  mariaDbRecord,
  mariadbRoot,
  metaRows,
  programForFile,
  runAndWaitIn,
  saveConnections,
  screenshotBothThemes,
  statusIs,
  testId,
  textsOf,
  typeInto,
  typeSqlIn,
  waitForPage,
  waitForText,
  waitGone,
} from "./program.mjs";

const database = `e2e_editor_${process.pid}`;
// Marks this file's statements on the shared server.
const marker = `e2e_editor_mark_${process.pid}`;

const program = programForFile("editor", {
  databases: [database],
  sql: `CREATE TABLE ${database}.items (id INT PRIMARY KEY, category VARCHAR(10), qty INT, KEY by_category (category));
        INSERT INTO ${database}.items SELECT seq, ELT(1 + seq % 4, 'red', 'green', 'blue', 'amber'), seq % 10
          FROM mysql.seq_1_to_400;
        ANALYZE TABLE ${database}.items;`,
});
const { home } = program;
let driver;

before(async () => {
  driver = await program.start();
});

after(() => program.end());

const typeSql = (sql) => typeSqlIn(driver, sql);

/** The grid's header names and drawn rows, the position column left out. */
async function gridContents() {
  return driver.executeScript(`
    const grid = document.querySelector('[data-testid="result-grid"]');
    const header = Array.from(grid.querySelectorAll("thead th .label"), (th) => th.textContent.trim());
    const rows = Array.from(grid.querySelectorAll("tbody tr:not(.spacer):not(.new)"), (tr) =>
      Array.from(tr.querySelectorAll("td"), (td) => td.textContent.trim()).slice(1));
    return { header, rows };`);
}

/** Rows as the mariadb client prints them, inside the test database. */
function serverRows(sql) {
  return mariadbRoot(`USE ${database}; ${sql}`)
    .trim()
    .split("\n")
    .map((line) => line.split("\t"));
}

// The database's column map, held on its way until the completion test has
// its list open, so that test sees the names arrive after the typing.
let columnMap;

const lastHistorySql = () => metaRows(home, "SELECT sql FROM query_history ORDER BY id DESC LIMIT 1")[0]?.sql;

test("a saved connection opens on the test database", async (t) => {
  await saveConnections(driver, [mariaDbRecord(t, { id: `e2e-editor-${process.pid}`, name: "Maria dev", database })]);
  columnMap = await holdCommand(driver, "schema_map");
  await connectTo(driver, "Maria dev", database);
  await findUsable(driver, testId("query-tab"), "the query tab");
  const editor = await findUsable(driver, By.css('[data-testid="sql-editor"] .cm-content'), "the editor");
  assert.equal(await editor.getAttribute("aria-label"), "SQL script", "the name a screen reader reads for the editor");
});

test("typing a table's first letters offers it in a list over the window, also when the names come later; Enter takes it", async () => {
  const editor = await findUsable(driver, By.css('[data-testid="sql-editor"] .cm-content'), "the editor");
  await editor.click();
  await editor.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
  await editor.sendKeys("SELECT * FROM ite");
  // The keywords that match open the list while the table names are still
  // held back; once they arrive the open list takes them in.
  await findUsable(driver, By.css(".cm-tooltip-autocomplete"), "the completion list");
  await columnMap.waitHeld(1, "the column map on its way");
  await columnMap.release();
  // The list follows the typing a moment behind; the table leads it once it has caught up.
  const labels = By.css(".cm-tooltip-autocomplete li .cm-completionLabel");
  await driver.wait(async () => (await textsOf(driver, labels))[0] === "items", BOUND, "the table first in the list");
  // The list is not clipped by the editor's box: it stands whole in the
  // window, under the line typed on.
  const place = await driver.executeScript(
    `const box = document.querySelector(".cm-tooltip-autocomplete").getBoundingClientRect();
     const line = document.querySelector('[data-testid="sql-editor"] .cm-activeLine').getBoundingClientRect();
     return { box: box.toJSON(), line: line.toJSON(), width: innerWidth, height: innerHeight };`,
  );
  const { box, line } = place;
  const whole = box.top > line.top && box.bottom <= place.height && box.right <= place.width && box.height > 10;
  assert.ok(whole, `the list stands whole below the line: ${JSON.stringify(place)}`);
  await screenshotBothThemes(driver, "editor-completion");
  await editor.sendKeys(Key.ENTER);
  await waitForPage(driver, `${editorText()} === "SELECT * FROM items"`, "the table's name taken into the text");
  await waitGone(driver, By.css(".cm-tooltip-autocomplete"), "the completion list");
});

test("Mod+Enter in the editor runs the script and leaves its text as it was", async () => {
  const sql = "SELECT id, category, qty FROM items WHERE qty > 7 ORDER BY id LIMIT 4";
  await typeSql(sql);
  const editor = await findUsable(driver, By.css('[data-testid="sql-editor"] .cm-content'), "the editor");
  await editor.sendKeys(Key.chord(Key.CONTROL, Key.ENTER));
  await waitForText(driver, testId("result-footer"), /^4 row\(s\) · \d+ ms/, "the result");
  const { header, rows } = await gridContents();
  assert.deepEqual(header, ["id", "category", "qty"]);
  assert.deepEqual(rows, serverRows(sql));
  assert.equal(await driver.executeScript(`return ${editorText()}`), sql, "no line break was typed");
  assert.equal(lastHistorySql(), sql);
});

test("Explain sends EXPLAIN of the script without its semicolon and shows the server's plan", async () => {
  const select = "SELECT * FROM items WHERE category = 'red'";
  await typeSql(`${select};  `);
  await clickUsable(driver, testId("explain"));
  await findUsable(driver, testId("result-grid"), "the plan");
  const plan = mariadbRoot(`USE ${database}; EXPLAIN ${select}`).trim().split("\t");
  const extra = plan.at(-1);
  // The status is the plan's Extra note; the footer repeats it.
  await statusIs(driver, extra === "NULL" ? "Query plan (EXPLAIN)" : extra);
  const { header, rows } = await gridContents();
  assert.deepEqual(header, ["id", "select_type", "table", "type", "possible_keys", "key", "key_len", "ref", "rows", "Extra"]);
  assert.deepEqual(
    rows[0].filter((_, column) => column !== 8),
    plan.filter((_, column) => column !== 8),
    "the plan the server gives, its row estimate aside",
  );
  if (extra !== "NULL") assert.match((await textsOf(driver, testId("result-footer")))[0], new RegExp(`• ${extra}`));
  assert.equal(lastHistorySql(), `EXPLAIN ${select}`);
});

test("Format rewrites the script on several lines with upper-case keywords, and it runs the same", async () => {
  await typeSql("select id,qty from items where qty>8 order by id limit 2");
  await clickUsable(driver, testId("format"));
  await waitForPage(driver, `${editorText()}.includes("\\n")`, "the formatted script");
  const formatted = await driver.executeScript(`return ${editorText()}`);
  assert.equal(formatted.replace(/\s+/g, " "), "SELECT id, qty FROM items WHERE qty > 8 ORDER BY id LIMIT 2");
  await runAndWaitIn(driver);
  assert.deepEqual((await gridContents()).rows, serverRows("SELECT id, qty FROM items WHERE qty > 8 ORDER BY id LIMIT 2"));
  assert.equal(lastHistorySql(), formatted);
});

test("a statement that runs into the connection's time-out is stopped on the server and reported without its marker", async () => {
  await fromContextMenu(driver, connRow("Maria dev"), "conn-menu", "Edit connection…");
  const dialog = await findUsable(driver, testId("connection-dialog"), "the connection dialog");
  await typeInto(await findUsable(dialog, By.css('[data-field="statement_timeout_secs"]'), "the statement timeout"), "1");
  await waitForText(
    driver,
    By.css('[data-testid="connection-dialog"] [data-field="statement_timeout_secs"] ~ small'),
    "Stop any statement running longer than 1s",
  );
  await clickUsable(dialog, button("Connect"));
  await waitGone(driver, testId("connection-dialog"), "the connection dialog");
  assert.equal(metaRows(home, "SELECT statement_timeout_secs AS s FROM connections")[0].s, 1);

  const running = `SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE '%${marker}%' AND INFO NOT LIKE '%PROCESSLIST%'`;
  // Far longer than any step of this test may take however busy the
  // machine, so that a SLEEP gone from the server was stopped, not ended.
  const sleep = 900;
  const started = Date.now();
  await typeSql(`SELECT SLEEP(${sleep}) AS ${marker}`);
  await clickUsable(driver, testId("run"));
  await statusIs(driver, "Query timed out.");
  await waitForText(
    driver,
    testId("query-error"),
    "stopped after 1s — this connection's statement timeout. Raise or clear it in the connection settings if the query needs longer.",
    "the time-out sentence",
  );
  await driver.wait(() => mariadbRoot(running).trim() === "0", BOUND, "the SLEEP to leave the server");
  assert.ok(Date.now() - started < sleep * 1000, "stopped before the SLEEP would end");
});

test("the saved-queries overlay lists every saved query, deletes one after the question and opens another", async () => {
  const save = async (sql, name, folder) => {
    await typeSql(sql);
    await clickUsable(driver, testId("save"));
    const dialog = await findUsable(driver, testId("save-query-dialog"), "the save dialog");
    await typeInto(await findUsable(dialog, By.xpath("(.//input)[1]"), "the name field"), name);
    await typeInto(await findUsable(dialog, By.xpath("(.//input)[2]"), "the folder field"), folder);
    await clickUsable(dialog, button("Save"));
    await statusIs(driver, `Saved query "${name}"`);
  };
  await save("SELECT COUNT(*) AS reds FROM items WHERE category = 'red'", "Red count", "reports");
  await save("SELECT MAX(qty) AS most FROM items", "Most", "");

  await fromPalette(driver, "Saved queries");
  const overlay = await findUsable(driver, testId("saved-queries"), "the saved queries");
  // The back end's order: folder, then name.
  await waitForPage(driver, `document.querySelectorAll('[data-testid="saved-queries"] .entry').length === 2`, "two entries");
  await screenshotBothThemes(driver, "saved-queries");
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="saved-queries"] .entry .name')), ["Most", "Red count · reports"]);
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="saved-queries"] .entry .sql')), [
    "SELECT MAX(qty) AS most FROM items",
    "SELECT COUNT(*) AS reds FROM items WHERE category = 'red'",
  ]);

  const deleteButton = By.xpath(`.//*[contains(@class,"entry")][.//*[contains(@class,"name") and starts-with(normalize-space(),"Red count")]]//button[@title="Delete"]`);
  const ask = async () => {
    await clickUsable(overlay, deleteButton, "Delete on Red count");
    const box = await findUsable(driver, testId("confirm-dialog"), "the question");
    assert.equal(await box.findElement(By.css("h2")).getText(), "Delete saved query");
    assert.equal(await box.findElement(By.css(".message")).getText(), "Delete “Red count”?");
    return box;
  };
  let box = await ask();
  await clickUsable(box, button("Cancel"));
  await statusIs(driver, "Cancelled — the query was kept.");
  assert.deepEqual(metaRows(home, "SELECT name FROM saved_queries ORDER BY id").map((r) => r.name), ["Red count", "Most"]);

  box = await ask();
  await clickUsable(box, button("Delete query"));
  await waitForPage(driver, `document.querySelectorAll('[data-testid="saved-queries"] .entry').length === 1`, "one entry left");
  assert.deepEqual(metaRows(home, "SELECT name FROM saved_queries").map((r) => r.name), ["Most"]);

  await clickUsable(overlay, By.css(".entry .open"));
  await waitGone(driver, testId("saved-queries"), "the saved queries");
  await waitForText(driver, By.css('.tabbar [aria-selected="true"] .title'), "Most", "the opened query's tab");
  await waitForPage(driver, `${editorText()} === "SELECT MAX(qty) AS most FROM items"`, "its SQL in the editor");
});

test("Clear all empties the history at once, in the list and in the store", async () => {
  assert.ok(metaRows(home, "SELECT COUNT(*) AS n FROM query_history")[0].n > 0, "this file's runs are recorded");
  await driver.actions().keyDown(Key.CONTROL).sendKeys("y").keyUp(Key.CONTROL).perform();
  const panel = await findUsable(driver, testId("history"), "the history");
  await waitForPage(driver, `document.querySelectorAll('[data-testid="history"] .entry').length > 0`, "the runs listed");
  await clickUsable(panel, button("Clear all"));
  await waitForText(driver, By.css('[data-testid="history"] .none'), "No history yet.", "the empty history");
  assert.equal(metaRows(home, "SELECT COUNT(*) AS n FROM query_history")[0].n, 0);
});
