// The server administration commands of the users and roles dialog, the
// process list dialog and the backup prompt. Each decodes, takes the
// `Broker` and calls one operation of the administration module.
#pragma once

#include "commands/command_args.hpp"
#include "tools/admin/user_account.hpp"
#include "tools/query/result_set.hpp"
#include "wire/encode.hpp"

#include <tirlo/container.hpp>

#include <asio/awaitable.hpp>

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::commands {

struct ListUsersCommand {
    static constexpr std::string_view NAME = "list_users";
    static constexpr std::array<std::string_view, 1> ARGS = {"id"};
    using Args = ArgsString;
    using Result = std::vector<tools::admin::UserAccount>;
    static constexpr auto decode = decode_args_string;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

struct CreateUserCommand {
    static constexpr std::string_view NAME = "create_user";
    static constexpr std::array<std::string_view, 6> ARGS = {"id",       "user", "host",
                                                             "password", "role", "confirm_production"};
    using Args = ArgsCreateUser;
    using Result = wire::Unit;
    static constexpr auto decode = decode_args_create_user;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

struct DropUserCommand {
    static constexpr std::string_view NAME = "drop_user";
    static constexpr std::array<std::string_view, 4> ARGS = {"id", "user", "host", "confirm_production"};
    using Args = ArgsDropUser;
    using Result = wire::Unit;
    static constexpr auto decode = decode_args_drop_user;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

struct SetUserRoleCommand {
    static constexpr std::string_view NAME = "set_user_role";
    static constexpr std::array<std::string_view, 5> ARGS = {"id", "user", "host", "role", "confirm_production"};
    using Args = ArgsSetUserRole;
    using Result = wire::Unit;
    static constexpr auto decode = decode_args_set_user_role;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

struct ProcessListCommand {
    static constexpr std::string_view NAME = "process_list";
    static constexpr std::array<std::string_view, 1> ARGS = {"id"};
    using Args = ArgsString;
    using Result = tools::query::ResultSet;
    static constexpr auto decode = decode_args_string;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

struct KillSessionCommand {
    static constexpr std::string_view NAME = "kill_session";
    static constexpr std::array<std::string_view, 2> ARGS = {"id", "session_id"};
    using Args = ArgsString2;
    using Result = wire::Unit;
    static constexpr auto decode = decode_args_string2;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

struct BackupDatabaseCommand {
    static constexpr std::string_view NAME = "backup_database";
    static constexpr std::array<std::string_view, 2> ARGS = {"id", "path"};
    using Args = ArgsString2;
    using Result = std::string;
    static constexpr auto decode = decode_args_string2;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

} // namespace zeradeza_client::commands
