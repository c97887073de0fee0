// What each kind of overlay holds while it is open: the records of the one
// stack in appState.overlays. Types only, so that the state object can name
// its stack without loading the stack's operations (overlays.ts).
import type { ConnEntry } from "./shared";
import type { DataGenRecord, DataSyncRecord, StructSyncRecord, TransferRecord } from "./tools";
import type { ProfileRecord } from "./profile";
import type { SubsetRecord } from "./subset";
import type { DesignerRecord } from "./designer";
import type { SummarizeRecord } from "./summarize";
import type { NewUserForm } from "./admin";
import type { ResultSet, SchemaObject, TableMeta, UserAccount, WriteImpact } from "../generated/bindings";

/** A run that a production connection refused, waiting for the Run dialog's answer. */
export interface PendingWrite {
  id: string;
  tabId: string;
  connId: string;
  database: string;
  sql: string;
  /** The statement the database refused though it reads as a read, named by the back end; null when none ran. */
  note: string | null;
  impact: WriteImpact[] | null;
  impactError: string;
}

export interface ConfirmRequest {
  title: string;
  message: string;
  detail?: string;
  confirmLabel: string;
  danger: boolean;
  resolve: (answer: boolean) => void;
}

export interface TestResult {
  state: "pending" | "ok" | "err";
  msg: string;
  warn: boolean;
}

export type SettingsPage = "general" | "ai" | "errors" | "agents";

type Empty = Record<never, never>;

/** The last failure of a dialog's own actions, which it shows (dialogFailure.ts); empty when none stands. */
type OwnFailure = { error: string };

/** What each kind of overlay starts from, by kind. */
export interface OverlayData {
  // Menus at the mouse.
  objectMenu: { x: number; y: number; obj: SchemaObject };
  dbMenu: { db: string; x: number; y: number };
  connMenu: { conn: ConnEntry; x: number; y: number };
  toolsMenu: { x: number; y: number };
  // Panels over the window.
  palette: Empty;
  history: Empty;
  saved: Empty;
  // Dialogs.
  about: Empty;
  connection: { entry: ConnEntry; test: TestResult | null } & OwnFailure;
  settings: { page: SettingsPage };
  transfer: TransferRecord;
  datagen: DataGenRecord;
  structsync: StructSyncRecord;
  datasync: DataSyncRecord;
  subset: SubsetRecord;
  profile: ProfileRecord;
  summarize: SummarizeRecord;
  objectInfo: { meta: TableMeta };
  designer: DesignerRecord;
  // The server's figures are appState.serverVars: the dialog shows the last reply between openings.
  server: Empty;
  process: { list: ResultSet | null; error: string };
  users: { accounts: UserAccount[]; newUser: NewUserForm | null } & OwnFailure;
  dbPrompt: { name: string };
  backupPrompt: { path: string };
  savePrompt: { name: string; folder: string };
  editPreview: { tabId: string; statements: string[] } & OwnFailure;
  confirmSql: { title: string; sql: string; danger: boolean; dropsDatabase: boolean };
  pendingWrite: PendingWrite;
  prodConfirm: { message: string; resolve: (answer: boolean) => void };
  confirm: ConfirmRequest;
}

export type OverlayKind = keyof OverlayData;
export type OverlayOf<K extends OverlayKind> = { kind: K } & OverlayData[K];
export type Overlay = { [K in OverlayKind]: OverlayOf<K> }[OverlayKind];
