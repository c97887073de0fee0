import { describe, expect, it } from "vitest";
import { shortcutAllowed, shortcutFor } from "../src/lib/keyboard";

const key = (k: string, mod: "meta" | "ctrl" | null = null) => ({
  key: k,
  metaKey: mod === "meta",
  ctrlKey: mod === "ctrl",
});

describe("shortcutFor", () => {
  it.each([
    [key("Escape"), "closeOverlays"],
    [key("k", "ctrl"), "togglePalette"],
    [key("P", "meta"), "togglePalette"],
    [key("t", "ctrl"), "newQuery"],
    [key("w", "meta"), "closeTab"],
    [key("y", "ctrl"), "toggleHistory"],
    [key("s", "ctrl"), "promptSave"],
    [key(".", "ctrl"), "cancelRun"],
    [key(",", "meta"), "toggleSettings"],
    [key("I", "ctrl"), "toggleAi"],
    [key("k"), null],
    [key("t"), null],
    [key("q", "ctrl"), null],
    [key("Enter", "ctrl"), null],
  ])("%j → %s", (event, shortcut) => {
    expect(shortcutFor(event)).toBe(shortcut);
  });
});

describe("tab shortcuts behind a dialog", () => {
  it.each([
    ["closeTab", false, true],
    ["closeTab", true, false],
    ["newQuery", true, false],
    ["promptSave", true, false],
    ["cancelRun", true, false],
    ["togglePalette", true, true],
    ["toggleHistory", true, true],
    ["closeOverlays", true, true],
  ] as const)("%s with a dialog open %s → allowed %s", (shortcut, dialogOpen, allowed) => {
    expect(shortcutAllowed(shortcut, dialogOpen)).toBe(allowed);
  });
});
