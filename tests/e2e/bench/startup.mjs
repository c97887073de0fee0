// Measures the time from starting the program to an interactive main window
// that lists the saved connections: the program (as the end-to-end tests
// run it) gets a home folder with a few saved connections, the page reports
// once the sidebar has painted them, and the program prints "ready" (with the
// page's own time since its navigation started) and ends.
// Prints each run, the median and the load average.
//
//   node bench/startup.mjs [runs]
import { spawn } from "node:child_process";
import { rmSync } from "node:fs";
import { loadavg } from "node:os";
import { encode } from "@msgpack/msgpack";
import { PROGRAM_BINARY, freshHome, homeEnv, startProgram } from "../tests/program.mjs";

const SAVED = 5;

// Saves the connections through the program's own command, from its page.
async function seed(home) {
  const { driver, stop } = await startProgram(home);
  try {
    for (let i = 0; i < SAVED; i++) {
      const config = {
        id: `bench-${i}`,
        name: `Bench ${i}`,
        host: "127.0.0.1",
        port: i % 2 ? 3306 : 0,
        username: "",
        password: "",
        database: "",
        environment: ["Dev", "Staging", "Prod"][i % 3],
        read_only: false,
        require_tls: false,
        color: "",
        engine: i % 2 ? "MariaDb" : "Sqlite",
        path: `/tmp/bench-${i}.sqlite`,
        ssh_enabled: false,
        ssh_host: "",
        ssh_port: 0,
        ssh_username: "",
        ssh_key_path: "",
        statement_timeout_secs: 0,
      };
      const status = await driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         fetch("/__cmd/save_connection", {
           method: "POST",
           headers: { "content-type": "application/msgpack" },
           body: new Uint8Array(arguments[0]),
         }).then((response) => done(response.status), (error) => done(String(error)));`,
        Array.from(encode([config])),
      );
      if (status !== 200) throw new Error(`save_connection answered ${status}`);
    }
  } finally {
    await stop();
  }
}

function once(home) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const program = spawn(PROGRAM_BINARY, [`--report-ready=${SAVED}`], {
      env: { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: "1", ...homeEnv(home) },
      stdio: ["ignore", "pipe", "inherit"],
    });
    const timer = setTimeout(() => program.kill("SIGKILL"), 30000);
    program.stdout.on("data", (chunk) => {
      const ready = /ready (-?\d+)/.exec(chunk.toString());
      if (ready) resolve({ total: Number(process.hrtime.bigint() - started) / 1e6, page: Number(ready[1]) });
    });
    program.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error("the program ended with " + code + " before listing the connections"));
    });
  });
}

const runs = Number(process.argv[2] ?? 9);
const home = freshHome("startup-bench");
await seed(home);
const totals = [];
const pages = [];
for (let i = 0; i < runs; i++) {
  const { total, page } = await once(home).catch((error) => {
    console.error(error.message);
    process.exit(1);
  });
  totals.push(total);
  pages.push(page);
  console.log(`run ${i + 1}: ${total.toFixed(1)} ms, of which ${page} ms from the page's navigation start`);
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
console.log(
  `median: ${median(totals).toFixed(1)} ms (${SAVED} saved connections), ` +
    `${median(pages)} ms of it in the page after its navigation started`,
);
console.log(`load average: ${loadavg().map((v) => v.toFixed(2)).join(" ")}`);
rmSync(home, { recursive: true, force: true });
