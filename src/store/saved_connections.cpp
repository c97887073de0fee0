// Saved connections: one row per profile in meta.db, its password in the
// keychain under the connection's id. Records leave the store with an empty
// password.
#include "store/keychain.hpp"
#include "store/meta_store.hpp"
#include "store/sqlite_statement.hpp"
#include "support/blocking_job.hpp"
#include "support/co_try.hpp"

#include <algorithm>
#include <limits>

namespace zeradeza_client::store {

using model::ConnConfig;
using model::Engine;
using model::Environment;

namespace {

// Splits a connection profile between a row in the connections table and a keychain secret, both
// found by the connection's id. Saving and deleting touch the row first and the keychain second,
// so a failed row operation leaves the secret as it was. On the way in, upsert_connection turns
// flags into 0 or 1 and enums into their names; read_connection reverses this on the way out and
// never reads a password. The blocking calls run as jobs that own their data.
std::int64_t flag(bool value) {
    return value ? 1 : 0;
}

// Numbered parameters let the INSERT and the UPDATE half share one set of 18 bound values. The
// sort_order column is left out on purpose of neither half's values: a new row gets its default of
// 0 and an update keeps what is there. A new field needs a schema column, a place in both halves,
// a bind, and a matching read in list_connections and read_connection.
[[nodiscard]] StoreResult<void> upsert_connection(sqlite3* db, const ConnConfig& c) {
    auto statement = SqliteStatement::prepare(
        db, "INSERT INTO connections (id, name, host, port, username, db, environment, read_only, color, "
            "require_tls, engine, path, statement_timeout_secs, ssh_enabled, ssh_host, ssh_port, ssh_username, "
            "ssh_key_path) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
            "?18) ON CONFLICT(id) DO UPDATE SET name=?2, host=?3, port=?4, username=?5, db=?6, environment=?7, "
            "read_only=?8, color=?9, require_tls=?10, engine=?11, path=?12, statement_timeout_secs=?13, "
            "ssh_enabled=?14, ssh_host=?15, ssh_port=?16, ssh_username=?17, ssh_key_path=?18");
    if (!statement) return std::unexpected(statement.error());
    statement->bind(1, std::string_view(c.id));
    statement->bind(2, std::string_view(c.name));
    statement->bind(3, std::string_view(c.host));
    statement->bind(4, std::int64_t{c.port});
    statement->bind(5, std::string_view(c.username));
    statement->bind(6, std::string_view(c.database));
    statement->bind(7, model::environment_name(c.environment));
    statement->bind(8, flag(c.read_only));
    statement->bind(9, std::string_view(c.color));
    statement->bind(10, flag(c.require_tls));
    statement->bind(11, model::engine_name(c.engine));
    statement->bind(12, std::string_view(c.path));
    statement->bind(13, std::int64_t{c.statement_timeout_secs});
    statement->bind(14, flag(c.ssh_enabled));
    statement->bind(15, std::string_view(c.ssh_host));
    statement->bind(16, std::int64_t{c.ssh_port});
    statement->bind(17, std::string_view(c.ssh_username));
    statement->bind(18, std::string_view(c.ssh_key_path));
    return statement->run();
}

// Brings a stored 64-bit number into the range of T: for 16 bits, -5 becomes 0 and 70000 becomes
// 65535. T's maximum must itself fit in int64_t, or the bounds given to std::clamp would be
// reversed.
template <typename T> T clamp_to(std::int64_t value) {
    return static_cast<T>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<T>::max()));
}

// Unknown texts read as the first variant, so a row written by a newer or
// older program still lists.
Environment environment_from_row(std::string_view text) {
    // The comparison is exact, so "prod" in lower case reads as Dev.
    if (text == "Staging") return Environment::Staging;
    if (text == "Prod") return Environment::Prod;
    return Environment::Dev;
}

// A name the model does not know falls back to ZeradEza. Saving the record again then stores the
// fallback's name in place of the unknown text.
Engine engine_from_row(std::string_view text) {
    return model::engine_from_name(text).value_or(Engine::ZeradEza);
}

