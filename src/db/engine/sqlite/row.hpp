// One row of a SQLite result: per column its name and type name, per cell
// the value with its storage class.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zeradeza_client::db::sqlite {

struct SqliteColumn {
    std::string name;
    // The declared type as written in the schema, empty for expressions.
    std::string declared_type;
};

struct SqliteValue {
    enum class StorageClass : std::uint8_t { Null, Integer, Float, Text, Blob };
    StorageClass storage = StorageClass::Null;
    std::int64_t integer = 0;
    double real = 0;
    // TEXT and BLOB values.
    std::string bytes;
};

struct SqliteRow {
    std::shared_ptr<const std::vector<SqliteColumn>> columns;
    std::vector<SqliteValue> values;
};

} // namespace zeradeza_client::db::sqlite
