// Every bar of the window in the real program at three window sizes, down
// to 800×600, in both themes: on each kind of tab and in each dialog with a
// row of buttons, every control a bar holds lies inside the window, is the
// element a click at its centre reaches, and keeps its label on one line;
// what does not fit stands in the bar's "⋯" menu under the control's own
// name and state, and the menu works from the keyboard. A screenshot of
// each view at each size is saved for a person to look at. One program
// start serves the whole file; the tests run in order.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import path from "node:path";
import { By, Key, } from "selenium-webdriver";
import {
  BOUND,
  button,
  choose,
  clickUsable,
  connectTo,
  findUsable,
  fromContextMenu,
  fromPalette,
  fromToolsMenu,
  NEW_CONNECTION,
  mariaDbRecord,
  objectRow,
  openTableFromTree,
  programForFile,
  runAndWaitIn,
  saveConnections,
  screenshot,
  statusIs,
  testId,
  typeInto,
  typeSqlIn,
  waitForPage,
  waitGone,
} from "./program.mjs";

const database = `e2e_bars_${process.pid}`;
const connId = `bars-${process.pid}`;
const ORDERS = 1200;

const program = programForFile("bars", {
  databases: [database],
  sql: `CREATE TABLE ${database}.customers (id INT PRIMARY KEY, name VARCHAR(40), email VARCHAR(80));
        INSERT INTO ${database}.customers VALUES (1, 'Ada', 'ada@example.com'), (2, 'Brian', 'brian@example.com');
        CREATE TABLE ${database}.orders (id INT PRIMARY KEY, customer_id INT, total DECIMAL(10,2), note VARCHAR(40),
          FOREIGN KEY (customer_id) REFERENCES ${database}.customers (id));
        SET SESSION max_recursive_iterations = ${ORDERS * 2};
        INSERT INTO ${database}.orders
          WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${ORDERS})
          SELECT i, 1 + i % 2, i * 1.5, CONCAT('order ', i) FROM n;`,
});
const { home } = program;
let driver;

before(async () => {
  driver = await program.start();
});

after(() => program.end());

const SIZES = [
  [1280, 800],
  [1024, 640],
  [800, 600],
];
const THEMES = ["dark", "light"];

// Sizes the window so that the page has `width` × `height` pixels: the
// window's size is the page's and the frame's around it, where there is one
// (none under a bare X server; a title bar or borders under a window
// manager).
async function sizeWindow(width, height) {
  const window = driver.manage().window();
  frame ??= await windowFrame();
  await window.setRect({ width: width + frame.width, height: height + frame.height });
  await waitForPage(driver, `window.innerWidth === ${width} && window.innerHeight === ${height}`, `a ${width}×${height} page`);
}

let frame = null;

// What the window holds around its page. The driver finishes sizing a window
// only once its page has the new size, so the window the program started
// with and its page agree by the time this is first read.
async function windowFrame() {
  const { width, height } = await driver.manage().window().getRect();
  const [innerWidth, innerHeight] = await driver.executeScript("return [window.innerWidth, window.innerHeight]");
  return { width: width - innerWidth, height: height - innerHeight };
}

const withCtrl = (key) => driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();

async function useTheme(theme) {
  await driver.executeScript(
    `if (arguments[0] === "light") document.documentElement.setAttribute("data-theme", "light");
     else document.documentElement.removeAttribute("data-theme");`,
    theme,
  );
}

