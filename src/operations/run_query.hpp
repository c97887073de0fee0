// One run of a user's script from the interface: the script runs under its
// cancel token and leaves exactly one row in the query history, with its
// secrets redacted (a run that only asked for a production confirmation
// leaves none).
#pragma once

#include "db/connection/broker.hpp"
#include "db/connection/query_registry.hpp"
#include "db/connection/run_error.hpp"
#include "store/meta_store.hpp"
#include "tools/query/result_set.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <string>
#include <vector>

namespace zeradeza_client::operations {

struct RunQueryRequest {
    std::string id;
    std::string sql;
    // Blank: the connection's configured database.
    std::string database;
    bool allow_writes = false;
    // Empty: the run cannot be cancelled.
    std::string token;
};

// The result sets of the script, or the runner's failure unchanged (an
// unknown connection is a plain failure). The history row is queued before
// this answers and written after (a history read made after the answer
// finds it); failing to write it is not an error of the run.
asio::awaitable<std::expected<std::vector<tools::query::ResultSet>, db::RunError>>
run_query(db::Broker& broker, db::QueryRegistry& registry, store::MetaStore& store, RunQueryRequest request);

} // namespace zeradeza_client::operations
