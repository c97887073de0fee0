// What a run knows, statement by statement, of the transaction open on its
// session, so that it can say what giving the session back does to it: roll
// back changes, roll back nothing, or leave an XA transaction prepared.
//
// The witnesses are the session's own: the transaction flags of each reply,
// the statements that ran in the transaction, and the session's count of the
// rows it wrote (HeldConnection::change_count), read when the transaction
// opens and again at the end. No server-wide view is asked: InnoDB's
// INNODB_TRX, for one, is a cache that another session's read can leave
// stale. Where the witnesses cannot tell, the transaction may hold changes.
#pragma once

#include "db/connection/held_connection.hpp"
#include "sql/script/statement_kind.hpp"
#include "sql/script/transaction_step.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>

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
};

class TransactionWatch {
public:
    // Before `step`'s statement is sent: where the statement may add the
    // first change to a transaction (one open that nothing has changed yet,
    // or one the statement opens by itself with autocommit off), the
    // session's change count is read now, as the count the transaction
    // starts from.
    asio::awaitable<void> before(db::HeldConnection& held, sql::script::TransactionStatement step);
    // After the statement ended, with the session's flags up to date: its
    // kind, the rows it reported changed, and whether it succeeded.
    void after(const db::HeldConnection& held, const sql::script::TransactionStatement& step,
               sql::script::StatementKind kind, std::uint64_t affected, bool succeeded);
    // What giving the session back does to the transaction open on it now,
    // asking the session for its change count where the statements alone
    // cannot tell.
    asio::awaitable<LeftTransaction> left(db::HeldConnection& held);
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
    // Only statements that change no data ran in the open transaction.
    bool m_pristine = true;
    // A statement ran in it whose change is certain (rows reported changed)
    // or that the count does not see (DDL, which SQLite keeps in the
    // transaction, a PRAGMA, a statement of no known kind).
    bool m_changed_uncounted = false;
    // The change count when the open transaction began; nothing when it
    // was not read.
    std::optional<std::uint64_t> m_start_count;
    // The identifier of the XA transaction the script prepared, while it is.
    std::string m_prepared_xid;
};

} // namespace zeradeza_client::tools::query
