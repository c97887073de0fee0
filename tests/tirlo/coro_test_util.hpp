// Runs coroutines to their end on a private I/O context, for tests.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <future>

namespace tirlo_test {

// Runs `task` (and everything it spawns) on `io` until nothing is left to do.
template <class T> T run_to_end(asio::io_context& io, asio::awaitable<T> task) {
    auto result = asio::co_spawn(io, std::move(task), asio::use_future);
    io.restart();
    io.run();
    return result.get();
}

// Runs every handler that is ready now; restarts `io` first because a context
// that ran out of work stays stopped.
inline void drain(asio::io_context& io) {
    io.restart();
    io.poll();
}

} // namespace tirlo_test
