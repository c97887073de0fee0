// The window after a table changes under it, on MariaDB and on a SQLite
// file: a script that drops and creates a table again, a statement run again
// after another session renamed a column or recreated the table, and a table
// tab paging on after another session swapped two column names and then added
// a column. Every header and cell is compared with what the engine's own
// client reads at that moment. One program start serves the whole file; the
// tests of one engine run in order, each building on the one before.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { By } from "selenium-webdriver";
import {
  button,
  clickUsable,
  connectionRecord,
  connectTo,
  editGridCell,
  findUsable,
  fromPalette,
  gridCells,
  mariaDbRecord,
  openTableFromTree,
  programForFile,
  runAndWaitIn,
  saveConnections,
  screenshot,
  statusIs,
  testId,
  textsOf,
  typeSqlIn,
  waitForPage,
  waitForText,
  waitGone,
} from "./program.mjs";

const database = `e2e_schema_${process.pid}`;
// Rows enough for a second page; price and qty differ in every row, so that
// a value shown under the other's name is seen.
const ROWS = 1500;

const program = programForFile("schema_change", {
  databases: [database],
  sql: `CREATE TABLE ${database}.t2 (a INT, b VARCHAR(10));
        INSERT INTO ${database}.t2 VALUES (1, 'one'), (2, 'two');
        CREATE TABLE ${database}.t3 (id INT PRIMARY KEY, price INT, qty INT);
        SET SESSION max_recursive_iterations = ${ROWS * 2};
        INSERT INTO ${database}.t3
          WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${ROWS})
          SELECT i, i * 100, i FROM n;`,
});
const sqliteFile = path.join(program.home, "shop.sqlite");
let driver;

// Each engine with its connection and what its own client runs and reads.
// `read` answers { header, rows } of a SELECT, cells as the client prints them.
const engines = [
  {
    name: "MariaDB",
    connection: "Maria dev",
    database,
    run: (sql) => mariadb(["-e", sql]),
    read: (sql) => tabbed(mariadb(["-B", "-e", sql])),
    script:
      "create table t1 (f double(4,3)); insert into t1 values (1.5); select * from t1; drop table t1; " +
      "create table t1 (c char(20)); insert into t1 values ('abc'); select * from t1",
    recreate: "DROP TABLE t2; CREATE TABLE t2 (x VARCHAR(5), y DATE); INSERT INTO t2 VALUES ('xy', '2026-01-02');",
    swap: "ALTER TABLE t3 CHANGE price qty2 INT, CHANGE qty price INT; ALTER TABLE t3 CHANGE qty2 qty INT;",
    widen: "ALTER TABLE t3 ADD COLUMN note VARCHAR(10) NOT NULL DEFAULT 'n';",
  },
  {
    name: "SQLite",
    connection: "Shop file",
    database: "main",
    run: (sql) => sqlite([sql]),
    read: (sql) => tabbed(sqlite(["-header", "-tabs", sql])),
    script:
      "create table t1 (f real); insert into t1 values (1.5); select * from t1; drop table t1; " +
      "create table t1 (c text); insert into t1 values ('abc'); select * from t1",
    recreate: "DROP TABLE t2; CREATE TABLE t2 (x VARCHAR(5), y DATE); INSERT INTO t2 VALUES ('xy', '2026-01-02');",
    swap:
      "ALTER TABLE t3 RENAME COLUMN price TO qty2; ALTER TABLE t3 RENAME COLUMN qty TO price; " +
      "ALTER TABLE t3 RENAME COLUMN qty2 TO qty;",
    widen: "ALTER TABLE t3 ADD COLUMN note TEXT NOT NULL DEFAULT 'n';",
  },
];

function mariadb(args) {
  const socket = `--socket=${process.env.ZC_MARIADB_SOCKET_3306}`;
  return execFileSync("mariadb", [socket, "-uroot", "-D", database, ...args], { encoding: "utf8" });
}

// The program may be reading the file meanwhile, so a write waits for its lock.
function sqlite(args) {
  return execFileSync("sqlite3", ["-cmd", ".timeout 5000", ...args.slice(0, -1), sqliteFile, ...args.slice(-1)], {
    encoding: "utf8",
  });
}

function tabbed(text) {
  const [header, ...rows] = text.trimEnd().split("\n").map((line) => line.split("\t"));
  return { header, rows };
}

before(async () => {
  driver = await program.start({
    prepare: () => {
      execFileSync("sqlite3", [
        sqliteFile,
        `CREATE TABLE t2 (a INT, b VARCHAR(10));
         INSERT INTO t2 VALUES (1, 'one'), (2, 'two');
         CREATE TABLE t3 (id INTEGER PRIMARY KEY, price INT, qty INT);
         INSERT INTO t3 WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${ROWS})
           SELECT i, i * 100, i FROM n;`,
      ]);
    },
  });
});

after(() => program.end());

const resultTab = (n) => By.xpath(`//*[@data-testid="results"]//*[@role="tab"][normalize-space()="Result ${n}"]`);
const headerNames = By.css('[data-testid="result-grid"] thead .label');

// The grid's header names and the cells of its drawn rows.
async function shownGrid() {
  return { header: await textsOf(driver, headerNames), rows: await gridCells(driver) };
}

// Shows the script's result `n` and waits until it is the one on show.
async function showResult(n) {
  await clickUsable(driver, resultTab(n), `result ${n}`);
  await waitForPage(
    driver,
    `document.querySelector('[data-testid="results"] [role="tab"][aria-selected="true"]')?.textContent.trim() === "Result ${n}"`,
    `result ${n} on show`,
  );
}

