// What a statement does to the transaction of the session that runs it, read
// from its words alone: the fixed forms that open, end, chain, mark or
// prepare a transaction, which change no data themselves. Plain comments
// may stand between the words, as the servers' lexers allow; an executable
// comment, whose content a MySQL-protocol server may run, makes the
// statement one of no fixed form. So does every other statement, MariaDB's
// BEGIN NOT ATOMIC block included: a runner takes those to change data.
#pragma once

#include "sql/quoting.hpp"
#include "sql/script/classify.hpp"

#include <cstdint>
#include <string_view>

namespace zeradeza_client::sql::script {

enum class TransactionStep : std::uint8_t {
    // Any other statement.
    None,
    // BEGIN (MySQL: BEGIN [WORK]; SQLite: BEGIN [DEFERRED | IMMEDIATE |
    // EXCLUSIVE] [TRANSACTION]) and START TRANSACTION with its
    // characteristics: ends the transaction open, if any, and opens one.
    Begin,
    // COMMIT and ROLLBACK, with WORK or TRANSACTION, [NO] RELEASE and AND NO
    // CHAIN; SQLite's END.
    Commit,
    Rollback,
    // COMMIT AND CHAIN, ROLLBACK AND CHAIN: end the transaction and open the
    // next, which holds nothing yet.
    CommitAndChain,
    RollbackAndChain,
    // SAVEPOINT, RELEASE [SAVEPOINT] and ROLLBACK TO [SAVEPOINT]: steps
    // within a transaction (on SQLite the first may open one and a RELEASE
    // may end it).
    Savepoint,
    // XA START or XA BEGIN, XA END, XA PREPARE, XA COMMIT, XA ROLLBACK and
    // XA RECOVER.
    XaStart,
    XaEnd,
    XaPrepare,
    XaCommit,
    XaRollback,
    XaRecover,
};

struct TransactionStatement {
    TransactionStep step = TransactionStep::None;
    // For the XA steps that name one: the transaction's identifier as
    // written ('x', or 'gtrid','bqual',1).
    std::string_view xid;
};

// The step `statement` takes, as the session reading it by `quoting` does.
TransactionStatement read_transaction_step(std::string_view statement, const Quoting& quoting);
// The same, from the statement's leading words as read_opening read them.
TransactionStatement read_transaction_step(const StatementOpening& opening, const Quoting& quoting);

// Whether the step changes no data: every step but None.
bool changes_no_data(TransactionStep step);

// Whether the step opens a transaction of its own when one is open after it
// (Begin, the chains, XaStart), so that what ran before belongs to another.
bool starts_new_transaction(TransactionStep step);

} // namespace zeradeza_client::sql::script
