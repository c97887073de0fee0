// Runs blocking work (HTTP calls, process waits) off the asynchronous
// workers and awaits its result, so a coroutine never parks a worker thread.
#pragma once

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <type_traits>
#include <utility>

namespace zeradeza_client::db {

// The pool that blocking engine work runs on; sized for many concurrent
// ClickHouse requests, each of which mostly waits on the network.
asio::thread_pool& blocking_pool();

namespace detail {
template <typename F> asio::awaitable<std::invoke_result_t<F&>> call_blocking(F job) {
    co_return job();
}
} // namespace detail

// Moves `job` to the blocking pool, runs it there and resumes the caller on
// its own executor with the result. An exception escaping `job` is rethrown
// to the awaiting coroutine.
template <typename F> asio::awaitable<std::invoke_result_t<F&>> run_blocking(F job) {
    co_return co_await asio::co_spawn(blocking_pool().get_executor(), detail::call_blocking(std::move(job)),
                                      asio::use_awaitable);
}

} // namespace zeradeza_client::db
