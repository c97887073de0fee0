// The query history and the saved queries: their overlays, opening an entry
// in a new tab, saving the active tab under a name and deleting a saved one.
import { api, type HistoryEntry, type SavedQuery } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { selectorActions } from "./selectors";
import { tabActions } from "./tabs";
import { dialogActions } from "./dialogs";
import { appState } from "../state.svelte";
import { closeOverlay, isOpen, openOverlay, overlay } from "../overlays";
import { saveDialogName, savedName } from "../query";

/** The newest history entries the overlay lists. */
const HISTORY_LIMIT = 200;

// Searches overlap while the user types; only the newest one may fill the list.
let historyRequest = 0;

export const historyActions = {
  openHistory(): void {
    if (!isOpen("history")) openOverlay("history", {});
    void historyActions.refreshHistory("");
  },

  closeHistory(): void {
    closeOverlay("history");
  },

  async refreshHistory(search: string): Promise<void> {
    const request = ++historyRequest;
    try {
      const entries = await api.query_history(search ? search : null, HISTORY_LIMIT);
      if (request === historyRequest) appState.history = entries;
    } catch (e) {
      appState.error = errorText(e);
    }
  },

  useHistory(entry: HistoryEntry): void {
    closeOverlay("history");
    tabActions.newQuery(entry.sql, "Query");
  },

  async clearHistory(): Promise<void> {
    try {
      await api.clear_history();
      // A search still on its way must not bring the cleared rows back.
      historyRequest += 1;
      appState.history = [];
    } catch (e) {
      appState.error = errorText(e);
    }
  },

  openSaved(): void {
    if (!isOpen("saved")) openOverlay("saved", {});
    void historyActions.refreshSaved();
  },

  closeSaved(): void {
    closeOverlay("saved");
  },

  async refreshSaved(): Promise<void> {
    try {
      appState.saved = await api.saved_queries();
    } catch (e) {
      appState.error = errorText(e);
    }
  },

  useSaved(query: SavedQuery): void {
    closeOverlay("saved");
    tabActions.newQuery(query.sql, query.name || "Query");
  },

  async deleteSaved(id: number): Promise<void> {
    const name = appState.saved.find((q) => q.id === id)?.name || "this query";
    const accepted = await dialogActions.confirm({
      title: "Delete saved query",
      message: `Delete “${name}”?`,
      detail: "The saved SQL is removed from this machine. There is no undo.",
      confirmLabel: "Delete query",
      danger: true,
    });
    if (!accepted) {
      appState.status = "Cancelled — the query was kept.";
      return;
    }
    try {
      await api.delete_saved_query(id);
      appState.saved = appState.saved.filter((q) => q.id !== id);
    } catch (e) {
      appState.error = errorText(e);
    }
  },

  promptSave(): void {
    const tab = selectorActions.activeQueryTab();
    if (!tab) {
      appState.error = "Open a query tab to save.";
      return;
    }
    openOverlay("savePrompt", { name: saveDialogName(tab.title), folder: "" });
  },

  cancelSave(): void {
    closeOverlay("savePrompt");
  },

  async confirmSave(): Promise<void> {
    const prompt = overlay("savePrompt");
    const tab = selectorActions.activeQueryTab();
    if (!prompt || !tab) return;
    const name = savedName(prompt.name);
    try {
      await api.save_query(
        null,
        name,
        prompt.folder.trim(),
        tab.sql,
        selectorActions.active()?.id ?? "",
        appState.activeDb ?? "",
      );
    } catch (e) {
      // The dialog stays open with what was typed.
      appState.error = errorText(e);
      return;
    }
    tab.title = name;
    closeOverlay(prompt);
    await historyActions.refreshSaved();
    appState.status = `Saved query "${name}"`;
  },
};
