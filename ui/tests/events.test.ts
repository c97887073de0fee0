import { describe, expect, it } from "vitest";
import { EventHub, backoffDelay } from "../src/lib/tirlo/events";

describe("backoffDelay", () => {
  it("doubles from 100 ms up to 2 s", () => {
    expect([0, 1, 2, 3, 4, 5, 6, 7, 20].map(backoffDelay)).toEqual([0, 100, 200, 400, 800, 1600, 2000, 2000, 2000]);
  });
});

describe("EventHub", () => {
  it("delivers a batch in order and remembers the last payload", () => {
    const hub = new EventHub();
    const early: unknown[] = [];
    hub.subscribe("ai:delta", (p) => early.push(p));
    hub.deliver([
      ["ai:delta", "first"],
      ["ai:done", 1],
      ["ai:delta", "second"],
    ]);
    expect(early).toEqual([undefined, "first", "second"]);

    const late: unknown[] = [];
    hub.subscribe("ai:delta", (p) => late.push(p));
    expect(late).toEqual(["second"]);

    const unwatched: unknown[] = [];
    hub.subscribe("ai:done", (p) => unwatched.push(p));
    expect(unwatched).toEqual([1]);
  });

  it("forgets a name when its last subscriber leaves", () => {
    const hub = new EventHub();
    const got: unknown[] = [];
    const offA = hub.subscribe("x", (p) => got.push(["a", p]));
    const offB = hub.subscribe("x", (p) => got.push(["b", p]));
    offA();
    hub.deliver([["x", 1]]);
    expect(got).toEqual([
      ["a", undefined],
      ["b", undefined],
      ["b", 1],
    ]);
    expect(hub.hasSubscribers()).toBe(true);
    offB();
    expect(hub.hasSubscribers()).toBe(false);
  });
});
