// Assembly of the application builder.
#include "app/application.hpp"

#include "assets/embedded_assets.hpp"
#include "commands/app_info.hpp"
#include "commands/command_table.hpp"
#include "store/meta_store.hpp"

namespace zeradeza_client::app {

tirlo::App build_application() {
    tirlo::App app;
    app.windows.front().title = std::string(APP_NAME);
    // The services commands look up by type. The broker and the running-query
    // registry join here, before the store, once their subsystem lands.
    app.bind(std::make_shared<store::MetaStore>());
    for (auto& command : commands::command_table()) app.command(std::move(command));
    app.assets = std::make_shared<const assets::EmbeddedAssets>();
    return app;
}

} // namespace zeradeza_client::app
