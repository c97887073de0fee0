import { describe, expect, it } from "vitest";
import {
  PRODUCTION_CONFIRM_REQUIRED,
  QUERY_CANCELLED,
  isCancelled,
  markerNote,
  productionQuestion,
  timeoutMessage,
} from "../src/lib/markers";

// The text a failed command raises: the client's prefix, the framework's, then
// the command's own message.
const PREFIX = 'tirlo command "run_query" failed: command failed: ';

describe("markers", () => {
  it.each([
    [
      PREFIX + "PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection",
      "this operation targets the production connection",
    ],
    ["command failed: PRODUCTION_CONFIRM_REQUIRED:   \n  Write to prod?", "Write to prod?"],
    [
      "PRODUCTION_CONFIRM_REQUIRED: first PRODUCTION_CONFIRM_REQUIRED: second",
      "first PRODUCTION_CONFIRM_REQUIRED: second",
    ],
    // Only the start of the command's message carries a marker.
    [PREFIX + "Duplicate entry 'PRODUCTION_CONFIRM_REQUIRED: x' for key 'PRIMARY'", null],
    ['tirlo command "x" failed: unknown command: PRODUCTION_CONFIRM_REQUIRED: x', null],
    ["PRODUCTION_CONFIRM_REQUIRED", null],
    ["PRODUCTION_CONFIRM_REQUIRED:no blank", null],
    ["nothing to see", null],
  ])("production question of %j", (text, question) => {
    expect(productionQuestion(text)).toBe(question);
  });

  // The back end's note under the marker's sentence: the statement the
  // database refused, or what a cancel rolled back.
  const REFUSED =
    "Statement 2 needs a session that may write, though it does not read as a write; the database refused it, and nothing was " +
    "written: SELECT f()";
  it.each([
    [
      PREFIX + `PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection 'p'.\n${REFUSED}`,
      PRODUCTION_CONFIRM_REQUIRED,
      REFUSED,
    ],
    [
      `PRODUCTION_CONFIRM_REQUIRED: asked.\r\n\n  ${REFUSED}\n  second line \n\n`,
      PRODUCTION_CONFIRM_REQUIRED,
      `${REFUSED}\n  second line`,
    ],
    // The question alone, or lines of nothing but blanks after it, carry no note.
    [
      PREFIX + "PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection 'p'.",
      PRODUCTION_CONFIRM_REQUIRED,
      null,
    ],
    ["PRODUCTION_CONFIRM_REQUIRED: asked. \n \t\n", PRODUCTION_CONFIRM_REQUIRED, null],
    // A note of another marker, or of no marker at all, is not this marker's.
    [PREFIX + `QUERY_CANCELLED: the query was cancelled.\n${REFUSED}`, PRODUCTION_CONFIRM_REQUIRED, null],
    [PREFIX + `QUERY_CANCELLED: the query was cancelled.\nRolled back.`, QUERY_CANCELLED, "Rolled back."],
    [PREFIX + `Duplicate entry 'PRODUCTION_CONFIRM_REQUIRED: x'\n${REFUSED}`, PRODUCTION_CONFIRM_REQUIRED, null],
  ])("note of %j under %s", (text, marker, note) => {
    expect(markerNote(text, marker)).toBe(note);
  });

  it.each([
    [PREFIX + "QUERY_TIMEOUT: statement exceeded 5s", "statement exceeded 5s"],
    [PREFIX + "Table 'shop.QUERY_TIMEOUT_log' doesn't exist", null],
    [PREFIX + "You have an error near 'QUERY_TIMEOUT: 1' at line 1", null],
    ["Lock wait timeout exceeded", null],
  ])("timeout message of %j", (text, message) => {
    expect(timeoutMessage(text)).toBe(message);
  });

  it.each([
    [PREFIX + "QUERY_CANCELLED: stopped", true],
    [PREFIX + "Unknown column 'QUERY_CANCELLED' in 'field list'", false],
    [PREFIX + "QUERY_CANCELLED_jobs: no such table", false],
    ["query was cancelled", false],
  ])("cancelled %j", (text, cancelled) => {
    expect(isCancelled(text)).toBe(cancelled);
  });
});
