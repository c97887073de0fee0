// The command table, in registration order.
#include "commands/command_table.hpp"

#include "commands/admin_commands.hpp"
#include "commands/ai_commands.hpp"
#include "commands/app_info.hpp"
#include "commands/broker_commands.hpp"
#include "commands/command_frame.hpp"
#include "commands/data_tool_commands.hpp"
#include "commands/ddl_commands.hpp"
#include "commands/diagnose_commands.hpp"
#include "commands/diagram_commands.hpp"
#include "commands/export_data.hpp"
#include "commands/impact_commands.hpp"
#include "commands/mcp_commands.hpp"
#include "commands/query_commands.hpp"
#include "commands/schema_commands.hpp"
#include "commands/store_commands.hpp"
#include "commands/table_commands.hpp"
#include "commands/types/admin_tables.hpp"
#include "commands/types/ai_tables.hpp"
#include "commands/types/conn_config_table.hpp"
#include "commands/types/ddl_tables.hpp"
#include "commands/types/diagnose_tables.hpp"
#include "commands/types/mcp_tables.hpp"
#include "commands/types/query_tables.hpp"
#include "commands/types/schema_tables.hpp"
#include "commands/types/store_tables.hpp"
#include "commands/update_commands.hpp"

namespace zeradeza_client::commands {

namespace {

// Each definition type becomes one heap-allocated `TableCommand<Def>`. Creating the object
// instantiates its virtual `call` and `describe`, so this is where a definition is checked at
// compile time: a missing `decode` for non-empty `Args`, an `ARGS` list of the wrong length or a
// `run` whose value type differs from `Result` stops the build. The definitions themselves are not
// constructed; the frame uses only their static members and types.
template <class... Defs> std::vector<std::unique_ptr<tirlo::Command>> make_commands() {
    // The elements are base pointers because every `TableCommand<Def>` is a separate type. The
    // vector owns the objects, and the caller that receives it owns them in turn.
    std::vector<std::unique_ptr<tirlo::Command>> out;
    // `sizeof...(Defs)` is the number of types, 64 for the table below, so the pushes do not
    // reallocate. The comma fold that follows runs strictly left to right:
    // `make_commands<ParseDdlCommand, ErLayoutCommand>()` puts the first type's object at index 0
    // and the second's at index 1. An empty pack folds to nothing and leaves the vector empty.
    out.reserve(sizeof...(Defs));
    (out.push_back(std::make_unique<TableCommand<Defs>>()), ...);
    // The vector leaves in place or by move; a vector of `unique_ptr` cannot be copied.
    return out;
}

} // namespace

// Table order, which is registration order.
std::vector<std::unique_ptr<tirlo::Command>> command_table() {
    // The position in this list is what sets the order. The trailing numbers are comments that
    // count from 1, so `ParseDdlCommand`, number 14, sits at index 13, and an insertion in the
    // middle means renumbering the rest by hand. List each type once: a repeat compiles and yields
    // two objects with the same name. A new entry needs its definition visible above, together
    // with the record tables of its argument and result types, because the templates are
    // instantiated here. Every call builds a fresh set of objects.
    return make_commands<AppInfoCommand,             // 1
                         ExportDataCommand,          // 2
                         TestConnectionCommand,      // 3
                         ConnectCommand,             // 4
                         DisconnectCommand,          // 5
                         ListDatabasesCommand,       // 6
                         ListObjectsCommand,         // 7
                         DescribeTableCommand,       // 8
                         SchemaMapCommand,           // 9
                         TableMetadataCommand,       // 10
                         ServerVarsCommand,          // 11
                         ForeignKeysCommand,         // 12
                         ErModelCommand,             // 13
                         ParseDdlCommand,            // 14
                         ErLayoutCommand,            // 15
                         SaveErLayoutCommand,        // 16
                         SaveDiagramCommand,         // 17
                         ListUsersCommand,           // 18
                         CreateUserCommand,          // 19
                         DropUserCommand,            // 20
                         SetUserRoleCommand,         // 21
                         ProcessListCommand,         // 22
                         KillSessionCommand,         // 23
                         BackupDatabaseCommand,      // 24
                         TableDdlCommand,            // 25
                         BrowseTableCommand,         // 26
                         ImportCsvCommand,           // 27
                         PreviewAlterCommand,        // 28
                         ApplyAlterCommand,          // 29
                         PreviewChangesCommand,      // 30
                         ApplyChangesCommand,        // 31
                         RunQueryCommand,            // 32
                         CancelQueryCommand,         // 33
                         WriteImpactCommand,         // 34
                         ExtractSubsetCommand,       // 35
                         TransferDataCommand,        // 36
                         GenerateDataCommand,        // 37
                         StructureSyncCommand,       // 38
                         DataSyncCommand,            // 39
                         ColumnProfileCommand,       // 40
                         SaveConnectionCommand,      // 41
                         ListConnectionsCommand,     // 42
                         DeleteConnectionCommand,    // 43
                         CheckUpdateCommand,         // 44
                         DownloadUpdateCommand,      // 45
                         InstallUpdateCommand,       // 46
                         OpenUpdateCommand,          // 47
                         OpenUrlCommand,             // 48
                         QueryHistoryCommand,        // 49
                         ClearHistoryCommand,        // 50
                         SaveQueryCommand,           // 51
                         SavedQueriesCommand,        // 52
                         DeleteSavedQueryCommand,    // 53
                         AiSettingsCommand,          // 54
                         SetAiSettingsCommand,       // 55
                         SetAiKeyCommand,            // 56
                         AiModelsCommand,            // 57
                         AiAskCommand,               // 58
                         DiagnoseSettingsCommand,    // 59
                         SetDiagnoseSettingsCommand, // 60
                         SetDiagnoseKeyCommand,      // 61
                         DiagnoseErrorCommand,       // 62
                         McpSettingsCommand,         // 63
                         SetMcpSettingsCommand       // 64
                         >();
}

} // namespace zeradeza_client::commands
