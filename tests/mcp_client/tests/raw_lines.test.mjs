// The --mcp mode line by line, for what the official client never sends:
// blank and malformed lines, batches, line ends, the end of input and a
// closed output, and a statement as long as a line of a few hundred kilobytes
// holds. Standard output must carry protocol lines and nothing else, also
// while connections open and the keychain is read.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";

import {
  RawServer,
  endRawServers,
  privateHome,
  requireSettings,
  seed,
  sqliteRecord,
  uniqueName,
} from "../fixture.mjs";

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

after(async () => {
  await endRawServers();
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

test("whatever a line holds that the JSON reader refuses gets the parse error, and the loop goes on", { skip }, async () => {
  const deep = "[".repeat(1_000_000);
  const refused = [
    ['{"jsonrpc":"2.0","id":1e999,"method":"ping"}', "number overflow parsing '1e999'"],
    ['{"jsonrpc":"2.0","id":1,"method":"ping","params":{"n":-1e400}}', "number overflow parsing '-1e400'"],
    [
      '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"run_query","arguments":' +
        `{"connection":${JSON.stringify(shared.id)},"sql":"SELECT a FROM t","max_rows":1e999}}}`,
      "number overflow parsing '1e999'",
    ],
    ['{"jsonrpc":"2.0","id":1,"method":"pi', "missing closing quote"],
    [deep, "nesting deeper than 128 levels"],
    [deep + "]".repeat(1_000_000), "nesting deeper than 128 levels"],
    [Buffer.from([0x7b, 0xff, 0x7d]), "invalid literal"],
    [
      Buffer.concat([Buffer.from('{"id":1,"method":"ping'), Buffer.from([0xc0, 0xaf]), Buffer.from('"}')]),
      "ill-formed UTF-8 byte",
    ],
  ];
  const server = new RawServer(home.env);
  for (const [index, [line, names]] of refused.entries()) {
    server.send(line);
    server.send("\n" + ping(index) + "\n");
    const answer = await server.nextLine();
    assert.ok(answer !== null, `no answer; standard error: ${server.stderr}`);
    const reply = JSON.parse(answer);
    assert.deepEqual(Object.keys(reply), ["error", "id", "jsonrpc"]);
    assert.equal(reply.id, null);
    assert.equal(reply.error.code, -32700);
    assert.ok(reply.error.message.startsWith("Parse error: ") && reply.error.message.includes(names), reply.error.message);
    assert.deepEqual(JSON.parse(await server.nextLine()), pong(index));
  }
  server.end();
  assert.deepEqual(await server.exit, { code: 0, signal: null });
  assert.equal(server.stderr, "");
});

test("numbers the reader can hold are taken as it holds them, in ids and in a tool's arguments", { skip }, async () => {
  const server = new RawServer(home.env);
  // Beyond 64 bits an integer is read as the nearest double; one too small for a double as zero.
  assert.equal(
    await server.nextLineAfter('{"id":123456789012345678901234567890,"method":"ping"}'),
    '{"id":1.2345678901234568e+29,"jsonrpc":"2.0","result":{}}',
  );
  assert.equal(await server.nextLineAfter('{"id":1e-400,"method":"ping"}'), '{"id":0.0,"jsonrpc":"2.0","result":{}}');
  assert.equal(
    await server.nextLineAfter('{"id":18446744073709551615,"method":"ping"}'),
    '{"id":18446744073709551615,"jsonrpc":"2.0","result":{}}',
  );
  // A row cap that is no 64-bit integer is no cap: the tool answers with the user's.
  for (const maxRows of ["123456789012345678901234567890", "1e-400", "-1", "1e300"]) {
    const call = `{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"run_query","arguments":` +
      `{"connection":${JSON.stringify(shared.id)},"sql":"SELECT a FROM t","max_rows":${maxRows}}}}`;
    const reply = JSON.parse(await server.nextLineAfter(call));
    assert.equal(reply.result.isError, false, maxRows);
    assert.deepEqual(JSON.parse(reply.result.content[0].text).rows, [["1"]], maxRows);
  }
  server.end();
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
