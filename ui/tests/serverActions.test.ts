// The server dialogs' operations on the real state object, with the back
// end played by a mocked command client.
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../src/generated/bindings", () => ({
  api: {
    server_vars: vi.fn(),
    process_list: vi.fn(),
    kill_session: vi.fn(),
    list_users: vi.fn(),
    create_user: vi.fn(),
    drop_user: vi.fn(),
    set_user_role: vi.fn(),
    backup_database: vi.fn(),
  },
}));

import { api, type ResultSet, type ServerVars, type UserAccount } from "../src/generated/bindings";
import { appState } from "../src/lib/state.svelte";
import { actions } from "../src/lib/actions/index";
import { newConnectionDefaults } from "../src/lib/shared";
import { openOverlay, overlay } from "../src/lib/overlays";

const mocked = vi.mocked(api);
const PROD = new Error(
  "tirlo command \"create_user\" failed: command failed: PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection 'live'.",
);
const account: UserAccount = { user: "app", host: "%", role: "Read" };

function sessions(): ResultSet {
  return {
    statement: "SHOW PROCESSLIST",
    columns: ["Id", "User"],
    column_types: ["BIGINT", "VARCHAR"],
    rows: [["7", "root"]],
    rows_affected: null,
    elapsed_ms: 1,
    truncated: false,
    kind: "read",
  };
}

/** Server figures whose one status counter reads `uptime`. */
function figures(uptime: string): ServerVars {
  return { status: [{ name: "Uptime", value: uptime }], variables: [{ name: "version", value: "11.4" }] };
}

beforeEach(() => {
  vi.resetAllMocks();
  appState.connections = [{ ...newConnectionDefaults(), id: "c1", name: "live", connected: true }];
  appState.activeId = "c1";
  appState.overlays = [];
  appState.serverVars = null;
  appState.error = "";
  appState.status = "Ready.";
  mocked.list_users.mockResolvedValue([account]);
});

describe("opening without an active connection", () => {
  it.each([
    ["openServer", "server"],
    ["openProcessList", "process"],
    ["openUsers", "users"],
    ["promptBackup", "backupPrompt"],
  ] as const)("%s opens nothing and reports it", async (action, kind) => {
    appState.activeId = null;
    await actions[action]();
    expect(overlay(kind)).toBeNull();
    expect(appState.error).toBe("Connect first.");
    for (const call of Object.values(mocked)) expect(call).not.toHaveBeenCalled();
  });
});

describe("server and sessions", () => {
  it("keeps the dialog open on a failed read and shows the failure as the global error", async () => {
    mocked.server_vars.mockRejectedValue(new Error("Access denied"));
    await actions.openServer();
    expect(overlay("server")).not.toBeNull();
    expect(appState.serverVars).toBeNull();
    expect(appState.error).toBe("Access denied");
  });

  it("shows the last reply on the next opening until the new one arrives", async () => {
    mocked.server_vars.mockResolvedValueOnce(figures("41"));
    await actions.openServer();
    actions.closeServer();
    let answer: (vars: ServerVars) => void = () => {};
    mocked.server_vars.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    const opening = actions.openServer();
    expect(appState.serverVars).toEqual(figures("41"));
    answer(figures("42"));
    await opening;
    expect(appState.serverVars).toEqual(figures("42"));
  });

  it("drops a reply overtaken by a later opening's", async () => {
    let late: (vars: ServerVars) => void = () => {};
    mocked.server_vars.mockReturnValueOnce(new Promise((resolve) => (late = resolve)));
    const first = actions.openServer();
    mocked.server_vars.mockResolvedValueOnce(figures("2"));
    await actions.openServer();
    late(figures("1"));
    await first;
    expect(appState.serverVars).toEqual(figures("2"));
  });

  it("replaces a failed session list by its error, and brings the list back on the next refresh", async () => {
    mocked.process_list.mockRejectedValueOnce(new Error("Process list needs a server connection, not a SQLite file."));
    await actions.openProcessList();
    expect(overlay("process")).toMatchObject({
      list: null,
      error: "Process list needs a server connection, not a SQLite file.",
    });
    mocked.process_list.mockResolvedValueOnce(sessions());
    await actions.refreshProcess();
    expect(overlay("process")).toMatchObject({ list: sessions(), error: "" });
  });

  it("drops a session list that arrives after its dialog closed", async () => {
    let answer: (list: ResultSet) => void = () => {};
    mocked.process_list.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    const opening = actions.openProcessList();
    actions.closeProcessList();
    mocked.process_list.mockResolvedValueOnce({ ...sessions(), rows: [] });
    await actions.openProcessList();
    answer(sessions());
    await opening;
    expect(overlay("process")?.list?.rows).toEqual([]);
  });

  it("kills the typed session as text and refreshes; a blank id sends nothing", async () => {
    openOverlay("process", { list: null, error: "" });
    mocked.process_list.mockResolvedValue(sessions());
    await actions.killSession("   ");
    expect(mocked.kill_session).not.toHaveBeenCalled();
    await actions.killSession(" 42");
    expect(mocked.kill_session).toHaveBeenCalledWith("c1", " 42");
    expect(appState.status).toBe("Killed session  42");
    expect(mocked.process_list).toHaveBeenCalledTimes(1);
  });

  it("reports a refused kill as the global error without refreshing", async () => {
    mocked.kill_session.mockRejectedValue(new Error("Invalid session id: 12a"));
    await actions.killSession("12a");
    expect(appState.error).toBe("Invalid session id: 12a");
    expect(mocked.process_list).not.toHaveBeenCalled();
  });
});

