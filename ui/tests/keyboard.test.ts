import { describe, expect, it } from "vitest";
import { shortcutFor } from "../src/lib/keyboard";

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
