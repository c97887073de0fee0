// Cutting a script into statements the way the back end does, so that the
// page can pick one statement out of the editor (Explain) and send exactly
// what the server would have seen as that statement.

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
 * The statements of a script in order, each trimmed, none empty. Semicolons
 * inside quotes and comments do not split; comments stay in their statement;
 * an unclosed quote or block comment runs to the end of the script.
 */
export function splitStatements(script: string): string[] {
  const out: string[] = [];
  let start = 0;
  let i = 0;
  const flush = (end: number) => {
    const piece = trimWhiteSpace(script.slice(start, end));
    if (piece) out.push(piece);
  };
  while (i < script.length) {
    const c = script[i];
    const next = script[i + 1];
    if (c === "'" || c === '"' || c === "`") {
      i += 1;
      while (i < script.length) {
        const q = script[i];
        if (q === "\\" && c !== "`" && i + 1 < script.length) {
          i += 2;
        } else if (q === c) {
          if (script[i + 1] === c) {
            i += 2;
          } else {
            i += 1;
            break;
          }
        } else {
          i += 1;
        }
      }
    } else if (c === "#" || (c === "-" && next === "-")) {
      i = skipPast(script, i + 1, "\n");
    } else if (c === "/" && next === "*") {
      i = skipPast(script, i + 2, "*/");
    } else if (c === ";") {
      flush(i);
      i += 1;
      start = i;
    } else {
      i += 1;
    }
  }
  flush(script.length);
  return out;
}

/**
 * The statement Explain asks the plan of: the script's first statement, or
 * null when there is none. Only the first is taken, so that the statements
 * after it are never sent behind the EXPLAIN keyword and run for real.
 */
export function explainTarget(script: string): string | null {
  return splitStatements(script)[0] ?? null;
}
