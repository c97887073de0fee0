// The generic confirmation, the settings and the Tools menu.
import type { SettingsPage } from "../overlayRecords";
import { closeOverlay, isOpen, openOverlay, overlay } from "../overlays";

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
    dialogActions.resolveConfirm(false);
    return new Promise<boolean>((resolve) => {
      openOverlay("confirm", {
        title: options.title,
        message: options.message,
        detail: options.detail,
        confirmLabel: options.confirmLabel ?? "OK",
        danger: options.danger ?? false,
        resolve,
      });
    });
  },

  resolveConfirm(answer: boolean): void {
    const pending = overlay("confirm");
    if (!pending) return;
    closeOverlay(pending);
    pending.resolve(answer);
  },

  /** Opens the settings on `page`, or turns the open settings to it. */
  openSettings(page: SettingsPage = "general"): void {
    const open = overlay("settings");
    if (open) open.page = page;
    else openOverlay("settings", { page });
  },

  closeSettings(): void {
    closeOverlay("settings");
  },

  toggleSettings(): void {
    if (isOpen("settings")) closeOverlay("settings");
    else dialogActions.openSettings("general");
  },

  openToolsMenu(x: number, y: number): void {
    openOverlay("toolsMenu", { x, y });
  },

  closeToolsMenu(): void {
    closeOverlay("toolsMenu");
  },
};
