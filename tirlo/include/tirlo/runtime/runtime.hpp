// The multi-threaded asynchronous runtime: one I/O context run by a pool of
// worker threads, on which request tasks and commands run as coroutines.
//
// Coroutines here are `asio::awaitable<T>`. The primitives beside this header
// (notify.hpp, watch.hpp, race.hpp, semaphore.hpp, rw_lock.hpp,
// blocking_pool.hpp, main_thread.hpp) all suspend through asio, so they can
// be raced and timed out. Three habits keep GCC 12 from miscompiling them:
//   - never write a capturing lambda that is itself a coroutine; call a named one;
//   - keep temporaries with destructors out of a co_await expression: build the
//     awaitable as a named local and `co_await std::move(it)`;
//   - never co_await inside a loop condition (`while (co_await x)`): await in
//     the body and break.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <cstddef>
#include <thread>
#include <vector>

namespace tirlo::runtime {

class Runtime {
public:
    // Starts `worker_threads` threads (0: one per processor core).
    explicit Runtime(std::size_t worker_threads = 0);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    // Stops the workers; tasks that have not finished are dropped, also those
    // waiting on a blocking job or on a primitive that outlives the runtime.
    ~Runtime();

    asio::io_context& context() { return m_context; }
    asio::any_io_executor executor() { return m_context.get_executor(); }
    std::size_t worker_count() const { return m_workers.size(); }

    // Runs `task` on the workers without waiting for it; nobody observes its end.
    template <class T> void spawn(asio::awaitable<T> task) {
        asio::co_spawn(m_context, std::move(task), asio::detached);
    }

    // Stops the workers and joins them; idempotent.
    void stop();

private:
    asio::io_context m_context;
    asio::executor_work_guard<asio::io_context::executor_type> m_keep_running;
    std::vector<std::thread> m_workers;
};

} // namespace tirlo::runtime
