// The explanation of a failed Run: the failure's text goes to the back end,
// which asks the error-explanation service when the user has it switched on
// and keyed, and the answer becomes the hint under the work area while that
// failure is still the one shown.
import { api } from "../../generated/bindings";
import { appState } from "../state.svelte";
import { diagnosisApplies } from "../diagnosis";
import { engineDisplayName } from "../shared";

/**
 * Asks what went wrong with a run on connection `connId` that failed with
 * `text`. The back end answers nothing when error help is off or unkeyed, so
 * every such failure is asked about. An answer for a failure that is no
 * longer the one shown is dropped, and a failed request changes nothing.
 */
export async function explainFailure(connId: string, text: string): Promise<void> {
  const conn = appState.connections.find((c) => c.id === connId);
  if (!conn || !text.trim()) return;
  let reply;
  try {
    reply = await api.diagnose_error(engineDisplayName(conn.engine), text);
  } catch {
    return;
  }
  if (appState.error !== text) return;
  appState.diagnosis = diagnosisApplies(reply) ? { ...reply, forError: text } : null;
}

export const diagnosisActions = {
  dismissDiagnosis(): void {
    appState.diagnosis = null;
  },
};
