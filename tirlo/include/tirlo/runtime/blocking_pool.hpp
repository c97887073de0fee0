// The blocking pool: threads for work that blocks (HTTP calls, keychain reads,
// file I/O) so that the runtime's worker threads never stall.
//
// The pool grows on demand up to a thread limit and lets idle threads go after
// a while. `run_blocking` runs a function there and resumes the awaiting
// coroutine on its own executor with the function's result.
#pragma once

#include "tirlo/runtime/detail/handback.hpp"

#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>

namespace tirlo::runtime {

class BlockingPool {
public:
    explicit BlockingPool(std::size_t max_threads = 512,
                          std::chrono::steady_clock::duration keep_alive = std::chrono::seconds(10));
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;
    // Waits for queued and running jobs to finish, then for the threads to leave.
    ~BlockingPool();

    // Queues `job`; an idle thread takes it, or a new one starts while under the limit.
    void submit(std::move_only_function<void()> job);

    std::size_t thread_count() const;

private:
    void work();

    // Guards the jobs and the thread counts below; both condition variables wait on it.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_all_gone;
    std::deque<std::move_only_function<void()>> m_jobs;
    std::size_t m_max_threads;
    std::chrono::steady_clock::duration m_keep_alive;
    std::size_t m_threads = 0;
    std::size_t m_idle = 0;
    bool m_stopping = false;
};

// The process-wide pool that `run_blocking` uses by default. It is never
// destroyed, so the process can end while blocking work is still running.
BlockingPool& default_blocking_pool();

namespace detail {
// The completion signature of a blocking job: the exception it threw (which
// the awaiting coroutine rethrows), then its value unless it has none.
template <class R> struct BlockingSignature { using type = void(std::exception_ptr, R); };
template <> struct BlockingSignature<void> { using type = void(std::exception_ptr); };
} // namespace detail

// Runs `function` on `pool` and resumes the awaiting coroutine on its own
// executor with the result; an exception of `function` is rethrown there.
// The work cannot be cancelled once queued; when the caller's context ends
// before it finishes, the coroutine is dropped with the context and the
// result is thrown away. The pool's thread owns the function, and destroys
// it before the caller resumes; the result travels with the completion, so
// nothing of the caller's frame is touched from the pool. A non-void result
// must be default-constructible (it stands in when the function throws). This is not a coroutine: the compiler
// mishandles closures passed by value into one.
template <class F> asio::awaitable<std::invoke_result_t<F&>> run_blocking(BlockingPool& pool, F function) {
    using R = std::invoke_result_t<F&>;
    static_assert(std::is_void_v<R> || std::is_default_constructible_v<R>,
                  "run_blocking needs a default-constructible result");
    auto initiation = [](auto handler, BlockingPool* target, F job) {
        // Keeps the caller's context running while the job is away, and lets
        // it end safely if it is torn down first.
        detail::Handback<decltype(handler)> handback(std::move(handler));
        target->submit([handback = std::move(handback), job = std::optional<F>(std::move(job))]() mutable {
            std::exception_ptr error;
            if constexpr (std::is_void_v<R>) {
                try {
                    (*job)();
                } catch (...) {
                    error = std::current_exception();
                }
                // The function, and all it owns, goes before the caller
                // resumes: the last hold on something of the caller's (an
                // open connection, a shared state) must not end on this
                // thread after the caller, or its context, has gone on.
                job.reset();
                handback(error);
            } else {
                std::optional<R> value;
                try {
                    value.emplace((*job)());
                } catch (...) {
                    error = std::current_exception();
                }
                job.reset();
                handback(error, value ? std::move(*value) : R{});
            }
        });
    };
    return asio::async_initiate<const asio::use_awaitable_t<>&, typename detail::BlockingSignature<R>::type>(
        std::move(initiation), asio::use_awaitable, &pool, std::move(function));
}

// `run_blocking` on the process-wide pool.
template <class F> asio::awaitable<std::invoke_result_t<F&>> run_blocking(F function) {
    return run_blocking(default_blocking_pool(), std::move(function));
}

} // namespace tirlo::runtime
