// How the session that reads a statement reads its text: where string
// literals, quoted names, comments and executable comments begin and end.
// Every piece of the program that reads or writes SQL text for a user's
// database takes this value from the session (or open connection) that will
// run the text, so the scanners, the guards and the literal writers agree
// with the server on what is code and what is not.
#pragma once

#include "model/conn_config.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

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

    // The lexical rule, per engine:
    // - MySQL protocol: '...' and "..." are strings, in which a backslash
    //   escapes the next character unless the session reads backslashes
    //   plainly; `...` is a name without escapes. "#" and "--" followed by a
    //   blank, a control character or the end open a comment to the end of
    //   the line; /* */ does not nest. /*! and /*M! open an executable
    //   comment, whose content the server runs as code.
    // - SQLite: '...' strings, "...", `...` and [...] names, no escapes; "--"
    //   opens a line comment (no blank needed); "#" is no comment; /* */ does
    //   not nest and may run to the end of the text.
    // - ClickHouse: '...' strings, "..." and `...` names, a backslash escapes
    //   in all three; "--" (no blank needed) and "#" open line comments;
    //   /* */. A "#" that an older server does not take for a comment makes
    //   it fail the statement, so reading one as a comment hides nothing.
    // In every quote a doubled closing character stands for itself.

    // When quoted text (a string literal or a quoted name) opens at byte
    // `pos`: the position just after its closing quote, or the end of `text`
    // when it never closes. Otherwise `pos` itself.
    std::size_t quoted_end(std::string_view text, std::size_t pos) const;
    // When a comment opens at byte `pos`: the position just after it, its
    // line feed or closing pair included, or the end of `text` when it never
    // ends. Otherwise `pos` itself. An executable comment counts as one
    // comment here, closed by the first "*/" outside the quoted text in it.
    std::size_t comment_end(std::string_view text, std::size_t pos) const;
    // When an executable comment opens at byte `pos` (only the MySQL
    // protocol runs them): the position just after its opener and optional
    // version number, where its code begins. Otherwise `pos` itself.
    std::size_t executable_code(std::string_view text, std::size_t pos) const;

private:
    Quoting(model::Engine engine, Backslashes backslashes) : m_engine(engine), m_backslashes(backslashes) {}

    model::Engine m_engine;
    Backslashes m_backslashes;
};

// Whether MySQL and MariaDB read the "--" at byte `pos` as the opening of a
// comment: only when the end of the text, a blank or a control character
// follows, so that "1--1" stays arithmetic.
bool mysql_dashes_open_comment(std::string_view text, std::size_t pos);

// How the session that will run a text reads it, as far as that is known
// when a guard has to decide: its Quoting once the connection's first
// session has answered, before that each reading its engine allows (both
// backslash readings on the MySQL protocol; SQLite and ClickHouse have one).
// A guard lets a text through only when every reading lets it through.
class SessionReading {
public:
    static SessionReading known(Quoting quoting) { return SessionReading(quoting.engine(), quoting.backslashes()); }
    static SessionReading unsettled(model::Engine engine) { return SessionReading(engine, std::nullopt); }

    model::Engine engine() const { return m_engine; }
    // The one reading, when there is only one.
    std::optional<Quoting> settled() const;
    // Every reading the session may give the text, the session's own first.
    std::vector<Quoting> possible() const;

private:
    SessionReading(model::Engine engine, std::optional<Backslashes> backslashes)
        : m_engine(engine), m_backslashes(backslashes) {}

    model::Engine m_engine;
    std::optional<Backslashes> m_backslashes;
};

} // namespace zeradeza_client::sql
