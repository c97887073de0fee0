// The ClickHouse client against the real server of the test services.
#include "db/engine/clickhouse/client.hpp"
#include "db/sqltext/sql_quote.hpp"

#include "zc_test/async_run.hpp"
#include "zc_test/clickhouse_service.hpp"
#include "zc_test/eventually.hpp"
#include "zc_test/test_env.hpp"

#include <asio/io_context.hpp>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zeradeza_client::db::clickhouse {
namespace {

// Drives the ClickHouse client over HTTP, mostly against a live server and, for replies that need
// exact bytes, against a small canned one. The fixture fills an endpoint before each test; tests
// copy it and change a field to provoke a failure or to work in a database of their own, named
// after the process id. Results are checked down to the text of each cell and error. The kill test
// runs an endless statement on a second thread while the first one watches the server and ends it.
class ClickHouseClient : public ::testing::Test {
protected:
    void SetUp() override {
        zc_test::require_clickhouse(m_endpoint);
        // A skip or fatal failure raised inside a helper returns only from that helper, so its
        // caller has to ask. GoogleTest then leaves out the test body.
        if (IsSkipped() || HasFatalFailure()) return;
    }

    // Runs one statement that must succeed.
    void run(const std::string& sql) {
        auto reply = clickhouse_post(m_endpoint, sql, std::nullopt, false, 0);
        // A failure here ends `run` alone; the calling test is marked failed but carries on with
        // its next line.
        ASSERT_TRUE(reply.has_value()) << sql << ": " << reply.error();
    }

