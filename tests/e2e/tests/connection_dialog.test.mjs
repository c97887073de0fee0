// The connection dialog's transport settings in the real program: Require
// TLS follows the host until it is set by hand, a remote server reached
// without encryption is flagged in the dialog and the toolbar, and a
// connection through the SSH fields really runs through the tunnel. "127.1"
// names this machine's loopback address in a form the program does not count
// as local, so the shared test servers stand in for remote ones. One program
// start serves the whole file; the tests run in order and each builds on the
// state the one before left.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { By } from "selenium-webdriver";
import {
  afresh,
  button,
  choose,
  clickUsable,
  connRow,
  cssColour,
  findUsable,
  metaRows,
  NEW_CONNECTION,
  programForFile,
  runAndWaitIn,
  screenshotBothThemes,
  serviceSetting,
  setChecked,
  statusIs,
  testId,
  textsOf,
  typeInto,
  typeSqlIn,
  waitForText,
  waitGone,
  writeSshWrapper,
} from "./program.mjs";

const database = `e2e_conndlg_${process.pid}`;
const REMOTE = "127.1";

// Runs `sql` on the ClickHouse test server over its HTTP interface.
async function clickhouse(sql) {
  if (!process.env.ZC_CLICKHOUSE_PORT) return;
  const auth = Buffer.from(`${process.env.ZC_CLICKHOUSE_USER}:${process.env.ZC_CLICKHOUSE_PASSWORD}`).toString("base64");
  const response = await fetch(`http://${process.env.ZC_CLICKHOUSE_HOST}:${process.env.ZC_CLICKHOUSE_PORT}/`, {
    method: "POST",
    headers: { authorization: `Basic ${auth}` },
    body: sql,
  });
  if (!response.ok) throw new Error(`ClickHouse answered ${response.status}: ${await response.text()}`);
}

const program = programForFile("connection-dialog", { databases: [database] });
const { home } = program;
let driver;

before(async () => {
  // The test server's host key reaches ssh through a wrapper first on PATH.
  const bin = path.join(home, "bin");
  driver = await program.start({
    env: { PATH: `${bin}:${process.env.PATH}` },
    prepare: async () => {
      await clickhouse(`DROP DATABASE IF EXISTS ${database}`);
      await clickhouse(`CREATE DATABASE ${database}`);
      writeSshWrapper(bin, process.env.ZC_SSH_KNOWN_HOSTS ?? "/dev/null");
    },
  });
});

after(() => program.end(() => clickhouse(`DROP DATABASE IF EXISTS ${database}`)));

const dialog = testId("connection-dialog");
const field = (name) => By.css(`[data-testid="connection-dialog"] [data-field="${name}"]`);
const fieldUsable = (name) => findUsable(driver, field(name), `the ${name} field`);
const tls = () => fieldUsable("require_tls");
const note = By.css('[data-testid="connection-dialog"] .note');

async function openNewConnection() {
  await clickUsable(driver, NEW_CONNECTION, "the New connection button");
  return findUsable(driver, dialog, "the connection dialog");
}

async function fill(values) {
  for (const [name, value] of Object.entries(values)) {
    if (name === "engine") await choose(await fieldUsable(name), value);
    else await typeInto(await fieldUsable(name), value);
  }
}

// Clicks a button of the dialog's footer; with the SSH fields open the dialog
// scrolls, and the driver does not scroll it by itself.
async function press(label) {
  await afresh(driver, `press ${label}`, async () => {
    const target = await findUsable(await findUsable(driver, dialog, "the connection dialog"), button(label), label);
    await driver.executeScript(`arguments[0].scrollIntoView({ block: "nearest" })`, target);
    await target.click();
  });
}

async function connect() {
  await press("Connect");
  await waitGone(driver, dialog, "the connection dialog");
}

/** Runs `sql` in the active query tab and returns the grid's first row, the position column left out. */
async function firstRow(sql) {
  await findUsable(driver, By.css('[data-testid="sql-editor"] .cm-content'), "the query tab's editor");
  await typeSqlIn(driver, sql);
  await runAndWaitIn(driver);
  await findUsable(driver, testId("result-grid"), "the result");
  return driver.executeScript(
    `return Array.from(document.querySelectorAll('[data-testid="result-grid"] tbody tr:not(.spacer) td'), (td) => td.textContent.trim()).slice(1);`,
  );
}

