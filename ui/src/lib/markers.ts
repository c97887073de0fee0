// The three fixed markers a command message can carry. The text that reaches
// a screen has the client's and the framework's prefixes in front of the
// command's own sentence, so a marker counts wherever it stands.

export const PRODUCTION_CONFIRM_REQUIRED = "PRODUCTION_CONFIRM_REQUIRED";
export const QUERY_CANCELLED = "QUERY_CANCELLED";
export const QUERY_TIMEOUT = "QUERY_TIMEOUT";

export function hasMarker(text: string, marker: string): boolean {
  return text.includes(marker);
}

/**
 * The sentence after the last occurrence of the marker, its colon and any
 * white space; null when the marker is absent.
 */
export function afterMarker(text: string, marker: string): string | null {
  const at = text.lastIndexOf(marker);
  if (at < 0) return null;
  let rest = text.slice(at + marker.length);
  if (rest.startsWith(":")) rest = rest.slice(1);
  return rest.replace(/^\s+/, "");
}

/** The question to put to the user before a production write, or null. */
export function productionQuestion(text: string): string | null {
  return afterMarker(text, PRODUCTION_CONFIRM_REQUIRED);
}

/** The error to show for a statement that hit its timeout, or null. */
export function timeoutMessage(text: string): string | null {
  return afterMarker(text, QUERY_TIMEOUT);
}

export function isCancelled(text: string): boolean {
  return hasMarker(text, QUERY_CANCELLED);
}
