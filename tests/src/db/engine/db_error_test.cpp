/*
 * Checks two pure functions of the database layer: the sentence a user sees for a DbError, and the
 * MySQL connect options derived from a connection record. The error text depends on the kind
 * first, then on the number or message within it. The options fill in defaults by engine and let a
 * local end override the address.
 */
#include "db/engine/db_error.hpp"
#include "db/engine/mysql/connect_options.hpp"

#include <gtest/gtest.h>

namespace zeradeza_client::db {
namespace {

TEST(DbErrorText, EveryCategory) {
    struct Case {
        DbError error;
        std::string text;
    };
    // Two different errors lead to this advice: number 2061 under Other, and a Configuration
    // message about mysql-rsa. Other errors of these kinds show their message alone, as the last
    // two cases do.
    const std::string rsa_advice =
        "This MySQL account uses caching_sha2_password, which needs an encrypted connection. Tick Require TLS, or "
        "switch the account to native passwords on the server: ALTER USER \u2026 IDENTIFIED WITH "
        "mysql_native_password BY '\u2026'";
    // Among Database errors, 1045 and 1049 have their own sentence with the number in it. The rest
    // show the state text instead, so 1064 appears as 42000, and an empty state leaves a gap
    // before the colon.
    const Case cases[] = {
        {{DbErrorKind::Other, 2061, "", "RSA auth backend disabled", false}, rsa_advice},
        {{DbErrorKind::Configuration, 0, "", "needs mysql-rsa support", false}, rsa_advice},
        {{DbErrorKind::Database, 1045, "28000", "Access denied for user 'u'@'h'", false},
         "Authentication failed (1045): Access denied for user 'u'@'h'"},
        {{DbErrorKind::Database, 1049, "42000", "Unknown database 'x'", false},
         "Unknown database (1049): Unknown database 'x'"},
        {{DbErrorKind::Database, 1064, "42000", "You have an error", false}, "Server error 42000: You have an error"},
        {{DbErrorKind::Database, 2067, "2067", "UNIQUE constraint failed: t.a", false},
         "Server error 2067: UNIQUE constraint failed: t.a"},
        {{DbErrorKind::Database, 0, "", "no code", false}, "Server error : no code"},
        {{DbErrorKind::Io, 2002, "HY000", "Can't connect", false},
         "Network error: Can't connect \u2014 check host, port and firewall."},
        {{DbErrorKind::Tls, 2026, "HY000", "certificate verify failed", false},
         "TLS error: certificate verify failed \u2014 check certificate and TLS settings."},
        {{DbErrorKind::PoolTimeout, 0, "", "pool timed out", false},
         "Timed out connecting \u2014 is the server reachable at this host/port?"},
        {{DbErrorKind::Configuration, 0, "", "bad option", false}, "bad option"},
        {{DbErrorKind::Other, 2031, "HY000", "No data supplied for parameters", false},
         "No data supplied for parameters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(db_error_text(c.error), c.text);
    }
}

TEST(MySqlConnectOptions, FromRecord) {
    using model::Engine;
    struct Case {
        Engine engine;
        std::uint16_t port;
        std::uint16_t expected_port;
    };
    // Port 0 means unset and takes the engine's default, 3307 or 3306; an explicit 3310 is kept.
    for (const auto& c : {Case{Engine::ZeradEza, 0, 3307}, Case{Engine::MySql, 0, 3306}, Case{Engine::MariaDb, 0, 3306},
                          Case{Engine::MySql, 3310, 3310}}) {
        model::ConnConfig record;
        record.engine = c.engine;
        record.port = c.port;
        auto options = mysql::mysql_connect_options(record, std::nullopt);
        EXPECT_EQ(options.port, c.expected_port);
        EXPECT_EQ(options.host, "127.0.0.1");
        // Unset is nullopt here, not an empty string.
        EXPECT_EQ(options.password, std::nullopt);
        EXPECT_EQ(options.database, std::nullopt);
        EXPECT_EQ(options.tls, mysql::TlsMode::Preferred);
        EXPECT_EQ(options.engine, c.engine);
        EXPECT_EQ(options.statement_cache, 100u);
    }
    model::ConnConfig record;
    record.engine = model::Engine::MySql;
    // Unlike the ClickHouse endpoint, these options keep the blanks around the host, and an empty
    // user stays empty.
    record.host = " db.example ";
    record.port = 3310;
    record.username = "";
    record.password = "p";
    record.database = "shop";
    record.require_tls = true;
    auto options = mysql::mysql_connect_options(record, std::nullopt);
    EXPECT_EQ(options.host, " db.example ");
    EXPECT_EQ(options.user, "");
    EXPECT_EQ(options.password, "p");
    EXPECT_EQ(options.database, "shop");
    EXPECT_EQ(options.tls, mysql::TlsMode::Required);
    // The local end wins over both the host and the explicit port 3310.
    auto tunnelled = mysql::mysql_connect_options(record, LocalEnd{"127.0.0.1", 41000});
    EXPECT_EQ(tunnelled.host, "127.0.0.1");
    EXPECT_EQ(tunnelled.port, 41000);
}

} // namespace
} // namespace zeradeza_client::db