// Columns count from 0 in the order of list_connections' SELECT, while the parameters of
// upsert_connection count from 1, so column n here is parameter n+1 there. The first column that
// cannot be read fails the whole record.
[[nodiscard]] StoreResult<ConnConfig> read_connection(const SqliteStatement& row) {
    ConnConfig c;
    if (auto texts = row.texts(0, {&c.id, &c.name, &c.host}); !texts) return std::unexpected(texts.error());
    auto port = row.integer(3);
    if (!port) return std::unexpected(port.error());
    // Only the low 16 bits of the stored port count.
    c.port = static_cast<std::uint16_t>(static_cast<std::uint64_t>(*port) & 0xffffu);
    // The texts call fills strings only, so the name lands in a local first and is then turned
    // into the enum.
    std::string environment;
    if (auto texts = row.texts(4, {&c.username, &c.database, &environment}); !texts) {
        return std::unexpected(texts.error());
    }
    c.environment = environment_from_row(environment);
    auto read_only = row.integer(7);
    if (!read_only) return std::unexpected(read_only.error());
    c.read_only = *read_only != 0;
    if (auto texts = row.texts(8, {&c.color}); !texts) return std::unexpected(texts.error());
    auto require_tls = row.integer(9);
    if (!require_tls) return std::unexpected(require_tls.error());
    c.require_tls = *require_tls != 0;
    std::string engine;
    if (auto texts = row.texts(10, {&engine, &c.path}); !texts) return std::unexpected(texts.error());
    c.engine = engine_from_row(engine);
    auto timeout = row.integer(12);
    if (!timeout) return std::unexpected(timeout.error());
    c.statement_timeout_secs = clamp_to<std::uint32_t>(*timeout);
    auto ssh_enabled = row.integer(13);
    if (!ssh_enabled) return std::unexpected(ssh_enabled.error());
    c.ssh_enabled = *ssh_enabled != 0;
    if (auto texts = row.texts(14, {&c.ssh_host}); !texts) return std::unexpected(texts.error());
    auto ssh_port = row.integer(15);
    if (!ssh_port) return std::unexpected(ssh_port.error());
    // Clamped, unlike the main port above: a stored 65541 gives 65535 here but 5 there.
    c.ssh_port = clamp_to<std::uint16_t>(*ssh_port);
    if (auto texts = row.texts(16, {&c.ssh_username, &c.ssh_key_path}); !texts) return std::unexpected(texts.error());
    return c;
}

// The blocking steps as closures that own their data: plain functions, so no
// closure refers into a coroutine frame.
auto upsert_job(ConnConfig config) {
    return [config = std::move(config)](sqlite3* db) { return upsert_connection(db, config); };
}

auto delete_row_job(std::string id) {
    return [id = std::move(id)](sqlite3* db) -> StoreResult<void> {
        // An id without a row deletes nothing, which SQLite does not treat as an error.
        auto statement = SqliteStatement::prepare(db, "DELETE FROM connections WHERE id = ?1");
        if (!statement) return std::unexpected(statement.error());
        statement->bind(1, std::string_view(id));
        return statement->run();
    };
}

// Holds its own copies of both strings, so it can run on a blocking thread without referring to
// the coroutine's record.
struct KeychainSetJob {
    std::string account;
    std::string secret;
    std::expected<void, std::string> operator()() const { return keychain_set(account, secret); }
};

struct KeychainDeleteJob {
    std::string account;
    std::expected<void, std::string> operator()() const { return keychain_delete(account); }
};

} // namespace

asio::awaitable<StoreResult<ConnConfig>> MetaStore::save_connection(ConnConfig config) {
    // Passes a copy of config, since the record is still needed for the keychain step and for the
    // answer. If the row cannot be written, the keychain is not touched.
    ZC_CO_TRY(written, run_on_connection(upsert_job(config)));
    // An empty password keeps the secret of an earlier save.
    if (!config.password.empty()) {
        ZC_CO_TRY(stored, support::run_blocking_job(KeychainSetJob{config.id, config.password}));
    }
    config.password.clear();
    co_return config;
}

asio::awaitable<StoreResult<std::vector<ConnConfig>>> MetaStore::list_connections() {
    return run_on_connection([](sqlite3* db) -> StoreResult<std::vector<ConnConfig>> {
        // The upsert never sets sort_order, so rows that hold the default 0 are ordered by name
        // alone. Names compare by bytes, which puts "Zeta" before "alpha".
        auto statement = SqliteStatement::prepare(
            db, "SELECT id, name, host, port, username, db, environment, read_only, color, require_tls, "
                "engine, path, statement_timeout_secs, ssh_enabled, ssh_host, ssh_port, ssh_username, "
                "ssh_key_path FROM connections ORDER BY sort_order, name");
        if (!statement) return std::unexpected(statement.error());
        return read_rows(*statement, read_connection);
    });
}

asio::awaitable<StoreResult<void>> MetaStore::delete_connection(std::string id) {
    // Copies the id, because the keychain job below takes the original.
    auto delete_row = run_on_connection(delete_row_job(id));
    auto deleted = co_await std::move(delete_row);
    // Stopping here keeps the password of a connection whose row could not be removed.
    if (!deleted) co_return deleted;
    // A missing entry or an unreachable keychain must not keep the user from
    // removing the connection.
    auto delete_secret = support::run_blocking_job(KeychainDeleteJob{std::move(id)});
    (void)co_await std::move(delete_secret);
    co_return StoreResult<void>{};
}

} // namespace zeradeza_client::store
