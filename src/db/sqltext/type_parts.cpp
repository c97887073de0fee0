/*
 * Cuts a column type's text into name, arguments and tail in one pass from left to right, with the
 * given quoting rule deciding which commas and parentheses are only text.
 */
#include "db/sqltext/type_parts.hpp"

#include "support/unicode_text.hpp"

namespace zeradeza_client::db {

TypeParts split_type(std::string_view text, const Quoting& reader) {
    TypeParts parts;
    text = support::trim_white_space(text);
    const auto open = text.find('(');
    if (open == std::string_view::npos) {
        parts.head = std::string(text);
        return parts;
    }
    parts.head = std::string(support::trim_white_space(text.substr(0, open)));
    parts.has_args = true;
    int depth = 0;
    std::string current;
    std::size_t i = open + 1;
    while (i < text.size()) {
        // A quoted run is copied whole, so enum('a,b','c') has two arguments, not three.
        if (auto end = reader.quoted_end(text, i); end != i) {
            current.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        const char c = text[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // At depth 0 this closes the first parenthesis; i stays on it, which tells a closed
            // list from text that ran out.
            if (depth == 0) break;
            --depth;
        } else if (c == ',' && depth == 0) {
            parts.args.emplace_back(support::trim_white_space(current));
            current.clear();
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    if (i >= text.size()) {
        parts.well_formed = false;
        return parts;
    }
    // The last argument has no comma after it; decimal(10,2) adds its 2 here, and empty
    // parentheses give one empty argument.
    parts.args.emplace_back(support::trim_white_space(current));
    parts.tail = std::string(support::trim_white_space(text.substr(i + 1)));
    return parts;
}

} // namespace zeradeza_client::db
