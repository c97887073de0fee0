// A failed Run's diagnosis: which replies give a hint, the engine names the
// service is told, and the request after a failure, with the back end played
// by a mocked command client.
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../src/generated/bindings", () => ({
  api: { run_query: vi.fn(), diagnose_error: vi.fn() },
}));

import { api, type Diagnosis, type ErrorKind } from "../src/generated/bindings";
import { appState } from "../src/lib/state.svelte";
import { actions } from "../src/lib/actions/index";
import { explainFailure } from "../src/lib/actions/diagnosis";
import { diagnosisApplies, diagnosisHints, retryAdvised } from "../src/lib/diagnosis";
import { engineDisplayName } from "../src/lib/shared";
import { deferred } from "./deferred";
import { openOnShop } from "./shopWindow";

const mocked = vi.mocked(api);

function diagnosis(fields: Partial<Diagnosis> = {}): Diagnosis {
  return { kind: "Syntax", confidence: 0.9, retryable: false, retry_probability: 0.1, ...fields };
}

beforeEach(() => {
  vi.resetAllMocks();
  openOnShop({ name: "maria", engine: "MariaDb", databases: ["shop"] });
  appState.diagnosis = null;
});

describe("which replies give a hint", () => {
  it.each<[string, Diagnosis | null, boolean]>([
    ["confidence at the threshold", diagnosis({ confidence: 0.45 }), true],
    ["confidence just below", diagnosis({ confidence: 0.44 }), false],
    ["no confidence", diagnosis({ confidence: null }), false],
    ["kind Other", diagnosis({ kind: "Other", confidence: 1 }), false],
    ["no reply", null, false],
  ])("%s", (_name, reply, applies) => {
    expect(diagnosisApplies(reply)).toBe(applies);
  });

  it("every kind but Other has a hint", () => {
    const kinds = Object.keys(diagnosisHints) as ErrorKind[];
    expect(kinds.filter((kind) => diagnosisHints[kind] === null)).toEqual(["Other"]);
    expect(diagnosisHints.Syntax?.hint).toBe("The server could not parse the statement.");
    expect(diagnosisHints.Syntax?.action).toBeUndefined();
    expect(diagnosisHints.Timeout?.action).toEqual({ label: "Change the timeout", step: "timeout" });
  });

  it.each<[string, Partial<Diagnosis>, boolean]>([
    ["retryable at 0.6", { retryable: true, retry_probability: 0.6 }, true],
    ["retryable at 0.59", { retryable: true, retry_probability: 0.59 }, false],
    ["not retryable", { retryable: false, retry_probability: 0.9 }, false],
  ])("a retry is advised when %s: %s", (_name, fields, advised) => {
    expect(retryAdvised(diagnosis(fields))).toBe(advised);
  });

  it.each([
    ["ZeradEza", "ZeradEZA"],
    ["MySql", "MySQL"],
    ["MariaDb", "MariaDB"],
    ["Sqlite", "SQLite"],
    ["ClickHouse", "ClickHouse"],
    ["Postgres", "ZeradEZA"],
    [null, "ZeradEZA"],
  ])("engine %s is told as %s", (engine, name) => {
    expect(engineDisplayName(engine)).toBe(name);
  });
});

describe("explaining a failure", () => {
  it("keeps the reply for the error it answers", async () => {
    appState.error = "You have an error in your SQL syntax";
    mocked.diagnose_error.mockResolvedValue(diagnosis());
    await explainFailure("c1", appState.error);
    expect(mocked.diagnose_error).toHaveBeenCalledWith("MariaDB", "You have an error in your SQL syntax");
    expect(appState.diagnosis).toEqual({ ...diagnosis(), forError: "You have an error in your SQL syntax" });
  });

  it("drops a reply that arrives after the error changed", async () => {
    appState.error = "first failure";
    const answer = deferred<Diagnosis | null>();
    mocked.diagnose_error.mockReturnValue(answer.promise);
    const asking = explainFailure("c1", "first failure");
    appState.error = "";
    answer.resolve(diagnosis());
    await asking;
    expect(appState.diagnosis).toBeNull();
  });

  it.each<[string, Diagnosis | null]>([
    ["no answer (error help off or unkeyed)", null],
    ["a reply too unsure to show", diagnosis({ confidence: 0.2 })],
  ])("clears the diagnosis for %s", async (_name, reply) => {
    appState.error = "boom";
    appState.diagnosis = { ...diagnosis(), forError: "older" };
    mocked.diagnose_error.mockResolvedValue(reply);
    await explainFailure("c1", "boom");
    expect(appState.diagnosis).toBeNull();
  });

  it("ignores a failed request", async () => {
    appState.error = "boom";
    mocked.diagnose_error.mockRejectedValue(new Error("command failed: Rate limited by Nimbrel."));
    await explainFailure("c1", "boom");
    expect(appState.diagnosis).toBeNull();
    expect(appState.error).toBe("boom");
  });

  it("asks nothing for a blank text or an unknown connection", async () => {
    await explainFailure("c1", " \n ");
    await explainFailure("gone", "boom");
    expect(mocked.diagnose_error).not.toHaveBeenCalled();
  });
});

describe("a failed Run", () => {
  it.each([
    ["an ordinary failure is explained", "Unknown column 'x' in 'field list'", true],
    ["a timeout is not", "QUERY_TIMEOUT: Statement exceeded 5s", false],
    ["a cancel is not", "QUERY_CANCELLED: stopped", false],
  ])("%s", async (_name, message, asked) => {
    actions.newQuery("SELECT x FROM t");
    mocked.run_query.mockRejectedValue(new Error(message));
    mocked.diagnose_error.mockResolvedValue(null);
    await actions.run();
    if (asked) {
      expect(mocked.diagnose_error).toHaveBeenCalledWith("MariaDB", message);
    } else {
      expect(mocked.diagnose_error).not.toHaveBeenCalled();
    }
  });

  it("dismissing drops the diagnosis", () => {
    appState.diagnosis = { ...diagnosis(), forError: "x" };
    actions.dismissDiagnosis();
    expect(appState.diagnosis).toBeNull();
  });
});