test("Require TLS follows the host, and a remote MariaDB connects encrypted", async (t) => {
  await openNewConnection();
  await choose(await fieldUsable("engine"), "MariaDb");
  assert.equal(await (await fieldUsable("host")).getAttribute("value"), "127.0.0.1");
  assert.equal(await (await tls()).isSelected(), false, "a local host needs no TLS");
  for (const [host, wanted] of [
    ["db.example.com", true],
    ["localhost", false],
    ["10.0.0.5", true],
    ["::1", false],
    [REMOTE, true],
    ["0.0.0.0", false],
    ["", false],
    [REMOTE, true],
  ]) {
    await typeInto(await fieldUsable("host"), host);
    assert.equal(await (await tls()).isSelected(), wanted, `Require TLS for "${host}"`);
  }
  assert.deepEqual(await textsOf(driver, note), ["recommended for remote servers"]);

  await fill({
    port: serviceSetting(t, "ZC_MARIADB_PORT"),
    name: "Remote TLS",
    username: serviceSetting(t, "ZC_MARIADB_USER"),
    password: serviceSetting(t, "ZC_MARIADB_PASSWORD"),
    database,
  });
  await press("Test");
  await waitForText(driver, testId("test-result"), /^✓ Connected — \S*MariaDB\S* · encrypted$/, "an encrypted test");
  await connect();
  await findUsable(driver, By.css('[data-testid="connection-badge"] [title="This connection is TLS-encrypted"]'), "the lock");
  assert.deepEqual(metaRows(home, "SELECT host, require_tls FROM connections"), [{ host: REMOTE, require_tls: 1 }]);
  // The server's own word on this session.
  const [name, cipher] = await firstRow("SHOW SESSION STATUS LIKE 'Ssl_cipher'");
  assert.equal(name, "Ssl_cipher");
  assert.notEqual(cipher, "", "the session is encrypted");
});

test("once Require TLS is set by hand the host no longer moves it, in this dialog and the next", async () => {
  await openNewConnection();
  await typeInto(await fieldUsable("host"), "db.example.com");
  assert.equal(await (await tls()).isSelected(), true);
  await setChecked(await tls(), false);
  await typeInto(await fieldUsable("host"), "db2.example.com");
  assert.equal(await (await tls()).isSelected(), false, "the hand's choice stays");
  await clickUsable(await findUsable(driver, dialog), button("Cancel"));
  await waitGone(driver, dialog, "the connection dialog");

  await openNewConnection();
  await typeInto(await fieldUsable("host"), "db3.example.com");
  assert.equal(await (await tls()).isSelected(), false, "also in a later dialog");
  await clickUsable(await findUsable(driver, dialog), button("Cancel"));
  await waitGone(driver, dialog, "the connection dialog");
});

test("a remote server reached without encryption is flagged in the dialog and in the toolbar", async (t) => {
  await openNewConnection();
  await fill({ engine: "ClickHouse" });
  assert.equal(await (await fieldUsable("port")).getAttribute("value"), "8123");
  await fill({
    host: REMOTE,
    port: serviceSetting(t, "ZC_CLICKHOUSE_PORT"),
    name: "Remote plain",
    username: serviceSetting(t, "ZC_CLICKHOUSE_USER"),
    password: serviceSetting(t, "ZC_CLICKHOUSE_PASSWORD"),
    database,
  });
  assert.equal(await (await tls()).isSelected(), false);
  await press("Test");
  const result = await waitForText(
    driver,
    testId("test-result"),
    /^⚠ Connected — ClickHouse \S+ · NOT encrypted$/,
    "the warning",
  );
  const drawn = await driver.executeScript(
    `return getComputedStyle(document.querySelector('[data-testid="test-result"]')).color`,
  );
  assert.equal(drawn, await cssColour(driver, "var(--amber)"), "the warning is drawn in the warning colour");
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="test-result"] + small')), [
    "Data would travel in clear text. Tick Require TLS to refuse an unencrypted connection.",
  ]);
  await screenshotBothThemes(driver, "connection-dialog-unencrypted");
  await connect();
  await statusIs(driver, `Connected — ${result.slice("⚠ Connected — ".length, -" · NOT encrypted".length)}`);
  const badge = await findUsable(driver, By.css('[data-testid="connection-badge"] .warn'), "the toolbar's warning");
  assert.equal(await badge.getText(), "⚠ unencrypted");
  assert.equal(
    await badge.getAttribute("title"),
    "This connection sends data unencrypted over the network. Enable 'Require TLS' in the connection settings.",
  );
  assert.deepEqual(metaRows(home, "SELECT host, port, require_tls FROM connections WHERE name = 'Remote plain'"), [
    { host: REMOTE, port: 8123, require_tls: 0 },
  ]);
  // The server answers over that plain HTTP port: ClickHouse counts the request on its HTTP interface.
  assert.deepEqual(await firstRow("SELECT interface FROM system.processes WHERE query LIKE '%system.processes%'"), ["2"]);
});

