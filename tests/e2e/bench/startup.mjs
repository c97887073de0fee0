// Start-up and memory of the shipped program against the floor of this
// machine, measured side by side in one run: a bare GTK 3 window with a
// WebKitGTK 4.1 view (floors/webkit_baseline.c, built here with cc).
//
// Both are measured in WebKit's two compositing modes: its default, as users
// run the program, and with WEBKIT_DISABLE_COMPOSITING_MODE=1, where the page
// is painted without layers. Each mode has its own floor run under the same
// setting (see MODES).
// Start-up: from exec until the program's page sends its first command, which
// creates the store's folder in a fresh data folder (nothing else writes
// there), against the bare window's first paint. The two alternate, each run
// with a fresh home folder.
// Memory: the proportional set size (PSS) of each process tree once it has
// settled after that point, with each process's share: the window process,
// the web process and the network process (any other helper WebKit starts is
// counted apart).
// Both run at a raised priority where allowed, so background work on the
// machine moves them less. Prints each run, the medians and their ratios, and
// the load average.
//
//   node bench/startup.mjs [runs] [memory runs]
// ZC_BENCH_PROGRAM names the program (default: the release build's).
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, watch } from "node:fs";
import { loadavg, setPriority } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { freshHome, homeEnv } from "../tests/program.mjs";
import { hasGpuDevice } from "./painter.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../../..");
const PROGRAM = process.env.ZC_BENCH_PROGRAM ?? path.join(repo, "build/release/src/vozuvivo-ruduru");
const STORE_FOLDER = "ZeradEZA Client";
// How long a start may take, and how long memory may take to settle.
const BOUND = 30000;

// The compositing modes, each with the settings of the program and of its
// floor; the default one removes a setting the caller's environment may carry
// (the end-to-end tests set it). Where the program paints on the CPU, a third
// mode gives the bare window the same painting, so the figure shows what the
// program costs beyond the choice of painter.
const DEFAULT = { WEBKIT_DISABLE_COMPOSITING_MODE: undefined };
const MODES = [
  { name: "default compositing", program: DEFAULT, floor: DEFAULT },
  ...(hasGpuDevice()
    ? []
    : [
        {
          name: "default compositing, both painting on the CPU",
          program: DEFAULT,
          floor: { ...DEFAULT, WEBKIT_SKIA_ENABLE_CPU_RENDERING: "1" },
        },
      ]),
  {
    name: "compositing disabled",
    program: { WEBKIT_DISABLE_COMPOSITING_MODE: "1" },
    floor: { WEBKIT_DISABLE_COMPOSITING_MODE: "1" },
  },
];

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

function environment(...parts) {
  const env = { ...process.env };
  for (const part of parts) {
    for (const [key, value] of Object.entries(part)) {
      if (value === undefined) delete env[key];
      else env[key] = value;
    }
  }
  return env;
}

