// Runs a blocking function off the caller's executor and resumes the caller
// with its result. The store's work is blocking SQLite and Secret Service
// calls that may wait seconds on a lock, so it never runs on a worker thread.
#pragma once

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/dispatch.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <type_traits>
#include <utility>

namespace zeradeza_client::store {

// The threads that run the store's blocking calls.
asio::thread_pool& blocking_threads();

// Moves `fn` to the blocking threads, runs it there and resumes the caller on
// its own executor with the result. Not itself a coroutine: GCC 12
// mishandles closures held in a coroutine frame, so `fn` lives only in the
// posted handler. `fn` must own what it uses and must not throw.
template <typename F> asio::awaitable<std::invoke_result_t<F&>> blocking_call(F fn) {
    using Result = std::invoke_result_t<F&>;
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(Result)>(
        [](auto handler, F work) {
            // Keep the caller's executor busy so its run loop waits for us.
            auto caller =
                asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
            asio::post(blocking_threads(),
                       [handler = std::move(handler), work = std::move(work), caller = std::move(caller)]() mutable {
                           Result result = work();
                           asio::dispatch(caller, [handler = std::move(handler), result = std::move(result)]() mutable {
                               std::move(handler)(std::move(result));
                           });
                       });
        },
        asio::use_awaitable, std::move(fn));
}

} // namespace zeradeza_client::store
