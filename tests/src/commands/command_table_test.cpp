// The registered commands against the command table: every name known, in
// table order, each with exactly the tabled arguments and result.
#include "commands/command_table.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zeradeza_client::commands {
namespace {

// What one command must report, as plain text. Arguments are written "name: type" and joined by ",
// ", so a single string comparison covers their number, order, names and types; a command without
// arguments has an empty string.
struct Row {
    std::string name;
    std::string args;
    std::string result;
};

// The command table in registration order, types written as the table writes them.
const std::vector<Row> TABLE = {
    {"app_info", "", "AppInfo"},
    {"export_data",
     "format: String, table: String, columns: list of String, rows: list of list of optional String, column_types: "
     "list of String",
     "String"},
    {"test_connection", "config: ConnConfig", "ServerInfo"},
    {"connect", "config: ConnConfig", "ServerInfo"},
    {"disconnect", "id: String", "unit"},
    {"list_databases", "id: String", "list of String"},
    {"list_objects", "id: String, database: String", "list of SchemaObject"},
    {"describe_table", "id: String, database: String, table: String", "list of ColumnInfo"},
    {"schema_map", "id: String, database: String", "sorted map of String to list of String"},
    {"table_metadata", "id: String, database: String, table: String", "TableMeta"},
    {"server_vars", "id: String", "ServerVars"},
    {"foreign_keys", "id: String, database: String", "list of FkEdge"},
    {"er_model", "id: String, database: String", "ErModel"},
    {"parse_ddl", "dialect: String, sql: String", "DdlDiagram"},
    {"er_layout", "id: String, database: String", "String"},
    {"save_er_layout", "id: String, database: String, layout: String", "unit"},
    {"save_diagram", "name: String, ext: String, data: String", "String"},
    {"list_users", "id: String", "list of UserAccount"},
    {"create_user", "id: String, user: String, host: String, password: String, role: Role, confirm_production: bool",
     "unit"},
    {"drop_user", "id: String, user: String, host: String, confirm_production: bool", "unit"},
    {"set_user_role", "id: String, user: String, host: String, role: Role, confirm_production: bool", "unit"},
    {"process_list", "id: String", "ResultSet"},
    {"kill_session", "id: String, session_id: String", "unit"},
    {"backup_database", "id: String, path: String", "String"},
    {"table_ddl", "id: String, database: String, table: String", "String"},
    {"browse_table",
     "id: String, database: String, table: String, cursor: optional String, limit: u32, filters: list of Filter, "
     "sort: list of Sort",
     "BrowsePage"},
    {"import_csv",
     "id: String, database: String, table: String, csv: String, has_header: bool, confirm_production: bool",
     "ImportResult"},
    {"preview_alter", "id: String, spec: AlterSpec", "list of String"},
    {"apply_alter", "id: String, spec: AlterSpec, confirm_production: bool", "u64"},
    {"preview_changes", "id: String, changes: ChangeSet", "list of String"},
    {"apply_changes", "id: String, changes: ChangeSet, confirm_production: bool", "u64"},
    {"run_query", "id: String, sql: String, database: String, allow_writes: bool, token: String", "list of ResultSet"},
    {"cancel_query", "id: String, token: String", "bool"},
    {"write_impact", "id: String, sql: String, database: String", "list of WriteImpact"},
    {"extract_subset", "id: String, database: String, spec: SubsetSpec", "SubsetReport"},
    {"transfer_data",
     "source_id: String, source_db: String, target_id: String, target_db: String, tables: list of String, "
     "create_tables: bool, truncate_target: bool, confirm_production: bool",
     "TransferReport"},
    {"generate_data", "id: String, database: String, table: String, count: u32, confirm_production: bool", "u64"},
    {"structure_sync",
     "source_id: String, source_db: String, target_id: String, target_db: String, apply: bool, "
     "confirm_production: bool",
     "SyncResult"},
    {"data_sync",
     "source_id: String, source_db: String, target_id: String, target_db: String, table: String, "
     "include_deletes: bool, apply: bool, confirm_production: bool",
     "DataSyncResult"},
    {"column_profile", "id: String, database: String, table: String, column: String, whole_column: bool",
     "ColumnProfile"},
    {"save_connection", "config: ConnConfig", "ConnConfig"},
    {"list_connections", "", "list of ConnConfig"},
    {"delete_connection", "id: String", "unit"},
    {"check_update", "", "UpdateCheck"},
    {"download_update", "", "String"},
    {"install_update", "", "String"},
    {"open_update", "path: String", "unit"},
    {"open_url", "url: String", "unit"},
    {"query_history", "search: optional String, limit: u32", "list of HistoryEntry"},
    {"clear_history", "", "unit"},
    {"save_query",
     "id: optional i32, name: String, folder: String, sql: String, connection_id: String, database: String", "i32"},
    {"saved_queries", "", "list of SavedQuery"},
    {"delete_saved_query", "id: i32", "unit"},
    {"ai_settings", "", "AiSettings"},
    {"set_ai_settings", "settings: AiSettings", "AiSettings"},
    {"set_ai_key", "provider: AiProvider, key: String", "bool"},
    {"ai_models", "provider: AiProvider", "list of String"},
    {"ai_ask", "id: String, mode: AiMode, history: list of AiTurn, context: AiContext", "unit"},
    {"diagnose_settings", "", "DiagnoseSettings"},
    {"set_diagnose_settings", "settings: DiagnoseSettings", "DiagnoseSettings"},
    {"set_diagnose_key", "key: String", "bool"},
    {"diagnose_error", "engine: String, message: String", "optional Diagnosis"},
    {"mcp_settings", "", "McpSettings"},
    {"set_mcp_settings", "connections: list of String, max_rows: u32", "McpSettings"},
};

// The table's notation of a type; named types by the last segment of their path.
std::string notation(const tirlo::TypeDesc& type) {
    using Kind = tirlo::TypeDesc::Kind;
    // Wrapping types recurse into what they hold, so the text builds up from the outside in: the
    // rows of export_data become "list of ", again "list of ", then "optional " and at last
    // "String". There is no default branch, which lets a compiler that checks switches over
    // enumerations point out a kind added later.
    switch (type.kind()) {
    case Kind::Primitive:
        return std::string(tirlo::primitive_name(type.primitive_kind()));
    case Kind::Optional:
        return "optional " + notation(type.inner());
    case Kind::List:
        return "list of " + notation(type.inner());
    // For a map, inner() is the key type and value() the type it leads to, as in "sorted map of
    // String to list of String" for schema_map.
    case Kind::Map:
        return "sorted map of " + notation(type.inner()) + " to " + notation(type.value());
    case Kind::Unit:
        return "unit";
    case Kind::Named: {
        // Cuts behind the last "::", so "zeradeza_client::model::ConnConfig" becomes "ConnConfig".
        // The path must hold at least one "::". Namespaces are lost here, so the table cannot tell
        // apart two types that differ in nothing else.
        const auto& path = type.type_path();
        return path.substr(path.rfind("::") + 2);
    }
    }
    // Reached for a kind without a case above. No row of the table contains "?", so such a type
    // makes the comparison fail instead of passing unseen.
    return "?";
}

// Walks the registered commands and looks each one up in the table, not the other way round: a row
// whose command is not registered is allowed, while a registered command without a row fails.
TEST(CommandTable, RegisteredCommandsFollowTheTable) {
    std::map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < TABLE.size(); ++i)
        position.emplace(TABLE[i].name, i);
    // emplace keeps the first of two equal names and drops the second, so 64 entries also prove
    // that the names in the table are distinct. A new row needs this number raised with it.
    ASSERT_EQ(position.size(), 64u);

