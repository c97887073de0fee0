// Tab behaviour and the theme on the real state object.
import { beforeEach, describe, expect, it } from "vitest";
import { appState } from "../src/lib/state.svelte";
import { actions } from "../src/lib/actions/index";
import { nextTheme, isLight } from "../src/lib/theme";

beforeEach(() => {
  appState.tabs = [];
  appState.activeTabId = null;
  appState.overlays = [];
  appState.error = "";
});

describe("closeTab", () => {
  function three() {
    return [actions.newQuery("", "A"), actions.newQuery("", "B"), actions.newQuery("", "C")].map((t) => t.id);
  }

  it("activates the tab that moved into the closed one's place", () => {
    const [a, b, c] = three();
    actions.activateTab(b);
    actions.closeTab(b);
    expect(appState.activeTabId).toBe(c);
    expect(appState.tabs.map((t) => t.id)).toEqual([a, c]);
  });

  it("activates the one before when the last tab closes", () => {
    const [, b, c] = three();
    actions.closeTab(c);
    expect(appState.activeTabId).toBe(b);
  });

  it("keeps the active tab when another closes, and none after the only one", () => {
    const [a, b] = three();
    actions.activateTab(a);
    actions.closeTab(b);
    expect(appState.activeTabId).toBe(a);
    appState.tabs = [];
    const only = actions.newQuery().id;
    actions.closeTab(only);
    expect(appState.activeTabId).toBeNull();
  });

  it("activating a tab clears the global error", () => {
    const [a] = three();
    appState.error = "boom";
    actions.activateTab(a);
    expect(appState.error).toBe("");
  });
});

describe("newQuery", () => {
  it("defaults the title and appends the tab as active", () => {
    const tab = actions.newQuery();
    expect(tab).toMatchObject({ kind: "query", title: "Query", sql: "", results: [], running: false });
    expect(appState.activeTabId).toBe(tab.id);
  });
});

describe("theme", () => {
  it("steps auto → light → dark → auto", () => {
    expect([nextTheme("auto"), nextTheme("light"), nextTheme("dark")]).toEqual(["light", "dark", "auto"]);
  });

  it.each([
    ["auto", true, true],
    ["auto", false, false],
    ["light", false, true],
    ["dark", true, false],
  ] as const)("%s with a light system %s → light %s", (choice, system, light) => {
    expect(isLight(choice, system)).toBe(light);
  });
});
