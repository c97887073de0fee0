// What the assistant's and the error help's settings share: how their
// failures read, and how a key is stored in the keychain or removed from it.
import { appState } from "./state.svelte";

/** These failures read as the runtime prints the error: "CommandError: …". */
export function printedError(error: unknown): string {
  return String(error);
}

/**
 * Runs a key-storing command (an empty key removes), reloads the settings
 * that say whether a key is stored and reports the outcome; true when a key
 * is now stored. A refusal becomes the global error and answers false.
 */
export async function storeKey(
  store: () => Promise<boolean>,
  reload: () => Promise<void>,
  said: { stored: string; removed: string },
): Promise<boolean> {
  try {
    const stored = await store();
    appState.error = "";
    appState.status = stored ? said.stored : said.removed;
    await reload();
    return stored;
  } catch (e) {
    appState.error = printedError(e);
    return false;
  }
}
