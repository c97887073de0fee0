// The settings of the error explanation: whether failed runs are explained
// and the service's key, which lives in the keychain and is never read back.
import { api, type DiagnoseSettings } from "../../generated/bindings";
import { appState } from "../state.svelte";
import { printedError, storeKey } from "../storedKey";

export const errorHelpActions = {
  async loadDiagnoseSettings(): Promise<void> {
    try {
      appState.diagnose = await api.diagnose_settings();
    } catch (e) {
      appState.error = printedError(e);
    }
  },

  async saveDiagnoseSettings(settings: DiagnoseSettings): Promise<void> {
    try {
      appState.diagnose = await api.set_diagnose_settings(settings);
      appState.status = "Settings saved.";
    } catch (e) {
      appState.error = printedError(e);
    }
  },

  /** Stores the key (an empty one removes it); true when a key is now stored. */
  async saveDiagnoseKey(key: string): Promise<boolean> {
    return storeKey(() => api.set_diagnose_key(key), errorHelpActions.loadDiagnoseSettings, {
      stored: "Nimbrel key stored in the keychain.",
      removed: "Nimbrel key removed.",
    });
  },
};
