// The words a run gives on the transactions of its script.
#include "tools/query/transaction_end.hpp"

#include "sql/script/classify.hpp"
#include "support/ascii_case.hpp"
#include "support/unicode_text.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace zeradeza_client::tools::query {

namespace {

// The forms, in upper case with single blanks, of the statements that only
// open a transaction, as the MySQL-protocol engines and SQLite spell them.
constexpr std::array<std::string_view, 13> OPENING_FORMS = {
    "BEGIN",
    "BEGIN WORK",
    "BEGIN TRANSACTION",
    "BEGIN DEFERRED",
    "BEGIN DEFERRED TRANSACTION",
    "BEGIN IMMEDIATE",
    "BEGIN IMMEDIATE TRANSACTION",
    "BEGIN EXCLUSIVE",
    "BEGIN EXCLUSIVE TRANSACTION",
    "START TRANSACTION",
    "START TRANSACTION READ WRITE",
    "START TRANSACTION READ ONLY",
    "START TRANSACTION WITH CONSISTENT SNAPSHOT",
};

} // namespace

bool opens_transaction_only(std::string_view statement) {
    std::string words;
    for (const auto word : support::split_white_space(statement)) {
        // Letters only: a comment, a quote or any other sign makes it
        // another statement, which is taken to change data.
        if (!std::all_of(word.begin(), word.end(),
                         [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }))
            return false;
        if (!words.empty()) words += ' ';
        words += support::ascii_upper(word);
    }
    return std::find(OPENING_FORMS.begin(), OPENING_FORMS.end(), words) != OPENING_FORMS.end();
}

LeftTransaction left_by(std::optional<db::OpenTransaction> open, bool touched) {
    return open == db::OpenTransaction::MayHoldChanges && touched ? LeftTransaction::RolledBack
                                                                  : LeftTransaction::Nothing;
}

LeftTransaction left_by_stopped(std::optional<db::OpenTransaction> before, bool touched,
                                sql::script::StatementKind kind) {
    if (left_by(before, touched) == LeftTransaction::Nothing) return LeftTransaction::Nothing;
    return kind == sql::script::StatementKind::Read ? LeftTransaction::RolledBack
                                                    : LeftTransaction::RolledBackUnlessEnded;
}

db::RunError ended_in_transaction() {
    return db::run_failed(std::string(ENDED_IN_TRANSACTION));
}

db::RunError with_left_transaction(db::RunError error, LeftTransaction left) {
    switch (left) {
    case LeftTransaction::Nothing:
        break;
    case LeftTransaction::RolledBack:
        error.detail += "\n";
        error.detail += STOPPED_IN_TRANSACTION;
        break;
    case LeftTransaction::RolledBackUnlessEnded:
        error.detail += "\n";
        error.detail += STOPPED_PERHAPS_IN_TRANSACTION;
        break;
    }
    return error;
}

bool is_commit(std::string_view statement, const sql::Quoting& quoting) {
    const auto keyword = sql::script::first_keyword(statement, quoting);
    return keyword == "COMMIT" || (quoting.engine() == model::Engine::Sqlite && keyword == "END");
}

db::RunError nothing_to_commit(BeforeCommit before) {
    switch (before) {
    case BeforeCommit::Nothing:
        return db::run_failed(std::string(NOTHING_TO_COMMIT_FIRST));
    case BeforeCommit::Autocommitted:
        return db::run_failed(std::string(NOTHING_TO_COMMIT_AUTOCOMMITTED));
    case BeforeCommit::EndedTransaction:
        return db::run_failed(std::string(NOTHING_TO_COMMIT_ENDED));
    }
    return db::run_failed(std::string(NOTHING_TO_COMMIT_FIRST));
}

} // namespace zeradeza_client::tools::query
