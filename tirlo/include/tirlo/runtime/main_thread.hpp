// The one way back to the GTK thread: work queued on the default GLib main
// context, which the GTK thread's loop runs. Every GTK and WebKit object is
// used only from there.
#pragma once

#include <functional>

namespace tirlo::runtime {

// When queued work runs against the toolkit's own pending work.
enum class MainThreadTurn {
    // After pending drawing, at the default idle priority.
    AfterDrawing,
    // With input and the web view's own messages, before pending drawing:
    // for an answer a page is waiting on.
    BeforeDrawing,
};

// Queues `work` on the default GLib main context and returns at once;
// callable from any thread. Runs inline when the caller already owns the
// context (it is the GTK thread).
void post_to_main_thread(std::move_only_function<void()> work, MainThreadTurn turn = MainThreadTurn::AfterDrawing);

} // namespace tirlo::runtime
