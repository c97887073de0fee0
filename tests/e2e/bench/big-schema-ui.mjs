// The interface on a database of 5,000 tables (the shared builder's: 10
// columns each, 2,000 declared foreign keys) in the real window, each figure
// against a floor measured in the same window in alternating rounds:
//
// - sidebar: from list_objects' answer in the page's hand to the tree of
//   5,000 tables painted (two frames after its rows are there); floor: the
//   same sidebar set into the page as static markup and painted.
// - filter and palette keystrokes: from a key's arrival in the page to the
//   frame after it (see KEY_WATCH); floor: the same keys in a bare text field.
// - editor keystrokes with the database's completion map loaded; floor: the
//   same editor and keys with no map (an empty database active).
// - ER diagram: from er_model's answer to the first view painted, and the
//   longest gap between frames meanwhile (the page stays live while the
//   layout runs on its own thread); floor: the painted view set into the
//   page as static SVG.
//
// Goals: sidebar within 300 ms of the answer, keystrokes within 16 ms at the
// median, the ER diagram's first view within 3 s of its answer. Prints each
// round, the medians, the ratios to the floors and the load average.
//
//   node bench/big-schema-ui.mjs [rounds] [--sqlite]
// Without --sqlite the database is built on the MariaDB test server (3306).
// ZC_E2E_PROGRAM names the program host (default: the release build's when
// it is built, else the debug build's).
import { existsSync, rmSync } from "node:fs";
import { loadavg } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../../..");
const releaseHost = path.join(repo, "build/release/tests/e2e/program_host/zc_e2e_program_host");
if (!process.env.ZC_E2E_PROGRAM && existsSync(releaseHost)) process.env.ZC_E2E_PROGRAM = releaseHost;
const { By, Key } = await import("selenium-webdriver");
const {
  BOUND,
  PROGRAM_BINARY,
  addMariaDbConnection,
  connRow,
  connectionRecord,
  freshHome,
  fromPalette,
  mariadbRoot,
  saveConnections,
  testId,
  waitForPage,
  waitForText,
  findUsable,
  startProgram,
} = await import("../tests/program.mjs");
const { BIG_SCHEMA, createBigMariaDb, createBigSqlite, dropBigMariaDb } = await import("./big_schema.mjs");

const args = process.argv.slice(2);
const sqlite = args.includes("--sqlite");
const rounds = Number(args.find((a) => /^\d+$/.test(a)) ?? 5);
const TABLES = BIG_SCHEMA.tables;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (v) => `${v.toFixed(1)} ms`;

const home = freshHome("big-ui-bench");
const database = sqlite ? "main" : `e2e_bigui_${process.pid}`;
const emptyDatabase = `e2e_bigui_empty_${process.pid}`;
const bigFile = path.join(home, "big.sqlite");
const emptyFile = path.join(home, "empty.sqlite");
console.log(`building ${TABLES} tables on ${sqlite ? "SQLite" : "MariaDB"}…`);
if (sqlite) {
  createBigSqlite(bigFile);
  createBigSqlite(emptyFile, { tables: 0, foreignKeys: 0 });
} else {
  await createBigMariaDb(database);
  mariadbRoot(`DROP DATABASE IF EXISTS ${emptyDatabase}; CREATE DATABASE ${emptyDatabase}`);
}

// Marks when a command's answer bytes are in the page's hand, by command name.
const WATCH_FETCH = `
  window.benchAnswers = {};
  const fetchNative = window.fetch;
  window.fetch = async (...args) => {
    const response = await fetchNative(...args);
    const name = String(args[0]).split("/__cmd/")[1];
    if (!name) return response;
    const body = await response.arrayBuffer();
    window.benchAnswers[name] = performance.now();
    return new Response(body, { status: response.status, headers: response.headers });
  };`;

