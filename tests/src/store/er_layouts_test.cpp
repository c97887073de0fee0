// Saved diagram layouts over the settings table.
#include "store/er_layouts.hpp"
#include "store_fixture.hpp"

namespace zeradeza_client::store {
namespace {

using testing::run;
using testing::StoreTest;

// A layout never saved reads as an empty string, not as an error, and value_or("error") keeps a
// failed read distinct from that. Saving again replaces the text for that pair of connection and
// database and leaves the others alone.
TEST_F(StoreTest, ErLayoutRoundTripPerConnectionAndDatabase) {
    MetaStore store;
    auto missing = run(er_layout(store, "c1", "shop"));
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_EQ(*missing, "");

    ASSERT_TRUE(run(save_er_layout(store, "c1", "shop", "{\"a\":1}")));
    ASSERT_TRUE(run(save_er_layout(store, "c1", "crm", "{\"b\":2}")));
    ASSERT_TRUE(run(save_er_layout(store, "c1", "shop", "{\"a\":3}")));
    EXPECT_EQ(run(er_layout(store, "c1", "shop")).value_or("error"), "{\"a\":3}");
    EXPECT_EQ(run(er_layout(store, "c1", "crm")).value_or("error"), "{\"b\":2}");
    EXPECT_EQ(run(er_layout(store, "c2", "shop")).value_or("error"), "");
    auto settings = run(store.settings());
    ASSERT_TRUE(settings) << settings.error();
    // Pins the key format, connection first and then database; changing it would orphan layouts
    // already stored.
    EXPECT_EQ(settings->count("er.layout.c1.shop"), 1u);
}

// The limit is inclusive: exactly MAX_ER_LAYOUT_BYTES is stored, and one byte more is refused with
// the earlier layout still in place.
TEST_F(StoreTest, ErLayoutAboveTheLimitIsRefusedAndNotWritten) {
    MetaStore store;
    const std::string at_limit(MAX_ER_LAYOUT_BYTES, 'x');
    ASSERT_TRUE(run(save_er_layout(store, "c", "d", at_limit)));
    auto refused = run(save_er_layout(store, "c", "d", at_limit + "y"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "That layout is too large to store.");
    EXPECT_EQ(run(er_layout(store, "c", "d")).value_or("error"), at_limit);
}

} // namespace
} // namespace zeradeza_client::store
