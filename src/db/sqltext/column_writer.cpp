#include "db/sqltext/column_writer.hpp"

#include "db/sqltext/cell_placeholder.hpp"
#include "db/sqltext/column_type_map.hpp"
#include "support/ascii_case.hpp"
#include "support/decimal_cell.hpp"
#include "support/unicode_encoding.hpp"
#include "support/unicode_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace zeradeza_client::db {
namespace {

// A larger exponent only comes from a hand-made text; written out it would
// be a statement of that many zeros.
constexpr std::int64_t MAX_EXPONENT = 4096;

// How much of a refused value a message quotes.
constexpr std::size_t SHOWN_VALUE_BYTES = 60;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A number as sign, significant digits and power of ten, when `text` is
// wholly a decimal number (sign, digits, fraction and exponent allowed).
struct Decimal {
    bool negative = false;
    std::string digits;
    std::int64_t exponent = 0;
};

std::optional<Decimal> parse_decimal(std::string_view text) {
    Decimal number;
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) number.negative = text[at++] == '-';
    std::size_t mantissa_digits = 0;
    while (at < text.size() && is_digit(text[at])) {
        number.digits += text[at++];
        ++mantissa_digits;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && is_digit(text[at])) {
            number.digits += text[at++];
            --number.exponent;
            ++mantissa_digits;
        }
    }
    if (mantissa_digits == 0) return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        bool negative_exponent = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative_exponent = text[at++] == '-';
        if (at == text.size()) return std::nullopt;
        std::int64_t exponent = 0;
        while (at < text.size() && is_digit(text[at])) {
            exponent = exponent * 10 + (text[at++] - '0');
            if (exponent > MAX_EXPONENT * 2) return std::nullopt;
        }
        number.exponent += negative_exponent ? -exponent : exponent;
    }
    if (at != text.size()) return std::nullopt;
    return number;
}

// The exact value in plain decimal: no plus sign, leading zeros, trailing
// fraction zeros or exponent. The digits are never rounded.
std::optional<std::string> plain_decimal(Decimal number) {
    const auto first = number.digits.find_first_not_of('0');
    if (first == std::string::npos) return std::string("0");
    std::string digits = number.digits.substr(first);
    // Trailing zeros of the digits move into the exponent, so only
    // significant digits remain.
    while (digits.back() == '0') {
        digits.pop_back();
        ++number.exponent;
    }
    if (number.exponent > MAX_EXPONENT || number.exponent < -MAX_EXPONENT) return std::nullopt;
    std::string out = number.negative ? "-" : "";
    if (number.exponent >= 0) {
        out += digits;
        out.append(static_cast<std::size_t>(number.exponent), '0');
        return out;
    }
    const auto scale = static_cast<std::size_t>(-number.exponent);
    if (digits.size() > scale) {
        out += digits.substr(0, digits.size() - scale);
        out += '.';
        out += digits.substr(digits.size() - scale);
    } else {
        out += "0.";
        out.append(scale - digits.size(), '0');
        out += digits;
    }
    return out;
}

std::optional<std::string> exact_number(std::string_view text) {
    auto number = parse_decimal(text);
    if (!number) return std::nullopt;
    return plain_decimal(std::move(*number));
}

template <class T> std::optional<double> read_number(std::string_view text) {
    T value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return static_cast<double>(value);
}

// The value `text` reads as in the column's precision, as the shortest
// double literal with an exponent, which the server always reads as a
// double whatever its size (its plain digits of 1e300 or 1e-300 it does
// not). A FLOAT is compared as the double the server widens it to: the text
// it shows (0.1) is not that double.
std::optional<std::string> double_literal(std::string_view text, bool single) {
    const auto value = single ? read_number<float>(text) : read_number<double>(text);
    if (!value) return std::nullopt;
    std::array<char, 64> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), *value, std::chars_format::scientific);
    if (error != std::errc{}) return std::nullopt;
    return std::string(buffer.data(), end);
}

