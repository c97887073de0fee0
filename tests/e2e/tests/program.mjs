// The real program under WebDriver: a fresh home folder per test file (its
// store, Downloads folder and web view data), the shared test services from
// the environment, and helpers to find and work the interface.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { once } from "node:events";
import {
  chmodSync,
  existsSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  realpathSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { fileURLToPath } from "node:url";
import path from "node:path";
import { By, Key } from "selenium-webdriver";
import { decode, encode } from "@msgpack/msgpack";
import { BOUND, afresh, clickUsable, findUsable, processStat, processes, startSession } from "./harness.mjs";

export { BOUND, afresh, clickUsable, findUsable, processStat, processes };

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../../..");

export const PROGRAM_BINARY =
  process.env.ZC_E2E_PROGRAM ?? path.join(repo, "build/debug/tests/e2e/program_host/zc_e2e_program_host");
// The loopback fakes of the AI providers and of the update server.
export const FAKE_AI_SERVER =
  process.env.ZC_FAKE_AI_SERVER ?? path.join(repo, "build/debug/tests/ai_clients/fake_server/zc_fake_ai_server");
export const FAKE_UPDATE_SERVER =
  process.env.ZC_FAKE_UPDATE_SERVER ??
  path.join(repo, "build/debug/tests/e2e/update_server/zc_fake_update_server");

const SCREENSHOTS = process.env.ZC_E2E_SCREENSHOTS ?? path.join(repo, "build/e2e-screenshots");

// A test-service setting; a missing one fails under CI and skips otherwise.
export function serviceSetting(t, key) {
  const value = process.env[key];
  if (value) return value;
  if (process.env.CI === "true") throw new Error(`${key} is not set: source the test-services env file`);
  t.skip(`${key} is not set`);
  return null;
}

// The home folder named after `name` and this process.
const homeFolder = (name) => path.join(process.env.ZC_SCRATCH_DIR ?? tmpdir(), `e2e-${name}-${process.pid}`);

// A new, empty home folder named after `name` and this process.
export function freshHome(name) {
  const home = homeFolder(name);
  rmSync(home, { recursive: true, force: true });
  mkdirSync(path.join(home, "Downloads"), { recursive: true });
  mkdirSync(path.join(home, ".config"), { recursive: true });
  writeFileSync(path.join(home, ".config/user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  return home;
}

// The environment that keeps the program's files inside `home`.
export function homeEnv(home) {
  return {
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, ".config"),
    XDG_DATA_HOME: path.join(home, ".local/share"),
    XDG_CACHE_HOME: path.join(home, ".cache"),
  };
}

// Starts the program on `home`, with `env` added to its environment; returns
// { driver, stop }.
export async function startProgram(home, env = {}) {
  const session = await startSession({
    binary: PROGRAM_BINARY,
    browserName: "zeradeza-e2e",
    env: { ...homeEnv(home), ...env },
    ready: `document.querySelector('[data-testid="sidebar"]') !== null`,
  });
  await session.driver.manage().window().setRect({ width: 1280, height: 800 });
  return session;
}

// The process of the program started on `home`: the program binary whose
// environment holds that HOME; null when none runs.
export function programPid(home) {
  const binary = realpathSync(PROGRAM_BINARY);
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readlinkSync(`/proc/${name}/exe`) !== binary) continue;
      if (readFileSync(`/proc/${name}/environ`, "utf8").split("\0").includes(`HOME=${home}`)) return Number(name);
    } catch {
      // gone, or not ours
    }
  }
  return null;
}

// ssh reads known_hosts from the account's home, not $HOME: a wrapper named
// ssh, first on the program's PATH, hands it the test server's file
// `knownHosts` and execs it, so the program's child is ssh itself. Writes the
// wrapper into the folder `bin`.
export function writeSshWrapper(bin, knownHosts) {
  mkdirSync(bin, { recursive: true });
  writeFileSync(path.join(bin, "ssh"), `#!/bin/sh\nexec /usr/bin/ssh -o UserKnownHostsFile=${knownHosts} "$@"\n`);
  chmodSync(path.join(bin, "ssh"), 0o755);
}

