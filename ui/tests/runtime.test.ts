// The command client's replies, small and large: a reply of a few megabytes
// (the result sets of a long script) is decoded on the page, only a far
// larger one away from it where a thread can be had, both to the same
// value, and a large failure is still the failure's text.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { decode, encode } from "@msgpack/msgpack";

type Runtime = typeof import("../src/lib/tirlo/runtime");
type DecodeThread = typeof import("../src/lib/tirlo/decodeThread");

function reply(body: Uint8Array<ArrayBuffer>, status = 200, tirlo = "ok") {
  return vi.fn(async () => new Response(body.slice(), { status, headers: { "x-tirlo-status": tirlo } }));
}

// A decoding thread as the page's would be: it answers each request with the
// decoded bytes, after the page's turn, and counts the bytes it was sent.
class FakeThread {
  static started = 0;
  static bytesSent: number[] = [];
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  constructor() {
    FakeThread.started += 1;
  }
  postMessage(request: { id: number; bytes: Uint8Array }) {
    FakeThread.bytesSent.push(request.bytes.byteLength);
    const answer = { id: request.id, value: decode(request.bytes) };
    setTimeout(() => this.onmessage?.({ data: answer } as MessageEvent));
  }
  terminate() {}
}

// The client and its decoding thread fresh for each test: the thread is
// made once per page.
let runtime: Runtime;
let thread: DecodeThread;
beforeEach(async () => {
  vi.resetModules();
  FakeThread.started = 0;
  FakeThread.bytesSent = [];
  vi.stubGlobal("Worker", FakeThread);
  runtime = await import("../src/lib/tirlo/runtime");
  thread = await import("../src/lib/tirlo/decodeThread");
});

afterEach(() => {
  vi.unstubAllGlobals();
});

// The result sets of a script of 5,000 statements, as the command answers
// them: a few megabytes.
function scriptResults(statements: number) {
  return Array.from({ length: statements }, (_, i) => ({
    statement: `INSERT INTO pace VALUES (${i + 1}, ${i + 1})`,
    columns: [],
    column_types: [],
    rows: [],
    rows_affected: 1,
    elapsed_ms: 0,
    truncated: false,
    kind: "write",
  }));
}

describe("invoke", () => {
  it.each([
    ["small", () => ({ a: [1, 2] }), 0, false],
    ["of a long script's result sets", () => scriptResults(20_000), 2 * 1024 * 1024, false],
    ["past the thread's threshold", () => ({ rows: "x".repeat(thread.OFF_THREAD_BYTES) }), 0, true],
  ])("decodes a reply %s, on a thread only when it is that large", async (_size, make, least, offThread) => {
    const value = make();
    const body = encode(value);
    expect(body.byteLength).toBeGreaterThanOrEqual(least);
    expect(body.byteLength >= thread.OFF_THREAD_BYTES).toBe(offThread);
    vi.stubGlobal("fetch", reply(body));
    expect(await runtime.invoke("run_query", "c1", "SELECT 1")).toEqual(value);
    expect(FakeThread.bytesSent).toEqual(offThread ? [body.byteLength] : []);
  });

  it("reads a large failure as its text", async () => {
    const text = "command failed: " + "x".repeat(thread.OFF_THREAD_BYTES);
    vi.stubGlobal("fetch", reply(new TextEncoder().encode(text), 500, "error"));
    await expect(runtime.invoke("schema_map", "c1", "shop")).rejects.toThrow(
      `tirlo command "schema_map" failed: ${text}`,
    );
    expect(FakeThread.bytesSent).toEqual([]);
  });
});
