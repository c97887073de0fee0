import { describe, expect, it } from "vitest";
import { tabWindow } from "../src/lib/resultTabs";

describe("tabWindow", () => {
  it.each([
    // tabs, scroll, width, pitch → first, end, before, after
    [2, 0, 800, 80, 0, 2, 0, 0],
    [5002, 0, 800, 80, 0, 18, 0, (5002 - 18) * 80],
    [5002, 80 * 1000, 800, 80, 996, 1014, 996 * 80, (5002 - 1014) * 80],
    [5002, 80 * 1000 + 79, 790, 80, 996, 1014, 996 * 80, (5002 - 1014) * 80],
    [5002, 80 * 5002, 800, 80, 4998, 5002, 4998 * 80, 0],
    // A scroll position left from a longer row draws nothing rather than a reversed range.
    [3, 80 * 500, 800, 80, 3, 3, 3 * 80, 0],
    // Before the tabs' width is known, the first tabs.
    [5002, 0, 800, 0, 0, 32, 0, 0],
    [7, 0, 800, 0, 0, 7, 0, 0],
  ])("%i tabs at %i px in %i px, %i apart", (n, scroll, width, pitch, first, end, before, after) => {
    expect(tabWindow(n, scroll, width, pitch)).toEqual({ first, end, before, after });
  });
});
