// One method per back-end command, in name order, each forwarding its
// arguments in order. This mirrors the bindings the program generates from its
// command table; when that file is committed under src/generated/, this module
// re-exports it instead.
import { invoke } from "@tirlo/runtime";
import type {
  AppInfo,
  ConnConfig,
  HistoryEntry,
  ResultSet,
  SavedQuery,
  SchemaObject,
  ServerInfo,
  WriteImpact,
} from "./types";

type Any = unknown;

export const api = {
  ai_ask(id: string, mode: Any, history: Any, context: Any): Promise<null> {
    return invoke("ai_ask", id, mode, history, context);
  },
  ai_models(provider: Any): Promise<string[]> {
    return invoke("ai_models", provider);
  },
  ai_settings(): Promise<Any> {
    return invoke("ai_settings");
  },
  app_info(): Promise<AppInfo> {
    return invoke("app_info");
  },
  apply_alter(id: string, spec: Any, confirm_production: boolean): Promise<number> {
    return invoke("apply_alter", id, spec, confirm_production);
  },
  apply_changes(id: string, changes: Any, confirm_production: boolean): Promise<number> {
    return invoke("apply_changes", id, changes, confirm_production);
  },
  backup_database(id: string, path: string): Promise<string> {
    return invoke("backup_database", id, path);
  },
  browse_table(id: string, database: string, table: string, cursor: Any, limit: number, filters: Any, sort: Any): Promise<Any> {
    return invoke("browse_table", id, database, table, cursor, limit, filters, sort);
  },
  cancel_query(id: string, token: string): Promise<boolean> {
    return invoke("cancel_query", id, token);
  },
  check_update(): Promise<Any> {
    return invoke("check_update");
  },
  clear_history(): Promise<null> {
    return invoke("clear_history");
  },
  column_profile(id: string, database: string, table: string, column: string, whole_column: boolean): Promise<Any> {
    return invoke("column_profile", id, database, table, column, whole_column);
  },
  connect(config: ConnConfig): Promise<ServerInfo> {
    return invoke("connect", config);
  },
  create_user(id: string, user: string, host: string, password: string, role: Any, confirm_production: boolean): Promise<null> {
    return invoke("create_user", id, user, host, password, role, confirm_production);
  },
  data_sync(source_id: string, source_db: string, target_id: string, target_db: string, table: string, include_deletes: boolean, apply: boolean, confirm_production: boolean): Promise<Any> {
    return invoke("data_sync", source_id, source_db, target_id, target_db, table, include_deletes, apply, confirm_production);
  },
  delete_connection(id: string): Promise<null> {
    return invoke("delete_connection", id);
  },
  delete_saved_query(id: number): Promise<null> {
    return invoke("delete_saved_query", id);
  },
  describe_table(id: string, database: string, table: string): Promise<Any[]> {
    return invoke("describe_table", id, database, table);
  },
  diagnose_error(engine: Any, message: string): Promise<Any> {
    return invoke("diagnose_error", engine, message);
  },
  diagnose_settings(): Promise<Any> {
    return invoke("diagnose_settings");
  },
  disconnect(id: string): Promise<null> {
    return invoke("disconnect", id);
  },
  download_update(): Promise<string> {
    return invoke("download_update");
  },
  drop_user(id: string, user: string, host: string, confirm_production: boolean): Promise<null> {
    return invoke("drop_user", id, user, host, confirm_production);
  },
  er_layout(id: string, database: string): Promise<string> {
    return invoke("er_layout", id, database);
  },
  er_model(id: string, database: string): Promise<Any> {
    return invoke("er_model", id, database);
  },
  export_data(format: string, table: string, columns: string[], rows: Any): Promise<string> {
    return invoke("export_data", format, table, columns, rows);
  },
  extract_subset(id: string, database: string, spec: Any): Promise<Any> {
    return invoke("extract_subset", id, database, spec);
  },
  foreign_keys(id: string, database: string): Promise<Any[]> {
    return invoke("foreign_keys", id, database);
  },
  generate_data(id: string, database: string, table: string, count: number, confirm_production: boolean): Promise<number> {
    return invoke("generate_data", id, database, table, count, confirm_production);
  },
  import_csv(id: string, database: string, table: string, csv: string, has_header: boolean, confirm_production: boolean): Promise<Any> {
    return invoke("import_csv", id, database, table, csv, has_header, confirm_production);
  },
  install_update(): Promise<string> {
    return invoke("install_update");
  },
  kill_session(id: string, session_id: number): Promise<null> {
    return invoke("kill_session", id, session_id);
  },
  list_connections(): Promise<ConnConfig[]> {
    return invoke("list_connections");
  },
  list_databases(id: string): Promise<string[]> {
    return invoke("list_databases", id);
  },
  list_objects(id: string, database: string): Promise<SchemaObject[]> {
    return invoke("list_objects", id, database);
  },
  list_users(id: string): Promise<Any[]> {
    return invoke("list_users", id);
  },
  mcp_settings(): Promise<Any> {
    return invoke("mcp_settings");
  },
  open_update(path: string): Promise<null> {
    return invoke("open_update", path);
  },
  open_url(url: string): Promise<null> {
    return invoke("open_url", url);
  },
  parse_ddl(dialect: string, sql: string): Promise<Any> {
    return invoke("parse_ddl", dialect, sql);
  },
  preview_alter(id: string, spec: Any): Promise<string[]> {
    return invoke("preview_alter", id, spec);
  },
  preview_changes(id: string, changes: Any): Promise<string[]> {
    return invoke("preview_changes", id, changes);
  },
  process_list(id: string): Promise<Any> {
    return invoke("process_list", id);
  },
  query_history(search: string | null, limit: number): Promise<HistoryEntry[]> {
    return invoke("query_history", search, limit);
  },
  run_query(id: string, sql: string, database: string, allow_writes: boolean, token: string): Promise<ResultSet[]> {
    return invoke("run_query", id, sql, database, allow_writes, token);
  },
  save_connection(config: ConnConfig): Promise<ConnConfig> {
    return invoke("save_connection", config);
  },
  save_diagram(name: string, ext: string, data: string): Promise<string> {
    return invoke("save_diagram", name, ext, data);
  },
  save_er_layout(id: string, database: string, layout: string): Promise<null> {
    return invoke("save_er_layout", id, database, layout);
  },
  save_query(id: number | null, name: string, folder: string, sql: string, connection_id: string, database: string): Promise<number> {
    return invoke("save_query", id, name, folder, sql, connection_id, database);
  },
  saved_queries(): Promise<SavedQuery[]> {
    return invoke("saved_queries");
  },
  schema_map(id: string, database: string): Promise<Record<string, string[]>> {
    return invoke("schema_map", id, database);
  },
  server_vars(id: string): Promise<Any> {
    return invoke("server_vars", id);
  },
  set_ai_key(provider: Any, key: string): Promise<boolean> {
    return invoke("set_ai_key", provider, key);
  },
  set_ai_settings(settings: Any): Promise<Any> {
    return invoke("set_ai_settings", settings);
  },
  set_diagnose_key(key: string): Promise<boolean> {
    return invoke("set_diagnose_key", key);
  },
  set_diagnose_settings(settings: Any): Promise<Any> {
    return invoke("set_diagnose_settings", settings);
  },
  set_mcp_settings(connections: string[], max_rows: number): Promise<Any> {
    return invoke("set_mcp_settings", connections, max_rows);
  },
  set_user_role(id: string, user: string, host: string, role: Any, confirm_production: boolean): Promise<null> {
    return invoke("set_user_role", id, user, host, role, confirm_production);
  },
  structure_sync(source_id: string, source_db: string, target_id: string, target_db: string, apply: boolean, confirm_production: boolean): Promise<Any> {
    return invoke("structure_sync", source_id, source_db, target_id, target_db, apply, confirm_production);
  },
  table_ddl(id: string, database: string, table: string): Promise<string> {
    return invoke("table_ddl", id, database, table);
  },
  table_metadata(id: string, database: string, table: string): Promise<Any> {
    return invoke("table_metadata", id, database, table);
  },
  test_connection(config: ConnConfig): Promise<ServerInfo> {
    return invoke("test_connection", config);
  },
  transfer_data(source_id: string, source_db: string, target_id: string, target_db: string, tables: string[], create_tables: boolean, truncate_target: boolean, confirm_production: boolean): Promise<Any> {
    return invoke("transfer_data", source_id, source_db, target_id, target_db, tables, create_tables, truncate_target, confirm_production);
  },
  write_impact(id: string, sql: string, database: string): Promise<WriteImpact[]> {
    return invoke("write_impact", id, sql, database);
  },
};
