// Statement splitting over the shared quote and comment rules.
#include "sql/script/split.hpp"

#include "sql/script/text_scan.hpp"
#include "support/unicode_text.hpp"

namespace zeradeza_client::sql::script {

namespace {

void add_statement(std::vector<std::string>& statements, std::string_view piece) {
    auto statement = support::trim_white_space(piece);
    if (!statement.empty()) statements.emplace_back(statement);
}

} // namespace

std::vector<std::string> split_statements(std::string_view script) {
    std::vector<std::string> statements;
    std::size_t start = 0;
    std::size_t i = 0;
    // Every delimiter is ASCII and no byte of a multi-byte UTF-8 character
    // is, so stepping by bytes keeps every character intact.
    while (i < script.size()) {
        char c = script[i];
        if (c == '\'' || c == '"' || c == '`') {
            i = quoted_end(script, i);
            continue;
        }
        if (auto after = comment_end(script, i); after != i) {
            i = after;
            continue;
        }
        if (c == ';') {
            add_statement(statements, script.substr(start, i - start));
            start = i + 1;
        }
        ++i;
    }
    add_statement(statements, script.substr(start));
    return statements;
}

} // namespace zeradeza_client::sql::script
