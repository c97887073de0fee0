// Each source type is first read into a small engine-neutral description
// (its family and what bounds its values), which is then written in the
// target's own names. Reading knows each source engine's spelling; writing
// knows which target type keeps every value of the family, and refuses
// where none does.
#include "db/sqltext/column_type_map.hpp"

#include "db/sqltext/column_writer.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "db/sqltext/type_parts.hpp"
#include "support/ascii_case.hpp"
#include "support/decimal_cell.hpp"
#include "support/unicode_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

namespace zeradeza_client::db {

namespace {

using model::Engine;
using model::EngineFamily;

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Absent for text that is no plain decimal and for anything above 1,000,000, which also keeps the
// cast to int within range. A varchar(2000000) is therefore read as a text without a length.
std::optional<int> small_number(std::string_view text) {
    const auto value = support::parse_unsigned_decimal(support::trim_white_space(text));
    if (!value || *value > 1'000'000) return std::nullopt;
    return static_cast<int>(*value);
}

// A missing argument and an unreadable one look the same to the caller, so the value_or defaults
// in the readers cover both.
std::optional<int> argument(const TypeParts& parts, std::size_t index) {
    if (index >= parts.args.size()) return std::nullopt;
    return small_number(parts.args[index]);
}

// The text of a single-quoted literal as `reader` reads it.
std::optional<std::string> unquote(std::string_view literal, const Quoting& reader) {
    return literal_text(support::trim_white_space(literal), reader);
}

// The reason travels inside the type: the writers hand it back as their error, and
// target_column_type puts it at the end of its message.
ColumnType refused(std::string why) {
    return ColumnType{.kind = ValueKind::Refused, .why = std::move(why)};
}

ColumnType integer(int bits, bool is_unsigned) {
    return ColumnType{.kind = ValueKind::Integer, .bits = bits, .is_unsigned = is_unsigned};
}

ColumnType text(std::optional<int> length = std::nullopt) {
    return ColumnType{.kind = ValueKind::Text, .length = length};
}

ColumnType date_time(ValueKind kind, int fraction) {
    return ColumnType{.kind = kind, .precision = fraction};
}

// A precision of 0 stands for a decimal with no stated bounds, as read_sqlite gives for a bare
// DECIMAL. The MySQL and ClickHouse writers test for it before they compare digits.
ColumnType decimal(int precision, int scale) {
    return ColumnType{.kind = ValueKind::Decimal, .precision = precision, .scale = scale};
}

// All or nothing: one argument that is not a literal empties the whole list, because a shortened
// list would drop a permitted value. The same empty result comes from a type without arguments, so
// the caller takes empty as a failure.
std::vector<std::string> quoted_members(const TypeParts& parts, const Quoting& reader) {
    std::vector<std::string> members;
    for (const auto& arg : parts.args) {
        auto member = unquote(arg, reader);
        if (!member) return {};
        members.push_back(std::move(*member));
    }
    return members;
}

// A MySQL or MariaDB geometry type, by its lower-case name.
bool is_spatial(std::string_view base) {
    for (std::string_view spatial : {"geometry", "point", "linestring", "polygon", "multipoint", "multilinestring",
                                     "multipolygon", "geometrycollection", "geomcollection"})
        if (base == spatial) return true;
    return false;
}

// The first word of the head picks the type and the later words count as modifiers, so double
// precision is read by its double. Comparison is in lower case, and a type that no branch matches
// comes back refused rather than guessed at.
ColumnType read_mysql(std::string_view type) {
    auto parts = split_type(type, Quoting::default_mode(Engine::MySql));
    if (!parts.well_formed) return refused("the type text cannot be read");
    const auto lower_head = support::ascii_lower(parts.head);
    const auto words = support::split_white_space(lower_head);
    if (words.empty()) return refused("the type text cannot be read");
    const std::string base(words.front());
    // The word unsigned may follow the parentheses, as in int(10) unsigned, or belong to the head,
    // as in bigint unsigned. Joining both places lets one search find it.
    std::string modifiers = support::ascii_lower(parts.tail);
    for (std::size_t i = 1; i < words.size(); ++i)
        modifiers += " " + std::string(words[i]);
    const bool is_unsigned = contains(modifiers, "unsigned");

    // Bool is MySQL's alias for tinyint(1), and the number in parentheses is a display width that
    // does not bound the values, so it is not read: the size comes from the name alone.
    if (base == "tinyint" || base == "bool" || base == "boolean") return integer(8, is_unsigned);
    if (base == "smallint") return integer(16, is_unsigned);
    if (base == "mediumint") return integer(24, is_unsigned);
    if (base == "int" || base == "integer") return integer(32, is_unsigned);
    if (base == "bigint") return integer(64, is_unsigned);
    // MySQL takes 10 and 0 where precision or scale is left out, so decimal(12) is read as 12
    // digits with scale 0.
    if (base == "decimal" || base == "numeric" || base == "dec" || base == "fixed")
        return decimal(argument(parts, 0).value_or(10), argument(parts, 1).value_or(0));
    if (base == "float") return ColumnType{.kind = ValueKind::Float, .bits = 32};
    if (base == "double" || base == "real") return ColumnType{.kind = ValueKind::Float, .bits = 64};
    // A result names the type without its width: any width up to 64 then.
    if (base == "bit")
        return ColumnType{.kind = ValueKind::Bit, .bits = argument(parts, 0).value_or(parts.has_args ? 1 : 64)};
    if (base == "date") return ColumnType{.kind = ValueKind::Date};
    if (base == "datetime" || base == "timestamp")
        return date_time(ValueKind::DateTime, argument(parts, 0).value_or(0));
    if (base == "time") return date_time(ValueKind::Time, argument(parts, 0).value_or(0));
    if (base == "year") return ColumnType{.kind = ValueKind::Year};
    if (base == "char" || base == "varchar") return text(argument(parts, 0));
    if (base == "tinytext" || base == "text" || base == "mediumtext" || base == "longtext") return text();
    if (base == "binary" || base == "varbinary")
        return ColumnType{.kind = ValueKind::Binary, .length = argument(parts, 0)};
    if (base == "tinyblob" || base == "blob" || base == "mediumblob" || base == "longblob")
        return ColumnType{.kind = ValueKind::Binary};
    if (base == "json") return ColumnType{.kind = ValueKind::Json};
    // An enum or set without readable members cannot be written for a target, so it is refused
    // here. For enum('a','b') the members are a and b, without their quotes.
    if (base == "enum" || base == "set") {
        auto members = quoted_members(parts, Quoting::default_mode(Engine::MySql));
        if (members.empty()) return refused("its members cannot be read");
        return ColumnType{.kind = base == "enum" ? ValueKind::Enum : ValueKind::Set, .members = std::move(members)};
    }
    if (base == "uuid") return ColumnType{.kind = ValueKind::Uuid};
    if (base == "inet4") return ColumnType{.kind = ValueKind::Inet, .bits = 4};
    if (base == "inet6") return ColumnType{.kind = ValueKind::Inet, .bits = 6};
    if (is_spatial(base)) return refused("a spatial value is binary, and no text form of it is carried");
    return refused("it is not a type this copy knows how to carry");
}

} // namespace

// Tests run in SQLite's own order, and the first match decides: FLOATING POINT contains INT and is
// Integer, although it contains FLOA as well. The substring search covers the arguments too. A
// name that matches nothing, such as DECIMAL(10,2), is Numeric.
SqliteAffinity sqlite_affinity(std::string_view type) {
    const auto upper = support::ascii_upper(support::trim_white_space(type));
    if (contains(upper, "INT")) return SqliteAffinity::Integer;
    if (contains(upper, "CHAR") || contains(upper, "CLOB") || contains(upper, "TEXT")) return SqliteAffinity::Text;
    if (contains(upper, "BLOB") || upper.empty()) return SqliteAffinity::Blob;
    if (contains(upper, "REAL") || contains(upper, "FLOA") || contains(upper, "DOUB")) return SqliteAffinity::Real;
    return SqliteAffinity::Numeric;
}

namespace {

// The declared name is read as the user meant it within its affinity.
ColumnType read_sqlite(std::string_view type) {
    const auto parts = split_type(type, Quoting::default_mode(Engine::Sqlite));
    switch (sqlite_affinity(type)) {
    case SqliteAffinity::Integer:
        // An integer column stores up to 64 signed bits whatever its name.
        return integer(64, false);
    case SqliteAffinity::Text:
        return text(parts.args.size() == 1 ? argument(parts, 0) : std::nullopt);
    case SqliteAffinity::Blob:
        // A column without a type holds anything; its values are carried as text.
        if (support::trim_white_space(type).empty()) return text();
        return ColumnType{.kind = ValueKind::Binary};
    case SqliteAffinity::Real:
        return ColumnType{.kind = ValueKind::Float, .bits = 64};
    case SqliteAffinity::Numeric:
        break;
    }
    const auto lower_head = support::ascii_lower(parts.head);
    const auto words = support::split_white_space(lower_head);
    const std::string base = words.empty() ? std::string() : std::string(words.front());
    if (base == "decimal" || base == "numeric") {
        // A bare DECIMAL sets no limit in SQLite, and the zero precision tells the writers so:
        // MySQL then gets decimal(65,30) and ClickHouse Decimal(38, 18).
        if (!parts.has_args) return decimal(0, 0);
        return decimal(argument(parts, 0).value_or(0), argument(parts, 1).value_or(0));
    }
    if (base == "bool" || base == "boolean") return integer(8, false);
    if (base == "date") return ColumnType{.kind = ValueKind::Date};
    // SQLite keeps whatever fraction of a second the text had.
    if (base == "datetime" || base == "timestamp")
        return date_time(ValueKind::DateTime, argument(parts, 0).value_or(6));
    if (base == "time") return date_time(ValueKind::Time, argument(parts, 0).value_or(6));
    if (base == "json") return ColumnType{.kind = ValueKind::Json};
    // Any other name of numeric affinity: numbers and text alike, kept as text.
    return text();
}

// Peels the wrappers first, then matches the remaining head by its exact spelling and case.
// LowCardinality(Nullable(String)) passes through two rounds and ends as a text. Whether NULL was
// allowed is lost on the way; holds_null answers that from the full type.
ColumnType read_clickhouse(std::string_view type) {
    const auto reader = Quoting::default_mode(Engine::ClickHouse);
    auto parts = split_type(type, reader);
    // Wrappers that change how a value is stored or may be missing, not what it is.
    while (parts.well_formed && parts.has_args && parts.tail.empty() &&
           (parts.head == "Nullable" || parts.head == "LowCardinality" ||
            (parts.head == "SimpleAggregateFunction" && parts.args.size() == 2))) {
        // The last argument is the value's type in all three wrappers: the sole one of Nullable
        // and LowCardinality, the second of SimpleAggregateFunction(sum, UInt64).
        const auto inner = parts.args.back();
        parts = split_type(inner, reader);
    }
    if (!parts.well_formed || !parts.tail.empty()) return refused("the type text cannot be read");
    const auto& head = parts.head;
    for (int bits : {8, 16, 32, 64, 128, 256}) {
        if (head == fmt::format("Int{}", bits)) return integer(bits, false);
        if (head == fmt::format("UInt{}", bits)) return integer(bits, true);
    }
    if (head == "Float32") return ColumnType{.kind = ValueKind::Float, .bits = 32};
    if (head == "Float64") return ColumnType{.kind = ValueKind::Float, .bits = 64};
    if (head == "Decimal") return decimal(argument(parts, 0).value_or(10), argument(parts, 1).value_or(0));
    // The name fixes the digits and the one argument is the scale: Decimal64(4) is read as 18
    // digits with scale 4.
    for (auto [name, digits] : {std::pair{"Decimal32", 9}, std::pair{"Decimal64", 18}, std::pair{"Decimal128", 38},
                                std::pair{"Decimal256", 76}})
        if (head == name) return decimal(digits, argument(parts, 0).value_or(0));
    if (head == "Date" || head == "Date32") return ColumnType{.kind = ValueKind::Date};
    // An argument of DateTime is a time zone, not a digit count, so it is not read as one; this
    // type keeps whole seconds.
    if (head == "DateTime") return date_time(ValueKind::DateTime, 0);
    if (head == "DateTime64") return date_time(ValueKind::DateTime, argument(parts, 0).value_or(3));
    if (head == "String") return text();
    // The argument counts bytes. A string of N bytes has at most N characters, so the number
    // serves as a character length in the other engines.
    if (head == "FixedString") return text(argument(parts, 0));
    if (head == "UUID") return ColumnType{.kind = ValueKind::Uuid};
    if (head == "IPv4") return ColumnType{.kind = ValueKind::Inet, .bits = 4};
    if (head == "IPv6") return ColumnType{.kind = ValueKind::Inet, .bits = 6};
    if (head == "Bool") return ColumnType{.kind = ValueKind::Bool};
    if (head == "Enum8" || head == "Enum16" || head == "Enum") {
        std::vector<std::pair<std::int64_t, std::string>> numbered;
        for (const auto& arg : parts.args) {
            // A member may itself contain an equals sign, as in 'a=b' = 1, so the split is at the
            // last one, which stands before the number.
            const auto equals = arg.rfind('=');
            auto member = equals == std::string::npos ? std::nullopt : unquote(arg.substr(0, equals), reader);
            auto value = equals == std::string::npos
                             ? std::nullopt
                             : support::parse_signed_decimal(support::trim_white_space(arg.substr(equals + 1)));
            if (!member || !value) return refused("its members cannot be read");
            numbered.emplace_back(*value, std::move(*member));
        }
        // The members keep the order ClickHouse sorts them in: by number.
        std::stable_sort(numbered.begin(), numbered.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        ColumnType neutral{.kind = ValueKind::Enum};
        for (auto& [value, member] : numbered)
            neutral.members.push_back(std::move(member));
        if (neutral.members.empty()) return refused("its members cannot be read");
        return neutral;
    }
    // Read through JSONCompact, these arrive as the text of a JSON value.
    for (std::string_view composite : {"Array", "Tuple", "Map", "Nested", "Object", "JSON", "Point", "Ring", "Polygon",
                                       "MultiPolygon", "LineString", "MultiLineString"})
        if (head == composite) return ColumnType{.kind = ValueKind::Json};
    if (head == "AggregateFunction")
        return refused("it holds partial aggregation states, which have no text form to carry");
    if (head == "Nothing") return refused("it holds no values");
    return refused("it is not a type this copy knows how to carry");
}

} // namespace

ColumnType read_column_type(Engine source, std::string_view type) {
    switch (model::engine_family(source)) {
    case EngineFamily::MySqlWire:
        return read_mysql(type);
    case EngineFamily::Sqlite:
        return read_sqlite(type);
    case EngineFamily::ClickHouse:
        return read_clickhouse(type);
    }
    return refused("it is not a type this copy knows how to carry");
}

namespace {

// The widest MySQL and MariaDB decimal, and the most digits of a second's
// fraction they keep.
constexpr int MYSQL_DECIMAL_DIGITS = 65;
constexpr int MYSQL_FRACTION_DIGITS = 6;
// Longest VARCHAR that fits a row of utf8mb4 text.
constexpr int MYSQL_VARCHAR_CHARS = 16383;
// A text key column: 255 characters of utf8mb4 stay within the index limit
// even as part of a three-column key.
constexpr std::string_view MYSQL_TEXT_KEY = "varchar(255)";

constexpr std::pair<int, std::string_view> MYSQL_INTEGERS[] = {
    {8, "tinyint"}, {16, "smallint"}, {24, "mediumint"}, {32, "int"}, {64, "bigint"}};

// The decimal digits of the largest magnitude of an integer of these bits.
int integer_digits(int bits, bool is_unsigned) {
    // 2^127 and 2^128 - 1 both have 39 digits, so the sign does not matter at 128 bits. At 256
    // bits it does: 2^255 has 77 digits and 2^256 - 1 has 78.
    switch (bits) {
    case 128:
        return 39;
    case 256:
        return is_unsigned ? 78 : 77;
    default:
        return 20;
    }
}

using Written = std::expected<std::string, std::string>;

std::string mysql_members(std::string_view keyword, const std::vector<std::string>& members, const Quoting& target) {
    std::string out(keyword);
    out += '(';
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i != 0) out += ',';
        out += sql_literal(target, members[i]);
    }
    return out + ')';
}

// Gives the MySQL type for a described source type, or the reason there is none. The key flag
// matters for long text and binary columns, which MySQL cannot index whole: TEXT and BLOB types
// need a prefix length in a key.
[[nodiscard]] Written write_mysql(const ColumnType& type, bool key, const Quoting& target) {
    switch (type.kind) {
    case ValueKind::Integer: {
        for (auto [bits, name] : MYSQL_INTEGERS)
            if (bits == type.bits) return std::string(name) + (type.is_unsigned ? " unsigned" : "");
        const int digits = integer_digits(type.bits, type.is_unsigned);
        // An Int128 passes with 39 digits and becomes decimal(39,0); an Int256 needs 77 and is
        // refused, as a narrower type would lose values.
        if (digits > MYSQL_DECIMAL_DIGITS)
            return std::unexpected(fmt::format("its integers have up to {} digits, and the widest decimal holds {}",
                                               digits, MYSQL_DECIMAL_DIGITS));
        return fmt::format("decimal({},0)", digits);
    }
    case ValueKind::Decimal:
        // Unbounded, so the scale is the largest MySQL allows, 30, which leaves 35 digits before
        // the point.
        if (type.precision == 0) return std::string("decimal(65,30)");
        if (type.precision > MYSQL_DECIMAL_DIGITS)
            return std::unexpected(fmt::format("it holds {} digits, and the widest decimal holds {}", type.precision,
                                               MYSQL_DECIMAL_DIGITS));
        return fmt::format("decimal({},{})", type.precision, type.scale);
    case ValueKind::Float:
        return std::string(type.bits == 32 ? "float" : "double");
    case ValueKind::Date:
        return std::string("date");
    case ValueKind::DateTime:
    case ValueKind::Time: {
        const std::string_view name = type.kind == ValueKind::Time ? "time" : "datetime";
        if (type.precision > MYSQL_FRACTION_DIGITS)
            return std::unexpected(fmt::format("it keeps {} digits of a second, and {} keeps at most {}",
                                               type.precision, name, MYSQL_FRACTION_DIGITS));
        if (type.precision == 0) return std::string(name);
        return fmt::format("{}({})", name, type.precision);
    }
    case ValueKind::Year:
        return std::string("year");
    case ValueKind::Text:
        // A length from 1 to 16383 carries over. One that is missing, zero or larger drops into
        // the case below and becomes longtext, or varchar(255) in a key.
        if (type.length && *type.length > 0 && *type.length <= MYSQL_VARCHAR_CHARS)
            return fmt::format("varchar({})", *type.length);
        [[fallthrough]];
    case ValueKind::Json:
        // Not MySQL's JSON type: it rewrites a document's spacing and key
        // order, so the text read back would not be the text written.
        return std::string(key ? MYSQL_TEXT_KEY : "longtext");
    case ValueKind::Binary:
        return std::string(key ? "varbinary(255)" : "longblob");
    case ValueKind::Enum:
        return mysql_members("enum", type.members, target);
    case ValueKind::Set:
        return mysql_members("set", type.members, target);
    case ValueKind::Bit:
        return fmt::format("bit({})", type.bits);
    case ValueKind::Uuid:
        return std::string("char(36)");
    case ValueKind::Inet:
        // A dotted IPv4 text has at most four groups of three digits and 3 dots, 15 characters;
        // the longest IPv6 text, six groups of four digits and 6 colons before such a part, takes
        // 45.
        return std::string(type.bits == 4 ? "varchar(15)" : "varchar(45)");
    case ValueKind::Bool:
        // ClickHouse writes false and true; an enum of the two keeps them.
        return std::string("enum('false','true')");
    case ValueKind::Refused:
        break;
    }
    return std::unexpected(type.why);
}

// Whether a MySQL spelling may stand in SQLite as it is: SQLite parses it,
// and the affinity its name gives keeps every value of the family as the
// text it was written with.
bool sqlite_keeps_spelling(const ColumnType& type, std::string_view spelling) {
    // This rules out int(10) unsigned, where a word follows the parentheses. The column is then
    // not lost: write_sqlite names it INTEGER.
    if (!sqlite_takes_type_name(spelling)) return false;
    const auto affinity = sqlite_affinity(spelling);
    switch (type.kind) {
    case ValueKind::Integer:
        // SQLite integers are signed 64-bit, so a bigint unsigned above 9223372036854775807 would
        // turn into a double. An int unsigned fits and keeps its name.
        if (type.bits > 64 || (type.bits == 64 && type.is_unsigned)) return false;
        return affinity == SqliteAffinity::Integer || affinity == SqliteAffinity::Numeric;
    case ValueKind::Bit:
        // A bit(8) has numeric affinity and stays; at 64 bits the top bit would exceed the signed
        // range. A bit without a stated width was read as 64 and is rejected too.
        return type.bits < 64 && (affinity == SqliteAffinity::Integer || affinity == SqliteAffinity::Numeric);
    case ValueKind::Float:
        return affinity == SqliteAffinity::Real;
    case ValueKind::Date:
    case ValueKind::DateTime:
    case ValueKind::Time:
        // Their texts are no numbers, so numeric affinity stores them unchanged.
        return affinity == SqliteAffinity::Numeric;
    case ValueKind::Text:
        return affinity == SqliteAffinity::Text;
    // A longblob keeps its name, while varbinary(16) contains no BLOB, gets numeric affinity and
    // is written as BLOB by write_sqlite instead.
    case ValueKind::Binary:
        return affinity == SqliteAffinity::Blob;
    // Names such as decimal(10,2), year or json have numeric affinity, which would rewrite a text
    // that looks like a number, 1.50 to 1.5 for instance. Returning false leaves them to
    // write_sqlite, which picks TEXT for these three.
    case ValueKind::Year:
    case ValueKind::Decimal:
    case ValueKind::Json:
    case ValueKind::Enum:
    case ValueKind::Set:
    case ValueKind::Uuid:
    case ValueKind::Inet:
    case ValueKind::Bool:
    case ValueKind::Refused:
        break;
    }
    return false;
}

// Picks names by the affinity SQLite derives from them, since a declared type there does not
// enforce a format. Values that a numeric affinity could alter, such as decimals, go into TEXT.
[[nodiscard]] Written write_sqlite(const ColumnType& type) {
    switch (type.kind) {
    case ValueKind::Integer:
    case ValueKind::Bit:
        // Beyond the signed 64-bit range an integer affinity turns the value
        // into a double; text keeps it.
        if (type.bits > 64 || (type.bits == 64 && (type.is_unsigned || type.kind == ValueKind::Bit)))
            return std::string("TEXT");
        return std::string("INTEGER");
    case ValueKind::Decimal:
        // A numeric affinity would store it as a double and keep 15 digits.
        return std::string("TEXT");
    case ValueKind::Float:
        return std::string("REAL");
    case ValueKind::Date:
        return std::string("DATE");
    case ValueKind::DateTime:
        return type.precision == 0 ? std::string("DATETIME") : fmt::format("DATETIME({})", type.precision);
    case ValueKind::Time:
        return type.precision == 0 ? std::string("TIME") : fmt::format("TIME({})", type.precision);
    case ValueKind::Year:
        // The zero year reads 0000, which a numeric affinity would make 0.
        return std::string("TEXT");
    case ValueKind::Text:
        // SQLite does not enforce the length, but CHAR gives text affinity and read_sqlite can
        // take the number from the name again.
        if (type.length && *type.length > 0) return fmt::format("VARCHAR({})", *type.length);
        return std::string("TEXT");
    case ValueKind::Binary:
        return std::string("BLOB");
    case ValueKind::Bool:
        return std::string("BOOLEAN");
    case ValueKind::Json:
    case ValueKind::Enum:
    case ValueKind::Set:
    case ValueKind::Uuid:
    case ValueKind::Inet:
        return std::string("TEXT");
    case ValueKind::Refused:
        break;
    }
    return std::unexpected(type.why);
}

// ClickHouse 18.16's widest decimal and the widest of newer servers.
constexpr int CLICKHOUSE_DECIMAL_DIGITS = 38;
constexpr int CLICKHOUSE_DECIMAL256_DIGITS = 76;
constexpr int CLICKHOUSE_FRACTION_DIGITS = 9;
// The highest signed 16-bit number. Members are numbered from 1, so it is the largest count as
// well.
constexpr std::size_t CLICKHOUSE_ENUM16_MEMBERS = 32767;

// The type without Nullable, which target_column_type adds because it depends on the column, not
// the type. What the server offers decides about DateTime64 and wide decimals; where it falls
// short the answer is an error, not a narrower type.
[[nodiscard]] Written write_clickhouse_bare(const ColumnType& type, const ClickHouseTypes& server,
                                            const Quoting& target) {
    switch (type.kind) {
    case ValueKind::Integer: {
        // There is no 24-bit integer in ClickHouse, so mediumint takes the next wider one and
        // mediumint unsigned becomes UInt32.
        const int bits = type.bits == 24 ? 32 : type.bits;
        return fmt::format("{}Int{}", type.is_unsigned ? "U" : "", bits);
    }
    case ValueKind::Decimal: {
        // Any number SQLite keeps: 64-bit integers, and fractions to 18 digits.
        if (type.precision == 0) return std::string("Decimal(38, 18)");
        // A MySQL decimal(65,30) passes on a server with Decimal256, whose limit is 76, and is
        // refused where the limit is 38.
        const int widest = server.decimal256 ? CLICKHOUSE_DECIMAL256_DIGITS : CLICKHOUSE_DECIMAL_DIGITS;
        if (type.precision > widest)
            return std::unexpected(
                fmt::format("it holds {} digits, and this server's Decimal holds at most {}", type.precision, widest));
        return fmt::format("Decimal({}, {})", type.precision, type.scale);
    }
    case ValueKind::Float:
        return fmt::format("Float{}", type.bits);
    case ValueKind::Date:
        return std::string("Date");
    case ValueKind::DateTime:
        if (type.precision == 0) return std::string("DateTime");
        if (!server.datetime64)
            return std::unexpected(
                fmt::format("it keeps {} digits of a second, and this server has no DateTime64", type.precision));
        if (type.precision > CLICKHOUSE_FRACTION_DIGITS)
            return std::unexpected(fmt::format("it keeps {} digits of a second, and DateTime64 keeps at most {}",
                                               type.precision, CLICKHOUSE_FRACTION_DIGITS));
        return fmt::format("DateTime64({})", type.precision);
    case ValueKind::Year:
        // MySQL years are 0 and 1901 to 2155, which fit 16 bits.
        return std::string("UInt16");
    case ValueKind::Bit:
        return std::string("UInt64");
    case ValueKind::Uuid:
        return std::string("UUID");
    case ValueKind::Bool:
        return std::string("Bool");
    case ValueKind::Enum: {
        if (type.members.size() > CLICKHOUSE_ENUM16_MEMBERS)
            return std::unexpected(fmt::format("it has {} members, and an Enum16 holds at most {}", type.members.size(),
                                               CLICKHOUSE_ENUM16_MEMBERS));
        // An Enum8 number goes up to 127 and numbering starts at 1, so 127 members still fit and
        // 128 need Enum16. Members a and b become Enum8('a' = 1, 'b' = 2).
        std::string out = type.members.size() <= 127 ? "Enum8(" : "Enum16(";
        for (std::size_t i = 0; i < type.members.size(); ++i) {
            if (i != 0) out += ", ";
            out += fmt::format("{} = {}", sql_literal(target, type.members[i]), i + 1);
        }
        return out + ")";
    }
    // ClickHouse has no type of these families; String keeps their text.
    case ValueKind::Time:
    case ValueKind::Text:
    case ValueKind::Binary:
    case ValueKind::Json:
    case ValueKind::Set:
    case ValueKind::Inet:
        return std::string("String");
    case ValueKind::Refused:
        break;
    }
    return std::unexpected(type.why);
}

} // namespace

