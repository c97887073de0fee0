// Blocking work (keychain reads, HTTP exchanges, file writes, waiting on a
// child process or a pipe) moved to the runtime's blocking pool, in one of
// two forms: a job whose answer the caller awaits, with a job that throws
// turned into the failure text its caller reports, or a job nobody waits for.
// Either way no exception crosses the coroutine boundary or ends a thread.
#pragma once

#include <tirlo/runtime/blocking_pool.hpp>

#include <asio/awaitable.hpp>

#include <exception>
#include <expected>
#include <string>
#include <type_traits>
#include <utility>

namespace zeradeza_client::support {

// What a job that ended with something other than a std::exception reports.
inline constexpr const char* BLOCKING_JOB_FAILED = "background task failed";

// `task`'s answer, or the text of the exception it ended with.
template <class R> asio::awaitable<R> failure_as_text(asio::awaitable<R> task) {
    try {
        co_return co_await std::move(task);
    } catch (const std::exception& error) {
        co_return R(std::unexpect, error.what());
    } catch (...) {
        co_return R(std::unexpect, BLOCKING_JOB_FAILED);
    }
}

// `job` on the blocking pool. `Job` owns its inputs, and its call answers a
// std::expected whose error can be made from a text. Not itself a coroutine,
// so the job never sits in a coroutine frame (GCC 12 mishandles closures
// passed by value into coroutines).
template <class Job> asio::awaitable<std::invoke_result_t<Job&>> run_blocking_job(Job job) {
    return failure_as_text(tirlo::runtime::run_blocking(std::move(job)));
}

// `job` on the blocking pool, not waited for: work whose outcome nobody
// reads (reaping a child, draining a pipe, a task that reports through
// events). A job that throws ends there.
template <class Job> void start_blocking_job(Job job) {
    tirlo::runtime::default_blocking_pool().submit([job = std::move(job)]() mutable {
        try {
            job();
        } catch (...) {
            // Nobody waits for the outcome.
        }
    });
}

} // namespace zeradeza_client::support
