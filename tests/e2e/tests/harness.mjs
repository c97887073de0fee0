// Starts WebKitWebDriver and a session on the test host, and offers helpers
// to run the page's command client from the tests.
import { spawn } from "node:child_process";
import { createServer } from "node:net";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import path from "node:path";
import { Builder } from "selenium-webdriver";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../../..");

export const HOST_BINARY =
  process.env.TIRLO_E2E_HOST ?? path.join(repo, "build/debug/tests/e2e/host/tirlo_e2e_host");
// Runs the web driver as the parent of everything the session starts. It is
// the same small program in every build, so the benchmarks, which drive the
// release build, take whichever build has one.
const SUBREAPER =
  process.env.TIRLO_E2E_SUBREAPER ??
  ["debug", "release", "asan"]
    .map((build) => path.join(repo, `build/${build}/tests/e2e/subreaper/tirlo_e2e_subreaper`))
    .find((file) => existsSync(file)) ??
  path.join(repo, "build/debug/tests/e2e/subreaper/tirlo_e2e_subreaper");

// How long any one thing the tests wait for may take: a page to get ready, a
// condition of the interface to come true, an element to become usable. The
// program under test is often the sanitizer build, on a machine as small and
// as busy as two processors under load, where one step can take many times
// what it takes on a quiet workstation; the bound only ends a wait that
// would otherwise never end.
export const BOUND = 60000;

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