// The page's own account of its controls, run after two frames so that
// every bar has been measured at the new size. In reach are the controls of
// the top dialog while one is open, else those of the window; a control out
// of sight in a list or grid that scrolls is in reach by scrolling and left
// out. Reported: a control that lies outside the window, that something
// clips out of reach, that a click at its centre would miss, whose label
// takes more than one line or is cut; and a bar that had to scroll.
const LAYOUT_PROBLEMS = `
  const done = arguments[arguments.length - 1];
  requestAnimationFrame(() => requestAnimationFrame(() => {
    const problems = [];
    const layers = document.querySelectorAll("[data-overlay]");
    const root = layers.length > 0 ? layers[layers.length - 1].querySelector("[role='dialog']") : document.body;
    const describe = (e) => (e.getAttribute("aria-label") || e.textContent.trim() || e.title || e.tagName).slice(0, 40);
    const drawn = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility === "visible";
    const ours = (e) => root !== document.body || !e.closest("[data-overlay]");
    for (const bar of root.querySelectorAll(".bar-fit")) {
      if (drawn(bar) && ours(bar) && bar.scrollWidth > bar.clientWidth + 1) problems.push("bar scrolls: " + describe(bar));
    }
    const controls = Array.from(root.querySelectorAll("button, select, input[type='checkbox']"))
      .filter((c) => ours(c) && drawn(c) && !c.closest("[data-testid='result-grid']"));
    next: for (const c of controls) {
      const r = c.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      const name = describe(c);
      const x = r.left + r.width / 2;
      const y = r.top + r.height / 2;
      for (let up = c.parentElement; up && up !== root.parentElement; up = up.parentElement) {
        const style = getComputedStyle(up);
        if (style.overflowX === "visible" && style.overflowY === "visible") continue;
        const box = up.getBoundingClientRect();
        if (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom) continue;
        const scrolls = /(auto|scroll)/.test(style.overflowX + style.overflowY) && !up.classList.contains("bar-fit");
        if (!scrolls) problems.push("clipped: " + name);
        continue next;
      }
      if (r.left < -0.5 || r.top < -0.5 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5) {
        problems.push("outside the window: " + name + " " + JSON.stringify([r.left, r.top, r.right, r.bottom]));
        continue;
      }
      const hit = document.elementFromPoint(x, y);
      if (!hit || !(hit === c || c.contains(hit))) problems.push("not clickable: " + name + " (hit " + (hit ? describe(hit) : "nothing") + ")");
      if (c.tagName !== "BUTTON") continue;
      const range = document.createRange();
      range.selectNodeContents(c);
      const rows = [];
      for (const b of range.getClientRects()) {
        if (b.width === 0 || b.height === 0) continue;
        const row = rows.find((q) => b.top < q.bottom - 1 && b.bottom > q.top + 1);
        if (row) { row.top = Math.min(row.top, b.top); row.bottom = Math.max(row.bottom, b.bottom); }
        else rows.push({ top: b.top, bottom: b.bottom });
      }
      if (rows.length > 1) problems.push("label on " + rows.length + " lines: " + name);
      if (c.scrollWidth > c.clientWidth + 1) problems.push("label cut: " + name);
    }
    done(problems);
  }));`;

