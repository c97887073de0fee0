#include "commands/diagram_commands.hpp"

#include "diagram/diagram_file.hpp"
#include "support/blocking_job.hpp"

#include <memory>

namespace zeradeza_client::commands {

namespace {

using SaveOutcome = std::expected<std::string, std::string>;

// A named job rather than a lambda: the arguments travel to the blocking
// pool behind a shared pointer and no coroutine frame holds a closure.
struct SaveDiagramJob {
    std::shared_ptr<SaveDiagramCommand::Args> args;

    [[nodiscard]] SaveOutcome operator()() const {
        auto& [name, ext, data] = *args;
        return diagram::save_diagram(std::move(name), std::move(ext), std::move(data));
    }
};

} // namespace

asio::awaitable<SaveOutcome> SaveDiagramCommand::run(tirlo::ContainerRef ctx, Args args) {
    // The diagram travels with the request; no service is needed.
    ctx.reset();
    return support::run_blocking_job(SaveDiagramJob{std::make_shared<Args>(std::move(args))});
}

} // namespace zeradeza_client::commands
