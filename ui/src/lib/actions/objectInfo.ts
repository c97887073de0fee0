// The object information and summarize dialogs of a sidebar table or view:
// what the server says about the object, and a GROUP BY over the whole
// table that opens, run or not, in a new query tab.
import { api, type SchemaObject } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { selectorActions } from "./selectors";
import { tabActions } from "./tabs";
import { queryActions } from "./query";
import { appState, type QueryTab } from "../state.svelte";
import { copyText } from "../clipboard";
import { defaultMeasure, rollupRefusal, summarizeSql } from "../summarize";

export const objectInfoActions = {
  async showObjectInfo(obj: SchemaObject): Promise<void> {
    appState.contextMenu = null;
    const conn = selectorActions.active();
    const db = appState.activeDb;
    if (!conn || db === null) return;
    try {
      appState.objectInfo = await api.table_metadata(conn.id, db, obj.name);
    } catch (e) {
      appState.error = errorText(e);
    }
  },

  closeObjectInfo(): void {
    appState.objectInfo = null;
  },

  async copyObjectDdl(): Promise<void> {
    const ddl = appState.objectInfo?.ddl ?? "";
    if (!ddl) return;
    await copyText(ddl);
    appState.status = "DDL copied";
  },

  async openSummarize(obj: SchemaObject): Promise<void> {
    appState.contextMenu = null;
    const conn = selectorActions.active();
    const database = appState.activeDb;
    if (!conn || database === null) return;
    appState.summarize = {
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
    };
    // The reply belongs to this dialog; one closed or opened anew meanwhile drops it.
    const rec = appState.summarize;
    try {
      const columns = await api.describe_table(conn.id, database, obj.name);
      if (appState.summarize !== rec) return;
      rec.columns = columns;
      rec.groupBy = columns[0]?.name ?? "";
      rec.measure = defaultMeasure(columns);
    } catch (e) {
      if (appState.summarize !== rec) return;
      appState.error = errorText(e);
      appState.summarize = null;
    } finally {
      rec.loading = false;
    }
  },

  closeSummarize(): void {
    appState.summarize = null;
  },

  summarizeSql(): string {
    return appState.summarize ? summarizeSql(appState.summarize) : "";
  },

  /** Closes the dialog and opens its statement in a new tab; null when there was none. */
  summarizeToEditor(): QueryTab | null {
    const rec = appState.summarize;
    if (!rec) return null;
    const sql = summarizeSql(rec);
    appState.summarize = null;
    return sql ? tabActions.newQuery(sql, `Summary of ${rec.table}`) : null;
  },

  async runSummarize(): Promise<void> {
    if (objectInfoActions.summarizeToEditor()) await queryActions.run();
  },
};
