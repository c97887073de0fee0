// With a connection open through an SSH tunnel to the test services' sshd,
// the program's ssh ends with the program however the program ends: a
// termination signal (what a desktop session sends at logout), a kill (what a
// crash amounts to) or its window closed. Each ending runs a few rounds, each
// on a fresh start of the program.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, rmSync } from "node:fs";
import net from "node:net";
import path from "node:path";
import {
  BOUND,
  freshHome,
  mariaDbRecord,
  pageCommand,
  processStat,
  processes,
  programPid,
  serviceSetting,
  startProgram,
  writeSshWrapper,
} from "./program.mjs";

const ROUNDS = 2;

// A process that has ended counts as gone while it waits to be reaped.
const ended = (pid) => {
  const stat = processStat(pid);
  return stat === null || stat.state === "Z";
};

// The loopback port of ssh's "-L 127.0.0.1:port:host:port".
function forwardedPort(pid) {
  const words = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
  return Number(words[words.indexOf("-L") + 1].split(":")[1]);
}

function listens(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: "127.0.0.1", port });
    socket.once("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.once("error", () => resolve(false));
  });
}

// Checks `condition` until it holds; a process that is not this one's child
// gives no event to wait on.
async function within(condition, what) {
  const deadline = Date.now() + BOUND;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error(`${what} within ${BOUND} ms`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const endings = {
  SIGTERM: async (_driver, pid) => process.kill(pid, "SIGTERM"),
  SIGKILL: async (_driver, pid) => process.kill(pid, "SIGKILL"),
  "its window closed": async (driver) => driver.close(),
};

for (const [ending, end] of Object.entries(endings)) {
  for (let round = 1; round <= ROUNDS; round += 1) {
    test(`ended by ${ending} (round ${round}), the program leaves no ssh and no forward behind`, async (t) => {
      const settings = [
        "ZC_MARIADB_PORT",
        "ZC_SSH_HOST",
        "ZC_SSH_PORT",
        "ZC_SSH_USER",
        "ZC_SSH_KEY",
        "ZC_SSH_KNOWN_HOSTS",
      ];
      const values = settings.map((key) => serviceSetting(t, key));
      if (values.some((value) => !value)) return;
      const [, sshHost, sshPort, sshUser, sshKey, knownHosts] = values;
      const record = mariaDbRecord(t, {
        id: "tunnel-end",
        name: "Through SSH",
        ssh_enabled: true,
        ssh_host: sshHost,
        ssh_port: Number(sshPort),
        ssh_username: sshUser,
        ssh_key_path: sshKey,
      });
      const home = freshHome(`tunnel-end-${ending.replace(/\W+/g, "-")}-${round}`);
      const bin = path.join(home, "bin");
      writeSshWrapper(bin, knownHosts);
      const session = await startProgram(home, { PATH: `${bin}:${process.env.PATH}` });
      let ssh = [];
      // Once the test has ended the program there is no session left to quit.
      let endingSent = false;
      let failure = null;
      try {
        await pageCommand(session.driver, "connect", [record]);
        const pid = programPid(home);
        assert.ok(pid, "the program's process was not found");
        ssh = processes().filter((p) => p.parent === pid && p.name === "ssh");
        assert.equal(ssh.length, 1, "one ssh for the one tunnelled connection");
        const port = forwardedPort(ssh[0].pid);
        assert.ok(await listens(port), "the forward listens while the connection is open");

        endingSent = true;
        await end(session.driver, pid);
        await within(() => ended(pid), "the program ends");
        await within(() => ended(ssh[0].pid), `ssh ${ssh[0].pid} ends with the program`);
        assert.equal(await listens(port), false, `the forward on port ${port} no longer listens`);
      } catch (error) {
        failure = error;
      }
      // An ssh found outliving the program has failed the test already.
      for (const { pid } of ssh) if (!ended(pid)) process.kill(pid, "SIGKILL");
      // The window's web processes outlive a killed program for a moment,
      // writing into the home: the stop settles once every process of the
      // session has ended.
      try {
        await session.stop({ quit: !endingSent });
      } catch (error) {
        failure ??= error;
      }
      rmSync(home, { recursive: true, force: true });
      if (failure) throw failure;
    });
  }
}
