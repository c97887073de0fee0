/*
 * Maps a driver's DbError to the one text the user sees. The message is searched first, whatever
 * the kind, so the advice on the password plugin wins over any category. After that the kind picks
 * a prefix or a hint, and kinds without wording of their own fall back to the bare message.
 */
#include "db/engine/db_error.hpp"

#include <fmt/format.h>

namespace zeradeza_client::db {

std::string db_error_text(const DbError& error) {
    if (error.message.find("RSA auth backend disabled") != std::string::npos ||
        error.message.find("mysql-rsa") != std::string::npos) {
        return "This MySQL account uses caching_sha2_password, which needs an encrypted connection. Tick Require "
               "TLS, or switch the account to native passwords on the server: ALTER USER \u2026 IDENTIFIED WITH "
               "mysql_native_password BY '\u2026'";
    }
    switch (error.kind) {
    case DbErrorKind::Database:
        // These two show the numeric error; other refusals show `code`, so a MySQL syntax error
        // reads "Server error 42000: ...".
        if (error.number == 1045) return fmt::format("Authentication failed ({}): {}", error.number, error.message);
        if (error.number == 1049) return fmt::format("Unknown database ({}): {}", error.number, error.message);
        return fmt::format("Server error {}: {}", error.code, error.message);
    case DbErrorKind::Io:
        return fmt::format("Network error: {} \u2014 check host, port and firewall.", error.message);
    case DbErrorKind::Tls:
        return fmt::format("TLS error: {} \u2014 check certificate and TLS settings.", error.message);
    case DbErrorKind::PoolTimeout:
        return "Timed out connecting \u2014 is the server reachable at this host/port?";
    // These leave the switch, and their message is shown without a prefix.
    case DbErrorKind::Configuration:
    case DbErrorKind::PoolClosed:
    case DbErrorKind::Other:
        break;
    }
    // The drivers name their step when a failure brings no text; this is for
    // any other path, so that no failure reaches the user as an empty text.
    if (error.message.empty())
        return fmt::format("The database client failed with error {} and no message.", error.number);
    return error.message;
}

} // namespace zeradeza_client::db
