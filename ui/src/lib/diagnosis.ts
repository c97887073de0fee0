// What the interface makes of a failed statement's diagnosis: which replies
// are worth showing and the hint and next step for each kind.
import type { Diagnosis, ErrorKind } from "../generated/bindings";

/** A diagnosis kept for the error text it explains. */
export interface HeldDiagnosis extends Diagnosis {
  forError: string;
}

/** The next steps a hint can offer; the bar maps each to its action. */
export type DiagnosisStep = "palette" | "users" | "timeout" | "reconnect" | "assistant";

export interface DiagnosisHintEntry {
  hint: string;
  action?: { label: string; step: DiagnosisStep };
}

export const diagnosisHints: Record<ErrorKind, DiagnosisHintEntry | null> = {
  UnknownColumn: {
    hint: "A column in the statement does not exist on that table.",
    action: { label: "Show the table's columns", step: "palette" },
  },
  UnknownTable: {
    hint: "A table, view or database named in the statement does not exist.",
    action: { label: "Browse the database", step: "palette" },
  },
  Syntax: { hint: "The server could not parse the statement." },
  Permission: {
    hint: "This account is not allowed to do that.",
    action: { label: "User administration", step: "users" },
  },
  Timeout: {
    hint: "The statement hit this connection's time limit.",
    action: { label: "Change the timeout", step: "timeout" },
  },
  Connection: {
    hint: "The connection to the server was lost or refused.",
    action: { label: "Reconnect", step: "reconnect" },
  },
  Constraint: { hint: "The server rejected the data — a key, a NOT NULL column, or a value that does not fit." },
  Resource: { hint: "The server ran out of memory, disk or another limit." },
  Unsupported: {
    hint: "This engine does not implement what the statement used. It is not a typo — it needs a different formulation.",
    action: { label: "Ask the assistant", step: "assistant" },
  },
  Other: null,
};

/** Below this the interface stays quiet rather than offer a confidently wrong step. */
export const MIN_CONFIDENCE = 0.45;
/** A retry is suggested only when it is more likely than a coin flip to help. */
export const MIN_RETRY_PROBABILITY = 0.6;

/** True when a reply is worth a hint: sure enough, and of a kind that has one. */
export function diagnosisApplies(diagnosis: Diagnosis | null): diagnosis is Diagnosis {
  return diagnosis !== null && (diagnosis.confidence ?? 0) >= MIN_CONFIDENCE && diagnosisHints[diagnosis.kind] !== null;
}

export function retryAdvised(diagnosis: Diagnosis): boolean {
  return diagnosis.retryable && (diagnosis.retry_probability ?? 0) >= MIN_RETRY_PROBABILITY;
}
