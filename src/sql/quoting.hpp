// How the session that reads a statement reads the quoted text in it. Every
// piece of the program that reads or writes SQL text for a user's database
// takes this value from the session (or open connection) that will run the
// text, so the scanners, the guards and the literal writers agree with the
// server on where a literal ends.
#pragma once

#include "model/conn_config.hpp"

#include <cstdint>

namespace zeradeza_client::sql {

// Whether a backslash inside a string literal starts an escape sequence
// (MySQL's default) or is an ordinary character (SQLite; a MySQL-protocol
// session whose sql_mode holds NO_BACKSLASH_ESCAPES).
enum class Backslashes : std::uint8_t { Escape, Plain };

// How the session that reads a statement reads the quoted text in it: the
// engine's identifier rules and its literal rules. A MySQL-protocol server
// can be set to read backslashes in literals as themselves (sql_mode
// NO_BACKSLASH_ESCAPES, globally or for one account), so the literal rules
// belong to a session, not to an engine: SQL sent to a database takes its
// Quoting from the open connection (`OpenConn::quoting`) or the held session
// (`HeldConnection::quoting`) that will run it. There is no conversion from
// a bare `Engine`, so every place that writes a literal says which reader it
// writes for.
//
// Where the rule is read: the server reports the mode in the status of every
// reply. An open connection's statements may run on any session of its pool
// and a preview is built before any session is taken, so the pool's first
// session settles the rule for the connection and the set-up of every later
// session, new or reset after a script, brings that session into line
// (mysql/shared_backslashes.hpp). A held session reads its own last reply,
// which also sees a statement of the job that changed the mode.
class Quoting {
public:
    // The rules a session of `engine` follows in the server's default mode.
    // For SQL that no open connection reads as written: files that state the
    // mode they need (see sql_mode_header) and the engines whose rules no
    // setting changes (a SQLite file the program writes itself).
    static Quoting default_mode(model::Engine engine);
    // The rules of a session that reads backslashes as `backslashes`. Only
    // the MySQL-protocol engines take the choice: SQLite always reads a
    // backslash plainly and ClickHouse always as an escape.
    static Quoting for_session(model::Engine engine, Backslashes backslashes);

    model::Engine engine() const { return m_engine; }
    Backslashes backslashes() const { return m_backslashes; }
    bool operator==(const Quoting&) const = default;

private:
    Quoting(model::Engine engine, Backslashes backslashes) : m_engine(engine), m_backslashes(backslashes) {}

    model::Engine m_engine;
    Backslashes m_backslashes;
};

} // namespace zeradeza_client::sql