// b'0101': a BIT value as its bits, the form the server's own dumps use.
bool is_bit_string(std::string_view text) {
    if (text.size() < 3 || (text[0] != 'b' && text[0] != 'B') || text[1] != '\'' || text.back() != '\'') return false;
    const auto bits = text.substr(2, text.size() - 3);
    return std::all_of(bits.begin(), bits.end(), [](char c) { return c == '0' || c == '1'; });
}

// The same member when MySQL takes it so: case and trailing blanks aside.
bool names_member(std::string_view text, std::string_view member) {
    return support::ascii_iequals(support::trim_white_space_end(text), support::trim_white_space_end(member));
}

// `text` as a number the way SQLite shows one, so that a value typed as
// the grid shows it goes in as that number: an optional minus, digits
// without a leading zero ("007" stays a text, as in a postcode), an
// optional fraction and exponent, and a whole number within 64 bits (the
// digits of a larger one would be rounded to a double).
bool reads_as_sqlite_number(std::string_view text) {
    std::string_view digits = text;
    if (digits.starts_with('-')) digits.remove_prefix(1);
    if (digits.empty() || !is_digit(digits.front())) return false;
    const auto whole = digits.substr(0, digits.find_first_not_of("0123456789"));
    if (whole.size() > 1 && whole.front() == '0') return false;
    if (!support::is_number_literal(text)) return false;
    if (whole.size() == digits.size()) return support::parse_signed_decimal(text).has_value();
    return read_number<double>(text).has_value();
}

} // namespace

// A message is UTF-8, and U+FFFD in place of bytes would name no value; a
// text is named by the bytes its file holds, which the sqlite3 program's
// hex() shows.
std::string message_value(std::string_view text, std::optional<ValueClass> held_as,
                          support::UnicodeEncoding read_from) {
    const bool blob = held_as == ValueClass::Blob;
    if (blob || !support::is_valid_utf8(text)) {
        const std::string bytes =
            blob ? std::string(text) : support::text_bytes_in(text, read_from, read_from).value_or(std::string(text));
        constexpr std::size_t SHOWN_BYTES = SHOWN_VALUE_BYTES / 2;
        if (bytes.size() <= SHOWN_BYTES) return blob_literal(bytes);
        return blob_literal(std::string_view(bytes).substr(0, SHOWN_BYTES)) + "…";
    }
    if (text.size() <= SHOWN_VALUE_BYTES) return "'" + std::string(text) + "'";
    std::size_t cut = SHOWN_VALUE_BYTES;
    // Never inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return "'" + std::string(text.substr(0, cut)) + "…'";
}

ColumnWriter::ColumnWriter(const Quoting& quoting, std::string name) : m_quoting(quoting), m_name(std::move(name)) {}

ColumnWriter ColumnWriter::unknown(const Quoting& quoting, std::string name) {
    return ColumnWriter(quoting, std::move(name));
}

