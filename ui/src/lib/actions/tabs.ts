// Tabs and overlays: the tab list, the palette and Escape's closing of the
// overlays.
import { appState, type QueryTab } from "../state.svelte";
import { randomId } from "../shared";
import { closeOverlay, closeOverlays, isOpen, openOverlay } from "../overlays";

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
    if (!isOpen("palette")) openOverlay("palette", {});
  },

  closePalette(): void {
    closeOverlay("palette");
  },

  /** Escape: closes every overlay but a running tool and the generic question; true when one closed. */
  closeOverlays(): boolean {
    return closeOverlays();
  },
};
