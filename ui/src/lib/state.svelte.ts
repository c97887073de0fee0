// The one reactive state object of the page. Every screen reads it and every
// action writes it; dialogs and menus are fields that stay empty while closed.
import { randomId, type ConnEntry } from "./shared";
import type { PlanNote } from "./query";
import type { HeldDiagnosis } from "./diagnosis";
import type { ChatMessage } from "./assistant";
import type { DataGenRecord, DataSyncRecord, StructSyncRecord, TransferRecord } from "./tools";
import type { ProfileRecord } from "./profile";
import type { SubsetRecord } from "./subset";
import type { BrowseRecord } from "./browse";
import type { DesignerRecord } from "./designer";
import type { SummarizeRecord } from "./summarize";
import type { NewUserForm } from "./admin";
import type {
  AiMode,
  AiSettings,
  DiagnoseSettings,
  HistoryEntry,
  McpSettings,
  ResultSet,
  SavedQuery,
  SchemaObject,
  ServerVars,
  TableMeta,
  UpdateCheck,
  UserAccount,
  WriteImpact,
} from "../generated/bindings";

export interface QueryTab {
  id: string;
  kind: "query";
  title: string;
  sql: string;
  results: ResultSet[];
  activeResult: number;
  running: boolean;
  plan: PlanNote | null;
  queryToken: string | null;
  /** The connection the running script was sent to; Stop cancels there. */
  queryConnId: string | null;
}

export interface TableTab {
  id: string;
  kind: "table";
  title: string;
  browse: BrowseRecord;
}

export interface ErTab {
  id: string;
  kind: "er";
  title: string;
  db?: string;
  source?: "ddl";
  ddl?: string;
  dialect?: string;
  /** A pasted-SQL diagram's saved layout, absent until its first draw. */
  layout?: unknown;
}

export interface QbTab {
  id: string;
  kind: "qb";
  title: string;
  db: string;
}

export type Tab = QueryTab | TableTab | ErTab | QbTab;

export interface DbNode {
  open: boolean;
  objects: SchemaObject[] | null;
  loading: boolean;
}

export interface TreeNode {
  open: boolean;
  dbs: Record<string, DbNode> | null;
}

/** A run that a production connection refused, waiting for the Run dialog's answer. */
export interface PendingWrite {
  id: string;
  tabId: string;
  connId: string;
  database: string;
  sql: string;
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

export type SettingsPage = false | "general" | "ai" | "errors" | "agents";

function initialState() {
  return {
    connections: [] as ConnEntry[],
    activeId: null as string | null,
    activeDb: null as string | null,
    objects: [] as SchemaObject[],
    schema: {} as Record<string, string[]>,
    editing: null as ConnEntry | null,
    pendingWrite: null as PendingWrite | null,
    editPreview: null as { tabId: string; statements: string[] } | null,
    tabs: [] as Tab[],
    activeTabId: null as string | null,
    aboutOpen: false,
    update: null as UpdateCheck | null,
    updateBusy: false,
    updateDismissed: false,
    updateFile: null as string | null,
    paletteOpen: false,
    historyOpen: false,
    history: [] as HistoryEntry[],
    contextMenu: null as { x: number; y: number; obj: SchemaObject } | null,
    connMenu: null as { conn: ConnEntry; x: number; y: number } | null,
    toolsMenu: null as { x: number; y: number } | null,
    transfer: null as TransferRecord | null,
    datagen: null as DataGenRecord | null,
    structsync: null as StructSyncRecord | null,
    datasync: null as DataSyncRecord | null,
    subset: null as SubsetRecord | null,
    profile: null as ProfileRecord | null,
    summarize: null as SummarizeRecord | null,
    prodConfirm: null as { message: string; resolve: (answer: boolean) => void } | null,
    confirm: null as ConfirmRequest | null,
    tree: {} as Record<string, TreeNode>,
    dbMenu: null as { db: string; x: number; y: number } | null,
    dbPrompt: null as { name: string } | null,
    objectInfo: null as TableMeta | null,
    confirmSql: null as { title: string; sql: string; danger: boolean; kind?: "database" } | null,
    designer: null as DesignerRecord | null,
    savedOpen: false,
    saved: [] as SavedQuery[],
    savePrompt: null as { name: string; folder: string } | null,
    serverOpen: false,
    serverVars: null as ServerVars | null,
    backupPrompt: null as { path: string } | null,
    processOpen: false,
    process: null as ResultSet | null,
    processError: "",
    usersOpen: false,
    users: [] as UserAccount[],
    newUser: null as NewUserForm | null,
    settingsOpen: false as SettingsPage,
    mcp: null as McpSettings | null,
    ai: {
      open: false,
      busy: false,
      mode: "Generate" as AiMode,
      settings: null as AiSettings | null,
      models: [] as string[],
      modelsBusy: false,
      chat: { id: randomId(), messages: [] as ChatMessage[] },
    },
    status: "Ready.",
    error: "",
    diagnose: null as DiagnoseSettings | null,
    diagnosis: null as HeldDiagnosis | null,
    test: null as TestResult | null,
  };
}

export type AppState = ReturnType<typeof initialState>;

export const appState: AppState = $state(initialState());
