// The sidebar's filter and folder grouping.
import type { SavedQuery, SchemaObject } from "../generated/bindings";

/** `filter` is already trimmed and lower-cased; empty keeps everything. */
export function matchesObject(obj: SchemaObject, filter: string): boolean {
  return !filter || obj.name.toLowerCase().includes(filter);
}

export function matchesSaved(q: SavedQuery, filter: string): boolean {
  return !filter || q.name.toLowerCase().includes(filter) || q.folder.toLowerCase().includes(filter);
}

export interface FolderGroup {
  folder: string;
  queries: SavedQuery[];
}

/** The queries without a folder first, then one group per folder in locale order. */
export function groupByFolder(queries: readonly SavedQuery[]): FolderGroup[] {
  const byFolder = new Map<string, SavedQuery[]>();
  for (const q of queries) {
    const folder = q.folder.trim();
    const list = byFolder.get(folder) ?? [];
    list.push(q);
    byFolder.set(folder, list);
  }
  const folders = [...byFolder.keys()].filter((f) => f !== "").sort((a, b) => a.localeCompare(b));
  const groups: FolderGroup[] = [];
  if (byFolder.has("")) groups.push({ folder: "", queries: byFolder.get("")! });
  for (const folder of folders) groups.push({ folder, queries: byFolder.get(folder)! });
  return groups;
}
