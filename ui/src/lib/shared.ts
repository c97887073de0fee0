// Small functions every screen shares: identifier quoting, ids, the
// connection record sent to the back end and the colours of tags and
// environments.
import type { ConnConfig, Engine, Environment } from "../generated/bindings";
import { stringsTakeBackslashEscapes, type ScriptReading } from "./statements";

/** A saved connection as the interface holds it: the record plus live state. */
export interface ConnEntry extends ConnConfig {
  connected: boolean;
  databases: string[];
  version: string;
  encrypted: boolean;
  localTransport: boolean;
  /** Whether its sessions read a backslash inside quotes as an escape, as the back end reported on connect. */
  backslashEscapes?: boolean;
}

/**
 * `text` between two `quote` characters, each quote inside doubled, and each
 * backslash too where the engine reads a backslash there as an escape. The
 * back end's SQL quoting follows the same rule (tests/cases/quoting.json).
 */
export function quotedText(text: string, quote: "'" | "`", doubleBackslashes: boolean): string {
  const escaped = doubleBackslashes ? text.replaceAll("\\", "\\\\") : text;
  return quote + escaped.replaceAll(quote, quote + quote) + quote;
}

/**
 * The name in backticks with every backtick doubled. ClickHouse also reads a
 * backslash inside backticks as an escape, so there backslashes are doubled
 * too, or a name ending in one would run past its closing backtick. Without
 * an engine: the form of the MySQL-protocol engines and SQLite.
 */
export function quoteIdent(name: string | null | undefined, engine?: Engine): string {
  return quotedText(String(name ?? ""), "`", engine === "ClickHouse");
}

/** Bytes SQLite cannot hold inside quotes: its parser stops at NUL, and its shell drops a CR that ends a line. */
const SQLITE_UNQUOTABLE = /[\0\r]+/g;

/** SQLite's default limit on a function's arguments is 127 in older releases. */
const SQLITE_CHAR_CODES = 100;

/**
 * A string literal as the sessions of a connection read it back, every
 * character whole (see readingOf): quotes doubled, and where a backslash
 * escapes there backslashes doubled too and NUL and carriage return written
 * \0 and \r, so that on a server whose sql_mode holds NO_BACKSLASH_ESCAPES
 * a backslash stands for itself. SQLite has no escapes: there a text with
 * NUL or carriage returns is its quoted runs and char() of those characters
 * joined by || in parentheses.
 */
export function sqlLiteral(text: string, reading: ScriptReading): string {
  if (reading.engine === "Sqlite") return sqliteLiteral(text);
  if (!stringsTakeBackslashEscapes(reading)) return quotedText(text, "'", false);
  return quotedText(text, "'", true).replaceAll("\0", "\\0").replaceAll("\r", "\\r");
}

function sqliteLiteral(text: string): string {
  if (!/[\0\r]/.test(text)) return quotedText(text, "'", false);
  const parts: string[] = [];
  let at = 0;
  for (const run of text.matchAll(SQLITE_UNQUOTABLE)) {
    const start = run.index ?? 0;
    if (start > at) parts.push(quotedText(text.slice(at, start), "'", false));
    const codes = Array.from(run[0], (c) => c.charCodeAt(0));
    for (let i = 0; i < codes.length; i += SQLITE_CHAR_CODES)
      parts.push(`char(${codes.slice(i, i + SQLITE_CHAR_CODES).join(", ")})`);
    at = start + run[0].length;
  }
  if (at < text.length) parts.push(quotedText(text.slice(at), "'", false));
  return joinPieces(parts);
}

/** SQLite refuses an expression deeper than 1000 levels, and each || adds one: long chains are joined in groups. */
const SQLITE_CHAIN_PIECES = 64;

function joinPieces(pieces: string[]): string {
  if (pieces.length <= SQLITE_CHAIN_PIECES) return `(${pieces.join(" || ")})`;
  const group = Math.ceil(pieces.length / SQLITE_CHAIN_PIECES);
  const groups: string[] = [];
  for (let at = 0; at < pieces.length; at += group) groups.push(joinPieces(pieces.slice(at, at + group)));
  return `(${groups.join(" || ")})`;
}

export function randomId(): string {
  return Math.random().toString(36).slice(2, 10);
}

function toNumber(value: unknown): number {
  const n = typeof value === "number" ? value : Number(value);
  return Number.isNaN(n) ? 0 : n;
}

/**
 * The 19 fields of the back end's connection record, in order. Values the
 * form may hold as text become numbers and booleans here; range checks are
 * the back end's.
 */
export function toConnConfig(entry: Partial<ConnConfig>): ConnConfig {
  return {
    id: entry.id ?? "",
    name: entry.name ?? "",
    host: entry.host ?? "",
    port: toNumber(entry.port),
    username: entry.username ?? "",
    password: entry.password ?? "",
    database: entry.database ?? "",
    environment: entry.environment ?? "Dev",
    read_only: Boolean(entry.read_only),
    require_tls: Boolean(entry.require_tls),
    color: entry.color ?? "",
    engine: entry.engine ?? "ZeradEza",
    path: entry.path ?? "",
    ssh_enabled: Boolean(entry.ssh_enabled),
    ssh_host: entry.ssh_host ?? "",
    ssh_port: Math.max(0, toNumber(entry.ssh_port)),
    ssh_username: entry.ssh_username ?? "",
    ssh_key_path: entry.ssh_key_path ?? "",
    statement_timeout_secs: Math.max(0, toNumber(entry.statement_timeout_secs)),
  };
}

