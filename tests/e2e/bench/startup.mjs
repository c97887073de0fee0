// Start-up and memory of the shipped program against the floor of this
// machine, measured side by side in one run: a bare GTK 3 window with a
// WebKitGTK 4.1 view (floors/webkit_baseline.c, built here with cc).
//
// Start-up: from exec until the program's page sends its first command, which
// creates the store's folder in a fresh data folder (nothing else writes
// there), against the bare window's first paint. The two alternate, each run
// with a fresh home folder.
// Memory: the proportional set size (PSS) of each process tree (the window
// process and its web processes) once it has settled after that point.
// Both run at a raised priority where allowed, so background work on the
// machine moves them less. Prints each run, the medians and their ratios, and
// the load average.
//
//   node bench/startup.mjs [runs]
// ZC_BENCH_PROGRAM names the program (default: the release build's).
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, watch } from "node:fs";
import { loadavg, setPriority } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { freshHome, homeEnv } from "../tests/program.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../../..");
const PROGRAM = process.env.ZC_BENCH_PROGRAM ?? path.join(repo, "build/release/src/vozuvivo-ruduru");
const STORE_FOLDER = "ZeradEZA Client";
// How long a start may take, and how long memory may take to settle.
const BOUND = 30000;

function buildFloor() {
  const source = path.join(here, "floors/webkit_baseline.c");
  const binary = path.join(repo, "build/bench/webkit_baseline");
  if (!existsSync(binary) || statSync(binary).mtimeMs < statSync(source).mtimeMs) {
    mkdirSync(path.dirname(binary), { recursive: true });
    const flags = execFileSync("pkg-config", ["--cflags", "--libs", "gtk+-3.0", "webkit2gtk-4.1"], { encoding: "utf8" });
    execFileSync("sh", ["-c", `cc -O2 "${source}" -o "${binary}" ${flags}`], { stdio: "inherit" });
  }
  return binary;
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Resolves when `ready(child)` does; the child is killed on the bound.
function launch(binary, args, env, ready) {
  const started = process.hrtime.bigint();
  const child = spawn(binary, args, {
    env: { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: "1", ...env },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  const timer = setTimeout(() => child.kill("SIGKILL"), BOUND);
  const elapsed = ready(child).then(() => Number(process.hrtime.bigint() - started) / 1e6);
  const failed = exited.then((code) => {
    throw new Error(`${path.basename(binary)} ended with ${code} before it was ready`);
  });
  // The web processes outlive the window process for a moment and still
  // write into the home folder, so stopping waits for the whole tree.
  const stop = async () => {
    clearTimeout(timer);
    const members = processTree(child.pid);
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
    await exited;
    const deadline = Date.now() + BOUND;
    while (members.some((pid) => existsSync(`/proc/${pid}`)) && Date.now() < deadline) await pause(50);
  };
  return { child, ready: Promise.race([elapsed, failed]), stop };
}

function printed(child, text) {
  return new Promise((resolve) => {
    let seen = "";
    child.stdout.on("data", (chunk) => {
      seen += chunk.toString();
      if (seen.includes(text)) resolve();
    });
  });
}

// The bare window: ready at its first paint; with `stay` it stays open.
function startFloor(floor, home, stay) {
  const env = { ...homeEnv(home), ...(stay ? { BASELINE_STAY: "1" } : {}) };
  return launch(floor, [], env, (child) => printed(child, "first-paint"));
}

// The program: ready when its first command has created the store's folder.
function startProgram(home) {
  const data = homeEnv(home).XDG_DATA_HOME;
  mkdirSync(data, { recursive: true });
  let watcher;
  const created = new Promise((resolve) => {
    watcher = watch(data, (_event, name) => {
      if (name === STORE_FOLDER) resolve();
    });
  });
  const run = launch(PROGRAM, [], homeEnv(home), () => created);
  run.ready = run.ready.finally(() => watcher.close());
  return run;
}

// Every process below `pid`, itself included (the web processes are children).
function processTree(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // The process ended while the table was read.
    }
  }
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) tree.push(...(children.get(tree[i]) ?? []));
  return tree;
}

