// The cost of the page's own font stacks (its --font-ui and --font-mono) at
// their first layout, against the generic family alone (sans-serif,
// monospace) measured in the same page: text in 11 sizes and 3 weights that
// the page has not drawn yet is laid out once per stack, so every family
// named before the one that exists is looked up anew. Each round takes fresh
// sizes; the stacks alternate with their floors. Prints each round, the
// medians and their ratios, and the load average.
//
//   node bench/font-stack.mjs [rounds]
// Runs the program with automation allowed (tests/e2e/program_host).
import { rmSync } from "node:fs";
import { loadavg } from "node:os";
import { freshHome, startProgram } from "../tests/program.mjs";

const rounds = Number(process.argv[2] ?? 7);
const WEIGHTS = [400, 600, 700];
const SIZES = 11;

// Lays out a hidden block of text in `stack` at `sizes` and every weight; returns the milliseconds.
const layout = (driver, stack, sizes) =>
  driver.executeScript(
    `const [stack, sizes, weights] = arguments;
     const box = document.createElement("div");
     box.style.cssText = "position:absolute;left:0;top:0;visibility:hidden";
     for (const size of sizes)
       for (const weight of weights) {
         const span = document.createElement("span");
         span.style.cssText = "font-family:" + stack + ";font-size:" + size + "px;font-weight:" + weight;
         span.textContent = "Hamburgefonstiv 0123 ";
         box.append(span);
       }
     document.body.append(box);
     const started = performance.now();
     void box.offsetWidth;
     const elapsed = performance.now() - started;
     box.remove();
     return elapsed;`,
    stack,
    sizes,
    WEIGHTS,
  );

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const home = freshHome("font-stack-bench");
const { driver, stop } = await startProgram(home);
try {
  const stacks = await driver.executeScript(
    `const style = getComputedStyle(document.documentElement);
     return { ui: style.getPropertyValue("--font-ui").trim(), mono: style.getPropertyValue("--font-mono").trim() };`,
  );
  console.log(`--font-ui: ${stacks.ui}`);
  console.log(`--font-mono: ${stacks.mono}`);
  const cases = [
    ["ui", stacks.ui],
    ["sans-serif", "sans-serif"],
    ["mono", stacks.mono],
    ["monospace", "monospace"],
  ];
  const times = Object.fromEntries(cases.map(([name]) => [name, []]));
  // Sizes no layout has used: each measurement takes its own fractional steps.
  let next = 9.0173;
  const freshSizes = () => Array.from({ length: SIZES }, () => (next += 1.0031));
  for (let round = 0; round < rounds; round++) {
    const order = round % 2 === 0 ? cases : [...cases].reverse();
    for (const [name, stack] of order) times[name].push(await layout(driver, stack, freshSizes()));
    console.log(`round ${round + 1}: ` + cases.map(([name]) => `${name} ${times[name][round].toFixed(1)} ms`).join(", "));
  }
  for (const [stack, floor] of [
    ["ui", "sans-serif"],
    ["mono", "monospace"],
  ]) {
    const ms = median(times[stack]);
    const floorMs = median(times[floor]);
    console.log(
      `${stack} stack: ${ms.toFixed(1)} ms, ${floor} alone ${floorMs.toFixed(1)} ms, ratio ${(ms / floorMs).toFixed(2)}`,
    );
  }
  console.log(`load average: ${loadavg().map((v) => v.toFixed(2)).join(" ")}`);
} finally {
  await stop();
  rmSync(home, { recursive: true, force: true });
}