    // GoogleTest builds a new fixture for each test, so a change made to this endpoint would not
    // reach another test.
    ClickHouseEndpoint m_endpoint;
};

TEST_F(ClickHouseClient, VersionProbe) {
    auto version = clickhouse_version(m_endpoint);
    ASSERT_TRUE(version.has_value()) << version.error();
    // With position 0, `rfind` can match only at the start: "18.1" gives 0, while "118.1" gives
    // `npos`.
    EXPECT_EQ(version->rfind("18.", 0), 0u) << *version;
}

// Each failed status gives the program's sentence, then the server's own
// words on the next line.
TEST_F(ClickHouseClient, FailuresBecomeUserTexts) {
    // `sentence` is the client's own text, compared in full; `words` is a fragment expected
    // somewhere in the server's part.
    struct Case {
        const char* what;
        ClickHouseEndpoint endpoint;
        std::string sql;
        std::string sentence;
        std::string words;
    };
    auto wrong = m_endpoint;
    wrong.password = "not-the-password";
    auto missing_db = m_endpoint;
    // The blanks must survive the trip in the request, because the server is expected to quote the
    // name back whole.
    missing_db.database = "engines_no such db";
    auto read_only = m_endpoint;
    read_only.read_only = true;
    // A missing database and an unknown column share one sentence, so only the server's words tell
    // them apart. The read-only case is refused by the server, not by the client beforehand: its
    // words speak of readonly mode.
    const Case cases[] = {
        {"wrong password", wrong, "SELECT version()",
         "ClickHouse rejected the credentials. Check the user and password.", "Wrong password for user"},
        {"missing database", missing_db, "SELECT version()",
         "ClickHouse rejected the statement \u2014 check the SQL, the table and the database.",
         "engines_no such db` doesn't exist"},
        {"syntax", m_endpoint, "SELEC 1", "ClickHouse returned HTTP 400.", "Syntax error"},
        {"unknown column", m_endpoint, "SELECT nope",
         "ClickHouse rejected the statement \u2014 check the SQL, the table and the database.",
         "Unknown identifier: nope"},
        {"write on a read-only connection", read_only, "CREATE DATABASE engines_never", "ClickHouse returned HTTP 500.",
         "in readonly mode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto failed = clickhouse_query(c.endpoint, c.sql, std::nullopt, 0);
        ASSERT_FALSE(failed.has_value());
        const auto& text = failed.error();
        ASSERT_TRUE(text.starts_with(c.sentence + "\nCode: ")) << text;
        // The 1 skips the line break after the sentence, so `words` begins at "Code: ". Any
        // further line break would mean the server's text was not brought down to a single line.
        const auto words = text.substr(c.sentence.size() + 1);
        EXPECT_NE(words.find(c.words), std::string::npos) << text;
        EXPECT_EQ(words.find('\n'), std::string::npos) << text;
    }

    auto nowhere = m_endpoint;
    // Nothing is expected to listen on port 1, so the connection is refused at once and no reply
    // exists to take a status from.
    nowhere.base_url = "http://127.0.0.1:1";
    auto unreachable = clickhouse_version(nowhere);
    ASSERT_FALSE(unreachable.has_value());
    EXPECT_EQ(unreachable.error().rfind("Could not reach ClickHouse: ", 0), 0u) << unreachable.error();

    auto injected = m_endpoint;
    // Written out as it is, the line break would end the password's header and start a second one
    // naming another user. The request has to fail instead, with the same opening as an
    // unreachable server.
    injected.password = "x\r\nX-ClickHouse-User: default";
    EXPECT_EQ(clickhouse_version(injected).error().rfind("Could not reach ClickHouse: ", 0), 0u);

    auto other_format = clickhouse_query(m_endpoint, "SELECT 1 FORMAT TSV", std::nullopt, 0);
    ASSERT_FALSE(other_format.has_value());
    EXPECT_EQ(other_format.error(),
              "ClickHouse returned something that is not a result set: invalid type: number, expected struct Envelope "
              "at line 1 column 1. First bytes: 1\n");
}

TEST_F(ClickHouseClient, RowsCellsDatabaseCapAndReadOnly) {
    // The process id keeps test runs that share a server out of each other's databases.
    const std::string db = "engines_ch_" + std::to_string(::getpid());
    // Ids are reused, and a run that stopped early may have left a database of this name behind.
    run("DROP DATABASE IF EXISTS " + db);
    run("CREATE DATABASE " + db);
    auto in_db = m_endpoint;
    in_db.database = db;
    auto created = clickhouse_query(
        in_db, "CREATE TABLE t (n UInt64, d Decimal(9,2), s Nullable(String)) ENGINE = Memory", std::nullopt, 0);
    ASSERT_TRUE(created.has_value()) << created.error();
    // A statement that returns no result set is a success with no columns and no rows, not an
    // unreadable reply.
    EXPECT_EQ(*created, model::QueryRows{});
    // 18446744073709551615 is the largest UInt64, far beyond 2^53, up to which a double holds each
    // integer exactly. It comes back digit for digit only if the client never turns it into a
    // floating-point number.
    auto inserted = clickhouse_post(in_db,
                                    "INSERT INTO t VALUES (18446744073709551615, 1.5, NULL), (2, 2.25, 'say \"hi\"'), "
                                    "(3, 0, '\xC3\xA9')",
                                    std::nullopt, false, 0);
    ASSERT_TRUE(inserted.has_value()) << inserted.error();

    // The closing semicolon is there on purpose: the statement must still be answered with rows.
    auto rows = clickhouse_query(in_db, "SELECT n, d, s FROM t ORDER BY n;", std::nullopt, 0);
    ASSERT_TRUE(rows.has_value()) << rows.error();
    EXPECT_EQ(rows->columns, (std::vector<std::string>{"n", "d", "s"}));
    EXPECT_EQ(rows->column_types, (std::vector<std::string>{"UInt64", "Decimal(9, 2)", "Nullable(String)"}));
    // The order is numeric; sorted as text, the value starting with 18 would come first. Decimals
    // are filled up to their scale, so 1.5 arrives as 1.50 and 0 as 0.00, and NULL is an empty
    // optional rather than a text.
    EXPECT_EQ(rows->rows, (std::vector<model::Row>{{"2", "2.25", "say \"hi\""},
                                                   {"3", "0.00", "\xC3\xA9"},
                                                   {"18446744073709551615", "1.50", std::nullopt}}));

    // The statement would give 100000 rows; the cap cuts that to exactly 3 and the result still
    // counts as a success.
    auto capped = clickhouse_query(in_db, "SELECT number FROM system.numbers LIMIT 100000", std::nullopt, 3);
    ASSERT_TRUE(capped.has_value()) << capped.error();
    EXPECT_EQ(capped->rows.size(), 3u);

    auto read_only = in_db;
    read_only.read_only = true;
    auto refused = clickhouse_post(read_only, "INSERT INTO t VALUES (9, 9, 'x')", std::nullopt, false, 0);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().starts_with("ClickHouse returned HTTP 500.\nCode: 164")) << refused.error();
    run("DROP DATABASE " + db);
}

// Infinities and not-a-number are values of their own, apart from NULL.
TEST_F(ClickHouseClient, NonFiniteFloatsArriveAsText) {
    // ClickHouse's `/` yields a float, so dividing by zero gives an infinity rather than an error.
    // Float32 and Nullable columns are included because they must give the same texts as plain
    // Float64.
    auto rows = clickhouse_query(m_endpoint,
                                 "SELECT 1 / 0, -1 / 0, nan, toFloat32(-1 / 0), toNullable(1 / 0), "
                                 "CAST(NULL AS Nullable(Float64)), 2.5",
                                 std::nullopt, 0);
    ASSERT_TRUE(rows.has_value()) << rows.error();
    EXPECT_EQ(rows->rows, (std::vector<model::Row>{{"inf", "-inf", "nan", "-inf", "inf", std::nullopt, "2.5"}}));
}

TEST_F(ClickHouseClient, BackslashInIdentifierCannotCloseIt) {
    const std::string db = "engines_ch_ident_" + std::to_string(::getpid());
    run("DROP DATABASE IF EXISTS " + db);
    run("CREATE DATABASE " + db);
    // The name ends in one backslash. Left single, it would escape the closing backtick and the
    // identifier would run on into the rest of the statement.
    const std::string name = "odd\\";
    auto table = qualified_name(model::Engine::ClickHouse, db, name);
    // The column name puts a backslash right before a backtick, so both need escaping: handling
    // the backtick alone would leave the backslash to undo it.
    run("CREATE TABLE " + table + " (" + quote_ident(model::Engine::ClickHouse, "x\\` y") + " UInt8) ENGINE = Memory");
    auto rows = clickhouse_query(m_endpoint,
                                 "SELECT name FROM system.tables WHERE database = " +
                                     sql_literal(Quoting::default_mode(model::Engine::ClickHouse), db),
                                 std::nullopt, 0);
    ASSERT_TRUE(rows.has_value()) << rows.error();
    // The server's own catalogue shows the name with one backslash, so the escaping neither lost
    // nor added a character.
    EXPECT_EQ(rows->rows, (std::vector<model::Row>{{name}}));
    auto columns = clickhouse_query(m_endpoint, "SELECT * FROM " + table, std::nullopt, 0);
    ASSERT_TRUE(columns.has_value()) << columns.error();
    // The table is empty, yet the reply still carries its column names.
    EXPECT_EQ(columns->columns, std::vector<std::string>{"x\\` y"});
    run("DROP DATABASE " + db);
}

TEST_F(ClickHouseClient, KillByQueryIdEndsARunningStatement) {
    // A quote and a backslash: the kill statement writes the id as a literal.
    const std::string query_id = "engines-kill-'\\" + std::to_string(::getpid());
    asio::io_context io;
    auto running =
        zc_test::start(io, run_clickhouse_blocking(m_endpoint, "SELECT count() FROM system.numbers", query_id, 0));
    // The statement would never end by itself, so the io context runs on a second thread and this
    // one stays free to poll and to kill.
    std::thread runner([&] { io.run(); });
    // Wait until the server lists the statement, then kill it.
    const auto listed = [&] {
        auto rows = clickhouse_query(m_endpoint,
                                     "SELECT query_id FROM system.processes WHERE query_id = " +
                                         sql_literal(Quoting::default_mode(model::Engine::ClickHouse), query_id),
                                     std::nullopt, 0);
        // A failed poll counts as not listed yet and is simply tried again.
        return rows && !rows->rows.empty();
    };
    // Kept in a variable instead of asserted here: an early return would destroy `runner` while it
    // is still joinable, which terminates the whole process.
    const bool seen = zc_test::eventually(listed);
    // Killed whether seen or not, so the statement never outlives the test.
    EXPECT_TRUE(clickhouse_kill_query(m_endpoint, query_id));
    const bool ended = running.ended(zc_test::STATE_BOUND);
    // If the statement went on, stopping the context is what lets `io.run()` return, so that the
    // join below does not wait for it.
    if (!ended) io.stop();
    runner.join();
    // Checked before `ended`, because a kill sent before the server knew the statement would also
    // explain why it went on.
    ASSERT_TRUE(seen) << "the statement was never listed";
    ASSERT_TRUE(ended) << "the killed statement went on";
    // Asked for only once the run is known to have ended. The killed statement must come back as
    // an error with the server's code, not as a short result.
    auto result = running.get();
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("ClickHouse returned HTTP 500.\nCode: 394")) << result.error();

