// Following a script's transaction by the session's flags, its statements
// and its change count.
#include "tools/query/transaction_watch.hpp"

#include "sql/script/classify.hpp"

namespace zeradeza_client::tools::query {

namespace {

using sql::script::StatementKind;
using sql::script::TransactionStep;

bool is_open(std::optional<db::OpenTransaction> open) {
    return open.value_or(db::OpenTransaction::None) != db::OpenTransaction::None;
}

// A change the count does not show: SQLite keeps DDL and PRAGMA writes in
// the transaction without counting them, and a statement of no known kind
// (DO, EXECUTE, a PRAGMA) may do anything.
bool escapes_count(StatementKind kind) {
    return kind == StatementKind::Ddl || kind == StatementKind::Unknown;
}

} // namespace

StatementEnd failed_statement_end(const db::HeldConnection& held, std::string_view statement) {
    const auto quoting = held.quoting();
    if (!model::is_mysql_wire(quoting.engine())) return StatementEnd::FailedCounted;
    // A procedure's body, a prepared statement (which may call one) and a
    // compound statement (MariaDB's BEGIN NOT ATOMIC) run statements that
    // each stand alone, so those before the failing one stay.
    const auto keyword = sql::script::first_keyword(statement, quoting);
    if (keyword == "CALL" || keyword == "EXECUTE" || keyword == "BEGIN") return StatementEnd::FailedCounted;
    return StatementEnd::FailedUndone;
}

bool replies_show_no_change(const db::HeldConnection& held, std::string_view statement,
                            const std::vector<db::StatementResult>& replies) {
    if (auto writes = held.transaction_writes(); writes && !writes->transactional && !writes->non_transactional)
        return true;
    // An UPDATE that matched no row fired no trigger; only a function in its
    // words could have written elsewhere.
    if (replies.size() != 1 || replies.front().rows || !replies.front().matched) return false;
    const auto quoting = held.quoting();
    return *replies.front().matched == 0 && sql::script::first_keyword(statement, quoting) == "UPDATE" &&
           sql::script::names_no_function(statement, quoting);
}

bool TransactionWatch::wants_count(const db::HeldConnection& held, const sql::script::TransactionStatement& step) {
    m_open_before = held.open_transaction();
    m_count_before.reset();
    if (sql::script::changes_no_data(step.step)) return false;
    // While the transaction's changes are in doubt, the count is read before
    // each statement that may make one: after a statement that fails, the
    // count also holds the rows the engine undid, and only the count before
    // it tells what the transaction held. The count the transaction starts
    // from is read while it is known to hold nothing.
    if (!is_open(m_open_before)) return held.opens_transactions_implicitly();
    return !m_changed && (m_start_count ? !m_unchanged : m_unchanged);
}

void TransactionWatch::counted(std::optional<std::uint64_t> count) {
    m_count_before = count;
    if (!is_open(m_open_before)) return;
    if (!m_start_count) {
        m_start_count = m_count_before;
        return;
    }
    if (!m_count_before) return;
    // An earlier statement changed a row that the count shows now: the
    // transaction holds a change, and the count need not be read again. The
    // same count says it holds none.
    if (*m_count_before != *m_start_count) {
        m_changed = true;
    } else {
        m_unchanged = true;
    }
}

void TransactionWatch::after(const db::HeldConnection& held, const sql::script::TransactionStatement& step,
                             StatementKind kind, std::uint64_t affected, StatementEnd end, bool shown_unchanged) {
    m_failed_undone = false;
    if (!is_open(held.open_transaction())) {
        forget();
        return;
    }
    const bool succeeded = end == StatementEnd::Succeeded;
    const bool changes_nothing = sql::script::changes_no_data(step.step);
    // A statement that failed opened no transaction of its own (a second
    // BEGIN inside one): the one open before it goes on, with what it holds.
    if (!is_open(m_open_before) || (succeeded && sql::script::starts_new_transaction(step.step))) {
        forget();
        // A statement that opened the transaction by itself (autocommit
        // off) counts from the count read before it.
        if (!changes_nothing) m_start_count = m_count_before;
    }
    if (changes_nothing) {
        if (succeeded && step.step == TransactionStep::XaPrepare) m_prepared_xid = std::string(step.xid);
        return;
    }
    switch (end) {
    case StatementEnd::Succeeded:
        if (escapes_count(kind) || affected > 0 || !m_start_count) {
            m_changed = true;
            m_unchanged = false;
        } else if (!shown_unchanged) {
            m_unchanged = false;
        }
        break;
    case StatementEnd::FailedCounted:
        m_unchanged = false;
        if (!m_start_count) m_changed = true;
        break;
    case StatementEnd::FailedUndone:
        // What the transaction holds is what it held before the statement.
        m_failed_undone = true;
        break;
    }
}

std::optional<LeftTransaction> TransactionWatch::left_known(const db::HeldConnection& held) const {
    const auto open = held.open_transaction();
    if (!is_open(open)) return LeftTransaction{};
    if (!m_prepared_xid.empty()) return LeftTransaction{LeftTransaction::Kind::Prepared, m_prepared_xid};
    if (*open == db::OpenTransaction::Unwritten || m_unchanged) return LeftTransaction{};
    if (m_changed || !m_start_count) return LeftTransaction{LeftTransaction::Kind::RolledBack, {}};
    // The count now also holds the rows the failed statement tried; the one
    // read before it, equal to the start's, says the transaction held none.
    if (m_failed_undone) {
        if (m_count_before) return LeftTransaction{};
        return LeftTransaction{LeftTransaction::Kind::RolledBack, {}};
    }
    return std::nullopt;
}

LeftTransaction TransactionWatch::left_counted(std::optional<std::uint64_t> count) const {
    if (count && m_start_count && *count == *m_start_count) return {};
    return {LeftTransaction::Kind::RolledBack, {}};
}

LeftTransaction TransactionWatch::left_stopped(StatementKind kind) const {
    if (!is_open(m_open_before)) return {};
    if (!m_prepared_xid.empty()) return {LeftTransaction::Kind::Prepared, m_prepared_xid};
    if (*m_open_before == db::OpenTransaction::Unwritten || m_unchanged) return {};
    // A read cannot end a transaction; any other statement may.
    return {kind == StatementKind::Read ? LeftTransaction::Kind::RolledBack
                                        : LeftTransaction::Kind::RolledBackUnlessEnded,
            {}};
}

void TransactionWatch::forget() {
    m_unchanged = true;
    m_changed = false;
    m_start_count.reset();
    m_failed_undone = false;
    m_prepared_xid.clear();
}

} // namespace zeradeza_client::tools::query
