// Measures the time from starting the test host to its page's first paint in
// the real window (the page calls "first_paint" after two animation frames
// and the host prints "first-paint" and ends). Prints each run and the median.
//
//   node bench/first-paint.mjs [runs]
import { spawn } from "node:child_process";
import { HOST_BINARY } from "../tests/harness.mjs";

function once() {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const host = spawn(HOST_BINARY, ["--report-first-paint"], {
      env: { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: "1" },
      stdio: ["ignore", "pipe", "inherit"],
    });
    const timer = setTimeout(() => host.kill("SIGKILL"), 30000);
    host.stdout.on("data", (chunk) => {
      if (chunk.toString().includes("first-paint")) {
        resolve(Number(process.hrtime.bigint() - started) / 1e6);
      }
    });
    host.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error("host ended with " + code + " before painting"));
    });
  });
}

const runs = Number(process.argv[2] ?? 5);
const times = [];
for (let i = 0; i < runs; i++) {
  const ms = await once().catch((error) => {
    console.error(error.message);
    process.exit(1);
  });
  times.push(ms);
  console.log(`run ${i + 1}: ${ms.toFixed(1)} ms`);
}
times.sort((a, b) => a - b);
console.log(`median: ${times[Math.floor(times.length / 2)].toFixed(1)} ms`);