// What each bar's "⋯" menu lists against what moved into it: every moved
// control's name, disabled state and pressed state (a list's choices under
// its name); the menu opened and closed again, the focus back on its button.
const MENU_PROBLEMS = `
  const done = arguments[arguments.length - 1];
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  (async () => {
    const problems = [];
    const layers = document.querySelectorAll("[data-overlay]");
    const dialog = layers.length > 0 ? layers[layers.length - 1].querySelector("[role='dialog']") : null;
    const mores = Array.from((dialog ?? document).querySelectorAll(".bar-fit > .bar-more"))
      .filter((m) => m.getClientRects().length > 0 && (dialog !== null || !m.closest("[data-overlay]")));
    const clean = (t) => t.replace(/\\s+/g, " ").replace(/\\s*▾$/, "").trim();
    for (const more of mores) {
      const moved = Array.from(more.parentElement.querySelectorAll(":scope > [data-bar-hidden]"));
      more.click();
      await frame();
      const menu = document.getElementById(more.getAttribute("aria-controls"));
      if (!menu) { problems.push("no menu opened"); continue; }
      const entries = Array.from(menu.querySelectorAll("[role^='menuitem']"), (e) => ({
        name: e.querySelector(".label").textContent.trim(),
        group: e.closest("[role='group']")?.getAttribute("aria-label") ?? "",
        disabled: e.disabled,
        checked: e.getAttribute("aria-checked"),
      }));
      for (const item of moved) {
        const controls = item.matches("button, select, input") ? [item] : Array.from(item.querySelectorAll("button, select, input[type='checkbox']"));
        for (const c of controls) {
          if (c.tagName === "SELECT") {
            const label = c.getAttribute("aria-label");
            const listed = entries.filter((e) => e.group === label).map((e) => e.name);
            const options = Array.from(c.options, (o) => o.label);
            if (JSON.stringify(listed) !== JSON.stringify(options)) problems.push("choices of " + label + ": " + JSON.stringify(listed));
            continue;
          }
          if (c.getAttribute("aria-haspopup") === "menu" && c.tagName === "BUTTON" && !c.title) {
            if (!entries.some((e) => e.group === clean(c.textContent))) problems.push("no group for " + c.textContent.trim());
            continue;
          }
          const names = [c.getAttribute("aria-label"), clean(c.textContent).replace(/\\s*⌘\\S+$/, ""), c.title.replace(/\\s*\\([^()]*⌘[^()]*\\)$/, "")]
            .filter(Boolean).map(clean);
          const entry = entries.find((e) => e.group === "" && names.includes(e.name));
          if (!entry) { problems.push("no entry for " + JSON.stringify(names) + " among " + JSON.stringify(entries.map((e) => e.name))); continue; }
          const disabled = c.disabled || c.getAttribute("aria-disabled") === "true";
          if (entry.disabled !== disabled) problems.push(entry.name + " disabled " + entry.disabled);
          const pressed = c.type === "checkbox" ? String(c.checked) : c.getAttribute("aria-pressed");
          if (pressed !== null && entry.checked !== pressed) problems.push(entry.name + " checked " + entry.checked);
        }
      }
      menu.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
      await frame();
      if (document.getElementById(menu.id)) problems.push("the menu stayed open");
      if (document.activeElement !== more) problems.push("the focus went to " + (document.activeElement?.tagName ?? "nothing"));
    }
    done(problems);
  })();`;

// Checks the view at every size and theme and saves its screenshots.
async function checkEverySize(name) {
  for (const [width, height] of SIZES) {
    await sizeWindow(width, height);
    for (const theme of THEMES) {
      await useTheme(theme);
      const problems = await driver.executeAsyncScript(LAYOUT_PROBLEMS);
      await screenshot(driver, `bars-${name}-${width}x${height}-${theme}`);
      assert.deepEqual(problems, [], `${name} at ${width}×${height}, ${theme}`);
    }
    assert.deepEqual(await driver.executeAsyncScript(MENU_PROBLEMS), [], `${name}'s menus at ${width}×${height}`);
  }
  await useTheme("dark");
}

const tabNamed = (title) =>
  By.xpath(
    `//*[@role="tablist"]//button[@role="tab"][.//*[contains(@class,"title") and normalize-space()=${JSON.stringify(title)}]]`,
  );

// Runs a palette entry by typing its label, or the start of it, and Enter.
async function fromPaletteTyped(label, typed = label) {
  await withCtrl("k");
  const input = await findUsable(driver, By.css('[data-testid="palette"] input'), "the palette");
  await input.sendKeys(typed);
  await waitForPage(
    driver,
    `document.querySelector('[data-testid="palette"] .label')?.textContent.trim() === ${JSON.stringify(label)}`,
    `the entry ${label} first`,
  );
  await input.sendKeys(Key.ENTER);
  await waitGone(driver, testId("palette"), "the palette");
}

// Shows the tab named `title` in the large window, every overlay closed.
async function showTab(title, ready) {
  await sizeWindow(1280, 800);
  if ((await driver.findElements(By.css("[data-overlay]"))).length > 0) {
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitGone(driver, By.css("[data-overlay]"), "every overlay");
  }
  await clickUsable(driver, tabNamed(title));
  await findUsable(driver, ready, `the ${title} tab`);
}

