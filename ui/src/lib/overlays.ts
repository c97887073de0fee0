// The open dialogs, menus and panels: one stack of tagged records in
// appState.overlays, the newest on top. Each record is the kind plus what its
// screen starts from; the screen is mounted while its record is on the stack
// and edits that record in place. A kind is open at most once.
//
// The rules of each kind are here: whether it stands over the window as a
// modal dialog (tab shortcuts wait behind it), whether Escape may close it
// as it stands, what closing it by Escape answers, and the order in which
// Escape closes them all. What each kind holds is in overlayRecords.ts, its
// screen in components/window/overlayViews.ts, keyed by the same kinds.
import { appState } from "./state.svelte";
import type { Overlay, OverlayData, OverlayKind, OverlayOf } from "./overlayRecords";

export type { Overlay, OverlayData, OverlayKind, OverlayOf } from "./overlayRecords";

interface OverlayRule<K extends OverlayKind> {
  /** A dialog over the whole window; a menu or a list panel is not. */
  modal: boolean;
  /** Whether Escape may close it as it stands (true when absent). */
  closable?: (record: OverlayOf<K>) => boolean;
  /** What closing it by Escape answers, after it has left the stack. */
  dismissed?: (record: OverlayOf<K>) => void;
}

const notRunning = (record: { running: boolean }) => !record.running;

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
  prodConfirm: { modal: true, dismissed: (record) => record.resolve(false) },
  confirm: { modal: true },
};

/**
 * What Escape closes, in the order it closes them: every kind but the
 * generic confirmation, which answers Escape itself (ConfirmDialog).
 */
export const ESCAPE_ORDER = [
  "about",
  "toolsMenu",
  "transfer",
  "datagen",
  "structsync",
  "datasync",
  "subset",
  "prodConfirm",
  "profile",
  "connMenu",
  "dbMenu",
  "dbPrompt",
  "objectMenu",
  "palette",
  "history",
  "saved",
  "server",
  "process",
  "users",
  "settings",
  "connection",
  "objectInfo",
  "summarize",
  "designer",
  "confirmSql",
  "editPreview",
  "pendingWrite",
  "backupPrompt",
  "savePrompt",
] as const satisfies readonly OverlayKind[];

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

/** The kind of the overlay whose screen holds `element`, or null for the window itself. */
function hostKind(element: Element): OverlayKind | null {
  return (element.closest(`[${OVERLAY_ATTRIBUTE}]`)?.getAttribute(OVERLAY_ATTRIBUTE) as OverlayKind | null) ?? null;
}

function focusChain(): HTMLElement[] {
  if (typeof document === "undefined") return [];
  const element = document.activeElement;
  if (!(element instanceof HTMLElement) || element === document.body) return [];
  const host = hostKind(element);
  const around = host ? overlay(host) : null;
  return [element, ...((around && openers.get(around)) ?? [])];
}

/**
 * Gives the focus back along `chain`: to the first element still in the
 * page and not inside an overlay that has left the stack, whose screen is
 * about to go.
 */
function giveFocusBack(chain: HTMLElement[]): void {
  const staying = (element: HTMLElement) => {
    const host = hostKind(element);
    return host === null || isOpen(host);
  };
  chain.find((element) => element.isConnected && staying(element))?.focus();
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
  if (replaced) removeRecord(replaced as Overlay);
  appState.overlays.push({ ...data, kind } as unknown as Overlay);
  const record = appState.overlays[appState.overlays.length - 1] as OverlayOf<K>;
  openers.set(record, chain);
  return record;
}

/** Takes `record` off the stack; returns where the focus stood when it opened. */
function removeRecord(record: Overlay): HTMLElement[] {
  const at = appState.overlays.indexOf(record);
  if (at < 0) return [];
  appState.overlays.splice(at, 1);
  const chain = openers.get(record) ?? [];
  openers.delete(record);
  return chain;
}

/** Closes the record of `kind`, or the given record while it is still open; true when one was open. */
export function closeOverlay(which: OverlayKind | Overlay): boolean {
  const record = typeof which === "string" ? (overlay(which) as Overlay | null) : which;
  if (!record || !appState.overlays.includes(record)) return false;
  const wasTop = record === topOverlay();
  const chain = removeRecord(record);
  // Only the top one holds the focus; a record closed beneath another leaves it be.
  if (wasTop) giveFocusBack(chain);
  return true;
}

/** Whether Escape may close `record` as it stands. */
export function overlayClosable(record: Overlay): boolean {
  const closable = rule(record.kind).closable as ((r: Overlay) => boolean) | undefined;
  return closable ? closable(record) : true;
}

/**
 * Escape: closes every overlay it may close, all at once, in ESCAPE_ORDER,
 * and answers what each was asking. A running tool stays open, and so does
 * the generic confirmation, which answers Escape itself. True when anything
 * was closed.
 */
export function closeOverlays(): boolean {
  const closing: Overlay[] = [];
  for (const kind of ESCAPE_ORDER) {
    const record = overlay(kind) as Overlay | null;
    if (record && overlayClosable(record)) closing.push(record);
  }
  if (closing.length === 0) return false;
  // The focus stands in the top overlay. When that one goes, it returns to
  // where it stood before the lowest of the closed ones above every overlay
  // that stays was opened.
  const staying = appState.overlays.filter((record) => !closing.includes(record));
  const highestStaying = staying.length > 0 ? appState.overlays.indexOf(staying[staying.length - 1]) : -1;
  const lowestAbove = appState.overlays.slice(highestStaying + 1)[0];
  let chain: HTMLElement[] = [];
  for (const record of closing) {
    const from = removeRecord(record);
    if (record === lowestAbove) chain = from;
    const dismissed = rule(record.kind).dismissed as ((r: Overlay) => void) | undefined;
    dismissed?.(record);
  }
  giveFocusBack(chain);
  return true;
}

/** Whether a modal dialog stands over the window; tab actions wait behind it. */
export function modalOpen(): boolean {
  return appState.overlays.some((o) => rule(o.kind).modal);
}
