// The window that many tests of the actions start from: one connected
// connection, "c1", active on the database "shop"; no tab open, no error.
import { appState } from "../src/lib/state.svelte";
import { newConnectionDefaults, type ConnEntry } from "../src/lib/shared";

/** Puts the window in that state; `conn` overrides the connection's fields. */
export function openOnShop(conn: Partial<ConnEntry> = {}): void {
  appState.connections = [{ ...newConnectionDefaults(), id: "c1", name: "c1", connected: true, ...conn }];
  appState.activeId = "c1";
  appState.activeDb = "shop";
  appState.tabs = [];
  appState.activeTabId = null;
  appState.error = "";
  appState.status = "Ready.";
}
