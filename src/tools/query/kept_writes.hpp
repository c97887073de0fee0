// What a run's transaction wrote into tables whose engine cannot roll back
// (MyISAM, Aria, MEMORY, CSV on MariaDB), which keep each row as it is
// written, so that no answer says a change was rolled back that such a table
// kept: a script that ends with its transaction open, a failure, cancel or
// timeout inside one, and a ROLLBACK the server says could not undo
// everything.
//
// Whether such a write happened is the session's own word: each reply's
// transaction-state tracker (session_track_transaction_info = STATE) flags
// writes to non-transactional tables apart from transactional ones, though
// not those of a statement that failed partway, and a rollback's reply warns
// (1196) when it could not undo some. Which tables they were is read from the
// statements that ran while the flag was on, that a reply left in doubt, or
// that failed: the one table an INSERT, REPLACE, UPDATE or DELETE
// writes, resolved against the database selected when it ran, and its engine
// from the server's catalogue (INFORMATION_SCHEMA.TABLES and ENGINES, which
// says whether an engine has transactions), never from its name. A write no
// such table accounts for (a trigger's, a stored routine's, a view's, a
// multi-table statement's) is said to have gone into "a table that cannot
// roll back", with the statement that made it where the tracker shows which.
// Statements are only recorded, by their place in the script, while the
// flag is on or in doubt and when they failed; they are read and the
// catalogue asked only when a rollback is to be put in words, and where a run
// stops with a transaction that may hold such writes, the transaction is
// rolled back on the session at once so that the rollback's warning says
// whether any stayed.
#pragma once

#include "db/connection/held_connection.hpp"
#include "db/connection/open_conn.hpp"
#include "db/connection/run_error.hpp"
#include "db/engine/transaction_writes.hpp"
#include "sql/quoting.hpp"
#include "sql/script/transaction_step.hpp"
#include "tools/query/kept_tables.hpp"
#include "tools/query/transaction_watch.hpp"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::tools::query {

// The table one statement writes, as `quoting` reads it: the database (the
// one named, else `database`, the one selected when it ran) and the table,
// for an INSERT, REPLACE, single-table UPDATE or single-table DELETE that
// names a plain table; nothing for every other statement, for one whose
// executable comments may change what it writes, and for one that does not
// parse. A name of a view comes back like any other: the catalogue tells.
// Reads on a parser thread of its own, which it waits for.
struct WrittenTable {
    std::string database;
    std::string table;

    bool operator==(const WrittenTable&) const = default;
};
std::optional<WrittenTable> written_table(std::string_view statement, const sql::Quoting& quoting,
                                          std::string_view database);

class KeptWrites {
public:
    // After statement `number` of the script (counted from 1) ended as
    // `end`, with the session's flags up to date: follows the transaction
    // open on `held` and, while its tracker shows a write into a table that
    // cannot roll back or cannot say, records the statement. `statement` is
    // a view into the script, which outlives this.
    void after(const db::HeldConnection& held, std::size_t number, std::string_view statement,
               sql::script::TransactionStep step, StatementEnd end);

    // Whether the reply to the statement that just succeeded may say that a
    // rollback kept changes: `step` rolls back (ROLLBACK, ROLLBACK TO
    // SAVEPOINT, XA ROLLBACK, with AND CHAIN or not) and the MySQL-protocol
    // reply counted warnings. Asks the session nothing.
    static bool may_have_kept(const db::HeldConnection& held, sql::script::TransactionStep step);

    // The run's failure after statement `number`, `statement`, a rollback
    // that succeeded, when the server warned that it kept changes: the
    // warning's words, then (unless the rollback went back to a savepoint
    // and the transaction goes on, whose end says it) the tables that kept
    // them. Nothing when there was no such warning, or the warnings could
    // not be read. Called before `after` for the same statement, before
    // anything else is sent on `held`.
    asio::awaitable<std::optional<db::RunError>> rollback_warning(db::OpenConn conn, db::HeldConnection& held,
                                                                  std::size_t number, std::string_view statement,
                                                                  sql::script::TransactionStep step);

    // `left` with what tables that cannot roll back kept of the transaction
    // it says was rolled back (its `kept`); unchanged for any other ending.
    // `askable` is the held session when it can still be asked: where a
    // statement may have written into such a table, the transaction is
    // rolled back on it there and then, as giving the session back would,
    // and the rollback's warning says whether anything stayed; the catalogue
    // is read on it too. None after a cancel or a timeout: the catalogue is
    // read on another session of `conn`, and the last reply's tracker tells
    // what the transaction wrote.
    asio::awaitable<LeftTransaction> left(db::OpenConn conn, db::HeldConnection* askable, LeftTransaction left);

private:
    // A statement that may have written into a table that cannot roll back.
    struct Candidate {
        std::size_t number = 0;
        std::string_view statement;
        // How the session read it, and the database selected when it ran.
        sql::Quoting quoting;
        std::string database;
        // It failed, and may have written part of what it meant to before it
        // did, which the tracker does not report.
        bool failed = false;
    };

    void forget();
    // Rolls back the transaction open on `held`, as giving the session back
    // would, and answers whether the server warned that it kept changes;
    // nothing when the rollback or its warnings failed.
    static asio::awaitable<std::optional<bool>> roll_back(db::HeldConnection& held);
    // The tables the candidates wrote whose engine cannot roll back, read
    // from the catalogue on `askable` or, without it, on another session of
    // `conn`, and the write none of them accounts for.
    asio::awaitable<KeptTables> kept_tables(db::OpenConn conn, db::HeldConnection* askable, bool undone_elsewhere);

    std::vector<Candidate> m_candidates;
    // The tracker showed, after a statement, that the open transaction had
    // written into no table that cannot roll back (so far).
    bool m_clean = true;
    // The tracker, or a rollback's warning, showed such a write.
    bool m_seen = false;
    // The statement after which the tracker first showed such a write, when
    // it had shown none before it.
    std::optional<std::size_t> m_first_writer;
    // The tracker's report after the last statement, if it made one.
    std::optional<db::TransactionWrites> m_last;
};

} // namespace zeradeza_client::tools::query
