// The back end's records as the interface reads them. Field names are the
// back end's own, so values pass through unchanged.

export type Engine = "ZeradEza" | "MySql" | "MariaDb" | "Sqlite" | "ClickHouse";
export type Environment = "Dev" | "Staging" | "Prod";

export interface ConnConfig {
  id: string;
  name: string;
  host: string;
  port: number;
  username: string;
  password: string;
  database: string;
  environment: Environment;
  read_only: boolean;
  require_tls: boolean;
  color: string;
  engine: Engine;
  path: string;
  ssh_enabled: boolean;
  ssh_host: string;
  ssh_port: number;
  ssh_username: string;
  ssh_key_path: string;
  statement_timeout_secs: number;
}

export interface ServerInfo {
  version: string;
  current_database: string | null;
  encrypted: boolean;
  local: boolean;
}

export interface SchemaObject {
  name: string;
  kind: string;
  row_estimate: number | null;
}

export interface SavedQuery {
  id: number;
  name: string;
  folder: string;
  sql: string;
  updated_at: string;
  connection_id: string;
  database: string;
}

export interface HistoryEntry {
  id: number;
  connection_id: string;
  database: string;
  sql: string;
  status: string;
  row_count: number;
  elapsed_ms: number;
  error: string | null;
  ran_at: string;
  source: string;
}

/** One statement's outcome of a run; cells are text or null (SQL NULL). */
export interface ResultSet {
  statement: string;
  columns: string[];
  column_types: string[];
  rows: (string | null)[][];
  rows_affected: number | null;
  elapsed_ms: number;
  truncated: boolean;
  kind: string;
}

/** What one write statement of a script would touch right now. */
export interface WriteImpact {
  statement: string;
  verb: string;
  table: string | null;
  rows: number | null;
  whole_table: boolean;
  columns: string[];
  sample: (string | null)[][];
  note: string | null;
}

export interface AppInfo {
  name: string;
  version: string;
  os: string;
}
