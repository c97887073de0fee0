// The overlay stack on the real state object: what Escape closes and in
// which order, what it answers, what replaces what, and which overlays hold
// the tab shortcuts.
import { beforeEach, describe, expect, it } from "vitest";
import { appState } from "../src/lib/state.svelte";
import { actions } from "../src/lib/actions/index";
import { newConnectionDefaults } from "../src/lib/shared";
import { ESCAPE_ORDER, isOpen, OVERLAY_RULES, openOverlay, overlay } from "../src/lib/overlays";
import { runShortcut } from "../src/lib/keyboard";

const kinds = () => appState.overlays.map((o) => o.kind);

beforeEach(() => {
  appState.overlays = [];
  appState.tabs = [];
  appState.activeTabId = null;
  appState.connections = [];
  appState.activeId = null;
  appState.activeDb = null;
  appState.status = "Ready.";
});

describe("Escape", () => {
  const connMenu = () => openOverlay("connMenu", { conn: newConnectionDefaults(), x: 1, y: 2 });

  it("closes the palette and the connection menu at once, and reports when nothing was open", () => {
    connMenu();
    actions.openPalette();
    expect(actions.closeOverlays()).toBe(true);
    expect(kinds()).toEqual([]);
    expect(actions.closeOverlays()).toBe(false);
  });

  it("closes in its order whatever the order of opening, answering the production question in its turn", async () => {
    let openAtAnswer: string[] = [];
    actions.openHistory();
    openOverlay("prodConfirm", { message: "?", resolve: () => (openAtAnswer = kinds()) });
    openOverlay("savePrompt", { name: "", folder: "" });
    openOverlay("about", {});
    connMenu();
    expect(actions.closeOverlays()).toBe(true);
    expect(kinds()).toEqual([]);
    // The about box goes first; the connection menu, the history and the
    // Save dialog come after the production question.
    expect(openAtAnswer).toEqual(["history", "savePrompt", "connMenu"]);
  });

  it("names every kind but the generic confirmation in its order, once", () => {
    const kindsByRule = Object.keys(OVERLAY_RULES).filter((kind) => kind !== "confirm");
    expect([...ESCAPE_ORDER].sort()).toEqual(kindsByRule.sort());
  });

  it.each(["transfer", "datagen", "structsync", "datasync", "subset"] as const)(
    "leaves a running %s dialog open and closes what lies around it",
    (kind) => {
      actions.openHistory();
      const record = openOverlay(kind, { running: true } as never);
      actions.openPalette();
      expect(actions.closeOverlays()).toBe(true);
      expect(kinds()).toEqual([kind]);
      expect(actions.closeOverlays()).toBe(false);
      record.running = false;
      expect(actions.closeOverlays()).toBe(true);
      expect(kinds()).toEqual([]);
    },
  );

  it("answers a production confirmation no, and the write is not sent again", async () => {
    let calls = 0;
    const write = actions.withProdConfirm(async (confirmed) => {
      calls += 1;
      if (!confirmed)
        throw new Error(`tirlo command "x" failed: command failed: PRODUCTION_CONFIRM_REQUIRED: write to live?`);
      return "written";
    });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(overlay("prodConfirm")?.message).toBe("write to live?");
    expect(actions.closeOverlays()).toBe(true);
    await expect(write).resolves.toBeNull();
    expect(calls).toBe(1);
    expect(appState.status).toBe("Cancelled — nothing was written.");
  });

  it("leaves the generic confirmation, which answers Escape itself, and closes the rest", async () => {
    actions.openSaved();
    const answer = actions.confirm({ title: "Delete", message: "Delete it?" });
    expect(actions.closeOverlays()).toBe(true);
    expect(kinds()).toEqual(["confirm"]);
    expect(actions.closeOverlays()).toBe(false);
    actions.resolveConfirm(false);
    await expect(answer).resolves.toBe(false);
  });
});

describe("opening", () => {
  it("replaces an open record of the same kind and brings it to the top", () => {
    actions.openTransfer();
    const first = overlay("transfer");
    actions.openHistory();
    actions.openTransfer();
    expect(kinds()).toEqual(["history", "transfer"]);
    expect(overlay("transfer")).not.toBe(first);
  });

  it("leaves an open palette, history or saved list as it stands", () => {
    actions.openPalette();
    const palette = overlay("palette");
    actions.openHistory();
    actions.openPalette();
    expect(overlay("palette")).toBe(palette);
    expect(kinds()).toEqual(["palette", "history"]);
  });

  it("answers a waiting question no when a second one is asked, and shows the second", async () => {
    const first = actions.confirm({ title: "One", message: "1" });
    const second = actions.confirm({ title: "Two", message: "2" });
    await expect(first).resolves.toBe(false);
    expect(kinds()).toEqual(["confirm"]);
    expect(overlay("confirm")?.title).toBe("Two");
    actions.resolveConfirm(true);
    await expect(second).resolves.toBe(true);
  });

  it("keeps the second production question when the first is declined by it", async () => {
    const refuse = (question: string) => async (confirmed: boolean) => {
      if (!confirmed) throw new Error(`PRODUCTION_CONFIRM_REQUIRED: ${question}`);
      return question;
    };
    const first = actions.withProdConfirm(refuse("first?"));
    await new Promise((resolve) => setTimeout(resolve, 0));
    const second = actions.withProdConfirm(refuse("second?"));
    await expect(first).resolves.toBeNull();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(overlay("prodConfirm")?.message).toBe("second?");
    actions.resolveProdConfirm(true);
    await expect(second).resolves.toBe("second?");
  });
});

describe("the tab shortcuts behind an overlay", () => {
  const menu = () => openOverlay("toolsMenu", { x: 0, y: 0 });
  const dialog = () => openOverlay("savePrompt", { name: "", folder: "" });

  it.each([
    ["nothing open", () => {}, true],
    ["a menu", menu, true],
    ["the palette", () => actions.openPalette(), true],
    ["a dialog", dialog, false],
    ["a dialog under a menu", () => (dialog(), menu()), false],
  ])("with %s, Mod+T opens a tab: %s", (_what, open, allowed) => {
    open();
    expect(runShortcut("newQuery", actions)).toBe(allowed);
    expect(appState.tabs.length).toBe(allowed ? 1 : 0);
  });

  it("opens and closes the palette and the settings with their shortcuts", () => {
    runShortcut("togglePalette", actions);
    expect(isOpen("palette")).toBe(true);
    runShortcut("toggleSettings", actions);
    expect(overlay("settings")?.page).toBe("general");
    runShortcut("toggleSettings", actions);
    runShortcut("togglePalette", actions);
    expect(kinds()).toEqual([]);
  });
});
