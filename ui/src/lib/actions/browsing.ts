// The object, database and connection menus' operations, the tabs they open
// and the New database dialog.
import { api, type SchemaObject } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { selectorActions } from "./selectors";
import { tabActions } from "./tabs";
import { connectionActions } from "./connections";
import { appState, type Tab } from "../state.svelte";
import { closeOverlay, openOverlay, overlay } from "../overlays";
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
    openOverlay("objectMenu", { x, y, obj });
  },

  closeContextMenu(): void {
    closeOverlay("objectMenu");
  },

  showDbMenu(db: string, x: number, y: number): void {
    openOverlay("dbMenu", { db, x, y });
  },

  closeDbMenu(): void {
    closeOverlay("dbMenu");
  },

  async refreshExplorer(): Promise<void> {
    closeOverlay("dbMenu");
    closeOverlay("connMenu");
    await connectionActions.loadDatabases();
    if (appState.activeDb !== null) await connectionActions.selectDatabase(appState.activeDb);
    appState.status = "Refreshed.";
  },

  async copyDatabaseName(name: string): Promise<void> {
    closeOverlay("dbMenu");
    await copyText(name);
    appState.status = `Copied "${name}"`;
  },

  async copyName(obj: SchemaObject): Promise<void> {
    closeOverlay("objectMenu");
    await copyText(obj.name);
    appState.status = `Copied "${obj.name}"`;
  },

  async copySelect(obj: SchemaObject): Promise<void> {
    closeOverlay("objectMenu");
    await copyText(`SELECT * FROM ${quoteIdent(obj.name, selectorActions.active()?.engine)} LIMIT 100;`);
    appState.status = "Copied SELECT";
  },

  async dumpSchema(db: string): Promise<void> {
    closeOverlay("dbMenu");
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
    closeOverlay("connMenu");
    closeOverlay("dbMenu");
    openOverlay("dbPrompt", { name: "" });
  },

  cancelNewDatabase(): void {
    closeOverlay("dbPrompt");
  },

  async confirmNewDatabase(): Promise<void> {
    const conn = selectorActions.active();
    const prompt = overlay("dbPrompt");
    const name = prompt?.name.trim() ?? "";
    if (!conn || !prompt || !name) return;
    closeOverlay(prompt);
    try {
      // The dialog is the confirmation, so a production write is allowed here.
      await api.run_query(conn.id, createDatabaseSql(name, conn.engine), "", true, "");
      // Another connection made active meanwhile keeps its own database.
      if (appState.activeId === conn.id) {
        await connectionActions.loadDatabases();
        await connectionActions.selectDatabase(name, conn.id);
      }
      appState.status = `Created database "${name}".`;
    } catch (e) {
      appState.error = errorText(e);
    }
  },
};
