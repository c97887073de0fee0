// Focus and keys in the real window, on a SQLite file: a dialog takes the
// focus when it opens, keeps Tab inside and gives the focus back when it
// closes; a menu moves by the arrow keys and gives the focus back to its
// button; Escape closes every overlay at once but a running tool; the grid
// moves its active cell by the arrow keys, sorts from its header, edits with
// Enter or F2, and Escape or Enter ends an edit and keeps it pending; number
// columns stand right-aligned; after an action that ends with a status the
// focus stands on what the user acts on next, never on the page's body.
// One program start serves the whole file; the tests run in order and each
// builds on the one before.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { By, Key } from "selenium-webdriver";
import {
  choose,
  clickUsable,
  connectionRecord,
  connectTo,
  findUsable,
  holdCommand,
  NEW_CONNECTION,
  openTableFromTree,
  programForFile,
  rightClick,
  saveConnections,
  screenshotBothThemes,
  statusIs,
  testId,
  typeInto,
  typeSqlIn,
  waitForPage,
  waitForText,
  waitGone,
} from "./program.mjs";

const program = programForFile("focus");
const sqliteFile = path.join(program.home, "shop.sqlite");
// The target of a transfer.
const copyFile = path.join(program.home, "copy.sqlite");
let driver;

before(async () => {
  driver = await program.start({
    prepare: () => {
      execFileSync("sqlite3", [
        sqliteFile,
        `CREATE TABLE goods (id INTEGER PRIMARY KEY, name TEXT, price REAL);
         INSERT INTO goods VALUES (1, 'tea', 2.5), (2, 'cake', 12.25), (3, 'jam', 4);`,
      ]);
      execFileSync("sqlite3", [copyFile, "VACUUM;"]);
    },
  });
});

after(() => program.end());

/** A page expression: what the focused element is, as data-field, data-testid, title or text. */
const focused = `(() => {
  const e = document.activeElement;
  if (!e || e === document.body) return "body";
  return e.dataset.field ?? e.dataset.testid ?? e.getAttribute("title") ?? e.textContent.trim();
})()`;

async function focusIs(expected, what) {
  await waitForPage(driver, `${focused} === ${JSON.stringify(expected)}`, what);
}

const press = (...keys) => driver.actions().sendKeys(...keys).perform();
const shiftTab = () => driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();

test("the connection is saved and opens", async () => {
  await saveConnections(driver, [
    connectionRecord({ id: "focus-lite", name: "Shop file", engine: "Sqlite", path: sqliteFile }),
    connectionRecord({ id: "focus-copy", name: "Copy file", engine: "Sqlite", path: copyFile }),
  ]);
  await connectTo(driver, "Shop file", "main");
});

test("a dialog takes the focus, keeps Tab inside and gives it back on Escape", async () => {
  await clickUsable(driver, NEW_CONNECTION, "the New connection button");
  await findUsable(driver, testId("connection-dialog"), "the connection dialog");
  await focusIs("name", "the focus in the Name field");

  await shiftTab();
  await focusIs("Connect", "Shift+Tab from the first field to the last button");
  await press(Key.TAB);
  await focusIs("name", "Tab from the last button back to the first field");

  await press(Key.ESCAPE);
  await waitGone(driver, testId("connection-dialog"), "the connection dialog");
  await focusIs("New connection", "the focus back on the + button");
});

test("a menu moves by the arrow keys and gives the focus back to its button", async () => {
  await clickUsable(driver, By.css('button[title="Tools"]'));
  await focusIs("Data transfer…", "the first entry of the Tools menu");
  await press(Key.END);
  await focusIs("History log", "End on the last entry");
  await press(Key.ARROW_DOWN);
  await focusIs("Data transfer…", "ArrowDown from the last entry round to the first");
  await press(Key.ARROW_UP, Key.ARROW_UP);
  await focusIs("Server monitor…", "ArrowUp twice from the first entry");
  await press(Key.HOME);
  await focusIs("Data transfer…", "Home on the first entry");
  await press(Key.ESCAPE);
  await waitGone(driver, testId("tools-menu"), "the Tools menu");
  await focusIs("Tools", "the focus back on the Tools button");
});

