// One row of a SQLite result: per column its name and type name, per cell
// the value with its storage class.
#pragma once

#include "support/unicode_encoding.hpp"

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
    // TEXT and BLOB values, a text's as SQLite holds it (see SqliteRow).
    std::string bytes;
};

struct SqliteRow {
    std::shared_ptr<const std::vector<SqliteColumn>> columns;
    std::vector<SqliteValue> values;
    // The encoding of the texts' bytes, as SQLite holds them: a table's texts
    // in the file's encoding, a literal or a function's result in the
    // connection's. A text of UTF-16 is read as the code units it holds,
    // whole, since SQLite's own conversion to UTF-8 turns a lone surrogate
    // into another character, or swallows the character after it. A row
    // without a text carries the encoding of its statement's texts in the
    // rows before it, UTF-8 before the first.
    support::UnicodeEncoding text_encoding = support::UnicodeEncoding::Utf8;
};

} // namespace zeradeza_client::db::sqlite