export function newConnectionDefaults(): ConnEntry {
  return {
    id: randomId(),
    name: "",
    host: "127.0.0.1",
    port: 3307,
    username: "root",
    password: "",
    database: "",
    environment: "Dev",
    read_only: false,
    require_tls: false,
    color: "",
    engine: "ZeradEza",
    path: "",
    ssh_enabled: false,
    ssh_host: "",
    ssh_port: 22,
    ssh_username: "",
    ssh_key_path: "",
    statement_timeout_secs: 0,
    connected: false,
    databases: [],
    version: "",
    encrypted: false,
    localTransport: true,
  };
}

/** A record from the back end as a fresh, disconnected entry. */
export function entryFromConfig(config: ConnConfig): ConnEntry {
  return {
    ...toConnConfig(config),
    password: "",
    connected: false,
    databases: [],
    version: "",
    encrypted: false,
    localTransport: true,
  };
}

export function isLocalHost(host: string | null | undefined): boolean {
  const h = String(host ?? "")
    .trim()
    .toLowerCase();
  return h === "" || h === "localhost" || h === "127.0.0.1" || h === "::1" || h === "0.0.0.0";
}

const engineNames: Record<Engine, string> = {
  ZeradEza: "ZeradEZA",
  MySql: "MySQL",
  MariaDb: "MariaDB",
  Sqlite: "SQLite",
  ClickHouse: "ClickHouse",
};

/**
 * The engine's name as the interface shows it and as the assistant and the
 * error-explanation service are told it; "ZeradEZA" when there is none.
 */
export function engineDisplayName(engine: string | null | undefined): string {
  return engineNames[engine as Engine] ?? "ZeradEZA";
}

export const DEFAULT_PORTS: readonly number[] = [3307, 3306, 0, 8123, 8443];

export function defaultPort(engine: Engine, requireTls: boolean): number {
  switch (engine) {
    case "ZeradEza":
      return 3307;
    case "MySql":
    case "MariaDb":
      return 3306;
    case "Sqlite":
      return 0;
    case "ClickHouse":
      return requireTls ? 8443 : 8123;
  }
}

/** The port after an engine change: defaults follow the engine, custom ports stay. */
export function portForEngine(port: number, engine: Engine, requireTls: boolean): number {
  return DEFAULT_PORTS.includes(Number(port)) ? defaultPort(engine, requireTls) : port;
}

/** The port after Require TLS changed on a ClickHouse connection. */
export function portForTls(port: number, engine: Engine, requireTls: boolean): number {
  if (engine !== "ClickHouse") return port;
  if (requireTls && Number(port) === 8123) return 8443;
  if (!requireTls && Number(port) === 8443) return 8123;
  return port;
}

export interface ColourTag {
  name: string;
  value: string;
}

export const colourTags: readonly ColourTag[] = [
  { name: "None", value: "" },
  { name: "Red", value: "#f7768e" },
  { name: "Orange", value: "#ff9e64" },
  { name: "Yellow", value: "#e0af68" },
  { name: "Green", value: "#9ece6a" },
  { name: "Blue", value: "#7aa2f7" },
  { name: "Purple", value: "#bb9af7" },
  { name: "Gray", value: "#565f89" },
];

export const environmentColours: Record<Environment, string> = {
  Dev: "var(--green)",
  Staging: "var(--amber)",
  Prod: "var(--red)",
};

/** The colour of a connection's dot: its tag, else its environment's colour. */
export function connectionColour(conn: Pick<ConnConfig, "color" | "environment">): string {
  return conn.color || environmentColours[conn.environment] || environmentColours.Dev;
}

/** What a connection is called on screen: its name, else host:port. */
export function connectionLabel(conn: Pick<ConnConfig, "name" | "host" | "port">): string {
  return conn.name || `${conn.host}:${conn.port}`;
}

export const engineLabels: Record<Engine, string> = {
  ZeradEza: "ZeradEZA Server",
  MySql: "MySQL",
  MariaDb: "MariaDB",
  ClickHouse: "ClickHouse",
  Sqlite: "SQLite file",
};

/**
 * The Backup database dialog's first path: a file named after the moment in
 * UTC (so two machines in different zones name the same moment alike).
 */
export function backupPath(now: Date): string {
  const two = (n: number) => String(n).padStart(2, "0");
  const stamp = [
    String(now.getUTCFullYear()).padStart(4, "0"),
    two(now.getUTCMonth() + 1),
    two(now.getUTCDate()),
    two(now.getUTCHours()),
    two(now.getUTCMinutes()),
    two(now.getUTCSeconds()),
  ].join("-");
  return `/var/lib/zeradeza/backup-${stamp}.zbk`;
}

/** The statement of the New database dialog. */
export function createDatabaseSql(name: string, engine: Engine): string {
  return `CREATE DATABASE ${quoteIdent(name, engine)}`;
}
