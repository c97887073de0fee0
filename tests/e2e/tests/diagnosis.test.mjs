// A failing statement in the real program against MariaDB is explained by
// the error-explanation service, here a loopback server that reads the
// service's request and answers in its reply format, and the hint shows
// under the work area with its next steps. The service's key sits in the
// test keyring under the program's fixed account, held for this file alone.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import http from "node:http";
import { By, Key } from "selenium-webdriver";
import {
  addMariaDbConnection,
  BOUND,
  buttonIn,
  clickUsable,
  findUsable,
  holdFixedAccounts,
  keychainAccount,
  programForFile,
  runAndWaitIn,
  screenshot,
  serviceSetting,
  testId,
  typeSqlIn,
  waitForText,
  waitGone,
} from "./program.mjs";

const database = `e2e_diag_${process.pid}`;
const KEY = "nimbrel-e2e-key";
const ACCOUNT = keychainAccount("ai.nimbrel.api-key");

const program = programForFile("diagnosis", {
  databases: [database],
  sql: `CREATE TABLE ${database}.orders (id INT PRIMARY KEY, total INT);`,
});
let driver;
let lock;
let nimbrel;
// The request bodies and authorization headers the service received.
const asked = [];

// The service's judgment of a server message, in its reply format.
function judge(message) {
  if (message.includes("doesn't exist")) {
    return { answers: { kind: { choice: "unknown_table", confidence: 0.81 }, retryable: { noul: 0.7 } } };
  }
  if (message.includes("SQL syntax")) {
    return { answers: { kind: { choice: "syntax", confidence: 0.93 }, retryable: { noul: 0.02 } } };
  }
  return { answers: { kind: { choice: "other", confidence: 0.3 }, retryable: { noul: 0 } } };
}

function startNimbrel() {
  const server = http.createServer((request, response) => {
    let body = "";
    request.setEncoding("utf8");
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      if (request.method !== "POST" || request.url !== "/v1/vantrel") {
        response.writeHead(404).end();
        return;
      }
      const document = JSON.parse(body);
      asked.push({ document, authorization: request.headers.authorization });
      response.writeHead(200, { "content-type": "application/json" });
      response.end(JSON.stringify(judge(document.state.error_message)));
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

before(async (t) => {
  if (!serviceSetting(t, "ZC_KEYRING_HOME") || !serviceSetting(t, "ZC_MARIADB_SOCKET_3306")) return;
  lock = await holdFixedAccounts();
  execFileSync("secret-tool", ["store", "--label=Nimbrel e2e key", ...ACCOUNT], { input: KEY });
  nimbrel = await startNimbrel();
  driver = await program.start({ env: { ZC_E2E_API_BASE: `http://127.0.0.1:${nimbrel.address().port}` } });
  await addMariaDbConnection(driver, { name: "Maria diag", database });
});

after(() =>
  program.end(() => {
    nimbrel?.close();
    if (lock) {
      execFileSync("secret-tool", ["clear", ...ACCOUNT]);
      lock.release();
    }
  }),
);

const hint = testId("diagnosis-hint");
// The buttons the hint shows (its bar keeps a "⋯" menu button hidden until something does not fit).
const hintButtons = () =>
  driver.executeScript(
    `return Array.from(document.querySelectorAll('[data-testid="diagnosis-hint"] button'))
       .filter((b) => b.getClientRects().length > 0)
       .map((b) => b.textContent.trim())`,
  );

test("a syntax error shows the parse hint, and the service saw the engine and the server's message", async () => {
  await typeSqlIn(driver, "SELEC id FROM orders");
  await runAndWaitIn(driver);
  await waitForText(driver, testId("diagnosis-text"), "The server could not parse the statement.", "the syntax hint");
  // No retry for a typo, and a syntax error has no next step but the editor.
  assert.deepEqual(await hintButtons(), ["✕"]);

  const { document, authorization } = asked.at(-1);
  assert.equal(authorization, `Bearer ${KEY}`);
  assert.equal(document.state.database_engine, "MariaDB");
  assert.match(document.state.error_message, /You have an error in your SQL syntax/);
  const globalError = await driver.executeScript(
    `return document.querySelector('[data-testid="global-error"]').textContent.trim()`,
  );
  assert.equal(document.state.error_message, globalError);
  await screenshot(driver, "diagnosis-hint");

  await clickUsable(driver, By.css('[data-testid="diagnosis-hint"] button[title="Dismiss"]'));
  await waitGone(driver, hint, "the dismissed hint");
});

test("a missing table offers a retry and the navigator, and a successful run hides the hint", async () => {
  await typeSqlIn(driver, "SELECT * FROM orderz");
  await runAndWaitIn(driver);
  await waitForText(
    driver,
    testId("diagnosis-text"),
    "A table, view or database named in the statement does not exist.",
    "the missing-table hint",
  );
  assert.deepEqual(await hintButtons(), ["Try again", "Browse the database", "✕"]);

  // "Try again" runs the same statement, which fails and is asked about again.
  const before = asked.length;
  await clickUsable(driver, buttonIn("diagnosis-hint", "Try again"), "Try again");
  await driver.wait(() => asked.length > before, BOUND, "the retried failure to be explained");

  await clickUsable(driver, buttonIn("diagnosis-hint", "Browse the database"), "Browse the database");
  const palette = await findUsable(driver, testId("palette"), "the command palette");
  await (await findUsable(palette, By.css("input"), "the palette's box")).sendKeys(Key.ESCAPE);
  await waitGone(driver, testId("palette"), "the closed palette");

  await typeSqlIn(driver, "SELECT COUNT(*) FROM orders");
  await runAndWaitIn(driver);
  await waitGone(driver, hint, "the hint once the run succeeds");
});
