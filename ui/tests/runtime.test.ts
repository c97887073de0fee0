// The command client's replies, small and large: a large reply is decoded
// away from the page where a thread can be had, to the same value, and a
// large failure is still the failure's text.
import { afterEach, describe, expect, it, vi } from "vitest";
import { encode } from "@msgpack/msgpack";
import { invoke } from "../src/lib/tirlo/runtime";
import { OFF_THREAD_BYTES } from "../src/lib/tirlo/decodeThread";

function reply(body: Uint8Array<ArrayBuffer>, status = 200, tirlo = "ok") {
  return vi.fn(async () => new Response(body.slice(), { status, headers: { "x-tirlo-status": tirlo } }));
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("invoke", () => {
  const big = Object.fromEntries(Array.from({ length: 8000 }, (_, i) => [`table_${i}`, ["id", "name", `c${i}`]]));

  it.each([
    ["small", { a: [1, 2] }, 0, OFF_THREAD_BYTES],
    ["large", big, OFF_THREAD_BYTES * 2, Infinity],
  ])("decodes a %s reply", async (_size, value, least, most) => {
    const body = encode(value);
    expect(body.byteLength).toBeGreaterThanOrEqual(least);
    expect(body.byteLength).toBeLessThan(most);
    vi.stubGlobal("fetch", reply(body));
    expect(await invoke("schema_map", "c1", "shop")).toEqual(value);
  });

  it("reads a large failure as its text", async () => {
    const text = "command failed: " + "x".repeat(OFF_THREAD_BYTES);
    vi.stubGlobal("fetch", reply(new TextEncoder().encode(text), 500, "error"));
    await expect(invoke("schema_map", "c1", "shop")).rejects.toThrow(`tirlo command "schema_map" failed: ${text}`);
  });
});
