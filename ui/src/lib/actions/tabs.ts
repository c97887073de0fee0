// Tabs and overlays: the tab list and the one operation that closes every
// open overlay (Escape).
import { appState, type QueryTab } from "../state.svelte";
import { randomId } from "../shared";

export const tabActions = {
  newQuery(sql = "", title = "Query"): QueryTab {
    const tab: QueryTab = {
      id: randomId(),
      kind: "query",
      title: title || "Query",
      sql,
      results: [],
      activeResult: 0,
      running: false,
      plan: null,
      queryToken: null,
      queryConnId: null,
    };
    appState.tabs.push(tab);
    appState.activeTabId = tab.id;
    return appState.tabs[appState.tabs.length - 1] as QueryTab;
  },

  activateTab(id: string): void {
    appState.activeTabId = id;
    appState.error = "";
  },

  closeTab(id: string): void {
    const at = appState.tabs.findIndex((t) => t.id === id);
    if (at < 0) return;
    appState.tabs.splice(at, 1);
    if (appState.activeTabId !== id) return;
    const next = appState.tabs[at] ?? appState.tabs[at - 1] ?? null;
    appState.activeTabId = next ? next.id : null;
  },

  openPalette(): void {
    appState.paletteOpen = true;
  },

  /** Closes every overlay at once; true when anything was open. */
  closeOverlays(): boolean {
    const s = appState;
    let closed = false;
    const flag = (open: boolean): boolean => {
      if (open) closed = true;
      return false;
    };
    s.aboutOpen = flag(s.aboutOpen);
    if (s.toolsMenu) {
      s.toolsMenu = null;
      closed = true;
    }
    // A running tool dialog keeps its window until its command ends.
    for (const key of ["transfer", "datagen", "structsync", "datasync", "subset"] as const) {
      const record = s[key];
      if (record && !record.running) {
        s[key] = null;
        closed = true;
      }
    }
    if (s.prodConfirm) {
      const pending = s.prodConfirm;
      s.prodConfirm = null;
      pending.resolve(false);
      closed = true;
    }
    for (const key of ["profile", "connMenu", "dbMenu", "dbPrompt", "contextMenu"] as const) {
      if (s[key]) {
        s[key] = null;
        closed = true;
      }
    }
    s.paletteOpen = flag(s.paletteOpen);
    s.historyOpen = flag(s.historyOpen);
    s.savedOpen = flag(s.savedOpen);
    s.serverOpen = flag(s.serverOpen);
    s.processOpen = flag(s.processOpen);
    s.usersOpen = flag(s.usersOpen);
    if (s.settingsOpen) {
      s.settingsOpen = false;
      closed = true;
    }
    for (const key of [
      "editing",
      "objectInfo",
      "summarize",
      "designer",
      "confirmSql",
      "editPreview",
      "pendingWrite",
      "backupPrompt",
      "savePrompt",
      "newUser",
    ] as const) {
      if (s[key]) {
        s[key] = null;
        closed = true;
      }
    }
    return closed;
  },
};
