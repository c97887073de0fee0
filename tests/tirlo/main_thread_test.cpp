#include "tirlo/runtime/main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using tirlo::runtime::MainThreadTurn;
using tirlo::runtime::post_to_main_thread;

// GTK draws from an idle source of this priority.
constexpr int DRAWING_PRIORITY = G_PRIORITY_HIGH_IDLE + 20;

gboolean note_drawing(gpointer order) {
    static_cast<std::vector<std::string>*>(order)->push_back("drawing");
    return G_SOURCE_REMOVE;
}

TEST(MainThread, AnAnswerRunsBeforePendingDrawingOtherWorkAfterIt) {
    std::vector<std::string> order;
    // The loop's thread owns the context, so work posted from another thread
    // is queued rather than run on that thread.
    ASSERT_TRUE(g_main_context_acquire(nullptr));
    g_idle_add_full(DRAWING_PRIORITY, note_drawing, &order, nullptr);
    std::thread poster([&order] {
        post_to_main_thread([&order] { order.push_back("after drawing"); });
        post_to_main_thread([&order] { order.push_back("answer"); }, MainThreadTurn::BeforeDrawing);
    });
    poster.join();
    EXPECT_TRUE(order.empty());
    while (order.size() < 3 && g_main_context_iteration(nullptr, FALSE)) {
    }
    g_main_context_release(nullptr);
    EXPECT_EQ(order, (std::vector<std::string>{"answer", "drawing", "after drawing"}));
}

} // namespace
