#include "tools/generate/generate_value.hpp"

#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/column_type_map.hpp"
#include "support/ascii_case.hpp"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <limits>
#include <string_view>

namespace zeradeza_client::tools::generate {

namespace {

constexpr std::array<std::string_view, 16> GIVEN_NAMES = {"Ada",   "Bruno", "Chloe", "Dmitri", "Elena", "Farid",
                                                          "Greta", "Hiro",  "Ines",  "Jonas",  "Kemal", "Lena",
                                                          "Mateo", "Nora",  "Omar",  "Priya"};
constexpr std::array<std::string_view, 12> FAMILY_NAMES = {"Andersen", "Baker",   "Costa",    "Dubois",
                                                           "Eriksson", "Fischer", "Garcia",   "Horvat",
                                                           "Ivanova",  "Jensen",  "Kowalski", "Lindqvist"};
constexpr std::array<std::string_view, 10> COUNTRY_CODES = {"US", "GB", "DE", "FR", "ES", "IT", "NL", "SE", "JP", "BR"};
constexpr std::array<std::string_view, 16> WORDS = {"amber", "brook",  "cedar", "dune", "ember", "fern",
                                                    "glade", "harbor", "iris",  "jade", "kite",  "lumen",
                                                    "maple", "north",  "opal",  "pine"};
// A domain reserved for examples, so generated addresses reach nobody.
constexpr std::string_view EMAIL_DOMAIN = "example.com";

template <std::size_t N> std::string_view pick(const std::array<std::string_view, N>& list, std::uint64_t draw) {
    return list[draw % N];
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The rules of generate_value, in the order they are tried.
enum class Rule : std::uint8_t {
    Bit,
    Member,
    Email,
    Id,
    GivenName,
    FamilyName,
    FullName,
    Country,
    DateTime,
    Date,
    Flag,
    Decimal,
    Integer,
    Words,
};

struct ColumnRule {
    Rule rule = Rule::Words;
    // The column's type as a MySQL server reads it: its width in bits, its
    // members.
    db::ColumnType type;
};

ColumnRule rule_for(model::Engine engine, const db::catalog::ColumnInfo& column) {
    // The types that take only certain values (a MySQL or MariaDB BIT, ENUM
    // or SET) get one of those whatever the column's name.
    auto read = db::read_column_type(model::Engine::MySql, column.data_type);
    if (read.kind == db::ValueKind::Bit) return {Rule::Bit, std::move(read)};
    if ((read.kind == db::ValueKind::Enum || read.kind == db::ValueKind::Set) && !read.members.empty())
        return {Rule::Member, std::move(read)};
    const auto name = support::ascii_lower(column.name);
    const auto type = support::ascii_upper(column.data_type);
    // Names say what a text holds; a column of another type (a last_update
    // TIMESTAMP, a first_seen DATE) takes its type's value below.
    const bool text = db::read_column_type(engine, column.data_type).kind == db::ValueKind::Text;
    const auto rule = [&] {
        if (text && contains(name, "email")) return Rule::Email;
        if (name == "id" || name.ends_with("_id") || (name.ends_with("id") && contains(type, "INT"))) return Rule::Id;
        if (text && contains(name, "first")) return Rule::GivenName;
        if (text && (contains(name, "last") || contains(name, "surname"))) return Rule::FamilyName;
        if (text && contains(name, "name")) return Rule::FullName;
        if (text && contains(name, "country")) return Rule::Country;
        if (contains(type, "DATETIME") || contains(type, "TIMESTAMP")) return Rule::DateTime;
        if (type == "DATE") return Rule::Date;
        if (contains(type, "BOOL") || type == "TINYINT(1)") return Rule::Flag;
        for (std::string_view decimal : {"DECIMAL", "NUMERIC", "FLOAT", "DOUBLE", "REAL"})
            if (contains(type, decimal)) return Rule::Decimal;
        if (contains(type, "INT")) return Rule::Integer;
        return Rule::Words;
    }();
    return {rule, std::move(read)};
}

} // namespace

std::uint64_t clock_seed() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return 0x9e3779b97f4a7c15ULL;
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return static_cast<std::uint64_t>(nanos) | 1U;
}

std::string generate_value(model::Engine engine, const db::catalog::ColumnInfo& column, std::string_view number,
                           XorShift& generator) {
    const auto [rule, type] = rule_for(engine, column);
    switch (rule) {
    case Rule::Bit: {
        const auto draw = generator.next();
        return std::to_string(type.bits >= 64 ? draw : draw % (std::uint64_t{1} << type.bits));
    }
    case Rule::Member:
        return type.members[generator.next() % type.members.size()];
    case Rule::Email:
        return fmt::format("user{}@{}", number, EMAIL_DOMAIN);
    case Rule::Id:
        return std::to_string(generator.next() % 1000 + 1);
    case Rule::GivenName:
        return std::string(pick(GIVEN_NAMES, generator.next()));
    case Rule::FamilyName:
        return std::string(pick(FAMILY_NAMES, generator.next()));
    case Rule::FullName: {
        const auto given = pick(GIVEN_NAMES, generator.next());
        const auto family = pick(FAMILY_NAMES, generator.next());
        return fmt::format("{} {}", given, family);
    }
    case Rule::Country:
        return std::string(pick(COUNTRY_CODES, generator.next()));
    case Rule::DateTime: {
        const auto day = generator.next() % 28 + 1;
        const auto month = generator.next() % 12 + 1;
        const auto hour = generator.next() % 24;
        const auto minute = generator.next() % 60;
        return fmt::format("2024-{:02}-{:02} {:02}:{:02}:00", month, day, hour, minute);
    }
    case Rule::Date: {
        const auto day = generator.next() % 28 + 1;
        const auto month = generator.next() % 12 + 1;
        return fmt::format("2024-{:02}-{:02}", month, day);
    }
    case Rule::Flag:
        return (generator.next() & 1U) != 0 ? "1" : "0";
    case Rule::Decimal: {
        const auto whole = generator.next() % 1000;
        const auto cents = generator.next() % 100;
        return fmt::format("{}.{:02}", whole, cents);
    }
    case Rule::Integer:
        return std::to_string(generator.next() % 10000);
    case Rule::Words:
        break;
    }
    const auto first = pick(WORDS, generator.next());
    const auto second = pick(WORDS, generator.next());
    return fmt::format("{} {}", first, second);
}

std::optional<std::uint64_t> value_count(model::Engine engine, const db::catalog::ColumnInfo& column) {
    const auto [rule, type] = rule_for(engine, column);
    switch (rule) {
    case Rule::Bit:
        return type.bits >= 64 ? std::numeric_limits<std::uint64_t>::max() : std::uint64_t{1} << type.bits;
    case Rule::Member:
        return type.members.size();
    case Rule::Email:
        return std::nullopt;
    case Rule::Id:
        return 1000;
    case Rule::GivenName:
        return GIVEN_NAMES.size();
    case Rule::FamilyName:
        return FAMILY_NAMES.size();
    case Rule::FullName:
        return GIVEN_NAMES.size() * FAMILY_NAMES.size();
    case Rule::Country:
        return COUNTRY_CODES.size();
    case Rule::DateTime:
        return 12 * 28 * 24 * 60;
    case Rule::Date:
        return 12 * 28;
    case Rule::Flag:
        return 2;
    case Rule::Decimal:
        return 1000 * 100;
    case Rule::Integer:
        return 10000;
    case Rule::Words:
        break;
    }
    return WORDS.size() * WORDS.size();
}

} // namespace zeradeza_client::tools::generate