std::string_view family_name(Engine engine) {
    switch (model::engine_family(engine)) {
    case EngineFamily::MySqlWire:
        return "MySQL or MariaDB";
    case EngineFamily::Sqlite:
        return "SQLite";
    case EngineFamily::ClickHouse:
        return "ClickHouse";
    }
    return "";
}

std::string clickhouse_types_sql() {
    return "SELECT name FROM system.data_type_families WHERE name IN ('DateTime64', 'Decimal256')";
}

ClickHouseTypes clickhouse_types(const std::vector<std::string>& families) {
    ClickHouseTypes types;
    for (const auto& name : families) {
        if (name == "DateTime64") types.datetime64 = true;
        if (name == "Decimal256") types.decimal256 = true;
    }
    return types;
}

// Compares families, not engines, so a copy between MySQL and MariaDB keeps the source's type text
// and skips the neutral description.
bool keeps_type_text(Engine source, Engine target) {
    return model::engine_family(source) == model::engine_family(target);
}

// Within one family the source text is kept and its literals are requoted. Otherwise the text is
// read into a ColumnType and passed to the target's writer, with Nullable added last for
// ClickHouse. A writer's refusal ends as an error that names the column, its type and the target.
std::expected<std::string, std::string> target_column_type(Engine source, const Quoting& target,
                                                           const SourceColumn& column,
                                                           const ClickHouseTypes& clickhouse) {
    // ENUM and SET members are literals, which the source's catalogue writes
    // by its engine's default rules whatever the reading session's mode.
    if (keeps_type_text(source, target.engine()))
        return requote_literals(column.type, Quoting::default_mode(source), target);
    const auto type = read_column_type(source, column.type);
    Written written;
    switch (model::engine_family(target.engine())) {
    case EngineFamily::MySqlWire:
        written = write_mysql(type, column.key, target);
        break;
    case EngineFamily::Sqlite:
        // A MySQL name that SQLite reads with a fitting affinity stays as declared, so varchar(20)
        // remains varchar(20). Names from ClickHouse do not get this test: String would have
        // numeric affinity there.
        if (model::engine_family(source) == EngineFamily::MySqlWire &&
            sqlite_keeps_spelling(type, support::trim_white_space(column.type)))
            written = std::string(support::trim_white_space(column.type));
        else
            written = write_sqlite(type);
        break;
    case EngineFamily::ClickHouse:
        written = write_clickhouse_bare(type, clickhouse, target);
        // A sorting-key column cannot be Nullable.
        if (written && holds_null(source, column.type, column.nullable) && !column.key)
            written = "Nullable(" + *written + ")";
        break;
    }
    if (!written)
        return std::unexpected(fmt::format("column `{}` of type {} has no faithful type on {}: {}", column.name,
                                           column.type, family_name(target.engine()), written.error()));
    return written;
}