ColumnWriter::ColumnWriter(const Quoting& quoting, std::string name, std::string_view type)
    : m_quoting(quoting), m_name(std::move(name)), m_type(support::trim_white_space(type)) {
    const auto family = model::engine_family(quoting.engine());
    if (family == model::EngineFamily::Sqlite && sqlite_affinity(m_type) == SqliteAffinity::Blob) {
        // Blobs show only their size there too, whatever the declared type.
        m_form = Form::Loose;
        m_bytes = true;
        return;
    }
    if (m_type.empty()) return;
    // The MySQL-protocol driver decodes no value of these types: a cell
    // shows a placeholder in its place.
    m_unreadable = family == model::EngineFamily::MySqlWire &&
                   (textless_kind(quoting.engine(), m_type) == "spatial" || is_numbered_type_name(m_type));
    auto read = read_column_type(quoting.engine(), m_type);
    switch (read.kind) {
    case ValueKind::Integer:
    case ValueKind::Decimal:
    case ValueKind::Float:
    case ValueKind::Bool:
    case ValueKind::Bit:
    case ValueKind::Date:
    case ValueKind::DateTime:
    case ValueKind::Time:
    case ValueKind::Year:
        m_text = false;
        break;
    default:
        break;
    }
    // SQLite stores and compares a quoted text by the affinity the column's
    // type names. ClickHouse converts it to the column's type, save older
    // servers, which refuse to compare a number column with a text: an
    // integer is compared bare there, which every server reads exactly (a
    // bare decimal or float would be a Float64, which a Decimal refuses and
    // a Float32 does not equal).
    if (family == model::EngineFamily::Sqlite) return;
    if (family == model::EngineFamily::ClickHouse) {
        if (read.kind == ValueKind::Integer && read.bits > 64) {
            m_form = Form::Wide;
            m_bits = read.bits;
            m_unsigned = read.is_unsigned;
        } else if (read.kind == ValueKind::Integer) {
            m_form = Form::Exact;
        } else if (read.kind == ValueKind::Bool) {
            m_form = Form::Bool;
        }
        return;
    }
    switch (read.kind) {
    case ValueKind::Bit:
        m_form = Form::Bit;
        // A type named without its width reads as 64 bits, which any
        // unsigned 64-bit number fits.
        if (read.bits < 64) m_bits = read.bits;
        break;
    case ValueKind::Integer:
    case ValueKind::Decimal:
    case ValueKind::Bool:
        m_form = Form::Exact;
        break;
    case ValueKind::Float:
        m_form = read.bits == 32 ? Form::Single : Form::Double;
        break;
    case ValueKind::Enum:
    case ValueKind::Set:
        m_form = read.kind == ValueKind::Enum ? Form::Enum : Form::Set;
        m_members = std::move(read.members);
        break;
    case ValueKind::Binary:
        m_form = Form::Binary;
        m_bytes = true;
        break;
    default:
        break;
    }
}

std::optional<std::string> ColumnWriter::compared_number(std::string_view text) const {
    const auto trimmed = support::trim_white_space(text);
    switch (m_form) {
    case Form::Single:
    case Form::Double:
        if (auto literal = double_literal(trimmed, m_form == Form::Single)) return literal;
        return exact_number(trimmed);
    case Form::Bit:
    case Form::Exact:
        return exact_number(trimmed);
    case Form::Text:
    case Form::Enum:
    case Form::Set:
    case Form::Binary:
    case Form::Loose:
    case Form::Wide:
    case Form::Bool:
        break;
    }
    return std::nullopt;
}

bool ColumnWriter::takes_every_text_of(support::UnicodeEncoding read_from) const {
    switch (model::engine_family(m_quoting.engine())) {
    case model::EngineFamily::MySqlWire:
        // The session sends its text as utf8mb4: a server refuses other
        // bytes for any column that is not binary, or, outside a strict
        // mode, stores them changed. A binary column takes the literal's
        // bytes as they are; code units that are not UTF-16 have no bytes
        // there.
        return m_form == Form::Binary && !support::is_utf16(read_from);
    case model::EngineFamily::Sqlite:
        // A text that is not valid in its file goes only into a file of its
        // kind (support::text_bytes_in).
        return support::is_utf16(read_from) == support::is_utf16(m_quoting.text_encoding());
    case model::EngineFamily::ClickHouse:
        // A String holds any bytes, but code units have none.
        return !support::is_utf16(read_from);
    }
    return false;
}

std::string ColumnWriter::unheld_text(std::string_view text, support::UnicodeEncoding read_from) const {
    return refusal(text,
                   fmt::format("takes text as {}, and {{}} holds bytes that are not {}",
                               support::encoding_name(m_quoting.text_encoding()), support::encoding_name(read_from)),
                   std::nullopt, read_from);
}

