// Saved connections and the sidebar tree: loading the list, the connection
// dialog's test and connect, opening, closing and removing connections, and
// the tree's open/closed state.
import { api, type ConnConfig } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { selectorActions } from "./selectors";
import { tabActions } from "./tabs";
import { dialogActions } from "./dialogs";
import { historyActions } from "./history";
import { updateActions } from "./updates";
import { appState, type DbNode, type TreeNode } from "../state.svelte";
import { heldList, heldMap } from "../catalogue";
import { closeOverlay, openOverlay, overlay } from "../overlays";
import { clearFailure, showFailure } from "../dialogFailure";
import { entryFromConfig, newConnectionDefaults, randomId, toConnConfig, type ConnEntry } from "../shared";
import { defaultDatabase, startChoosing } from "../activeDatabase";

function find(id: string): ConnEntry | null {
  return appState.connections.find((c) => c.id === id) ?? null;
}

function closedDb(): DbNode {
  return { open: false, objects: null, loading: false };
}

/** A copy the dialog can edit without touching the listed entry. */
function copyEntry(entry: ConnEntry): ConnEntry {
  return { ...entry, databases: [...entry.databases], password: "" };
}

/** Opens the connection dialog on `entry`, with no test result and the global error cleared. */
function editEntry(entry: ConnEntry): void {
  appState.error = "";
  openOverlay("connection", { entry, test: null, error: "" });
}

/** Keeps an expanded node's databases in step with the connection's list. */
function syncTreeDbs(conn: ConnEntry): void {
  const node = appState.tree[conn.id];
  if (!node || !node.dbs) return;
  const dbs: Record<string, DbNode> = {};
  for (const name of conn.databases) dbs[name] = node.dbs[name] ?? closedDb();
  node.dbs = dbs;
}

/** Opens a saved connection that is not open yet, keeping what the server told about itself. */
export async function ensureConnected(conn: ConnEntry): Promise<void> {
  if (conn.connected) return;
  const info = await api.connect(toConnConfig(conn));
  conn.connected = true;
  conn.version = info.version;
  conn.encrypted = info.encrypted;
  conn.localTransport = info.local;
  conn.backslashEscapes = info.backslash_escapes;
}

// The database whose objects are being asked for; until they are in,
// `appState.objects` still holds none or the last database's.
let objectsAwaited: { id: string; db: string } | null = null;

/**
 * Makes `name` the active database and loads its objects, then its column
 * map; `objectsIn` runs in between, once the objects are in the state.
 */
async function loadDatabase(name: string, objectsIn: () => void): Promise<void> {
  appState.activeDb = name;
  appState.schema = {};
  const conn = selectorActions.active();
  if (!conn) {
    objectsIn();
    return;
  }
  const id = conn.id;
  // A newer selection may overtake this one; its reply then wins.
  const current = () => appState.activeId === id && appState.activeDb === name;
  const awaited = { id, db: name };
  objectsAwaited = awaited;
  try {
    const objects = heldList(await api.list_objects(id, name));
    if (current()) appState.objects = objects;
    const node = appState.tree[id]?.dbs?.[name];
    if (node) node.objects = objects;
  } catch (e) {
    appState.error = errorText(e);
  }
  if (objectsAwaited === awaited) objectsAwaited = null;
  // The tree may have opened the database meanwhile, as loading.
  const opened = appState.tree[id]?.dbs?.[name];
  if (opened) opened.loading = false;
  objectsIn();
  try {
    const schema = heldMap(await api.schema_map(id, name));
    if (current()) appState.schema = schema;
  } catch {
    // Completion data only; the editor works without it.
  }
}

/**
 * The one place where the active connection changes. Its database goes with
 * it: a connection that becomes the active one, or is opened anew, starts
 * with no database until its own is chosen; the active one keeps its own.
 */
function makeActive(id: string, anew: boolean): void {
  if (!anew && appState.activeId === id) return;
  appState.activeId = id;
  appState.activeDb = null;
  appState.objects = [];
  appState.schema = {};
}

/** Lists the connection's databases into its entry and its tree node. */
async function listDatabases(conn: ConnEntry): Promise<void> {
  conn.databases = await api.list_databases(conn.id);
  syncTreeDbs(conn);
}

/**
 * Gives the active connection `conn`, while it has no database, its own:
 * the default when listed, else the first. The database is set at once; the
 * promise ends once its objects and column map are in.
 */
