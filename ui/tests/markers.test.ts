import { describe, expect, it } from "vitest";
import { isCancelled, productionQuestion, timeoutMessage } from "../src/lib/markers";

const PREFIX = 'CommandError: tirlo command "run_query" failed: command failed: ';

describe("markers", () => {
  it.each([
    [PREFIX + "PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection", "this operation targets the production connection"],
    ["PRODUCTION_CONFIRM_REQUIRED:   \n  Write to prod?", "Write to prod?"],
    ["a PRODUCTION_CONFIRM_REQUIRED: first PRODUCTION_CONFIRM_REQUIRED: second", "second"],
    ["PRODUCTION_CONFIRM_REQUIRED", ""],
    ["nothing to see", null],
  ])("production question of %j", (text, question) => {
    expect(productionQuestion(text)).toBe(question);
  });

  it.each([
    [PREFIX + "QUERY_TIMEOUT: statement exceeded 5s", "statement exceeded 5s"],
    ["QUERY_TIMEOUT:statement exceeded 5s", "statement exceeded 5s"],
    ["Lock wait timeout exceeded", null],
  ])("timeout message of %j", (text, message) => {
    expect(timeoutMessage(text)).toBe(message);
  });

  it.each([
    [PREFIX + "QUERY_CANCELLED: stopped", true],
    ["query was cancelled", false],
  ])("cancelled %j", (text, cancelled) => {
    expect(isCancelled(text)).toBe(cancelled);
  });
});
