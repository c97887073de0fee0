// The server dialogs of the active connection: status counters and
// variables, the session list with its kill box, user administration and
// the Backup database dialog.
// Each acts on the connection that is active when it acts.
import { api, type Role, type UserAccount } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { selectorActions } from "./selectors";
import { productionActions } from "./production";
import { appState } from "../state.svelte";
import { backupPath } from "../shared";

/** The active connection's id, or null after reporting that there is none. */
function activeIdOrReport(): string | null {
  const conn = selectorActions.active();
  if (!conn) appState.error = "Connect first.";
  return conn?.id ?? null;
}

/**
 * Sends one account change through the production confirmation. True once
 * it went through; false when the user declined or it failed, the failure
 * then being the global error.
 */
async function accountChange(send: (confirmed: boolean) => Promise<unknown>): Promise<boolean> {
  try {
    const sent = await productionActions.withProdConfirm(async (confirmed) => {
      await send(confirmed);
      return true;
    });
    if (!sent) return false;
  } catch (e) {
    appState.error = errorText(e);
    return false;
  }
  // The dialog shows the global error; an earlier failure no longer holds.
  appState.error = "";
  return true;
}

export const serverActions = {
  async openServer(): Promise<void> {
    const id = activeIdOrReport();
    if (id === null) return;
    appState.serverOpen = true;
    try {
      appState.serverVars = await api.server_vars(id);
    } catch (e) {
      appState.error = errorText(e);
    }
  },

  closeServer(): void {
    appState.serverOpen = false;
  },

  async openProcessList(): Promise<void> {
    if (activeIdOrReport() === null) return;
    appState.processOpen = true;
    await serverActions.refreshProcess();
  },

  async refreshProcess(): Promise<void> {
    const conn = selectorActions.active();
    if (!conn) return;
    appState.processError = "";
    try {
      appState.process = await api.process_list(conn.id);
    } catch (e) {
      appState.process = null;
      appState.processError = errorText(e);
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
    appState.processOpen = false;
  },

  async openUsers(): Promise<void> {
    if (activeIdOrReport() === null) return;
    appState.usersOpen = true;
    appState.newUser = null;
    await serverActions.refreshUsers();
  },

  async refreshUsers(): Promise<void> {
    const conn = selectorActions.active();
    if (!conn) return;
    try {
      appState.users = await api.list_users(conn.id);
    } catch (e) {
      // What is listed must be this connection's accounts, never another's.
      appState.users = [];
      appState.error = errorText(e);
    }
  },

  startNewUser(): void {
    appState.newUser = { user: "", host: "%", password: "", role: "Read" };
  },

  async createUser(): Promise<void> {
    const conn = selectorActions.active();
    const form = appState.newUser;
    if (!conn || !form) return;
    const { user, password } = form;
    const host = form.host || "%";
    const role: Role = form.role || "Read";
    if (!(await accountChange((confirmed) => api.create_user(conn.id, user, host, password, role, confirmed)))) return;
    appState.newUser = null;
    appState.status = `Created user ${user}`;
    await serverActions.refreshUsers();
  },

  async dropUser(account: UserAccount): Promise<void> {
    const conn = selectorActions.active();
    if (!conn) return;
    const { user, host } = account;
    if (!(await accountChange((confirmed) => api.drop_user(conn.id, user, host, confirmed)))) return;
    await serverActions.refreshUsers();
  },

  async setUserRole(account: UserAccount, role: Role): Promise<void> {
    const conn = selectorActions.active();
    if (!conn || role === account.role) return;
    const { user, host } = account;
    if (!(await accountChange((confirmed) => api.set_user_role(conn.id, user, host, role, confirmed)))) return;
    appState.status = `${user} is now ${role.toLowerCase()}`;
    await serverActions.refreshUsers();
  },

  closeUsers(): void {
    appState.usersOpen = false;
  },

  promptBackup(): void {
    if (activeIdOrReport() === null) return;
    appState.backupPrompt = { path: backupPath(new Date()) };
  },

  cancelBackup(): void {
    appState.backupPrompt = null;
  },

  async confirmBackup(): Promise<void> {
    const conn = selectorActions.active();
    const prompt = appState.backupPrompt;
    if (!conn || !prompt) return;
    appState.status = "Backing up…";
    appState.backupPrompt = null;
    try {
      appState.status = await api.backup_database(conn.id, prompt.path);
    } catch (e) {
      appState.error = errorText(e);
      appState.status = "Backup failed.";
    }
  },
};
