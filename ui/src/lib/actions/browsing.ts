// The object, database and connection menus' operations, the tabs they open
// and the two small dialogs of the main window (new database, backup).
import { api } from "../api";
import { errorText } from "@tirlo/runtime";
import { actions } from "./index";
import { appState, type Tab } from "../state.svelte";
import { backupPath, createDatabaseSql, quoteIdent, randomId } from "../shared";
import type { SchemaObject } from "../types";

function openTab(tab: Tab): void {
  appState.tabs.push(tab);
  appState.activeTabId = tab.id;
}

async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    // A refused clipboard leaves nothing to repair.
  }
}

export const browsingActions = {
  openTable(obj: SchemaObject): void {
    const conn = actions.active();
    const db = appState.activeDb;
    if (!conn || db === null) return;
    appState.error = "";
    appState.contextMenu = null;
    openTab({
      id: randomId(),
      kind: "table",
      title: obj.name,
      browse: { connId: conn.id, db, table: obj.name },
    });
  },

  openErDiagram(): void {
    const db = appState.activeDb;
    if (!actions.active() || db === null) {
      appState.error = "Connect first.";
      return;
    }
    openTab({ id: randomId(), kind: "er", title: `ER: ${db}`, db });
  },

  openDdlDiagram(): void {
    openTab({ id: randomId(), kind: "er", title: "ER: pasted SQL", source: "ddl", ddl: "", dialect: "auto" });
  },

  openQueryBuilder(): void {
    if (!actions.active()) {
      appState.error = "Connect first.";
      return;
    }
    openTab({ id: randomId(), kind: "qb", title: "Query Builder", db: appState.activeDb });
  },

  showContextMenu(obj: SchemaObject, x: number, y: number): void {
    appState.contextMenu = { x, y, obj };
  },

  closeContextMenu(): void {
    appState.contextMenu = null;
  },

  showDbMenu(db: string, x: number, y: number): void {
    appState.dbMenu = { db, x, y };
  },

  closeDbMenu(): void {
    appState.dbMenu = null;
  },

  async refreshExplorer(): Promise<void> {
    appState.dbMenu = null;
    appState.connMenu = null;
    await actions.loadDatabases();
    if (appState.activeDb !== null) await actions.selectDatabase(appState.activeDb);
    appState.status = "Refreshed.";
  },

  async copyDatabaseName(name: string): Promise<void> {
    appState.dbMenu = null;
    await copyText(name);
    appState.status = `Copied "${name}"`;
  },

  async copyName(obj: SchemaObject): Promise<void> {
    appState.contextMenu = null;
    await copyText(obj.name);
    appState.status = `Copied "${obj.name}"`;
  },

  async copySelect(obj: SchemaObject): Promise<void> {
    appState.contextMenu = null;
    await copyText(`SELECT * FROM ${quoteIdent(obj.name)} LIMIT 100;`);
    appState.status = "Copied SELECT";
  },

  async dumpSchema(db: string): Promise<void> {
    appState.dbMenu = null;
    const conn = actions.active();
    if (!conn || !db) return;
    appState.status = `Dumping schema for ${db}…`;
    try {
      const objects = [...appState.objects];
      const lines = [`-- Schema dump for ${db}`, ""];
      for (const obj of objects) {
        let ddl: string;
        try {
          ddl = await api.table_ddl(conn.id, db, obj.name);
        } catch {
          continue;
        }
        lines.push(`-- ${obj.kind}: ${obj.name}`, `${ddl};`, "");
      }
      actions.newQuery(lines.join("\n"), `${db} schema`);
      appState.status = `Schema dumped (${objects.length} objects).`;
    } catch (e) {
      appState.error = errorText(e);
    }
  },

  newDatabasePrompt(): void {
    appState.connMenu = null;
    appState.dbMenu = null;
    appState.dbPrompt = { name: "" };
  },

  cancelNewDatabase(): void {
    appState.dbPrompt = null;
  },

  async confirmNewDatabase(): Promise<void> {
    const conn = actions.active();
    const name = appState.dbPrompt?.name.trim() ?? "";
    if (!conn || !name) return;
    appState.dbPrompt = null;
    try {
      // The dialog is the confirmation, so a production write is allowed here.
      await api.run_query(conn.id, createDatabaseSql(name), "", true, "");
      await actions.loadDatabases();
      await actions.selectDatabase(name);
      appState.status = `Created database "${name}".`;
    } catch (e) {
      appState.error = errorText(e);
    }
  },

  promptBackup(): void {
    appState.dbMenu = null;
    if (!actions.active()) {
      appState.error = "Connect first.";
      return;
    }
    appState.backupPrompt = { path: backupPath(new Date()) };
  },

  cancelBackup(): void {
    appState.backupPrompt = null;
  },

  async confirmBackup(): Promise<void> {
    const conn = actions.active();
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
