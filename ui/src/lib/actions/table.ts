// The table tab: paging through one table with server-side filters and
// sorts, the pending edits, their review and apply in one transaction, and
// CSV import. Every reload starts a new generation of the tab (its epoch), so
// a reply of an older one never lands in it.
import { api, type SchemaObject } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { selectorActions } from "./selectors";
import { productionActions } from "./production";
import { appState, type TableTab } from "../state.svelte";
import { closeOverlay, openOverlay, overlay } from "../overlays";
import { clearFailure, showFailure } from "../dialogFailure";
import { randomId, type ConnEntry } from "../shared";
import type { Cell } from "../grid/cells";
import {
  changeCount,
  changeSetOf,
  columnsMoved,
  columnsMovedStatus,
  discardChanges,
  importStatus,
  newBrowse,
  PAGE_SIZE,
  pageStatus,
  resetBrowse,
  sentFilters,
  sentSort,
  takePage,
  type BrowseRecord,
  type FilterRow,
} from "../browse";
import type { ChangeSet } from "../../generated/bindings";

function activeTableTab(): TableTab | null {
  const tab = selectorActions.activeTab();
  return tab && tab.kind === "table" ? tab : null;
}

/** The open tab of a table; a same-named table on another connection is another table. */
function findTableTab(connId: string, database: string, table: string): TableTab | null {
  const found = appState.tabs.find(
    (t) =>
      t.kind === "table" && t.browse.connId === connId && t.browse.database === database && t.browse.table === table,
  );
  return (found as TableTab | undefined) ?? null;
}

function openTableTab(database: string, table: string, conn: ConnEntry, filters: FilterRow[]): TableTab {
  const browse = newBrowse(conn.id, database, table);
  browse.filters = filters;
  appState.tabs.push({ id: randomId(), kind: "table", title: table, browse });
  const tab = appState.tabs[appState.tabs.length - 1] as TableTab;
  appState.activeTabId = tab.id;
  return tab;
}

/** The saved connection a table tab reads from, when it is still in the list. */
export function tabConnection(browse: BrowseRecord): ConnEntry | null {
  return appState.connections.find((c) => c.id === browse.connId) ?? null;
}

/** Whether the grid may edit: a key column came with the page and the connection allows writes. */
export function browseEditable(browse: BrowseRecord): boolean {
  const conn = tabConnection(browse);
  return browse.keysetColumn !== null && conn !== null && !conn.read_only;
}

async function reloadTab(tab: TableTab): Promise<void> {
  resetBrowse(tab.browse);
  await tableActions.loadBrowsePage(tab);
}

/**
 * Loads every open tab of the table afresh after something else wrote rows
 * into it. Rows were only added, so the pending edits, keyed by row, still
 * name rows that exist and are kept.
 */
export async function reloadTableTabs(connId: string, database: string, table: string): Promise<void> {
  const open = appState.tabs.filter(
    (t): t is TableTab =>
      t.kind === "table" && t.browse.connId === connId && t.browse.database === database && t.browse.table === table,
  );
  await Promise.all(
    open.map((tab) => {
      const { edits, deletes, inserts } = tab.browse;
      resetBrowse(tab.browse);
      Object.assign(tab.browse, { edits, deletes, inserts });
      return tableActions.loadBrowsePage(tab);
    }),
  );
}

