// The update banner, the update checks and the about box in the real
// program. Updates come from the update tests' loopback server, run as a
// program, serving a manifest and a package signed with a key made for this
// run. The package is no archive, so the automatic install is refused after
// the download and the flow falls back to downloading it and opening it with
// the desktop's handler, here a script on PATH that notes what it was asked
// to open.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { createHash, generateKeyPairSync, sign } from "node:crypto";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { By, Key } from "selenium-webdriver";
import {
  BOUND,
  buttonIn,
  clickUsable,
  FAKE_UPDATE_SERVER,
  findUsable,
  programForFile,
  screenshot,
  startFake,
  testId,
  textsOf,
  waitForPage,
  waitForText,
  waitGone,
} from "./program.mjs";

const PACKAGE = "zeradeza-client-0.13.0-linux-x86_64.tar.gz";
const { publicKey, privateKey } = generateKeyPairSync("ed25519");
// The raw 32 bytes of the public key as standard Base64.
const PUBLIC_KEY = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url").toString("base64");

const program = programForFile("update");
const { home } = program;
const files = path.join(home, "served");
const opened = path.join(home, "opened.txt");
let driver;
let server;

function manifest(version, body) {
  return {
    version,
    files: [
      { name: "zeradeza-client-0.13.0-macos-arm64.tar.gz", size: 10, sha256: "00", signature: "" },
      {
        name: PACKAGE,
        size: body.length,
        sha256: createHash("sha256").update(body).digest("hex"),
        signature: sign(null, body, privateKey).toString("base64"),
      },
    ],
  };
}

// Serves `document` as the manifest from now on.
async function publish(document) {
  const file = path.join(files, `manifest-${document.version}.json`);
  writeFileSync(file, JSON.stringify(document));
  const from = server.lines.length;
  server.send(`serve /downloads/sql-client/manifest.json ${file}`);
  await server.waitForLine((line) => line === "ok", "the served manifest", from);
}

before(async () => {
  const bin = path.join(home, "bin");
  server = await startFake(FAKE_UPDATE_SERVER);
  driver = await program.start({
    env: {
      ZC_E2E_UPDATE_BASE: server.base,
      ZC_E2E_UPDATE_KEY: PUBLIC_KEY,
      PATH: `${bin}:${process.env.PATH}`,
      TMPDIR: path.join(home, "tmp"),
    },
    prepare: async () => {
      mkdirSync(files);
      // The package's bytes: checked and signed, but not an archive.
      const body = Buffer.from("not a gzip archive\n");
      writeFileSync(path.join(files, PACKAGE), body);

      mkdirSync(bin);
      writeFileSync(path.join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
      chmodSync(path.join(bin, "xdg-open"), 0o755);

      mkdirSync(path.join(home, "tmp"));
      server.send(`serve /downloads/sql-client/${PACKAGE} ${path.join(files, PACKAGE)}`);
      await server.waitForLine((line) => line === "ok", "the served package");
      await publish(manifest("0.13.0", body));
    },
  });
});

after(() => program.end(() => server?.stop()));

const banner = testId("update-banner");

async function paletteRun(label) {
  await driver.actions().keyDown(Key.CONTROL).sendKeys("k").keyUp(Key.CONTROL).perform();
  const input = await findUsable(driver, By.css('[data-testid="palette"] input'), "the palette");
  await input.sendKeys(label, Key.ENTER);
  await waitGone(driver, testId("palette"), "the closed palette");
}

test("the quiet check at start-up shows the banner with what was verified", async () => {
  await waitForText(
    driver,
    banner,
    "⬆ ZeradEZA Client v0.13.0 is available (you have v0.12.0) · Signed release Update & restart Later",
    "the update banner",
  );
  await screenshot(driver, "update-banner");
  assert.deepEqual(await textsOf(driver, testId("status")), ["Ready."]);
});

test("Later hides the banner, and checking again shows it again", async () => {
  await clickUsable(driver, buttonIn("update-banner", "Later"), "Later");
  await waitGone(driver, banner, "the put-off banner");
  await paletteRun("Check for updates");
  await findUsable(driver, banner, "the banner after the check");
});

test("a refused install downloads the package, opens it and says where it is", async () => {
  await clickUsable(driver, buttonIn("update-banner", "Update & restart"), "Update & restart");
  const saved = path.join(home, "Downloads", PACKAGE);
  await waitForText(driver, testId("status"), `Downloaded to ${saved}.`, "the downloaded package");
  // The program starts the opener and goes on without waiting for it.
  const openedText = () => (existsSync(opened) ? readFileSync(opened, "utf8") : "");
  await driver.wait(() => openedText().endsWith("\n"), BOUND, "the package handed to the desktop's opener");
  assert.deepEqual(openedText().split("\n").filter(Boolean), [saved]);
  assert.ok(existsSync(saved));
  // The failed install never reached the global error.
  assert.equal((await driver.findElements(testId("global-error"))).length, 0);
  await waitForText(driver, banner, /Update & restart Later$/, "the banner ready again");
});

test("with nothing newer, the asked-for check says so and hides the banner", async () => {
  await publish({ version: "0.12.0", files: [] });
  await paletteRun("Check for updates");
  await waitForText(driver, testId("status"), "You're up to date — v0.12.0 is the latest.");
  await waitGone(driver, banner, "the banner");
});

test("the about box names the program, its version and system, and closes on the veil", async () => {
  await clickUsable(driver, By.css('.toolbar button[title="About ZeradEZA Client"]'));
  const about = await findUsable(driver, testId("about-dialog"), "the about box");
  await waitForText(driver, testId("about-version"), "Version 0.12.0");
  assert.match(await about.getText(), /ZeradEZA Client[\s\S]*The native desktop client for ZeradEZA Server/);
  await waitForPage(
    driver,
    `document.querySelector('[data-testid="about-dialog"] .os').textContent.trim() !== ""`,
    "the operating system",
  );
  await screenshot(driver, "about-box");
  // A click inside the box keeps it; one on the veil closes it.
  await about.click();
  assert.equal((await driver.findElements(testId("about-dialog"))).length, 1);
  await driver.actions().move({ x: 20, y: 20 }).click().perform();
  await waitGone(driver, testId("about-dialog"), "the about box");
});
