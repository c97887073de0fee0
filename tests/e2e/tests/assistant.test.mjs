// The assistant and its settings in the real program. The AI provider is the
// loopback fake of the C++ tests, run as a program that echoes every request
// it receives and holds its streamed answer before the first SQL block's
// closing fence until the test lets it go. The keys are stored through the
// settings dialog into the test keyring under the program's fixed accounts,
// held for this file alone.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { realpathSync } from "node:fs";
import { By, Key } from "selenium-webdriver";
import {
  addMariaDbConnection,
  button,
  clickUsable,
  connectTo,
  editorText,
  FAKE_AI_SERVER,
  findUsable,
  holdFixedAccounts,
  keychainAccount,
  PROGRAM_BINARY,
  programForFile,
  screenshot,
  serviceSetting,
  startFake,
  testId,
  textsOf,
  typeInto,
  waitForPage,
  waitForText,
  waitGone,
} from "./program.mjs";

const database = `e2e_ai_${process.pid}`;
const ACCOUNTS = ["ai.anthropic.api-key", "ai.nimbrel.api-key"].map(keychainAccount);

const program = programForFile("assistant", {
  databases: [database],
  sql: `CREATE TABLE ${database}.orders (id INT PRIMARY KEY, total INT);
        INSERT INTO ${database}.orders VALUES (1, 10), (2, NULL), (3, 30);`,
});
let driver;
let lock;
let provider;

function clearAccounts() {
  for (const account of ACCOUNTS) {
    try {
      execFileSync("secret-tool", ["clear", ...account], { stdio: "ignore" });
    } catch {
      // Nothing was stored under it.
    }
  }
}

before(async (t) => {
  if (!serviceSetting(t, "ZC_KEYRING_HOME") || !serviceSetting(t, "ZC_MARIADB_SOCKET_3306")) return;
  lock = await holdFixedAccounts();
  clearAccounts();
  provider = await startFake(FAKE_AI_SERVER, ["--echo-requests"]);
  driver = await program.start({ env: { ZC_E2E_API_BASE: provider.base } });
  await addMariaDbConnection(driver, { name: "Maria ai", database });
});

after(() =>
  program.end(() => {
    provider?.stop();
    if (lock) {
      clearAccounts();
      lock.release();
    }
  }),
);

const settings = testId("settings-dialog");
const panel = testId("ai-panel");
const inSettings = (css) => By.css(`[data-testid="settings-dialog"] ${css}`);
const status = () => waitForText.bind(null, driver, testId("status"));

async function pressMod(key) {
  await driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();
}

async function openSection(label, testid) {
  await clickUsable(await findUsable(driver, settings), button(label));
  return findUsable(driver, testId(testid), `the ${label} section`);
}

const value = async (locator) => (await findUsable(driver, locator)).getAttribute("value");

// The provider list's option texts.
const providerOptions = () =>
  driver.executeScript(`return Array.from(document.querySelectorAll("#ai-provider option"), (o) => o.textContent)`);

test("the AI settings open from the keyboard straight after start, store a key and fetch the models", async () => {
  await pressMod(",");
  await findUsable(driver, testId("settings-general"), "the General section");
  await openSection("AI Assistant", "settings-ai");
  const keyBox = await findUsable(driver, inSettings('[data-testid="ai-key"] input'), "the key box");
  assert.equal(await keyBox.getAttribute("placeholder"), "sk-ant-");
  assert.deepEqual(await providerOptions(), ["Anthropic — Claude", "OpenAI", "Google Gemini"]);

  // A key of another form is refused and stays in the box.
  await typeInto(keyBox, "not-a-key");
  await clickUsable(await findUsable(driver, inSettings('[data-testid="ai-key"]')), button("Save"));
  await waitForText(driver, testId("global-error"), /does not look like an Anthropic API key — they start with `sk-ant-`/);
  assert.equal(await keyBox.getAttribute("value"), "not-a-key");

  await typeInto(keyBox, "sk-ant-e2e-key");
  await keyBox.sendKeys(Key.ENTER);
  await waitForText(driver, inSettings('[data-testid="ai-key"]'), /^✓ stored in the OS keychain Remove$/, "the stored key");
  await status()("API key stored in the keychain.");
  assert.deepEqual(await providerOptions(), ["Anthropic — Claude ✓", "OpenAI", "Google Gemini"]);
  assert.deepEqual((await textsOf(driver, testId("global-error"))).length, 0);

  await clickUsable(driver, inSettings('button[title="Ask the provider which models this key can reach"]'));
  await status()("2 models available.");
  const suggested = await driver.executeScript(
    `return Array.from(document.querySelectorAll("#ai-model-names option"), (o) => o.value)`,
  );
  assert.deepEqual(suggested, ["claude-opus-5", "claude-sonnet-5"]);
});

