// One row of a MySQL-protocol result as the binary protocol delivered it:
// per column the metadata the cell rules look at, per cell the decoded value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zeradeza_client::db::mysql {

struct MySqlColumn {
    std::string name;
    // enum_field_types of Connector/C (MYSQL_TYPE_...).
    int type = 0;
    unsigned flags = 0;
    // Collation id; 63 is the binary character set.
    unsigned charset = 0;
    // Display width.
    unsigned long length = 0;
};

// A temporal value: date, time of day, date and time, or a signed duration
// (TIME may be negative and exceed 24 hours).
struct MySqlTemporal {
    bool negative = false;
    unsigned year = 0, month = 0, day = 0;
    unsigned long hour = 0;
    unsigned minute = 0, second = 0;
    unsigned long microsecond = 0;
};

struct MySqlValue {
    enum class Kind : std::uint8_t { Null, Signed, Unsigned, Float, Double, Bytes, Temporal };
    Kind kind = Kind::Null;
    std::int64_t signed_value = 0;
    std::uint64_t unsigned_value = 0;
    float float_value = 0;
    double double_value = 0;
    std::string bytes;
    MySqlTemporal temporal;
};

struct MySqlRow {
    std::shared_ptr<const std::vector<MySqlColumn>> columns;
    std::vector<MySqlValue> values;
};

} // namespace zeradeza_client::db::mysql
