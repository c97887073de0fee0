// The process ends by itself, with status 0, when its only window closes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { BOUND, HOST_BINARY } from "./harness.mjs";

test("closing the only window ends the process with status 0", async () => {
  const host = spawn(HOST_BINARY, ["--close-when-painted"], {
    env: { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: "1" },
    stdio: ["ignore", "inherit", "inherit"],
  });
  const code = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      host.kill("SIGKILL");
      reject(new Error("the host did not end after its window closed"));
    }, BOUND);
    host.on("exit", (status, signal) => {
      clearTimeout(timer);
      resolve(signal ?? status);
    });
  });
  assert.equal(code, 0);
});
