// A database of 5,000 tables (10 columns each, 2,000 declared foreign keys;
// a SQLite file from the shared builder) in the real program: the sidebar
// draws only the rows in view yet scrolls to the last table, finds it with
// the filter and reaches it by key; the ER diagram lays the tables out,
// finds one, pans, and exports every box. One program start serves the
// file; the tests run in order.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { By, Key, Origin, until } from "selenium-webdriver";
import { BIG_SCHEMA, bigTableNames, createBigSqlite } from "../bench/big_schema.mjs";
import {
  button,
  clickUsable,
  connectionRecord,
  connRow,
  findUsable,
  fromPalette,
  programForFile,
  rowButton,
  saveConnections,
  screenshotBothThemes,
  testId,
  textsOf,
  typeAhead,
  typeInto,
  waitForPage,
  waitForText,
  waitGone,
} from "./program.mjs";

const TABLES = BIG_SCHEMA.tables;
// The sidebar lists the tables in the catalogue's (byte) order.
const NAMES = bigTableNames().sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
const LAST = NAMES.at(-1);
// How long the first layout of the diagram may take on a busy machine.
const LAYOUT_BOUND = 180_000;

const program = programForFile("big-schema");
const file = path.join(program.home, "big.sqlite");
let driver;

before(async () => {
  driver = await program.start({ prepare: () => createBigSqlite(file) });
  await saveConnections(driver, [connectionRecord({ id: `big-${process.pid}`, name: "Big", engine: "Sqlite", path: file })]);
});

after(() => program.end());

const objectRows = () => textsOf(driver, By.css('[data-testid="object-row"] .label'));

/** The row of `name` in the tree, wholly inside the sidebar's visible part. */
const rowInSight = (name) =>
  `(() => {
     const side = document.querySelector('[data-testid="sidebar"]').getBoundingClientRect();
     const row = [...document.querySelectorAll('[data-testid="object-row"]')]
       .find((r) => r.querySelector(".label").textContent.trim() === ${JSON.stringify(name)});
     if (!row) return false;
     const r = row.getBoundingClientRect();
     return r.top >= side.top && r.bottom <= side.bottom;
   })()`;

test("the sidebar lists 5,000 tables with only the rows in view in the page, and scrolls to the last", async () => {
  await clickUsable(driver, rowButton(connRow("Big")), "the row of Big");
  await waitForText(driver, By.css('[data-testid="sidebar"] .group'), `Tables ${TABLES}`, "the table count");
  const drawn = await objectRows();
  assert.ok(drawn.length > 10 && drawn.length < 100, `${drawn.length} table rows in the page`);
  assert.deepEqual(drawn.slice(0, 3), NAMES.slice(0, 3));
  const setSize = await (await findUsable(driver, testId("object-row"), "a table's row")).getAttribute("aria-setsize");
  assert.equal(setSize, String(TABLES));

  await driver.executeScript(`const s = document.querySelector('[data-testid="sidebar"]'); s.scrollTop = s.scrollHeight;`);
  await waitForPage(driver, rowInSight(LAST), "the last table in sight");
  assert.ok((await objectRows()).length < 100);
  await screenshotBothThemes(driver, "big-schema-sidebar-end");
});

test("the filter finds the last table", async () => {
  const filter = await findUsable(driver, By.css('[data-testid="sidebar"] input[type="search"]'), "the filter");
  await typeInto(filter, LAST.toUpperCase());
  await waitForPage(driver, `document.querySelectorAll('[data-testid="object-row"]').length === 1`, "one match");
  assert.deepEqual(await objectRows(), [LAST]);
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="sidebar"] .group')), ["Tables 1"]);
  await typeInto(filter, "");
  await waitForText(driver, By.css('[data-testid="sidebar"] .group'), `Tables ${TABLES}`, "every table again");
});

