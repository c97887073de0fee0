// Assembly of the application builder.
#include "app/application.hpp"

#include "assets/embedded_assets.hpp"
#include "commands/ai_commands.hpp"
#include "commands/app_info.hpp"
#include "commands/command_table.hpp"
#include "db/connection/broker.hpp"
#include "db/connection/query_registry.hpp"
#include "http/api_endpoints.hpp"
#include "store/meta_store.hpp"
#include "update/update_source.hpp"

namespace zeradeza_client::app {

tirlo::App build_application() {
    tirlo::App app;
    app.windows.front().title = std::string(support::APP_NAME);
    // The services commands look up by type, created empty; nothing opens yet.
    app.bind(std::make_shared<db::Broker>());
    app.bind(std::make_shared<db::QueryRegistry>());
    app.bind(std::make_shared<store::MetaStore>());
    // The outside services' real hosts; test hosts bind loopback servers.
    app.bind(std::make_shared<http::ApiEndpoints>());
    app.bind(std::make_shared<update::UpdateSource>(update::official_update_source()));
    for (auto& command : commands::command_table())
        app.command(std::move(command));
    commands::declare_ai_events(app);
    app.assets = std::make_shared<const assets::EmbeddedAssets>();
    return app;
}

} // namespace zeradeza_client::app
