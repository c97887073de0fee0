// The server dialogs of the active connection: status counters and
// variables, the session list with its kill box, user administration and
// the Backup database dialog.
// Each acts on the connection that is active when it acts.
import { api, type Role, type UserAccount } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { selectorActions } from "./selectors";
import { productionActions } from "./production";
import { appState } from "../state.svelte";
import { closeOverlay, openOverlay, overlay, type OverlayOf } from "../overlays";
import { clearFailure, showFailure } from "../dialogFailure";
import { backupPath } from "../shared";

/** The active connection's id, or null after reporting that there is none. */
function activeIdOrReport(): string | null {
  const conn = selectorActions.active();
  if (!conn) appState.error = "Connect first.";
  return conn?.id ?? null;
}

/**
 * Sends one account change through the production confirmation, from the
 * user dialog `dialog` when it is open. True once it went through; false
 * when the user declined or it failed, the failure then being the dialog's
 * and the global error.
 */
async function accountChange(
  dialog: OverlayOf<"users"> | null,
  send: (confirmed: boolean) => Promise<unknown>,
): Promise<boolean> {
  clearFailure(dialog);
  try {
    const sent = await productionActions.withProdConfirm(async (confirmed) => {
      await send(confirmed);
      return true;
    });
    return sent !== null;
  } catch (e) {
    showFailure(dialog, e);
    return false;
  }
}

/** How many times the server's figures were asked for; only the latest request's reply is shown. */
let serverVarsAsked = 0;

export const serverActions = {
  async openServer(): Promise<void> {
    const id = activeIdOrReport();
    if (id === null) return;
    openOverlay("server", {});
    const asked = ++serverVarsAsked;
    try {
      const vars = await api.server_vars(id);
      // A reply overtaken by a later opening's request would show older figures.
      if (asked === serverVarsAsked) appState.serverVars = vars;
    } catch (e) {
      appState.error = errorText(e);
    }
  },

  closeServer(): void {
    closeOverlay("server");
  },

  async openProcessList(): Promise<void> {
    if (activeIdOrReport() === null) return;
    openOverlay("process", { list: null, error: "" });
    await serverActions.refreshProcess();
  },

  async refreshProcess(): Promise<void> {
    const conn = selectorActions.active();
    const dialog = overlay("process");
    if (!conn || !dialog) return;
    dialog.error = "";
    const current = () => overlay("process") === dialog;
    try {
      const list = await api.process_list(conn.id);
      if (current()) dialog.list = list;
    } catch (e) {
      if (!current()) return;
      dialog.list = null;
      dialog.error = errorText(e);
    }
  },

  async killSession(sessionId: string): Promise<void> {
    const conn = selectorActions.active();
    const typed = String(sessionId ?? "");
    if (!conn || typed.trim() === "") return;
    try {
      await api.kill_session(conn.id, typed);
      appState.status = `Killed session ${typed}`;
    } catch (e) {
      appState.error = errorText(e);
      return;
    }
    await serverActions.refreshProcess();
  },

  closeProcessList(): void {
    closeOverlay("process");
  },

  async openUsers(): Promise<void> {
    if (activeIdOrReport() === null) return;
    openOverlay("users", { accounts: [], newUser: null, error: "" });
    await serverActions.refreshUsers();
  },

  async refreshUsers(): Promise<void> {
    const conn = selectorActions.active();
    const dialog = overlay("users");
    if (!conn || !dialog) return;
    try {
      const accounts = await api.list_users(conn.id);
      if (overlay("users") === dialog) dialog.accounts = accounts;
    } catch (e) {
      // What is listed must be this connection's accounts, never another's.
      if (overlay("users") === dialog) dialog.accounts = [];
      showFailure(dialog, e);
    }
  },

  startNewUser(): void {
    const dialog = overlay("users");
    if (dialog) dialog.newUser = { user: "", host: "%", password: "", role: "Read" };
  },

  async createUser(): Promise<void> {
    const conn = selectorActions.active();
    const dialog = overlay("users");
    const form = dialog?.newUser;
    if (!conn || !dialog || !form) return;
    const { user, password } = form;
    const host = form.host || "%";
    const role: Role = form.role || "Read";
    if (!(await accountChange(dialog, (confirmed) => api.create_user(conn.id, user, host, password, role, confirmed))))
      return;
    dialog.newUser = null;
    appState.status = `Created user ${user}`;
    await serverActions.refreshUsers();
  },

  async dropUser(account: UserAccount): Promise<void> {
    const conn = selectorActions.active();
    if (!conn) return;
    const { user, host } = account;
    if (!(await accountChange(overlay("users"), (confirmed) => api.drop_user(conn.id, user, host, confirmed)))) return;
    await serverActions.refreshUsers();
  },

  async setUserRole(account: UserAccount, role: Role): Promise<void> {
    const conn = selectorActions.active();
    if (!conn || role === account.role) return;
    const { user, host } = account;
    if (
      !(await accountChange(overlay("users"), (confirmed) => api.set_user_role(conn.id, user, host, role, confirmed)))
    )
      return;
    appState.status = `${user} is now ${role.toLowerCase()}`;
    await serverActions.refreshUsers();
  },

  closeUsers(): void {
    closeOverlay("users");
  },

  promptBackup(): void {
    if (activeIdOrReport() === null) return;
    openOverlay("backupPrompt", { path: backupPath(new Date()) });
  },

  cancelBackup(): void {
    closeOverlay("backupPrompt");
  },

  async confirmBackup(): Promise<void> {
    const conn = selectorActions.active();
    const prompt = overlay("backupPrompt");
    if (!conn || !prompt) return;
    appState.status = "Backing up…";
    closeOverlay(prompt);
    try {
      appState.status = await api.backup_database(conn.id, prompt.path);
    } catch (e) {
      appState.error = errorText(e);
      appState.status = "Backup failed.";
    }
  },
};
