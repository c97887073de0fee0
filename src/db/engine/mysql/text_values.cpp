#include "db/engine/mysql/text_values.hpp"

#include <mysql.h>

#include <charconv>
#include <cstdint>
#include <optional>

namespace zeradeza_client::db::mysql {
namespace {

// Reads a text left to right, each step taking one part or failing.
class TextCursor {
public:
    explicit TextCursor(std::string_view text) : m_text(text) {}

    bool at_end() const { return m_text.empty(); }

    bool take(char expected) {
        if (m_text.empty() || m_text.front() != expected) return false;
        m_text.remove_prefix(1);
        return true;
    }

    // One or more decimal digits.
    template <class Unsigned> std::optional<Unsigned> number() {
        Unsigned value{};
        auto [end, error] = std::from_chars(m_text.data(), m_text.data() + m_text.size(), value);
        if (error != std::errc() || end == m_text.data()) return std::nullopt;
        m_text.remove_prefix(static_cast<std::size_t>(end - m_text.data()));
        return value;
    }

    // An optional point and one to six digits, as microseconds.
    bool fraction(unsigned long& microseconds) {
        microseconds = 0;
        if (!take('.')) return true;
        std::size_t digits = 0;
        while (!m_text.empty() && m_text.front() >= '0' && m_text.front() <= '9') {
            if (++digits > 6) return false;
            microseconds = microseconds * 10 + static_cast<unsigned long>(m_text.front() - '0');
            m_text.remove_prefix(1);
        }
        if (digits == 0) return false;
        for (; digits < 6; ++digits)
            microseconds *= 10;
        return true;
    }

private:
    std::string_view m_text;
};

bool read_date(TextCursor& cursor, MySqlTemporal& out) {
    auto year = cursor.number<unsigned>();
    if (!year || !cursor.take('-')) return false;
    auto month = cursor.number<unsigned>();
    if (!month || !cursor.take('-')) return false;
    auto day = cursor.number<unsigned>();
    if (!day) return false;
    out.year = *year;
    out.month = *month;
    out.day = *day;
    return true;
}

// Hours (any number of them for a duration), minutes, seconds and fraction.
bool read_clock(TextCursor& cursor, MySqlTemporal& out) {
    auto hour = cursor.number<unsigned long>();
    if (!hour || !cursor.take(':')) return false;
    auto minute = cursor.number<unsigned>();
    if (!minute || !cursor.take(':')) return false;
    auto second = cursor.number<unsigned>();
    if (!second) return false;
    out.hour = *hour;
    out.minute = *minute;
    out.second = *second;
    return cursor.fraction(out.microsecond);
}

// Parses the whole of `text` as a value of the temporal `type` into `result`,
// which is left as it was when the text is not one.
bool parse_temporal(int type, std::string_view text, MySqlTemporal& result) {
    TextCursor cursor(text);
    MySqlTemporal out;
    bool read = false;
    switch (type) {
    case MYSQL_TYPE_DATE:
        read = read_date(cursor, out);
        break;
    case MYSQL_TYPE_TIME:
        out.negative = cursor.take('-');
        read = read_clock(cursor, out);
        break;
    default:
        read = read_date(cursor, out) && cursor.take(' ') && read_clock(cursor, out);
        break;
    }
    if (!read || !cursor.at_end()) return false;
    result = out;
    return true;
}

void keep_bytes(std::string_view text, MySqlValue& value) {
    value.kind = MySqlValue::Kind::Bytes;
    value.bytes.assign(text.data(), text.size());
}

// Parses the whole of `text` into `out`, which is left as it was when the
// text is not one number of its type.
template <class Number> bool parse_whole(std::string_view text, Number& out) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    out = value;
    return true;
}

} // namespace

MySqlValue::Kind bound_kind(const MySqlColumn& column) {
    switch (column.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
        return (column.flags & UNSIGNED_FLAG) != 0 ? MySqlValue::Kind::Unsigned : MySqlValue::Kind::Signed;
    case MYSQL_TYPE_FLOAT:
        return MySqlValue::Kind::Float;
    case MYSQL_TYPE_DOUBLE:
        return MySqlValue::Kind::Double;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return MySqlValue::Kind::Temporal;
    case MYSQL_TYPE_NULL:
        return MySqlValue::Kind::Null;
    default:
        return MySqlValue::Kind::Bytes;
    }
}

void read_text_value(const MySqlColumn& column, std::string_view text, MySqlValue& value) {
    const auto kind = bound_kind(column);
    bool read = false;
    switch (kind) {
    case MySqlValue::Kind::Null:
        read = true;
        break;
    case MySqlValue::Kind::Signed:
        read = parse_whole(text, value.signed_value);
        break;
    case MySqlValue::Kind::Unsigned:
        read = parse_whole(text, value.unsigned_value);
        break;
    case MySqlValue::Kind::Float:
        // Read as a float, the text gives back the stored value whenever it
        // has the digits that value needs. A server that writes a FLOAT
        // without declared decimals to six significant digits sends no more
        // of it than that, and the cell shows the value those digits name.
        read = parse_whole(text, value.float_value);
        break;
    case MySqlValue::Kind::Double:
        read = parse_whole(text, value.double_value);
        break;
    case MySqlValue::Kind::Temporal:
        read = parse_temporal(column.type, text, value.temporal);
        break;
    case MySqlValue::Kind::Bytes:
        break;
    }
    if (read) {
        value.kind = kind;
        return;
    }
    keep_bytes(text, value);
}

} // namespace zeradeza_client::db::mysql
