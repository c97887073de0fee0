// How a column's type is read, whatever its engine, and how the column is
// declared when its table is recreated on another engine:
// the target engine's own type for the family of the source's type, chosen
// so that every value the source column can hold arrives and reads back as
// the same text. Every tool that writes DDL for another engine (transfer,
// structure sync, the SQLite slice) asks here, so they all agree.
#pragma once

#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::db {

class ColumnWriter;

// The family of values a column holds, whatever its engine calls it.
enum class ValueKind {
    Integer,
    Decimal,
    Float,
    Date,
    DateTime,
    Time,
    Year,
    Text,
    Binary,
    Json,
    Enum,
    Set,
    Bit,
    Uuid,
    Inet,
    Bool,
    // No family this program carries.
    Refused,
};

// A column's type read into its family and what bounds its values.
struct ColumnType {
    ValueKind kind = ValueKind::Text;
    // Integer, Float and Bit: the width in bits; Inet: 4 or 6.
    int bits = 64;
    bool is_unsigned = false;
    // Decimal: digits in all, 0 for any number (SQLite's bare NUMERIC);
    // DateTime and Time: digits of a second's fraction.
    int precision = 0;
    int scale = 0;
    // Text and Binary: at most this many characters or bytes.
    std::optional<int> length = std::nullopt;
    // Enum and Set, in their order.
    std::vector<std::string> members = {};
    // Refused: why no engine keeps it.
    std::string why = {};
};

// `type` as `engine`'s catalogue spells it (a result's type name reads as
// its family too, without bounds it does not name).
ColumnType read_column_type(model::Engine engine, std::string_view type);

// SQLite keeps any value in any column; the declared type only sets an
// affinity, by SQLite's own rules in their order: a column without a type,
// or of a BLOB type, converts nothing it is given.
enum class SqliteAffinity { Integer, Text, Blob, Real, Numeric };

SqliteAffinity sqlite_affinity(std::string_view declared_type);

// The type the values of `column` (anything with a `data_type`, and a
// `strict_any` flag where it may be a SQLite column) are read and written
// by: its declared type, save an ANY column of a SQLite STRICT table, which
// converts nothing, as a column declared without a type does, and so reads
// as one (the empty type). In an ordinary table ANY is only a name, of
// numeric affinity, and stays.
template <typename Column> std::string_view value_type_of(const Column& column) {
    if constexpr (requires { column.strict_any; })
        if (column.strict_any) return {};
    return column.data_type;
}

// The types a ClickHouse target offers beyond those of the oldest server the
// program supports (18.16, which has neither).
struct ClickHouseTypes {
    // DateTime64(p): a date and time with fractional seconds.
    bool datetime64 = false;
    // Decimals of up to 76 digits rather than 38.
    bool decimal256 = false;

    bool operator==(const ClickHouseTypes&) const = default;
};

// The catalogue query that lists which of those a ClickHouse server has.
std::string clickhouse_types_sql();

// What that query's answer (one type family name per row) says.
ClickHouseTypes clickhouse_types(const std::vector<std::string>& families);

// One column as the source's catalogue describes it.
struct SourceColumn {
    std::string_view name;
    // Spelled as the source reports it (`fetch_columns`, the ER model).
    std::string_view type;
    bool nullable = true;
    // Part of the primary key (on ClickHouse, of the sorting key).
    bool key = false;
};

// How a message names the engines of `engine`'s family: "MySQL or MariaDB",
// "SQLite" or "ClickHouse".
std::string_view family_name(model::Engine engine);

// True when a type read on `source` is declared on `target` as it stands:
// the same engine, or two engines of the MySQL protocol. The engine tag is
// the user's label, and a MariaDB server saved as MySQL is common, so the
// three are one family; the few names one of their servers lacks fail
// loudly at CREATE, before any row is written.
bool keeps_type_text(model::Engine source, model::Engine target);

// The type to declare for `column` on `target`: the source's text when
// `keeps_type_text` (its ENUM and SET members written for the target's
// session, which may read backslashes otherwise); otherwise the target's own type of that family that
// holds every value of the source type exactly. On SQLite, exact decimals
// and integers beyond the signed 64-bit range are declared TEXT, since a
// numeric affinity would round them through a double; on ClickHouse a
// nullable column that is not a key column is wrapped in Nullable(...).
// Nullable and LowCardinality wrappers of a ClickHouse source are unwrapped
// (nullability is the caller's NOT NULL). A type with no faithful form
// fails with "column `{}` of type {} has no faithful type on {}: {}".
[[nodiscard]] std::expected<std::string, std::string> target_column_type(model::Engine source, const Quoting& target,
                                                                         const SourceColumn& column,
                                                                         const ClickHouseTypes& clickhouse = {});

// Whether a column may hold NULL, as a copy must declare it: the catalogue's
// flag, which on ClickHouse misses a Nullable type inside LowCardinality.
bool holds_null(model::Engine source, std::string_view type, bool nullable);

// A source column's DEFAULT as the target column (its writer) reads it: when
// `keeps_type_text` the text with its literals written for the target's
// session; across families only a plain literal (a number, NULL or a quoted
// string, whose text the target column's writer writes) is carried, and
// anything else, whose functions differ between engines, gives none. Fails
// when the target column cannot take the string.
[[nodiscard]] std::expected<std::optional<std::string>, std::string>
portable_default(model::Engine source, const ColumnWriter& target, std::string_view value);

// The kind of value a column of `type` on `engine` holds that the data
// tools, which read every value as text, cannot write back: "binary" (a
// BLOB or BINARY type, on any engine) or "spatial" (a MySQL or MariaDB
// geometry type); none for any other type.
std::optional<std::string_view> textless_kind(model::Engine engine, std::string_view type);

// Whether SQLite's parser takes `type` as a column type as it stands: words
// of ASCII letters, digits, blanks and underscores, then at most "(n)" or
// "(n, m)" of signed integers.
bool sqlite_takes_type_name(std::string_view type);

} // namespace zeradeza_client::db
