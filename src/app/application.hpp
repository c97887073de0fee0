// The application as window mode runs it: the framework's builder with the
// window title, the long-lived services, the command table and the embedded
// web interface.
#pragma once

#include <tirlo/app.hpp>

namespace zeradeza_client::app {

// The filled builder; creating it opens nothing and cannot fail.
tirlo::App build_application();

} // namespace zeradeza_client::app
