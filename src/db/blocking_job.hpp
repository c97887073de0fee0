// Runs blocking work (HTTP calls, process waits) off the asynchronous
// workers and awaits its result, so a coroutine never parks a worker thread.
#pragma once

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>
#include <tirlo/runtime/blocking_pool.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace zeradeza_client::db {

// Moves `job` to the runtime's blocking pool, runs it there and resumes the
// caller on its own executor with the result. An exception escaping `job` is
// rethrown to the awaiting coroutine. The job owns everything it touches, so
// it may outlive a caller that stopped waiting. (No coroutine frame holds
// `job`: GCC 12 mishandles closures passed by value into coroutines.)
template <typename F, typename R = std::invoke_result_t<F&>> asio::awaitable<R> run_blocking(F job) {
    auto shared_job = std::make_shared<F>(std::move(job));
    return asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr, R)>(
        [](auto handler, std::shared_ptr<F> work) {
            // Keeps the caller's executor running while the job is away.
            auto guard = asio::make_work_guard(asio::get_associated_executor(handler));
            tirlo::runtime::default_blocking_pool().submit(
                [handler = std::move(handler), work = std::move(work), guard = std::move(guard)]() mutable {
                    std::exception_ptr failure;
                    std::optional<R> result;
                    try {
                        result.emplace((*work)());
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    // The work guard travels with the completion and ends on the
                    // caller's thread: once the caller has resumed it may tear down
                    // its executor, and this pool thread must then hold nothing
                    // that counts work on it.
                    auto executor = asio::prefer(guard.get_executor(), asio::execution::outstanding_work.untracked);
                    asio::post(executor, [handler = std::move(handler), guard = std::move(guard), failure,
                                          result = std::move(result)]() mutable {
                        guard.reset();
                        handler(failure, result ? std::move(*result) : R{});
                    });
                });
        },
        asio::use_awaitable, std::move(shared_job));
}

} // namespace zeradeza_client::db
