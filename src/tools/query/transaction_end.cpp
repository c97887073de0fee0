// The words a run gives on the transactions of its script.
#include "tools/query/transaction_end.hpp"

#include "sql/script/classify.hpp"

#include <fmt/format.h>

#include <string>

namespace zeradeza_client::tools::query {

namespace {

void add_line(db::RunError& error, std::string_view line) {
    error.detail += "\n";
    error.detail += line;
}

std::string still_prepared(const LeftTransaction& left) {
    return fmt::format(fmt::runtime(STILL_PREPARED), left.xid);
}

} // namespace

std::optional<db::RunError> ended_with(const LeftTransaction& left) {
    switch (left.kind) {
    case LeftTransaction::Kind::Nothing:
        return std::nullopt;
    case LeftTransaction::Kind::RolledBack:
    case LeftTransaction::Kind::RolledBackUnlessEnded:
        return db::run_failed(std::string(ENDED_IN_TRANSACTION));
    case LeftTransaction::Kind::Prepared:
        return db::run_failed(still_prepared(left));
    }
    return db::run_failed(std::string(ENDED_IN_TRANSACTION));
}

db::RunError with_left_transaction(db::RunError error, const LeftTransaction& left) {
    switch (left.kind) {
    case LeftTransaction::Kind::Nothing:
        break;
    case LeftTransaction::Kind::RolledBack:
        add_line(error, STOPPED_IN_TRANSACTION);
        break;
    case LeftTransaction::Kind::RolledBackUnlessEnded:
        add_line(error, STOPPED_PERHAPS_IN_TRANSACTION);
        break;
    case LeftTransaction::Kind::Prepared:
        add_line(error, still_prepared(left));
        break;
    }
    return error;
}

bool is_commit(std::string_view statement, const sql::Quoting& quoting) {
    const auto keyword = sql::script::first_keyword(statement, quoting);
    return keyword == "COMMIT" || (quoting.engine() == model::Engine::Sqlite && keyword == "END");
}

std::optional<db::RunError> refuse_commit(BeforeCommit before, const sql::Quoting& quoting) {
    switch (before) {
    case BeforeCommit::Nothing:
        return db::run_failed(std::string(NOTHING_TO_COMMIT_FIRST));
    case BeforeCommit::Autocommitted:
        if (quoting.engine() != model::Engine::Sqlite) return std::nullopt;
        return db::run_failed(std::string(NOTHING_TO_COMMIT_AUTOCOMMITTED));
    case BeforeCommit::EndedTransaction:
        if (quoting.engine() != model::Engine::Sqlite) return std::nullopt;
        return db::run_failed(std::string(NOTHING_TO_COMMIT_ENDED));
    }
    return db::run_failed(std::string(NOTHING_TO_COMMIT_FIRST));
}

} // namespace zeradeza_client::tools::query
