/*
 * Builds the made-up text for cells that no key fills. A ValueRule settles on one kind when it is
 * constructed, and generate then turns draws from the shared XorShift, or the row number for an
 * e-mail, into text of that kind. value_count switches over the same kinds and states how many
 * different texts generate can give, so a change to a list or a range in one must be matched in
 * the other. clock_seed supplies the state the generator starts from.
 */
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

// The entries of each list must differ from one another: value_count takes the list sizes as
// counts of different values, so a repeated name would overstate them.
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

// The modulo keeps the index inside the list: a draw of 35 over 16 given names lands on index 3,
// "Dmitri".
template <std::size_t N> std::string_view pick(const std::array<std::string_view, N>& list, std::uint64_t draw) {
    return list[draw % N];
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

} // namespace

std::uint64_t clock_seed() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return 0x9e3779b97f4a7c15ULL;
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    // A xorshift state of zero stays zero on each step, so the lowest bit is forced on to keep the
    // seed from being zero.
    return static_cast<std::uint64_t>(nanos) | 1U;
}

// The type is read twice: here by MySQL's rules, for the bit width and the members, and further
// down by the column's own engine, to tell whether it holds text.
ValueRule::ValueRule(model::Engine engine, const db::catalog::ColumnInfo& column)
    : m_type(db::read_column_type(model::Engine::MySql, column.data_type)) {
    // The types that take only certain values (a MySQL or MariaDB BIT, ENUM
    // or SET) get one of those whatever the column's name.
    if (m_type.kind == db::ValueKind::Bit) {
        m_kind = Kind::Bit;
        return;
    }
    // An ENUM or SET whose members could not be read goes on to the rules below, since generate
    // takes a draw modulo the member count and that must not be zero.
    if ((m_type.kind == db::ValueKind::Enum || m_type.kind == db::ValueKind::Set) && !m_type.members.empty()) {
        m_kind = Kind::Member;
        return;
    }
    const auto name = support::ascii_lower(column.name);
    const auto type = support::ascii_upper(column.data_type);
    // Names say what a text holds; a column of another type (a last_update
    // TIMESTAMP, a first_seen DATE) takes its type's value below.
    const bool text = db::read_column_type(engine, column.data_type).kind == db::ValueKind::Text;
    // The first match wins, so the order decides: a text first_name is a given name because
    // "first" is tried before "name", and last_name a family name for the same reason.
    m_kind = [&] {
        if (text && contains(name, "email")) return Kind::Email;
        // A bare "id" ending counts only with an integer type, so userid INT gets an id while a
        // VARCHAR named paid does not.
        if (name == "id" || name.ends_with("_id") || (name.ends_with("id") && contains(type, "INT"))) return Kind::Id;
        if (text && contains(name, "first")) return Kind::GivenName;
        if (text && (contains(name, "last") || contains(name, "surname"))) return Kind::FamilyName;
        if (text && contains(name, "name")) return Kind::FullName;
        if (text && contains(name, "country")) return Kind::Country;
        if (contains(type, "DATETIME") || contains(type, "TIMESTAMP")) return Kind::DateTime;
        if (type == "DATE") return Kind::Date;
        // Tried before the integer rule, which would otherwise take TINYINT(1) because its name
        // contains INT.
        if (contains(type, "BOOL") || type == "TINYINT(1)") return Kind::Flag;
        for (std::string_view decimal : {"DECIMAL", "NUMERIC", "FLOAT", "DOUBLE", "REAL"})
            if (contains(type, decimal)) return Kind::Decimal;
        if (contains(type, "INT")) return Kind::Integer;
        return Kind::Words;
    }();
}

