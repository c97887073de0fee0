// Reading one page of a table for the table tab: only SELECTs are sent, so no
// write guard applies, and nothing is kept between calls.
#pragma once

#include "db/connection/broker.hpp"
#include "tools/browse/browse_page.hpp"
#include "tools/browse/page_plan.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <string>

namespace zeradeza_client::tools::browse {

// One page of `request`'s table on the open connection `id`. The engine of
// the request is taken from the connection. Fails with the broker's text
// when the connection is not open or the page statement fails; the row
// estimate, the column list and the foreign keys only enrich the page and
// are left out when they cannot be read, as is what bounds the width of the
// page statement's result (SQLite's column limit and, for a table at it,
// whether its key is the row id: see ResultRoom).
asio::awaitable<std::expected<BrowsePage, std::string>> browse_table(db::Broker& broker, std::string id,
                                                                     PageRequest request);

} // namespace zeradeza_client::tools::browse
