// Prepares what the MCP client tests start the real executable on, through
// the program's own store and broker: saved connections (passwords into the
// keychain), settings, fixture statements run on a connection, and the
// removal of saved connections afterwards. It reads one JSON document on
// standard input and uses the store that XDG_DATA_HOME selects:
//
//   {"connections": [{"id": ..., "name": ..., "engine": "Sqlite", ...}],
//    "settings": {"mcp.connections": "[...]"},
//    "run": [{"connection": {...a connection record...}, "statements": [...]}],
//    "delete": ["id", ...]}
//
// Every part is optional. A failure is one line on standard error and
// status 1.
#include "db/connection/broker.hpp"
#include "model/conn_config.hpp"
#include "store/meta_store.hpp"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

using nlohmann::json;
using zeradeza_client::db::Broker;
using zeradeza_client::model::ConnConfig;
namespace model = zeradeza_client::model;

// Only `id` is required: `at` throws when it is missing, while the other fields fall back to a
// default. So {"id": "a"} gives a record named "a" with engine Sqlite, environment Dev, port 0 and
// empty strings elsewhere. An engine or environment name the model does not know throws, with the
// whole record in the message.
ConnConfig record_of(const json& fields) {
    ConnConfig record;
    record.id = fields.at("id").get<std::string>();
    record.name = fields.value("name", record.id);
    const auto engine = model::engine_from_name(fields.value("engine", "Sqlite"));
    if (!engine) throw std::runtime_error("unknown engine in " + fields.dump());
    record.engine = *engine;
    const auto environment = model::environment_from_name(fields.value("environment", "Dev"));
    if (!environment) throw std::runtime_error("unknown environment in " + fields.dump());
    record.environment = *environment;
    record.host = fields.value("host", "");
    record.port = fields.value<std::uint16_t>("port", 0);
    record.username = fields.value("username", "");
    record.password = fields.value("password", "");
    record.database = fields.value("database", "");
    record.path = fields.value("path", "");
    record.statement_timeout_secs = fields.value<std::uint32_t>("statement_timeout_secs", 0);
    return record;
}

// Turns a failed result into an exception, which ends `seed`. The message is built before the call
// even on success, so callers choose it with a conditional that reads `error()` only when there is
// one.
void check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what);
}

// Takes the document by value because the coroutine first runs inside `io.run()`, when the parsed
// temporary in `main` is already gone. The parts run in a fixed order, deletions last, and the
// first failure skips the rest without undoing what was already saved.
asio::awaitable<void> seed(json document) {
    zeradeza_client::store::MetaStore store;
    for (const auto& fields : document.value("connections", json::array())) {
        auto saving = store.save_connection(record_of(fields));
        auto saved = co_await std::move(saving);
        check(saved.has_value(), saved ? "" : "save_connection: " + saved.error());
    }
    zeradeza_client::store::Settings settings;
    // Kept in a named variable because `items()` only refers to the object it walks, which must
    // outlive the loop.
    const auto pairs = document.value("settings", json::object());
    // A value that is not a JSON string throws here, before any setting is written.
    for (const auto& [key, value] : pairs.items())
        settings.emplace(key, value.get<std::string>());
    if (!settings.empty()) {
        auto writing = store.set_setting(std::move(settings));
        auto written = co_await std::move(writing);
        check(written.has_value(), written ? "" : "set_setting: " + written.error());
    }
    Broker broker;
    for (const auto& job : document.value("run", json::array())) {
        // The job carries its own full record, so nothing is looked up among the saved
        // connections.
        auto record = record_of(job.at("connection"));
        auto connecting = broker.connect(record);
        auto connected = co_await std::move(connecting);
        check(connected.has_value(), connected ? "" : "connect: " + connected.error());
        auto getting = broker.get(record.id);
        auto conn = co_await std::move(getting);
        check(conn.has_value(), conn ? "" : conn.error());
        // Statements run one at a time in document order; a failing one is named in the error and
        // those after it are not run.
        for (const auto& statement : job.at("statements")) {
            auto executing = Broker::execute(*conn, statement.get<std::string>());
            auto done = co_await std::move(executing);
            check(done.has_value(), done ? "" : statement.get<std::string>() + ": " + done.error());
        }
        auto disconnecting = broker.disconnect(record.id);
        co_await std::move(disconnecting);
    }
    for (const auto& id : document.value("delete", json::array())) {
        auto removing = store.delete_connection(id.get<std::string>());
        auto removed = co_await std::move(removing);
        check(removed.has_value(), removed ? "" : "delete_connection: " + removed.error());
    }
}

} // namespace

int main() {
    try {
        const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
        asio::io_context io;
        // Malformed or empty input throws here, before any work is started.
        auto done = asio::co_spawn(io, seed(json::parse(input)), asio::use_future);
        io.run();
        // Rethrows whatever `seed` threw; without this call a failure would still end with status
        // 0.
        done.get();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zc_mcp_seed: %s\n", error.what());
        return 1;
    }
}