async function runScript(sql) {
  await typeSqlIn(driver, sql);
  await runAndWaitIn(driver);
  await statusIs(driver, /^\d+ statement\(s\)/);
}

test("the connections are saved", async (t) => {
  await saveConnections(driver, [
    mariaDbRecord(t, { id: `schema-maria-${process.pid}`, name: "Maria dev", database }),
    connectionRecord({ id: `schema-lite-${process.pid}`, name: "Shop file", engine: "Sqlite", path: sqliteFile }),
  ]);
});

for (const engine of engines) {
  test(`${engine.name}: a script that makes a table again heads each result with the names it has then`, async () => {
    await connectTo(driver, engine.connection, engine.database);
    await fromPalette(driver, "New query");
    await runScript(engine.script);
    await showResult(3);
    // A double is written in the shortest form that reads back the same.
    assert.deepEqual(await shownGrid(), { header: ["f"], rows: [["1.5"]] });
    await showResult(7);
    assert.deepEqual(await shownGrid(), { header: ["c"], rows: [["abc"]] });
    await screenshot(driver, `schema-change-script-${engine.name}`);
  });

  test(`${engine.name}: a statement run again after another session changed its table shows the table as it is`, async () => {
    const select = "select * from t2";
    // The grid shows what the client reads, headed `header`.
    const shownAsRead = async (header) => {
      const read = engine.read(select);
      assert.deepEqual(read.header, header);
      assert.deepEqual(await shownGrid(), read);
    };
    await runScript(select);
    await shownAsRead(["a", "b"]);

    engine.run("ALTER TABLE t2 RENAME COLUMN a TO renamed_a;");
    await runScript(select);
    await shownAsRead(["renamed_a", "b"]);

    engine.run(engine.recreate);
    await runScript(select);
    await shownAsRead(["x", "y"]);
    assert.deepEqual((await shownGrid()).rows, [["xy", "2026-01-02"]]);
  });

  test(`${engine.name}: a table tab pages on under the table's new columns, and an edit lands on the column shown`, async () => {
    const tableLine = (pattern) => waitForText(driver, testId("table-status"), pattern, `the table line ${pattern}`);
    const loaded = (count) => tableLine(new RegExp(`^${engine.database}\\.t3 · ${count} loaded\\b.*keyset\\(id\\)$`));
    const scrollToEnd = () =>
      driver.executeScript(
        `const grid = document.querySelector('[data-testid="result-grid"]'); grid.scrollTop = grid.scrollHeight;`,
      );
    // The first rows as the engine's client reads them, as many as the grid draws.
    const firstRows = async () => {
      const shown = await shownGrid();
      return { shown, read: engine.read(`SELECT * FROM t3 ORDER BY id LIMIT ${shown.rows.length}`) };
    };

    await openTableFromTree(driver, "t3");
    await loaded(1000);
    assert.deepEqual(await textsOf(driver, headerNames), ["id", "price", "qty"]);
    // An edit waits under price, the column the other session is about to rename.
    await editGridCell(driver, 1, 2, "777");
    await waitForText(driver, testId("change-count"), "1 change(s)");

    engine.run(engine.swap);
    await scrollToEnd();
    await statusIs(
      driver,
      "The columns of t3 changed: rows loaded again from the first page, 1 pending change(s) discarded.",
    );
    let { shown, read } = await firstRows();
    assert.deepEqual(read.header, ["id", "qty", "price"]);
    assert.deepEqual(shown, read);
    assert.deepEqual(await textsOf(driver, testId("change-count")), []);
    await screenshot(driver, `schema-change-swapped-${engine.name}`);

    // The first row's price now holds what its qty held: 1.
    await editGridCell(driver, 1, 3, "5");
    await clickUsable(driver, By.css('[data-testid="table-tab"] button[title="Review & apply"]'));
    const review = await findUsable(driver, testId("edit-review"), "the review");
    assert.match((await textsOf(driver, testId("edit-statements")))[0], /^UPDATE \S+ SET `price` = '5' WHERE `id` = 1;$/);
    await clickUsable(review, button("Apply"));
    await statusIs(driver, "Applied · 1 row(s) affected.");
    await waitGone(driver, testId("edit-review"), "the review");
    assert.deepEqual(engine.read("SELECT id, qty, price FROM t3 WHERE id = 1").rows, [["1", "100", "5"]]);

    engine.run(engine.widen);
    await scrollToEnd();
    await statusIs(driver, "The columns of t3 changed: rows loaded again from the first page.");
    ({ shown, read } = await firstRows());
    assert.deepEqual(read.header, ["id", "qty", "price", "note"]);
    assert.deepEqual(shown, read);
    // Paging goes on under the new columns, to the last row.
    await scrollToEnd();
    await loaded(ROWS);
    await scrollToEnd();
    await waitForPage(
      driver,
      `Array.from(document.querySelectorAll('[data-testid="result-grid"] tbody tr:not(.spacer) td:nth-child(2)'), (td) => td.textContent.trim()).includes("${ROWS}")`,
      "the last row drawn",
    );
    const last = (await gridCells(driver)).at(-1);
    assert.deepEqual([last], engine.read(`SELECT * FROM t3 WHERE id = ${ROWS}`).rows);
    await screenshot(driver, `schema-change-widened-${engine.name}`);

    // Refresh reads the columns afresh too.
    engine.run("ALTER TABLE t3 DROP COLUMN note;");
    await clickUsable(driver, By.css('[data-testid="table-tab"] button[title="Refresh"]'), "Refresh");
    await statusIs(driver, /^t3 · 1000 loaded/);
    ({ shown, read } = await firstRows());
    assert.deepEqual(read.header, ["id", "qty", "price"]);
    assert.deepEqual(shown, read);
  });
}
