/*
 * Checks that the container hands out the very object that was bound, keeps one binding for each
 * exact type, and ends the process with a message naming the type when nothing is bound. The death
 * tests match that message as a regular expression.
 */
#include "tirlo/container.hpp"

#include <gtest/gtest.h>

namespace zeradeza_client::store {
struct MetaStore {
    int id = 0;
};
} // namespace zeradeza_client::store

namespace sample {
struct Base {
    virtual ~Base() = default;
    int id = 0;
};
struct Derived : Base {};
struct Renamed {};
} // namespace sample

// Replaces the path that would otherwise follow from the C++ name. A specialisation has to be
// declared before the first use that would instantiate the general template.
template <> struct tirlo::TypePathOf<sample::Renamed> { static constexpr std::string_view value = "app::Renamed"; };

namespace {

using tirlo::Container;

TEST(Container, ResolveGivesTheSharedBoundValue) {
    Container container;
    auto store = std::make_shared<zeradeza_client::store::MetaStore>();
    store->id = 7;
    container.bind(store);
    auto resolved = container.resolve<zeradeza_client::store::MetaStore>();
    // Compares addresses, so a copy with the same id would not pass.
    EXPECT_EQ(resolved.get(), store.get());
}

TEST(Container, LaterBindingOfOneTypeReplacesAndReleasesTheEarlier) {
    Container container;
    auto first = std::make_shared<zeradeza_client::store::MetaStore>(zeradeza_client::store::MetaStore{1});
    std::weak_ptr<zeradeza_client::store::MetaStore> first_watch = first;
    // Moving gives up the test's own reference, so first_watch expires as soon as the container
    // lets go of the first store.
    container.bind(std::move(first));
    container.bind(std::make_shared<zeradeza_client::store::MetaStore>(zeradeza_client::store::MetaStore{2}));
    EXPECT_TRUE(first_watch.expired());
    EXPECT_EQ(container.resolve<zeradeza_client::store::MetaStore>()->id, 2);
    EXPECT_EQ(container.size(), 1u);
}

TEST(ContainerDeathTest, MissingBindingStopsWithTheTypePath) {
    Container container;
    EXPECT_DEATH(
        container.resolve<zeradeza_client::store::MetaStore>(),
        "no binding registered for `zeradeza_client::store::MetaStore` \u2014 did you forget App::bind\\(\\)\\?");
}

TEST(ContainerDeathTest, OnlyTheExactTypeIsFound) {
    Container container;
    // The explicit template argument makes Base the key, although the object is a Derived.
    container.bind<sample::Base>(std::make_shared<sample::Derived>());
    EXPECT_TRUE(container.contains<sample::Base>());
    EXPECT_DEATH(container.resolve<sample::Derived>(), "no binding registered for `sample::Derived`");
}

TEST(ContainerDeathTest, ExplicitTypePathIsUsedInTheMessage) {
    Container container;
    EXPECT_DEATH(container.resolve<sample::Renamed>(), "no binding registered for `app::Renamed`");
}

} // namespace