test("the SSH fields connect through the tunnel: the server sees the session come from sshd", async (t) => {
  const key = serviceSetting(t, "ZC_SSH_KEY");
  await openNewConnection();
  await fill({ engine: "MariaDb" });
  await setChecked(await fieldUsable("ssh_enabled"), true);
  await findUsable(driver, field("ssh_host"), "the SSH fields");
  assert.deepEqual(
    await textsOf(driver, By.xpath(`//*[@data-testid="connection-dialog"]//label[.//*[@data-field="host"]]/span`)),
    ["Database host (from the SSH host)"],
  );
  assert.deepEqual(await textsOf(driver, note), ["SSH already encrypts the hop"]);
  assert.deepEqual(
    await driver.executeScript(
      `return ["ssh_host", "ssh_port", "ssh_username", "ssh_key_path"].map((name) =>
         document.querySelector('[data-testid="connection-dialog"] [data-field="' + name + '"]').placeholder);`,
    ),
    ["bastion.example.com", "22", "deploy", "~/.ssh/id_ed25519 — optional"],
  );
  await fill({
    name: "Through SSH",
    host: "127.0.0.1",
    port: serviceSetting(t, "ZC_MARIADB_PORT"),
    username: serviceSetting(t, "ZC_MARIADB_USER"),
    password: serviceSetting(t, "ZC_MARIADB_PASSWORD"),
    database,
    ssh_host: serviceSetting(t, "ZC_SSH_HOST"),
    ssh_port: serviceSetting(t, "ZC_SSH_PORT"),
    ssh_username: serviceSetting(t, "ZC_SSH_USER"),
    ssh_key_path: key,
  });
  await screenshotBothThemes(driver, "connection-dialog-ssh");
  await press("Test");
  await waitForText(driver, testId("test-result"), /^✓ Connected — \S*MariaDB\S*$/, "a passed test");
  await connect();
  const row = await findUsable(driver, connRow("Through SSH"), "the connection's row");
  assert.equal(await (await findUsable(row, By.css('.tag[title="Through an SSH tunnel"]'), "the SSH tag")).getText(), "SSH");
  assert.deepEqual(
    metaRows(home, "SELECT ssh_enabled, ssh_host, ssh_port, ssh_username, ssh_key_path FROM connections WHERE name = 'Through SSH'"),
    [
      {
        ssh_enabled: 1,
        ssh_host: process.env.ZC_SSH_HOST,
        ssh_port: Number(process.env.ZC_SSH_PORT),
        ssh_username: process.env.ZC_SSH_USER,
        ssh_key_path: key,
      },
    ],
  );
  // The server names the far end of the session; on this machine that socket belongs to sshd.
  const [host] = await firstRow("SELECT HOST FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()");
  const port = host.split(":").at(-1);
  const owner = execFileSync("ss", ["-tnpH", "state", "established", "sport", "=", `:${port}`], { encoding: "utf8" });
  assert.match(owner, /users:\(\("sshd"/, `the socket of ${host}: ${owner}`);
});
