// What a run knows, statement by statement, of the transaction open on its
// session, so that it can say what giving the session back does to it: roll
// back changes, roll back nothing, or leave an XA transaction prepared.
//
// The witnesses are the session's own: the transaction flags of each reply,
// what a reply says its statement did (the rows it changed, the rows an
// UPDATE matched, the transaction-state tracker's report of what the
// transaction has written), the statements that ran in the transaction, and
// the session's count of the rows it wrote (HeldConnection::change_count),
// read when the transaction opens, before a statement where the replies
// before it left the transaction's changes in doubt, and at the end. No
// server-wide view is asked: InnoDB's INNODB_TRX, for one, is a cache that
// another session's read can leave stale. Where the witnesses cannot tell,
// the transaction may hold changes.
#pragma once

#include "db/connection/held_connection.hpp"
#include "sql/script/statement_kind.hpp"
#include "sql/script/transaction_step.hpp"
#include "tools/query/kept_tables.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::tools::query {

// What became of the transaction open when a script stopped.
struct LeftTransaction {
    enum class Kind : std::uint8_t {
        // None was open, or the one open changed nothing.
        Nothing,
        // One that may have held changes, rolled back with the session.
        RolledBack,
        // One that was open when a statement began that was stopped midway
        // and might have ended it first (a COMMIT, DDL that commits before
        // it runs).
        RolledBackUnlessEnded,
        // An XA transaction the script prepared, which outlasts the session.
        Prepared,
    };
    Kind kind = Kind::Nothing;
    // Prepared: the transaction's identifier as the script wrote it.
    std::string xid;
    // RolledBack and RolledBackUnlessEnded: the tables that kept what was
    // written into them all the same (see KeptWrites).
    KeptTables kept = {};
};

// How a statement ended, as far as the transaction open on its session is
// concerned. A statement that failed opens nothing and ends nothing of its
// own: whether a transaction is open after it, the engine's flags say.
enum class StatementEnd : std::uint8_t {
    Succeeded,
    // Failed, and its engine undid it whole, so it left nothing in the
    // transaction; the session's change count still counts what it tried.
    FailedUndone,
    // Failed, and may have kept part of what it did, which the change count
    // shows.
    FailedCounted,
};

// How `statement`, which failed on `held`, left the transaction. A
// MySQL-protocol server undoes a failed statement whole, but for one that
// runs statements of its own (a procedure call), and its change counters
// count every row a statement tried to write. SQLite may keep the rows a
// statement changed before it failed (ON CONFLICT FAIL), and counts exactly
// those.
StatementEnd failed_statement_end(const db::HeldConnection& held, std::string_view statement);

// Whether the replies of `statement`, which succeeded on `held`, show that
// it changed no row: the transaction-state tracker reports that the
// transaction has written to no table at all, or the statement is an UPDATE
// that calls no function by its words and whose reply says it matched no
// row (so that no trigger fired either).
bool replies_show_no_change(const db::HeldConnection& held, std::string_view statement,
                            const std::vector<db::StatementResult>& replies);

class TransactionWatch {
public:
    // Before `step`'s statement is sent: whether the session's change count
    // is to be read now, where the statement may change data in a
    // transaction whose changes are in doubt: the count the transaction
    // starts from (read before its first such statement, or before the
    // statement that opens it by itself with autocommit off), or the one that
    // tells what it held before a statement that then fails. A transaction
    // known to hold no change (nothing but statements whose replies showed
    // they changed nothing ran in it) or known to hold one needs no count.
    // What the count read then says goes to counted(); a statement for which
    // none is wanted goes on without.
    bool wants_count(const db::HeldConnection& held, const sql::script::TransactionStatement& step);
    // The count read before the statement, when wants_count asked for it
    // (nothing when the session could not say).
    void counted(std::optional<std::uint64_t> count);
    // After the statement ended, with the session's flags up to date: its
    // kind, the rows it reported changed, how it ended and, when it
    // succeeded, whether its replies showed it changed nothing
    // (replies_show_no_change).
    void after(const db::HeldConnection& held, const sql::script::TransactionStatement& step,
               sql::script::StatementKind kind, std::uint64_t affected, StatementEnd end, bool shown_unchanged = false);
    // What giving the session back does to the transaction open on it now,
    // where the statements alone tell; nothing when only the session's
    // change count can, which then goes to left_counted().
    std::optional<LeftTransaction> left_known(const db::HeldConnection& held) const;
    // The same, from the change count read at the end (nothing when the
    // session could not say).
    LeftTransaction left_counted(std::optional<std::uint64_t> count) const;
    // The same for a session whose statement of `kind` was stopped midway
    // (a cancel, a timeout), which cannot be asked anything: from what was
    // known before that statement. The stopped statement's own changes are
    // undone by its engine.
    LeftTransaction left_stopped(sql::script::StatementKind kind) const;

private:
    // Forgets the transaction that has ended.
    void forget();

    // The transaction open before the statement now running, as the reply
    // before it said.
    std::optional<db::OpenTransaction> m_open_before;
    // The change count read before the statement now running, if it was.
    std::optional<std::uint64_t> m_count_before;
    // The open transaction is known to hold no change: only statements that
    // change no data, or whose replies or the count showed they changed
    // nothing, ran in it. Before a statement, as the replies before it left it.
    bool m_unchanged = true;
    // The transaction holds a change that is certain (rows reported
    // changed, a count that moved), or a statement ran in it whose change
    // the count does not see (DDL, which SQLite keeps in the transaction, a
    // PRAGMA, a statement of no known kind).
    bool m_changed = false;
    // The change count when the open transaction began; nothing when it
    // was not read.
    std::optional<std::uint64_t> m_start_count;
    // The last statement failed and its engine undid it whole: what the
    // transaction holds is what it held before that statement, which the
    // count read before it tells.
    bool m_failed_undone = false;
    // The identifier of the XA transaction the script prepared, while it is.
    std::string m_prepared_xid;
};

} // namespace zeradeza_client::tools::query
