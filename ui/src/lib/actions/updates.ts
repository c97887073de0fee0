// The about box, web links and the self-update: a quiet check at start-up,
// a loud one on request, the banner's "Later", and an install that falls
// back to downloading the package and opening it when it cannot replace the
// program. Failures of the update flow go to the status line, never to the
// global error.
import { api } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { appState } from "../state.svelte";
import { closeOverlay, openOverlay } from "../overlays";

export const updateActions = {
  /** Asks for a newer release; silent, a failure or "up to date" shows nothing. */
  async checkUpdate({ silent = true }: { silent?: boolean } = {}): Promise<void> {
    try {
      const reply = await api.check_update();
      if (reply.available) {
        appState.update = reply;
        appState.updateDismissed = false;
      } else if (!silent) {
        appState.update = null;
        appState.status = `You're up to date — v${reply.current} is the latest.`;
      }
    } catch (e) {
      if (!silent) appState.status = `Update check failed: ${errorText(e)}`;
    }
  },

  dismissUpdate(): void {
    appState.updateDismissed = true;
  },

  async installUpdate(): Promise<void> {
    if (appState.updateBusy) return;
    appState.updateBusy = true;
    appState.status = `Downloading and installing v${appState.update?.latest ?? ""}…`;
    try {
      await api.install_update();
      // The back end ends the program shortly and starts the new version.
      appState.status = "Update installed — restarting…";
    } catch (e) {
      appState.status = `Installing automatically failed (${errorText(e)}). Downloading…`;
      try {
        const path = await api.download_update();
        appState.updateFile = path;
        await api.open_update(path);
        appState.status = `Downloaded to ${path}.`;
      } catch (e2) {
        appState.status = `Download failed: ${errorText(e2)}`;
      }
    } finally {
      appState.updateBusy = false;
    }
  },

  openAbout(): void {
    closeOverlay("palette");
    openOverlay("about", {});
  },

  closeAbout(): void {
    closeOverlay("about");
  },

  /** Opens a web address in the user's browser; a refusal is ignored. */
  async openLink(url: string): Promise<void> {
    try {
      await api.open_url(url);
    } catch {
      // Nothing on screen depends on the browser opening.
    }
  },
};