std::string ValueRule::generate(std::string_view number, XorShift& generator) const {
    switch (m_kind) {
    case Kind::Bit: {
        const auto draw = generator.next();
        // Shifting a 64-bit one by 64 is undefined, so a full-width column takes the draw as it
        // is. A BIT(3) takes the draw modulo 8, giving 0 to 7.
        return std::to_string(m_type.bits >= 64 ? draw : draw % (std::uint64_t{1} << m_type.bits));
    }
    case Kind::Member:
        return m_type.members[generator.next() % m_type.members.size()];
    case Kind::Email:
        // Takes no draw: the text differs between rows only through the row number.
        return fmt::format("user{}@{}", number, EMAIL_DOMAIN);
    case Kind::Id:
        return std::to_string(generator.next() % 1000 + 1);
    case Kind::GivenName:
        return std::string(pick(GIVEN_NAMES, generator.next()));
    case Kind::FamilyName:
        return std::string(pick(FAMILY_NAMES, generator.next()));
    case Kind::FullName: {
        // Drawn into named values because the evaluation order of call arguments is unspecified;
        // this way the given name takes the earlier draw.
        const auto given = pick(GIVEN_NAMES, generator.next());
        const auto family = pick(FAMILY_NAMES, generator.next());
        return fmt::format("{} {}", given, family);
    }
    case Kind::Country:
        return std::string(pick(COUNTRY_CODES, generator.next()));
    case Kind::DateTime: {
        // Days stop at 28 so that the date exists in whichever month is drawn.
        const auto day = generator.next() % 28 + 1;
        const auto month = generator.next() % 12 + 1;
        const auto hour = generator.next() % 24;
        const auto minute = generator.next() % 60;
        return fmt::format("2024-{:02}-{:02} {:02}:{:02}:00", month, day, hour, minute);
    }
    case Kind::Date: {
        const auto day = generator.next() % 28 + 1;
        const auto month = generator.next() % 12 + 1;
        return fmt::format("2024-{:02}-{:02}", month, day);
    }
    case Kind::Flag:
        return (generator.next() & 1U) != 0 ? "1" : "0";
    case Kind::Decimal: {
        const auto whole = generator.next() % 1000;
        const auto cents = generator.next() % 100;
        // The cents are padded to two digits, so 7 and 5 give 7.05; unpadded, 5 and 50 would both
        // read as seven and a half.
        return fmt::format("{}.{:02}", whole, cents);
    }
    case Kind::Integer:
        return std::to_string(generator.next() % 10000);
    case Kind::Words:
        break;
    }
    // Both draws use the same list and may agree, as in "fern fern", which is why value_count
    // squares the list size to 256.
    const auto first = pick(WORDS, generator.next());
    const auto second = pick(WORDS, generator.next());
    return fmt::format("{} {}", first, second);
}

// A count above what generate really gives would let a unique key accept more rows than there are
// values for, and redrawing could not settle them.
std::optional<std::uint64_t> ValueRule::value_count() const {
    switch (m_kind) {
    case Kind::Bit:
        // The true count for 64 bits, 2 to the power 64, does not fit the type, so the largest
        // value stands in for it.
        return m_type.bits >= 64 ? std::numeric_limits<std::uint64_t>::max() : std::uint64_t{1} << m_type.bits;
    case Kind::Member:
        return m_type.members.size();
    case Kind::Email:
        return std::nullopt;
    case Kind::Id:
        return 1000;
    case Kind::GivenName:
        return GIVEN_NAMES.size();
    case Kind::FamilyName:
        return FAMILY_NAMES.size();
    case Kind::FullName:
        return GIVEN_NAMES.size() * FAMILY_NAMES.size();
    case Kind::Country:
        return COUNTRY_CODES.size();
    case Kind::DateTime:
        // Seconds are fixed at 00 and add nothing to the count: 12 * 28 * 24 * 60 is 483840.
        return 12 * 28 * 24 * 60;
    case Kind::Date:
        return 12 * 28;
    case Kind::Flag:
        return 2;
    case Kind::Decimal:
        return 1000 * 100;
    case Kind::Integer:
        return 10000;
    case Kind::Words:
        break;
    }
    return WORDS.size() * WORDS.size();
}

} // namespace zeradeza_client::tools::generate