// Per key pressed anywhere in the page: the time from its arrival (the first
// listener, capturing on the window) to the end of the frame that follows
// its handling (a message posted from that frame's animation callback runs
// once the frame is drawn).
const KEY_WATCH = `
  window.benchKeys = [];
  if (!window.benchKeyWatch) {
    window.benchKeyWatch = true;
    const channel = new MessageChannel();
    let pending = [];
    channel.port1.onmessage = () => {
      const now = performance.now();
      for (const t of pending) window.benchKeys.push(now - t);
      pending = [];
    };
    window.addEventListener("keydown", () => {
      const t = performance.now();
      requestAnimationFrame(() => {
        pending.push(t);
        channel.port2.postMessage(0);
      });
    }, true);
  }`;

/** Types `text` one key at a time, each after the last one's frame; returns the per-key times. */
async function typeMeasured(driver, text) {
  await driver.executeScript(KEY_WATCH);
  for (let i = 0; i < text.length; i++) {
    await driver.actions().sendKeys(text[i]).perform();
    await driver.wait(() => driver.executeScript(`return window.benchKeys.length >= ${i + 1}`), BOUND, "the key's frame");
  }
  return driver.executeScript("return window.benchKeys.slice()");
}

/** Two frames after `ready` (a page expression) holds, once `answer` has arrived: the painted time. */
const PAINT_AFTER = (answer, ready) => `
  const done = arguments[arguments.length - 1];
  const check = () => {
    const at = window.benchAnswers[${JSON.stringify(answer)}];
    if (at === undefined || !(${ready})) return requestAnimationFrame(check);
    requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - at)));
  };
  requestAnimationFrame(check);`;

/** The floor of a picture: the markup of `selector` set into the page as it stands and painted. */
const STATIC_PAINT = (selector) => `
  const done = arguments[arguments.length - 1];
  const markup = document.querySelector(${JSON.stringify(selector)}).outerHTML;
  const host = document.createElement("div");
  host.style.cssText = "position:fixed;inset:0;z-index:1000;background:var(--bg);display:flex";
  const started = performance.now();
  host.innerHTML = markup;
  document.body.append(host);
  requestAnimationFrame(() => requestAnimationFrame(() => {
    const took = performance.now() - started;
    host.remove();
    requestAnimationFrame(() => done(took));
  }));`;

const session = await startProgram(home);
const { driver } = session;
// Laying out 5,000 tables may take longer than a script's usual bound on a busy machine.
await driver.manage().setTimeouts({ script: 600_000 });
const dbRow = (name) =>
  By.xpath(`//*[@data-testid="db-row"][.//*[contains(@class,"label") and normalize-space()="${name}"]]`);
const tablesShown = `[...document.querySelectorAll('[data-testid="sidebar"] .group')].some((g) => g.textContent.replace(/\\s+/g, " ").trim() === "Tables ${TABLES}") && document.querySelector('[data-testid="object-row"]') !== null`;

