// The form of zc_test::eventually for a coroutine: between checks the
// coroutine waits on a timer of its executor, so the work it waits for (a
// statement of the same event loop, a copy, a command) goes on meanwhile.
#pragma once

#include "zc_test/eventually.hpp"

#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <functional>

namespace zc_test {

// One check of a state: a plain function or lambda that returns a named
// coroutine's awaitable, such as a count read from the server's process
// list, never a capturing coroutine lambda (GCC 12 destroys its captures
// early).
using StateProbe = std::function<asio::awaitable<bool>()>;

// Whether `probe` answered true within `bound`.
inline asio::awaitable<bool> co_eventually(StateProbe probe, std::chrono::steady_clock::duration bound = STATE_BOUND) {
    auto executor = co_await asio::this_coro::executor;
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        // Named before it is awaited: GCC 12 destroys the temporaries of a
        // full expression that holds a co_await twice.
        auto checking = probe();
        if (co_await std::move(checking)) co_return true;
        if (std::chrono::steady_clock::now() >= until) co_return false;
        asio::steady_timer pause(executor, STATE_POLL);
        co_await pause.async_wait(asio::use_awaitable);
    }
}

} // namespace zc_test
