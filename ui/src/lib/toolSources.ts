// Where the data tools read from and write to: a saved connection chosen in
// a dialog's list is opened when needed and its databases listed, and a
// database's tables are listed by name. Each dialog keeps its choice in its
// own record; these helpers fill that record's fields.
import { api } from "../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { appState } from "./state.svelte";
import { ensureConnected } from "./actions/connections";
import type { ConnEntry } from "./shared";

/** The names of a side's three fields in a dialog record. */
export interface SideKeys {
  id: string;
  db: string;
  dbs: string;
}

export const SOURCE = { id: "srcId", db: "srcDb", dbs: "srcDbs" } as const;
export const TARGET = { id: "tgtId", db: "tgtDb", dbs: "tgtDbs" } as const;
export const SINGLE = { id: "connId", db: "db", dbs: "dbs" } as const;

export type SideRecord<K extends SideKeys> = { [P in K["id"] | K["db"]]: string | null } & {
  [P in K["dbs"]]: string[];
} & { error: string };

export function savedConnection(id: string | null): ConnEntry | null {
  return appState.connections.find((c) => c.id === id) ?? null;
}

/** Opens the saved connection `id` unless it is open already; an unknown id is left alone. */
export async function openSaved(id: string | null): Promise<void> {
  const conn = savedConnection(id);
  if (conn) await ensureConnected(conn);
}

/**
 * Sets a side of a dialog to the saved connection `id`: opens it when
 * needed, lists its databases (kept on the connection too) and chooses the
 * first. A failure becomes the record's error. True once the side is filled
 * and still the one chosen; `current` tells whether the record is still shown.
 */
export async function pickConnection<K extends SideKeys>(
  rec: SideRecord<K>,
  keys: K,
  id: string,
  current: () => boolean,
): Promise<boolean> {
  const conn = savedConnection(id);
  if (!conn) return false;
  const side = rec as Record<string, unknown>;
  side.error = "";
  side[keys.id] = id;
  side[keys.db] = null;
  side[keys.dbs] = [];
  const still = () => current() && side[keys.id] === id;
  try {
    await ensureConnected(conn);
    const dbs = await api.list_databases(id);
    conn.databases = dbs;
    if (!still()) return false;
    side[keys.dbs] = dbs;
    side[keys.db] = dbs[0] ?? null;
    return true;
  } catch (e) {
    if (still()) side.error = errorText(e);
    return false;
  }
}

/** The names of the objects of kind "table" in a database. */
export async function tableNames(id: string, db: string): Promise<string[]> {
  const objects = await api.list_objects(id, db);
  return objects.filter((o) => o.kind === "table").map((o) => o.name);
}

/** The tables of the active database, as the sidebar has them. */
export function activeTableNames(): string[] {
  return appState.objects.filter((o) => o.kind === "table").map((o) => o.name);
}
