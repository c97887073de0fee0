// Posting work to the GTK thread through the default GLib main context.
#include "tirlo/runtime/main_thread.hpp"

#include <glib.h>

namespace tirlo::runtime {

namespace {
using Work = std::move_only_function<void()>;

gboolean run_work(gpointer data) {
    auto* work = static_cast<Work*>(data);
    (*work)();
    return G_SOURCE_REMOVE;
}

void drop_work(gpointer data) {
    delete static_cast<Work*>(data);
}
} // namespace

void post_to_main_thread(std::move_only_function<void()> work, MainThreadTurn turn) {
    const int priority = turn == MainThreadTurn::BeforeDrawing ? G_PRIORITY_DEFAULT : G_PRIORITY_DEFAULT_IDLE;
    g_main_context_invoke_full(nullptr, priority, run_work, new Work(std::move(work)), drop_work);
}

} // namespace tirlo::runtime
