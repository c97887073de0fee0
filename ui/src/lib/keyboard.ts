// The window's shortcuts. Mod is Command or Control; letters compare in lower
// case. Labels write them with the Command sign on every platform.
import type { Actions } from "./actions/index";
import { appState } from "./state.svelte";
import { isOpen, modalOpen } from "./overlays";

export type Shortcut =
  | "closeOverlays"
  | "togglePalette"
  | "newQuery"
  | "closeTab"
  | "toggleHistory"
  | "promptSave"
  | "cancelRun"
  | "toggleSettings"
  | "toggleAi";

interface KeyLike {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
}

const MOD_KEYS: Record<string, Shortcut> = {
  k: "togglePalette",
  p: "togglePalette",
  t: "newQuery",
  w: "closeTab",
  y: "toggleHistory",
  s: "promptSave",
  ".": "cancelRun",
  ",": "toggleSettings",
  i: "toggleAi",
};

/** The shortcut a key press means, or null for keys the window leaves alone. */
export function shortcutFor(event: KeyLike): Shortcut | null {
  if (event.key === "Escape") return "closeOverlays";
  if (!event.metaKey && !event.ctrlKey) return null;
  return MOD_KEYS[event.key.toLowerCase()] ?? null;
}

/**
 * Shortcuts that act on the tabs. They wait while a dialog is open, so that
 * a tab is never closed, replaced or stopped behind a question about it.
 */
const TAB_SHORTCUTS: ReadonlySet<Shortcut> = new Set<Shortcut>(["newQuery", "closeTab", "promptSave", "cancelRun"]);

export function shortcutAllowed(shortcut: Shortcut, dialogOpen: boolean): boolean {
  return !TAB_SHORTCUTS.has(shortcut) || !dialogOpen;
}

/** Performs a shortcut; false when it did nothing, so the key keeps its default. */
export function runShortcut(shortcut: Shortcut, a: Actions): boolean {
  if (!shortcutAllowed(shortcut, modalOpen())) return false;
  switch (shortcut) {
    case "closeOverlays":
      return a.closeOverlays();
    case "togglePalette":
      if (isOpen("palette")) a.closePalette();
      else a.openPalette();
      return true;
    case "newQuery":
      a.newQuery();
      return true;
    case "closeTab":
      if (appState.activeTabId !== null) a.closeTab(appState.activeTabId);
      return true;
    case "toggleHistory":
      if (isOpen("history")) a.closeHistory();
      else a.openHistory();
      return true;
    case "promptSave":
      a.promptSave();
      return true;
    case "cancelRun":
      a.cancelRun();
      return true;
    case "toggleSettings":
      a.toggleSettings();
      return true;
    case "toggleAi":
      a.toggleAi();
      return true;
  }
}

export function handleKey(event: KeyboardEvent, a: Actions): void {
  const shortcut = shortcutFor(event);
  if (shortcut === null) return;
  if (runShortcut(shortcut, a)) event.preventDefault();
}
