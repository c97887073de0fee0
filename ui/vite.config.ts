import { defineConfig } from "vitest/config";
import { svelte } from "@sveltejs/vite-plugin-svelte";

// The page is served by the program from "tirlo://localhost/", so every
// reference stays relative. The build is one small entry script and style
// sheet, the interface it loads at once, and the chunks the page imports on
// first use (the SQL editor, the formatter, the dialogs), which keeps them off
// the window's first paint.
export default defineConfig({
  base: "./",
  plugins: [svelte()],
  resolve: {
    alias: {
      "@tirlo/runtime": decodeURIComponent(new URL("./src/lib/tirlo/runtime.ts", import.meta.url).pathname),
    },
  },
  build: {
    target: "safari15",
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 2048,
  },
  test: {
    include: ["tests/**/*.test.ts"],
    // A case's bound ends only a case that would never end. Loading the
    // interface's modules and laying out large diagrams take seconds on a
    // loaded two-processor machine, where the default five would fail cases
    // that are right.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // The runner's own process mostly waits on its workers, so a worker per
    // processor rather than the default one fewer: on two processors that is
    // two files at a time instead of one.
    maxWorkers: "100%",
    // The page's style sheet reaches the tests as its text (the colour tokens' test reads it).
    css: { include: [/app\.css/] },
  },
});
