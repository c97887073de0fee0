// Following a script's transaction by the session's flags, its statements
// and its change count.
#include "tools/query/transaction_watch.hpp"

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

asio::awaitable<void> TransactionWatch::before(db::HeldConnection& held, sql::script::TransactionStatement step) {
    m_open_before = held.open_transaction();
    m_count_before.reset();
    if (sql::script::changes_no_data(step.step)) co_return;
    const bool open = is_open(m_open_before);
    // Once a change is in, or one the count cannot show, the count at the
    // start is either read already or of no more use.
    const bool wanted = open ? m_pristine && !m_start_count : held.opens_transactions_implicitly();
    if (!wanted) co_return;
    auto reading = held.change_count();
    m_count_before = co_await std::move(reading);
    if (open) m_start_count = m_count_before;
}

void TransactionWatch::after(const db::HeldConnection& held, const sql::script::TransactionStatement& step,
                             StatementKind kind, std::uint64_t affected, bool succeeded) {
    if (!is_open(held.open_transaction())) {
        forget();
        return;
    }
    const bool changes_nothing = sql::script::changes_no_data(step.step);
    if (!is_open(m_open_before) || sql::script::starts_new_transaction(step.step)) {
        forget();
        // A statement that opened the transaction by itself (autocommit
        // off) counts from the count read before it.
        if (!changes_nothing) m_start_count = m_count_before;
    }
    if (!changes_nothing) {
        m_pristine = false;
        if (escapes_count(kind) || affected > 0 || !m_start_count) m_changed_uncounted = true;
    }
    if (succeeded && step.step == TransactionStep::XaPrepare) m_prepared_xid = std::string(step.xid);
}

asio::awaitable<LeftTransaction> TransactionWatch::left(db::HeldConnection& held) {
    const auto open = held.open_transaction();
    if (!is_open(open)) co_return LeftTransaction{};
    if (!m_prepared_xid.empty()) co_return LeftTransaction{LeftTransaction::Kind::Prepared, m_prepared_xid};
    if (*open == db::OpenTransaction::Unwritten || m_pristine) co_return LeftTransaction{};
    if (m_changed_uncounted || !m_start_count) co_return LeftTransaction{LeftTransaction::Kind::RolledBack, {}};
    auto reading = held.change_count();
    const auto now = co_await std::move(reading);
    if (now && *now == *m_start_count) co_return LeftTransaction{};
    co_return LeftTransaction{LeftTransaction::Kind::RolledBack, {}};
}

LeftTransaction TransactionWatch::left_stopped(StatementKind kind) const {
    if (!is_open(m_open_before)) return {};
    if (!m_prepared_xid.empty()) return {LeftTransaction::Kind::Prepared, m_prepared_xid};
    if (*m_open_before == db::OpenTransaction::Unwritten || m_pristine) return {};
    // A read cannot end a transaction; any other statement may.
    return {kind == StatementKind::Read ? LeftTransaction::Kind::RolledBack
                                        : LeftTransaction::Kind::RolledBackUnlessEnded,
            {}};
}

void TransactionWatch::forget() {
    m_pristine = true;
    m_changed_uncounted = false;
    m_start_count.reset();
    m_prepared_xid.clear();
}

} // namespace zeradeza_client::tools::query