export const tableActions = {
  openTable(obj: SchemaObject): void {
    const conn = selectorActions.active();
    const db = appState.activeDb;
    if (!conn || db === null) return;
    appState.error = "";
    closeOverlay("objectMenu");
    const open = findTableTab(conn.id, db, obj.name);
    if (open) {
      appState.activeTabId = open.id;
      return;
    }
    void tableActions.loadBrowsePage(openTableTab(db, obj.name, conn, []));
  },

  /** The foreign-key jump: the referenced table, filtered to the one value. */
  openTableFiltered(table: string, column: string, value: string | null): void {
    const conn = selectorActions.active();
    const db = appState.activeDb;
    if (!conn || db === null) return;
    appState.error = "";
    const filters: FilterRow[] = [{ column, op: "eq", value: value ?? "" }];
    const open = findTableTab(conn.id, db, table);
    if (open) {
      open.browse.filters = filters;
      appState.activeTabId = open.id;
      void reloadTab(open);
      return;
    }
    void tableActions.loadBrowsePage(openTableTab(db, table, conn, filters));
  },

  async loadBrowsePage(given?: TableTab): Promise<void> {
    // The caller may hold an old copy: the tab list has the live one.
    const found = given ? appState.tabs.find((t) => t.id === given.id) : selectorActions.activeTab();
    if (!found || found.kind !== "table" || !selectorActions.active()) return;
    const browse = found.browse;
    if (browse.loading || !browse.hasMore) return;
    browse.loading = true;
    const epoch = browse.epoch;
    try {
      const page = await api.browse_table(
        browse.connId,
        browse.database,
        browse.table,
        browse.cursor,
        PAGE_SIZE,
        sentFilters(browse.filters),
        sentSort(browse.sort),
      );
      if (browse.epoch !== epoch) return;
      let discarded = 0;
      if (columnsMoved(browse, page)) {
        // The pending changes name columns of the table as it was, and a name
        // may now stand for another column (two names swapped), so none of
        // them is kept.
        discarded = changeCount(browse);
        if (browse.rows.length > 0) {
          // The rows loaded so far are of the old columns too and cannot
          // stand under this page's header: the tab starts again.
          resetBrowse(browse);
          const again = browse.epoch;
          await tableActions.loadBrowsePage(found);
          if (browse.epoch === again) appState.status = columnsMovedStatus(browse.table, true, discarded);
          return;
        }
        discardChanges(browse);
      }
      takePage(browse, page);
      appState.status = discarded > 0 ? columnsMovedStatus(browse.table, false, discarded) : pageStatus(browse);
    } catch (e) {
      if (browse.epoch !== epoch) return;
      appState.error = errorText(e);
      browse.hasMore = false;
    } finally {
      if (browse.epoch === epoch) browse.loading = false;
    }
  },

  async reloadBrowse(): Promise<void> {
    const tab = activeTableTab();
    if (tab) await reloadTab(tab);
  },

  addFilter(): void {
    const browse = selectorActions.activeBrowse();
    if (browse) browse.filters.push({ column: browse.columns[0] ?? "", op: "eq", value: "" });
  },

  async removeFilter(index: number): Promise<void> {
    const browse = selectorActions.activeBrowse();
    if (!browse) return;
    browse.filters.splice(index, 1);
    await tableActions.reloadBrowse();
  },

  async applyFilters(): Promise<void> {
    await tableActions.reloadBrowse();
  },

  async clearFilters(): Promise<void> {
    const browse = selectorActions.activeBrowse();
    if (!browse) return;
    browse.filters = [];
    browse.sort = [];
    await tableActions.reloadBrowse();
  },

  toggleFilterPanel(): void {
    const browse = selectorActions.activeBrowse();
    if (browse) browse.panelOpen = !browse.panelOpen;
  },

  addSort(): void {
    const browse = selectorActions.activeBrowse();
    if (browse) browse.sort.push({ column: browse.columns[0] ?? "", dir: "asc" });
  },

  async removeSort(index: number): Promise<void> {
    const browse = selectorActions.activeBrowse();
    if (!browse) return;
    browse.sort.splice(index, 1);
    await tableActions.reloadBrowse();
  },

  editCell(key: string, column: string, value: Cell): void {
    const browse = selectorActions.activeBrowse();
    if (!browse) return;
    browse.edits[key] ??= {};
    browse.edits[key][column] = value;
  },

  toggleDelete(key: string): void {
    const browse = selectorActions.activeBrowse();
    if (!browse) return;
    const at = browse.deletes.indexOf(key);
    if (at >= 0) browse.deletes.splice(at, 1);
    else browse.deletes.push(key);
  },

  addRow(): void {
    selectorActions.activeBrowse()?.inserts.push({ __tmp: randomId(), values: {} });
  },

  editInsert(tmp: string, column: string, value: Cell): void {
    const row = selectorActions.activeBrowse()?.inserts.find((r) => r.__tmp === tmp);
    if (row) row.values[column] = value;
  },

  removeInsert(tmp: string): void {
    const browse = selectorActions.activeBrowse();
    if (!browse) return;
    const at = browse.inserts.findIndex((r) => r.__tmp === tmp);
    if (at >= 0) browse.inserts.splice(at, 1);
  },

  changeCount(): number {
    const browse = selectorActions.activeBrowse();
    return browse ? changeCount(browse) : 0;
  },

  buildChangeSet(): ChangeSet {
    const browse = selectorActions.activeBrowse();
    if (!browse) throw new Error("No table tab is open.");
    return changeSetOf(browse);
  },

  revertChanges(): void {
    const browse = selectorActions.activeBrowse();
    if (browse) discardChanges(browse);
    closeOverlay("editPreview");
    appState.status = "Changes reverted.";
  },

  async previewChanges(): Promise<void> {
    const tab = activeTableTab();
    if (!tab || !selectorActions.active()) return;
    try {
      const statements = await api.preview_changes(tab.browse.connId, tableActions.buildChangeSet());
      openOverlay("editPreview", { tabId: appState.activeTabId ?? "", statements, error: "" });
    } catch (e) {
      appState.error = errorText(e);
    }
  },

  closeEditPreview(): void {
    closeOverlay("editPreview");
  },

  async applyChanges(): Promise<void> {
    const tab = activeTableTab();
    if (!tab || !selectorActions.active()) return;
    // Applying edits starts afresh: the global error goes too, not only the review's own.
    const review = overlay("editPreview");
    clearFailure(review);
    appState.error = "";
    try {
      const changes = tableActions.buildChangeSet();
      const affected = await productionActions.withProdConfirm((confirmed) =>
        api.apply_changes(tab.browse.connId, changes, confirmed),
      );
      if (affected === null) return;
      closeOverlay("editPreview");
      await reloadTab(tab);
      appState.status = `Applied · ${affected} row(s) affected.`;
    } catch (e) {
      showFailure(review, e);
    }
  },

  async importCsv(csv: string): Promise<void> {
    const tab = activeTableTab();
    if (!tab || !selectorActions.active()) return;
    const { connId, database, table } = tab.browse;
    appState.status = "Importing CSV…";
    try {
      const result = await productionActions.withProdConfirm((confirmed) =>
        api.import_csv(connId, database, table, csv, true, confirmed),
      );
      if (result === null) return;
      await reloadTab(tab);
      appState.status = importStatus(result.inserted, table, result.ignored_columns);
    } catch (e) {
      appState.error = errorText(e);
      appState.status = "Import failed.";
    }
  },
};
