// The application information command.
#include "commands/app_info.hpp"

namespace zeradeza_client {

AppInfo app_info() {
    return {std::string(APP_NAME), std::string(APP_VERSION), std::string(APP_OS)};
}

} // namespace zeradeza_client

namespace zeradeza_client::commands {

std::expected<AppInfo, std::string> AppInfoCommand::run(tirlo::ContainerRef ctx, Args) {
    // No service is needed, so the container handle goes at once.
    ctx.reset();
    return app_info();
}

} // namespace zeradeza_client::commands
