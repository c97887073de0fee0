// The settings of the error explanation: whether failed runs are explained
// and the service's key, which lives in the keychain and is never read back.
import { api, type DiagnoseSettings } from "../../generated/bindings";
import { appState } from "../state.svelte";

/** These failures read as the runtime prints the error: "CommandError: …". */
function failureText(error: unknown): string {
  return String(error);
}

export const errorHelpActions = {
  async loadDiagnoseSettings(): Promise<void> {
    try {
      appState.diagnose = await api.diagnose_settings();
    } catch (e) {
      appState.error = failureText(e);
    }
  },

  async saveDiagnoseSettings(settings: DiagnoseSettings): Promise<void> {
    try {
      appState.diagnose = await api.set_diagnose_settings(settings);
      appState.status = "Settings saved.";
    } catch (e) {
      appState.error = failureText(e);
    }
  },

  /** Stores the key (an empty one removes it); true when a key is now stored. */
  async saveDiagnoseKey(key: string): Promise<boolean> {
    try {
      const stored = await api.set_diagnose_key(key);
      appState.error = "";
      appState.status = stored ? "Nimbrel key stored in the keychain." : "Nimbrel key removed.";
      await errorHelpActions.loadDiagnoseSettings();
      return stored;
    } catch (e) {
      appState.error = failureText(e);
      return false;
    }
  },
};
