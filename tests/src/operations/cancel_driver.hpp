// A script run through run_query with a cancel_query beside it that waits
// until the script's statement runs on the server, then cancels it: the
// state the canceller reports, and the bounded waits on a count the server
// answers that both sides use.
#pragma once

#include "zc_test/co_eventually.hpp"
#include "zc_test/msg_builder.hpp"

#include "db/connection/broker.hpp"

#include <tirlo/command.hpp>
#include <tirlo/container.hpp>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace zeradeza_client::operations {

// What the canceller beside a running script reports; the test waits for
// `finished` so nothing it touches is gone before it ends.
struct CancelState {
    explicit CancelState(asio::any_io_executor executor)
        : finished(std::move(executor), asio::steady_timer::time_point::max()) {}
    // The statement was seen on the server before the cancel.
    bool seen = false;
    bool answer = false;
    bool done = false;
    asio::steady_timer finished;
};

// Whether the count `sql` answers is `expected`.
inline asio::awaitable<bool> count_reads(db::OpenConn conn, std::string sql, std::string expected) {
    auto reading = db::Broker::query_first_row(std::move(conn), std::move(sql));
    auto row = co_await std::move(reading);
    co_return row&&* row && !(*row)->empty() && (**row)[0] == expected;
}

// Waits, bounded, until the count `probe` answers is `expected`.
inline asio::awaitable<bool> until_count_reads(db::OpenConn conn, std::string probe, std::string expected) {
    const auto check = [conn, probe, expected] { return count_reads(conn, probe, expected); };
    auto waiting = zc_test::co_eventually(check);
    co_return co_await std::move(waiting);
}

// Cancels once the statement runs on the server; when it is never seen to,
// the cancel still goes, so the run ends and the test reports why.
inline asio::awaitable<void> cancel_when_running(db::OpenConn conn, const tirlo::Command* cancel,
                                                 tirlo::ContainerRef ctx, std::string probe,
                                                 std::shared_ptr<CancelState> state) {
    auto waiting = until_count_reads(conn, probe, "1");
    state->seen = co_await std::move(waiting);
    zc_test::Bytes args = zc_test::msg().arr(2).str(conn.config.id).str("runquery-token");
    auto call = cancel->call(ctx, args);
    auto answered = co_await std::move(call);
    state->answer = answered && *answered == zc_test::Bytes{0xc3};
    state->done = true;
    state->finished.cancel();
}

inline asio::awaitable<tirlo::CommandResult> run_and_cancel(db::OpenConn conn, const tirlo::Command* run_command,
                                                            const tirlo::Command* cancel, tirlo::ContainerRef ctx,
                                                            zc_test::Bytes args, std::string probe,
                                                            std::shared_ptr<CancelState> state) {
    auto executor = co_await asio::this_coro::executor;
    asio::co_spawn(executor, cancel_when_running(conn, cancel, ctx, std::move(probe), state), asio::detached);
    auto call = run_command->call(ctx, args);
    auto result = co_await std::move(call);
    if (!state->done) {
        std::error_code ignored;
        co_await state->finished.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
    co_return result;
}

} // namespace zeradeza_client::operations
