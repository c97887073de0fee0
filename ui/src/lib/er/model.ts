// What the ER diagram reads off a model without drawing anything: the key of
// a table, the rough class of a column type, the relationships that naming
// suggests where no foreign key is declared, and the cardinality of an edge.
import type { ErColumn, ErTable, FkEdge } from "../../generated/bindings";

/** A relationship as drawn: declared by the schema, or guessed from names. */
export type ErEdge = FkEdge & { inferred?: boolean };

export type ParentEnd = "one" | "zeroOrOne";
export type ChildEnd = "zeroOrOne" | "many";
export type Cardinality = { parent: ParentEnd; child: ChildEnd };

export type TypeClass = "unknown" | "text" | "int" | "other";

/**
 * The single column another table's reference would point at: the only pk
 * column, or a column called id when nothing is marked. A composite key has
 * no single target, so nothing can be guessed towards it.
 */
export function keyColumnOf(table: ErTable): ErColumn | null {
  const pks = table.columns.filter((c) => c.pk);
  if (pks.length === 1) return pks[0];
  if (pks.length > 1) return null;
  return table.columns.find((c) => c.name.toLowerCase() === "id") ?? null;
}

/** Enough of a type to tell an integer reference from a text one. */
export function typeClass(dataType: string): TypeClass {
  const t = dataType.toLowerCase();
  if (t === "") return "unknown";
  if (t.includes("uuid")) return "text";
  if (/int|serial|number/.test(t) || /\b(?:decimal|numeric)\(\d+\s*,\s*0\)/.test(t)) return "int";
  if (/char|text|string|enum|lowcardinality/.test(t)) return "text";
  return "other";
}

const KEY_SUFFIX = /^(.+?)(?:_id|_fk|Id|ID)$/;

/** The table a column name points at, before the plural forms are tried. */
function stemOf(column: string): string | null {
  // Most columns end otherwise; a schema of thousands of tables has tens of thousands.
  const end = column.slice(-2);
  if (end !== "id" && end !== "fk" && end !== "Id" && end !== "ID") return null;
  const m = KEY_SUFFIX.exec(column);
  if (!m || m[1].endsWith("_")) return null;
  return m[1];
}

function candidateNames(stem: string): string[] {
  const s = stem.toLowerCase();
  const names = [s, s + "s"];
  if (s.length >= 2 && s.endsWith("y") && !"aeiou".includes(s[s.length - 2])) names.push(s.slice(0, -1) + "ies");
  if (/(?:s|x|z|ch|sh)$/.test(s)) names.push(s + "es");
  return names;
}

const edgeKey = (table: string, column: string) => JSON.stringify([table, column]);

/**
 * Relationships that column names suggest where the schema declares none:
 * user_id in orders points at users.id when the key types agree. The result
 * is marked inferred so it is never shown as if the server enforced it.
 */
export function inferForeignKeys(tables: ErTable[], declared: FkEdge[]): ErEdge[] {
  const declaredFrom = new Set(declared.map((e) => edgeKey(e.table, e.column)));
  const byLowerName = new Map<string, ErTable>();
  for (const t of tables) byLowerName.set(t.name.toLowerCase(), t);

  const out: ErEdge[] = [];
  for (const table of tables) {
    const ownKey = keyColumnOf(table);
    for (const column of table.columns) {
      if (column === ownKey) continue;
      const stem = stemOf(column.name);
      if (stem === null || declaredFrom.has(edgeKey(table.name, column.name))) continue;
      let target: ErTable | undefined;
      if (stem.toLowerCase() === "parent") target = table;
      else
        target = candidateNames(stem)
          .map((n) => byLowerName.get(n))
          .find((t) => t !== undefined);
      if (!target) continue;
      const key = keyColumnOf(target);
      if (!key) continue;
      const a = typeClass(column.data_type);
      const b = typeClass(key.data_type);
      if (a !== b && a !== "unknown" && b !== "unknown") continue;
      out.push({
        table: table.name,
        column: column.name,
        ref_table: target.name,
        ref_column: key.name,
        inferred: true,
      });
    }
  }
  return out;
}