test("a dialog opened from a menu gives the focus back to the menu's button", async () => {
  await press(Key.ENTER);
  await findUsable(driver, testId("tools-menu"), "the Tools menu, opened by Enter");
  await press(Key.ARROW_DOWN, Key.ENTER);
  await findUsable(driver, testId("datagen-dialog"), "the data generation dialog");
  await focusIs("connection", "the focus in the dialog's first field");
  await press(Key.ESCAPE);
  await waitGone(driver, testId("datagen-dialog"), "the data generation dialog");
  await focusIs("Tools", "the focus back on the Tools button");
});

test("the palette takes the focus and gives it back", async () => {
  await driver.actions().keyDown(Key.CONTROL).sendKeys("k").keyUp(Key.CONTROL).perform();
  await findUsable(driver, testId("palette"), "the palette");
  await waitForPage(driver, `document.activeElement?.getAttribute("role") === "combobox"`, "the focus in the palette");
  await press(Key.ESCAPE);
  await waitGone(driver, testId("palette"), "the palette");
  await focusIs("Tools", "the focus back on the Tools button");
});

test("Escape closes the connection menu and the palette over it at once", async () => {
  await driver.executeScript(`document.querySelector('[data-testid="conn-row"]').focus()`);
  await driver.actions().keyDown(Key.SHIFT).sendKeys(Key.F10).keyUp(Key.SHIFT).perform();
  await findUsable(driver, testId("conn-menu"), "the connection menu");
  await driver.actions().keyDown(Key.CONTROL).sendKeys("k").keyUp(Key.CONTROL).perform();
  await findUsable(driver, testId("palette"), "the palette over the menu");
  await waitForPage(driver, `document.activeElement?.getAttribute("role") === "combobox"`, "the focus in the palette");
  await screenshotBothThemes(driver, "escape-menu-and-palette");
  await press(Key.ESCAPE);
  await waitGone(driver, testId("palette"), "the palette");
  await waitGone(driver, testId("conn-menu"), "the connection menu");
  await focusIs("conn-row", "the focus back on the connection's row");
});

test("Escape leaves a running tool's dialog open and closes the palette over it", async () => {
  await clickUsable(driver, By.css('button[title="Tools"]'));
  await findUsable(driver, testId("tools-menu"), "the Tools menu");
  await clickUsable(driver, By.xpath('//*[@role="menuitem" and normalize-space()="Data generation…"]'));
  await findUsable(driver, testId("datagen-dialog"), "the data generation dialog");
  await waitForPage(
    driver,
    `document.querySelector('[data-testid="datagen-dialog"] [data-field="table"]').value === "goods"`,
    "the goods table chosen",
  );
  // The back end holds the generation: the tool runs until the test ends it.
  const generation = await holdCommand(driver, "generate_data");
  await clickUsable(driver, By.xpath('//*[@data-testid="datagen-dialog"]//button[normalize-space()="Generate"]'));
  await generation.waitHeld(1, "the generation sent");
  await driver.actions().keyDown(Key.CONTROL).sendKeys("k").keyUp(Key.CONTROL).perform();
  await findUsable(driver, testId("palette"), "the palette over the running tool");
  await press(Key.ESCAPE);
  await waitGone(driver, testId("palette"), "the palette");
  await press(Key.ESCAPE);
  assert.equal((await driver.findElements(testId("datagen-dialog"))).length, 1, "the running tool stays open");
  await waitForText(driver, By.css('[data-testid="datagen-dialog"] .btn.primary'), "Generating…");

  // Ended with a failure, nothing is written and Escape closes the dialog.
  await generation.fail("stopped by the test");
  await waitForText(driver, testId("tool-error"), /stopped by the test/);
  await statusIs(driver, "Generation failed.");
  await press(Key.ESCAPE);
  await waitGone(driver, testId("datagen-dialog"), "the data generation dialog");
});

