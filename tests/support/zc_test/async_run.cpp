#include "zc_test/async_run.hpp"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <cstdlib>

namespace zc_test {
namespace {

// A task that never ends would hang the suite until CTest's timeout and hide
// which case it was; this names the case and ends the process now.
[[noreturn]] void fail_past_bound() {
    ADD_FAILURE() << "task did not finish within the bound";
    std::abort();
}

} // namespace

std::future<void> detail::spawn(asio::io_context& io, asio::awaitable<void> task) {
    return asio::co_spawn(io, std::move(task), asio::use_future);
}

void detail::wait_ready(const std::future<void>& done, std::chrono::seconds bound) {
    if (done.wait_for(bound) != std::future_status::ready) fail_past_bound();
}

void run_until_ready(asio::io_context& io, const std::future<void>& done, std::optional<std::chrono::seconds> bound) {
    const auto until = std::chrono::steady_clock::now() + bound.value_or(std::chrono::seconds(0));
    io.restart();
    while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (bound && std::chrono::steady_clock::now() > until) fail_past_bound();
        // A short wait keeps the bound checked while the task waits on
        // another thread rather than on a handler of `io`.
        if (io.run_one_for(std::chrono::milliseconds(50)) == 0) io.restart();
    }
}

} // namespace zc_test
