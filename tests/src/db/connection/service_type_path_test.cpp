// The program's services are named by their module paths when a binding is
// missing, so the fatal message points at the right module.
#include "db/connection/broker.hpp"
#include "db/connection/query_registry.hpp"

#include <tirlo/container.hpp>

#include <gtest/gtest.h>

namespace {

TEST(ServiceTypePathDeathTest, MissingBrokerAndRegistryNameTheirModules) {
    tirlo::Container container;
    EXPECT_DEATH(container.resolve<zeradeza_client::db::Broker>(),
                 "no binding registered for `zeradeza_client::db::broker::Broker`");
    EXPECT_DEATH(container.resolve<zeradeza_client::db::QueryRegistry>(),
                 "no binding registered for `zeradeza_client::db::cancel::QueryRegistry`");
}

} // namespace
