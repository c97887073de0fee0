// Window mode of `App::run`: the GTK event loop, the runtime, the windows.
#pragma once

#include "tirlo/app.hpp"

namespace tirlo::shell {

// Never returns: ends the process with the loop's exit code.
[[noreturn]] void run_window_mode(App app);

// The tray menu's handler: posts the chosen entry's id to the event loop.
void forward_menu_event(std::string id);

} // namespace tirlo::shell