// The about box, the history panel and the settings: each takes the focus,
// keeps Tab inside and gives the focus back to the button that opened it.
for (const [opener, dialog] of [
  ["About ZeradEZA Client", "about-dialog"],
  ["History (⌘Y)", "history"],
  ["Settings (⌘,)", "settings-dialog"],
]) {
  test(`${dialog} takes the focus and gives it back to its button`, async () => {
    await clickUsable(driver, By.css(`button[title="${opener}"]`));
    await findUsable(driver, testId(dialog), dialog);
    const inside = `document.querySelector('[data-testid="${dialog}"]').contains(document.activeElement)`;
    await waitForPage(driver, inside, `the focus inside ${dialog}`);
    for (let i = 0; i < 12; i++) await press(Key.TAB);
    await waitForPage(driver, inside, `the focus still inside ${dialog} after Tab`);
    await press(Key.ESCAPE);
    await waitGone(driver, testId(dialog), dialog);
    await focusIs(opener, `the focus back on the ${opener} button`);
  });
}

test("a dangerous question starts on Cancel, and Escape answers it no", async () => {
  // Raised in the page: after the driver's own right-click the session types without Shift.
  await rightClick(driver, By.css('[data-testid="conn-row"] .rowbtn'), "the connection's row");
  await findUsable(driver, testId("conn-menu"), "the connection menu");
  await clickUsable(driver, By.xpath('//*[@role="menuitem" and normalize-space()="Delete connection"]'));
  await findUsable(driver, testId("confirm-dialog"), "the question");
  await focusIs("Cancel", "the focus on Cancel");
  await press(Key.ESCAPE);
  await waitGone(driver, testId("confirm-dialog"), "the question");
  await waitForPage(
    driver,
    `document.querySelector('[data-testid="status"]').textContent.includes("Cancelled — the connection was kept.")`,
    "the connection kept",
  );
});

const grid = '[data-testid="result-grid"] table';
// The grid draws its rows anew as the rows change; read it afresh each time.
const activeCell = `(() => {
  const table = document.querySelector('${grid}');
  const id = table?.getAttribute("aria-activedescendant");
  return id ? document.getElementById(id) : null;
})()`;

/** The active cell's text; a header's is its column name. */
async function activeIs(text, what) {
  const shown = `(${activeCell}?.querySelector(".label") ?? ${activeCell})?.textContent.trim()`;
  await waitForPage(driver, `${shown} === ${JSON.stringify(text)}`, what);
}

test("the grid moves by the arrow keys, sorts from its header and right-aligns numbers", async () => {
  await openTableFromTree(driver, "goods");
  await findUsable(driver, testId("table-tab"), "the goods tab");
  await waitForPage(driver, `document.querySelectorAll('${grid} tbody tr[data-row]').length === 3`, "three rows");

  await driver.executeScript(`document.querySelector('${grid}').focus()`);
  await activeIs("id", "the first header");
  await press(Key.ARROW_RIGHT, Key.ARROW_RIGHT);
  await activeIs("price", "the price header");
  await press(Key.ENTER);
  await waitForPage(driver, `${activeCell}.getAttribute("aria-sort") === "ascending"`, "price sorted ascending");
  await press(Key.ENTER);
  await waitForPage(driver, `${activeCell}.getAttribute("aria-sort") === "descending"`, "price sorted descending");
  await press(Key.ARROW_DOWN);
  await activeIs("12.25", "the largest price first");
  await press(Key.END, Key.HOME);
  await waitForPage(driver, `${activeCell}.classList.contains("num")`, "the row's delete cell");

  const aligns = await driver.executeScript(
    `return Array.from(document.querySelectorAll('${grid} tbody tr[data-row="0"] td'), (td) => getComputedStyle(td).textAlign).slice(1);`,
  );
  assert.deepEqual(aligns, ["right", "start", "right"]);
  await screenshotBothThemes(driver, "grid-keyboard");
});