// Outside ClickHouse the catalogue flag is the whole answer. ClickHouse spells it in the type, so
// with a false flag the type is searched.
bool holds_null(Engine source, std::string_view type, bool nullable) {
    if (nullable || model::engine_family(source) != EngineFamily::ClickHouse) return nullable;
    const auto reader = Quoting::default_mode(Engine::ClickHouse);
    auto parts = split_type(type, reader);
    // LowCardinality stands outside Nullable, as in LowCardinality(Nullable(String)), so it is
    // peeled off first. A Nullable deeper inside, as in Array(Nullable(String)), does not count:
    // the column's own value cannot be NULL there.
    while (parts.well_formed && parts.has_args && parts.head == "LowCardinality" && parts.args.size() == 1)
        parts = split_type(std::string(parts.args.front()), reader);
    return parts.head == "Nullable";
}

// Three outcomes: a default in the target's spelling, an empty optional for one that is not a
// plain constant, such as CURRENT_TIMESTAMP, or an error text. Between engines of one family the
// expression is kept and its literals requoted.
std::expected<std::optional<std::string>, std::string> portable_default(Engine source, const ColumnWriter& target,
                                                                        std::string_view value) {
    const auto& quoting = target.quoting();
    if (keeps_type_text(source, quoting.engine()))
        return requote_literals(value, Quoting::default_mode(source), quoting);
    const auto trimmed = support::trim_white_space(value);
    if (support::is_number_literal(trimmed)) return std::string(trimmed);
    // A quoted 'NULL' still has its quotes at this point, so it does not match and goes on to the
    // literal branch, where it stays a string.
    if (support::ascii_upper(trimmed) == "NULL") return std::string("NULL");
    if (auto text = unquote(trimmed, Quoting::default_mode(source)))
        return target.literal(std::move(text), ValueUse::Store);
    return std::nullopt;
}