    auto nowhere = m_endpoint;
    nowhere.base_url = "http://127.0.0.1:1";
    // An unreachable server makes the kill report false.
    EXPECT_FALSE(clickhouse_kill_query(nowhere, "x"));
}

// A loopback HTTP server that answers one request with a canned reply and
// counts the requests it saw.
class CannedServer {
public:
    // The port is left at 0 so the system picks a free one, and `getsockname` reads the choice
    // back into the same structure. Listening starts before the thread does, so a client may
    // connect as soon as the constructor returns, even if `accept` has not been reached.
    explicit CannedServer(std::string reply) : m_reply(std::move(reply)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        ::listen(m_listener, 4);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            int client = ::accept(m_listener, nullptr, nullptr);
            // Counted before the reply is written, so a client that has its answer also finds its
            // request counted.
            ++m_requests;
            char buffer[8192];
            (void)::read(client, buffer, sizeof buffer);
            (void)::write(client, m_reply.data(), m_reply.size());
            ::close(client);
        });
    }
    ~CannedServer() {
        // Waits for the one connection to be served, so a test that never sends a request would
        // hang here. The listener is closed only after the thread has finished with it.
        m_thread.join();
        ::close(m_listener);
    }
    ClickHouseEndpoint endpoint() const {
        // Filled by position, so the values must follow the order in which the endpoint's members
        // are declared.
        return ClickHouseEndpoint{"http://127.0.0.1:" + std::to_string(m_port), "u", "secret", "", 0, false};
    }
    std::uint16_t port() const { return m_port; }
    int requests() const { return m_requests.load(); }

