// Start-up of the three modes.
#include "app/program.hpp"

#include "app/application.hpp"
#include "app/memory_policy.hpp"
#include "app/sqlite_library.hpp"
#include "app/start_mode.hpp"
#include "app/tls_library.hpp"
#include "mcp/mcp_server.hpp"
#include "update/apply_update.hpp"
#include "wire/decode_text.hpp"

#include <csignal>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace zeradeza_client::app {

namespace {

int run_window_mode() {
    auto outcome = build_application().run();
    if (!outcome) {
        // Nothing is left to tell the user if standard error is gone, so a
        // failed write is ignored.
        std::fprintf(stderr, "Error: %s\n", outcome.error().debug().c_str());
        return 1;
    }
    return 0;
}

} // namespace

// Has to run before any thread starts and before TLS or SQLite is first used, because the library
// settings made here count only if they precede that use.
void set_up_process() {
    std::signal(SIGPIPE, SIG_IGN);
    keep_freed_memory_for_reuse();
    keep_tls_library_until_exit();
    skip_sqlite_memory_count();
}

int run_program(int argc, char** argv) {
    set_up_process();

    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        std::string arg(argv[i]);
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(arg.data()), arg.size());
        // Every argument, the program path included, is checked before a mode is chosen, so one
        // malformed byte stops all three modes with status 2.
        if (wire::find_utf8_fault(bytes)) {
            std::fprintf(stderr, "vozuvivo-ruduru: argument %d is not valid UTF-8\n", i);
            return 2;
        }
        args.push_back(std::move(arg));
    }

    // The first two cases have no break because the functions they call end the process and do not
    // return.
    switch (choose_start_mode(args)) {
    case StartMode::Mcp:
        mcp::run_mcp_server();
    case StartMode::ApplyUpdate:
        // This mode is chosen only with at least two arguments, so subspan(2) stays in range; with
        // exactly two it is empty.
        update::apply_update_entry(std::span(args).subspan(2));
    case StartMode::Window:
        break;
    }
    return run_window_mode();
}

} // namespace zeradeza_client::app