describe("users", () => {
  const openWithForm = async () => {
    await actions.openUsers();
    actions.startNewUser();
    return overlay("users")!;
  };

  it("opens with the list and no form, also after a form was left open", async () => {
    await openWithForm();
    actions.closeUsers();
    await actions.openUsers();
    expect(overlay("users")).toMatchObject({ newUser: null, accounts: [account] });
  });

  it("lists no accounts when the list fails, rather than another connection's", async () => {
    await actions.openUsers();
    mocked.list_users.mockRejectedValue(new Error("User administration needs a server connection, not a SQLite file."));
    await actions.refreshUsers();
    expect(overlay("users")?.accounts).toEqual([]);
    expect(appState.error).toBe("User administration needs a server connection, not a SQLite file.");
  });

  it("creates with host % when the host box was emptied, then clears the form", async () => {
    const dialog = await openWithForm();
    expect(dialog.newUser).toEqual({ user: "", host: "%", password: "", role: "Read" });
    Object.assign(dialog.newUser!, { user: "app", host: "", password: "secret-pass", role: "Write" });
    await actions.createUser();
    expect(mocked.create_user).toHaveBeenCalledWith("c1", "app", "%", "secret-pass", "Write", false);
    expect(dialog.newUser).toBeNull();
    expect(appState).toMatchObject({ status: "Created user app", error: "" });
    expect(mocked.list_users).toHaveBeenCalled();
  });

  it("keeps the form filled when the production write is declined", async () => {
    const dialog = await openWithForm();
    mocked.list_users.mockClear();
    dialog.newUser!.user = "app";
    mocked.create_user.mockRejectedValueOnce(PROD);
    const create = actions.createUser();
    await vi.waitFor(() =>
      expect(overlay("prodConfirm")?.message).toBe("this operation targets the production connection 'live'."),
    );
    actions.resolveProdConfirm(false);
    await create;
    expect(mocked.create_user).toHaveBeenCalledTimes(1);
    expect(dialog.newUser).toMatchObject({ user: "app" });
    expect(appState.status).toBe("Cancelled — nothing was written.");
    expect(mocked.list_users).not.toHaveBeenCalled();
  });

  it("keeps the form on a refusal, which the dialog shows and becomes the global error", async () => {
    const dialog = await openWithForm();
    mocked.create_user.mockRejectedValue(new Error("Connection 'live' is read-only — refusing to write."));
    await actions.createUser();
    expect(dialog.newUser).not.toBeNull();
    expect(dialog.error).toBe("Connection 'live' is read-only — refusing to write.");
    expect(appState.error).toBe("Connection 'live' is read-only — refusing to write.");
  });

  it("sends a tier change only when the tier differs", async () => {
    await actions.setUserRole(account, "Read");
    expect(mocked.set_user_role).not.toHaveBeenCalled();
    mocked.set_user_role.mockRejectedValueOnce(PROD);
    const change = actions.setUserRole(account, "Admin");
    await vi.waitFor(() => expect(overlay("prodConfirm")).not.toBeNull());
    actions.resolveProdConfirm(true);
    await change;
    expect(mocked.set_user_role.mock.calls).toEqual([
      ["c1", "app", "%", "Admin", false],
      ["c1", "app", "%", "Admin", true],
    ]);
    expect(appState.status).toBe("app is now admin");
  });

  it("drops without a further question and refreshes", async () => {
    await actions.openUsers();
    mocked.list_users.mockClear();
    await actions.dropUser({ user: "old", host: "", role: "Write" });
    expect(mocked.drop_user).toHaveBeenCalledWith("c1", "old", "", false);
    expect(mocked.list_users).toHaveBeenCalledTimes(1);
  });
});

describe("backup", () => {
  it("offers a path named after the moment in UTC", () => {
    vi.useFakeTimers({ now: new Date("2026-03-05T14:07:09Z") });
    try {
      actions.promptBackup();
    } finally {
      vi.useRealTimers();
    }
    expect(overlay("backupPrompt")).toMatchObject({ path: "/var/lib/zeradeza/backup-2026-03-05-14-07-09.zbk" });
  });

  it("closes the dialog, says it is working and then shows the server's sentence", async () => {
    actions.promptBackup();
    openOverlay("backupPrompt", { path: "/srv/b.zbk" });
    let answer!: (sentence: string) => void;
    mocked.backup_database.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const running = actions.confirmBackup();
    expect(overlay("backupPrompt")).toBeNull();
    expect(appState.status).toBe("Backing up…");
    answer("Backup written to /srv/b.zbk (12 rows)");
    await running;
    expect(mocked.backup_database).toHaveBeenCalledWith("c1", "/srv/b.zbk");
    expect(appState.status).toBe("Backup written to /srv/b.zbk (12 rows)");
  });

  it("reports a failure as the global error with its own status", async () => {
    openOverlay("backupPrompt", { path: "/nowhere/b.zbk" });
    mocked.backup_database.mockRejectedValue(new Error("Server error 42000: syntax error near BACKUP"));
    await actions.confirmBackup();
    expect(appState.error).toBe("Server error 42000: syntax error near BACKUP");
    expect(appState.status).toBe("Backup failed.");
  });

  it("does nothing without an open dialog, and cancelling sends nothing", async () => {
    await actions.confirmBackup();
    actions.promptBackup();
    actions.cancelBackup();
    expect(overlay("backupPrompt")).toBeNull();
    expect(mocked.backup_database).not.toHaveBeenCalled();
    expect(appState.status).toBe("Ready.");
  });
});