private:
    std::string m_reply;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    // Atomic because the server thread raises it while the test thread may read it.
    std::atomic<int> m_requests{0};
    // Works through `this`, so the object has to stay where it was built until the destructor has
    // joined.
    std::thread m_thread;
};

// `extra` is pasted in right before Content-Length, so each header in it must bring its own line
// break. The length is counted in bytes, and an empty body gives 0. "Connection: close" matches a
// server that hangs up after one reply.
std::string http_reply(const std::string& status_line, const std::string& body, const std::string& extra = "") {
    return "HTTP/1.1 " + status_line + "\r\n" + extra + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// A redirect must not be followed: the key header would go along to wherever
// the Location points.
TEST(ClickHouseHttp, RedirectIsNotFollowed) {
    // Following it would end in a refused connection to port 1.
    CannedServer server(http_reply("307 Temporary Redirect", "", "Location: http://127.0.0.1:1/elsewhere\r\n"));
    auto reply = clickhouse_post(server.endpoint(), "SELECT 1", std::nullopt, false, 0);
    EXPECT_EQ(server.requests(), 1);
    // The 307 is handed back as a success with its own empty body; a followed redirect would have
    // given a connection error here.
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(*reply, "");
}

TEST(ClickHouseHttp, UnavailableAndUnreadableReplies) {
    {
        // The body ends in a line break that the expected message lacks: trailing white space of
        // the server's words is dropped.
        CannedServer server(http_reply("503 Service Unavailable", "down for maintenance\n"));
        EXPECT_EQ(clickhouse_query(server.endpoint(), "SELECT 1", std::nullopt, 0).error(),
                  "ClickHouse is not answering right now.\ndown for maintenance");
    }
    {
        // The byte 0xFF never occurs in valid UTF-8, so the status is fine and the failure comes
        // from reading the body as text.
        CannedServer server(http_reply("200 OK", "\xff\xfe"));
        EXPECT_EQ(clickhouse_query(server.endpoint(), "SELECT 1", std::nullopt, 0).error(),
                  "Could not read the ClickHouse response: stream did not contain valid UTF-8");
    }
    {
        // A well-formed result whose only cell is null: the version is then an empty text, not an
        // error.
        CannedServer server(http_reply("200 OK", "{\"meta\": [[\"a\", \"UInt8\"]], \"data\": [[null]]}"));
        auto version = clickhouse_version(server.endpoint());
        ASSERT_TRUE(version.has_value()) << version.error();
        EXPECT_EQ(*version, "");
    }
}

} // namespace
} // namespace zeradeza_client::db::clickhouse
