/*
 * Decides whether a typed column type may go into an ALTER TABLE statement, where it is written
 * unquoted. The text is trimmed, split at the first parenthesis into a head and arguments, and
 * each part is held to a narrow form. The first rule broken becomes the reason in the error
 * message.
 */
#include "tools/designer/column_type_check.hpp"

#include "db/sqltext/catalogue_text.hpp"
#include "support/ascii_case.hpp"
#include "support/unicode_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace zeradeza_client::tools::designer {
namespace {

// Spelled out as ASCII ranges, so the answer does not depend on the locale.
bool is_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_modifier(std::string_view word) {
    for (std::string_view modifier : {"UNSIGNED", "ZEROFILL", "BINARY"})
        if (support::ascii_iequals(word, modifier)) return true;
    return false;
}

bool is_number(std::string_view piece) {
    // The empty test matters because all_of accepts an empty range; without it `10,,2` would pass.
    return !piece.empty() && std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_simple_quoted(std::string_view piece) {
    if (piece.size() < 2 || piece.front() != '\'' || piece.back() != '\'') return false;
    const auto inner = piece.substr(1, piece.size() - 2);
    // With no quote or backslash inside, the closing quote is surely the end of the literal.
    return inner.find_first_of("'\\") == std::string_view::npos;
}

bool arguments_pass(std::string_view arguments) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const auto comma = arguments.find(',', start);
        // For the last piece `comma` is npos, and substr cuts the oversized length to the rest of
        // the text.
        pieces.push_back(support::trim_white_space(arguments.substr(start, comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Kinds may not be mixed: `10, 2` and `'a', 'b'` pass, `10, 'a'` does not. A quoted value
    // holding a comma is split at it and refused.
    return std::all_of(pieces.begin(), pieces.end(), is_number) ||
           std::all_of(pieces.begin(), pieces.end(), is_simple_quoted);
}

// The reason the type is refused, or nothing.
std::optional<std::string_view> refusal(std::string_view type) {
    std::string_view head = type;
    std::optional<std::string_view> arguments;
    if (const auto open = type.find('('); open != std::string_view::npos) {
        if (!type.ends_with(')')) return "unbalanced parentheses";
        head = type.substr(0, open);
        // For `DECIMAL(10, 2)` the head is `DECIMAL` and the arguments are the five characters
        // `10, 2`.
        arguments = type.substr(open + 1, type.size() - open - 2);
    }
    const auto words = support::split_white_space(head);
    // Testing for no words first keeps front() and begin() + 1 valid, as when the type is just
    // `(10)`.
    if (words.empty() || !std::all_of(words.front().begin(), words.front().end(), is_word_char))
        return "the type name must be a single word";
    if (!std::all_of(words.begin() + 1, words.end(), is_modifier))
        return "only UNSIGNED, ZEROFILL and BINARY may follow the type name";
    if (arguments && !arguments_pass(*arguments)) return "arguments must be numbers, or simple quoted values";
    return std::nullopt;
}

} // namespace

std::expected<void, std::string> check_column_type(std::string_view data_type) {
    // Trimmed first, because refusal expects a closing parenthesis to be the last character.
    const auto type = support::trim_white_space(data_type);
    if (type.empty()) return std::unexpected(std::string("Column type must not be empty."));
    if (auto reason = refusal(type))
        return std::unexpected(fmt::format("Invalid column type `{}` — {}.", type, *reason));
    return {};
}

} // namespace zeradeza_client::tools::designer
