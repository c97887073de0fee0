// The query tab's texts and decisions, kept free of the page so that each can
// be checked on its own: what a failed run means, the status line after a
// run, the plan note of an EXPLAIN, and the one-line forms the overlays list.
import { PRODUCTION_CONFIRM_REQUIRED, QUERY_CANCELLED, hasMarker, markerNote, timeoutMessage } from "./markers";
import type { HistoryEntry, ResultSet } from "../generated/bindings";
import type { ChartSource } from "./chart/aggregate";

/** The plan note of the last explain: the plan's Extra column in short. */
export interface PlanNote {
  note: string;
  parallel: boolean;
}

/**
 * What the query tab does with a failed run, judged on the error text. A
 * cancelled run's note is what the back end says after the cancel itself, on
 * lines of their own (that the transaction the script had open was rolled
 * back), which must reach the user as an error would; null when it says
 * nothing more. A production refusal's note names the statement the
 * database refused when the run got that far (a read that writes through a
 * function); null when it was refused before anything ran.
 */
export type RunFailure =
  | { kind: "production"; note: string | null }
  | { kind: "cancelled"; note: string | null }
  | { kind: "timeout"; message: string }
  | { kind: "error"; message: string };

export function runFailure(text: string): RunFailure {
  if (hasMarker(text, PRODUCTION_CONFIRM_REQUIRED))
    return { kind: "production", note: markerNote(text, PRODUCTION_CONFIRM_REQUIRED) };
  if (hasMarker(text, QUERY_CANCELLED)) return { kind: "cancelled", note: markerNote(text, QUERY_CANCELLED) };
  const timeout = timeoutMessage(text);
  if (timeout !== null) return { kind: "timeout", message: timeout };
  return { kind: "error", message: text };
}

/** The status line after a successful run. */
export function runStatus(results: readonly ResultSet[]): string {
  let rows = 0;
  let affected = 0;
  let elapsed = 0;
  for (const r of results) {
    rows += r.rows.length;
    affected += r.rows_affected ?? 0;
    elapsed += r.elapsed_ms;
  }
  let text = `${results.length} statement(s) · ${rows} row(s)`;
  if (affected !== 0) text += ` · ${affected} affected`;
  return `${text} · ${elapsed} ms`;
}

/**
 * How the results area shows one result: its rows in the grid whenever it has
 * columns, whatever its kind (a write's RETURNING rows, a procedure's result
 * set); else its rows-affected count when it has one; else that it is empty.
 */
export type ResultView = "grid" | "affected" | "empty";

export function resultView(result: Pick<ResultSet, "columns" | "rows_affected">): ResultView {
  if (result.columns.length > 0) return "grid";
  return result.rows_affected === null ? "empty" : "affected";
}

/**
 * The source the chart groups over in the database: the tab's script, for a
 * result of a statement without a count. A statement with one changes data
 * or the session, and is never run again inside a grouping.
 */
export function chartSource(result: Pick<ResultSet, "rows_affected">, sql: string): ChartSource | null {
  return result.rows_affected === null && sql.trim() ? { kind: "query", sql } : null;
}

/** The note an EXPLAIN result's Extra column gives, or null. */
export function planNote(result: ResultSet | undefined): PlanNote | null {
  if (!result) return null;
  const column = result.columns.findIndex((c) => c.toLowerCase() === "extra");
  if (column < 0) return null;
  const values: string[] = [];
  for (const row of result.rows) {
    const value = row[column]?.trim();
    if (value) values.push(value);
  }
  const aggregate = values.find((v) => v.toLowerCase().includes("aggregate:"));
  if (aggregate !== undefined) {
    return { note: aggregate, parallel: aggregate.toLowerCase().includes("parallel") };
  }
  return values.length > 0 ? { note: values.join(" · "), parallel: false } : null;
}

/** The plan note as the result footer shows it. */
export function planNoteText(plan: PlanNote): string {
  return (plan.parallel ? "⚡ " : "• ") + plan.note;
}

/** A new cancel token for one run. */
export function cancelToken(randomId: () => string): string {
  return randomId() + randomId();
}

/** SQL on one line: every run of white space becomes one blank. */
export function oneLine(sql: string): string {
  return sql.replace(/\s+/gu, " ").trim();
}

/** The muted part of a history line after the optional badge. */
export function historyMeta(entry: Pick<HistoryEntry, "status" | "row_count" | "elapsed_ms" | "ran_at">): string {
  const outcome = entry.status === "error" ? "error" : `${entry.row_count} rows`;
  return ` ${outcome} · ${entry.elapsed_ms} ms · ${entry.ran_at}`;
}

/** The title a saved query is stored under; the tab takes the same. */
export function savedName(typed: string): string {
  return typed.trim() || "Untitled";
}

/** The name the Save dialog starts with for a tab of this title. */
export function saveDialogName(title: string): string {
  return title === "Query" ? "" : title;
}
