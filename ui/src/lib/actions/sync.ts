// The structure and data synchronisation dialogs: a compare builds the
// statements that make the target match the source, an apply runs them on
// the target after the production confirmation.
import { api } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { selectorActions } from "./selectors";
import { productionActions } from "./production";
import { appState } from "../state.svelte";
import { closeOverlay, openOverlay, overlay } from "../overlays";
import { errorsNote, type Side } from "../tools";
import { activeTableNames, openSaved, pickConnection, SOURCE, TARGET, tableNames } from "../toolSources";

/** The active connection and database as a dialog's starting source. */
function activeSource() {
  const conn = selectorActions.active();
  return {
    srcId: conn?.id ?? null,
    srcDb: conn ? appState.activeDb : null,
    srcDbs: conn ? [...conn.databases] : [],
  };
}

export const syncActions = {
  openStructSync(): void {
    closeOverlay("toolsMenu");
    if (overlay("structsync")?.running) return;
    openOverlay("structsync", {
      ...activeSource(),
      tgtId: null,
      tgtDb: null,
      tgtDbs: [],
      script: null,
      running: false,
      applied: null,
      errors: [],
      error: "",
    });
  },

  closeStructSync(): void {
    const rec = overlay("structsync");
    if (rec && !rec.running) closeOverlay(rec);
  },

  async structPickConn(side: Side, id: string): Promise<void> {
    const rec = overlay("structsync");
    if (!rec) return;
    rec.script = null;
    rec.applied = null;
    rec.errors = [];
    await pickConnection(rec, side === "src" ? SOURCE : TARGET, id, () => overlay("structsync") === rec);
  },

  async structCompare(): Promise<void> {
    const rec = overlay("structsync");
    if (!rec || rec.running) return;
    const { srcId, srcDb, tgtId, tgtDb } = rec;
    if (!srcId || !srcDb || !tgtId || !tgtDb) {
      rec.error = "Choose source and target.";
      return;
    }
    rec.running = true;
    rec.error = "";
    try {
      const result = await api.structure_sync(srcId, srcDb, tgtId, tgtDb, false, false);
      rec.script = result.statements;
      rec.applied = null;
      rec.errors = [];
    } catch (e) {
      rec.error = errorText(e);
    } finally {
      rec.running = false;
    }
  },

  async structApply(): Promise<void> {
    const rec = overlay("structsync");
    if (!rec || rec.running || !rec.script) return;
    const { srcId, srcDb, tgtId, tgtDb } = rec;
    if (!srcId || !srcDb || !tgtId || !tgtDb) return;
    rec.running = true;
    rec.error = "";
    appState.status = "Applying structure changes…";
    try {
      await openSaved(tgtId);
      const result = await productionActions.withProdConfirm((confirmed) =>
        api.structure_sync(srcId, srcDb, tgtId, tgtDb, true, confirmed),
      );
      if (result) {
        rec.applied = result.applied;
        rec.errors = result.errors;
        rec.script = result.statements;
        appState.status = `Applied ${result.applied} change(s)${errorsNote(result.errors)}`;
      }
    } catch (e) {
      rec.error = errorText(e);
      appState.status = "Structure changes failed.";
    } finally {
      rec.running = false;
    }
  },

  openDataSync(): void {
    closeOverlay("toolsMenu");
    if (overlay("datasync")?.running) return;
    const source = activeSource();
    const tables = source.srcId ? activeTableNames() : [];
    openOverlay("datasync", {
      ...source,
      tables,
      table: tables[0] ?? null,
      tgtId: null,
      tgtDb: null,
      tgtDbs: [],
      includeDeletes: false,
      result: null,
      running: false,
      applied: false,
      error: "",
    });
  },

  closeDataSync(): void {
    const rec = overlay("datasync");
    if (rec && !rec.running) closeOverlay(rec);
  },

  async datasyncPickConn(side: Side, id: string): Promise<void> {
    const rec = overlay("datasync");
    if (!rec) return;
    rec.result = null;
    const current = () => overlay("datasync") === rec;
    if (side === "tgt") {
      await pickConnection(rec, TARGET, id, current);
      return;
    }
    rec.tables = [];
    rec.table = null;
    if (await pickConnection(rec, SOURCE, id, current)) await syncActions.datasyncLoadTables();
  },

  /** Lists the source database's tables and chooses the first. */
  async datasyncLoadTables(): Promise<void> {
    const rec = overlay("datasync");
    if (!rec || !rec.srcId || !rec.srcDb) return;
    const { srcId, srcDb } = rec;
    try {
      const tables = await tableNames(srcId, srcDb);
      if (overlay("datasync") !== rec || rec.srcId !== srcId || rec.srcDb !== srcDb) return;
      rec.tables = tables;
      rec.table = tables[0] ?? null;
    } catch (e) {
      if (overlay("datasync") === rec) rec.error = errorText(e);
    }
  },

  /** Compares (apply false) or applies; an apply compares again on the server first. */
  async datasyncRun(apply: boolean): Promise<void> {
    const rec = overlay("datasync");
    if (!rec || rec.running) return;
    const { srcId, srcDb, tgtId, tgtDb, table } = rec;
    if (!srcId || !srcDb || !tgtId || !tgtDb || !table) {
      rec.error = "Choose source, target and table.";
      return;
    }
    rec.running = true;
    rec.error = "";
    if (!apply) rec.result = null;
    try {
      if (apply) {
        appState.status = "Synchronizing data…";
        await openSaved(tgtId);
      }
      const result = await productionActions.withProdConfirm((confirmed) =>
        api.data_sync(srcId, srcDb, tgtId, tgtDb, table, rec.includeDeletes, apply, confirmed),
      );
      if (result) {
        rec.result = result;
        rec.applied = apply;
        if (apply) appState.status = `Synced ${result.applied} statement(s)${errorsNote(result.errors)}`;
      }
    } catch (e) {
      rec.error = errorText(e);
      if (apply) appState.status = "Data sync failed.";
    } finally {
      rec.running = false;
    }
  },
};