function chooseDatabase(conn: ConnEntry): Promise<void> {
  if (appState.activeId !== conn.id || appState.activeDb !== null) return Promise.resolve();
  const pick = defaultDatabase(conn.database, conn.databases);
  return pick === null ? Promise.resolve() : loadDatabase(pick, () => {});
}

/**
 * Makes the saved connection `id` the active one, opening it when needed,
 * with a database of its own: every way a connection becomes active comes
 * here. `anew` (a connect, a reconnect) lists its databases again and starts
 * from its default; otherwise the active connection keeps its database, and
 * another connected one takes its default from the list it has. Resolves
 * once the database is chosen, its objects still on their way; false when
 * the connection could not be opened (the global error says why).
 */
async function activate(id: string, anew: boolean): Promise<boolean> {
  makeActive(id, anew);
  const conn = find(id);
  if (!conn) return false;
  if (appState.activeDb !== null) return true;
  const chosen = startChoosing(id);
  try {
    try {
      await ensureConnected(conn);
    } catch (e) {
      appState.error = errorText(e);
      return false;
    }
    if (anew || conn.databases.length === 0) {
      try {
        await listDatabases(conn);
      } catch (e) {
        appState.error = errorText(e);
        return true;
      }
    }
    void chooseDatabase(conn);
    return true;
  } finally {
    chosen();
  }
}