// Starts an X server of the session's own and resolves to its display name
// and a `stop` that ends it. Test files run side by side, and windows that
// shared one display would take each other's input focus: a window that
// loses it tells its page so, which closes menus and moves focus rings
// under the test that did not ask for it.
function startDisplay() {
  const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  const ended = new Promise((resolve) => {
    server.once("exit", resolve);
    server.once("error", resolve);
  });
  const stop = async () => {
    if (server.exitCode === null && server.signalCode === null) server.kill("SIGTERM");
    await ended;
  };
  let errors = "";
  server.stderr.on("data", (chunk) => {
    errors += chunk;
  });
  return new Promise((resolve, reject) => {
    let number = "";
    server.stdio[3].on("data", (chunk) => {
      number += chunk;
      if (number.includes("\n")) resolve({ display: `:${number.trim()}`, stop });
    });
    ended.then(() => reject(new Error(`Xvfb ended before it offered a display: ${errors.trim()}`)));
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
// { driver, stop }: `stop` ends the session and settles only once every
// process the session started has ended, the program and the window's web
// processes among them, so that what the test gave the program to write in
// can then be removed. After the program has ended by other means,
// `stop({ quit: false })` only ends the driver and waits for the rest.
export async function startSession({
  binary = HOST_BINARY,
  browserName = "tirlo-e2e-host",
  env = {},
  ready = "Boolean(window.tirloTest)",
} = {}) {
  if (!existsSync(binary)) throw new Error("test host not built: " + binary);
  if (!existsSync(SUBREAPER)) throw new Error("subreaper not built: " + SUBREAPER);
  const port = await freePort();
  const screen = await startDisplay();
  // The subreaper ends once the driver and every process below it have: a
  // program that is killed leaves its web processes running for a moment,
  // and they come to the subreaper, not to this process.
  const server = spawn(SUBREAPER, ["WebKitWebDriver", `--port=${port}`], {
    env: { ...process.env, DISPLAY: screen.display, WEBKIT_DISABLE_COMPOSITING_MODE: "1", ...env },
    stdio: ["ignore", "inherit", "inherit"],
  });
  const treeEnded = new Promise((resolve) => {
    server.once("exit", resolve);
    server.once("error", resolve);
  });
  const url = `http://127.0.0.1:${port}`;
  let driver = null;
  const stop = async ({ quit = true } = {}) => {
    try {
      if (quit) await driver?.quit();
    } finally {
      server.kill("SIGTERM");
      // The display outlives every window on it: a program whose X server
      // went first would end on the lost connection instead of as the test had it.
      try {
        await untilTreeEnds(server.pid, treeEnded);
      } finally {
        await screen.stop();
      }
    }
  };
  try {
    await waitForDriver(url, Date.now() + BOUND);
    driver = await new Builder()
      .usingServer(url)
      .withCapabilities({
        browserName,
        "webkitgtk:browserOptions": { binary, args: ["--automation"] },
      })
      .build();
    await driver.manage().setTimeouts({ script: BOUND, pageLoad: BOUND });
    // The window loads its page by itself; a second load here would leave the
    // first page's long-poll waiting natively, and it would take the next events.
    await driver.wait(() => driver.executeScript(`return ${ready}`), BOUND, "the page did not get ready");
  } catch (error) {
    // A session that never got going must not keep the driver and the
    // program alive behind the failed test.
    await stop().catch(() => {});
    throw error;
  }
  return { driver, stop };
}

// Waits until the subreaper `pid` has ended (`ended` settles then), which it
// does once every process below it has. A process still running after BOUND
// was left behind by the program: it is killed, so that nothing goes on
// writing, and named in the failure.
async function untilTreeEnds(pid, ended) {
  let timer;
  const bound = new Promise((resolve) => {
    timer = setTimeout(resolve, BOUND, "bound");
  });
  const outcome = await Promise.race([ended.then(() => "ended"), bound]);
  clearTimeout(timer);
  if (outcome === "ended") return;
  const left = descendants(pid);
  for (const child of left) {
    try {
      process.kill(child.pid, "SIGKILL");
    } catch {
      // ended meanwhile
    }
  }
  await ended;
  const names = left.map(({ pid, name }) => `${name} (${pid})`).join(", ");
  throw new Error(`still running ${BOUND} ms after the session ended: ${names}`);
}

// A process as /proc lists it: its name, state and parent; null once it is
// gone or when it is not ours to read.
export function processStat(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const close = stat.lastIndexOf(")");
    const [state, parent] = stat.slice(close + 2).split(" ");
    return { pid, name: stat.slice(stat.indexOf("(") + 1, close), state, parent: Number(parent) };
  } catch {
    return null;
  }
}

// Every process running now.
export const processes = () =>
  readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .map((name) => processStat(Number(name)))
    .filter(Boolean);

// The processes below `pid`, its children and theirs.
function descendants(pid) {
  const all = processes();
  const found = [];
  const parents = new Set([pid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const entry of all) {
      if (parents.has(entry.parent) && !parents.has(entry.pid)) {
        parents.add(entry.pid);
        found.push(entry);
        grew = true;
      }
    }
  }
  return found;
}

// Finds the element to act on: waits, up to BOUND, until `locator` finds
// one inside `scope` (the driver, or an element found before) that is
// displayed and enabled, and returns the first such. Tests find what they
// click, type into or wait to see through this, so that a step never
// outruns the page drawing what it acts on, however busy the machine. A
// failure names `what` (by default the locator) and what the page held
// when the wait ended. A locator with a `reveal` step (a row of a list that
// draws only what is in view) has it taken while nothing is found, and with
// the element found before it is returned.
export async function findUsable(scope, locator, what = String(locator)) {
  let seen = "nothing";
  try {
    return await driverOf(scope).wait(async () => {
      let found;
      try {
        found = await scope.findElements(locator);
      } catch (error) {
        if (error.name !== "StaleElementReferenceError") throw error;
        throw new Error("the element it is looked for in has left the page", { cause: error });
      }
      seen = found.length === 0 ? "nothing" : `${found.length} element(s), none displayed`;
      // A list that draws only its rows in view reaches the rest by scrolling.
      if (found.length === 0 && locator.reveal) {
        await locator.reveal(driverOf(scope));
        return false;
      }
      try {
        for (const element of found) {
          if (!(await element.isDisplayed())) continue;
          if (await element.isEnabled()) {
            if (locator.reveal) await locator.reveal(driverOf(scope), element);
            return element;
          }
          seen = `${found.length} element(s), displayed but disabled`;
        }
      } catch (error) {
        // The page drew the element anew while it was being looked at: look again.
        if (error.name !== "StaleElementReferenceError") throw error;
        seen = "an element the page was drawing anew";
      }
      return false;
    }, BOUND);
  } catch (error) {
    throw new Error(`waiting for ${what} to be usable, found ${seen}: ${error.message}`, { cause: error });
  }
}

// Clicks what `locator` finds inside `scope` once it is usable, finding it
// again when the page draws it anew in between.
export async function clickUsable(scope, locator, what = String(locator)) {
  await afresh(driverOf(scope), `click ${what}`, async () => (await findUsable(scope, locator, what)).click());
}

// Runs `step` until it gets through without meeting an element that the
// page drew anew meanwhile, up to BOUND. `step` finds what it works on
// itself, so that each try works on the page as it then stands.
export async function afresh(driver, what, step) {
  await driver.wait(
    async () => {
      try {
        await step();
        return true;
      } catch (error) {
        if (error.name === "StaleElementReferenceError") return false;
        throw error;
      }
    },
    BOUND,
    `waiting to ${what}`,
  );
}

// The driver of `scope`: the driver itself, or the one an element came from.
const driverOf = (scope) => (typeof scope.getDriver === "function" ? scope.getDriver() : scope);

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
