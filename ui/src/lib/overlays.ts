// The open dialogs, menus and panels: one stack of tagged records in
// appState.overlays, the newest on top. Each record is the kind plus what its
// screen starts from; the screen is mounted while its record is on the stack
// and edits that record in place. A kind is open at most once.
//
// The rules of each kind are here: whether it stands over the window as a
// modal dialog (tab shortcuts wait behind it), whether Escape may close it
// as it stands, and what closing it by Escape answers. The screens of the
// kinds are in components/window/overlayViews.ts, keyed by the same kinds.
import { appState } from "./state.svelte";
import type { ConfirmRequest, PendingWrite, SettingsPage, TestResult } from "./state.svelte";
import type { ConnEntry } from "./shared";
import type { DataGenRecord, DataSyncRecord, StructSyncRecord, TransferRecord } from "./tools";
import type { ProfileRecord } from "./profile";
import type { SubsetRecord } from "./subset";
import type { DesignerRecord } from "./designer";
import type { SummarizeRecord } from "./summarize";
import type { NewUserForm } from "./admin";
import type { ResultSet, SchemaObject, ServerVars, TableMeta, UserAccount } from "../generated/bindings";

type Empty = Record<never, never>;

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
  connection: { entry: ConnEntry; test: TestResult | null };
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
  server: { vars: ServerVars | null };
  process: { list: ResultSet | null; error: string };
  users: { accounts: UserAccount[]; newUser: NewUserForm | null };
  dbPrompt: { name: string };
  backupPrompt: { path: string };
  savePrompt: { name: string; folder: string };
  editPreview: { tabId: string; statements: string[] };
  confirmSql: { title: string; sql: string; danger: boolean; dropsDatabase: boolean };
  pendingWrite: PendingWrite;
  prodConfirm: { message: string; resolve: (answer: boolean) => void };
  confirm: ConfirmRequest;
}

export type OverlayKind = keyof OverlayData;
export type OverlayOf<K extends OverlayKind> = { kind: K } & OverlayData[K];
export type Overlay = { [K in OverlayKind]: OverlayOf<K> }[OverlayKind];

interface OverlayRule<K extends OverlayKind> {
  /** A dialog over the whole window; a menu or a list panel is not. */
  modal: boolean;
  /** Whether Escape may close it as it stands (true when absent). */
  closable?: (record: OverlayOf<K>) => boolean;
  /** What closing it by Escape answers, after it has left the stack. */
  dismissed?: (record: OverlayOf<K>) => void;
}

const notRunning = (record: { running: boolean }) => !record.running;
const answerNo = (record: { resolve: (answer: boolean) => void }) => record.resolve(false);

export const OVERLAY_RULES: { [K in OverlayKind]: OverlayRule<K> } = {
  objectMenu: { modal: false },
  dbMenu: { modal: false },
  connMenu: { modal: false },
  toolsMenu: { modal: false },
  palette: { modal: false },
  history: { modal: false },
  saved: { modal: false },
  about: { modal: true },
  connection: { modal: true },
  settings: { modal: true },
  // A running tool keeps its dialog until its command ends.
  transfer: { modal: true, closable: notRunning },
  datagen: { modal: true, closable: notRunning },
  structsync: { modal: true, closable: notRunning },
  datasync: { modal: true, closable: notRunning },
  subset: { modal: true, closable: notRunning },
  profile: { modal: true },
  summarize: { modal: true },
  objectInfo: { modal: true },
  designer: { modal: true },
  server: { modal: true },
  process: { modal: true },
  users: { modal: true },
  dbPrompt: { modal: true },
  backupPrompt: { modal: true },
  savePrompt: { modal: true },
  editPreview: { modal: true },
  confirmSql: { modal: true },
  pendingWrite: { modal: true },
  // A question someone awaits is answered "no" rather than left hanging.
  prodConfirm: { modal: true, dismissed: answerNo },
  confirm: { modal: true, dismissed: answerNo },
};

