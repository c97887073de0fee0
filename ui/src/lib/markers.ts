// The three fixed markers a command message can carry. The back end puts a
// marker only at the start of a command's own message, followed by a colon
// and a blank; the text that reaches a screen has the client's prefix
// ('tirlo command "name" failed: ') and the framework's ("command failed: ")
// in front of that message. A marker anywhere else is part of some other
// text, such as a server error naming a table QUERY_TIMEOUT_log.

export const PRODUCTION_CONFIRM_REQUIRED = "PRODUCTION_CONFIRM_REQUIRED";
export const QUERY_CANCELLED = "QUERY_CANCELLED";
export const QUERY_TIMEOUT = "QUERY_TIMEOUT";

const CLIENT_PREFIX = /^tirlo command "[^"]*" failed: /;
const FRAMEWORK_PREFIX = "command failed: ";

/** The command's own message: the text without the client's and the framework's prefixes. */
function commandMessage(text: string): string {
  const message = text.replace(CLIENT_PREFIX, "");
  return message.startsWith(FRAMEWORK_PREFIX) ? message.slice(FRAMEWORK_PREFIX.length) : message;
}

/**
 * The sentence after the marker, its colon and the white space after it,
 * when the command's message begins with the marker, a colon and a blank;
 * else null.
 */
export function afterMarker(text: string, marker: string): string | null {
  const message = commandMessage(text);
  const head = `${marker}: `;
  if (!message.startsWith(head)) return null;
  return message.slice(head.length).replace(/^\s+/, "");
}

/**
 * The lines after the first of the text that follows the marker, trimmed:
 * what the back end adds under the marker's sentence, such as what a
 * cancelled run rolled back or the statement a production run's database
 * refused. Null when the text does not begin with the marker or carries no
 * such line.
 */
export function markerNote(text: string, marker: string): string | null {
  const after = afterMarker(text, marker);
  if (after === null) return null;
  const lineEnd = after.indexOf("\n");
  const note = lineEnd < 0 ? "" : after.slice(lineEnd + 1).trim();
  return note || null;
}

export function hasMarker(text: string, marker: string): boolean {
  return afterMarker(text, marker) !== null;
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
