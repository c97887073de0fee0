// The words a run gives on the transactions of its script.
#include "tools/query/transaction_end.hpp"

#include "sql/script/classify.hpp"
#include "support/unicode_text.hpp"

#include <fmt/format.h>

#include <string>

namespace zeradeza_client::tools::query {

namespace {

void add_line(db::RunError& error, std::string_view line) {
    error.detail += "\n";
    error.detail += line;
}

// The statements a line lists by place before it only counts the rest.
constexpr std::size_t LISTED_STATEMENTS = 5;
// The most characters of a statement a failure quotes.
constexpr std::size_t QUOTED_STATEMENT = 80;

// The format is only checked as it runs, so a placeholder without an argument would throw here
// instead of failing the build. The one argument fills each {0} of the text.
std::string still_prepared(const LeftTransaction& left) {
    return fmt::format(fmt::runtime(STILL_PREPARED), left.xid);
}

// The words on a transaction rolled back as the run ended: what was undone,
// then what tables that cannot roll back kept.
std::string ended_rolled_back(const KeptTables& kept) {
    // Nothing kept leaves the plain sentence. Otherwise undone_elsewhere picks between "except for
    // its changes" and "changed only" such tables; kept_lines starts with its own line break, so
    // none is added between them.
    if (kept.empty()) return std::string(ENDED_IN_TRANSACTION);
    return std::string(kept.undone_elsewhere ? ENDED_IN_TRANSACTION_KEPT_PART : ENDED_IN_TRANSACTION_KEPT_ALL) +
           kept_lines(kept);
}

std::string stopped_rolled_back(const KeptTables& kept) {
    if (kept.empty()) return std::string(STOPPED_IN_TRANSACTION);
    return std::string(kept.undone_elsewhere ? STOPPED_IN_TRANSACTION_KEPT_PART : STOPPED_IN_TRANSACTION_KEPT_ALL) +
           kept_lines(kept);
}

// One sentence serves here whether or not anything was undone elsewhere, so undone_elsewhere is
// not looked at.
std::string stopped_perhaps_rolled_back(const KeptTables& kept) {
    if (kept.empty()) return std::string(STOPPED_PERHAPS_IN_TRANSACTION);
    return std::string(STOPPED_PERHAPS_IN_TRANSACTION_KEPT) + kept_lines(kept);
}

// `statement` as a failure quotes it: without the blanks around it, and
// cut after QUOTED_STATEMENT characters.
std::string quoted_statement(std::string_view statement) {
    // Trimming comes first so that leading blanks do not use up the 80 characters, and the sizes
    // compared are those of the trimmed text: a statement of exactly 80 characters is quoted
    // whole, one of 81 loses its last and gains the ellipsis.
    const auto trimmed = support::trim_white_space(statement);
    const auto shown = support::first_scalars(trimmed, QUOTED_STATEMENT);
    return shown.size() < trimmed.size() ? std::string(shown) + "…" : std::string(shown);
}

} // namespace

// Needs at least one number: for an empty list the unsigned size() - 1 would wrap around and the
// loop would read past the end.
std::string kept_statements_phrase(const std::vector<std::size_t>& statements) {
    if (statements.size() == 1) return fmt::format("statement {}", statements.front());
    std::string phrase = "statements";
    // Up to five numbers, all but the last are listed and the last follows "and". With six, five
    // are listed and the sixth is still named, since 5 is not below 6 - 1; with seven, 5 is below
    // 6 and the phrase ends in "and 2 more".
    const std::size_t listed = statements.size() <= LISTED_STATEMENTS ? statements.size() - 1 : LISTED_STATEMENTS;
    for (std::size_t i = 0; i < listed; ++i)
        phrase += fmt::format("{} {}", i == 0 ? "" : ",", statements[i]);
    if (listed < statements.size() - 1) return phrase + fmt::format(" and {} more", statements.size() - listed);
    return phrase + fmt::format(" and {}", statements.back());
}

std::string kept_lines(const KeptTables& kept) {
    std::string lines;
    for (const auto& table : kept.tables)
        lines += "\n" + fmt::format(fmt::runtime(KEPT_IN_TABLE), table.name, table.engine,
                                    kept_statements_phrase(table.statements));
    // Statements are counted from 1, which leaves 0 free to mean a write whose statement is not
    // known; an empty value means there is no such write to tell of.
    if (kept.unnamed) {
        lines += "\n";
        lines += *kept.unnamed == 0 ? std::string(KEPT_IN_UNKNOWN_TABLE)
                                    : fmt::format(fmt::runtime(KEPT_BY_STATEMENT_IN_UNKNOWN_TABLE), *kept.unnamed);
    }
    return lines;
}

db::RunError rollback_kept_changes(std::size_t number, std::string_view statement, std::string_view message,
                                   std::string_view code, const KeptTables& kept) {
    // The statement and the warning go in as arguments, so braces in them are printed as they are
    // and not read as placeholders.
    return db::run_failed(
        fmt::format(fmt::runtime(ROLLBACK_KEPT_CHANGES), number, quoted_statement(statement), message, code) +
        kept_lines(kept));
}

std::optional<db::RunError> ended_with(const LeftTransaction& left) {
    switch (left.kind) {
    case LeftTransaction::Kind::Nothing:
        return std::nullopt;
    case LeftTransaction::Kind::RolledBack:
    // Both rolled-back kinds get the same words here; only with_left_transaction tells them apart.
    case LeftTransaction::Kind::RolledBackUnlessEnded:
        return db::run_failed(ended_rolled_back(left.kept));
    case LeftTransaction::Kind::Prepared:
        return db::run_failed(still_prepared(left));
    }
    // The switch has no default, which lets a compiler warn of a kind it does not handle. A value
    // outside the enum ends here and is reported as rolled back, not passed off as success.
    return db::run_failed(std::string(ENDED_IN_TRANSACTION));
}

db::RunError with_left_transaction(db::RunError error, const LeftTransaction& left) {
    switch (left.kind) {
    case LeftTransaction::Kind::Nothing:
        break;
    case LeftTransaction::Kind::RolledBack:
        add_line(error, stopped_rolled_back(left.kept));
        break;
    case LeftTransaction::Kind::RolledBackUnlessEnded:
        add_line(error, stopped_perhaps_rolled_back(left.kept));
        break;
    case LeftTransaction::Kind::Prepared:
        add_line(error, still_prepared(left));
        break;
    }
    return error;
}

bool is_commit(std::string_view statement, const sql::Quoting& quoting) {
    return is_commit(sql::script::read_opening(statement, quoting), quoting);
}

bool is_commit(const sql::script::StatementOpening& statement, const sql::Quoting& quoting) {
    const auto& keyword = statement.keyword;
    // The comparison is exact, so it relies on the keyword arriving in upper case. Nothing after
    // the keyword is looked at: COMMIT AND CHAIN counts as well.
    return keyword == "COMMIT" || (quoting.engine() == model::Engine::Sqlite && keyword == "END");
}

std::optional<db::RunError> refuse_commit(BeforeCommit before, const sql::Quoting& quoting) {
    switch (before) {
    case BeforeCommit::Nothing:
        return db::run_failed(std::string(NOTHING_TO_COMMIT_FIRST));
    case BeforeCommit::Autocommitted:
        // Nothing returned means the COMMIT may be sent. For a script of one UPDATE and a COMMIT
        // outside a transaction, SQLite gets the refusal below, while any other engine is sent the
        // COMMIT.
        if (quoting.engine() != model::Engine::Sqlite) return std::nullopt;
        return db::run_failed(std::string(NOTHING_TO_COMMIT_AUTOCOMMITTED));
    case BeforeCommit::EndedTransaction:
        if (quoting.engine() != model::Engine::Sqlite) return std::nullopt;
        return db::run_failed(std::string(NOTHING_TO_COMMIT_ENDED));
    }
    return db::run_failed(std::string(NOTHING_TO_COMMIT_FIRST));
}

} // namespace zeradeza_client::tools::query
