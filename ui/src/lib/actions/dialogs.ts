// The generic confirmation and the openers of overlays whose screens live in
// their own modules. An opener only flips the state field its screen watches.
import { appState, type SettingsPage } from "../state.svelte";

export interface ConfirmOptions {
  title: string;
  message: string;
  detail?: string;
  confirmLabel?: string;
  danger?: boolean;
}

export const dialogActions = {
  /** Asks the user; resolves true on the confirm button, false otherwise. */
  confirm(options: ConfirmOptions): Promise<boolean> {
    // A question still waiting is answered "no" rather than left hanging.
    appState.confirm?.resolve(false);
    return new Promise<boolean>((resolve) => {
      appState.confirm = {
        title: options.title,
        message: options.message,
        detail: options.detail,
        confirmLabel: options.confirmLabel ?? "OK",
        danger: options.danger ?? false,
        resolve,
      };
    });
  },

  resolveConfirm(answer: boolean): void {
    const pending = appState.confirm;
    appState.confirm = null;
    pending?.resolve(answer);
  },

  openSettings(page: SettingsPage = "general"): void {
    appState.settingsOpen = page;
  },

  toggleSettings(): void {
    appState.settingsOpen = appState.settingsOpen ? false : "general";
  },

  openToolsMenu(x: number, y: number): void {
    appState.toolsMenu = { x, y };
  },

  closeToolsMenu(): void {
    appState.toolsMenu = null;
  },
};
