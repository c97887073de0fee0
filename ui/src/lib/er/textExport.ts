// The diagram as text for other tools: Mermaid, DBML and PlantUML. Each takes
// the tables in model order and the edges the diagram shows, declared first.
// A name may hold any character its database takes, control characters
// included: DBML writes those as its own escapes, so its reader gets the
// name back exactly; Mermaid and PlantUML have no such escape and show them
// as the diagram does (`visibleText`), since a raw line end or backspace
// ends or breaks the quoted name their readers expect.
import type { ErColumn, ErTable } from "../../generated/bindings";
import { edgeCardinality, tablesByName, type Cardinality, type ErEdge } from "./model";
import { visibleText } from "./visibleText";

const lines = (ls: string[]) => ls.join("\n") + "\n";

const parentMarker = (c: Cardinality) => (c.parent === "one" ? "||" : "|o");
const childMarker = (c: Cardinality) => (c.child === "many" ? "o{" : "o|");

const startsAt = (edges: ErEdge[], table: string, column: string) =>
  edges.some((e) => e.table === table && e.column === column);

// Mermaid's quoted texts end at the first double quote and have no escape for one.
const mermaidQuoted = (text: string) => `"${visibleText(text).replaceAll('"', "'")}"`;

function mermaidEntity(name: string): string {
  return /^[A-Za-z_][A-Za-z0-9_-]*$/.test(name) ? name : mermaidQuoted(name);
}

function mermaidType(dataType: string): string {
  const word = visibleText((dataType || "unknown").replace(/[\s,]+/g, "_").replace(/['"`]/g, ""));
  return word || "unknown";
}

function mermaidColumn(name: string): string {
  return name.replace(/[^A-Za-z0-9_-]/g, "_") || "_";
}

export function toMermaid(tables: ErTable[], edges: ErEdge[]): string {
  const out = ["erDiagram"];
  for (const t of tables) {
    out.push(`    ${mermaidEntity(t.name)} {`);
    for (const c of t.columns) {
      const keys: string[] = [];
      if (c.pk) keys.push("PK");
      if (startsAt(edges, t.name, c.name)) keys.push("FK");
      if (c.unique && !c.pk) keys.push("UK");
      const tail = keys.length ? " " + keys.join(", ") : "";
      out.push(`        ${mermaidType(c.data_type)} ${mermaidColumn(c.name)}${tail}`);
    }
    out.push("    }");
  }
  const byName = tablesByName(tables);
  for (const e of edges) {
    const card = edgeCardinality(e, byName);
    const label = mermaidQuoted(e.column + (e.inferred ? " (inferred)" : ""));
    out.push(
      `    ${mermaidEntity(e.ref_table)} ${parentMarker(card)}--${childMarker(card)} ${mermaidEntity(e.table)} : ${label}`,
    );
  }
  return lines(out);
}

// DBML reads a backslash in a quoted name as the start of an escape and ends
// the name at a line end, so both are escaped, and with them every character
// a reader could not show, as \uHHHH.
// eslint-disable-next-line no-control-regex -- escaping control characters is the point
const DBML_ESCAPED = /[\\"\u0000-\u001F\uD800-\uDFFF\uFFFE\uFFFF]/gu;
const dbmlEscape = (ch: string) =>
  ch === "\\" || ch === '"' ? "\\" + ch : "\\u" + ch.charCodeAt(0).toString(16).toUpperCase().padStart(4, "0");
const dbmlQuote = (s: string) => `"${s.replace(DBML_ESCAPED, dbmlEscape)}"`;
const dbmlName = (s: string) => (/^[A-Za-z_][A-Za-z0-9_]*$/.test(s) ? s : dbmlQuote(s));
function dbmlType(dataType: string): string {
  const t = dataType || "unknown";
  return /^[A-Za-z_][A-Za-z0-9_(),]*$/.test(t) ? t : dbmlQuote(t);
}

export function toDbml(tables: ErTable[], edges: ErEdge[]): string {
  const out: string[] = [];
  for (const t of tables) {
    out.push(`Table ${dbmlName(t.name)} {`);
    for (const c of t.columns) {
      const settings: string[] = [];
      if (c.pk) settings.push("pk");
      if (c.unique && !c.pk) settings.push("unique");
      if (!c.nullable && !c.pk) settings.push("not null");
      const tail = settings.length ? ` [${settings.join(", ")}]` : "";
      out.push(`  ${dbmlName(c.name)} ${dbmlType(c.data_type)}${tail}`);
    }
    out.push("}", "");
  }
  const byName = tablesByName(tables);
  for (const e of edges) {
    const rel = edgeCardinality(e, byName).child === "many" ? ">" : "-";
    const note = e.inferred ? " // inferred from naming, not a declared foreign key" : "";
    out.push(
      `Ref: ${dbmlName(e.table)}.${dbmlName(e.column)} ${rel} ${dbmlName(e.ref_table)}.${dbmlName(e.ref_column)}${note}`,
    );
  }
  return lines(out);
}

const plantAlias = (name: string) => name.replace(/[^A-Za-z0-9_]/g, "_") || "t";

export function toPlantUml(tables: ErTable[], edges: ErEdge[]): string {
  const out = ["@startuml", "hide circle", "skinparam linetype ortho", ""];
  for (const t of tables) {
    out.push(`entity "${visibleText(t.name).replaceAll('"', "'")}" as ${plantAlias(t.name)} {`);
    const pks = t.columns.filter((c) => c.pk);
    const field = (c: ErColumn) => `${visibleText(c.name)} : ${visibleText(c.data_type)}`;
    for (const c of pks) out.push(`  * ${field(c)} <<PK>>`);
    if (pks.length) out.push("  --");
    for (const c of t.columns.filter((c) => !c.pk)) out.push(`  ${c.nullable ? "" : "* "}${field(c)}`);
    out.push("}", "");
  }
  const byName = tablesByName(tables);
  for (const e of edges) {
    const card = edgeCardinality(e, byName);
    const line = e.inferred ? ".." : "--";
    const label = visibleText(e.column) + (e.inferred ? " (inferred)" : "");
    out.push(
      `${plantAlias(e.ref_table)} ${parentMarker(card)}${line}${childMarker(card)} ${plantAlias(e.table)} : ${label}`,
    );
  }
  out.push("@enduml");
  return lines(out);
}
