// The server dialogs in the real program against MariaDB and a SQLite file:
// status counters and variables, the process list with a session killed by
// id, and user administration with a production confirmation. One program
// start serves the whole file; the tests run in order and each builds on the
// state the one before left.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { By, Key } from "selenium-webdriver";
import {
  BOUND,
  button,
  buttonIn,
  choose,
  clickUsable,
  connectionRecord,
  connectTo,
  findUsable,
  fromToolsMenu,
  holdCommand,
  mariaDbRecord,
  mariadbRoot,
  programForFile,
  saveConnections,
  screenshot,
  screenshotBothThemes,
  statusIs,
  testId,
  textsOf,
  typeInto,
  waitForPage,
  waitForText,
  waitGone,
} from "./program.mjs";

const database = `e2e_server_${process.pid}`;
const account = `e2e_srv_${process.pid}`;
const declined = `e2e_srv_no_${process.pid}`;
const marker = `e2e_srv_sleep_${process.pid}`;

const program = programForFile("server", { databases: [database] });
const { home } = program;
let driver;
let sleeper = null;

before(async () => {
  driver = await program.start();
});

after(async () => {
  sleeper?.kill();
  await program.end(() => {
    if (process.env.ZC_MARIADB_SOCKET_3306) {
      mariadbRoot(`DROP USER IF EXISTS '${account}'@'%'; DROP USER IF EXISTS '${declined}'@'%';`);
    }
  });
});

const userRow = (name) =>
  By.xpath(`//*[@data-testid="user-row"][./td[1][normalize-space()="${name}"]]`);

// Runs a command palette entry by typing its label (or the start of it,
// when the label ends in a character the driver should not have to type).
async function fromPalette(label, typed = label) {
  await clickUsable(driver, By.css('button[title="Command palette (⌘K or ⌘P)"]'));
  const input = await findUsable(driver, By.css('[data-testid="palette"] input'), "the palette");
  await input.sendKeys(typed);
  await waitForText(driver, By.css('[data-testid="palette"] .label'), label, `the entry ${label}`);
  await input.sendKeys(Key.ENTER);
  await waitGone(driver, testId("palette"), "the palette");
}

// The server's view of whether an account exists.
const accountExists = (user) => mariadbRoot(`SELECT COUNT(*) FROM mysql.user WHERE User = '${user}'`).trim() === "1";

test("a development, a production and a SQLite connection are saved; the development one opens", async (t) => {
  const file = path.join(home, "local.sqlite");
  writeFileSync(file, "");
  await saveConnections(driver, [
    mariaDbRecord(t, { id: `srv-dev-${process.pid}`, name: "Maria dev", database }),
    mariaDbRecord(t, { id: `srv-prod-${process.pid}`, name: "Maria prod", database, environment: "Prod" }),
    connectionRecord({ id: `srv-lite-${process.pid}`, name: "Local file", engine: "Sqlite", path: file }),
  ]);
  await connectTo(driver, "Maria dev", database);
});

test("the server dialog lists status counters and variables, filtered by name or value", async () => {
  await fromPalette("Server status & variables");
  const dialog = await findUsable(driver, testId("server-dialog"), "the server dialog");
  await waitForText(driver, By.css('[data-testid="server-dialog"] td.name'), "Uptime", "the Uptime counter");

  await clickUsable(dialog, button("Variables"));
  await waitForText(driver, By.css('[data-testid="server-dialog"] td.name'), "character_set_server", "a variable");
  const filter = await findUsable(dialog, By.css('[data-field="filter"]'), "the filter");
  await typeInto(filter, "UTF8");
  await waitForPage(
    driver,
    `Array.from(document.querySelectorAll('[data-testid="server-dialog"] tbody tr'))
       .every((tr) => tr.textContent.toLowerCase().includes("utf8"))`,
    "only entries that mention utf8",
  );
  const names = await textsOf(driver, By.css('[data-testid="server-dialog"] td.name'));
  // Some are kept for their value alone (character_set_client: utf8mb3, old_mode: UTF8_IS_UTF8MB3).
  assert.ok(names.some((name) => !name.toLowerCase().includes("utf8")), JSON.stringify(names));
  assert.ok(!names.includes("max_connections"), JSON.stringify(names));
  await screenshot(driver, "server-dialog-variables");

  await typeInto(filter, "no_such_setting_anywhere");
  await waitForText(driver, By.css('[data-testid="server-dialog"] td'), "No matches.", "the empty filter result");
  await clickUsable(dialog, button("Close"));
  await waitGone(driver, testId("server-dialog"), "the server dialog");
});