test("F2 edits a cell; Escape ends the edit and keeps it for the review; Revert changes undoes it", async () => {
  await press(Key.ARROW_RIGHT, Key.ARROW_RIGHT);
  await activeIs("cake", "the name of the first row");
  await press(Key.F2);
  const editor = await findUsable(driver, By.css('[data-testid="result-grid"] .editor input'), "the cell editor");
  await typeInto(editor, "scone");
  await press(Key.ESCAPE);
  await waitGone(driver, By.css('[data-testid="result-grid"] .editor'), "the cell editor");
  await activeIs("scone", "the typed value kept as a pending edit");
  await waitForPage(driver, `document.activeElement === document.querySelector('${grid}')`, "the focus back on the grid");
  await waitForText(driver, testId("change-count"), "1 change(s)");

  await clickUsable(driver, By.css('[data-testid="table-tab"] button[title="Review & apply"]'));
  await waitForText(driver, testId("edit-statements"), /UPDATE `goods` SET `name` = 'scone'/, "the edit in the review");
  await press(Key.ESCAPE);
  await waitGone(driver, testId("edit-review"), "the review");
  await activeIs("scone", "the edit still pending after the review closed");

  await clickUsable(driver, By.css('[data-testid="table-tab"] button[title="Revert changes"]'));
  await waitGone(driver, testId("change-count"), "the pending change");
  await activeIs("cake", "the cell back as it was");
});

test("Enter ends an edit the same way, and Escape with no overlay open leaves it", async () => {
  await driver.executeScript(`document.querySelector('${grid}').focus()`);
  await activeIs("cake", "the edited cell still active");
  await press(Key.ENTER);
  const again = await findUsable(driver, By.css('[data-testid="result-grid"] .editor input'), "the cell editor");
  await typeInto(again, "scone");
  await again.sendKeys(Key.ENTER);
  await waitGone(driver, By.css('[data-testid="result-grid"] .editor'), "the cell editor");
  await activeIs("scone", "the edited cell");
  await findUsable(driver, By.css('[data-testid="table-tab"] button[title="Review & apply"]'), "Review & apply");
  await press(Key.ESCAPE);
  await activeIs("scone", "the edit still pending");
});

const GRID = '[data-testid="result-grid"] table';
const EDITOR = '[data-testid="sql-editor"] .cm-content';
const click = (locator) => clickUsable(driver, typeof locator === "string" ? By.css(locator) : locator);
const inDialog = (dialog, label) => By.xpath(`//*[@data-testid="${dialog}"]//button[normalize-space()="${label}"]`);

/** Opens a tool of the Tools menu and waits for its dialog. */
async function openTool(label, dialog) {
  await click('button[title="Tools"]');
  await findUsable(driver, testId("tools-menu"), "the Tools menu");
  await click(By.xpath(`//*[@role="menuitem" and normalize-space()="${label}"]`));
  await findUsable(driver, testId(dialog), `the ${label} dialog`);
}

