// The object, database and connection menus' operations, the tabs they open
// and the New database dialog.
import { api, type SchemaObject } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { selectorActions } from "./selectors";
import { tabActions } from "./tabs";
import { connectionActions } from "./connections";
import { appState, type Tab } from "../state.svelte";
import { createDatabaseSql, quoteIdent, randomId } from "../shared";
import { copyText } from "../clipboard";

function openTab(tab: Tab): void {
  appState.tabs.push(tab);
  appState.activeTabId = tab.id;
}

export const browsingActions = {
  openErDiagram(): void {
    const db = appState.activeDb;
    if (!selectorActions.active() || db === null) {
      appState.error = "Connect and pick a database first.";
      return;
    }
    const open = appState.tabs.find((t) => t.kind === "er" && t.source !== "ddl" && t.db === db);
    if (open) {
      tabActions.activateTab(open.id);
      return;
    }
    openTab({ id: randomId(), kind: "er", title: `ER: ${db}`, db });
  },

  openDdlDiagram(): void {
    openTab({ id: randomId(), kind: "er", title: "ER: pasted SQL", source: "ddl", ddl: "", dialect: "auto" });
  },

  openQueryBuilder(): void {
    const db = appState.activeDb;
    if (!selectorActions.active() || db === null) {
      appState.error = "Connect and pick a database first.";
      return;
    }
    openTab({ id: randomId(), kind: "qb", title: "Query Builder", db });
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
    await connectionActions.loadDatabases();
    if (appState.activeDb !== null) await connectionActions.selectDatabase(appState.activeDb);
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
    const conn = selectorActions.active();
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
      tabActions.newQuery(lines.join("\n"), `${db} schema`);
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
    const conn = selectorActions.active();
    const name = appState.dbPrompt?.name.trim() ?? "";
    if (!conn || !name) return;
    appState.dbPrompt = null;
    try {
      // The dialog is the confirmation, so a production write is allowed here.
      await api.run_query(conn.id, createDatabaseSql(name), "", true, "");
      await connectionActions.loadDatabases();
      await connectionActions.selectDatabase(name);
      appState.status = `Created database "${name}".`;
    } catch (e) {
      appState.error = errorText(e);
    }
  },
};
