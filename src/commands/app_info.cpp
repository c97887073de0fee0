// The application information command.
#include "commands/app_info.hpp"

namespace zeradeza_client::commands {

AppInfo app_info() {
    return {std::string(support::APP_NAME), std::string(support::APP_VERSION), std::string(support::APP_OS)};
}

} // namespace zeradeza_client::commands

namespace zeradeza_client::commands {

std::expected<AppInfo, std::string> AppInfoCommand::run(tirlo::ContainerRef ctx, Args) {
    // No service is needed, so the container handle goes at once.
    ctx.reset();
    return app_info();
}

} // namespace zeradeza_client::commands
