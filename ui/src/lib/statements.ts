// Cutting a script into statements the way the back end does, by the lexical
// rule of the session that will run it, so that the page can pick one
// statement out of the editor (Explain) and send exactly what the server
// would have seen as that statement. The back end's splitter reads the same
// case table (tests/cases/split.json).
import type { Engine } from "../generated/bindings";

/**
 * How the sessions of a connection read a script: its engine and, on the
 * MySQL-protocol engines, whether a backslash inside quotes escapes the next
 * character (false when the server's sql_mode holds NO_BACKSLASH_ESCAPES).
 */
export interface ScriptReading {
  engine: Engine;
  backslashEscapes: boolean;
}

/** A MySQL-protocol session in the server's default mode. */
export const DEFAULT_READING: ScriptReading = { engine: "MariaDb", backslashEscapes: true };

/**
 * The reading of a connection: the backslash mode its sessions reported on
 * connect, or the engine's default mode before that is known.
 */
export function readingOf(conn: { engine: Engine; backslashEscapes?: boolean }): ScriptReading {
  return { engine: conn.engine, backslashEscapes: conn.backslashEscapes ?? conn.engine !== "Sqlite" };
}

type Family = "mysql" | "sqlite" | "clickhouse";

function familyOf(engine: Engine): Family {
  if (engine === "Sqlite") return "sqlite";
  if (engine === "ClickHouse") return "clickhouse";
  return "mysql";
}

/**
 * Whether a backslash inside a string literal escapes the next character:
 * always on ClickHouse, never on SQLite, and on the MySQL-protocol engines
 * unless the session reads backslashes plainly.
 */
export function stringsTakeBackslashEscapes(reading: ScriptReading): boolean {
  const family = familyOf(reading.engine);
  return family === "clickhouse" || (family === "mysql" && reading.backslashEscapes);
}

const WHITE_SPACE = "[\\t\\n\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000]";
const LEADING = new RegExp(`^${WHITE_SPACE}+`, "u");
const TRAILING = new RegExp(`${WHITE_SPACE}+$`, "u");

function trimWhiteSpace(text: string): string {
  return text.replace(LEADING, "").replace(TRAILING, "");
}

/** The index just past the next occurrence of `until` at or after `from`, or the text's end. */
function skipPast(text: string, from: number, until: string): number {
  const at = text.indexOf(until, from);
  return at < 0 ? text.length : at + until.length;
}

/**
 * Where the quoted text (a string or a quoted name) that opens at `at` ends,
 * or `at` when none opens there. MySQL-protocol strings take backslash
 * escapes by the session's mode and backticked names never; SQLite takes
 * none and has [bracketed] names, which end at their first "]"; ClickHouse
 * takes them in every quote.
 */
function quotedEnd(text: string, at: number, family: Family, backslashEscapes: boolean): number {
  const open = text[at];
  let close = open;
  let escapes = false;
  if (family === "mysql" && (open === "'" || open === '"')) escapes = backslashEscapes;
  else if (family === "clickhouse" && (open === "'" || open === '"' || open === "`")) escapes = true;
  else if (family === "sqlite" && open === "[") close = "]";
  else if (open !== "'" && open !== '"' && open !== "`") return at;
  let i = at + 1;
  while (i < text.length) {
    const c = text[i];
    if (escapes && c === "\\" && i + 1 < text.length) {
      i += 2;
    } else if (c === close) {
      if (close === "]" || text[i + 1] !== close) return i + 1;
      i += 2;
    } else {
      i += 1;
    }
  }
  return text.length;
}

/** MySQL reads "--" as a comment only before the end, a blank or a control character. */
function dashesOpenComment(text: string, at: number): boolean {
  if (at + 2 >= text.length) return true;
  const after = text.charCodeAt(at + 2);
  return after <= 0x20 || after === 0x7f;
}

/** Where a comment other than an executable one that opens at `at` ends, or `at`. */
function plainCommentEnd(text: string, at: number, family: Family): number {
  const c = text[at];
  const next = text[at + 1];
  if (c === "#") return family === "sqlite" ? at : skipPast(text, at + 1, "\n");
  if (c === "-" && next === "-") {
    if (family === "mysql" && !dashesOpenComment(text, at)) return at;
    return skipPast(text, at + 2, "\n");
  }
  if (c === "/" && next === "*") return skipPast(text, at + 2, "*/");
  return at;
}

/**
 * Where an executable comment ("/*!" or "/*M!", whose content MySQL and
 * MariaDB run) that opens at `at` has its code, or `at`.
 */
function executableCode(text: string, at: number, family: Family): number {
  if (family !== "mysql") return at;
  let i: number;
  if (text.startsWith("/*!", at)) i = at + 3;
  else if (text.startsWith("/*M!", at)) i = at + 4;
  else return at;
  while (i < text.length && text[i] >= "0" && text[i] <= "9") i += 1;
  return i;
}

/** Where the comment that opens at `at` ends, or `at`; an executable one ends at the first "*\/" outside its quotes and comments. */
function commentEnd(text: string, at: number, reading: ScriptReading): number {
  const family = familyOf(reading.engine);
  const code = executableCode(text, at, family);
  if (code === at) return plainCommentEnd(text, at, family);
  let i = code;
  while (i < text.length) {
    if (text.startsWith("*/", i)) return i + 2;
    const quoted = quotedEnd(text, i, family, reading.backslashEscapes);
    if (quoted !== i) {
      i = quoted;
      continue;
    }
    const comment = plainCommentEnd(text, i, family);
    i = comment !== i ? comment : i + 1;
  }
  return text.length;
}

/**
 * The statements of a script in order, each trimmed, none empty, as a
 * session that reads it by `reading` cuts it. Semicolons inside quotes and
 * comments do not split; comments stay in their statement; an unclosed quote
 * or block comment runs to the end of the script.
 */
export function splitStatements(script: string, reading: ScriptReading = DEFAULT_READING): string[] {
  const family = familyOf(reading.engine);
  const out: string[] = [];
  let start = 0;
  let i = 0;
  const flush = (end: number) => {
    const piece = trimWhiteSpace(script.slice(start, end));
    if (piece) out.push(piece);
  };
  while (i < script.length) {
    const quoted = quotedEnd(script, i, family, reading.backslashEscapes);
    if (quoted !== i) {
      i = quoted;
      continue;
    }
    const comment = commentEnd(script, i, reading);
    if (comment !== i) {
      i = comment;
      continue;
    }
    if (script[i] === ";") {
      flush(i);
      start = i + 1;
    }
    i += 1;
  }
  flush(script.length);
  return out;
}

/**
 * The statement Explain asks the plan of: the script's first statement as
 * the connection's sessions read it, or null when there is none. Only the
 * first is taken, so that the statements after it are never sent behind the
 * EXPLAIN keyword and run for real.
 */
export function explainTarget(script: string, reading: ScriptReading = DEFAULT_READING): string | null {
  return splitStatements(script, reading)[0] ?? null;
}