export const connectionActions = {
  /** Shows the saved connections; `request` is the list already asked for, if any. */
  async loadSaved(request: Promise<ConnConfig[]> = api.list_connections()): Promise<void> {
    try {
      const records = await request;
      appState.connections = records.map(entryFromConfig);
    } catch (e) {
      appState.error = errorText(e);
    }
    await historyActions.refreshSaved();
    void updateActions.checkUpdate();
  },

  startNewConnection(): void {
    editEntry(newConnectionDefaults());
  },

  cancelEdit(): void {
    closeOverlay("connection");
  },

  async testEditing(): Promise<void> {
    const dialog = overlay("connection");
    if (!dialog) return;
    // A test starts afresh: the global error goes too, not only the dialog's own.
    clearFailure(dialog);
    appState.error = "";
    dialog.test = { state: "pending", msg: "Testing connection…", warn: false };
    appState.status = "Testing connection…";
    try {
      const info = await api.test_connection(toConnConfig(dialog.entry));
      const note = info.local ? "" : info.encrypted ? " · encrypted" : " · NOT encrypted";
      dialog.test = {
        state: "ok",
        msg: `Connected — ${info.version}${note}`,
        warn: !info.local && !info.encrypted,
      };
      appState.status = `OK — ${info.version}`;
    } catch (e) {
      dialog.test = { state: "err", msg: errorText(e), warn: false };
      appState.status = "Test failed.";
    }
  },

  async saveAndConnect(): Promise<void> {
    const dialog = overlay("connection");
    if (!dialog) return;
    const entry = dialog.entry;
    // So does a connect.
    clearFailure(dialog);
    appState.error = "";
    appState.status = "Connecting…";
    let info;
    try {
      info = await api.connect(toConnConfig(entry));
    } catch (e) {
      // The dialog stays open with everything typed; nothing is saved.
      showFailure(dialog, e);
      appState.status = "Connection failed.";
      return;
    }
    entry.connected = true;
    entry.version = info.version;
    entry.encrypted = info.encrypted;
    entry.localTransport = info.local;
    entry.backslashEscapes = info.backslash_escapes;
    if (!entry.name) entry.name = `${entry.host}:${entry.port}`;
    try {
      await api.save_connection(toConnConfig(entry));
    } catch (e) {
      // The connection is open already; it stays usable for this session.
      appState.error = errorText(e);
    }
    const listed = copyEntry(entry);
    const at = appState.connections.findIndex((c) => c.id === listed.id);
    if (at >= 0) appState.connections[at] = listed;
    else appState.connections.push(listed);
    closeOverlay(dialog);
    await activate(listed.id, true);
    if (appState.tabs.length === 0) tabActions.newQuery();
    appState.status = `Connected — ${info.version}`;
  },

  async selectConnection(id: string): Promise<void> {
    if ((await activate(id, true)) && appState.tabs.length === 0) tabActions.newQuery();
  },

  /**
   * Makes a connected connection the active one, as a click on its row
   * does; with `database`, together with that database of it.
   */
  async activateConnection(id: string, database?: string): Promise<void> {
    if (database === undefined) {
      await activate(id, false);
      return;
    }
    makeActive(id, false);
    if (appState.activeDb !== database) await loadDatabase(database, () => {});
  },

  async loadDatabases(): Promise<void> {
    const conn = selectorActions.active();
    if (!conn) return;
    try {
      await listDatabases(conn);
    } catch (e) {
      appState.error = errorText(e);
      return;
    }
    await chooseDatabase(conn);
  },

  /** Makes `name` the active database; with `connId`, only while that connection is still the active one. */
  async selectDatabase(name: string, connId?: string): Promise<void> {
    if (connId === undefined || connId === appState.activeId) await loadDatabase(name, () => {});
  },

  async disconnect(id: string): Promise<void> {
    try {
      await api.disconnect(id);
    } catch {
      // The entry is closed on this side either way.
    }
    const conn = find(id);
    if (conn) {
      conn.connected = false;
      conn.databases = [];
    }
    const node = appState.tree[id];
    if (node) {
      node.open = false;
      node.dbs = null;
    }
    if (appState.activeId === id) {
      appState.activeId = null;
      appState.activeDb = null;
      appState.objects = [];
    }
    appState.status = "Disconnected.";
  },

  async removeConnection(id: string): Promise<void> {
    const conn = find(id);
    if (!conn) return;
    const label = conn.name || (conn.host ? `${conn.host}:${conn.port}` : "this connection");
    const accepted = await dialogActions.confirm({
      title: "Delete connection",
      message: `Delete the saved connection “${label}”?`,
      detail:
        "The saved profile and its stored password are removed from this machine. The database itself is not touched.",
      confirmLabel: "Delete connection",
      danger: true,
    });
    if (!accepted) {
      appState.status = "Cancelled — the connection was kept.";
      return;
    }
    await connectionActions.disconnect(id);
    try {
      await api.delete_connection(id);
    } catch (e) {
      // Still stored: keep it listed, or it would come back after a reload.
      appState.error = errorText(e);
      return;
    }
    appState.connections = appState.connections.filter((c) => c.id !== id);
    delete appState.tree[id];
    appState.status = "Connection removed.";
  },

  treeFor(id: string): TreeNode {
    if (!appState.tree[id]) appState.tree[id] = { open: false, dbs: null };
    return appState.tree[id];
  },

  async toggleConnection(id: string): Promise<void> {
    const node = connectionActions.treeFor(id);
    if (node.open) {
      node.open = false;
      return;
    }
    const conn = find(id);
    if (!conn) return;
    if (conn.connected) {
      await activate(id, false);
    } else {
      await connectionActions.selectConnection(id);
      if (!conn.connected) return;
    }
    const dbs: Record<string, DbNode> = {};
    for (const name of conn.databases) dbs[name] = closedDb();
    const db = appState.activeDb;
    if (db !== null && dbs[db] && appState.activeId === id) {
      const awaited = objectsAwaited?.id === id && objectsAwaited.db === db;
      dbs[db] = { open: true, objects: awaited ? [] : appState.objects, loading: awaited };
    }
    node.dbs = dbs;
    node.open = true;
  },

  async toggleDatabase(connId: string, db: string): Promise<void> {
    const tree = connectionActions.treeFor(connId);
    if (!tree.dbs) tree.dbs = {};
    const node = (tree.dbs[db] ??= closedDb());
    if (node.open) {
      node.open = false;
      return;
    }
    makeActive(connId, false);
    node.loading = true;
    // The node opens as soon as its objects are in; the column map, which
    // for thousands of tables takes as long again, follows meanwhile.
    await loadDatabase(db, () => {
      node.loading = false;
      if (appState.activeId === connId && appState.activeDb === db) node.objects = appState.objects;
      node.open = true;
    });
  },

  showConnMenu(conn: ConnEntry, x: number, y: number): void {
    openOverlay("connMenu", { conn, x, y });
  },

  closeConnMenu(): void {
    closeOverlay("connMenu");
  },

  editConnection(entry: ConnEntry): void {
    closeOverlay("connMenu");
    editEntry(copyEntry(entry));
  },

  duplicateConnection(entry: ConnEntry): void {
    closeOverlay("connMenu");
    editEntry({
      ...copyEntry(entry),
      id: randomId(),
      name: `${entry.name || entry.host} copy`,
      connected: false,
      databases: [],
      version: "",
      encrypted: false,
      localTransport: true,
    });
  },

  async setConnectionColor(id: string, colour: string): Promise<void> {
    closeOverlay("connMenu");
    const conn = find(id);
    if (!conn) return;
    conn.color = colour;
    try {
      // The listed entry's password is empty, so the stored one stays.
      await api.save_connection(toConnConfig(conn));
    } catch (e) {
      appState.error = errorText(e);
    }
  },
};
