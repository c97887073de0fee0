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

std::optional<MySqlTemporal> temporal_of(int type, std::string_view text) {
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
    if (!read || !cursor.at_end()) return std::nullopt;
    return out;
}

template <class Number> std::optional<Number> parse_whole(std::string_view text) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

void keep_bytes(std::string_view text, MySqlValue& value) {
    value.kind = MySqlValue::Kind::Bytes;
    value.bytes.assign(text.data(), text.size());
}

} // namespace

void read_text_value(const MySqlColumn& column, std::string_view text, MySqlValue& value) {
    // The binary protocol binds these as the session does in its row stream:
    // every integer type as a 64-bit integer signed by the column's flag, the
    // two float types as themselves, temporal types as date and time parts.
    switch (column.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
        if ((column.flags & UNSIGNED_FLAG) != 0) {
            if (auto number = parse_whole<std::uint64_t>(text)) {
                value.kind = MySqlValue::Kind::Unsigned;
                value.unsigned_value = *number;
                return;
            }
        } else if (auto number = parse_whole<std::int64_t>(text)) {
            value.kind = MySqlValue::Kind::Signed;
            value.signed_value = *number;
            return;
        }
        break;
    case MYSQL_TYPE_FLOAT:
        // Read as a float, the text gives back the stored value whenever it
        // has the digits that value needs. A server that writes a FLOAT
        // without declared decimals to six significant digits sends no more
        // of it than that, and the cell shows the value those digits name.
        if (auto number = parse_whole<float>(text)) {
            value.kind = MySqlValue::Kind::Float;
            value.float_value = *number;
            return;
        }
        break;
    case MYSQL_TYPE_DOUBLE:
        if (auto number = parse_whole<double>(text)) {
            value.kind = MySqlValue::Kind::Double;
            value.double_value = *number;
            return;
        }
        break;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        if (auto temporal = temporal_of(column.type, text)) {
            value.kind = MySqlValue::Kind::Temporal;
            value.temporal = *temporal;
            return;
        }
        break;
    case MYSQL_TYPE_NULL:
        value.kind = MySqlValue::Kind::Null;
        return;
    default:
        break;
    }
    keep_bytes(text, value);
}

} // namespace zeradeza_client::db::mysql
