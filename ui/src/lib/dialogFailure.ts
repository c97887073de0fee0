// The failures a dialog shows: those of its own actions, and only those.
//
// Every failed command ends in the one global error, which the status line
// shows until something clears it. A dialog that shows failures inside
// itself does not read that text: it may be older than the dialog (a CSV
// import that failed in the tab behind it) or come from outside it (a
// database loading in the sidebar), and shown in the dialog it would read as
// the dialog's own. So such a dialog's record keeps the last failure of its
// own actions in `error`, and the dialog shows that; the global error gets
// the same text, as every failure does, and anything older stays where it
// was shown.
import { errorText } from "@tirlo/runtime";
import { appState } from "./state.svelte";

/** The record of a dialog that shows the failures of its own actions. */
export interface FailureShown {
  /** The last failure of the dialog's own actions; empty when none stands. */
  error: string;
}

/**
 * Reports `failure` of an action of the dialog whose record is `record`:
 * the dialog shows it, and it becomes the global error. With no record (the
 * dialog closed meanwhile, or the action ran without it) only the global
 * error takes it.
 */
export function showFailure(record: FailureShown | null, failure: unknown): void {
  const text = errorText(failure);
  if (record) record.error = text;
  appState.error = text;
}

/**
 * An action of the dialog starts again: its own last failure no longer
 * holds, neither in the dialog nor in the status line while the global error
 * still is that failure. A failure from elsewhere stays.
 */
export function clearFailure(record: FailureShown | null): void {
  if (!record) return;
  if (record.error !== "" && appState.error === record.error) appState.error = "";
  record.error = "";
}