// Resolves when `ready(child)` does; the child is killed on the bound.
function launch(binary, args, env, ready) {
  const started = process.hrtime.bigint();
  const child = spawn(binary, args, { env, stdio: ["ignore", "pipe", "inherit"] });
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
function startFloor(floor, mode, home, stay) {
  const env = environment(homeEnv(home), mode.floor, stay ? { BASELINE_STAY: "1" } : {});
  return launch(floor, [], env, (child) => printed(child, "first-paint"));
}

// The program: ready when its first command has created the store's folder.
function startProgram(mode, home) {
  const data = homeEnv(home).XDG_DATA_HOME;
  mkdirSync(data, { recursive: true });
  let watcher;
  const created = new Promise((resolve) => {
    watcher = watch(data, (_event, name) => {
      if (name === STORE_FOLDER) resolve();
    });
  });
  const run = launch(PROGRAM, [], environment(homeEnv(home), mode.program), () => created);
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

// Which share of the tree a process is: the window process at its root,
// WebKit's helpers by the names they give themselves.
function role(pid, root) {
  if (pid === root) return "window";
  let name = "";
  try {
    name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "other";
  }
  if (name.startsWith("WebKitWebProces")) return "web";
  if (name.startsWith("WebKitNetworkPr")) return "network";
  return "other";
}

const ROLES = ["window", "web", "network", "other"];

// The tree's PSS in kB, in total and by role.
function pssKb(pid) {
  const shares = { total: 0, window: 0, web: 0, network: 0, other: 0 };
  for (const member of processTree(pid)) {
    try {
      const rollup = readFileSync(`/proc/${member}/smaps_rollup`, "utf8");
      const kb = Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
      shares.total += kb;
      shares[role(member, pid)] += kb;
    } catch {
      // The process ended while it was read.
    }
  }
  return shares;
}

// The tree's PSS once it has settled: ten samples 100 ms apart within 1 % of
// each other, or the last sample when the bound passes first.
async function settledPss(pid) {
  const samples = [];
  const deadline = Date.now() + BOUND;
  while (Date.now() < deadline) {
    samples.push(pssKb(pid));
    const last = samples.slice(-10).map((sample) => sample.total);
    if (last.length === 10 && Math.max(...last) - Math.min(...last) <= Math.max(...last) * 0.01) break;
    await pause(100);
  }
  return samples[samples.length - 1];
}

async function measure(run, home) {
  try {
    return await run.ready;
  } finally {
    await run.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

async function memory(run, home) {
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
const memoryRuns = Number(process.argv[3] ?? Math.max(1, Math.min(5, runs)));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mb = (kb) => (kb / 1024).toFixed(1);

const times = MODES.map(() => ({ floor: [], program: [] }));
for (let i = 0; i < runs; i++) {
  const line = [];
  for (const [m, mode] of MODES.entries()) {
    // Alternating which goes first spreads the machine's drift over both.
    const order = (i + m) % 2 === 0 ? ["floor", "program"] : ["program", "floor"];
    for (const which of order) {
      const home = freshHome(`startup-bench-${which}`);
      const run = which === "floor" ? startFloor(floor, mode, home, false) : startProgram(mode, home);
      times[m][which].push(await measure(run, home));
    }
    line.push(`${mode.name}: bare window ${times[m].floor[i].toFixed(1)} ms, program ${times[m].program[i].toFixed(1)} ms`);
  }
  console.log(`run ${i + 1}: ${line.join("; ")}`);
}

const sizes = MODES.map(() => ({ floor: [], program: [] }));
for (let i = 0; i < memoryRuns; i++) {
  for (const [m, mode] of MODES.entries()) {
    const order = (i + m) % 2 === 0 ? ["floor", "program"] : ["program", "floor"];
    for (const which of order) {
      const home = freshHome(`startup-bench-${which}`);
      const run = which === "floor" ? startFloor(floor, mode, home, true) : startProgram(mode, home);
      sizes[m][which].push(await memory(run, home));
    }
    const shares = (sample) => ROLES.filter((r) => sample[r] > 0).map((r) => `${r} ${mb(sample[r])}`).join(", ");
    const [bare, program] = [sizes[m].floor[i], sizes[m].program[i]];
    console.log(
      `memory ${i + 1}, ${mode.name}: bare window ${mb(bare.total)} MB (${shares(bare)}), ` +
        `program ${mb(program.total)} MB (${shares(program)})`,
    );
  }
}

for (const [m, mode] of MODES.entries()) {
  const floorMs = median(times[m].floor);
  const programMs = median(times[m].program);
  console.log(
    `${mode.name}, start-up: bare window first paint ${floorMs.toFixed(1)} ms, ` +
      `program's first command ${programMs.toFixed(1)} ms, ratio ${(programMs / floorMs).toFixed(3)}`,
  );
  const of = (which, key) => median(sizes[m][which].map((sample) => sample[key]));
  const floorKb = of("floor", "total");
  const programKb = of("program", "total");
  console.log(
    `${mode.name}, memory (PSS): bare window ${mb(floorKb)} MB, program ${mb(programKb)} MB, ` +
      `ratio ${(programKb / floorKb).toFixed(3)}, difference ${mb(programKb - floorKb)} MB`,
  );
  for (const share of ROLES) {
    const floorShare = of("floor", share);
    const programShare = of("program", share);
    if (floorShare === 0 && programShare === 0) continue;
    console.log(
      `  ${share} process: bare window ${mb(floorShare)} MB, program ${mb(programShare)} MB, ` +
        `difference ${mb(programShare - floorShare)} MB`,
    );
  }
}
console.log(`load average: ${loadavg().map((v) => v.toFixed(2)).join(" ")}`);