test("AI, error-help and theme settings are saved at once and read back after a reload", async () => {
  const model = await findUsable(driver, By.id("ai-model"), "the model box");
  await typeInto(model, "  sql-answer  ");
  await model.sendKeys(Key.TAB);
  await waitForPage(driver, `document.getElementById("ai-model").value === "sql-answer"`, "the trimmed model");
  await status()("Settings saved.");

  // The store holds the reply size between 256 and 32000; the box shows what it holds.
  const tokens = await findUsable(driver, By.id("ai-max-tokens"), "the reply size box");
  for (const [typed, held] of [
    ["100", "256"],
    ["40000", "32000"],
    ["1024", "1024"],
  ]) {
    await typeInto(tokens, typed);
    await tokens.sendKeys(Key.TAB);
    await waitForPage(driver, `document.getElementById("ai-max-tokens").value === ${JSON.stringify(held)}`, `${held} tokens`);
  }

  const errors = await openSection("Error help", "settings-errors");
  const explain = await findUsable(errors, By.css('input[type="checkbox"]'), "the explain box");
  assert.equal(await explain.isSelected(), true);
  await explain.click();
  const nimbrelBox = await findUsable(errors, By.css('[data-testid="nimbrel-key"] input'), "the Nimbrel key box");
  assert.equal(await nimbrelBox.getAttribute("placeholder"), "Nimbrel key");
  await typeInto(nimbrelBox, "  nimbrel-e2e  ");
  await nimbrelBox.sendKeys(Key.ENTER);
  await waitForText(driver, inSettings('[data-testid="nimbrel-key"]'), /^✓ stored in the keychain Remove$/, "the stored Nimbrel key");
  assert.equal(execFileSync("secret-tool", ["lookup", ...ACCOUNTS[1]], { encoding: "utf8" }), "nimbrel-e2e");
  await clickUsable(await findUsable(driver, inSettings('[data-testid="nimbrel-key"]')), button("Remove"));
  await status()("Nimbrel key removed.");
  await findUsable(driver, inSettings('[data-testid="nimbrel-key"] input'), "the empty Nimbrel key box");

  await openSection("General", "settings-general");
  await clickUsable(driver, inSettings('input[value="light"]'));
  await waitForPage(driver, `document.documentElement.dataset.theme === "light"`, "the light theme");
  await waitForText(driver, By.css(".toolbar .theme"), "theme: light");
  await openSection("AI Assistant", "settings-ai");
  await screenshot(driver, "settings-ai-light");
  await openSection("General", "settings-general");
  await clickUsable(driver, inSettings('input[value="dark"]'));
  await waitForPage(driver, `document.documentElement.dataset.theme === undefined`, "the dark theme");
  await openSection("AI Assistant", "settings-ai");
  await screenshot(driver, "settings-ai-dark");

  await driver.navigate().refresh();
  await findUsable(driver, testId("sidebar"), "the reloaded page");
  await pressMod(",");
  await openSection("AI Assistant", "settings-ai");
  await waitForPage(driver, `document.getElementById("ai-model")?.value === "sql-answer"`, "the stored model");
  assert.equal(await value(By.id("ai-max-tokens")), "1024");
  await waitForText(driver, inSettings('[data-testid="ai-key"]'), /^✓ stored in the OS keychain/, "the stored key");
  const reloadedErrors = await openSection("Error help", "settings-errors");
  assert.equal(await (await findUsable(reloadedErrors, By.css('input[type="checkbox"]'))).isSelected(), false);
  await clickUsable(await findUsable(driver, settings), button("Close"));
  await waitGone(driver, settings, "the settings dialog");

  // The reload left no connection open; open it again for the assistant.
  await connectTo(driver, "Maria ai", database);
});

// The texts of the SQL blocks' heads and bodies, in order.
const sqlBlocks = () =>
  driver.executeScript(
    `return Array.from(document.querySelectorAll('[data-testid="ai-sql"]'), (block) => ({
       head: block.querySelector(".sql-head").textContent.replace(/\\s+/g, " ").trim(),
       body: block.querySelector("pre").textContent,
     }))`,
  );

