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
  const closed = {
    confirm: null,
    prodConfirm: null,
    pendingWrite: null,
    confirmSql: null,
    savePrompt: null,
    editing: null,
    editPreview: null,
    dbPrompt: null,
    backupPrompt: null,
    newUser: null,
    designer: null,
    objectInfo: null,
    summarize: null,
    transfer: null,
    datagen: null,
    structsync: null,
    datasync: null,
    subset: null,
    profile: null,
    aboutOpen: false,
    settingsOpen: false as const,
    serverOpen: false,
    processOpen: false,
    usersOpen: false,
  };
  const pending = { id: "w", tabId: "a", connId: "c", database: "", sql: "DELETE FROM t", impact: null, impactError: "" };

  it.each([
    ["closeTab", {}, true],
    ["closeTab", { pendingWrite: pending }, false],
    ["newQuery", { savePrompt: { name: "", folder: "" } }, false],
    ["promptSave", { confirmSql: { title: "Drop t", sql: "DROP TABLE `t`", danger: true } }, false],
    ["cancelRun", { aboutOpen: true }, false],
    ["togglePalette", { pendingWrite: pending }, true],
    ["closeOverlays", { pendingWrite: pending }, true],
  ] as const)("%s with %j", (shortcut, open, allowed) => {
    expect(shortcutAllowed(shortcut, { ...closed, ...open })).toBe(allowed);
  });
});