// Each action ends with a status; the focus then stands on the control the
// user acts on next, never on the page's body, where keys reach nothing.
// The buttons pressed here are disabled, replaced or removed as the action
// runs or ends.
const afterActions = [
  [
    "Revert of a change set",
    async () => {
      await click('[data-testid="table-tab"] button[title="Revert changes"]');
      await statusIs(driver, "Changes reverted.");
    },
    GRID,
  ],
  [
    "Apply of a change set",
    async () => {
      await press(Key.F2);
      const editor = await findUsable(driver, By.css('[data-testid="result-grid"] .editor input'), "the cell editor");
      await typeInto(editor, "scone");
      await editor.sendKeys(Key.ENTER);
      await click('[data-testid="table-tab"] button[title="Review & apply"]');
      await findUsable(driver, testId("edit-review"), "the review");
      await click(inDialog("edit-review", "Apply"));
      await statusIs(driver, "Applied · 1 row(s) affected.");
    },
    GRID,
  ],
  [
    "a Run that finishes",
    async () => {
      await driver.actions().keyDown(Key.CONTROL).sendKeys("t").keyUp(Key.CONTROL).perform();
      await findUsable(driver, testId("query-tab"), "a query tab");
      await typeSqlIn(driver, "SELECT name FROM goods WHERE id = 2");
      await click(testId("run"));
      await statusIs(driver, /^1 statement\(s\) · 1 row\(s\)/);
    },
    EDITOR,
  ],
  [
    "a Run that fails",
    async () => {
      await typeSqlIn(driver, "SELECT * FROM nope");
      await click(testId("run"));
      await statusIs(driver, "Query failed.");
    },
    EDITOR,
  ],
  [
    "Stop",
    async () => {
      await typeSqlIn(driver, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n");
      await click(testId("run"));
      await (await findUsable(driver, testId("stop"), "the Stop button")).click();
      await statusIs(driver, "Query cancelled.");
    },
    EDITOR,
  ],
  [
    "an export",
    async () => {
      await click(testId("export-button"));
      await findUsable(driver, testId("export-menu"), "the export menu");
      await click(By.xpath('//*[@data-testid="export-menu"]//button[normalize-space()="CSV"]'));
      await statusIs(driver, /^Exported 1 row\(s\) → /);
    },
    '[data-testid="export-button"]',
  ],
  [
    "a transfer",
    async () => {
      await openTool("Data transfer…", "transfer-dialog");
      const target = '[data-testid="transfer-dialog"] [data-testid="target"]';
      await choose(await findUsable(driver, By.css(`${target} [data-field="connection"]`), "the target connection"), "focus-copy");
      await waitForPage(driver, `document.querySelector('${target} option[value="main"]') !== null`, "the copy's database");
      await choose(await findUsable(driver, By.css(`${target} [data-field="database"]`), "the target database"), "main");
      await click(inDialog("transfer-dialog", "Transfer"));
      await statusIs(driver, "Transferred 3 row(s) into main.");
    },
    '[data-testid="transfer-dialog"] .btn.primary',
  ],
  [
    "the transfer dialog closed",
    async () => {
      await click(inDialog("transfer-dialog", "Close"));
      await waitGone(driver, testId("transfer-dialog"), "the transfer dialog");
    },
    'button[title="Tools"]',
  ],
  [
    "a data generation",
    async () => {
      await openTool("Data generation…", "datagen-dialog");
      await waitForPage(
        driver,
        `document.querySelector('[data-testid="datagen-dialog"] [data-field="table"]').value === "goods"`,
        "the goods table chosen",
      );
      await typeInto(await findUsable(driver, By.css('[data-testid="datagen-dialog"] [data-field="count"]'), "the row count"), "5");
      await click(inDialog("datagen-dialog", "Generate"));
      await statusIs(driver, "Generated 5 row(s) into goods.");
    },
    '[data-testid="datagen-dialog"] .btn.primary',
  ],
];

for (const [action, act, expected] of afterActions) {
  test(`after ${action} the focus stands on what comes next`, async () => {
    await act();
    await waitForPage(
      driver,
      `document.activeElement !== document.body && document.activeElement?.matches(${JSON.stringify(expected)})`,
      `the focus on ${expected}`,
    );
  });
}

test("a table whose reload fails puts the focus on the error that stands in for its bar and grid", async () => {
  await press(Key.ESCAPE);
  await waitGone(driver, testId("datagen-dialog"), "the data generation dialog");
  await click(By.xpath('//*[@role="tab" and normalize-space()="▦ goods"]'));
  await findUsable(driver, testId("table-tab"), "the goods tab");
  execFileSync("sqlite3", [sqliteFile, "DROP TABLE goods;"]);
  await click('[data-testid="table-tab"] button[title="Refresh"]');
  await findUsable(driver, testId("table-error"), "the table's error");
  await waitForPage(
    driver,
    `document.activeElement === document.querySelector('[data-testid="table-error"]')`,
    "the focus on the table's error",
  );
});
