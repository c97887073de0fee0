// The screen of each kind of overlay (lib/overlays.ts has their records and
// rules). The small, often used ones travel with the page; the rest load on
// first use, which keeps them off the window's first paint.
import type { Component } from "svelte";
import { lazyModule, type LazyModule } from "../lib/lazyModule";
import type { OverlayKind, OverlayOf } from "../lib/overlays";
import ObjectContextMenu from "./ObjectContextMenu.svelte";
import DatabaseContextMenu from "./DatabaseContextMenu.svelte";
import ConnectionContextMenu from "./ConnectionContextMenu.svelte";
import ToolsMenu from "./ToolsMenu.svelte";
import CommandPalette from "./CommandPalette.svelte";
import ConfirmDialog from "./ConfirmDialog.svelte";
import ProdConfirmDialog from "./ProdConfirmDialog.svelte";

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
  history: later(() => import("./HistoryPanel.svelte")),
  saved: later(() => import("./SavedQueries.svelte")),
  about: later(() => import("./AboutDialog.svelte")),
  connection: later(() => import("./ConnectionDialog.svelte")),
  settings: later(() => import("./SettingsDialog.svelte")),
  transfer: later(() => import("./TransferDialog.svelte")),
  datagen: later(() => import("./DataGenDialog.svelte")),
  structsync: later(() => import("./StructSyncDialog.svelte")),
  datasync: later(() => import("./DataSyncDialog.svelte")),
  subset: later(() => import("./SubsetDialog.svelte")),
  profile: later(() => import("./ColumnProfileDialog.svelte")),
  summarize: later(() => import("./SummarizeDialog.svelte")),
  objectInfo: later(() => import("./ObjectInfoDialog.svelte")),
  designer: later(() => import("./table/TableDesigner.svelte")),
  server: later(() => import("./ServerDialog.svelte")),
  process: later(() => import("./ProcessList.svelte")),
  users: later(() => import("./UserAdmin.svelte")),
  dbPrompt: later(() => import("./NewDatabaseDialog.svelte")),
  backupPrompt: later(() => import("./BackupDialog.svelte")),
  savePrompt: later(() => import("./SaveQueryDialog.svelte")),
  editPreview: later(() => import("./table/EditReviewDialog.svelte")),
  confirmSql: later(() => import("./ConfirmSqlDialog.svelte")),
  pendingWrite: later(() => import("./ProductionWriteDialog.svelte")),
  prodConfirm: ProdConfirmDialog,
  confirm: ConfirmDialog,
};
