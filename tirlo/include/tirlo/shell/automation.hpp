// Lets a WebDriver session (WebKitWebDriver) drive the windows of this process,
// for end-to-end tests. Off unless a test host calls this before `App::run`.
#pragma once

#include <string>

namespace tirlo::shell {

// Allows automation; the session reports `name` as the browser name and
// creates its views as windows of this application.
void allow_automation(std::string name, std::string version);

} // namespace tirlo::shell
