// The data generation dialog: fills a table with made-up rows.
import { api } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { selectorActions } from "./selectors";
import { productionActions } from "./production";
import { reloadTableTabs } from "./table";
import { appState } from "../state.svelte";
import { closeOverlay, openOverlay, overlay } from "../overlays";
import { GENERATE_MAX, wholeCount } from "../tools";
import { activeTableNames, pickConnection, SINGLE, tableNames } from "../toolSources";

export const dataGenActions = {
  openDataGen(): void {
    closeOverlay("toolsMenu");
    if (overlay("datagen")?.running) return;
    const conn = selectorActions.active();
    const tables = conn ? activeTableNames() : [];
    openOverlay("datagen", {
      connId: conn?.id ?? null,
      db: conn ? appState.activeDb : null,
      dbs: conn ? [...conn.databases] : [],
      tables,
      table: tables[0] ?? null,
      count: 100,
      running: false,
      result: null,
      error: "",
    });
  },

  closeDataGen(): void {
    const rec = overlay("datagen");
    if (rec && !rec.running) closeOverlay(rec);
  },

  async datagenPickConn(id: string): Promise<void> {
    const rec = overlay("datagen");
    if (!rec) return;
    rec.tables = [];
    rec.table = null;
    if (await pickConnection(rec, SINGLE, id, () => overlay("datagen") === rec))
      await dataGenActions.datagenLoadTables();
  },

  async datagenPickDb(db: string): Promise<void> {
    const rec = overlay("datagen");
    if (!rec) return;
    rec.db = db;
    await dataGenActions.datagenLoadTables();
  },

  /** Lists the database's tables and chooses the first. */
  async datagenLoadTables(): Promise<void> {
    const rec = overlay("datagen");
    if (!rec || !rec.connId || !rec.db) return;
    const { connId, db } = rec;
    try {
      const tables = await tableNames(connId, db);
      if (overlay("datagen") !== rec || rec.connId !== connId || rec.db !== db) return;
      rec.tables = tables;
      rec.table = tables[0] ?? null;
    } catch (e) {
      if (overlay("datagen") === rec) rec.error = errorText(e);
    }
  },

  async runDataGen(): Promise<void> {
    const rec = overlay("datagen");
    if (!rec || rec.running) return;
    const { connId, db, table } = rec;
    if (!connId || !db || !table) {
      rec.error = "Choose a table.";
      return;
    }
    const count = wholeCount(rec.count, GENERATE_MAX);
    rec.running = true;
    rec.error = "";
    rec.result = null;
    appState.status = `Generating ${count} row(s)…`;
    try {
      const rows = await productionActions.withProdConfirm((confirmed) =>
        api.generate_data(connId, db, table, count, confirmed),
      );
      if (rows !== null) {
        rec.result = rows;
        // The reload writes its page status first; the generation's stays.
        await reloadTableTabs(connId, db, table);
        appState.status = `Generated ${rows} row(s) into ${table}.`;
      }
    } catch (e) {
      rec.error = errorText(e);
      appState.status = "Generation failed.";
    } finally {
      rec.running = false;
    }
  },
};
