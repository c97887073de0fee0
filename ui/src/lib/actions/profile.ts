// The column profile dialog of a table tab's column: counts, range and the
// most common values, from a sample or the whole column.
import { api } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { selectorActions } from "./selectors";
import { appState } from "../state.svelte";

export const profileActions = {
  async profileColumn(column: string, wholeColumn = false): Promise<void> {
    const browse = selectorActions.activeBrowse();
    if (!browse || !selectorActions.active()) return;
    const { connId, database, table } = browse;
    appState.profile = { column, table, loading: true, data: null, error: "", wholeColumn };
    // A reply belongs to the dialog it was asked for; a closed or newer one drops it.
    const rec = appState.profile;
    try {
      // The tab's own connection: the active one may have changed since the tab opened.
      const data = await api.column_profile(connId, database, table, column, wholeColumn);
      if (appState.profile === rec) rec.data = data;
    } catch (e) {
      if (appState.profile === rec) rec.error = errorText(e);
    } finally {
      if (appState.profile === rec) rec.loading = false;
    }
  },

  async profileWholeColumn(): Promise<void> {
    const rec = appState.profile;
    if (rec) await profileActions.profileColumn(rec.column, true);
  },

  closeProfile(): void {
    appState.profile = null;
  },
};
