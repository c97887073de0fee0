// The catalogue commands of the object navigator, the table information
// panels, the ER diagram and the server dialog. Each decodes, copies the open
// connection from the `Broker` and runs one catalogue reader; none of them
// writes, so none checks read-only or production.
#pragma once

#include "commands/command_args.hpp"
#include "db/catalog/column_info.hpp"
#include "db/catalog/er_model.hpp"
#include "db/catalog/foreign_key.hpp"
#include "db/catalog/object_catalogue.hpp"
#include "db/catalog/schema_object.hpp"
#include "db/catalog/server_info.hpp"

#include <tirlo/container.hpp>

#include <asio/awaitable.hpp>

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::commands {

// Shows the form shared by this header: NAME and ARGS hold the names of the call, decode belongs
// to the Args type, and run turns Args into a Result or an error text. Everything is static, so no
// instance is needed.
struct ListDatabasesCommand {
    static constexpr std::string_view NAME = "list_databases";
    // One name for the one element that run unpacks. With more names the order matters, because
    // run binds the tuple by position and not by name.
    static constexpr std::array<std::string_view, 1> ARGS = {"id"};
    using Args = ArgsString;
    using Result = std::vector<std::string>;
    // The same decoder serves server_vars and delete_connection, so a change to it reaches those
    // commands too.
    static constexpr auto decode = decode_args_string;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

// An empty list and a failure are separate outcomes, since the expected holds either the vector or
// an error text.
struct ListObjectsCommand {
    static constexpr std::string_view NAME = "list_objects";
    static constexpr std::array<std::string_view, 2> ARGS = {"id", "database"};
    using Args = ArgsString2;
    using Result = std::vector<db::catalog::SchemaObject>;
    // Also used by schema_map, foreign_keys, er_model and er_layout, which all take an id and a
    // database.
    static constexpr auto decode = decode_args_string2;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

struct DescribeTableCommand {
    static constexpr std::string_view NAME = "describe_table";
    // The id comes first; run spends it on the connection lookup before it touches the other two.
    static constexpr std::array<std::string_view, 3> ARGS = {"id", "database", "table"};
    using Args = ArgsString3;
    using Result = std::vector<db::catalog::ColumnInfo>;
    static constexpr auto decode = decode_args_string3;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

// Takes the same arguments as list_objects but answers with one SchemaMap value instead of a list.
struct SchemaMapCommand {
    static constexpr std::string_view NAME = "schema_map";
    static constexpr std::array<std::string_view, 2> ARGS = {"id", "database"};
    using Args = ArgsString2;
    using Result = db::catalog::SchemaMap;
    static constexpr auto decode = decode_args_string2;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

struct TableMetadataCommand {
    static constexpr std::string_view NAME = "table_metadata";
    static constexpr std::array<std::string_view, 3> ARGS = {"id", "database", "table"};
    using Args = ArgsString3;
    using Result = db::catalog::TableMeta;
    // Shared with describe_table, table_ddl and save_er_layout. The third value of save_er_layout
    // is a layout, so this decoder must not treat its third value as a table name.
    static constexpr auto decode = decode_args_string3;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

// Needs an id alone, because the reader works on the connection without a database.
struct ServerVarsCommand {
    static constexpr std::string_view NAME = "server_vars";
    static constexpr std::array<std::string_view, 1> ARGS = {"id"};
    using Args = ArgsString;
    using Result = db::catalog::ServerVars;
    static constexpr auto decode = decode_args_string;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

// Answers with a flat list of edges, while er_model takes the same arguments and answers with one
// ErModel.
struct ForeignKeysCommand {
    static constexpr std::string_view NAME = "foreign_keys";
    static constexpr std::array<std::string_view, 2> ARGS = {"id", "database"};
    using Args = ArgsString2;
    using Result = std::vector<db::catalog::FkEdge>;
    static constexpr auto decode = decode_args_string2;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

struct ErModelCommand {
    static constexpr std::string_view NAME = "er_model";
    static constexpr std::array<std::string_view, 2> ARGS = {"id", "database"};
    using Args = ArgsString2;
    using Result = db::catalog::ErModel;
    static constexpr auto decode = decode_args_string2;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

// Result and error are both std::string here, so only the state of the expected tells a DDL text
// from a failure.
struct TableDdlCommand {
    static constexpr std::string_view NAME = "table_ddl";
    static constexpr std::array<std::string_view, 3> ARGS = {"id", "database", "table"};
    using Args = ArgsString3;
    using Result = std::string;
    static constexpr auto decode = decode_args_string3;
    // An error has to be returned through std::unexpected; a plain string would count as a
    // successful DDL text.
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

} // namespace zeradeza_client::commands