async function closeDialog(locator, what) {
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitGone(driver, locator, what);
}

test("the connection opens with a query, a table with a pending change, an ER diagram and a query builder", async (t) => {
  await sizeWindow(1280, 800);
  await saveConnections(driver, [mariaDbRecord(t, { id: connId, name: "Shop", database })]);
  await connectTo(driver, "Shop", database);

  // A connection made active with no tab open opens a query tab of its own.
  await findUsable(driver, testId("query-tab"), "the connection's query tab");
  await typeSqlIn(driver, "SELECT id, total, note FROM orders ORDER BY id LIMIT 5");
  await runAndWaitIn(driver);
  await findUsable(driver, testId("result-footer"), "the result");

  await openTableFromTree(driver, "orders");
  await findUsable(driver, testId("table-tab"), "the orders tab");
  await waitForPage(
    driver,
    `/1000 loaded/.test(document.querySelector('[data-testid="table-status"]')?.textContent)`,
    "the first page",
  );
  const cell = By.css('[data-testid="result-grid"] tbody tr:not(.spacer):not(.new):nth-child(1) td:nth-child(5)');
  await driver
    .actions()
    .doubleClick(await findUsable(driver, cell, "the first row's note"))
    .perform();
  const input = await findUsable(driver, By.css('[data-testid="result-grid"] .editor input'), "the cell editor");
  await typeInto(input, "changed");
  await input.sendKeys(Key.ENTER);
  await findUsable(driver, testId("change-count"), "the pending change");

  await fromPalette(driver, "ER diagram");
  await findUsable(driver, testId("er-canvas"), "the diagram");
  await fromPalette(driver, "Query builder");
  await findUsable(driver, testId("qb-tab"), "the query builder");
});

// The tabs: the view made ready, then looked at in every size.
const TABS = [
  ["query", "Query", async () => findUsable(driver, testId("result-footer"), "the result")],
  ["table", "orders", async () => findUsable(driver, testId("change-count"), "the pending change")],
  ["er", `ER: ${database}`, async () => findUsable(driver, testId("er-canvas"), "the diagram")],
  [
    "query-builder",
    "Query Builder",
    async () => {
      await waitForPage(
        driver,
        `document.querySelector('[data-testid="qb-add"] option[value="orders"]') !== null`,
        "the tables",
      );
      await choose(await findUsable(driver, testId("qb-add"), "the table list"), "orders");
      await findUsable(driver, testId("qb-node"), "the orders box");
    },
  ],
];

for (const [name, title, ready] of TABS) {
  test(`the ${name} tab fits at every size`, async () => {
    await sizeWindow(1280, 800);
    await clickUsable(driver, tabNamed(title));
    await ready();
    await checkEverySize(name);
  });
}

test("the query tab with the assistant's panel beside it fits at every size", async () => {
  await showTab("Query", testId("query-tab"));
  const toggle = () => withCtrl("i");
  await toggle();
  await findUsable(driver, testId("ai-panel"), "the assistant's panel");
  try {
    await checkEverySize("assistant");
  } finally {
    await sizeWindow(1280, 800);
    await toggle();
    await waitGone(driver, testId("ai-panel"), "the assistant's panel");
  }
});

