// How the session that reads a statement reads its text: where string
// literals, quoted names, comments and executable comments begin and end.
// Every piece of the program that reads or writes SQL text for a user's
// database takes this value from the session (or open connection) that will
// run the text, so the scanners, the guards and the literal writers agree
// with the server on what is code and what is not.
#pragma once

#include "model/conn_config.hpp"
#include "support/unicode_encoding.hpp"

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

// Whether text in double quotes is a string literal (MySQL's default) or a
// quoted name, in which a backslash escapes nothing (a MySQL-protocol session
// whose sql_mode holds ANSI_QUOTES; SQLite and ClickHouse always).
enum class DoubleQuotes : std::uint8_t { Strings, Names };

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
    // mode they need (see loading_session_opening) and the engines whose
    // rules no setting changes (a SQLite file the program writes itself).
    static Quoting default_mode(model::Engine engine);
    // The rules of a session that reads backslashes as `backslashes` and
    // double quotes as `double_quotes`. Only the MySQL-protocol engines take
    // the choices: SQLite always reads a backslash plainly and ClickHouse
    // always as an escape, and both read double quotes as names.
    static Quoting for_session(model::Engine engine, Backslashes backslashes,
                               DoubleQuotes double_quotes = DoubleQuotes::Strings);
    // These rules, for a reader that holds its text in `text_encoding`:
    // only a SQLite file may hold another encoding than UTF-8, so on every
    // other engine the rules stay as they are.
    Quoting with_text_encoding(support::UnicodeEncoding text_encoding) const;

    model::Engine engine() const { return m_engine; }
    Backslashes backslashes() const { return m_backslashes; }
    DoubleQuotes double_quotes() const { return m_double_quotes; }
    // The encoding in which the reader takes the bytes of a text written as
    // bytes (a SQLite CAST(X'…' AS TEXT) is read in its file's encoding):
    // the file's on SQLite, UTF-8 unless the quoting was made for a file of
    // another (with_text_encoding); UTF-8 on every other engine, whose sessions
    // this program runs in UTF-8.
    support::UnicodeEncoding text_encoding() const { return m_text_encoding; }
    bool operator==(const Quoting&) const = default;

    // The lexical rule, per engine:
    // - MySQL protocol: '...' and "..." are strings, in which a backslash
    //   escapes the next character unless the session reads backslashes
    //   plainly; `...` is a name without escapes, and so is "..." where the
    //   session reads double quotes as names. "#" and "--" followed by a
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
    // Whether a block comment, an executable one included, opens at byte
    // `pos` and never closes, so that it runs to the end of `text`.
    bool opens_unclosed_comment(std::string_view text, std::size_t pos) const;
    // When an executable comment opens at byte `pos` (only the MySQL
    // protocol runs them): the position just after its opener and optional
    // version number, where its code begins. Otherwise `pos` itself.
    std::size_t executable_code(std::string_view text, std::size_t pos) const;

private:
    Quoting(model::Engine engine, Backslashes backslashes, DoubleQuotes double_quotes)
        : m_engine(engine), m_backslashes(backslashes), m_double_quotes(double_quotes) {}

    model::Engine m_engine;
    Backslashes m_backslashes;
    DoubleQuotes m_double_quotes;
    support::UnicodeEncoding m_text_encoding = support::UnicodeEncoding::Utf8;
};

// Whether MySQL and MariaDB read the "--" at byte `pos` as the opening of a
// comment: only when the end of the text, a blank or a control character
// follows, so that "1--1" stays arithmetic.
bool mysql_dashes_open_comment(std::string_view text, std::size_t pos);

// How the session that will run a text reads it, as far as that is known
// when a guard has to decide. On the MySQL protocol the server reports in
// every reply whether its session reads backslashes plainly, so the
// connection knows that once its first session has answered; nothing reports
// whether it reads double quotes as names (ANSI_QUOTES, set globally, for one
// account through init_connect, or by a script), so that stays open. SQLite
// and ClickHouse have one reading. A guard lets a text through only when every
// reading lets it through.
class SessionReading {
public:
    // Every rule known: the one reading `quoting`.
    static SessionReading known(Quoting quoting) {
        return SessionReading(quoting.engine(), quoting.backslashes(), quoting.double_quotes());
    }
    // Nothing known beyond the engine.
    static SessionReading unsettled(model::Engine engine) { return SessionReading(engine, std::nullopt, std::nullopt); }
    // A MySQL-protocol connection whose sessions read backslashes as
    // `backslashes`, double quotes either way.
    static SessionReading with_backslashes(model::Engine engine, Backslashes backslashes) {
        return SessionReading(engine, backslashes, std::nullopt);
    }

    model::Engine engine() const { return m_engine; }
    // The one reading, when there is only one.
    std::optional<Quoting> settled() const;
    // Every reading the session may give a text, the session's own first and
    // those that read double quotes as strings before the others.
    std::vector<Quoting> possible() const;
    // The readings of possible() that may read `text` differently from each
    // other: a reading of double quotes as names is left out where it ends
    // every quoted run of `text` where the same reading with double quotes
    // as strings does (no backslash escapes, or no backslash in `text`), so
    // a text without that ambiguity is read exactly as the strings reading
    // reads it.
    std::vector<Quoting> possible(std::string_view text) const;

private:
    SessionReading(model::Engine engine, std::optional<Backslashes> backslashes,
                   std::optional<DoubleQuotes> double_quotes)
        : m_engine(engine), m_backslashes(backslashes), m_double_quotes(double_quotes) {}

    model::Engine m_engine;
    std::optional<Backslashes> m_backslashes;
    std::optional<DoubleQuotes> m_double_quotes;
};

} // namespace zeradeza_client::sql
