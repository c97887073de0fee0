// Following what a run's transaction wrote into tables that cannot roll
// back, and naming them from the catalogue.
#include "tools/query/kept_writes.hpp"

#include "db/connection/broker.hpp"
#include "db/connection/rollback_warning.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "sql/parse_one_statement.hpp"
#include "sql/parser_thread.hpp"
#include "sql/script/classify.hpp"
#include "support/ascii_case.hpp"
#include "support/blocking_job.hpp"
#include "tools/query/transaction_end.hpp"

#include <algorithm>
#include <map>
#include <utility>
#include <variant>

namespace zeradeza_client::tools::query {

using sql::script::TransactionStep;

// Named rather than anonymous: the listing's frame keeps these types, which a
// file compiled in one batch with others may only do for types with linkage;
// is_open is also a helper of another file of this folder.
namespace kept_detail {

bool is_open(std::optional<db::OpenTransaction> open) {
    return open.value_or(db::OpenTransaction::None) != db::OpenTransaction::None;
}

// The steps that end the transaction open and open none.
bool ends_transaction(TransactionStep step) {
    return step == TransactionStep::Commit || step == TransactionStep::Rollback || step == TransactionStep::XaCommit ||
           step == TransactionStep::XaRollback;
}

bool has_executable_comment(std::string_view statement) {
    const std::string lower = support::ascii_lower(statement);
    return lower.find("/*!") != std::string::npos || lower.find("/*m!") != std::string::npos;
}

// The verbs whose statements write one table this file can name.
bool names_its_table(std::string_view keyword) {
    return keyword == "INSERT" || keyword == "REPLACE" || keyword == "UPDATE" || keyword == "DELETE";
}

// The one plain table of a table clause without joins.
const sql::ObjectName* plain_table(const sql::TableWithJoins& clause) {
    if (!clause.joins.empty() || clause.relation.kind != sql::TableFactorKind::Table || clause.relation.has_args)
        return nullptr;
    return &clause.relation.name;
}

// The name of the one table `statement` writes, as written.
const sql::ObjectName* target_of(const sql::Statement& statement) {
    if (const auto* insert = std::get_if<sql::Insert>(&statement.node))
        return insert->table_function ? nullptr : &insert->table;
    if (const auto* update = std::get_if<sql::Update>(&statement.node))
        return update->from.empty() ? plain_table(update->table) : nullptr;
    if (const auto* remove = std::get_if<sql::Delete>(&statement.node)) {
        // DELETE t1 FROM ... names its targets by what may be aliases.
        if (!remove->tables.empty() || !remove->using_tables.empty() || remove->from.size() != 1) return nullptr;
        return plain_table(remove->from.front());
    }
    return nullptr;
}

std::optional<WrittenTable> parsed_written_table(std::string_view statement, const sql::Quoting& quoting,
                                                 std::string_view database) {
    auto parsed = sql::sql_parse_thread_body(quoting, std::string(statement));
    if (!parsed || parsed->size() != 1) return std::nullopt;
    const auto* name = target_of(parsed->front());
    if (name == nullptr) return std::nullopt;
    if (name->parts.size() == 1 && !database.empty()) return WrittenTable{std::string(database), name->parts[0].value};
    if (name->parts.size() == 2) return WrittenTable{name->parts[0].value, name->parts[1].value};
    return std::nullopt;
}

// Whether written_table may name a table for `statement`, by its words
// alone: what it could not name is not worth a parse.
bool may_name_table(std::string_view statement, const sql::Quoting& quoting) {
    return names_its_table(sql::script::first_keyword(statement, quoting)) && !has_executable_comment(statement);
}

using Targets = std::vector<std::optional<WrittenTable>>;

// One statement to read, with the rule and database it ran by.
struct Reading {
    std::string statement;
    sql::Quoting quoting;
    std::string database;
};

// The tables of many statements, read on one parser thread: the parser
// recurses, and a thread of its own with a large stack keeps deep nesting
// from taking down a thread of the runtime.
struct TargetsJob {
    std::vector<Reading> readings;
    std::expected<Targets, std::string> operator()() {
        return sql::run_parser_thread<Targets>(
            "kept-tables", sql::SQL_PARSE_STACK_BYTES, [this]() -> std::expected<Targets, std::string> {
                Targets targets;
                targets.reserve(readings.size());
                for (const auto& reading : readings)
                    targets.push_back(parsed_written_table(reading.statement, reading.quoting, reading.database));
                return targets;
            });
    }
};

// A table the catalogue lists, and whether its engine cannot roll back.
struct Listed {
    std::string database;
    std::string table;
    std::string engine;
    bool keeps = false;
};

// The statement that lists `tables` of `database` with their engines and
// whether the server's own list of engines gives them transactions.
std::string listing_sql(const sql::Quoting& quoting, const std::string& database,
                        const std::vector<std::string>& tables) {
    std::string names;
    for (const auto& table : tables) {
        if (!names.empty()) names += ", ";
        names += db::sql_literal(quoting, table);
    }
    return "SELECT t.TABLE_SCHEMA, t.TABLE_NAME, t.ENGINE, e.TRANSACTIONS FROM INFORMATION_SCHEMA.TABLES t LEFT JOIN "
           "INFORMATION_SCHEMA.ENGINES e ON e.ENGINE = t.ENGINE WHERE t.TABLE_SCHEMA = " +
           db::sql_literal(quoting, database) + " AND t.TABLE_NAME IN (" + names + ")";
}

// The most tables one listing names, so that its text stays small.
constexpr std::size_t LISTED_PER_QUERY = 100;

// The rows of a listing, on the held session when it can be asked, else on
// another session of the connection.
asio::awaitable<std::expected<model::QueryRows, std::string>>
list(const db::OpenConn& conn, db::HeldConnection* askable, std::string sql, std::size_t tables) {
    if (askable == nullptr) co_return co_await db::Broker::fetch(conn, std::move(sql));
    auto listing = askable->query_cancellable(std::move(sql), tables, nullptr);
    auto listed = co_await std::move(listing);
    if (!listed) co_return std::unexpected(db::run_error_text(listed.error()));
    co_return std::move(*listed);
}

// The catalogue's row for `target` among `listed`: the one of the same
// names, else the only one whose names differ from them in letter case alone
// (the server may fold names, lower_case_table_names).
const Listed* find_listed(const std::vector<Listed>& listed, const WrittenTable& target) {
    const Listed* folded = nullptr;
    std::size_t matches = 0;
    for (const auto& row : listed) {
        if (row.database == target.database && row.table == target.table) return &row;
        if (support::ascii_iequals(row.database, target.database) && support::ascii_iequals(row.table, target.table)) {
            folded = &row;
            ++matches;
        }
    }
    return matches == 1 ? folded : nullptr;
}

} // namespace kept_detail

std::optional<WrittenTable> written_table(std::string_view statement, const sql::Quoting& quoting,
                                          std::string_view database) {
    if (!kept_detail::may_name_table(statement, quoting)) return std::nullopt;
    auto parsed = sql::run_parser_thread<std::optional<WrittenTable>>(
        "kept-tables", sql::SQL_PARSE_STACK_BYTES, [&]() -> std::expected<std::optional<WrittenTable>, std::string> {
            return kept_detail::parsed_written_table(statement, quoting, database);
        });
    return parsed ? std::move(*parsed) : std::nullopt;
}

void KeptWrites::after(const db::HeldConnection& held, std::size_t number, std::string_view statement,
                       TransactionStep step, StatementEnd end) {
    // Only a MySQL-protocol engine has tables that cannot roll back.
    const auto* mysql = std::get_if<db::HeldConnection::MySql>(&held.held());
    if (mysql == nullptr) return;
    const bool succeeded = end == StatementEnd::Succeeded;
    // A statement that failed opened and ended no transaction of its own.
    if (succeeded && (sql::script::starts_new_transaction(step) || kept_detail::ends_transaction(step))) forget();
    // With autocommit off, what a statement writes into such a table is part
    // of the transaction the next write that can roll back opens, though the
    // server reports none open until then.
    if (!kept_detail::is_open(held.open_transaction()) && !held.opens_transactions_implicitly()) {
        forget();
        return;
    }
    const auto writes = held.transaction_writes();
    m_last = writes;
    if (sql::script::changes_no_data(step)) return;
    // The tracker does not see what a statement that failed wrote before it
    // failed, which such a table keeps: a failed statement stays in doubt.
    if (succeeded) {
        if (writes && !writes->non_transactional) {
            // Nothing the statements that succeeded wrote went into such a
            // table, so those left in doubt before wrote none either.
            std::erase_if(m_candidates, [](const Candidate& candidate) { return !candidate.failed; });
            m_clean = true;
            m_seen = false;
            m_first_writer.reset();
            return;
        }
        if (writes) {
            if (m_clean && !m_first_writer) m_first_writer = number;
            m_seen = true;
        }
        m_clean = false;
    }
    m_candidates.push_back(
        Candidate{number, statement, held.quoting(), std::string(mysql->session->database()), !succeeded});
}

bool KeptWrites::may_have_kept(const db::HeldConnection& held, TransactionStep step) {
    switch (step) {
    case TransactionStep::Rollback:
    case TransactionStep::RollbackAndChain:
    case TransactionStep::Savepoint:
    case TransactionStep::XaRollback:
        break;
    default:
        return false;
    }
    const auto* mysql = std::get_if<db::HeldConnection::MySql>(&held.held());
    return mysql != nullptr && mysql->session->warning_count() > 0;
}

asio::awaitable<std::optional<db::RunError>> KeptWrites::rollback_warning(db::OpenConn conn, db::HeldConnection& held,
                                                                          std::size_t number,
                                                                          std::string_view statement,
                                                                          TransactionStep step) {
    const auto* mysql = std::get_if<db::HeldConnection::MySql>(&held.held());
    if (mysql == nullptr) co_return std::nullopt;
    auto reading = db::rollback_warning(*mysql->session);
    auto warning = co_await std::move(reading);
    if (!warning || !*warning) co_return std::nullopt;
    m_seen = true;
    KeptTables kept;
    // ROLLBACK TO SAVEPOINT leaves the transaction open, and the words on it
    // when the run gives the session back name what its tables kept.
    const bool goes_on = step == TransactionStep::Savepoint && kept_detail::is_open(held.open_transaction());
    if (!goes_on) {
        auto naming = kept_tables(std::move(conn), &held, !m_last || m_last->transactional);
        kept = co_await std::move(naming);
    }
    co_return rollback_kept_changes(number, statement, (*warning)->message, (*warning)->code, kept);
}

asio::awaitable<LeftTransaction> KeptWrites::left(db::OpenConn conn, db::HeldConnection* askable,
                                                  LeftTransaction left) {
    if (left.kind != LeftTransaction::Kind::RolledBack && left.kind != LeftTransaction::Kind::RolledBackUnlessEnded)
        co_return left;
    // No statement of the transaction may have written into such a table.
    if (m_candidates.empty()) co_return left;
    auto writes = askable != nullptr ? askable->transaction_writes() : m_last;
    const bool undone_elsewhere = !writes || writes->transactional;
    const bool failed_in_doubt = std::any_of(m_candidates.begin(), m_candidates.end(),
                                             [](const Candidate& candidate) { return candidate.failed; });
    std::optional<bool> warned;
    if (askable != nullptr) {
        auto rolling_back = roll_back(*askable);
        warned = co_await std::move(rolling_back);
    }
    if (warned == false) co_return left;
    if (warned == true) {
        m_seen = true;
    } else if (writes && !writes->non_transactional && !failed_in_doubt) {
        co_return left;
    }
    auto naming = kept_tables(std::move(conn), askable, undone_elsewhere);
    left.kept = co_await std::move(naming);
    co_return left;
}

asio::awaitable<std::optional<bool>> KeptWrites::roll_back(db::HeldConnection& held) {
    const auto* mysql = std::get_if<db::HeldConnection::MySql>(&held.held());
    if (mysql == nullptr) co_return std::nullopt;
    auto rolling_back = held.execute("ROLLBACK");
    if (!co_await std::move(rolling_back)) co_return std::nullopt;
    auto reading = db::rollback_warning(*mysql->session);
    auto warning = co_await std::move(reading);
    if (!warning) co_return std::nullopt;
    co_return warning->has_value();
}

void KeptWrites::forget() {
    m_candidates.clear();
    m_clean = true;
    m_seen = false;
    m_first_writer.reset();
}

asio::awaitable<KeptTables> KeptWrites::kept_tables(db::OpenConn conn, db::HeldConnection* askable,
                                                    bool undone_elsewhere) {
    KeptTables kept;
    kept.undone_elsewhere = undone_elsewhere;

    // The tables the candidates name, read off the runtime's threads.
    kept_detail::TargetsJob job;
    std::vector<std::size_t> read_from;
    for (std::size_t i = 0; i < m_candidates.size(); ++i) {
        const auto& candidate = m_candidates[i];
        if (!kept_detail::may_name_table(candidate.statement, candidate.quoting)) continue;
        job.readings.push_back(
            kept_detail::Reading{std::string(candidate.statement), candidate.quoting, candidate.database});
        read_from.push_back(i);
    }
    kept_detail::Targets targets(m_candidates.size());
    if (!job.readings.empty()) {
        auto reading = support::run_blocking_job(std::move(job));
        auto read = co_await std::move(reading);
        if (read) {
            for (std::size_t i = 0; i < read_from.size() && i < read->size(); ++i)
                targets[read_from[i]] = std::move((*read)[i]);
        }
    }

    // Their engines, one listing per database.
    std::map<std::string, std::vector<std::string>> wanted;
    for (const auto& target : targets) {
        if (!target) continue;
        auto& tables = wanted[target->database];
        if (std::find(tables.begin(), tables.end(), target->table) == tables.end()) tables.push_back(target->table);
    }
    const auto quoting = askable != nullptr ? askable->quoting() : conn.quoting();
    std::vector<kept_detail::Listed> listed;
    for (const auto& [database, tables] : wanted) {
        for (std::size_t from = 0; from < tables.size(); from += kept_detail::LISTED_PER_QUERY) {
            const std::vector<std::string> part(
                tables.begin() + static_cast<std::ptrdiff_t>(from),
                tables.begin() +
                    static_cast<std::ptrdiff_t>(std::min(tables.size(), from + kept_detail::LISTED_PER_QUERY)));
            auto listing =
                kept_detail::list(conn, askable, kept_detail::listing_sql(quoting, database, part), part.size() * 2);
            auto rows = co_await std::move(listing);
            // A catalogue that cannot say leaves these tables unnamed.
            if (!rows) continue;
            for (const auto& row : rows->rows) {
                auto schema = db::cell_value(row, 0);
                auto table = db::cell_value(row, 1);
                auto engine = db::cell_value(row, 2);
                if (!schema || !table) continue;
                // A view has no engine; only the server's own "YES" promises
                // that a rollback undoes the table.
                const bool keeps = engine && !engine->empty() && db::cell_value(row, 3) != "YES";
                listed.push_back(
                    kept_detail::Listed{std::move(*schema), std::move(*table), engine.value_or(std::string()), keeps});
            }
        }
    }

    // The tables that kept what was written, in the order of the first
    // statement that wrote each.
    std::optional<bool> first_writer_named;
    for (std::size_t i = 0; i < m_candidates.size(); ++i) {
        const kept_detail::Listed* table = targets[i] ? kept_detail::find_listed(listed, *targets[i]) : nullptr;
        const bool named = table != nullptr && table->keeps;
        if (m_first_writer && m_candidates[i].number == *m_first_writer) first_writer_named = named;
        if (!named) continue;
        const auto name = db::qualified_name(conn.config.engine, table->database, table->table);
        auto entry = std::find_if(kept.tables.begin(), kept.tables.end(),
                                  [&](const KeptTableWrites& writes) { return writes.name == name; });
        if (entry == kept.tables.end()) {
            kept.tables.push_back(KeptTableWrites{name, table->engine, {}});
            entry = kept.tables.end() - 1;
        }
        if (entry->statements.empty() || entry->statements.back() != m_candidates[i].number)
            entry->statements.push_back(m_candidates[i].number);
    }
    // The statement the tracker saw write into such a table, where no table
    // named accounts for it; where the tracker cannot say which did, a write
    // it saw and no table named.
    if (m_first_writer && first_writer_named != true) {
        kept.unnamed = *m_first_writer;
    } else if (!m_first_writer && m_seen && kept.tables.empty()) {
        // Every statement that may have written is a candidate, so a single
        // one is the one that did.
        kept.unnamed = m_candidates.size() == 1 ? m_candidates.front().number : 0;
    }
    co_return kept;
}

} // namespace zeradeza_client::tools::query