function rule<K extends OverlayKind>(kind: K): OverlayRule<K> {
  return OVERLAY_RULES[kind] as OverlayRule<K>;
}

// Where the focus stood when each record opened, to give it back on close:
// the focused element, then, when that lies inside another overlay (a menu
// entry that opened a dialog), where the focus stood before that one opened,
// for when the menu is gone by then. Kept beside the records: the stack is
// reactive state, elements are not.
const openers = new WeakMap<object, HTMLElement[]>();

/** The attribute on the outermost element of each overlay's screen, holding its kind. */
export const OVERLAY_ATTRIBUTE = "data-overlay";

function focusChain(): HTMLElement[] {
  if (typeof document === "undefined") return [];
  const element = document.activeElement;
  if (!(element instanceof HTMLElement) || element === document.body) return [];
  const host = element.closest(`[${OVERLAY_ATTRIBUTE}]`)?.getAttribute(OVERLAY_ATTRIBUTE);
  const around = host ? overlay(host as OverlayKind) : null;
  return [element, ...((around && openers.get(around)) ?? [])];
}

/** The open record of `kind`, as the stack holds it (edits reach the screen), or null. */
export function overlay<K extends OverlayKind>(kind: K): OverlayOf<K> | null {
  return (appState.overlays.find((o) => o.kind === kind) as OverlayOf<K> | undefined) ?? null;
}

export function isOpen(kind: OverlayKind): boolean {
  return appState.overlays.some((o) => o.kind === kind);
}

/** The newest record, or null when nothing is open. */
export function topOverlay(): Overlay | null {
  return appState.overlays[appState.overlays.length - 1] ?? null;
}

/**
 * Opens `kind` on top of the stack, starting from `data`; an open record of
 * the same kind is replaced. Returns the record as the stack holds it.
 */
export function openOverlay<K extends OverlayKind>(kind: K, data: OverlayData[K]): OverlayOf<K> {
  const replaced = overlay(kind);
  const chain = replaced ? (openers.get(replaced) ?? []) : focusChain();
  if (replaced) removeRecord(replaced as Overlay, false);
  appState.overlays.push({ ...data, kind } as unknown as Overlay);
  const record = appState.overlays[appState.overlays.length - 1] as OverlayOf<K>;
  openers.set(record, chain);
  return record;
}

function removeRecord(record: Overlay, giveFocusBack: boolean): void {
  const at = appState.overlays.indexOf(record);
  if (at < 0) return;
  const wasTop = at === appState.overlays.length - 1;
  appState.overlays.splice(at, 1);
  const chain = openers.get(record) ?? [];
  openers.delete(record);
  // Only the top one holds the focus; a record closed beneath another leaves it be.
  if (giveFocusBack && wasTop) chain.find((element) => element.isConnected)?.focus();
}

/** Closes the record of `kind`, or the given record while it is still open; true when one was open. */
export function closeOverlay(which: OverlayKind | Overlay): boolean {
  const record = typeof which === "string" ? (overlay(which) as Overlay | null) : which;
  if (!record || !appState.overlays.includes(record)) return false;
  removeRecord(record, true);
  return true;
}

/** Whether Escape may close `record` as it stands. */
export function overlayClosable(record: Overlay): boolean {
  const closable = rule(record.kind).closable as ((r: Overlay) => boolean) | undefined;
  return closable ? closable(record) : true;
}

/**
 * Escape: closes the top overlay when it may be closed, and answers what it
 * was asking. True when one was closed; a top overlay that may not close
 * (a running tool) keeps everything beneath it open too.
 */
export function closeTopOverlay(): boolean {
  const record = topOverlay();
  if (!record || !overlayClosable(record)) return false;
  removeRecord(record, true);
  const dismissed = rule(record.kind).dismissed as ((r: Overlay) => void) | undefined;
  dismissed?.(record);
  return true;
}

/** Whether a modal dialog stands over the window; tab actions wait behind it. */
export function modalOpen(): boolean {
  return appState.overlays.some((o) => rule(o.kind).modal);
}
