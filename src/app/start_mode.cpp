// Choice of the start-up mode.
#include "app/start_mode.hpp"

namespace zeradeza_client::app {

StartMode choose_start_mode(std::span<const std::string> args) {
    if (args.size() >= 2) {
        if (args[1] == "--mcp") return StartMode::Mcp;
        if (args[1] == "--apply-update") return StartMode::ApplyUpdate;
    }
    return StartMode::Window;
}

} // namespace zeradeza_client::app
