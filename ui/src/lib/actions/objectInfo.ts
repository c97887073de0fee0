// The object information and summarize dialogs of a sidebar table or view:
// what the server says about the object, and a GROUP BY over the whole
// table that opens, run or not, in a new query tab.
import { api, type SchemaObject } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { selectorActions } from "./selectors";
import { tabActions } from "./tabs";
import { queryActions } from "./query";
import { appState, type QueryTab } from "../state.svelte";
import { closeOverlay, openOverlay, overlay } from "../overlays";
import { copyText } from "../clipboard";
import { defaultMeasure, rollupRefusal, summarizeSql } from "../summarize";

export const objectInfoActions = {
  async showObjectInfo(obj: SchemaObject): Promise<void> {
    closeOverlay("objectMenu");
    const conn = selectorActions.active();
    const db = appState.activeDb;
    if (!conn || db === null) return;
    try {
      openOverlay("objectInfo", { meta: await api.table_metadata(conn.id, db, obj.name) });
    } catch (e) {
      appState.error = errorText(e);
    }
  },

  closeObjectInfo(): void {
    closeOverlay("objectInfo");
  },

  async copyObjectDdl(): Promise<void> {
    const ddl = overlay("objectInfo")?.meta.ddl ?? "";
    if (!ddl) return;
    await copyText(ddl);
    appState.status = "DDL copied";
  },

  async openSummarize(obj: SchemaObject): Promise<void> {
    closeOverlay("objectMenu");
    const conn = selectorActions.active();
    const database = appState.activeDb;
    if (!conn || database === null) return;
    const rec = openOverlay("summarize", {
      engine: conn.engine,
      table: obj.name,
      database,
      columns: [],
      groupBy: "",
      groupBy2: "",
      agg: "COUNT",
      measure: "",
      rollup: false,
      canRollup: rollupRefusal(conn.engine) === "",
      loading: true,
    });
    // The reply belongs to this dialog; one closed or opened anew meanwhile drops it.
    try {
      const columns = await api.describe_table(conn.id, database, obj.name);
      if (overlay("summarize") !== rec) return;
      rec.columns = columns;
      rec.groupBy = columns[0]?.name ?? "";
      rec.measure = defaultMeasure(columns);
    } catch (e) {
      if (overlay("summarize") !== rec) return;
      appState.error = errorText(e);
      closeOverlay(rec);
    } finally {
      rec.loading = false;
    }
  },

  closeSummarize(): void {
    closeOverlay("summarize");
  },

  summarizeSql(): string {
    const rec = overlay("summarize");
    return rec ? summarizeSql(rec) : "";
  },

  /** Closes the dialog and opens its statement in a new tab; null when there was none. */
  summarizeToEditor(): QueryTab | null {
    const rec = overlay("summarize");
    if (!rec) return null;
    const sql = summarizeSql(rec);
    closeOverlay(rec);
    return sql ? tabActions.newQuery(sql, `Summary of ${rec.table}`) : null;
  },

  async runSummarize(): Promise<void> {
    if (objectInfoActions.summarizeToEditor()) await queryActions.run();
  },
};
