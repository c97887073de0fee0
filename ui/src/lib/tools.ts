// The data tools' dialog records and the small rules their screens share:
// the counts typed into number boxes, which choices a run needs, and how
// scripts and reports read on screen.
import type { DataSyncResult, TableResult, TransferReport } from "../generated/bindings";

export type Side = "src" | "tgt";

export interface TransferRecord {
  srcId: string | null;
  srcDb: string | null;
  srcDbs: string[];
  tables: string[];
  selected: Record<string, boolean>;
  mode: "all" | "selected";
  tgtId: string | null;
  tgtDb: string | null;
  tgtDbs: string[];
  createTables: boolean;
  truncate: boolean;
  running: boolean;
  report: TransferReport | null;
  error: string;
}

export interface DataGenRecord {
  connId: string | null;
  db: string | null;
  dbs: string[];
  tables: string[];
  table: string | null;
  count: number | string | null;
  running: boolean;
  result: number | null;
  error: string;
}

export interface StructSyncRecord {
  srcId: string | null;
  srcDb: string | null;
  srcDbs: string[];
  tgtId: string | null;
  tgtDb: string | null;
  tgtDbs: string[];
  script: string[] | null;
  running: boolean;
  applied: number | null;
  errors: string[];
  error: string;
}

export interface DataSyncRecord {
  srcId: string | null;
  srcDb: string | null;
  srcDbs: string[];
  tables: string[];
  table: string | null;
  tgtId: string | null;
  tgtDb: string | null;
  tgtDbs: string[];
  includeDeletes: boolean;
  result: DataSyncResult | null;
  running: boolean;
  applied: boolean;
  error: string;
}

/** The most rows one generation may ask for. */
export const GENERATE_MAX = 1_000_000;

/**
 * A whole count from a number box: rounded down, at least 1 and at most
 * `max`; anything that is not a number counts as 1.
 */
export function wholeCount(value: unknown, max = Number.POSITIVE_INFINITY): number {
  const n = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  if (Number.isNaN(n)) return 1;
  return Math.min(max, Math.max(1, Math.floor(n)));
}

/** Why a transfer cannot start yet, or null when it can. */
export function transferProblem(rec: TransferRecord): string | null {
  if (!rec.srcId || !rec.srcDb || !rec.tgtId || !rec.tgtDb) return "Choose a source and a target.";
  if (rec.mode === "selected" && ticked(rec).length === 0) return "Select at least one table.";
  if (rec.srcId === rec.tgtId && rec.srcDb === rec.tgtDb) return "Source and target are the same.";
  return null;
}

/** The source tables ticked in the "Selected" mode, in list order. */
export function ticked(rec: Pick<TransferRecord, "tables" | "selected">): string[] {
  return rec.tables.filter((table) => rec.selected[table]);
}

/** The table list a transfer asks for: empty means every table of the source. */
export function transferTables(rec: TransferRecord): string[] {
  return rec.mode === "all" ? [] : ticked(rec);
}

/** One line of a transfer report, and whether it tells of a failure. */
export function transferLine(result: TableResult): { text: string; failed: boolean } {
  if (result.error !== null) return { text: `${result.table}: error — ${result.error}`, failed: true };
  return { text: `${result.table}: ${result.rows} row(s)${result.created ? " · created" : ""}`, failed: false };
}

/** A script line that only comments: it begins with "--" after blanks. */
export function isCommentLine(line: string): boolean {
  return line.trimStart().startsWith("--");
}

/** Whether a script holds anything that would run. */
export function hasRunnableLine(lines: readonly string[] | null): boolean {
  return (lines ?? []).some((line) => line.trim() !== "" && !isCommentLine(line));
}

/** " · N error(s)" when there are errors, else nothing. */
export function errorsNote(errors: readonly string[]): string {
  return errors.length > 0 ? ` · ${errors.length} error(s)` : "";
}

/** The note under a data-sync preview that was cut, or null when all is shown. */
export function moreStatementsLine(result: Pick<DataSyncResult, "statements" | "statement_count">): string | null {
  const more = result.statement_count - result.statements.length;
  return more > 0 ? `-- …${more} more statement(s) not shown (all will be applied)` : null;
}

/** Whether a data-sync result leaves anything to apply. */
export function hasDataChanges(result: DataSyncResult | null): boolean {
  return result !== null && result.inserts + result.updates + result.deletes > 0;
}
