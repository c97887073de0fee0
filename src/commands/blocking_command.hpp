// The frame of a command whose work is blocking file work: the job runs on
// the blocking pool, and a job that throws fails the command with the
// exception's text instead of escaping into the framework.
#pragma once

#include <tirlo/runtime/blocking_pool.hpp>

#include <asio/awaitable.hpp>

#include <exception>
#include <expected>
#include <string>

namespace zeradeza_client::commands {

// `Job` is a named type owning its inputs (GCC 12 mishandles closures passed
// by value into coroutines); its call answers std::expected<T, std::string>.
template <class Job, class Outcome = std::invoke_result_t<Job&>>
asio::awaitable<Outcome> run_on_blocking_pool(Job job) {
    // The awaitable is a named local: GCC 12 destroys temporaries of a
    // co_await expression twice.
    auto task = tirlo::runtime::run_blocking(std::move(job));
    try {
        co_return co_await std::move(task);
    } catch (const std::exception& error) {
        co_return std::unexpected(std::string(error.what()));
    }
}

} // namespace zeradeza_client::commands
