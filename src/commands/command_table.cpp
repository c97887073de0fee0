// The command table, in registration order.
#include "commands/command_table.hpp"

#include "commands/app_info.hpp"
#include "commands/command_frame.hpp"
#include "commands/export_data.hpp"
#include "commands/store_commands.hpp"

namespace zeradeza_client::commands {

namespace {

template <class... Defs> std::vector<std::unique_ptr<tirlo::Command>> make_commands() {
    std::vector<std::unique_ptr<tirlo::Command>> out;
    out.reserve(sizeof...(Defs));
    (out.push_back(std::make_unique<TableCommand<Defs>>()), ...);
    return out;
}

} // namespace

std::vector<std::unique_ptr<tirlo::Command>> command_table() {
    return make_commands<AppInfoCommand, ExportDataCommand, ErLayoutCommand, SaveErLayoutCommand, SaveConnectionCommand,
                         ListConnectionsCommand, DeleteConnectionCommand, QueryHistoryCommand, ClearHistoryCommand,
                         SaveQueryCommand, SavedQueriesCommand, DeleteSavedQueryCommand>();
}

} // namespace zeradeza_client::commands
