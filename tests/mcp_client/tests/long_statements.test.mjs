// The --mcp mode given the long statements an agent may send: a flat chain
// of 200,000 additions, as long as a line of a few hundred kilobytes holds,
// is answered like any statement, and the process goes on serving.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";

import { RawServer, privateHome, requireSettings, seed, sqliteRecord, uniqueName } from "../fixture.mjs";

const bus = requireSettings(["DBUS_SESSION_BUS_ADDRESS"]);
const skip = bus === null && "test services are not running";

let home;
let shared;

before(() => {
  home = privateHome();
  const file = sqliteRecord(home.dir, uniqueName("long"), "Long", ["CREATE TABLE t (a INTEGER)", "INSERT INTO t VALUES (1)"]);
  shared = file.record;
  if (!skip) {
    seed(home.env, {
      connections: [shared],
      settings: { "mcp.connections": JSON.stringify([shared.id]) },
      run: [{ connection: shared, statements: file.statements }],
    });
  }
});

after(() => {
  if (home) {
    if (!skip) seed(home.env, { delete: [shared.id] });
    fs.rmSync(home.dir, { recursive: true, force: true });
  }
});

const query = (id, sql) =>
  JSON.stringify({ jsonrpc: "2.0", id, method: "tools/call", params: { name: "run_query", arguments: { connection: shared.id, sql } } });

test("200,000 additions get their answer and the server goes on", { skip }, async () => {
  const server = new RawServer(home.env);
  server.send(query(1, "SELECT " + Array(200000).fill("1").join("+")) + "\n");
  // The gate reads the whole chain; SQLite, past it, refuses so deep an expression.
  const long = JSON.parse(await server.nextLine(120000));
  assert.equal(long.id, 1);
  assert.equal(long.result.isError, true);
  assert.match(long.result.content[0].text, /Expression tree is too large \(maximum depth 1000\)/);

  server.send(query(2, "SELECT a FROM t") + "\n");
  const next = JSON.parse(await server.nextLine(60000));
  assert.equal(next.id, 2);
  assert.deepEqual(JSON.parse(next.result.content[0].text).rows, [["1"]]);
  server.end();
  assert.deepEqual(await server.exit, { code: 0, signal: null });
});
