// The server administration commands.
#include "commands/admin_commands.hpp"

#include "commands/command_frame.hpp"
#include "db/connection/broker.hpp"
#include "tools/admin/server_sessions.hpp"
#include "tools/admin/user_admin.hpp"

#include <utility>

namespace zeradeza_client::commands {

asio::awaitable<std::expected<ListUsersCommand::Result, std::string>> ListUsersCommand::run(tirlo::ContainerRef ctx,
                                                                                            Args args) {
    auto broker = ctx->resolve<db::Broker>();
    auto& [id] = args;
    auto list = tools::admin::list_users(*broker, std::move(id));
    co_return co_await std::move(list);
}

asio::awaitable<std::expected<wire::Unit, std::string>> CreateUserCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto broker = ctx->resolve<db::Broker>();
    auto& [id, user, host, password, role, confirm_production] = args;
    auto create = tools::admin::create_user(*broker, std::move(id), std::move(user), std::move(host),
                                            std::move(password), role, confirm_production);
    co_return as_unit(co_await std::move(create));
}

asio::awaitable<std::expected<wire::Unit, std::string>> DropUserCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto broker = ctx->resolve<db::Broker>();
    auto& [id, user, host, confirm_production] = args;
    auto drop = tools::admin::drop_user(*broker, std::move(id), std::move(user), std::move(host), confirm_production);
    co_return as_unit(co_await std::move(drop));
}

asio::awaitable<std::expected<wire::Unit, std::string>> SetUserRoleCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto broker = ctx->resolve<db::Broker>();
    auto& [id, user, host, role, confirm_production] = args;
    auto apply =
        tools::admin::set_user_role(*broker, std::move(id), std::move(user), std::move(host), role, confirm_production);
    co_return as_unit(co_await std::move(apply));
}

asio::awaitable<std::expected<tools::query::ResultSet, std::string>> ProcessListCommand::run(tirlo::ContainerRef ctx,
                                                                                             Args args) {
    auto broker = ctx->resolve<db::Broker>();
    auto& [id] = args;
    auto list = tools::admin::process_list(*broker, std::move(id));
    co_return co_await std::move(list);
}

asio::awaitable<std::expected<wire::Unit, std::string>> KillSessionCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto broker = ctx->resolve<db::Broker>();
    auto& [id, session_id] = args;
    auto kill = tools::admin::kill_session(*broker, std::move(id), std::move(session_id));
    co_return as_unit(co_await std::move(kill));
}

asio::awaitable<std::expected<std::string, std::string>> BackupDatabaseCommand::run(tirlo::ContainerRef ctx,
                                                                                    Args args) {
    auto broker = ctx->resolve<db::Broker>();
    auto& [id, path] = args;
    auto backup = tools::admin::backup_database(*broker, std::move(id), std::move(path));
    co_return co_await std::move(backup);
}

} // namespace zeradeza_client::commands
