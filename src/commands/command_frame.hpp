// The one frame every command of the table runs in: decode the positional
// arguments, let the owning subsystem do the work, encode the value. A
// command is described once as a definition type:
//
//     struct RunQuery {
//         static constexpr std::string_view NAME = "run_query";
//         static constexpr std::array<std::string_view, 5> ARGS = {"id", "sql", "database", "allow_writes", "token"};
//         using Args = ArgsRunQuery;
//         using Result = std::vector<tools::query::ResultSet>;
//         static constexpr auto decode = decode_args_run_query;
//         static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
//     };
//
// `run` may also return the expected value directly when the work never
// waits. Its error is the user's text, or a `db::RunError` whose text (with
// the marker of a cancel, a timeout or a production confirmation) is made
// here. A command without arguments has an empty `Args` and no `decode`, and
// never looks at the request body. `TableCommand<Def>` turns the definition
// into the framework's command object, whose signature comes from the same
// definition and the record tables.
#pragma once

#include "db/connection/run_error.hpp"
#include "wire/describe.hpp"
#include "wire/encode.hpp"

#include <tirlo/command.hpp>

#include <asio/awaitable.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zeradeza_client::commands {

template <class T> inline constexpr bool IS_AWAITABLE = false;
template <class T, class Executor> inline constexpr bool IS_AWAITABLE<asio::awaitable<T, Executor>> = true;

// What `run` answers once awaited.
template <class T> struct AwaitedValue { using type = T; };
template <class T, class Executor> struct AwaitedValue<asio::awaitable<T, Executor>> { using type = T; };

// The shared conversions of codec failures into framework errors.
inline tirlo::FrameworkError decode_failure(std::string message) {
    return tirlo::FrameworkError::decode(std::move(message));
}
inline tirlo::FrameworkError encode_failure(std::string message) {
    return tirlo::FrameworkError::encode(std::move(message));
}

// The text a command's failure answers with.
inline std::string failure_text(std::string text) {
    return text;
}
inline std::string failure_text(const db::RunError& error) {
    return db::run_error_text(error);
}

// The nil answer of a command whose operation returns nothing.
[[nodiscard]] inline std::expected<wire::Unit, std::string> as_unit(std::expected<void, std::string> done) {
    if (!done) return std::unexpected(std::move(done.error()));
    return wire::Unit{};
}

template <class Def>
asio::awaitable<tirlo::CommandResult> run_table_command(tirlo::ContainerRef ctx, tirlo::ByteView body) {
    typename Def::Args args{};
    if constexpr (std::tuple_size_v<typename Def::Args> != 0) {
        auto decoded = Def::decode(body);
        if (!decoded) co_return std::unexpected(decode_failure(std::move(decoded.error())));
        args = std::move(*decoded);
    }
    using Outcome = decltype(Def::run(std::move(ctx), std::move(args)));
    using Value = typename AwaitedValue<Outcome>::type;
    static_assert(std::is_same_v<typename Value::value_type, typename Def::Result>, "run answers the Result");
    Value value;
    if constexpr (IS_AWAITABLE<Outcome>) {
        value = co_await Def::run(std::move(ctx), std::move(args));
    } else {
        value = Def::run(std::move(ctx), std::move(args));
    }
    // Marker prefixes such as "QUERY_CANCELLED" stay at the start of the text.
    if (!value) co_return std::unexpected(tirlo::FrameworkError::command(failure_text(std::move(value.error()))));
    co_return wire::encode(*value);
}

template <class Def> class TableCommand final : public tirlo::Command {
public:
    std::string_view name() const override { return Def::NAME; }

    asio::awaitable<tirlo::CommandResult> call(tirlo::ContainerRef ctx, tirlo::ByteView args) const override {
        return run_table_command<Def>(std::move(ctx), args);
    }

    tirlo::CommandSignature describe(tirlo::TypeCollection& types) const override {
        using Args = typename Def::Args;
        static_assert(std::tuple_size_v<Args> == Def::ARGS.size(), "one name per argument");
        tirlo::CommandSignature signature;
        signature.name = std::string(Def::NAME);
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (signature.args.push_back(tirlo::CommandArg{std::string(Def::ARGS[I]),
                                                        wire::describe_type<std::tuple_element_t<I, Args>>(types)}),
             ...);
        }
        (std::make_index_sequence<std::tuple_size_v<Args>>{});
        signature.result = wire::describe_type<typename Def::Result>(types);
        return signature;
    }
};

} // namespace zeradeza_client::commands
