// Made-up cell values for test data: chosen by rules on a column's name and
// type, drawn from a small xorshift generator.
#pragma once

#include "db/catalog/column_info.hpp"
#include "db/sqltext/column_type_map.hpp"
#include "model/conn_config.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::tools::generate {

// A 64-bit xorshift generator; one per call of the tool, shared by all rows
// and columns in order.
class XorShift {
public:
    explicit XorShift(std::uint64_t seed) : m_state(seed) {}
    // One step; the new state is the draw.
    std::uint64_t next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }

private:
    std::uint64_t m_state;
};

// The seed from the system clock (nanoseconds since the epoch, lowest bit
// set), or a fixed odd constant when the clock reads before the epoch.
std::uint64_t clock_seed();

// The rule that fills one non-key column, chosen once from the column's
// name and type so that a run reads each column's type once, not once per
// cell. A BIT, ENUM or SET column gets a number within its width or one of
// its members; otherwise name rules (e-mail, ids, person names, country)
// come before type rules (date-times, dates, flags, decimals, integers,
// words). The rules for e-mail, person names and country apply only to a
// column whose type holds text, as the engine reads its type (on ClickHouse
// through Nullable and LowCardinality), so a TIMESTAMP named last_update
// gets a date-time; the id rules give numbers whatever the type.
class ValueRule {
public:
    ValueRule(model::Engine engine, const db::catalog::ColumnInfo& column);

    // The value of the column's cell in the row numbered `number` (in
    // decimal). Never NULL.
    std::string generate(std::string_view number, XorShift& generator) const;

    // How many different values generate gives (saturating at the largest
    // count), so that a unique key over the column knows how many rows it
    // can take; none for a value that is the row number's own (an e-mail),
    // which no two rows share and drawing again does not change.
    std::optional<std::uint64_t> value_count() const;

private:
    // The rules, in the order they are tried.
    enum class Kind : std::uint8_t {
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

    Kind m_kind = Kind::Words;
    // The column's type as a MySQL server reads it: its width in bits, its
    // members.
    db::ColumnType m_type;
};

} // namespace zeradeza_client::tools::generate
