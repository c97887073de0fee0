// The data transfer dialog: copies tables with their rows from one
// connection and database to another.
import { api } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { selectorActions } from "./selectors";
import { productionActions } from "./production";
import { appState } from "../state.svelte";
import { closeOverlay, openOverlay, overlay } from "../overlays";
import { transferProblem, transferTables, type Side, type TransferRecord } from "../tools";
import { activeTableNames, openSaved, pickConnection, SOURCE, TARGET, tableNames } from "../toolSources";

export const transferActions = {
  openTransfer(): void {
    closeOverlay("toolsMenu");
    if (overlay("transfer")?.running) return;
    const conn = selectorActions.active();
    openOverlay("transfer", {
      srcId: conn?.id ?? null,
      srcDb: conn ? appState.activeDb : null,
      srcDbs: conn ? [...conn.databases] : [],
      tables: conn ? activeTableNames() : [],
      selected: {},
      mode: "all",
      tgtId: null,
      tgtDb: null,
      tgtDbs: [],
      createTables: true,
      truncate: false,
      running: false,
      report: null,
      error: "",
    });
  },

  closeTransfer(): void {
    const rec = overlay("transfer");
    if (rec && !rec.running) closeOverlay(rec);
  },

  async transferPickConn(side: Side, id: string): Promise<void> {
    const rec = overlay("transfer");
    if (!rec) return;
    const current = () => overlay("transfer") === rec;
    if (side === "tgt") {
      await pickConnection(rec, TARGET, id, current);
      return;
    }
    rec.tables = [];
    rec.selected = {};
    if (await pickConnection(rec, SOURCE, id, current)) await transferActions.transferLoadTables();
  },

  async transferPickDb(side: Side, db: string): Promise<void> {
    const rec = overlay("transfer");
    if (!rec) return;
    if (side === "tgt") {
      rec.tgtDb = db;
      return;
    }
    rec.srcDb = db;
    await transferActions.transferLoadTables();
  },

  /** Lists the source database's tables; the ticks start over. */
  async transferLoadTables(): Promise<void> {
    const rec = overlay("transfer");
    if (!rec || !rec.srcId || !rec.srcDb) return;
    const { srcId, srcDb } = rec;
    rec.selected = {};
    try {
      const tables = await tableNames(srcId, srcDb);
      if (overlay("transfer") === rec && rec.srcId === srcId && rec.srcDb === srcDb) rec.tables = tables;
    } catch (e) {
      if (overlay("transfer") === rec) rec.error = errorText(e);
    }
  },

  async runTransfer(): Promise<void> {
    const rec = overlay("transfer");
    if (!rec || rec.running) return;
    const problem = transferProblem(rec);
    if (problem) {
      rec.error = problem;
      return;
    }
    const { srcId, srcDb, tgtId, tgtDb } = rec as TransferRecord &
      Record<"srcId" | "srcDb" | "tgtId" | "tgtDb", string>;
    const tables = transferTables(rec);
    appState.status = "Transferring…";
    rec.running = true;
    rec.error = "";
    rec.report = null;
    try {
      await openSaved(tgtId);
      const report = await productionActions.withProdConfirm((confirmed) =>
        api.transfer_data(srcId, srcDb, tgtId, tgtDb, tables, rec.createTables, rec.truncate, confirmed),
      );
      if (report) {
        rec.report = report;
        appState.status = `Transferred ${report.total_rows} row(s) into ${tgtDb}.`;
      }
    } catch (e) {
      rec.error = errorText(e);
      appState.status = "Transfer failed.";
    } finally {
      rec.running = false;
    }
  },
};
