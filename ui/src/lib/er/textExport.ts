// The diagram as text for other tools: Mermaid, DBML and PlantUML. Each takes
// the tables in model order and the edges the diagram shows, declared first.
import type { ErTable } from "../../generated/bindings";
import { edgeCardinality, tablesByName, type Cardinality, type ErEdge } from "./model";

const lines = (ls: string[]) => ls.join("\n") + "\n";

const parentMarker = (c: Cardinality) => (c.parent === "one" ? "||" : "|o");
const childMarker = (c: Cardinality) => (c.child === "many" ? "o{" : "o|");

const startsAt = (edges: ErEdge[], table: string, column: string) =>
  edges.some((e) => e.table === table && e.column === column);

function mermaidEntity(name: string): string {
  return /^[A-Za-z_][A-Za-z0-9_-]*$/.test(name) ? name : `"${name.replaceAll('"', "'")}"`;
}

function mermaidType(dataType: string): string {
  const word = (dataType || "unknown").replace(/[\s,]+/g, "_").replace(/['"`]/g, "");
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
    const label = e.column + (e.inferred ? " (inferred)" : "");
    out.push(
      `    ${mermaidEntity(e.ref_table)} ${parentMarker(card)}--${childMarker(card)} ${mermaidEntity(e.table)} : "${label}"`,
    );
  }
  return lines(out);
}

const dbmlQuote = (s: string) => `"${s.replaceAll('"', '\\"')}"`;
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
    out.push(`entity "${t.name.replaceAll('"', "'")}" as ${plantAlias(t.name)} {`);
    const pks = t.columns.filter((c) => c.pk);
    for (const c of pks) out.push(`  * ${c.name} : ${c.data_type} <<PK>>`);
    if (pks.length) out.push("  --");
    for (const c of t.columns.filter((c) => !c.pk)) out.push(`  ${c.nullable ? "" : "* "}${c.name} : ${c.data_type}`);
    out.push("}", "");
  }
  const byName = tablesByName(tables);
  for (const e of edges) {
    const card = edgeCardinality(e, byName);
    const line = e.inferred ? ".." : "--";
    const label = e.column + (e.inferred ? " (inferred)" : "");
    out.push(
      `${plantAlias(e.ref_table)} ${parentMarker(card)}${line}${childMarker(card)} ${plantAlias(e.table)} : ${label}`,
    );
  }
  out.push("@enduml");
  return lines(out);
}
