// The commands of the local store: saved connections, the query history,
// saved queries and saved diagram layouts. Each decodes, takes the
// `MetaStore` and calls one store operation.
#pragma once

#include "commands/command_args.hpp"
#include "store/history_entry.hpp"
#include "store/saved_query.hpp"
#include "wire/encode.hpp"

#include <tirlo/container.hpp>

#include <asio/awaitable.hpp>

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zeradeza_client::commands {

// The return type of each run in this header: an awaitable that gives a T or an error text. Asio
// starts such a coroutine only when it is awaited, so calling run and dropping the Outcome does no
// store work.
template <class T> using Outcome = asio::awaitable<std::expected<T, std::string>>;

// The layout and the error are both std::string, so a caller has to test the expected before it
// uses the text.
struct ErLayoutCommand {
    static constexpr std::string_view NAME = "er_layout";
    static constexpr std::array<std::string_view, 2> ARGS = {"id", "database"};
    using Args = ArgsString2;
    using Result = std::string;
    static constexpr auto decode = decode_args_string2;
    static Outcome<Result> run(tirlo::ContainerRef ctx, Args args);
};

// Takes the same id and database pair as er_layout, plus the layout. The layout is plain text to
// this layer: run moves it to the store without parsing it.
struct SaveErLayoutCommand {
    static constexpr std::string_view NAME = "save_er_layout";
    static constexpr std::array<std::string_view, 3> ARGS = {"id", "database", "layout"};
    using Args = ArgsString3;
    using Result = wire::Unit;
    static constexpr auto decode = decode_args_string3;
    static Outcome<Result> run(tirlo::ContainerRef ctx, Args args);
};

struct SaveConnectionCommand {
    static constexpr std::string_view NAME = "save_connection";
    // The whole configuration is one argument, so its fields are not named here and a new field
    // needs no change to ARGS.
    static constexpr std::array<std::string_view, 1> ARGS = {"config"};
    using Args = ArgsConfig;
    using Result = model::ConnConfig;
    static constexpr auto decode = decode_args_config;
    static Outcome<Result> run(tirlo::ContainerRef ctx, Args args);
};

struct ListConnectionsCommand {
    static constexpr std::string_view NAME = "list_connections";
    // There are no names and no decode member, because Args is an empty tuple. The other commands
    // without arguments, clear_history and saved_queries, have the same form.
    static constexpr std::array<std::string_view, 0> ARGS{};
    using Args = std::tuple<>;
    using Result = std::vector<model::ConnConfig>;
    static Outcome<Result> run(tirlo::ContainerRef ctx, Args args);
};

// Success carries no data, so the outcome only says whether the store operation failed and with
// what text.
struct DeleteConnectionCommand {
    static constexpr std::string_view NAME = "delete_connection";
    static constexpr std::array<std::string_view, 1> ARGS = {"id"};
    using Args = ArgsString;
    using Result = wire::Unit;
    static constexpr auto decode = decode_args_string;
    static Outcome<Result> run(tirlo::ContainerRef ctx, Args args);
};

struct QueryHistoryCommand {
    static constexpr std::string_view NAME = "query_history";
    // The order has to stay search, then limit, since run binds the two by position.
    static constexpr std::array<std::string_view, 2> ARGS = {"search", "limit"};
    using Args = ArgsQueryHistory;
    using Result = std::vector<store::HistoryEntry>;
    static constexpr auto decode = decode_args_query_history;
    static Outcome<Result> run(tirlo::ContainerRef ctx, Args args);
};

// Takes no arguments, so it cannot be narrowed to a search text or a connection the way
// query_history takes a search.
struct ClearHistoryCommand {
    static constexpr std::string_view NAME = "clear_history";
    static constexpr std::array<std::string_view, 0> ARGS{};
    using Args = std::tuple<>;
    using Result = wire::Unit;
    static Outcome<Result> run(tirlo::ContainerRef ctx, Args args);
};

struct SaveQueryCommand {
    static constexpr std::string_view NAME = "save_query";
    // Six names in the order in which run unpacks them. The id is that of the saved query and may
    // be absent; connection_id is a separate value that is stored with it.
    static constexpr std::array<std::string_view, 6> ARGS = {"id",  "name",          "folder",
                                                             "sql", "connection_id", "database"};
    using Args = ArgsSaveQuery;
    using Result = std::int32_t;
    static constexpr auto decode = decode_args_save_query;
    static Outcome<Result> run(tirlo::ContainerRef ctx, Args args);
};

// The list is unfiltered at this level, as there is no argument for a folder or a connection.
struct SavedQueriesCommand {
    static constexpr std::string_view NAME = "saved_queries";
    static constexpr std::array<std::string_view, 0> ARGS{};
    using Args = std::tuple<>;
    using Result = std::vector<store::SavedQuery>;
    static Outcome<Result> run(tirlo::ContainerRef ctx, Args args);
};

// The id names a saved query and not a connection, so this command has its own decoder instead of
// the decode_args_string that delete_connection uses.
struct DeleteSavedQueryCommand {
    static constexpr std::string_view NAME = "delete_saved_query";
    static constexpr std::array<std::string_view, 1> ARGS = {"id"};
    using Args = ArgsDeleteSavedQuery;
    using Result = wire::Unit;
    static constexpr auto decode = decode_args_delete_saved_query;
    static Outcome<Result> run(tirlo::ContainerRef ctx, Args args);
};

} // namespace zeradeza_client::commands
