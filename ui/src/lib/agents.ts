// What the settings' agent section builds without the back end: the list of
// shared connections after a tick, the row cap as it is sent, and the two
// snippets that register this program with an MCP client.

/** The shared ids after ticking (appended once) or unticking (removed) `id`. */
export function sharedList(list: readonly string[], id: string, on: boolean): string[] {
  if (on) return list.includes(id) ? [...list] : [...list, id];
  return list.filter((each) => each !== id);
}

const U32_MAX = 4294967295;

/**
 * The row cap as sent: a whole number, at least 1 (nothing readable gives 1)
 * and within the unsigned 32 bits the command takes; the store then holds it
 * to its own range.
 */
export function agentRowCap(value: number): number {
  const whole = Math.floor(value);
  if (Number.isNaN(whole) || whole < 1) return 1;
  return Math.min(whole, U32_MAX);
}

// Inside double quotes a POSIX shell still expands these.
const EXPANDED_IN_DOUBLE_QUOTES = /["\\$`!]/;

/**
 * The path as one shell word: in double quotes, or, when it holds a
 * character that double quotes would still expand, in single quotes with any
 * single quote closed, escaped and reopened.
 */
export function shellWord(path: string): string {
  if (!EXPANDED_IN_DOUBLE_QUOTES.test(path)) return `"${path}"`;
  return `'${path.replaceAll("'", `'\\''`)}'`;
}

/** The command line that registers the program with Claude Code. */
export function mcpCommandSnippet(executable: string): string {
  return `claude mcp add tirlosql -- ${shellWord(executable)} --mcp`;
}

/** The configuration other MCP clients read. */
export function mcpJsonSnippet(executable: string): string {
  return JSON.stringify({ mcpServers: { zeradeza: { command: executable, args: ["--mcp"] } } }, null, 2);
}
