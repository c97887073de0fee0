// Blocking work of the assistant and the error explanation (keychain reads,
// HTTP exchanges) moved to the blocking pool, with a job that throws turned
// into the failure text its caller reports.
#pragma once

#include <tirlo/runtime/blocking_pool.hpp>

#include <asio/awaitable.hpp>

#include <exception>
#include <expected>
#include <string>
#include <type_traits>
#include <utility>

namespace zeradeza_client::ai {

template <class R> asio::awaitable<R> failure_as_text(asio::awaitable<R> task) {
    try {
        co_return co_await std::move(task);
    } catch (const std::exception& error) {
        co_return R(std::unexpect, error.what());
    }
}

// `job` (returning a std::expected with a text error) on the blocking pool.
// Not itself a coroutine, so the job never sits in a coroutine frame.
template <class F> asio::awaitable<std::invoke_result_t<F&>> run_off_thread(F job) {
    return failure_as_text(tirlo::runtime::run_blocking(std::move(job)));
}

} // namespace zeradeza_client::ai