test("a question streams into the panel, and a finished SQL block is inserted into the editor and run", async () => {
  await clickUsable(driver, By.css('.toolbar button[title="AI Assistant (⌘I)"]'));
  await findUsable(driver, panel, "the assistant panel");
  const chips = await textsOf(driver, By.css('[data-testid="ai-context"] .chip'));
  assert.deepEqual(chips, ["conn : Maria ai", `db : ${database}`]);

  const asked = provider.lines.length;
  const input = await findUsable(driver, testId("ai-input"), "the question box");
  await input.sendKeys("How many orders are there?", Key.chord(Key.CONTROL, Key.ENTER));
  await waitForText(driver, testId("ai-send"), "Thinking…");
  assert.equal(await input.getAttribute("value"), "");

  // Held before the closing fence: the block is still being written and offers nothing to run.
  await waitForPage(driver, `document.querySelector('[data-testid="ai-sql"] pre')?.textContent.includes("FROM orders;")`, "the partial block");
  assert.deepEqual(await sqlBlocks(), [{ head: "SQL writing…", body: "SELECT COUNT(*) AS n FROM orders;" }]);
  assert.equal((await driver.findElements(testId("ai-caret"))).length, 1);
  await screenshot(driver, "ai-streaming");

  const request = JSON.parse(
    (await provider.waitForLine((l) => l.startsWith("request ") && l.includes('"/v1/messages"'), "the chat request", asked)).slice(8),
  );
  const body = JSON.parse(request.body);
  assert.equal(body.model, "sql-answer");
  assert.equal(body.max_tokens, 1024);
  const system = body.system[0].text;
  assert.match(system, /Engine: MariaDB\. Write SQL in that dialect\./);
  assert.ok(system.includes(`Current database: ${database}.`), system);
  assert.ok(system.includes("  orders: id, total\n"), system);
  assert.equal(body.messages.length, 1);
  assert.match(body.messages[0].content, /^How many orders are there\?\n\n\[The user wants SQL written\./);

  provider.send("open");
  await waitForText(driver, testId("ai-tokens"), "42 in / 17 out");
  assert.deepEqual(await sqlBlocks(), [
    { head: "SQL copy insert ▸ run", body: "SELECT COUNT(*) AS n FROM orders;" },
    { head: "SQL writes copy insert ▸ run", body: "DELETE FROM orders WHERE total IS NULL;" },
  ]);
  assert.deepEqual(await textsOf(driver, By.css('[data-testid="ai-answer"] .prose')), [
    "Count the orders:",
    "And to clear unpaid ones:",
  ]);
  await waitForText(driver, testId("ai-send"), "Send ⌘↵");
  await screenshot(driver, "ai-answer-dark");
  await clickUsable(driver, By.css(".toolbar .theme"));
  await clickUsable(driver, By.css(".toolbar .theme"));
  await waitForPage(driver, `document.documentElement.dataset.theme === "light"`, "the light theme");
  await screenshot(driver, "ai-answer-light");
  await clickUsable(driver, By.css(".toolbar .theme"));

  const first = (label) => By.xpath(`(//*[@data-testid="ai-sql"])[1]//button[normalize-space()="${label}"]`);
  await clickUsable(driver, first("insert"), "insert on the first block");
  await status()("Opened in a new query tab — ⌘↵ to run it.");
  await waitForPage(driver, `${editorText()} === "SELECT COUNT(*) AS n FROM orders;"`, "the inserted statement");
  await waitForText(driver, By.css('.tabbar .tab.active .title'), "AI query", "the AI query tab");

  await clickUsable(driver, first("▸ run"), "run on the first block");
  await findUsable(driver, testId("result-grid"), "the result of the run");
  const cells = await driver.executeScript(
    `return Array.from(document.querySelectorAll('[data-testid="result-grid"] tbody tr:not(.spacer):not(.new) td'), (td) => td.textContent.trim())`,
  );
  assert.ok(cells.includes("3"), `the count 3 in ${JSON.stringify(cells)}`);
  const titles = await textsOf(driver, By.css(".tabbar .tab .title"));
  assert.deepEqual(titles.filter((t) => t === "AI query").length, 2, `two AI query tabs in ${JSON.stringify(titles)}`);
});

test("with the key removed, a question stays in the box and the AI settings open with the reason", async () => {
  await clickUsable(driver, By.css('[data-testid="ai-panel"] button[title="AI settings (⌘,)"]'));
  await findUsable(driver, testId("settings-ai"), "the AI section");
  await findUsable(driver, inSettings('[data-testid="ai-key"]'), "the key row");
  await clickUsable(await findUsable(driver, inSettings('[data-testid="ai-key"]')), button("Remove"));
  await status()("API key removed.");
  await findUsable(driver, inSettings('[data-testid="ai-key"] input'), "the empty key box");
  await pressMod(",");
  await waitGone(driver, settings, "the settings dialog");

  await clickUsable(driver, By.css('[data-testid="ai-panel"] button[title="New conversation"]'));
  await waitForText(driver, By.css('[data-testid="ai-conversation"] .nokey'), "No Anthropic API key yet. Add one in Settings");
  const input = await findUsable(driver, testId("ai-input"), "the question box");
  await input.sendKeys("Anything?", Key.chord(Key.CONTROL, Key.ENTER));
  await waitForText(driver, testId("global-error"), "No Anthropic — Claude API key set — add one in Settings (⌘,) → AI.");
  await findUsable(driver, testId("settings-ai"), "the AI section");
  assert.equal(await input.getAttribute("value"), "Anything?");
  assert.equal((await driver.findElements(testId("ai-user"))).length, 0);
  await pressMod(",");
  await waitGone(driver, settings, "the settings dialog");
});

const agentRows = By.css('[data-testid="agent-connections"] label');
// The box that shares the `n`th connection listed, counted from 1.
const shareBox = (n) => By.xpath(`(//*[@data-testid="agent-connections"]//input)[${n}]`);

test("connections shared with agents and the row cap are stored, and the snippets name this program", async () => {
  await addMariaDbConnection(driver, { name: "Maria live", database, environment: "Prod" });
  await pressMod(",");
  await openSection("Agents (MCP)", "settings-agents");
  await waitForText(driver, agentRows, "Maria ai Dev", "the Dev connection");
  assert.deepEqual(await textsOf(driver, agentRows), ["Maria ai Dev", "Maria live Prod"]);

  await clickUsable(driver, shareBox(2), "the box of Maria live");
  await waitForText(driver, agentRows, "Maria live Prod production data is readable by the agent");
  await clickUsable(driver, shareBox(1), "the box of Maria ai");
  await waitForPage(driver, `document.querySelectorAll('[data-testid="agent-connections"] input:checked').length === 2`, "both shared");

  // The store holds the cap between 1 and 1000; 0 is sent as 1.
  const rows = await findUsable(driver, By.id("agent-rows"), "the row cap box");
  assert.equal(await rows.getAttribute("value"), "100");
  for (const [typed, held] of [
    ["0", "1"],
    ["5000", "1000"],
    ["250", "250"],
  ]) {
    await typeInto(rows, typed);
    await rows.sendKeys(Key.TAB);
    await waitForPage(driver, `document.getElementById("agent-rows").value === ${JSON.stringify(held)}`, `${held} rows`);
  }

  const executable = realpathSync(PROGRAM_BINARY);
  await waitForText(driver, testId("mcp-command"), `claude mcp add tirlosql -- "${executable}" --mcp`);
  const json = JSON.parse((await textsOf(driver, testId("mcp-json")))[0]);
  assert.deepEqual(json, { mcpServers: { zeradeza: { command: executable, args: ["--mcp"] } } });
  // The label reads "Copied" for a moment only, so the page itself keeps
  // each label the button shows for the test to read at its own pace.
  const copyButton = By.css('[data-testid="settings-agents"] .snippet-head button');
  const copyCommand = await findUsable(driver, copyButton, "the command's Copy button");
  await driver.executeScript(
    `const button = arguments[0];
     window.e2eLabels = [];
     new MutationObserver(() => window.e2eLabels.push(button.textContent.trim()))
       .observe(button, { childList: true, characterData: true, subtree: true });`,
    copyCommand,
  );
  await copyCommand.click();
  await waitForPage(driver, `window.e2eLabels.includes("Copied")`, "the label Copied");
  await waitForText(driver, copyButton, /^Copy$/, "the label back");
  await screenshot(driver, "settings-agents");

  await driver.navigate().refresh();
  await findUsable(driver, testId("sidebar"), "the reloaded page");
  await pressMod(",");
  await openSection("Agents (MCP)", "settings-agents");
  await waitForPage(driver, `document.getElementById("agent-rows")?.value === "250"`, "the stored row cap");
  await waitForPage(driver, `document.querySelectorAll('[data-testid="agent-connections"] input:checked').length === 2`, "both still shared");

  await clickUsable(driver, shareBox(2), "the box of Maria live");
  await waitForPage(driver, `!document.querySelector('[data-testid="agent-connections"]').textContent.includes("production data")`, "the warning gone");
  await pressMod(",");
  await waitGone(driver, settings, "the settings dialog");
});
