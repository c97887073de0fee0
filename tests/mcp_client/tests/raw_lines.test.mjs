// The --mcp mode line by line, for what the official client never sends:
// blank and malformed lines, batches, line ends, the end of input and a
// closed output. Standard output must carry protocol lines and nothing else,
// also while connections open and the keychain is read.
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
  const file = sqliteRecord(home.dir, uniqueName("raw"), "Raw", ["CREATE TABLE t (a INTEGER)", "INSERT INTO t VALUES (1)"]);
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

const ping = (id) => JSON.stringify({ jsonrpc: "2.0", id, method: "ping" });
const pong = (id) => ({ id, jsonrpc: "2.0", result: {} });

test("blank lines get nothing; CR LF ends a line like LF", { skip }, async () => {
  const server = new RawServer(home.env);
  server.send("\n \t \n\r\n");
  server.send(ping(1) + "\r\n");
  // The first line out answers the ping: the blank lines got nothing.
  assert.equal(await server.nextLine(), '{"id":1,"jsonrpc":"2.0","result":{}}');
  server.end();
  assert.deepEqual(await server.exit, { code: 0, signal: null });
});

test("malformed lines get the loop's errors with a null id, and the loop goes on", { skip }, async () => {
  const server = new RawServer(home.env);
  const parse = await server.ask("{");
  assert.equal(parse.error.code, -32700);
  assert.match(parse.error.message, /^Parse error: /);
  assert.deepEqual(Object.keys(parse), ["error", "id", "jsonrpc"]);
  assert.equal(parse.id, null);
  assert.deepEqual(await server.ask("[]"), {
    error: { code: -32600, message: "Invalid Request: empty batch" },
    id: null,
    jsonrpc: "2.0",
  });
  assert.deepEqual(await server.ask('{"id":7}'), {
    error: { code: -32600, message: "Invalid Request: no method" },
    id: 7,
    jsonrpc: "2.0",
  });
  assert.deepEqual(await server.ask('{"id":8,"method":"nope"}'), {
    error: { code: -32601, message: "Method not found: nope" },
    id: 8,
    jsonrpc: "2.0",
  });
  assert.deepEqual(await server.ask(ping(2)), pong(2));
  server.end();
  assert.equal((await server.exit).code, 0);
});

test("a batch is answered by one line in element order; notifications and non-objects get nothing", { skip }, async () => {
  const server = new RawServer(home.env);
  assert.deepEqual(await server.ask(`[${ping(1)},${ping(2)}]`), [pong(1), pong(2)]);
  server.send('[{"jsonrpc":"2.0","method":"notifications/initialized"},{"method":"ping"}]\n');
  server.send(`[[${ping(3)}],5,"x",${ping(4)},{"id":5,"result":{}}]\n`);
  // The notification-only batch wrote nothing: the next line is the mixed batch's.
  assert.deepEqual(JSON.parse(await server.nextLine()), [pong(4)]);
  server.end();
  assert.equal((await server.exit).code, 0);
});

test("a final line without a line feed is answered before the mode ends", { skip }, async () => {
  const server = new RawServer(home.env, ["--mcp", "ignored", "--apply-update"]);
  server.end(`${ping(1)}\n${ping(2)}`);
  assert.deepEqual(JSON.parse(await server.nextLine()), pong(1));
  assert.deepEqual(JSON.parse(await server.nextLine()), pong(2));
  assert.equal(await server.nextLine(), null);
  assert.deepEqual(await server.exit, { code: 0, signal: null });
});

test("a line that is not UTF-8 ends the mode silently", { skip }, async () => {
  const server = new RawServer(home.env);
  server.send(Buffer.from([0x7b, 0xff, 0x7d, 0x0a]));
  server.send(ping(1) + "\n");
  assert.equal(await server.nextLine(), null);
  assert.deepEqual(await server.exit, { code: 0, signal: null });
});

test("a closed output ends the mode with status 0 at the next reply", { skip }, async () => {
  const server = new RawServer(home.env);
  assert.deepEqual(await server.ask(ping(1)), pong(1));
  server.child.stdout.destroy();
  server.send(ping(2) + "\n");
  server.send(ping(3) + "\n");
  assert.deepEqual(await server.exit, { code: 0, signal: null });
});

test("nothing but protocol lines reach standard output while tools open connections", { skip }, async () => {
  const server = new RawServer(home.env);
  server.send(JSON.stringify({ jsonrpc: "2.0", id: 1, method: "initialize", params: { protocolVersion: "2025-03-26" } }) + "\n");
  server.send('{"jsonrpc":"2.0","method":"notifications/initialized"}\n');
  const calls = [
    { name: "list_connections", arguments: {} },
    { name: "list_databases", arguments: { connection: shared.id } },
    { name: "list_tables", arguments: { connection: "raw" } },
    { name: "describe_table", arguments: { connection: shared.id, table: "t" } },
    { name: "run_query", arguments: { connection: shared.id, sql: "SELECT a FROM t" } },
    { name: "run_query", arguments: { connection: shared.id, sql: "DROP TABLE t" } },
    { name: "list_tables", arguments: { connection: "not shared" } },
  ];
  calls.forEach((params, i) => server.send(JSON.stringify({ jsonrpc: "2.0", id: i + 2, method: "tools/call", params }) + "\n"));
  server.end();
  assert.deepEqual(await server.exit, { code: 0, signal: null });
  assert.equal(server.partial, "", "standard output ended inside a line");
  const replies = server.lines.map((line) => JSON.parse(line));
  assert.deepEqual(
    replies.map((reply) => reply.id),
    [1, 2, 3, 4, 5, 6, 7, 8],
  );
  assert.equal(replies[0].result.protocolVersion, "2025-03-26");
  assert.deepEqual(
    replies.slice(1).map((reply) => reply.result.isError),
    [false, false, false, false, false, true, true],
  );
  assert.deepEqual(JSON.parse(replies[5].result.content[0].text).rows, [["1"]]);
  for (const line of server.lines) {
    assert.doesNotMatch(line, /\n/);
    assert.match(line, /^[[{]/);
  }
});