// Runs SQL on the MariaDB test server as root, through its socket.
export function mariadbRoot(sql) {
  return execFileSync("mariadb", [`--socket=${process.env.ZC_MARIADB_SOCKET_3306}`, "-uroot", "-N", "-e", sql], {
    encoding: "utf8",
  });
}

// Makes the test databases `names` anew and empty, then runs `sql` as root.
// Without the MariaDB test server it does nothing: its tests skip.
export function freshDatabases(names, sql = "") {
  if (!process.env.ZC_MARIADB_SOCKET_3306 || (names.length === 0 && sql === "")) return;
  mariadbRoot([...names.map((name) => `DROP DATABASE IF EXISTS ${name}; CREATE DATABASE ${name};`), sql].join("\n"));
}

export function dropDatabases(names) {
  if (!process.env.ZC_MARIADB_SOCKET_3306 || names.length === 0) return;
  mariadbRoot(names.map((name) => `DROP DATABASE IF EXISTS ${name};`).join(" "));
}

// The program as one test file runs it: on the home folder `home`, named
// after `name`, and on the MariaDB test databases `databases`.
//
// `start` makes the folder and the databases anew (runs `sql` as root in
// them), runs `prepare(home)` for what else the program is to find there,
// starts the program with `env` added to its environment and returns its
// driver. `end` undoes whatever of that came about, each step even when one
// before it failed: it stops the program, takes the passwords of the
// connections saved in the folder out of the keychain (which outlives the
// folder), removes the folder, drops the databases and last runs `cleanup`.
export function programForFile(name, { databases = [], sql = "" } = {}) {
  const home = homeFolder(name);
  let started = false;
  let session = null;
  return {
    home,
    async start({ env = {}, prepare } = {}) {
      started = true;
      freshHome(name);
      freshDatabases(databases, sql);
      await prepare?.(home);
      session = await startProgram(home, env);
      return session.driver;
    },
    async end(cleanup) {
      const steps = [() => session?.stop()];
      if (started) {
        steps.push(
          () => forgetPasswords(home),
          () => rmSync(home, { recursive: true, force: true }),
          () => dropDatabases(databases),
        );
      }
      if (cleanup) steps.push(cleanup);
      let failure = null;
      for (const step of steps) {
        try {
          await step();
        } catch (error) {
          failure ??= error;
        }
      }
      if (failure) throw failure;
    },
  };
}

// Takes the passwords of the connections saved in `home` out of the keychain.
function forgetPasswords(home) {
  if (!existsSync(metaFile(home))) return;
  for (const { id } of metaRows(home, "SELECT id FROM connections")) {
    const cleared = spawnSync("secret-tool", ["clear", ...keychainAccount(id)], { encoding: "utf8" });
    // It answers 1 without a word when nothing was stored under the account,
    // as for a connection saved without a password.
    const trouble = cleared.error?.message ?? cleared.stderr.trim();
    if (trouble) throw new Error(`secret-tool clear ${id}: ${trouble}`);
  }
}

