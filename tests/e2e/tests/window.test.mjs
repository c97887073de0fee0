// The framework in the real web view: commands, failures, events and the
// navigation policy, as the page experiences them.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { BOUND, callFromPage, clickUsable, startSession } from "./harness.mjs";

let session;

before(async () => {
  session = await startSession();
});

after(async () => {
  await session?.stop();
});

test("the page calls a command with MessagePack and gets its answer", async () => {
  const answer = await callFromPage(session.driver, "greet", ["web view"]);
  assert.deepEqual(answer, { value: "hello, web view" });
});

test("a failing command arrives as status 500 with its text", async () => {
  const answer = await callFromPage(session.driver, "fail", []);
  assert.equal(answer.status, 500);
  assert.equal(answer.marker, "error");
  assert.equal(answer.error, "command failed: the test command failed");

  const unknown = await callFromPage(session.driver, "no_such_command", []);
  assert.equal(unknown.status, 500);
  assert.equal(unknown.error, "unknown command: no_such_command");
});

test("an emitted event reaches the page through the long-poll", async () => {
  const emitted = await callFromPage(session.driver, "emit", ["ping from native"]);
  assert.deepEqual(emitted, { value: null });
  const { driver } = session;
  const event = await driver.wait(
    () => driver.executeScript("return window.tirloTest.received.find((e) => e.name === 'note') || null"),
    BOUND,
  );
  assert.deepEqual(event, { name: "note", payload: "ping from native" });
});

test("a tray menu click posted through the app handle reaches the page as a tray event", async () => {
  const { driver } = session;
  assert.deepEqual(await callFromPage(driver, "menu_click", ["refresh"]), { value: null });
  const event = await driver.wait(
    () => driver.executeScript("return window.tirloTest.received.find((e) => e.name === 'tray') || null"),
    BOUND,
  );
  assert.deepEqual(event, { name: "tray", payload: "refresh" });
});

test("navigation to a foreign origin and new windows are refused", async () => {
  const { driver } = session;
  // A refused load never finishes; do not wait long for it.
  await driver.manage().setTimeouts({ pageLoad: 2000 });
  try {
    await driver.get("http://127.0.0.1:9/elsewhere");
  } catch {
    // The refused load may be reported as a failed navigation.
  }
  assert.match(await driver.getCurrentUrl(), /^tirlo:\/\/localhost\//);
  assert.equal(await driver.executeScript("return Boolean(window.tirloTest)"), true);

  const before = await driver.getAllWindowHandles();
  await clickUsable(driver, By.id("new-window"));
  // A command round trip later the page is still alone and in place.
  assert.deepEqual(await callFromPage(driver, "greet", ["still here"]), { value: "hello, still here" });
  assert.equal((await driver.getAllWindowHandles()).length, before.length);
});
