// The one reactive state object of the page. Every screen reads it and every
// action writes it; the open dialogs, menus and panels are the records of
// one stack in it (overlays.ts).
import { randomId, type ConnEntry } from "./shared";
import type { PlanNote } from "./query";
import type { HeldDiagnosis } from "./diagnosis";
import type { ChatMessage } from "./assistant";
import type { BrowseRecord } from "./browse";
import type { Overlay } from "./overlayRecords";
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
  UpdateCheck,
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

function initialState() {
  return {
    connections: [] as ConnEntry[],
    activeId: null as string | null,
    activeDb: null as string | null,
    objects: [] as SchemaObject[],
    schema: {} as Record<string, string[]>,
    tabs: [] as Tab[],
    activeTabId: null as string | null,
    update: null as UpdateCheck | null,
    updateBusy: false,
    updateDismissed: false,
    updateFile: null as string | null,
    history: [] as HistoryEntry[],
    tree: {} as Record<string, TreeNode>,
    /** The open overlays, oldest first; the last one is on top. */
    overlays: [] as Overlay[],
    saved: [] as SavedQuery[],
    /** The last figures the server dialog received; it shows them until the next reply. */
    serverVars: null as ServerVars | null,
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
  };
}

export type AppState = ReturnType<typeof initialState>;

export const appState: AppState = $state(initialState());
