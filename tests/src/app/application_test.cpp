// The builder window mode runs: its title, its services, its commands and its
// asset source.
#include "app/application.hpp"
#include "db/connection/broker.hpp"
#include "db/connection/query_registry.hpp"
#include "store/meta_store.hpp"

#include <gtest/gtest.h>

namespace zeradeza_client::app {
namespace {

TEST(Application, HoldsTitleServicesCommandsAndInterface) {
    auto app = build_application();
    ASSERT_EQ(app.windows.size(), 1u);
    EXPECT_EQ(app.windows.front().title, "ZeradEZA Client");
    EXPECT_TRUE(app.container().contains<db::Broker>());
    EXPECT_TRUE(app.container().contains<db::QueryRegistry>());
    EXPECT_TRUE(app.container().contains<store::MetaStore>());
    EXPECT_TRUE(app.commands().contains("app_info"));
    EXPECT_TRUE(app.commands().contains("connect"));
    EXPECT_FALSE(app.commands().contains("App_Info"));
    ASSERT_NE(app.assets, nullptr);
    EXPECT_TRUE(app.assets->get("index.html").has_value());
}

} // namespace
} // namespace zeradeza_client::app
