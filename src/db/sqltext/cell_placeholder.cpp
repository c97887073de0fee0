/*
 * Writes and recognises the bracketed texts shown for values a cell cannot carry, and the numbered
 * type names. Writer and recogniser of a pair share the same constants, so a change of wording
 * reaches both. The recognisers see nothing but text: a real string spelled the same way matches
 * too, so the column's type has to be considered as well.
 */
#include "db/sqltext/cell_placeholder.hpp"

#include "db/sqltext/column_type_map.hpp"
#include "support/unicode_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace zeradeza_client::db {
namespace {

constexpr std::string_view BYTES_OPEN = "[";
constexpr std::string_view BYTES_CLOSE = " bytes]";
constexpr std::string_view UNREADABLE_OPEN = "[unreadable ";
constexpr std::string_view UNREADABLE_CLOSE = "]";
constexpr std::string_view NUMBERED_TYPE = "TYPE ";

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What stands between `open` and `close` when `text` is wrapped in them.
std::optional<std::string_view> between(std::string_view text, std::string_view open, std::string_view close) {
    // The length test keeps the subtraction below from wrapping when the two marks would overlap.
    // For "[16 bytes]" it is 10 characters less 1 and 7, leaving the 2 of "16".
    if (text.size() < open.size() + close.size() || !text.starts_with(open) || !text.ends_with(close))
        return std::nullopt;
    return text.substr(open.size(), text.size() - open.size() - close.size());
}

} // namespace

std::string byte_summary(std::size_t size) {
    return fmt::format("{}{}{}", BYTES_OPEN, size, BYTES_CLOSE);
}

bool is_byte_summary(std::string_view text) {
    const auto count = between(text, BYTES_OPEN, BYTES_CLOSE);
    return count && all_digits(*count);
}

std::string unreadable_value(std::string_view type) {
    return fmt::format("{}{}{}", UNREADABLE_OPEN, type, UNREADABLE_CLOSE);
}

bool is_unreadable_value(std::string_view text) {
    const auto type = between(text, UNREADABLE_OPEN, UNREADABLE_CLOSE);
    return type && !type->empty();
}

std::string numbered_type_name(int protocol_type) {
    return fmt::format("{}{}", NUMBERED_TYPE, protocol_type);
}

bool is_numbered_type_name(std::string_view type) {
    return type.starts_with(NUMBERED_TYPE) && all_digits(type.substr(NUMBERED_TYPE.size()));
}

bool sqlite_shows_other_text(std::string_view declared_type, std::optional<model::ValueClass> held,
                             std::string_view stored) {
    const bool other =
        held == model::ValueClass::Blob || (held == model::ValueClass::Text && !support::is_valid_utf8(stored));
    if (!other) return false;
    // Blob affinity covers an empty declared type too, so the second test separates a column that
    // names BLOB from one without a type.
    const bool sized =
        sqlite_affinity(declared_type) == SqliteAffinity::Blob && !support::trim_white_space(declared_type).empty();
    return !sized;
}

} // namespace zeradeza_client::db
