import { describe, expect, it } from "vitest";
import { presentStack, splitStack } from "../src/lib/fontStacks";

// A system's fonts as the web view resolves a stack: the first family that
// exists draws the text, each at its own width.
function systemWith(fonts: Record<string, number>) {
  const asked: string[] = [];
  const width = (families: string) => {
    asked.push(families);
    const found = splitStack(families).find((family) => family in fonts);
    if (found === undefined) throw new Error(`no generic ends "${families}"`);
    return fonts[found];
  };
  return { width, asked };
}

const GENERICS = { monospace: 418, serif: 521, "sans-serif": 526 };

describe("splitStack", () => {
  it.each([
    ["system-ui, sans-serif", ["system-ui", "sans-serif"]],
    ['"JetBrains Mono",monospace', ['"JetBrains Mono"', "monospace"]],
    [`'Odd, Name', "Other's", serif`, ["'Odd, Name'", `"Other's"`, "serif"]],
    ["  monospace  ", ["monospace"]],
  ])("splits %s", (stack, families) => {
    expect(splitStack(stack)).toEqual(families);
  });
});

describe("presentStack", () => {
  it.each([
    ["an absent interface font", "system-ui, sans-serif", {}, "sans-serif"],
    ["a present interface font", "system-ui, sans-serif", { "system-ui": 480 }, "system-ui, sans-serif"],
    ["an absent code font", '"JetBrains Mono", monospace', {}, "monospace"],
    // Its glyphs are as wide as the generic monospace's, but not as the serif's.
    [
      "a present code font of the generic's metrics",
      '"JetBrains Mono", monospace',
      { '"JetBrains Mono"': 418 },
      '"JetBrains Mono", monospace',
    ],
    [
      "only the absent ones of several",
      '-apple-system, "Segoe UI", Cantarell, system-ui, sans-serif',
      { Cantarell: 470 },
      "Cantarell, sans-serif",
    ],
    ["a stack of absent families alone, kept whole", '"Nowhere Sans"', {}, '"Nowhere Sans"'],
  ])("keeps %s", (_case, stack, present, expected) => {
    const { width } = systemWith({ ...GENERICS, ...present });
    expect(presentStack(stack, width)).toBe(expected);
  });

  it("never probes a generic family", () => {
    const { width, asked } = systemWith(GENERICS);
    presentStack("sans-serif, monospace", width);
    expect(asked).toEqual(["monospace", "serif"]);
  });
});
