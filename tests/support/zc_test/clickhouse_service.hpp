// The test services' ClickHouse server as the suites that speak to it over
// HTTP reach it: its administrator account.
#pragma once

#include "db/engine/clickhouse/endpoint.hpp"

namespace zc_test {

// Reads the server's settings into `endpoint`. A missing one skips the test,
// or fails it under CI, as ZC_REQUIRE_ENV does: the caller stops when
// IsSkipped() or HasFatalFailure() says so.
void require_clickhouse(zeradeza_client::db::clickhouse::ClickHouseEndpoint& endpoint);

} // namespace zc_test
