// The one way back to the GTK thread: work queued on the default GLib main
// context, which the GTK thread's loop runs. Every GTK and WebKit object is
// used only from there.
#pragma once

#include <functional>

namespace tirlo::runtime {

// Queues `work` on the default GLib main context at the default idle priority
// and returns at once; callable from any thread. Runs inline when the caller
// already owns the context (it is the GTK thread).
void post_to_main_thread(std::move_only_function<void()> work);

} // namespace tirlo::runtime