std::expected<std::string, std::string> ColumnWriter::literal(const model::Cell& value, ValueUse use,
                                                              std::optional<ValueClass> held_as,
                                                              support::UnicodeEncoding read_from) const {
    if (!value) return std::string("NULL");
    const std::string& text = *value;
    if (held_as == ValueClass::Blob) return blob_value_literal(text);
    if (m_bytes && is_byte_summary(text))
        return std::unexpected(
            refusal(text, "holds bytes, and {} is only the size the grid shows for them, not a value"));
    if (m_unreadable && is_unreadable_value(text))
        return std::unexpected(refusal(
            text, "holds values this program cannot read, and {} is only what the grid shows in their place, not a "
                  "value"));
    // A text is looked at only where the column may not hold it: a copy
    // between files of one kind of text asks no more of a value than before.
    if (!takes_every_text_of(read_from) && !support::is_valid_utf8(text))
        return std::unexpected(unheld_text(text, read_from));
    switch (m_form) {
    case Form::Text:
        break;
    case Form::Bit:
        return bit_literal(text, use);
    case Form::Exact:
    case Form::Single:
    case Form::Double:
        // Stored, the server reads the quoted text exactly; compared, it
        // would read it as a double.
        if (use == ValueUse::Store) break;
        if (auto number = compared_number(text)) return *number;
        return std::unexpected(refusal(text, "compares with numbers, and {} is not one"));
    case Form::Enum:
    case Form::Set:
        if (use == ValueUse::Store) return member_literal(text);
        break;
    case Form::Binary:
        // Raw in a quoted literal the bytes would reach the column as they
        // are, but not the statement a user reads, which is UTF-8.
        if (!support::is_valid_utf8(text)) return blob_literal(text);
        break;
    case Form::Loose:
        // A number written bare keeps its class; quoted, it would be a text.
        if (stored_class(text, held_as) == ValueClass::Number) return text;
        break;
    case Form::Wide:
        if (use == ValueUse::Compare) return wide_literal(text);
        break;
    case Form::Bool:
        if (use == ValueUse::Compare) return bool_literal(text);
        break;
    }
    return sql_literal(m_quoting, text);
}

std::optional<ValueClass> ColumnWriter::stored_class(std::string_view value, std::optional<ValueClass> held_as) const {
    if (m_form != Form::Loose) return std::nullopt;
    if (held_as == ValueClass::Blob) return ValueClass::Blob;
    const bool number =
        held_as ? held_as == ValueClass::Number && support::is_number_literal(value) : reads_as_sqlite_number(value);
    return number ? ValueClass::Number : ValueClass::Text;
}

std::expected<std::vector<std::string>, std::string>
ColumnWriter::equal_literals(const model::Cell& value, support::UnicodeEncoding read_from) const {
    auto compared = literal(value, ValueUse::Compare, std::nullopt, read_from);
    if (!compared) return std::unexpected(std::move(compared.error()));
    std::vector<std::string> literals{std::move(*compared)};
    if (m_form == Form::Loose && value && reads_as_sqlite_number(*value))
        literals.push_back(sql_literal(m_quoting, *value));
    return literals;
}

std::expected<std::string, std::string> ColumnWriter::bit_literal(std::string_view text, ValueUse use) const {
    const auto trimmed = support::trim_white_space(text);
    if (is_bit_string(trimmed)) {
        const auto bits = trimmed.substr(2, trimmed.size() - 3);
        const auto first_one = bits.find('1');
        const auto width = first_one == std::string_view::npos ? 0 : bits.size() - first_one;
        if (width <= 64 && (use == ValueUse::Compare || width <= static_cast<std::size_t>(m_bits.value_or(64))))
            return "b'" + std::string(bits) + "'";
    } else if (use == ValueUse::Compare) {
        if (auto number = compared_number(trimmed)) return *number;
    } else if (auto number = support::parse_unsigned_decimal(trimmed); number && !trimmed.starts_with('+')) {
        if (!m_bits || *number >> *m_bits == 0) return std::to_string(*number);
        return std::unexpected(refusal(text, fmt::format("holds numbers up to {}, and {{}} is more than that",
                                                         (std::uint64_t{1} << *m_bits) - 1)));
    }
    return std::unexpected(refusal(text, "takes a number, and {} is not one"));
}

