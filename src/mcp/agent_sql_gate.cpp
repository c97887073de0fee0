// The agent SQL gate: a raw-text check for executable comments, the
// statement count and kind, a token walk for denied functions and ClickHouse
// table functions, and a walk of the parsed statement for anything that
// writes in query position.
#include "mcp/agent_sql_gate.hpp"

#include "sql/ast.hpp"
#include "sql/parse_one_statement.hpp"
#include "sql/script/classify.hpp"
#include "sql/script/split.hpp"
#include "sql/tokenizer.hpp"
#include "support/ascii_case.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

namespace zeradeza_client::mcp {

namespace {

// Functions that read or write files and URLs, reach other servers, take
// locks, stall the server or move sequences, on every engine.
constexpr std::array<std::string_view, 32> DENIED_FUNCTIONS = {"load_file",
                                                               "get_lock",
                                                               "release_lock",
                                                               "release_all_locks",
                                                               "is_free_lock",
                                                               "benchmark",
                                                               "sleep",
                                                               "nextval",
                                                               "setval",
                                                               "sys_exec",
                                                               "sys_eval",
                                                               "url",
                                                               "urlcluster",
                                                               "s3",
                                                               "s3cluster",
                                                               "gcs",
                                                               "azureblobstorage",
                                                               "hdfs",
                                                               "file",
                                                               "remote",
                                                               "remotesecure",
                                                               "cluster",
                                                               "clusterallreplicas",
                                                               "mysql",
                                                               "postgresql",
                                                               "mongodb",
                                                               "redis",
                                                               "sqlite",
                                                               "jdbc",
                                                               "odbc",
                                                               "executable",
                                                               "input"};

// ClickHouse table functions that only make up data or read local tables.
constexpr std::array<std::string_view, 8> ALLOWED_TABLE_FUNCTIONS = {
    "numbers", "numbers_mt", "zeros", "zeros_mt", "generaterandom", "values", "null", "merge"};

constexpr std::array<std::string_view, 2> FROM_OPENERS = {"from", "join"};
constexpr std::array<std::string_view, 14> FROM_CLOSERS = {"where",   "group",    "order",    "limit",    "union",
                                                           "having",  "format",   "except",   "window",   "select",
                                                           "qualify", "prewhere", "settings", "intersect"};

template <std::size_t N> bool is_one_of(std::string_view word, const std::array<std::string_view, N>& words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::string with_only_reads(std::string_view detail) {
    return fmt::format("{} {}", ONLY_READS, detail);
}

std::string allowed_table_functions() {
    std::string list;
    for (auto name : ALLOWED_TABLE_FUNCTIONS) {
        if (!list.empty()) list += ", ";
        list += name;
    }
    return list;
}

bool is_keyword_at(const std::vector<sql::Token>& tokens, std::size_t at, std::string_view keyword) {
    return at < tokens.size() && tokens[at].is_keyword(keyword);
}

// FOR UPDATE, FOR SHARE or LOCK IN SHARE MODE starting at token `at`.
bool starts_locking_clause(const std::vector<sql::Token>& tokens, std::size_t at) {
    if (is_keyword_at(tokens, at, "FOR"))
        return is_keyword_at(tokens, at + 1, "UPDATE") || is_keyword_at(tokens, at + 1, "SHARE");
    return is_keyword_at(tokens, at, "LOCK") && is_keyword_at(tokens, at + 1, "IN") &&
           is_keyword_at(tokens, at + 2, "SHARE") && is_keyword_at(tokens, at + 3, "MODE");
}

// The function and table-function checks over the tokens, white space and
// comments dropped. A stack of flags tells whether the walk is inside a
// FROM list at each parenthesis depth.
[[nodiscard]] std::expected<void, std::string> check_tokens(model::Engine engine,
                                                            const std::vector<sql::Token>& tokens) {
    const bool clickhouse = engine == model::Engine::ClickHouse;
    std::vector<bool> in_from{false};
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const auto& token = tokens[i];
        if (token.kind == sql::TokenKind::Word) {
            const std::string word = support::ascii_lower(token.text);
            const bool called = i + 1 < tokens.size() && tokens[i + 1].is_symbol("(");
            if (called && is_one_of(word, DENIED_FUNCTIONS))
                return std::unexpected(fmt::format(
                    "{}() is not available to agents: it reaches outside the database or takes locks.", token.text));
            // The walk of the parsed statement sees locking clauses of the
            // statement's own queries only; one in a subquery locks rows all
            // the same.
            if (starts_locking_clause(tokens, i)) return std::unexpected(std::string(ONLY_READS));
            const bool was_in_from = in_from.back();
            if (token.quote == 0) {
                if (is_one_of(word, FROM_OPENERS)) in_from.back() = true;
                if (is_one_of(word, FROM_CLOSERS)) in_from.back() = false;
            }
            if (clickhouse && called && was_in_from && i > 0) {
                const auto& before = tokens[i - 1];
                const bool table_position = before.is_keyword("FROM") || before.is_keyword("JOIN") ||
                                            before.is_symbol(",") || before.is_symbol(".");
                if (table_position && !is_one_of(word, ALLOWED_TABLE_FUNCTIONS))
                    return std::unexpected(
                        fmt::format("The table function {}() is not available to agents. Allowed: {}.", token.text,
                                    allowed_table_functions()));
            }
        } else if (token.is_symbol("(")) {
            in_from.push_back(false);
        } else if (token.is_symbol(")")) {
            if (in_from.size() > 1) in_from.pop_back();
        }
    }
    return {};
}

bool query_is_read(const sql::Query& query);

// One query term, not a set operation.
bool set_term_is_read(const sql::SetExpr& body) {
    switch (body.kind) {
    case sql::SetExprKind::Select:
        return body.select && !body.select->into;
    case sql::SetExprKind::Query:
        return body.query && query_is_read(*body.query);
    case sql::SetExprKind::Values:
    case sql::SetExprKind::Table:
        return true;
    case sql::SetExprKind::SetOperation:
    case sql::SetExprKind::Statement:
        return false;
    }
    return false;
}

// The terms of a set operation are gone through in a loop: a chain of
// them (SELECT ... UNION SELECT ... UNION ...) leans left, one node per
// term, and a recursive walk would take a stack frame for each.
bool set_expr_is_read(const sql::SetExpr& body) {
    std::vector<const sql::SetExpr*> pending{&body};
    while (!pending.empty()) {
        const sql::SetExpr* term = pending.back();
        pending.pop_back();
        if (term->kind != sql::SetExprKind::SetOperation) {
            if (!set_term_is_read(*term)) return false;
            continue;
        }
        if (!term->left || !term->right) return false;
        // The left side last, so that the list stays short along a chain.
        pending.push_back(term->left.get());
        pending.push_back(term->right.get());
    }
    return true;
}

// A common table expression's query; ClickHouse's WITH <expression> AS name
// holds an expression, whose subqueries are not walked, like any other.
bool cte_is_read(const sql::Cte& cte) {
    return !cte.query || query_is_read(*cte.query);
}

bool query_is_read(const sql::Query& query) {
    if (!query.locks.empty()) return false;
    if (query.with && !std::all_of(query.with->ctes.begin(), query.with->ctes.end(), cte_is_read)) return false;
    return set_expr_is_read(query.body);
}

bool show_is_read(sql::ShowKind kind) {
    switch (kind) {
    case sql::ShowKind::Functions:
    case sql::ShowKind::Variable:
    case sql::ShowKind::Status:
    case sql::ShowKind::Variables:
    case sql::ShowKind::Create:
    case sql::ShowKind::Columns:
    case sql::ShowKind::Catalogs:
    case sql::ShowKind::Databases:
    case sql::ShowKind::Schemas:
    case sql::ShowKind::Charset:
    case sql::ShowKind::Objects:
    case sql::ShowKind::Tables:
    case sql::ShowKind::Views:
    case sql::ShowKind::Collation:
        return true;
    case sql::ShowKind::ProcessList:
    case sql::ShowKind::Other:
        return false;
    }
    return false;
}

bool statement_is_read(const sql::Statement& statement) {
    if (const auto* query = std::get_if<sql::Query>(&statement.node)) return query_is_read(*query);
    if (const auto* explain = std::get_if<sql::Explain>(&statement.node)) {
        // EXPLAIN of a statement is as safe as the statement (EXPLAIN
        // ANALYZE runs it); DESCRIBE of a table only reads the catalogue.
        if (explain->statement) return statement_is_read(*explain->statement);
        return true;
    }
    if (const auto* show = std::get_if<sql::Show>(&statement.node)) return show_is_read(show->kind);
    return false;
}

// The checks after the raw-text one, for the session reading `quoting`.
std::expected<void, std::string> check_as_read(const sql::Quoting& quoting, std::string_view sql) {
    const auto statements = sql::script::split_statements(sql, quoting);
    if (statements.size() != 1) return std::unexpected(fmt::format("{} This has {}.", ONLY_READS, statements.size()));
    const std::string& statement = statements.front();
    if (sql::script::classify_statement(statement, quoting) != sql::script::StatementKind::Read)
        return std::unexpected(std::string(ONLY_READS));

    const auto& dialect = sql::dialect_for(quoting);
    {
        // The tokens go before the parse, which cuts its own: a long
        // statement's would otherwise be held twice.
        auto tokens = sql::tokenize(dialect, statement, sql::Whitespace::Drop);
        if (!tokens) return std::unexpected(fmt::format("The statement could not be read: {}", tokens.error()));
        if (auto checked = check_tokens(quoting.engine(), tokens->tokens); !checked) return checked;
    }

    auto parsed = sql::parse_one_statement(dialect, statement + "\n");
    if (!parsed)
        return std::unexpected(with_only_reads(fmt::format("The statement could not be parsed: {}", parsed.error())));
    if (!statement_is_read(*parsed)) return std::unexpected(std::string(ONLY_READS));
    return {};
}

} // namespace

std::expected<void, std::string> check_agent_sql(const sql::SessionReading& reading, std::string_view sql) {
    // The raw text is searched, string literals and comments included: a
    // scanner that mistakes where a literal ends would otherwise let one
    // through.
    const std::string lowered = support::ascii_lower(sql);
    if (lowered.find("/*!") != std::string::npos || lowered.find("/*m!") != std::string::npos)
        return std::unexpected(std::string(EXECUTABLE_COMMENTS_REFUSED));

    // Only a text that passes every way the session may read it runs. The
    // readings of double quotes as strings come first, so a refusal by a
    // reading of them as names is one that only such a server gives, and the
    // agent is told how to write the text so that every server reads it alike.
    for (const auto& quoting : reading.possible(sql)) {
        auto passed = check_as_read(quoting, sql);
        if (passed) continue;
        if (quoting.double_quotes() == sql::DoubleQuotes::Names && model::is_mysql_wire(quoting.engine()))
            return std::unexpected(fmt::format("{} {}", passed.error(), READ_AS_NAMES));
        return passed;
    }
    return {};
}

} // namespace zeradeza_client::mcp
