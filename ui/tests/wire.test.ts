import { describe, expect, it } from "vitest";
import { decode, encode } from "@msgpack/msgpack";
import { CommandError, encodeArgs, errorText, readEventBatch, readReply } from "../src/lib/tirlo/wire";

const text = (s: string) => new TextEncoder().encode(s);

describe("encodeArgs", () => {
  it("sends no arguments as the one-byte empty array", () => {
    expect([...encodeArgs([])]).toEqual([0x90]);
  });

  it("sends undefined as nil and whole numbers in their smallest form", () => {
    expect([...encodeArgs([undefined, null, 5, 200, -1])]).toEqual([0x95, 0xc0, 0xc0, 0x05, 0xcc, 0xc8, 0xff]);
  });

  it("sends other numbers as 64-bit floats", () => {
    expect(encodeArgs([1.5])[1]).toBe(0xcb);
  });

  it("owns its bytes, so the body is exactly the message", () => {
    const body = encodeArgs(["x", { a: 1 }]);
    expect(body.byteOffset).toBe(0);
    expect(body.buffer.byteLength).toBe(body.byteLength);
    expect(decode(body)).toEqual(["x", { a: 1 }]);
  });
});

describe("readReply", () => {
  it("decodes a successful reply", () => {
    expect(readReply("list_databases", 200, "ok", encode(["a", "b"]))).toEqual(["a", "b"]);
  });

  it.each([
    [200, "error", "command failed: boom"],
    [500, null, "unknown command: nope"],
    [404, null, "not found"],
  ])("status %i with x-tirlo-status %s fails", (status, header, body) => {
    let raised: unknown;
    try {
      readReply("run_query", status, header, text(body));
    } catch (e) {
      raised = e;
    }
    expect(raised).toBeInstanceOf(CommandError);
    const error = raised as CommandError;
    expect(error.command).toBe("run_query");
    expect(error.name).toBe("CommandError");
    expect(error.message).toBe(`tirlo command "run_query" failed: ${body}`);
    expect(String(error)).toBe(`CommandError: tirlo command "run_query" failed: ${body}`);
  });

  it("reads 64-bit integers as ordinary numbers", () => {
    expect(readReply("apply_changes", 200, "ok", new Uint8Array([0xcf, 0, 0, 0, 1, 0, 0, 0, 0]))).toBe(2 ** 32);
  });
});

describe("readEventBatch", () => {
  it("returns the pairs in order", () => {
    expect(
      readEventBatch(
        encode([
          ["ai:delta", "a"],
          ["ai:done", null],
        ]),
      ),
    ).toEqual([
      ["ai:delta", "a"],
      ["ai:done", null],
    ]);
  });

  it.each([[encode({ a: 1 })], [encode([["x"]])], [encode([[1, 2]])]])("refuses a malformed batch", (body) => {
    expect(() => readEventBatch(body)).toThrow();
  });
});

describe("errorText", () => {
  it.each([
    [new Error("boom"), "boom"],
    [new CommandError("connect", "command failed: refused"), 'tirlo command "connect" failed: command failed: refused'],
    [{ message: "from a record" }, "from a record"],
    ["plain", "plain"],
    [42, "42"],
    [null, "null"],
  ])("%j", (error, expected) => {
    expect(errorText(error)).toBe(expected);
  });
});