namespace {

// The largest magnitude of a wide integer type, in decimal: 2^bits for the
// negative end of a signed type, 2^bits - 1 otherwise.
std::string power_of_two(int bits, bool minus_one) {
    std::string digits = "1";
    for (int i = 0; i < bits; ++i) {
        int carry = 0;
        for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
            const int doubled = (*it - '0') * 2 + carry;
            *it = static_cast<char>('0' + doubled % 10);
            carry = doubled / 10;
        }
        if (carry) digits.insert(digits.begin(), static_cast<char>('0' + carry));
    }
    // A power of two never ends in 0, so the last digit takes the 1.
    if (minus_one) digits.back() = static_cast<char>(digits.back() - 1);
    return digits;
}

// Whether the plain digits `a` are at most `b`.
bool digits_at_most(std::string_view a, std::string_view b) {
    return a.size() != b.size() ? a.size() < b.size() : a <= b;
}

} // namespace

std::expected<std::string, std::string> ColumnWriter::wide_literal(std::string_view text) const {
    const int bits = m_bits.value_or(128);
    const std::string range = m_unsigned ? fmt::format("from 0 to 2^{} - 1", bits)
                                         : fmt::format("from -2^{} to 2^{} - 1", bits - 1, bits - 1);
    const auto number = exact_number(support::trim_white_space(text));
    if (!number || number->find('.') != std::string::npos)
        return std::unexpected(
            refusal(text, fmt::format("compares with whole numbers {}, and {{}} is not one", range)));
    const bool negative = number->starts_with('-');
    const std::string_view digits = std::string_view(*number).substr(negative ? 1 : 0);
    const bool fits = negative ? !m_unsigned && digits_at_most(digits, power_of_two(bits - 1, false))
                               : digits_at_most(digits, power_of_two(m_unsigned ? bits : bits - 1, true));
    if (!fits)
        return std::unexpected(
            refusal(text, fmt::format("compares with whole numbers {}, and {{}} is beyond them", range)));
    // Quoted, the server reads the digits in the column's own type; bare, it
    // would read a Float64 and match nothing.
    return sql_literal(m_quoting, *number);
}

std::expected<std::string, std::string> ColumnWriter::bool_literal(std::string_view text) const {
    const auto trimmed = support::trim_white_space(text);
    if (support::ascii_iequals(trimmed, "true") || trimmed == "1") return std::string("true");
    if (support::ascii_iequals(trimmed, "false") || trimmed == "0") return std::string("false");
    return std::unexpected(refusal(text, "compares with true or false, and {} is neither"));
}