// Runs the program's command `name` with `args` from its page, as the
// page's own client sends it; its answer, decoded. An answer other than 200
// throws with its status and text.
export async function pageCommand(driver, name, args) {
  const [status, bytes] = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     fetch("/__cmd/" + arguments[0], {
       method: "POST",
       headers: { "content-type": "application/msgpack" },
       body: new Uint8Array(arguments[1]),
     }).then(async (response) => done([response.status, Array.from(new Uint8Array(await response.arrayBuffer()))]),
             (error) => done([0, Array.from(new TextEncoder().encode(String(error)))]));`,
    name,
    Array.from(encode(args)),
  );
  const answer = new Uint8Array(bytes);
  if (status !== 200) throw new Error(`${name} answered ${status}: ${new TextDecoder().decode(answer)}`);
  return answer.length === 0 ? undefined : decode(answer);
}

// Saves a connection through the program's own command, from its page, as
// the connection dialog would; the sidebar lists it after a reload.
export async function saveConnection(driver, config) {
  await pageCommand(driver, "save_connection", [config]);
}

// Saves the connection `records`, reloads the page and waits until the
// sidebar lists every one of them.
export async function saveConnections(driver, records) {
  for (const record of records) await saveConnection(driver, record);
  await driver.navigate().refresh();
  await waitForPage(
    driver,
    `document.querySelectorAll('[data-testid="conn-row"]').length === ${records.length}`,
    `${records.length} connection(s) in the sidebar`,
  );
}

// The sidebar row of the connection named `label`.
export const connRow = (label) =>
  sidebarRow(`//*[@data-testid="conn-row"][.//*[contains(@class,"label") and normalize-space()=${xpathString(label)}]]`);

// The sidebar row of the database `name`, under whichever connection shows it.
export const dbRow = (name) =>
  sidebarRow(`//*[@data-testid="db-row"][.//*[contains(@class,"label") and normalize-space()=${xpathString(name)}]]`);

// The sidebar draws only the rows near its view, as any long list must, so
// a row further down is not in the page until the sidebar is scrolled to
// it, and a row drawn just outside the view is not yet where a click lands.
// A locator of a sidebar row carries that scroll as its `reveal` step:
// `findUsable` takes it while the row is not found, a view further each
// time and back to the top after the last, and once with the row it found,
// to scroll that row into the view.
export function sidebarRow(xpath) {
  return Object.assign(By.xpath(xpath), { reveal: scrollSidebarOn });
}

async function scrollSidebarOn(driver, row) {
  await driver.executeAsyncScript(
    `const row = arguments[0];
     const done = arguments[arguments.length - 1];
     const sidebar = document.querySelector('[data-testid="sidebar"]');
     if (!sidebar) return done();
     if (row) {
       row.scrollIntoView({ block: "nearest" });
     } else {
       const atEnd = sidebar.scrollTop + sidebar.clientHeight >= sidebar.scrollHeight - 1;
       sidebar.scrollTop = atEnd ? 0 : sidebar.scrollTop + sidebar.clientHeight;
     }
     // The scroll event redraws the rows before the second frame.
     requestAnimationFrame(() => requestAnimationFrame(() => done()));`,
    row ?? null,
  );
}

// `text` as an XPath string literal, whatever quotes it holds.
export function xpathString(text) {
  return text.includes('"') ? `concat("${text.split('"').join(`", '"', "`)}")` : `"${text}"`;
}

// A table or view of the active database: the first row of that name after the current database's row.
export const objectRow = (name) =>
  sidebarRow(
    `(//*[@data-testid="db-row" and contains(@class,"current")]/following::*[@data-testid="object-row"][.//*[contains(@class,"label") and normalize-space()=${xpathString(name)}]])[1]`,
  );

// Opens the table `name` of the active database with a double-click on its
// sidebar row, brought into view first: the driver's pointer does not scroll,
// and a server with many databases pushes the row below the window.
export async function openTableFromTree(driver, name) {
  await afresh(driver, `open ${name} from the sidebar`, async () => {
    const target = await findUsable(driver, rowButton(objectRow(name)), `${name} in the sidebar`);
    await driver.executeScript(`arguments[0].scrollIntoView({ block: "nearest" })`, target);
    await driver.actions().doubleClick(target).perform();
  });
}

// The button of the sidebar row that `row` finds: what a click on the row presses.
export const rowButton = (row) =>
  Object.assign(By.xpath(`${row.value}//button[contains(@class,"rowbtn")]`), { reveal: row.reveal });

// Makes the saved connection `label` the active one and waits until it is
// active on `database`.
export async function connectTo(driver, label, database) {
  await clickConnection(driver, label);
  await waitForActive(driver, label, database);
}

// Clicks the sidebar row of the connection `label` until it is the active
// one: a click on an open connection's row only folds it, and the next one
// makes it active.
export async function clickConnection(driver, label) {
  const row = await findUsable(driver, connRow(label), `the row of ${label}`);
  const what = `the button of the row of ${label}`;
  if ((await row.getAttribute("aria-expanded")) === "true") await clickUsable(driver, rowButton(connRow(label)), what);
  await clickUsable(driver, rowButton(connRow(label)), what);
}

// The active database shows in the sidebar once the connection's row is
// open, and in the query tab when one is on show.
async function waitForActive(driver, label, database) {
  const text = (css) => `document.querySelector('${css}')?.textContent.trim()`;
  const db = JSON.stringify(database);
  await waitForPage(
    driver,
    `document.querySelector('[data-testid="connection-badge"]') !== null &&
     ${text('[data-testid="conn-row"].current .label')} === ${JSON.stringify(label)} &&
     (${text('[data-testid="db-row"].current .label')} === ${db} || ${text('[data-testid="query-tab"] .db')} === ${db})`,
    `${label} to be active on ${database}`,
  );
}

// A saved-connection record; `fields` overrides the defaults.
export function connectionRecord(fields) {
  return {
    id: "",
    name: "",
    host: "",
    port: 0,
    username: "",
    password: "",
    database: "",
    environment: "Dev",
    read_only: false,
    require_tls: false,
    color: "",
    engine: "ZeradEza",
    path: "",
    ssh_enabled: false,
    ssh_host: "",
    ssh_port: 0,
    ssh_username: "",
    ssh_key_path: "",
    statement_timeout_secs: 0,
    ...fields,
  };
}

// The record of a connection to the MariaDB test server; `fields` overrides.
export function mariaDbRecord(t, fields) {
  return connectionRecord({
    host: serviceSetting(t, "ZC_MARIADB_HOST"),
    port: Number(serviceSetting(t, "ZC_MARIADB_PORT")),
    username: serviceSetting(t, "ZC_MARIADB_USER"),
    password: serviceSetting(t, "ZC_MARIADB_PASSWORD"),
    engine: "MariaDb",
    ...fields,
  });
}

export const testId = (id) => By.css(`[data-testid="${id}"]`);
export const button = (label) => By.xpath(`.//button[normalize-space()=${xpathText(label)}]`);

// A button labelled `label` anywhere inside what carries the test id `id`.
export const buttonIn = (id, label) =>
  By.xpath(`//*[@data-testid=${xpathText(id)}]//button[normalize-space()=${xpathText(label)}]`);

function xpathText(text) {
  return text.includes("'") ? `concat('${text.split("'").join(`', "'", '`)}')` : `'${text}'`;
}

// Waits until `locator` finds a displayed element whose text satisfies
// `expected` (a string it must equal, or a RegExp); returns that text.
export async function waitForText(driver, locator, expected, what = String(expected)) {
  let seen = [];
  try {
    return await driver.wait(async () => {
      seen = await textsOf(driver, locator);
      return seen.find((text) => (typeof expected === "string" ? text === expected : expected.test(text))) ?? false;
    }, BOUND);
  } catch (error) {
    throw new Error(`waiting for ${what}: saw ${JSON.stringify(seen)} (${error.message})`);
  }
}

// Waits until the status line reads `expected` (a string or a RegExp); returns it.
export const statusIs = (driver, expected) => waitForText(driver, testId("status"), expected, `the status ${expected}`);

// Picks `label` in the toolbar's Tools menu and waits until the menu closes.
export async function fromToolsMenu(driver, label) {
  await clickUsable(driver, By.css('button[title="Tools"]'), "the Tools button");
  const menu = await findUsable(driver, testId("tools-menu"), "the Tools menu");
  await clickUsable(menu, button(label), `${label} in the Tools menu`);
  await waitGone(driver, testId("tools-menu"), "the Tools menu");
}

// Waits until the page expression `expression` is true.
export async function waitForPage(driver, expression, what) {
  await driver.wait(() => driver.executeScript(`return Boolean(${expression})`), BOUND, `waiting for ${what}`);
}

// Holds back every call of the command `name` that the page sends from now
// on, as a slow back end would. Returns { waitHeld, release, fail }: waiting
// until `count` calls are held, and letting them all go on to the back end
// or answering them all with a failure that reads `text`; either ends the
// holding.
export async function holdCommand(driver, name) {
  await driver.executeScript(
    `const name = arguments[0];
     window.e2eHeld ??= {};
     window.e2eHeld[name] = [];
     if (!window.e2eFetch) {
       const fetchReally = window.fetch.bind(window);
       window.e2eFetch = fetchReally;
       window.fetch = (input, init) => {
         const called = String(input?.url ?? input).split("/__cmd/")[1];
         const held = called ? window.e2eHeld[called] : undefined;
         if (!held) return fetchReally(input, init);
         return new Promise((resolve, reject) =>
           held.push({ go: () => fetchReally(input, init).then(resolve, reject), fail: (text) => reject(new Error(text)) }));
       };
     }`,
    name,
  );
  const finish = (how, text) =>
    driver.executeScript(
      `const held = window.e2eHeld[arguments[0]] ?? [];
       delete window.e2eHeld[arguments[0]];
       for (const call of held) arguments[1] === "go" ? call.go() : call.fail(arguments[2]);`,
      name,
      how,
      text,
    );
  return {
    waitHeld: (count, what) =>
      waitForPage(driver, `window.e2eHeld[${JSON.stringify(name)}]?.length === ${count}`, what),
    release: () => finish("go"),
    fail: (text) => finish("fail", text),
  };
}

// The texts of every element `locator` finds, in page order, white space
// collapsed. Read from the document: the driver's own text reading leaves
// out what a dialog's veil covers.
// An element the page has just drawn anew is found again.
export async function textsOf(driver, locator) {
  for (let attempt = 0; ; attempt += 1) {
    try {
      const elements = await driver.findElements(locator);
      return await driver.executeScript(
        `return Array.from(arguments, (element) => element.textContent.replace(/\\s+/g, " ").trim());`,
        ...elements,
      );
    } catch (error) {
      if (error.name !== "StaleElementReferenceError" || attempt >= 20) throw error;
    }
  }
}

export async function waitGone(driver, locator, what) {
  await driver.wait(
    async () => {
      try {
        return (await driver.findElements(locator)).length === 0;
      } catch (error) {
        // The element left the page while the driver was finding it: look again.
        if (error.name === "StaleElementReferenceError") return false;
        throw error;
      }
    },
    BOUND,
    `waiting for ${what} to go`,
  );
}

// Types `value` into the field, replacing what it held, as a user does.
// After a right-click through the driver (actions().contextClick) the rest
// of the session types without Shift: "Ab_C<d>" arrives as "ab-c,d.". Type
// such values before the first right-click, or in a fresh session.
export async function typeInto(element, value) {
  await element.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
  if (value !== "") await element.sendKeys(String(value));
}

// Opens the context menu of what `locator` finds, as a right-click at its
// centre does, once it is usable. The event is raised in the page: after the
// driver's own right-click (actions().contextClick) the rest of the session
// types by key codes without Shift, so "Ab_C<d>" would arrive as "ab-c,d."
// in every later field.
export async function rightClick(driver, locator, what = "the element to right-click") {
  await afresh(driver, `right-click ${what}`, async () => {
    await driver.executeScript(
      `const target = arguments[0];
       target.scrollIntoView({ block: "nearest" });
       const box = target.getBoundingClientRect();
       const at = { clientX: box.left + box.width / 2, clientY: box.top + box.height / 2 };
       target.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2, buttons: 2, ...at }));`,
      await findUsable(driver, locator, what),
    );
  });
}

// Right-clicks what `locator` finds, waits for the menu `menuId` and picks
// its entry `label`; waits until the menu has closed again.
export async function fromContextMenu(driver, locator, menuId, label) {
  await rightClick(driver, locator, `the row for the ${menuId}`);
  const menu = await findUsable(driver, testId(menuId), `the ${menuId}`);
  await clickUsable(menu, button(label), `${label} in the ${menuId}`);
  await waitGone(driver, testId(menuId), `the ${menuId}`);
}

const metaFile = (home) => path.join(home, ".local/share/ZeradEZA Client/meta.db");

// The program's store in `home`, read with sqlite3: the rows of `sql` as
// objects. The program may be writing the store (its history is written
// after each answer), so the read waits for a lock rather than failing.
export function metaRows(home, sql) {
  const args = ["-readonly", "-json", "-cmd", ".timeout 5000", metaFile(home), sql];
  const out = execFileSync("sqlite3", args, { encoding: "utf8" }).trim();
  return out === "" ? [] : JSON.parse(out);
}

// Picks the option whose value is `value` in a select, once the select offers it.
export async function choose(select, value) {
  const option = await findUsable(select, By.css(`option[value="${value}"]`), `the choice ${value}`);
  await select.click();
  await option.click();
}

export async function setChecked(checkbox, wanted) {
  if ((await checkbox.isSelected()) !== wanted) await checkbox.click();
}

// Types `text` for the type-ahead of the focused element. The sidebar takes
// letters typed within a moment of each other as one search, and the
// driver's keys arrive a round trip apart, which a busy machine stretches
// past that moment; so the keys are raised in the page in one go, as a quick
// typist's arrive.
export async function typeAhead(driver, text) {
  await driver.executeScript(
    `const target = document.activeElement;
     for (const key of arguments[0]) target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));`,
    text,
  );
}

// Opens the command palette with Ctrl+K and clicks the entry `label`.
export async function fromPalette(driver, label) {
  await driver.actions().keyDown(Key.CONTROL).sendKeys("k").keyUp(Key.CONTROL).perform();
  const palette = await findUsable(driver, testId("palette"), "the palette");
  const entry = By.xpath(`.//button[.//span[contains(@class,"label") and normalize-space()=${xpathText(label)}]]`);
  await clickUsable(palette, entry, `${label} in the palette`);
}

// The query tab editor's text, as a page expression.
export const editorText = () =>
  `Array.from(document.querySelectorAll('[data-testid="query-tab"] .cm-line'), (line) => line.textContent).join("\\n")`;

// Replaces the editor's text by typing, as a user does.
export async function typeSqlIn(driver, sql) {
  const editor = await findUsable(driver, By.css('[data-testid="sql-editor"] .cm-content'), "the SQL editor");
  await editor.click();
  await editor.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
  await editor.sendKeys(sql);
  // Completion may stand open over the results; it is not part of the text.
  await editor.sendKeys(Key.ESCAPE);
  await waitForPage(driver, `${editorText()} === ${JSON.stringify(sql)}`, "the typed SQL in the editor");
}

// The drawn data rows of the result grid: neither the spacers nor new rows.
export const GRID_ROWS = '[data-testid="result-grid"] tbody tr:not(.spacer):not(.new)';

// The cells of the drawn rows of the result grid, the row-number column left out.
export function gridCells(driver) {
  return driver.executeScript(
    `return Array.from(document.querySelectorAll(arguments[0]), (tr) =>
       Array.from(tr.querySelectorAll("td"), (td) => td.textContent.trim()).slice(1));`,
    GRID_ROWS,
  );
}

// The grid's cell at `row` and `column` (both from 1) among the rows `rows` finds.
export const gridCell = (row, column, rows = GRID_ROWS) =>
  By.css(`${rows}:nth-child(${row}) td:nth-child(${column + 1})`);

// Opens the editor of a grid cell and types `value` into it; Enter takes it.
// The grid draws its rows anew whenever its state moves (the active cell, a
// page arriving, an edit taken), so each try finds the cell and its editor
// anew; typing replaces the editor's text, so a second try leaves the same value.
export async function editGridCell(driver, row, column, value, rows = GRID_ROWS) {
  await afresh(driver, `edit the cell at row ${row}, column ${column}`, async () => {
    await driver.actions().doubleClick(await findUsable(driver, gridCell(row, column, rows), "the cell")).perform();
    const input = await findUsable(driver, By.css(`${rows} .editor input`), "the cell editor");
    await typeInto(input, value);
    await input.sendKeys(Key.ENTER);
  });
  await waitGone(driver, By.css('[data-testid="result-grid"] .editor'), "the cell editor");
}

// Clicks Run and waits until the tab has its answer: the status is set to
// "Running…" by the click itself and changes once the run ends.
export async function runAndWaitIn(driver) {
  await clickUsable(driver, testId("run"), "Run");
  await waitForPage(
    driver,
    `document.querySelector('[data-testid="run"]') !== null &&
     document.querySelector('[data-testid="status"]').textContent.trim() !== "Running…"`,
    "the run to end",
  );
}

// The colour that the CSS colour `css`, such as "var(--red)", comes to on the
// page, in the form computed styles give.
export function cssColour(driver, css) {
  return driver.executeScript(
    `const probe = document.createElement("div");
     probe.style.color = arguments[0];
     document.body.append(probe);
     const colour = getComputedStyle(probe).color;
     probe.remove();
     return colour;`,
    css,
  );
}

// Saves a screenshot of the window as `name`.png for a person to look at.
// The web view takes it at its next rendering update, which an idle page may
// not have for a long time, so a one-pixel change is kept going meanwhile.
export async function screenshot(driver, name) {
  mkdirSync(SCREENSHOTS, { recursive: true });
  const file = path.join(SCREENSHOTS, `${name}.png`);
  await driver.executeScript(
    `const tick = document.createElement("div");
     tick.id = "e2e-frame-tick";
     tick.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;opacity:0.01;pointer-events:none";
     document.body.append(tick);
     let odd = false;
     const step = () => {
       if (!tick.isConnected) return;
       odd = !odd;
       tick.style.background = odd ? "#000" : "#fff";
       requestAnimationFrame(step);
     };
     requestAnimationFrame(step);`,
  );
  try {
    writeFileSync(file, Buffer.from(await driver.takeScreenshot(), "base64"));
  } finally {
    await driver.executeScript(`document.getElementById("e2e-frame-tick")?.remove();`);
  }
  return file;
}

// Saves a screenshot in the page's theme and another, `name`-dark or
// `name`-light, in the other theme; then returns to the page's theme.
export async function screenshotBothThemes(driver, name) {
  await screenshot(driver, name);
  const wasLight = await driver.executeScript(
    `const root = document.documentElement;
     const light = root.getAttribute("data-theme") === "light";
     if (light) root.removeAttribute("data-theme");
     else root.setAttribute("data-theme", "light");
     return light;`,
  );
  try {
    await screenshot(driver, `${name}-${wasLight ? "dark" : "light"}`);
  } finally {
    await driver.executeScript(
      `if (arguments[0]) document.documentElement.setAttribute("data-theme", "light");
       else document.documentElement.removeAttribute("data-theme");`,
      wasLight,
    );
  }
}

// The sidebar's "+", which opens the connection dialog.
export const NEW_CONNECTION = By.css('[data-testid="sidebar"] button[title="New connection"]');

const dialogField = (name) => By.css(`[data-testid="connection-dialog"] [data-field="${name}"]`);

// Opens the connection dialog from the sidebar's "+" and fills it for the
// MariaDB test server; returns the dialog. `password` defaults to the real one.
export async function fillMariaDbDialog(driver, { name, database, environment = "Dev", password }) {
  await clickUsable(driver, NEW_CONNECTION, "the New connection button");
  const dialog = await findUsable(driver, testId("connection-dialog"), "the connection dialog");
  await choose(await findUsable(driver, dialogField("engine"), "the engine"), "MariaDb");
  for (const [field, value] of [
    ["name", name],
    ["host", process.env.ZC_MARIADB_HOST],
    ["port", process.env.ZC_MARIADB_PORT],
    ["username", process.env.ZC_MARIADB_USER],
    ["password", password ?? process.env.ZC_MARIADB_PASSWORD],
    ["database", database],
  ]) {
    await typeInto(await findUsable(driver, dialogField(field), `the ${field} field`), value);
  }
  await choose(await findUsable(driver, dialogField("environment"), "the environment"), environment);
  return dialog;
}

// Adds a MariaDB connection through the dialog, connects it, and waits
// until it is the active connection on its database.
export async function addMariaDbConnection(driver, options) {
  const dialog = await fillMariaDbDialog(driver, options);
  await clickUsable(dialog, button("Connect"), "Connect");
  await waitGone(driver, testId("connection-dialog"), "the connection dialog");
  await waitForActive(driver, options.name, options.database);
}

// Holds the lock the C++ tests take around the program's fixed keychain
// accounts, until `release` is called.
export async function holdFixedAccounts() {
  const file = path.join(path.dirname(process.env.ZC_KEYRING_HOME), "fixed-accounts.lock");
  const holder = spawn("flock", [file, "sh", "-c", "echo held; cat >/dev/null"], { stdio: ["pipe", "pipe", "inherit"] });
  holder.stdout.setEncoding("utf8");
  let output = "";
  while (!output.includes("held")) {
    const [chunk] = await once(holder.stdout, "data");
    output += chunk;
  }
  return { release: () => holder.stdin.end() };
}

// The attributes under which the program keeps a secret of `account`.
export const keychainAccount = (account) => ["service", "com.zeradeza.client", "username", account, "target", "default"];

// Starts one of the loopback fake programs, which prints "port <n>" once it
// listens and takes lines on its standard input. Returns { base, lines,
// send, waitForLine, stop }: `lines` collects every later output line.
export async function startFake(binary, args = []) {
  const child = spawn(binary, args, { stdio: ["pipe", "pipe", "inherit"] });
  child.stdout.setEncoding("utf8");
  const lines = [];
  let pending = "";
  let port = null;
  const arrived = [];
  child.stdout.on("data", (chunk) => {
    pending += chunk;
    let end;
    while ((end = pending.indexOf("\n")) >= 0) {
      const line = pending.slice(0, end);
      pending = pending.slice(end + 1);
      const listening = /^port (\d+)$/.exec(line);
      if (port === null && listening) port = Number(listening[1]);
      else lines.push(line);
      for (const wake of arrived.splice(0)) wake();
    }
  });
  const exited = once(child, "exit").then(() => {
    throw new Error(`${binary} ended`);
  });
  const nextLine = () => new Promise((resolve) => arrived.push(resolve));
  while (port === null) await Promise.race([nextLine(), exited]);
  // Waits until a line after the first `from` satisfies `match`; returns it.
  const waitForLine = async (match, what, from = 0) => {
    const deadline = Date.now() + BOUND;
    for (;;) {
      const found = lines.slice(from).find(match);
      if (found !== undefined) return found;
      if (Date.now() > deadline) throw new Error(`waiting for ${what}: saw ${JSON.stringify(lines.slice(from))}`);
      await Promise.race([nextLine(), new Promise((resolve) => setTimeout(resolve, 200))]);
    }
  };
  return {
    base: `http://127.0.0.1:${port}`,
    lines,
    send: (line) => child.stdin.write(line + "\n"),
    waitForLine,
    stop: () => child.stdin.end(),
  };
}
