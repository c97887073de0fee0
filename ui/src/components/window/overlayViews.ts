// The screen of each kind of overlay (lib/overlays.ts has their records and
// rules). The small, often used ones travel with the page; the rest load on
// first use, which keeps them off the window's first paint.
import type { Component } from "svelte";
import { lazyModule, type LazyModule } from "../../lib/lazyModule";
import type { OverlayKind, OverlayOf } from "../../lib/overlays";
import ObjectContextMenu from "../menus/ObjectContextMenu.svelte";
import DatabaseContextMenu from "../menus/DatabaseContextMenu.svelte";
import ConnectionContextMenu from "../menus/ConnectionContextMenu.svelte";
import ToolsMenu from "../menus/ToolsMenu.svelte";
import CommandPalette from "./CommandPalette.svelte";
import ConfirmDialog from "../dialogs/ConfirmDialog.svelte";
import ProdConfirmDialog from "../dialogs/ProdConfirmDialog.svelte";

/** A screen reads its record; one with nothing to start from may take no properties. */
export type OverlayView<K extends OverlayKind> = Component<{ record: OverlayOf<K> }> | Component<Record<string, never>>;
type ViewEntry<K extends OverlayKind> = OverlayView<K> | LazyModule<{ default: OverlayView<K> }>;

const later = <K extends OverlayKind>(importer: () => Promise<{ default: OverlayView<K> }>) => lazyModule(importer);

export const OVERLAY_VIEWS: { [K in OverlayKind]: ViewEntry<K> } = {
  objectMenu: ObjectContextMenu,
  dbMenu: DatabaseContextMenu,
  connMenu: ConnectionContextMenu,
  toolsMenu: ToolsMenu,
  palette: CommandPalette,
  history: later(() => import("../query/HistoryPanel.svelte")),
  saved: later(() => import("../query/SavedQueries.svelte")),
  about: later(() => import("../dialogs/AboutDialog.svelte")),
  connection: later(() => import("../dialogs/ConnectionDialog.svelte")),
  settings: later(() => import("../settings/SettingsDialog.svelte")),
  transfer: later(() => import("../tools/TransferDialog.svelte")),
  datagen: later(() => import("../tools/DataGenDialog.svelte")),
  structsync: later(() => import("../tools/StructSyncDialog.svelte")),
  datasync: later(() => import("../tools/DataSyncDialog.svelte")),
  subset: later(() => import("../tools/SubsetDialog.svelte")),
  profile: later(() => import("../tools/ColumnProfileDialog.svelte")),
  summarize: later(() => import("../dialogs/SummarizeDialog.svelte")),
  objectInfo: later(() => import("../dialogs/ObjectInfoDialog.svelte")),
  designer: later(() => import("../table/TableDesigner.svelte")),
  server: later(() => import("../server/ServerDialog.svelte")),
  process: later(() => import("../server/ProcessList.svelte")),
  users: later(() => import("../server/UserAdmin.svelte")),
  dbPrompt: later(() => import("../dialogs/NewDatabaseDialog.svelte")),
  backupPrompt: later(() => import("../dialogs/BackupDialog.svelte")),
  savePrompt: later(() => import("../query/SaveQueryDialog.svelte")),
  editPreview: later(() => import("../table/EditReviewDialog.svelte")),
  confirmSql: later(() => import("../dialogs/ConfirmSqlDialog.svelte")),
  pendingWrite: later(() => import("../dialogs/ProductionWriteDialog.svelte")),
  prodConfirm: ProdConfirmDialog,
  confirm: ConfirmDialog,
};