test("the server dialog shows the last figures it received until the next reply arrives", async () => {
  const uptime = `Array.from(document.querySelectorAll('[data-testid="server-dialog"] tbody tr'))
    .find((tr) => tr.querySelector("td.name")?.textContent.trim() === "Uptime")?.querySelector("td.value")?.textContent.trim()`;
  const reply = await holdCommand(driver, "server_vars");
  await fromPalette("Server status & variables");
  await findUsable(driver, testId("server-dialog"), "the server dialog");
  await reply.waitHeld(1, "the new request held");
  const kept = Number(await driver.executeScript(`return ${uptime}`));
  assert.ok(kept > 0, "the last reply's Uptime while the new reply is on its way");
  await screenshot(driver, "server-dialog-kept-reply");

  // Once the server's clock has moved on, the new reply shows a later Uptime.
  const serverUptime = () => Number(mariadbRoot("SHOW GLOBAL STATUS LIKE 'Uptime'").trim().split("\t")[1]);
  await driver.wait(() => serverUptime() > kept, BOUND, "waiting for the server's Uptime to pass the kept one");
  await reply.release();
  await waitForPage(driver, `Number(${uptime}) > ${kept}`, "the new reply's Uptime");
  await clickUsable(driver, buttonIn("server-dialog", "Close"));
  await waitGone(driver, testId("server-dialog"), "the server dialog");
});

test("the process list shows the sessions and kills one by the id typed", async () => {
  sleeper = spawn(
    "mariadb",
    [`--socket=${process.env.ZC_MARIADB_SOCKET_3306}`, "-uroot", "-e", `SELECT SLEEP(300) AS ${marker}`],
    { stdio: "ignore" },
  );
  const ended = once(sleeper, "exit");
  let id = "";
  await driver.wait(
    () => {
      id = mariadbRoot(
        `SELECT ID FROM information_schema.PROCESSLIST WHERE INFO LIKE '%AS ${marker}' AND INFO NOT LIKE '%PROCESSLIST%'`,
      ).trim();
      return id !== "";
    },
    BOUND,
    "the sleeping session to reach the server",
  );

  await fromToolsMenu(driver, "Server monitor…");
  const dialog = await findUsable(driver, testId("process-dialog"), "the process list");
  await waitForText(driver, testId("process-count"), /^\d+ session\(s\) · enter a session id above to KILL$/);
  await waitForPage(
    driver,
    `Array.from(document.querySelectorAll('[data-testid="process-dialog"] [data-testid="result-grid"] td'))
       .some((td) => td.textContent.includes(${JSON.stringify(marker)}))`,
    "the sleeping session in the grid",
  );
  assert.equal(await dialog.findElement(button("Kill")).isEnabled(), false, "Kill waits for an id");
  await screenshotBothThemes(driver, "process-list");

  const sessionId = await findUsable(dialog, By.css('[data-field="session-id"]'), "the session id box");
  await typeInto(sessionId, id);
  await clickUsable(dialog, button("Kill"), "Kill");
  await statusIs(driver, `Killed session ${id}`);
  await ended;
  sleeper = null;
  assert.equal(mariadbRoot(`SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ${id}`).trim(), "0");
  await waitForPage(
    driver,
    `!Array.from(document.querySelectorAll('[data-testid="process-dialog"] [data-testid="result-grid"] td'))
       .some((td) => td.textContent.includes(${JSON.stringify(marker)}))`,
    "the killed session to leave the grid",
  );
  assert.equal(
    await sessionId.getAttribute("value"),
    id,
    "the box keeps its text",
  );

  // An id the server could not mean is refused before anything is sent.
  await typeInto(sessionId, "12a");
  await clickUsable(dialog, button("Kill"), "Kill");
  await waitForText(driver, testId("global-error"), /Invalid session id: 12a$/, "the refusal");
  await clickUsable(dialog, button("Close"));
  await waitGone(driver, testId("process-dialog"), "the process list");
});

test("user administration creates an account at a tier, re-tiers it and drops it", async () => {
  await fromPalette("User administration");
  const dialog = await findUsable(driver, testId("users-dialog"), "the user dialog");
  await findUsable(driver, testId("user-row"), "the accounts");
  await clickUsable(dialog, button("＋ New user"));
  const form = await findUsable(driver, testId("new-user"), "the new-user form");
  assert.equal(await form.findElement(By.css('[data-field="host"]')).getAttribute("value"), "%");
  await typeInto(await findUsable(form, By.css('[data-field="user"]'), "the user field"), account);
  await typeInto(await findUsable(form, By.css('[data-field="password"]'), "the password field"), "e2e-secret-pass");
  await choose(await findUsable(form, By.css('[data-field="role"]'), "the tier"), "Write");
  await waitForText(driver, By.css('[data-testid="new-user"] .hint'), "Read, plus insert, update and delete rows.");
  await clickUsable(form, button("Create"));
  await statusIs(driver, `Created user ${account}`);
  await waitGone(driver, testId("new-user"), "the form");
  const tier = By.xpath(`${userRow(account).value}//select`);
  assert.equal(await (await findUsable(driver, tier, "the new account's tier")).getAttribute("value"), "Write");
  assert.match(mariadbRoot(`SHOW GRANTS FOR '${account}'@'%'`), /GRANT SELECT, INSERT, UPDATE, DELETE ON \*\.\*/);

  await choose(await findUsable(driver, tier, "the account's tier"), "Admin");
  await statusIs(driver, `${account} is now admin`);
  await waitForPage(
    driver,
    `Array.from(document.querySelectorAll('[data-testid="user-row"]'))
       .find((tr) => tr.cells[0].textContent.trim() === ${JSON.stringify(account)})?.querySelector("select").value === "Admin"`,
    "the account listed as Admin",
  );
  assert.match(mariadbRoot(`SHOW GRANTS FOR '${account}'@'%'`), /GRANT ALL PRIVILEGES ON \*\.\*/);
  await screenshotBothThemes(driver, "user-administration");

  await clickUsable(driver, By.xpath(`${userRow(account).value}//button[@title="Drop user"]`), "the drop button");
  await waitGone(driver, userRow(account), "the dropped account");
  assert.equal(accountExists(account), false);
  await clickUsable(dialog, button("Close"));
  await waitGone(driver, testId("users-dialog"), "the user dialog");
});

