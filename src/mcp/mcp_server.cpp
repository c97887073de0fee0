// Start and end of the "--mcp" mode.
#include "mcp/mcp_server.hpp"

#include "mcp/mcp_context.hpp"
#include "mcp/stdio_loop.hpp"
#include "store/meta_store.hpp"

#include <tirlo/runtime/runtime.hpp>

#include <asio/co_spawn.hpp>
#include <asio/signal_set.hpp>
#include <asio/use_future.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace zeradeza_client::mcp {

namespace {

// Keeps the protocol stream for the replies alone and points descriptor 1,
// which libraries and stray prints write to, at standard error (or nowhere
// when there is none). Answers the protocol stream's descriptor, -1 when
// standard output was closed to begin with; replies then fail to write and
// the mode ends.
int take_protocol_stream() {
    const int protocol = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nowhere >= 0) {
            ::dup2(nowhere, STDOUT_FILENO);
            ::close(nowhere);
        }
    }
    return protocol;
}

[[noreturn]] void end_process(int status) {
    std::fflush(stderr);
    // Open connections, pools and worker threads are left to the system (the
    // ssh of a tunnel ends with the process): tearing them down could wait on
    // a server that no longer answers.
    std::_Exit(status);
}

} // namespace

void run_mcp_server() {
    const int protocol_out = take_protocol_stream();

    std::unique_ptr<tirlo::runtime::Runtime> runtime;
    try {
        runtime = std::make_unique<tirlo::runtime::Runtime>();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vozuvivo-ruduru --mcp: could not start: %s\n", error.what());
        end_process(1);
    }

    // An agent ends the server with SIGTERM, a terminal with SIGINT or SIGHUP:
    // the mode then ends as at the end of its input.
    asio::signal_set ending(runtime->context(), SIGTERM, SIGINT, SIGHUP);
    ending.async_wait([](const asio::error_code& error, int) {
        if (!error) end_process(0);
    });

    auto context = std::make_shared<McpContext>(std::make_shared<store::MetaStore>());
    auto served =
        asio::co_spawn(runtime->context(), mcp_stdio_loop(context, STDIN_FILENO, protocol_out), asio::use_future);
    try {
        served.get();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vozuvivo-ruduru --mcp: %s\n", error.what());
        end_process(1);
    }
    end_process(0);
}

} // namespace zeradeza_client::mcp