std::expected<std::string, std::string> ColumnWriter::member_literal(const std::string& text) const {
    if (m_members.empty()) return sql_literal(m_quoting, text);
    const auto is_member = [this](std::string_view item) {
        return std::any_of(m_members.begin(), m_members.end(),
                           [item](const std::string& member) { return names_member(item, member); });
    };
    bool members = true;
    if (m_form == Form::Enum) {
        members = is_member(text);
    } else if (!text.empty()) {
        // A SET value is its members joined by commas; none is the empty text.
        std::string_view rest = text;
        for (;;) {
            const auto comma = rest.find(',');
            members = members && is_member(rest.substr(0, comma));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    if (members) return sql_literal(m_quoting, text);
    return std::unexpected(refusal(text, m_form == Form::Enum ? "takes one of its members, and {} is none of them"
                                                              : "takes a list of its members, and {} is not one"));
}

std::expected<std::string, std::string> ColumnWriter::blob_value_literal(const std::string& bytes) const {
    const auto family = model::engine_family(m_quoting.engine());
    // A SQLite read gives a blob's bytes (CellForm::Stored), and SQLite keeps
    // a blob a blob in a column of any type.
    if (family == model::EngineFamily::Sqlite) return blob_literal(bytes);
    if (family == model::EngineFamily::MySqlWire && m_form == Form::Binary) {
        // A grid's read gives a binary value only as its size, which is
        // never written back.
        if (is_byte_summary(bytes))
            return std::unexpected(
                refusal(bytes, "holds bytes, and {} is only the size the grid shows for them, not a value"));
        return blob_literal(bytes);
    }
    return std::unexpected(refusal(bytes, "cannot hold a blob as its bytes, and {} is a blob", ValueClass::Blob));
}

std::string ColumnWriter::refusal(std::string_view text, std::string_view why, std::optional<ValueClass> held_as,
                                  support::UnicodeEncoding read_from) const {
    return fmt::format("`{}`{} {}.", m_name, m_type.empty() ? std::string() : " (" + m_type + ")",
                       fmt::format(fmt::runtime(why), message_value(text, held_as, read_from)));
}

std::optional<std::string> row_by_key(std::span<const std::string> names, std::span<const model::Cell> cells,
                                      std::span<const std::size_t> key_positions, support::UnicodeEncoding read_from) {
    if (key_positions.empty()) return std::nullopt;
    std::string out = "the row whose ";
    for (std::size_t i = 0; i < key_positions.size(); ++i) {
        const auto position = key_positions[i];
        if (position >= names.size() || position >= cells.size()) return std::nullopt;
        if (i != 0) out += " and ";
        const auto& cell = cells[position];
        out +=
            fmt::format("`{}` is {}", names[position], cell ? message_value(*cell, std::nullopt, read_from) : "NULL");
    }
    return out;
}

std::string in_row_by_key(std::span<const std::string> names, std::span<const model::Cell> cells,
                          std::span<const std::size_t> key_positions, std::string refusal,
                          support::UnicodeEncoding read_from) {
    const auto where = row_by_key(names, cells, key_positions, read_from);
    if (!where) return refusal;
    return fmt::format("In {}: {}", *where, refusal);
}

namespace {

// "(…)" of `count` values, the i-th the cell and class that `at(i)` gives,
// written by writers[i] or as text past them.
template <typename At>
std::expected<std::string, std::string> tuple_of(const Quoting& quoting, std::span<const ColumnWriter> writers,
                                                 std::size_t count, support::UnicodeEncoding read_from, At at) {
    std::string tuple = "(";
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) tuple += ", ";
        const auto [cell, held_as] = at(i);
        if (i < writers.size()) {
            auto literal = writers[i].literal(*cell, ValueUse::Store, held_as, read_from);
            if (!literal) return std::unexpected(std::move(literal.error()));
            tuple += *literal;
        } else {
            tuple += *cell ? sql_literal(quoting, **cell) : std::string("NULL");
        }
    }
    tuple += ')';
    return tuple;
}

const model::Cell NO_CELL;

} // namespace

std::expected<std::string, std::string> value_tuple(const Quoting& quoting, std::span<const ColumnWriter> writers,
                                                    std::span<const model::Cell> cells,
                                                    std::span<const std::optional<ValueClass>> classes,
                                                    support::UnicodeEncoding read_from) {
    return tuple_of(quoting, writers, cells.size(), read_from, [&](std::size_t i) {
        return std::pair{&cells[i], i < classes.size() ? classes[i] : std::nullopt};
    });
}

std::expected<std::string, std::string> value_tuple_at(const Quoting& quoting, std::span<const ColumnWriter> writers,
                                                       std::span<const model::Cell> cells,
                                                       std::span<const std::size_t> positions,
                                                       std::span<const std::optional<ValueClass>> classes,
                                                       support::UnicodeEncoding read_from) {
    return tuple_of(quoting, writers, positions.size(), read_from, [&](std::size_t i) {
        const auto at = positions[i];
        return std::pair{at < cells.size() ? &cells[at] : &NO_CELL, at < classes.size() ? classes[at] : std::nullopt};
    });
}

} // namespace zeradeza_client::db