function pssKb(pid) {
  let total = 0;
  for (const member of processTree(pid)) {
    try {
      const rollup = readFileSync(`/proc/${member}/smaps_rollup`, "utf8");
      total += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // The process ended while it was read.
    }
  }
  return total;
}

// The tree's PSS once it has settled: ten samples 100 ms apart within 1 % of
// each other, or the last sample when the bound passes first.
async function settledPss(pid) {
  const samples = [];
  const deadline = Date.now() + BOUND;
  while (Date.now() < deadline) {
    samples.push(pssKb(pid));
    const last = samples.slice(-10);
    if (last.length === 10 && Math.max(...last) - Math.min(...last) <= Math.max(...last) * 0.01) break;
    await pause(100);
  }
  return samples[samples.length - 1];
}

async function measure(start, home) {
  const run = start(home);
  try {
    return await run.ready;
  } finally {
    await run.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

async function memory(start, home) {
  const run = start(home);
  try {
    await run.ready;
    return await settledPss(run.child.pid);
  } finally {
    await run.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

if (!existsSync(PROGRAM)) {
  console.error(`no program at ${PROGRAM}: build the release preset or set ZC_BENCH_PROGRAM`);
  process.exit(1);
}
const floor = buildFloor();
// Both run above the background work of a shared machine (other checkouts'
// builds), which otherwise spreads single starts over a factor of two; the
// web processes inherit the priority. Without the right to raise it they run
// as they are.
try {
  setPriority(-10);
} catch {
  console.log("note: running at normal priority (raising it was refused)");
}
const runs = Number(process.argv[2] ?? 9);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const floorStart = (home) => startFloor(floor, home, false);
const floorStay = (home) => startFloor(floor, home, true);

const floorTimes = [];
const programTimes = [];
for (let i = 0; i < runs; i++) {
  // Alternating which goes first spreads the machine's drift over both.
  const order = i % 2 === 0 ? ["floor", "program"] : ["program", "floor"];
  for (const which of order) {
    const home = freshHome(`startup-bench-${which}`);
    if (which === "floor") floorTimes.push(await measure(floorStart, home));
    else programTimes.push(await measure(startProgram, home));
  }
  console.log(
    `run ${i + 1}: bare window ${floorTimes[i].toFixed(1)} ms, program ${programTimes[i].toFixed(1)} ms`,
  );
}

const memoryRuns = Math.max(1, Math.min(3, runs));
const floorPss = [];
const programPss = [];
for (let i = 0; i < memoryRuns; i++) {
  floorPss.push(await memory(floorStay, freshHome("startup-bench-floor")));
  programPss.push(await memory(startProgram, freshHome("startup-bench-program")));
  console.log(
    `memory ${i + 1}: bare window ${(floorPss[i] / 1024).toFixed(1)} MB, program ${(programPss[i] / 1024).toFixed(1)} MB`,
  );
}

const floorMs = median(floorTimes);
const programMs = median(programTimes);
const floorMb = median(floorPss) / 1024;
const programMb = median(programPss) / 1024;
console.log(
  `start-up: bare window first paint ${floorMs.toFixed(1)} ms, program's first command ${programMs.toFixed(1)} ms, ` +
    `ratio ${(programMs / floorMs).toFixed(3)}`,
);
console.log(
  `memory (PSS): bare window ${floorMb.toFixed(1)} MB, program ${programMb.toFixed(1)} MB, ` +
    `ratio ${(programMb / floorMb).toFixed(3)}, difference ${(programMb - floorMb).toFixed(1)} MB`,
);
console.log(`load average: ${loadavg().map((v) => v.toFixed(2)).join(" ")}`);
