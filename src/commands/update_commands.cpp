// Glue of the self-update commands. Where updates come from is a service, so
// that test hosts can put a loopback update server in the maker's place.
#include "commands/update_commands.hpp"

#include "support/co_try.hpp"
#include "update/download.hpp"
#include "update/install.hpp"
#include "update/open_with_desktop.hpp"
#include "update/update_check.hpp"
#include "update/update_source.hpp"

namespace zeradeza_client::commands {

asio::awaitable<std::expected<update::UpdateCheck, std::string>> CheckUpdateCommand::run(tirlo::ContainerRef ctx,
                                                                                         Args) {
    ZC_CO_TRY(outcome, update::check_for_update(*ctx->resolve<update::UpdateSource>()));
    co_return std::move(outcome->check);
}

asio::awaitable<std::expected<std::string, std::string>> DownloadUpdateCommand::run(tirlo::ContainerRef ctx, Args) {
    auto downloading = update::download_update(*ctx->resolve<update::UpdateSource>());
    co_return co_await std::move(downloading);
}

asio::awaitable<std::expected<std::string, std::string>> InstallUpdateCommand::run(tirlo::ContainerRef ctx, Args) {
    // The process ends shortly after; the answer reaches the interface in the
    // time left.
    ZC_CO_TRY(installed, update::install_and_restart(*ctx->resolve<update::UpdateSource>()));
    co_return std::string("installing");
}

std::expected<wire::Unit, std::string> OpenUpdateCommand::run(tirlo::ContainerRef ctx, Args args) {
    ctx.reset();
    auto opened = update::open_update(std::get<0>(args));
    if (!opened) return std::unexpected(std::move(opened.error()));
    return wire::Unit{};
}

std::expected<wire::Unit, std::string> OpenUrlCommand::run(tirlo::ContainerRef ctx, Args args) {
    ctx.reset();
    auto opened = update::open_url(std::get<0>(args));
    if (!opened) return std::unexpected(std::move(opened.error()));
    return wire::Unit{};
}

} // namespace zeradeza_client::commands
