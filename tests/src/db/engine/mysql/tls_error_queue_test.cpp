// OpenSSL keeps its errors in a queue per thread, and Connector/C reads that
// queue to tell "no data yet" from a broken TLS stream. A session must not be
// failed by an error that other work on the same thread left there (another
// session cut by the server, an HTTPS call), neither before its statement
// starts nor while it waits for the answer.
#include "db/engine/mysql/cells.hpp"
#include "db/engine/mysql/pool.hpp"
#include "zc_test/async_run.hpp"
#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <cerrno>
#include <string>

namespace zeradeza_client::db::mysql {
namespace {

using zc_test::run_async;

// What a TLS write into a socket the server has closed leaves behind.
void leave_stale_tls_error() {
    ERR_raise(ERR_LIB_SYS, EPIPE);
}

// The answer of a statement that keeps the server busy, so the first read
// finds no data and must wait, with a stale error queued before it starts.
asio::awaitable<std::string> slow_answer_after_stale_error(MySqlConnectOptions options) {
    auto pool = co_await open_mysql_pool(std::move(options));
    if (!pool) co_return "error: " + db_error_text(pool.error());
    auto session = co_await (*pool)->acquire();
    if (!session) co_return "error: " + db_error_text(session.error());
    if (!(*session)->encrypted()) co_return "not encrypted";
    leave_stale_tls_error();
    // Named before it is awaited: GCC 12 destroys temporaries of a co_await
    // expression twice.
    auto fetch = (*session)->fetch_all("SELECT SLEEP(0.3), 'answer'");
    auto rows = co_await std::move(fetch);
    if (!rows) co_return "error: " + db_error_text(rows.error());
    auto grid = mysql_result_set(*rows, db::CellForm::Shown);
    if (grid.rows.empty()) co_return "no rows";
    co_return grid.rows[0][1].value_or("NULL");
}

TEST(MySqlTlsErrorQueue, AStaleErrorOfTheThreadDoesNotBreakTheSession) {
    ZC_REQUIRE_ENV(host, "ZC_MARIADB_HOST");
    ZC_REQUIRE_ENV(port, "ZC_MARIADB_PORT");
    ZC_REQUIRE_ENV(user, "ZC_MARIADB_USER");
    ZC_REQUIRE_ENV(password, "ZC_MARIADB_PASSWORD");
    ZC_REQUIRE_ENV(ca, "ZC_TLS_CA");
    MySqlConnectOptions options;
    options.host = host;
    options.port = static_cast<std::uint16_t>(std::stoi(port));
    options.user = user;
    options.password = password;
    options.tls = TlsMode::Required;
    options.tls_ca = ca;
    EXPECT_EQ(run_async(slow_answer_after_stale_error(options)), "answer");
    ERR_clear_error();
}

} // namespace
} // namespace zeradeza_client::db::mysql
