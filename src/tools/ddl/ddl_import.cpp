/*
 * Reads a pasted schema dump into an ER model. One function parses the text under a single
 * dialect, feeding each statement to the working model and resolving that model once the text
 * ends. Another checks the size and blankness first, then runs it for the named dialect or
 * compares the results of several. The last does the same work on a thread with its own stack
 * size. Each attempt starts from a new parser and model, so nothing carries over between dialects.
 */
#include "tools/ddl/ddl_import.hpp"

#include "sql/parser.hpp"
#include "sql/parser_thread.hpp"
#include "support/unicode_text.hpp"
#include "tools/ddl/ddl_model.hpp"

#include <fmt/format.h>

#include <optional>
#include <utility>

namespace zeradeza_client::tools::ddl {

namespace {

// Whether `candidate` reads the text better than `best`: more tables, or as
// many with fewer statements skipped.
bool better(const DdlDiagram& candidate, const DdlDiagram& best) {
    // For example, 5 tables with 3 skipped beat 4 tables with 1 skipped, and at 5 tables each, 1
    // skipped beats 3. An exact tie is not better, which keeps the earlier dialect.
    auto tables = candidate.model.tables.size();
    auto best_tables = best.model.tables.size();
    return tables > best_tables || (tables == best_tables && candidate.skipped < best.skipped);
}

} // namespace

std::expected<DdlDiagram, std::string> ddl_to_model(std::string_view dialect, std::string_view sql) {
    auto profile = sql::dialect_by_name(support::to_lower_unicode(dialect));
    if (!profile) return std::unexpected(fmt::format("Unknown dialect: {}", dialect));
    sql::Parser parser(*profile, sql);

    DdlModel model;
    DdlDiagram out;
    while (true) {
        parser.skip_semicolons();
        if (parser.at_end()) break;
        auto statement = parser.parse_statement();
        if (statement) {
            ddl_apply_statement(model, *statement);
        } else {
            if (!out.first_error) out.first_error = fmt::format("sql parser error: {}", statement.error().message);
            ++out.skipped;
            // Resume after the next semicolon.
            while (!parser.at_end()) {
                // Tested before the token is skipped, since skipping moves past the semicolon that
                // ends the bad statement.
                bool semicolon = parser.at_semicolon();
                parser.skip_token();
                if (semicolon) break;
            }
        }
        // Counts failed statements too: three statements with a bad second one give 3 here and 1
        // skipped.
        ++out.statements;
    }
    // The loop read the whole text, so a fault anywhere in it is known.
    if (!parser.read_failure().empty())
        return std::unexpected(fmt::format("The SQL could not be read: {}", parser.read_failure()));
    out.model = ddl_finish(std::move(model));
    out.dialect = std::string(dialect);
    return out;
}

std::expected<DdlDiagram, std::string> parse_pasted_ddl(std::string_view dialect, std::string_view sql) {
    if (sql.size() > MAX_DDL_BYTES) {
        // 1048576 bytes make one MB here, so 9437184 bytes are reported as 9.0 MB against a limit
        // of 8 MB.
        return std::unexpected(fmt::format(
            "That is {:.1f} MB of SQL; the limit is {} MB. A dump with its data is usually the cause — export the "
            "schema only (for MySQL, `mysqldump --no-data`) and paste that.",
            static_cast<double>(sql.size()) / 1048576.0, MAX_DDL_BYTES / 1048576));
    }
    if (support::trim_white_space(sql).empty())
        return std::unexpected(std::string("Paste some CREATE TABLE statements first."));
    if (dialect != "auto") return ddl_to_model(dialect, sql);

    std::optional<DdlDiagram> best;
    std::string last_error;
    for (std::string_view name : AUTO_DIALECTS) {
        auto attempt = ddl_to_model(name, sql);
        if (!attempt) {
            // A dialect that cannot read the text does not end the search; its error is reported
            // only if no dialect gives a result.
            last_error = std::move(attempt.error());
            continue;
        }
        // Worked out before the attempt may be moved into `best`.
        bool clean = !attempt->model.tables.empty() && attempt->skipped == 0;
        if (!best || better(*attempt, *best)) best = std::move(*attempt);
        if (clean) break;
    }
    if (!best) return std::unexpected(std::move(last_error));
    return std::move(*best);
}

std::expected<DdlDiagram, std::string> parse_ddl_on_thread(std::string dialect, std::string sql) {
    // The lambda owns both strings, so the views that parse_pasted_ddl takes stay valid while it
    // runs.
    return sql::run_parser_thread<DdlDiagram>(
        "ddl-parse", DDL_PARSE_STACK_BYTES,
        [dialect = std::move(dialect), sql = std::move(sql)] { return parse_pasted_ddl(dialect, sql); });
}

} // namespace zeradeza_client::tools::ddl