test("the keys reach the last table through the rows that are not drawn, open it and open its menu", async () => {
  await driver.executeScript(`document.querySelector('[data-testid="sidebar"]').scrollTop = 0;`);
  // Tab from the filter enters the tree at its one tab stop: the row last clicked.
  await clickUsable(driver, By.css('[data-testid="sidebar"] input[type="search"]'));
  await driver.actions().sendKeys(Key.TAB).perform();
  const focused = () => driver.executeScript(`return document.activeElement.querySelector(".label")?.textContent.trim()`);
  assert.equal(await focused(), "Big");

  await driver.actions().sendKeys(Key.END).perform();
  await waitForPage(driver, rowInSight(LAST), "the last table scrolled into sight");
  assert.equal(await focused(), LAST);
  await driver.actions().sendKeys(Key.ARROW_UP).perform();
  assert.equal(await focused(), NAMES.at(-2));
  // Type-ahead jumps back up the list.
  await typeAhead(driver, NAMES[1000]);
  await waitForPage(driver, rowInSight(NAMES[1000]), `${NAMES[1000]} scrolled into sight`);
  assert.equal(await focused(), NAMES[1000]);

  await driver.actions().sendKeys(Key.ENTER).perform();
  await waitForText(driver, By.css('[role="tab"] .title'), NAMES[1000], "the table's tab");
  await findUsable(driver, testId("table-tab"), "the table tab");

  await driver.executeScript(`document.querySelector('[data-testid="sidebar"] [role="treeitem"][tabindex="0"]').focus()`);
  await driver.actions().keyDown(Key.SHIFT).sendKeys(Key.F10).keyUp(Key.SHIFT).perform();
  const menu = await findUsable(driver, testId("object-menu"), "the table's menu");
  await findUsable(menu, button("Info & DDL…"), "Info & DDL… in the menu");
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitGone(driver, testId("object-menu"), "the table's menu");
});

test("the ER diagram lays out 5,000 tables, finds one, pans and exports every box", async () => {
  await fromPalette(driver, "ER diagram");
  // Laying out 5,000 tables takes seconds (the benchmark measures how many);
  // the page keeps answering meanwhile, as these polls do.
  await driver.wait(until.elementLocated(testId("er-canvas")), LAYOUT_BOUND, "waiting for the laid-out diagram");
  await waitForText(driver, testId("er-counts"), `${TABLES} tables · ${BIG_SCHEMA.foreignKeys} foreign keys`, "the counts");
  const boxes = () => driver.executeScript(`return document.querySelectorAll('[data-testid="er-box"]').length`);
  const drawn = await boxes();
  assert.ok(drawn > 0 && drawn < TABLES / 5, `${drawn} boxes in the page`);

  const wanted = NAMES[4321];
  const search = await findUsable(driver, testId("er-search"), "the search box");
  await typeInto(search, wanted);
  await search.sendKeys(Key.ENTER);
  const inSight = `(() => {
     const canvas = document.querySelector('[data-testid="er-canvas"]').getBoundingClientRect();
     const box = document.querySelector('[data-testid="er-box"][data-table=${JSON.stringify(wanted)}]');
     if (!box || box.getAttribute("opacity") !== "1") return false;
     const r = box.getBoundingClientRect();
     return r.left >= canvas.left && r.right <= canvas.right && r.top >= canvas.top && r.bottom <= canvas.bottom;
   })()`;
  await waitForPage(driver, inSight, `${wanted} found and in sight`);
  await screenshotBothThemes(driver, "big-schema-er-found");

  const pan = () => driver.executeScript(`return document.querySelector('[data-testid="er-canvas"] > g').getAttribute("transform")`);
  const before = await pan();
  // A press on the background, away from every box, pans.
  const spot = await driver.executeScript(
    `const canvas = document.querySelector('[data-testid="er-canvas"]').getBoundingClientRect();
     const boxes = [...document.querySelectorAll('[data-testid="er-box"]')].map((b) => b.getBoundingClientRect());
     for (let y = canvas.top + 80; y < canvas.bottom - 200; y += 20)
       for (let x = canvas.left + 20; x < canvas.right - 300; x += 20)
         if (!boxes.some((r) => x >= r.left - 4 && x <= r.right + 4 && y >= r.top - 4 && y <= r.bottom + 4))
           return { x: Math.round(x), y: Math.round(y) };
     return null;`,
  );
  assert.ok(spot, "a free spot on the canvas");
  await driver.actions().move({ origin: Origin.VIEWPORT, ...spot }).press().move({ origin: Origin.POINTER, x: 250, y: 120 }).release().perform();
  await waitForPage(driver, `document.querySelector('[data-testid="er-canvas"] > g').getAttribute("transform") !== ${JSON.stringify(before)}`, "the diagram to pan");

  await clickUsable(driver, testId("er-export"));
  const menu = await findUsable(driver, testId("er-export-menu"), "the export menu");
  await clickUsable(menu, button("SVG image"));
  const status = await waitForText(driver, testId("status"), /^Diagram saved to .*\.svg$/, "the SVG saved");
  const svg = readFileSync(status.replace("Diagram saved to ", ""), "utf8");
  assert.equal((svg.match(/data-testid="er-box"/g) ?? []).length, TABLES);
  assert.equal((svg.match(/data-testid="er-edge"/g) ?? []).length, BIG_SCHEMA.foreignKeys);
  assert.ok(!svg.includes("var(--"), "every style variable is replaced");
  assert.ok((await boxes()) < TABLES / 5, "the export drew nothing more into the page");
});
