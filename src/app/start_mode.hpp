// The three start-up modes of the one executable, chosen by the first
// command-line argument.
#pragma once

#include <span>
#include <string>

namespace zeradeza_client::app {

enum class StartMode { Window, Mcp, ApplyUpdate };

// `args` holds every process argument, the program path first. Only an exact
// "--mcp" or "--apply-update" as argument 1 leaves window mode.
StartMode choose_start_mode(std::span<const std::string> args);

} // namespace zeradeza_client::app