// The dialogs with rows of buttons, each opened over the query tab the way
// a user opens it and closed by Escape.
const onObject = (label) => () => fromContextMenu(driver, objectRow("orders"), "object-menu", label);
const DIALOGS = [
  [
    "connection",
    testId("connection-dialog"),
    () => clickUsable(driver, NEW_CONNECTION, "the New connection button"),
  ],
  ["settings", testId("settings-dialog"), () => withCtrl(",")],
  ["about", testId("about-dialog"), () => fromPaletteTyped("About ZeradEZA Client…", "About ZeradEZA Client")],
  ["history", testId("history"), () => withCtrl("y")],
  ["saved-queries", testId("saved-queries"), () => fromPaletteTyped("Saved queries")],
  ["save-query", testId("save-query-dialog"), () => withCtrl("s")],
  ["server", testId("server-dialog"), () => fromPaletteTyped("Server status & variables")],
  ["process-list", testId("process-dialog"), () => fromPaletteTyped("Process list")],
  ["users", testId("users-dialog"), () => fromPaletteTyped("User administration")],
  ["backup", testId("backup-dialog"), () => fromPaletteTyped("Backup database…", "Backup database")],
  [
    "new-database",
    testId("new-database-dialog"),
    () => fromContextMenu(driver, By.css('[data-testid="db-row"].current'), "db-menu", "New database…"),
  ],
  ["object-info", testId("object-info"), onObject("Info & DDL…")],
  ["summarize", testId("summarize"), onObject("Summarize…")],
  ["designer", testId("designer"), onObject("Design…")],
  ["truncate", testId("confirm-sql-dialog"), onObject("Truncate…")],
  ["transfer", testId("transfer-dialog"), () => fromToolsMenu(driver, "Data transfer…")],
  ["data-generation", testId("datagen-dialog"), () => fromToolsMenu(driver, "Data generation…")],
  ["structure-sync", testId("structsync-dialog"), () => fromToolsMenu(driver, "Structure synchronization…")],
  ["data-sync", testId("datasync-dialog"), () => fromToolsMenu(driver, "Data synchronization…")],
  ["slice", testId("subset-dialog"), () => fromToolsMenu(driver, "Extract a slice…")],
];

for (const [name, locator, open] of DIALOGS) {
  test(`the ${name} dialog fits at every size`, async () => {
    await showTab("Query", testId("query-tab"));
    await open();
    await findUsable(driver, locator, `the ${name} dialog`);
    try {
      await checkEverySize(name);
    } finally {
      await closeDialog(locator, `the ${name} dialog`);
    }
  });
}

test("the review of the table's pending change fits at every size", async () => {
  await showTab("orders", testId("table-tab"));
  await clickUsable(driver, By.css('[data-testid="table-tab"] button[title="Review & apply"]'));
  await findUsable(driver, testId("edit-review"), "the review");
  try {
    await checkEverySize("review");
  } finally {
    await closeDialog(testId("edit-review"), "the review");
  }
});

/** A page expression: the focused element's menu entry label, or its test id, or "body". */
const focusedName = `(() => {
  const e = document.activeElement;
  if (!e || e === document.body) return "body";
  return e.querySelector(":scope > .label")?.textContent.trim() ?? e.dataset.testid ?? e.tagName;
})()`;
const press = (...keys) =>
  driver
    .actions()
    .sendKeys(...keys)
    .perform();
const entryLabels = (menu) =>
  `Array.from(document.querySelectorAll('[data-testid="${menu}"] [role^="menuitem"]'), (e) => e.querySelector(".label").textContent.trim())`;

