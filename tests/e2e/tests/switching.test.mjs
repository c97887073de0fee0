// Switching between connections to two real servers: the active database is
// always the active connection's own. The first connection is active on a
// database of the first server; the second server first lacks a database of
// that name and then holds one. After every way of making a connection the
// active one, the query bar names that connection's database and the server
// answers SELECT DATABASE() with it. One program start serves the whole
// file; the tests run in order and each builds on the one before.
import { after, before, test } from "node:test";
import { execFileSync } from "node:child_process";
import { By, Key } from "selenium-webdriver";
import {
  button,
  clickConnection,
  clickUsable,
  connectTo,
  connRow,
  fillMariaDbDialog,
  findUsable,
  fromPalette,
  mariaDbRecord,
  programForFile,
  rightClick,
  runAndWaitIn,
  saveConnections,
  serviceSetting,
  statusIs,
  testId,
  typeInto,
  typeSqlIn,
  waitForPage,
  waitGone,
} from "./program.mjs";

// The first connection's database, on the first server and, for the second
// half, on the second server too; the second connection's default database.
const shared = `e2e_sw_shared_${process.pid}`;
const own = `e2e_sw_own_${process.pid}`;
const program = programForFile("switching", { databases: [shared] });
let driver;

/** Runs SQL as root on the second test server, through its socket. */
function secondServer(sql) {
  execFileSync("mariadb", [`--socket=${process.env.ZC_MARIADB_SOCKET_3307}`, "-uroot", "-N", "-e", sql]);
}

before(async () => {
  if (process.env.ZC_MARIADB_SOCKET_3307) {
    secondServer(`DROP DATABASE IF EXISTS ${shared}; DROP DATABASE IF EXISTS ${own}; CREATE DATABASE ${own};`);
  }
  driver = await program.start();
});

after(() =>
  program.end(() => {
    if (process.env.ZC_MARIADB_SOCKET_3307) {
      secondServer(`DROP DATABASE IF EXISTS ${shared}; DROP DATABASE IF EXISTS ${own};`);
    }
  }),
);

const FIRST = "First server";
const dbShown = `document.querySelector('[data-testid="query-tab"] .db')?.textContent.trim()`;
const firstCell = `document.querySelector('[data-testid="result-grid"] tbody tr[data-row="0"] td:nth-child(2)')?.textContent.trim()`;

/** The query bar names `database`, and the server runs the tab's SELECT DATABASE() in it. */
async function activeOn(database, what) {
  await waitForPage(driver, `${dbShown} === ${JSON.stringify(database)}`, `${what}: the query bar on ${database}`);
  await runAndWaitIn(driver);
  await waitForPage(driver, `${firstCell} === ${JSON.stringify(database)}`, `${what}: SELECT DATABASE() answering ${database}`);
}

const clickRow = (label) => clickConnection(driver, label);

async function rightClickRow(label) {
  await rightClick(driver, connRow(label), `the row of ${label}`);
  await findUsable(driver, testId("conn-menu"), "the connection menu");
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitGone(driver, testId("conn-menu"), "the connection menu");
}

/** Disconnects the connection and opens it again from its menu. */
async function reopen(label) {
  const row = await findUsable(driver, connRow(label), `the row of ${label}`);
  if ((await row.findElements(By.css('button[title="Disconnect"]'))).length > 0) {
    await clickUsable(row, By.css('button[title="Disconnect"]'), "Disconnect");
    await statusIs(driver, "Disconnected.");
  }
  await rightClick(driver, connRow(label), `the row of ${label}`);
  const menu = await findUsable(driver, testId("conn-menu"), "the connection menu");
  await clickUsable(menu, button("Open connection"));
  await waitGone(driver, testId("conn-menu"), "the connection menu");
}

const ways = [
  ["a click on its row", clickRow],
  ["the palette's Switch to", (label) => fromPalette(driver, `Switch to ${label}`)],
  ["a right-click on its row", rightClickRow],
  ["opening it again after a disconnect", reopen],
];

test("the first connection is active on its database", async (t) => {
  serviceSetting(t, "ZC_MARIADB_SOCKET_3307");
  await saveConnections(driver, [mariaDbRecord(t, { id: "sw-first", name: FIRST, database: shared })]);
  await connectTo(driver, FIRST, shared);
  await findUsable(driver, By.css('[data-testid="sql-editor"] .cm-content'), "the query tab's editor");
  await typeSqlIn(driver, "SELECT DATABASE()");
  await activeOn(shared, "the first connection");
});

for (const [phase, setUp] of [
  ["lacks", () => {}],
  ["holds", () => secondServer(`CREATE DATABASE ${shared};`)],
]) {
  const second = `Second server ${phase}`;

  test(`a second server that ${phase} the first one's database, added through the dialog, runs in its own`, async (t) => {
    serviceSetting(t, "ZC_MARIADB_SOCKET_3307");
    setUp();
    await clickRow(FIRST);
    await activeOn(shared, "the first connection");
    const dialog = await fillMariaDbDialog(driver, { name: second, database: own });
    await typeInto(await findUsable(dialog, By.css('[data-field="port"]'), "the port field"), serviceSetting(t, "ZC_ZERADEZA_PORT"));
    await clickUsable(dialog, button("Connect"));
    await waitGone(driver, testId("connection-dialog"), "the connection dialog");
    await activeOn(own, "connected through the dialog");
  });

  for (const [way, go] of ways) {
    test(`a second server that ${phase} the first one's database: ${way}`, async (t) => {
      serviceSetting(t, "ZC_MARIADB_SOCKET_3307");
      await go(FIRST);
      await activeOn(shared, `${way} to the first connection`);
      await go(second);
      await activeOn(own, `${way} to the second connection`);
    });
  }
}