// Names the reason a column has no text to carry, or nothing when it has. Binary is asked for any
// engine, spatial within the MySQL family, where the names in is_spatial belong.
std::optional<std::string_view> textless_kind(Engine engine, std::string_view type) {
    if (is_binary_type(type)) return "binary";
    if (model::engine_family(engine) != EngineFamily::MySqlWire) return std::nullopt;
    const auto head = support::ascii_lower(split_type(type, Quoting::default_mode(Engine::MySql)).head);
    const auto words = support::split_white_space(head);
    if (!words.empty() && is_spatial(words.front())) return "spatial";
    return std::nullopt;
}

// Accepts names of letters, digits, spaces and underscores, then optionally one or two numbers in
// parentheses at the very end. decimal(10,2) and double precision pass; enum('a','b') and int(10)
// unsigned do not.
bool sqlite_takes_type_name(std::string_view type) {
    const auto is_name_char = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_';
    };
    const auto is_signed_digits = [](std::string_view text) {
        std::size_t i = 0;
        while (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (i == text.size()) return false;
        return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    const auto open = type.find('(');
    const auto head = support::trim_white_space(type.substr(0, open));
    if (head.empty() || !std::all_of(head.begin(), head.end(), is_name_char)) return false;
    if (open == std::string_view::npos) return true;
    if (type.back() != ')' || type.size() < open + 2) return false;
    // For decimal(10,2), 13 characters with the parenthesis at 7, this takes 4 characters from
    // position 8: 10,2.
    const auto inner = type.substr(open + 1, type.size() - open - 2);
    const auto comma = inner.find(',');
    if (comma == std::string_view::npos) return is_signed_digits(support::trim_white_space(inner));
    const auto second = inner.substr(comma + 1);
    if (second.find(',') != std::string_view::npos) return false;
    return is_signed_digits(support::trim_white_space(inner.substr(0, comma))) &&
           is_signed_digits(support::trim_white_space(second));
}

} // namespace zeradeza_client::db