test("on a production connection a new account waits for the confirmation; declining keeps the form", async () => {
  await connectTo(driver, "Maria prod", database);
  await fromPalette("User administration");
  const dialog = await findUsable(driver, testId("users-dialog"), "the user dialog");
  await clickUsable(dialog, button("＋ New user"));
  const form = await findUsable(driver, testId("new-user"), "the new-user form");
  await typeInto(await findUsable(form, By.css('[data-field="user"]'), "the user field"), declined);
  await typeInto(await findUsable(form, By.css('[data-field="password"]'), "the password field"), "e2e-secret-pass");
  await clickUsable(form, button("Create"));
  const question = await findUsable(driver, testId("prod-confirm-dialog"), "the production question");
  await waitForText(
    driver,
    By.css('[data-testid="prod-confirm-dialog"] .message'),
    "this operation targets the production connection 'Maria prod'.",
  );
  await screenshot(driver, "user-administration-production");
  await clickUsable(question, button("Cancel"));
  await waitGone(driver, testId("prod-confirm-dialog"), "the production question");
  await statusIs(driver, "Cancelled — nothing was written.");
  assert.equal(await form.findElement(By.css('[data-field="user"]')).getAttribute("value"), declined);
  assert.equal(accountExists(declined), false);
  await driver.findElement(By.css("body")).sendKeys(Key.ESCAPE);
  await waitGone(driver, testId("users-dialog"), "the user dialog");
});

test("a backup offers a server path named after the moment in UTC and shows the server's refusal", async () => {
  await connectTo(driver, "Maria dev", database);
  const opened = Date.now();
  await fromPalette("Backup database…", "Backup database");
  let dialog = await findUsable(driver, testId("backup-dialog"), "the backup dialog");
  const offered = await dialog.findElement(By.css("input")).getAttribute("value");
  const parts = /^\/var\/lib\/zeradeza\/backup-(\d{4})-(\d\d)-(\d\d)-(\d\d)-(\d\d)-(\d\d)\.zbk$/.exec(offered);
  assert.ok(parts, offered);
  const [year, month, day, hour, minute, second] = parts.slice(1).map(Number);
  const named = Date.UTC(year, month - 1, day, hour, minute, second);
  assert.ok(named >= opened - 1000 && named <= Date.now(), `${offered} names ${new Date(named).toISOString()}`);
  await screenshotBothThemes(driver, "backup-dialog");
  await clickUsable(dialog, button("Cancel"));
  await waitGone(driver, testId("backup-dialog"), "the backup dialog");
  await statusIs(driver, /^(?!Backing up)/);

  // BACKUP TO is the ZeradEZA server's own statement: MariaDB refuses it.
  await fromPalette("Backup database…", "Backup database");
  dialog = await findUsable(driver, testId("backup-dialog"), "the backup dialog");
  await typeInto(await findUsable(dialog, By.css("input"), "the backup path"), "/tmp/e2e-backup.zbk");
  await clickUsable(dialog, button("Back up"));
  await waitGone(driver, testId("backup-dialog"), "the backup dialog");
  await statusIs(driver, "Backup failed.");
  await waitForText(
    driver,
    testId("global-error"),
    /^tirlo command "backup_database" failed: command failed: .*SQL syntax/s,
    "the server's refusal",
  );
  await screenshot(driver, "backup-refused");
});

test("a SQLite connection's refusals show in the dialogs", async () => {
  await connectTo(driver, "Local file", "main");
  await fromPalette("Process list");
  await waitForText(
    driver,
    testId("process-error"),
    /Process list needs a server connection, not a SQLite file\.$/,
    "the process list refusal",
  );
  assert.equal((await driver.findElements(By.css('[data-testid="process-dialog"] [data-testid="result-grid"]'))).length, 0);
  await clickUsable(driver, buttonIn("process-dialog", "Close"));
  await waitGone(driver, testId("process-dialog"), "the process list");

  await fromPalette("User administration");
  await waitForText(
    driver,
    testId("users-error"),
    /User administration needs a server connection, not a SQLite file\.$/,
    "the user administration refusal",
  );
  await waitForText(driver, By.css('[data-testid="users-dialog"] td'), "No users.");
  await screenshot(driver, "user-administration-sqlite");
});
