// The column profile dialog of a table tab's column: counts, range and the
// most common values, from a sample or the whole column.
import { api } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { selectorActions } from "./selectors";
import { closeOverlay, openOverlay, overlay } from "../overlays";

export const profileActions = {
  async profileColumn(column: string, wholeColumn = false): Promise<void> {
    const browse = selectorActions.activeBrowse();
    if (!browse || !selectorActions.active()) return;
    const { connId, database, table } = browse;
    // A reply belongs to the dialog it was asked for; a closed or newer one drops it.
    const rec = openOverlay("profile", { column, table, loading: true, data: null, error: "", wholeColumn });
    try {
      // The tab's own connection: the active one may have changed since the tab opened.
      const data = await api.column_profile(connId, database, table, column, wholeColumn);
      if (overlay("profile") === rec) rec.data = data;
    } catch (e) {
      if (overlay("profile") === rec) rec.error = errorText(e);
    } finally {
      if (overlay("profile") === rec) rec.loading = false;
    }
  },

  async profileWholeColumn(): Promise<void> {
    const rec = overlay("profile");
    if (rec) await profileActions.profileColumn(rec.column, true);
  },

  closeProfile(): void {
    closeOverlay("profile");
  },
};
