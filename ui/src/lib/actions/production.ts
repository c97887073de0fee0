// Writes to a production connection wait for the user. Two roads lead here:
// a command refused with the production marker is asked about once and sent
// again (withProdConfirm), and a refused Run becomes the pending write that
// the Run dialog shows with the rows each write would touch. The run group
// sends the confirmed script itself, so this module never runs one.
import { api } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { appState } from "../state.svelte";
import { closeOverlay, openOverlay, overlay } from "../overlays";
import { randomId } from "../shared";
import { productionQuestion } from "../markers";

/**
 * The script a production connection refused, where it was to run, and the
 * back end's note on the statement the database refused, or null when the
 * script was refused before anything ran.
 */
export interface RefusedRun {
  tabId: string;
  connId: string;
  database: string;
  sql: string;
  note: string | null;
}

/**
 * Holds a refused run for the Run dialog and starts counting what it would
 * touch; a later refusal replaces the earlier one.
 */
export function holdPendingWrite(run: RefusedRun): void {
  const id = randomId();
  openOverlay("pendingWrite", { id, ...run, impact: null, impactError: "" });
  appState.status = "Awaiting production confirmation.";
  void productionActions.measurePendingWrite(id);
}

export const productionActions = {
  /**
   * Runs a command that a production connection refuses until the user says
   * yes: call(false) first, and on the refusal call(true) after a yes. Null
   * when the user declined; callers then do nothing more.
   */
  async withProdConfirm<T>(call: (confirmed: boolean) => Promise<T>): Promise<T | null> {
    try {
      return await call(false);
    } catch (e) {
      const question = productionQuestion(errorText(e));
      if (question === null) throw e;
      // A question still waiting is answered "no" rather than left hanging.
      productionActions.resolveProdConfirm(false);
      const yes = await new Promise<boolean>((resolve) => {
        openOverlay("prodConfirm", { message: question, resolve });
      });
      if (!yes) {
        appState.status = "Cancelled — nothing was written.";
        return null;
      }
      return await call(true);
    }
  },

  resolveProdConfirm(answer: boolean): void {
    const pending = overlay("prodConfirm");
    if (!pending) return;
    closeOverlay(pending);
    pending.resolve(answer);
  },

  /** Counts what the pending write would touch; a reply for a closed or replaced one is dropped. */
  async measurePendingWrite(id: string): Promise<void> {
    const pending = overlay("pendingWrite");
    if (!pending || pending.id !== id) return;
    const still = () => overlay("pendingWrite") === pending;
    try {
      const impact = await api.write_impact(pending.connId, pending.sql, pending.database);
      if (still()) pending.impact = impact;
    } catch (e) {
      if (still()) {
        pending.impact = [];
        pending.impactError = errorText(e);
      }
    }
  },

  cancelProductionWrite(): void {
    closeOverlay("pendingWrite");
    appState.status = "Cancelled.";
  },
};
