// Runs coroutines of a test to their end, on an io_context the test drives.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace zc_test {

namespace detail {

// Starts `task` on `io`; the future is ready once the task has ended and
// carries what it threw. Every task of every result type is started through
// this one void spawn, compiled once in the helpers: spawning each result type
// with asio::use_future generated Asio's spawn and future machinery again for
// each type in every test file.
std::future<void> spawn(asio::io_context& io, asio::awaitable<void> task);

// Waits until `done` is ready; past `bound`, fails the test and ends the
// process rather than hanging it.
void wait_ready(const std::future<void>& done, std::chrono::seconds bound);

// Tests keep their result types in unnamed namespaces. GCC then warns that
// this template's coroutine frame, a type of its own, holds such a type; an
// instantiation on such a type is itself local to its file, so nothing is
// shared between files that could differ.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
template <typename T> asio::awaitable<void> keep(asio::awaitable<T> task, std::shared_ptr<std::optional<T>> result) {
    result->emplace(co_await std::move(task));
}
#pragma GCC diagnostic pop

} // namespace detail

// A task started on an io_context and not yet awaited: its result once the
// io_context has run it to its end.
template <typename T> class Started {
public:
    Started(asio::io_context& io, asio::awaitable<T> task) {
        if constexpr (std::is_void_v<T>) {
            m_done = detail::spawn(io, std::move(task));
        } else {
            m_result = std::make_shared<std::optional<T>>();
            m_done = detail::spawn(io, detail::keep(std::move(task), m_result));
        }
    }

    // Whether the task has ended, waiting up to `wait` for it (another
    // thread must be running the io_context for a wait to help).
    bool ended(std::chrono::milliseconds wait = std::chrono::milliseconds(0)) const {
        return m_done.wait_for(wait) == std::future_status::ready;
    }

    // Ready once the task has ended.
    const std::future<void>& done() const { return m_done; }

    // The task's result, or what it threw; blocks until it has ended. Once only.
    T get() {
        m_done.get();
        if constexpr (!std::is_void_v<T>) return std::move(**m_result);
    }

    // get(), for a task another thread runs: one still running after `bound`
    // fails the test and ends the process rather than hanging it.
    T get(std::chrono::seconds bound) {
        detail::wait_ready(m_done, bound);
        return get();
    }

private:
    std::future<void> m_done;
    struct Nothing {};
    [[no_unique_address]] std::conditional_t<std::is_void_v<T>, Nothing, std::shared_ptr<std::optional<T>>> m_result;
};

template <typename T> Started<T> start(asio::io_context& io, asio::awaitable<T> task) {
    return Started<T>(io, std::move(task));
}

// Runs `io` until `done` is ready, restarting it whenever it runs out of work
// before then. A task still running after `bound` fails the test and ends the
// process rather than hanging it.
void run_until_ready(asio::io_context& io, const std::future<void>& done,
                     std::optional<std::chrono::seconds> bound = std::nullopt);

// Runs `task` on `io` until it has ended (other work may remain there), then
// hands back its result or rethrows what it threw.
template <typename T>
T run_on(asio::io_context& io, asio::awaitable<T> task, std::optional<std::chrono::seconds> bound = std::nullopt) {
    Started<T> started(io, std::move(task));
    run_until_ready(io, started.done(), bound);
    return started.get();
}

// Runs `task` on a private io_context until nothing is left to do there,
// then hands back its result or rethrows what it threw.
template <typename T> T run_async(asio::awaitable<T> task) {
    asio::io_context io;
    Started<T> started(io, std::move(task));
    io.run();
    return started.get();
}

} // namespace zc_test
