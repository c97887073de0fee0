// The command palette's entries and its filter. The entries are built from
// the current state each time the palette renders, so they always name what
// exists right now.
import type { Actions } from "./actions/index";
import type { ConnEntry } from "./shared";
import type { SchemaObject } from "../generated/bindings";

export interface PaletteEntry {
  label: string;
  hint: string;
  run: () => void;
}

export interface PaletteContext {
  active: ConnEntry | null;
  activeDb: string | null;
  connections: readonly ConnEntry[];
  objects: readonly SchemaObject[];
}

export const PALETTE_LIMIT = 50;

export function paletteEntries(ctx: PaletteContext, a: Actions): PaletteEntry[] {
  const entries: PaletteEntry[] = [
    { label: "New query", hint: "⌘T", run: () => a.newQuery() },
    { label: "Query history", hint: "⌘Y", run: () => a.openHistory() },
    { label: "Saved queries", hint: "", run: () => a.openSaved() },
    { label: "Save current query", hint: "⌘S", run: () => a.promptSave() },
    { label: "AI Assistant", hint: "⌘I", run: () => a.toggleAi() },
    { label: "ER diagram from SQL…", hint: "paste DDL", run: () => a.openDdlDiagram() },
    { label: "Settings…", hint: "⌘,", run: () => a.openSettings("general") },
    { label: "Check for updates…", hint: "", run: () => void a.checkUpdate({ silent: false }) },
    { label: "About ZeradEZA Client…", hint: "", run: () => a.openAbout() },
  ];
  const active = ctx.active;
  if (active) {
    entries.push(
      { label: "Query builder", hint: "visual", run: () => a.openQueryBuilder() },
      { label: "ER diagram", hint: "schema", run: () => a.openErDiagram() },
      { label: "Server status & variables", hint: "server", run: () => a.openServer() },
      { label: "Process list", hint: "sessions", run: () => a.openProcessList() },
      { label: "User administration", hint: "users", run: () => a.openUsers() },
      { label: "Backup database…", hint: "backup", run: () => a.promptBackup() },
    );
  }
  for (const obj of ctx.objects) {
    entries.push({ label: `Open ${obj.name}`, hint: obj.kind, run: () => a.openTable(obj) });
  }
  for (const conn of ctx.connections) {
    if (conn.id === active?.id) continue;
    const id = conn.id;
    entries.push({
      label: `Switch to ${conn.name || conn.host}`,
      hint: "connection",
      run: () => void a.selectConnection(id),
    });
  }
  if (active) {
    for (const db of active.databases) {
      if (db === ctx.activeDb) continue;
      entries.push({ label: `Use ${db}`, hint: "database", run: () => void a.selectDatabase(db) });
    }
  }
  return entries;
}

const lowerLabels = new WeakMap<readonly { label: string }[], string[]>();

/**
 * The entries whose label holds the query, case-insensitively; at most 50.
 * The labels are lower-cased once per list of entries and the search stops
 * at the fiftieth match, so a keystroke costs little even with every table
 * of a large database among the entries.
 */
export function filterPalette<T extends { label: string }>(entries: readonly T[], query: string): T[] {
  const needle = query.trim().toLowerCase();
  if (!needle) return entries.slice(0, PALETTE_LIMIT);
  let lower = lowerLabels.get(entries);
  if (!lower) {
    lower = entries.map((e) => e.label.toLowerCase());
    lowerLabels.set(entries, lower);
  }
  const kept: T[] = [];
  for (let i = 0; i < entries.length && kept.length < PALETTE_LIMIT; i++) {
    if (lower[i].includes(needle)) kept.push(entries[i]);
  }
  return kept;
}