try {
  if (sqlite) {
    await saveConnections(driver, [
      connectionRecord({ id: "big", name: "Big", engine: "Sqlite", path: bigFile }),
      connectionRecord({ id: "empty", name: "Empty", engine: "Sqlite", path: emptyFile }),
    ]);
    await driver.findElement(connRow("Big")).findElement(By.css(".rowbtn")).click();
  } else {
    await addMariaDbConnection(driver, { name: "Big", database });
    // Unfolding the connection unfolds its active database with it; the
    // tree's rows stand in the page only near the view, so the sidebar is
    // scrolled down the shared server's databases until the database's row
    // is there. Pressing that row would fold it again.
    await driver.findElement(connRow("Big")).findElement(By.css(".rowbtn")).click();
    for (let step = 0; (await driver.findElements(dbRow(database))).length === 0; step++) {
      if (step > 200) throw new Error("the database is not in the tree");
      await driver.executeScript(`const s = document.querySelector('[data-testid="sidebar"]'); s.scrollTop += s.clientHeight / 2;`);
      await driver.sleep(50);
    }
    if ((await driver.findElement(dbRow(database)).getAttribute("aria-expanded")) !== "true") {
      await driver.findElement(dbRow(database)).findElement(By.css(".rowbtn")).click();
    }
  }
  await waitForPage(driver, tablesShown, "the 5,000 tables in the sidebar");
  await driver.executeScript(WATCH_FETCH);

  // The sidebar: fold the database, then open it again.
  const sidebar = [];
  const sidebarFloor = [];
  for (let round = 0; round <= rounds; round++) {
    const row = await driver.findElement(dbRow(database));
    await row.findElement(By.css(".rowbtn")).click();
    await waitForPage(driver, `document.querySelector('[data-testid="object-row"]') === null`, "the database to fold");
    await driver.executeScript(`delete window.benchAnswers.list_objects`);
    await row.findElement(By.css(".rowbtn")).click();
    const took = await driver.executeAsyncScript(PAINT_AFTER("list_objects", tablesShown));
    const floor = await driver.executeAsyncScript(STATIC_PAINT('[data-testid="sidebar"]'));
    if (round === 0) continue;
    sidebar.push(took);
    sidebarFloor.push(floor);
    console.log(`sidebar round ${round}: painted ${ms(took)} after list_objects; static sidebar ${ms(floor)}`);
  }

  // Keystrokes: the filter, the palette, and the bare field.
  const filterKeys = [];
  const paletteKeys = [];
  const bareKeys = [];
  const typed = "invoice_4";
  for (let round = 1; round <= rounds; round++) {
    const filter = await driver.findElement(By.css('[data-testid="sidebar"] input[type="search"]'));
    await filter.click();
    filterKeys.push(...(await typeMeasured(driver, typed)));
    await filter.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
    await waitForPage(driver, tablesShown, "every table again");

    await driver.actions().keyDown(Key.CONTROL).sendKeys("k").keyUp(Key.CONTROL).perform();
    await findUsable(driver, testId("palette"), "the palette");
    paletteKeys.push(...(await typeMeasured(driver, typed)));
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitForPage(driver, `document.querySelector('[data-testid="palette"]') === null`, "the palette to close");

    await driver.executeScript(
      `const f = document.createElement("input"); f.id = "bench-bare";
       f.style.cssText = "position:fixed;left:300px;top:300px;z-index:1000;width:200px";
       document.body.append(f); f.focus();`,
    );
    bareKeys.push(...(await typeMeasured(driver, typed)));
    await driver.executeScript(`document.getElementById("bench-bare").remove()`);
    console.log(
      `keys round ${round}: filter ${ms(median(filterKeys.slice(-typed.length)))}, palette ${ms(median(paletteKeys.slice(-typed.length)))}, ` +
        `bare field ${ms(median(bareKeys.slice(-typed.length)))} (medians of ${typed.length} keys)`,
    );
  }

  // The editor, with the completion map of the big database and with none.
  const sql = "SELECT name, amount FROM invoice_0001 WHERE tenant_id = 1 AND ref_id IS NULL";
  const editorKeys = [];
  const editorFloor = [];
  // The palette lists its first 50 entries, the 5,000 tables before the
  // other connections and databases: the entry is typed, then run.
  const fromPaletteTyped = async (label) => {
    await driver.actions().keyDown(Key.CONTROL).sendKeys("k").keyUp(Key.CONTROL).perform();
    await findUsable(driver, testId("palette"), "the palette");
    await driver.actions().sendKeys(label, Key.ENTER).perform();
    await waitForPage(driver, `document.querySelector('[data-testid="palette"]') === null`, "the palette to close");
  };
  const useDatabase = async (big) => {
    const current = (css) => driver.executeScript(`return document.querySelector('${css}')?.textContent.trim() ?? ""`);
    if (sqlite) {
      const name = big ? "Big" : "Empty";
      if ((await current('footer.status .pill')) !== name) {
        await fromPaletteTyped(`Switch to ${name}`);
        await waitForText(driver, By.css('footer.status .pill'), name, "the connection");
      }
    } else {
      const name = big ? database : emptyDatabase;
      if ((await current('[data-testid="query-tab"] .db')) !== name) {
        await fromPaletteTyped(`Use ${name}`);
        await waitForText(driver, By.css('[data-testid="query-tab"] .db'), name, "the database");
      }
    }
    // The map is in and its completion lists built once schema_map has answered and a moment passed.
    await driver.sleep(1500);
  };
  const typeInEditor = async () => {
    if ((await driver.findElements(testId("query-tab"))).length === 0) {
      await driver.actions().keyDown(Key.CONTROL).sendKeys("t").keyUp(Key.CONTROL).perform();
    }
    await findUsable(driver, By.css('[data-testid="query-tab"] .cm-content'), "the editor");
    await driver.executeScript(`document.querySelector('[data-testid="query-tab"] .cm-content').focus()`);
    await driver.actions().keyDown(Key.CONTROL).sendKeys("a").keyUp(Key.CONTROL).sendKeys(Key.BACK_SPACE).perform();
    const times = await typeMeasured(driver, sql);
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    return times;
  };
  for (let round = 1; round <= rounds; round++) {
    await useDatabase(true);
    const loaded = await typeInEditor();
    await useDatabase(false);
    const none = await typeInEditor();
    editorKeys.push(...loaded);
    editorFloor.push(...none);
    console.log(`editor round ${round}: map loaded ${ms(median(loaded))}, no map ${ms(median(none))} (medians of ${sql.length} keys)`);
  }
  await useDatabase(true);

  // The ER diagram, opened afresh each round (nothing is saved by opening it).
  const erFirst = [];
  const erFloor = [];
  const erGaps = [];
  for (let round = 0; round <= rounds; round++) {
    await driver.executeScript(
      `delete window.benchAnswers.er_model;
       window.benchGap = 0;
       let last = performance.now();
       const tick = () => {
         const now = performance.now();
         if (window.benchAnswers.er_model !== undefined) window.benchGap = Math.max(window.benchGap, now - last);
         last = now;
         if (!document.querySelector('[data-testid="er-box"]')) requestAnimationFrame(tick);
       };
       requestAnimationFrame(tick);`,
    );
    await fromPalette(driver, "ER diagram");
    const took = await driver.executeAsyncScript(PAINT_AFTER("er_model", `document.querySelector('[data-testid="er-box"]') !== null`));
    const gap = await driver.executeScript("return window.benchGap");
    const floor = await driver.executeAsyncScript(STATIC_PAINT('[data-testid="er-canvas"]'));
    await driver.executeScript(
      `for (const close of document.querySelectorAll('.tabbar button.close'))
         if (close.getAttribute("aria-label").startsWith("Close ER: ")) close.click();`,
    );
    await waitForPage(driver, `document.querySelector('[data-testid="er-tab"]') === null`, "the ER tab to close");
    if (round === 0) continue;
    erFirst.push(took);
    erFloor.push(floor);
    erGaps.push(gap);
    console.log(`ER round ${round}: first view ${ms(took)} after er_model (longest frame gap ${ms(gap)}); static view ${ms(floor)}`);
  }

  const line = (what, value, floor, goal) =>
    console.log(`${what}: median ${ms(value)} (goal ${goal}); floor ${ms(floor)}; ratio ${(value / floor).toFixed(2)}x`);
  console.log(`program: ${path.relative(repo, PROGRAM_BINARY)}; ${TABLES} tables on ${sqlite ? "SQLite" : "MariaDB"}; ${rounds} rounds`);
  line("sidebar painted after list_objects", median(sidebar), median(sidebarFloor), "300 ms");
  line("filter keystroke to frame", median(filterKeys), median(bareKeys), "16 ms");
  line("palette keystroke to frame", median(paletteKeys), median(bareKeys), "16 ms");
  line("editor keystroke to frame, map loaded", median(editorKeys), median(editorFloor), "16 ms");
  line("ER first view after er_model", median(erFirst), median(erFloor), "3000 ms");
  console.log(`ER longest frame gap while laying out: median ${ms(median(erGaps))}, worst ${ms(Math.max(...erGaps))}`);
  console.log(`load average: ${loadavg().map((v) => v.toFixed(2)).join(" ")}`);
} finally {
  await session.stop();
  rmSync(home, { recursive: true, force: true });
  if (!sqlite) {
    dropBigMariaDb(database);
    mariadbRoot(`DROP DATABASE IF EXISTS ${emptyDatabase}`);
  }
}