    std::size_t last = 0;
    // Position 0 is a real one, that of app_info, and last starts at 0 too. Without this flag the
    // strict comparison below would reject the very first command.
    bool first = true;
    // Shared by all the describe calls, so that the loop at the end sees the types gathered from
    // every signature.
    tirlo::TypeCollection types;
    for (const auto& command : command_table()) {
        const std::string name(command->name());
        SCOPED_TRACE(name);
        auto found = position.find(name);
        // Must stop the test here, since found is dereferenced just below.
        ASSERT_NE(found, position.end()) << "not a command of the table";
        // Strictly greater, so a command registered twice fails as well as one out of order. Gaps
        // pass: positions 0, 1, 4 are fine, while 0, 4, 1 and 0, 1, 1 are not.
        EXPECT_TRUE(first || found->second > last) << "registered out of table order";
        first = false;
        last = found->second;

        const auto signature = command->describe(types);
        EXPECT_EQ(signature.name, name);
        std::string args;
        for (const auto& arg : signature.args) {
            // The separator goes before each argument but the first, which gives "id: String,
            // database: String" for list_objects and leaves the text empty when there are no
            // arguments.
            if (!args.empty()) args += ", ";
            args += arg.name + ": " + notation(arg.type);
        }
        EXPECT_EQ(args, TABLE[found->second].args);
        EXPECT_EQ(notation(signature.result), TABLE[found->second].result);
    }
    // Every named type a signature refers to is registered with its fields or variants.
    for (const auto* named : types.types()) {
        SCOPED_TRACE(named->type_path);
        // A record brings fields and an enumeration brings variants, so either one is enough; a
        // type with neither was registered by name without its contents.
        EXPECT_FALSE(named->fields.empty() && named->variants.empty());
    }
}

} // namespace
} // namespace zeradeza_client::commands
