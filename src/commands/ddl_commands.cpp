// The parse never runs on the command's task: a blocking-pool task starts
// the parser thread and joins it, so the wait holds a pool thread and never
// a worker of the asynchronous runtime.
#include "commands/ddl_commands.hpp"

#include "db/blocking_job.hpp"
#include "db/ddl/ddl_import.hpp"

#include <exception>
#include <utility>

namespace zeradeza_client::commands {

asio::awaitable<std::expected<ParseDdlCommand::Result, std::string>> ParseDdlCommand::run(tirlo::ContainerRef,
                                                                                          Args args) {
    auto& [dialect, sql] = args;
    auto job = db::run_blocking([dialect = std::move(dialect), sql = std::move(sql)]() mutable {
        return db::ddl::parse_ddl_on_thread(std::move(dialect), std::move(sql));
    });
    try {
        co_return co_await std::move(job);
    } catch (const std::exception& failure) {
        co_return std::unexpected(std::string(failure.what()));
    }
}

} // namespace zeradeza_client::commands
