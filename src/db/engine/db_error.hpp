// The error value of both session drivers (MySQL protocol and SQLite) and
// the one mapping from it to the text a user reads.
#pragma once

#include <cstdint>
#include <string>

namespace zeradeza_client::db {

enum class DbErrorKind : std::uint8_t {
    // The client was set up in a way the server will not accept.
    Configuration,
    // The server (or SQLite) refused a statement or a login.
    Database,
    // The network failed: no route, refused, reset, lost.
    Io,
    // The TLS handshake or session failed.
    Tls,
    // No session became free, or none could be opened, within the acquire timeout.
    PoolTimeout,
    // The pool was closed; it hands out no more sessions.
    PoolClosed,
    // Anything else the client library reports.
    Other,
};

struct DbError {
    DbErrorKind kind = DbErrorKind::Other;
    // MySQL error number (the client's own from 2000 to 2999 and 5000 to
    // 5999, every other one the server's) or SQLite extended result code; 0
    // when there is none.
    std::uint32_t number = 0;
    // What "Server error {}: {}" shows: the SQLSTATE for the MySQL protocol,
    // the extended result code in decimal for SQLite.
    std::string code;
    // The server's, SQLite's or the client library's own message.
    std::string message;
    // A TCP connection refused, or made only when tried again, which the
    // pool retries until its deadline.
    bool retryable = false;
};

// The user's text for a driver error; see the categories in db_error.cpp.
std::string db_error_text(const DbError& error);

} // namespace zeradeza_client::db
