/*
 * Fills a ClickHouse endpoint for a test from four environment variables, joining host and port
 * into a plain HTTP base URL and copying the user and password beside it.
 */
#include "zc_test/clickhouse_service.hpp"

#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>

namespace zc_test {

void require_clickhouse(zeradeza_client::db::clickhouse::ClickHouseEndpoint& endpoint) {
    ZC_REQUIRE_ENV(host, "ZC_CLICKHOUSE_HOST");
    ZC_REQUIRE_ENV(port, "ZC_CLICKHOUSE_PORT");
    ZC_REQUIRE_ENV(user, "ZC_CLICKHOUSE_USER");
    ZC_REQUIRE_ENV(password, "ZC_CLICKHOUSE_PASSWORD");
    endpoint.base_url = "http://" + host + ":" + port;
    endpoint.user = user;
    endpoint.password = password;
}

} // namespace zc_test
