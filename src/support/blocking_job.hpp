// Blocking work (keychain reads, HTTP exchanges, file writes) moved to the
// runtime's blocking pool, with a job that throws turned into the failure
// text its caller reports, so that no exception crosses the coroutine
// boundary.
#pragma once

#include <tirlo/runtime/blocking_pool.hpp>

#include <asio/awaitable.hpp>

#include <exception>
#include <expected>
#include <string>
#include <type_traits>
#include <utility>

namespace zeradeza_client::support {

// `task`'s answer, or the text of the exception it ended with.
template <class R> asio::awaitable<R> failure_as_text(asio::awaitable<R> task) {
    try {
        co_return co_await std::move(task);
    } catch (const std::exception& error) {
        co_return R(std::unexpect, error.what());
    }
}

// `job` on the blocking pool. `Job` is a named type owning its inputs (GCC 12
// mishandles closures passed by value into coroutines); its call answers a
// std::expected with a text error. Not itself a coroutine, so the job never
// sits in a coroutine frame.
template <class Job> asio::awaitable<std::invoke_result_t<Job&>> run_blocking_job(Job job) {
    return failure_as_text(tirlo::runtime::run_blocking(std::move(job)));
}

} // namespace zeradeza_client::support
