// Read-only views of the state that the other groups lean on: the active
// connection and the active tab in its kinds. They change nothing and import
// no other group, so any module may use them.
import { appState, type QueryTab, type Tab, type TableTab } from "../state.svelte";
import type { ConnEntry } from "../shared";

export const selectorActions = {
  active(): ConnEntry | null {
    return appState.connections.find((c) => c.id === appState.activeId) ?? null;
  },

  activeTab(): Tab | null {
    return appState.tabs.find((t) => t.id === appState.activeTabId) ?? null;
  },

  activeQueryTab(): QueryTab | null {
    const tab = selectorActions.activeTab();
    return tab && tab.kind === "query" ? tab : null;
  },

  activeBrowse(): TableTab["browse"] | null {
    const tab = selectorActions.activeTab();
    return tab && tab.kind === "table" ? tab.browse : null;
  },
};
