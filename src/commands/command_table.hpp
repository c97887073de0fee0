// The command objects of the program in registration order. Each subsystem's
// commands join the table as that subsystem lands; a command whose subsystem
// is not built yet is simply not in it.
#pragma once

#include <tirlo/command.hpp>

#include <memory>
#include <vector>

namespace zeradeza_client::commands {

std::vector<std::unique_ptr<tirlo::Command>> command_table();

} // namespace zeradeza_client::commands