/** Tables by their exact name, for the lookups an edge makes. */
export function tablesByName(tables: ErTable[]): Map<string, ErTable> {
  return new Map(tables.map((t) => [t.name, t]));
}

/**
 * How many rows can sit at each end: a non-null reference always has a
 * parent; a unique reference (or the child's whole key) has at most one child.
 */
export function edgeCardinality(edge: FkEdge, byName: Map<string, ErTable>): Cardinality {
  const child = byName.get(edge.table);
  const c = child?.columns.find((col) => col.name === edge.column);
  const pkCount = child ? child.columns.filter((col) => col.pk).length : 0;
  return {
    parent: c && !c.nullable ? "one" : "zeroOrOne",
    child: c && (c.unique || (c.pk && pkCount === 1)) ? "zeroOrOne" : "many",
  };
}

export const ER_HEADER_HEIGHT = 32;
export const ER_ROW_HEIGHT = 22;
export const ER_INSET = 12;
const CHAR_WIDTH = 7.25;
const MIN_WIDTH = 180;
const MAX_WIDTH = 440;

/** Characters as the font draws them: a pair of surrogates is one. */
function charCount(s: string): number {
  let n = s.length;
  for (let i = 0; i + 1 < s.length; i++) {
    const c = s.charCodeAt(i);
    const d = s.charCodeAt(i + 1);
    if (c >= 0xd800 && c < 0xdc00 && d >= 0xdc00 && d < 0xe000) {
      n--;
      i++;
    }
  }
  return n;
}

/** The size of a table's box, from its widest line in the monospace font. */
export function erNodeMetrics(table: ErTable): { width: number; height: number } {
  let n = charCount(table.name) + 2;
  for (const c of table.columns) n = Math.max(n, 3 + charCount(c.name) + 2 + charCount(c.data_type));
  const width = Math.min(MAX_WIDTH, Math.max(MIN_WIDTH, Math.ceil(n * CHAR_WIDTH + 2 * ER_INSET)));
  const height = ER_HEADER_HEIGHT + ER_ROW_HEIGHT * Math.max(1, table.columns.length) + 6;
  return { width, height };
}

/** The key of a table's column in the map of column marks. */
export const markKey = (table: string, column: string) => `${table}\u0000${column}`;

/** "fk" or "guess" per table and column that an edge starts at; a declared key wins over a guess. */
export function columnMarks(edges: ErEdge[]): Map<string, "fk" | "guess"> {
  const marks = new Map<string, "fk" | "guess">();
  for (const e of edges) {
    const key = markKey(e.table, e.column);
    if (!e.inferred) marks.set(key, "fk");
    else if (!marks.has(key)) marks.set(key, "guess");
  }
  return marks;
}

/** A table and the tables an edge joins it to, either way. */
export function neighbourhoodOf(table: string, edges: ErEdge[]): Set<string> {
  const near = new Set([table]);
  for (const e of edges) {
    if (e.table === table) near.add(e.ref_table);
    if (e.ref_table === table) near.add(e.table);
  }
  return near;
}

/** The names of the tables whose lower-case name (`lowerNames`, by index) holds `query`. */
export function tablesMatching(tables: ErTable[], lowerNames: string[], query: string): Set<string> {
  const found = new Set<string>();
  tables.forEach((t, i) => {
    if (lowerNames[i].includes(query)) found.add(t.name);
  });
  return found;
}

/** The `count` items of least distance, in the order they had. */
export function nearestFirst<T>(items: T[], distance: (item: T) => number, count: number): T[] {
  const nearest = new Set(
    items
      .map((item, i) => [distance(item), i] as const)
      .sort((a, b) => a[0] - b[0])
      .slice(0, count)
      .map(([, i]) => i),
  );
  return items.filter((_item, i) => nearest.has(i));
}
