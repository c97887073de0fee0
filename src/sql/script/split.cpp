// Statement splitting over the session's quote and comment rules.
#include "sql/script/split.hpp"

#include "support/unicode_text.hpp"

namespace zeradeza_client::sql::script {

std::optional<StatementPiece> next_statement(std::string_view script, std::size_t from, const Quoting& quoting) {
    std::size_t start = from;
    std::size_t i = from;
    // Every delimiter is ASCII and no byte of a multi-byte UTF-8 character
    // is, so stepping by bytes keeps every character intact.
    while (i < script.size()) {
        if (auto after = quoting.quoted_end(script, i); after != i) {
            i = after;
            continue;
        }
        if (auto after = quoting.comment_end(script, i); after != i) {
            i = after;
            continue;
        }
        if (script[i] == ';') {
            auto piece = support::trim_white_space(script.substr(start, i - start));
            if (!piece.empty()) return StatementPiece{piece, i + 1};
            start = i + 1;
        }
        ++i;
    }
    auto piece = support::trim_white_space(script.substr(start));
    if (piece.empty()) return std::nullopt;
    return StatementPiece{piece, script.size()};
}

std::optional<std::size_t> statement_with_unclosed_comment(std::string_view script, const Quoting& quoting,
                                                           const StatementCut& cut) {
    // Every block comment opens with "/*": a script without one, as long
    // scripts mostly are, needs no cutting to be sure.
    if (script.find("/*") == std::string_view::npos) return std::nullopt;
    auto piece_at = [&](std::size_t from) { return cut ? cut(from) : next_statement(script, from, quoting); };
    std::size_t number = 0;
    for (auto piece = piece_at(0); piece; piece = piece_at(piece->next)) {
        ++number;
        // A comment that never closes runs to the end, so it can only stand
        // in the last statement.
        if (piece->next == script.size() && opens_comment_never_closed(piece->text, quoting)) return number;
    }
    return std::nullopt;
}

bool opens_comment_never_closed(std::string_view statement, const Quoting& quoting) {
    std::size_t i = 0;
    while (i < statement.size()) {
        if (auto after = quoting.quoted_end(statement, i); after != i) {
            i = after;
            continue;
        }
        if (quoting.opens_unclosed_comment(statement, i)) return true;
        if (auto after = quoting.comment_end(statement, i); after != i) {
            i = after;
            continue;
        }
        ++i;
    }
    return false;
}

std::vector<std::string> split_statements(std::string_view script, const Quoting& quoting) {
    std::vector<std::string> statements;
    for (auto piece = next_statement(script, 0, quoting); piece; piece = next_statement(script, piece->next, quoting))
        statements.emplace_back(piece->text);
    return statements;
}

} // namespace zeradeza_client::sql::script
