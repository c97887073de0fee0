// Starts WebKitWebDriver and a session on the test host, and offers helpers
// to run the page's command client from the tests.
import { spawn } from "node:child_process";
import { createServer } from "node:net";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";
import path from "node:path";
import { Builder } from "selenium-webdriver";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../../..");

export const HOST_BINARY =
  process.env.TIRLO_E2E_HOST ?? path.join(repo, "build/debug/tests/e2e/host/tirlo_e2e_host");

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForDriver(url, deadline) {
  while (Date.now() < deadline) {
    try {
      const response = await fetch(url + "/status");
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error("WebKitWebDriver did not start at " + url);
}

// Opens a session on `binary` (the framework's test host by default), which
// must allow automation under `browserName`; `env` is added to the
// environment of the driver and so of the program it starts, and `ready` is
// a page expression that holds once the page can be driven. Returns
// { driver, stop }.
export async function startSession({
  binary = HOST_BINARY,
  browserName = "tirlo-e2e-host",
  env = {},
  ready = "Boolean(window.tirloTest)",
} = {}) {
  if (!existsSync(binary)) throw new Error("test host not built: " + binary);
  const port = await freePort();
  const server = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: "1", ...env },
    stdio: ["ignore", "inherit", "inherit"],
  });
  const url = `http://127.0.0.1:${port}`;
  let driver = null;
  const stop = async () => {
    try {
      await driver?.quit();
    } finally {
      server.kill("SIGTERM");
    }
  };
  try {
    await waitForDriver(url, Date.now() + 20000);
    driver = await new Builder()
      .usingServer(url)
      .withCapabilities({
        browserName,
        "webkitgtk:browserOptions": { binary, args: ["--automation"] },
      })
      .build();
    await driver.manage().setTimeouts({ script: 15000, pageLoad: 15000 });
    // The window loads its page by itself; a second load here would leave the
    // first page's long-poll waiting natively, and it would take the next events.
    await driver.wait(() => driver.executeScript(`return ${ready}`), 15000, "the page did not get ready");
  } catch (error) {
    // A session that never got going must not keep the driver and the
    // program alive behind the failed test.
    await stop().catch(() => {});
    throw error;
  }
  return { driver, stop };
}

// Runs a command from the page: { value } or { error, status, marker }.
export function callFromPage(driver, name, args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.tirloTest.call(arguments[0], arguments[1]).then(
       (value) => done({ value }),
       (error) => done({ error: error.message, status: error.status, marker: error.marker }));`,
    name,
    args,
  );
}