test("at 800×600 the table bar's ⋯ menu works from the keyboard alone and exports the rows", async () => {
  await showTab("orders", testId("table-tab"));
  await sizeWindow(800, 600);
  const more = '[data-testid="table-tab"] .bar-fit > .bar-more';
  await waitForPage(driver, `document.querySelector('${more}')?.getClientRects().length > 0`, "the bar's ⋯");

  // Tab reaches it, from the tab's own title in the tab bar.
  await clickUsable(driver, tabNamed("orders"));
  for (let i = 0; i < 30; i++) {
    if (await driver.executeScript(`return document.activeElement === document.querySelector('${more}')`)) break;
    await press(Key.TAB);
  }
  await waitForPage(driver, `document.activeElement === document.querySelector('${more}')`, "the focus on ⋯");

  // Enter opens on the first entry; Arrow Up goes round to the last; Escape gives the focus back.
  await press(Key.ENTER);
  await findUsable(driver, testId("bar-menu"), "the ⋯ menu");
  const labels = await driver.executeScript(`return ${entryLabels("bar-menu")}`);
  assert.ok(labels.includes("CSV") && labels.includes("Chart view"), JSON.stringify(labels));
  await waitForPage(driver, `${focusedName} === ${JSON.stringify(labels[0])}`, "the focus on the first entry");
  await press(Key.ARROW_UP);
  await waitForPage(driver, `${focusedName} === ${JSON.stringify(labels.at(-1))}`, "the focus on the last entry");
  await press(Key.ESCAPE);
  await waitGone(driver, testId("bar-menu"), "the ⋯ menu");
  await waitForPage(driver, `document.activeElement === document.querySelector('${more}')`, "the focus back on ⋯");
  assert.equal((await driver.findElements(testId("table-tab"))).length, 1, "Escape closed only the menu");

  // Arrow Up opens it on the last entry, Arrow Down on the first.
  await press(Key.ARROW_UP);
  await waitForPage(driver, `${focusedName} === ${JSON.stringify(labels.at(-1))}`, "the menu opened on its last entry");
  await press(Key.ESCAPE);
  await waitGone(driver, testId("bar-menu"), "the ⋯ menu");
  await press(Key.ARROW_DOWN);
  await waitForPage(driver, `${focusedName} === ${JSON.stringify(labels[0])}`, "the menu opened on its first entry");

  // The Export sub-menu's entries stand in it under their heading: CSV writes the loaded rows.
  for (let i = 0; i < labels.length; i++) {
    if ((await driver.executeScript(`return ${focusedName}`)) === "CSV") break;
    await press(Key.ARROW_DOWN);
  }
  assert.equal(
    await driver.executeScript(`return document.activeElement.closest("[role='group']")?.getAttribute("aria-label")`),
    "Export",
  );
  await press(Key.ENTER);
  await waitGone(driver, testId("bar-menu"), "the ⋯ menu");
  const status = await statusIs(driver, /^Exported 1000 row\(s\) → /);
  const written = status.slice("Exported 1000 row(s) → ".length);
  assert.equal(path.dirname(written), path.join(home, "Downloads"));
  assert.ok(readdirSync(path.join(home, "Downloads")).includes(path.basename(written)));
  assert.notEqual(await driver.executeScript(`return ${focusedName}`), "body", "the focus stays in the window");
});

test("at 1024×640 and 800×600 the diagram is exported from its toolbar", async () => {
  await showTab(`ER: ${database}`, testId("er-canvas"));
  for (const [width, height] of SIZES.slice(1)) {
    await sizeWindow(width, height);
    const before = readdirSync(path.join(home, "Downloads")).length;
    // Export ▾ stands in the toolbar or, when it has moved, in the toolbar's ⋯ menu.
    const inBar = await driver.executeScript(
      `return document.querySelector('[data-testid="er-export"]').getClientRects().length > 0`,
    );
    if (inBar) {
      await clickUsable(driver, testId("er-export"), "Export");
      const menu = await findUsable(driver, testId("er-export-menu"), "the export menu");
      await clickUsable(menu, button("Mermaid"), "Mermaid");
    } else {
      await clickUsable(driver, By.css('[data-testid="er-toolbar"] > .bar-more'));
      const menu = await findUsable(driver, testId("bar-menu"), "the ⋯ menu");
      const entry = By.xpath(`.//*[@role="group" and @aria-label="Export"]//button[normalize-space()="Mermaid"]`);
      await clickUsable(menu, entry, "Mermaid under Export");
    }
    await driver.wait(
      () => readdirSync(path.join(home, "Downloads")).length === before + 1,
      BOUND,
      `a diagram file written at ${width}×${height}`,
    );
    await statusIs(driver, /^Diagram saved to .*\.mmd$/);
  }
});
