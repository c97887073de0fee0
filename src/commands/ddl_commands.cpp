// The parse never runs on the command's task: a blocking-pool job starts
// the parser thread and joins it, so the wait holds a pool thread and never
// a worker of the asynchronous runtime.
#include "commands/ddl_commands.hpp"

#include "support/blocking_job.hpp"
#include "tools/ddl/ddl_import.hpp"

#include <memory>
#include <utility>

namespace zeradeza_client::commands {

namespace {

// A named job rather than a lambda: no coroutine frame holds a closure.
struct ParseDdlJob {
    std::shared_ptr<ParseDdlCommand::Args> args;

    [[nodiscard]] std::expected<ParseDdlCommand::Result, std::string> operator()() const {
        auto& [dialect, sql] = *args;
        return tools::ddl::parse_ddl_on_thread(std::move(dialect), std::move(sql));
    }
};

} // namespace

asio::awaitable<std::expected<ParseDdlCommand::Result, std::string>> ParseDdlCommand::run(tirlo::ContainerRef ctx,
                                                                                          Args args) {
    ctx.reset();
    return support::run_blocking_job(ParseDdlJob{std::make_shared<Args>(std::move(args))});
}

} // namespace zeradeza_client::commands
