// What the MCP client tests share: the real executable and the seeding
// helper from the debug build, the live test services' settings, a private
// HOME and data folder per test file with saved connections in them, and a
// raw line client for what the official client never sends.
import { spawn, spawnSync } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../..");
const build = process.env.ZC_BUILD_DIR ?? path.join(repo, "build/debug");
export const PROGRAM = process.env.ZC_PROGRAM ?? path.join(build, "src/vozuvivo-ruduru");
const SEED = path.join(build, "tests/mcp_client/seed/zc_mcp_seed");

// The test services' settings: the environment first, then the file that
// scripts/test-services writes.
export function serviceSetting(key) {
  if (process.env[key] !== undefined) return process.env[key];
  const file = path.join(process.env.ZC_STATE_DIR ?? "/tmp/zc-test", "env");
  if (!fs.existsSync(file)) return undefined;
  for (const line of fs.readFileSync(file, "utf8").split("\n")) {
    const at = line.indexOf("=");
    if (at > 0 && line.slice(0, at) === key) return line.slice(at + 1);
  }
  return undefined;
}

// The settings named, or null when one is missing; missing services fail
// under CI, where they must be running.
export function requireSettings(keys) {
  const values = {};
  for (const key of keys) {
    const value = serviceSetting(key);
    if (value === undefined) {
      if (process.env.CI === "true") throw new Error(`test service setting ${key} is missing under CI`);
      return null;
    }
    values[key] = value;
  }
  return values;
}

let counter = 0;
export function uniqueName(what) {
  counter += 1;
  return `mcp-node-${process.pid}-${counter}-${what}`;
}

// A private HOME and data folder; the environment the executable runs in.
export function privateHome() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zc-mcp-client-"));
  for (const sub of ["home", "data", "config"]) fs.mkdirSync(path.join(dir, sub));
  const env = {
    HOME: path.join(dir, "home"),
    XDG_DATA_HOME: path.join(dir, "data"),
    XDG_CONFIG_HOME: path.join(dir, "config"),
    PATH: process.env.PATH,
  };
  const bus = serviceSetting("DBUS_SESSION_BUS_ADDRESS");
  if (bus !== undefined) env.DBUS_SESSION_BUS_ADDRESS = bus;
  // A sanitizer build run with ZC_BUILD_DIR keeps its report settings.
  for (const name of ["ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"]) {
    if (process.env[name] !== undefined) env[name] = process.env[name];
  }
  return { dir, env };
}

// Runs the seeding helper on `document` in `env`'s store.
export function seed(env, document) {
  const run = spawnSync(SEED, [], { input: JSON.stringify(document), env, encoding: "utf8" });
  if (run.status !== 0) throw new Error(`seeding failed: ${run.stderr || run.error}`);
}

export function sqliteRecord(dir, id, name, statements) {
  const file = path.join(dir, `${id}.db`);
  fs.writeFileSync(file, "");
  return { record: { id, name, engine: "Sqlite", path: file }, statements };
}

export function mariadbRecord(settings, id, extra = {}) {
  return {
    id,
    name: id,
    engine: "MariaDb",
    host: "127.0.0.1",
    port: Number(settings.ZC_MARIADB_PORT),
    username: settings.ZC_MARIADB_USER,
    password: settings.ZC_MARIADB_PASSWORD,
    ...extra,
  };
}

// Every RawServer whose process has not closed yet.
const running = new Set();

// Kills every RawServer still running, one that a failed test left behind,
// and settles once each has closed, so that nothing writes in the home the
// file's clean-up then removes.
export async function endRawServers() {
  await Promise.all(
    [...running].map((server) => {
      server.child.kill("SIGKILL");
      return server.exit;
    }),
  );
}

// The executable in --mcp mode driven line by line: what it writes to
// standard output is collected as lines.
export class RawServer {
  constructor(env, args = ["--mcp"]) {
    this.child = spawn(PROGRAM, args, { env, stdio: ["pipe", "pipe", "pipe"] });
    this.lines = [];
    this.waiters = [];
    this.partial = "";
    this.stderr = "";
    this.child.stdout.setEncoding("utf8");
    this.child.stdout.on("data", (chunk) => {
      this.partial += chunk;
      let at;
      while ((at = this.partial.indexOf("\n")) >= 0) {
        this.lines.push(this.partial.slice(0, at));
        this.partial = this.partial.slice(at + 1);
      }
      this.wake();
    });
    this.child.stderr.setEncoding("utf8");
    this.child.stderr.on("data", (chunk) => {
      this.stderr += chunk;
    });
    // "close" comes once the process has ended and its output is read to the
    // end; "exit" may come while lines it wrote are still on their way.
    this.exit = once(this.child, "close").then(([code, signal]) => ({ code, signal }));
    this.ended = false;
    running.add(this);
    this.exit.then(() => {
      running.delete(this);
      this.ended = true;
      this.wake();
    });
  }

  wake() {
    for (const waiter of this.waiters.splice(0)) waiter();
  }

  send(text) {
    this.child.stdin.write(text);
  }

  end(text = "") {
    this.child.stdin.end(text);
  }

  // The next output line, or null when the process ended without one. The
  // bound only ends a wait that would never end: the sanitizer build on a
  // loaded two-processor machine can take many seconds over one reply.
  async nextLine(boundMs = 120000) {
    const until = Date.now() + boundMs;
    while (this.lines.length === 0) {
      if (this.ended) return null;
      if (Date.now() > until) throw new Error(`no output line within ${boundMs} ms`);
      await new Promise((resolve) => {
        this.waiters.push(resolve);
        setTimeout(resolve, 100);
      });
    }
    return this.lines.shift();
  }

  // Sends one line and answers the reply line as written.
  async nextLineAfter(line) {
    this.send(line + "\n");
    return this.nextLine();
  }

  // Sends one line and answers the parsed reply line.
  async ask(line) {
    return JSON.parse(await this.nextLineAfter(line));
  }
}
