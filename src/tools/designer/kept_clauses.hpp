// What MODIFY COLUMN would silently drop on the MySQL-protocol engines: it
// replaces the whole column definition, so everything a column carries
// besides its type and nullability must be written again or it is lost (its
// default, character set, generation expression, visibility, checks...).
// They are read from the server's own CREATE TABLE text, which writes them as
// SQL in either server flavour, its literals with backslash escapes whatever
// the session's sql_mode; only MariaDB's reference system of a geometry
// column is missing from that text, and comes from the catalogue instead.
#pragma once

#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"
#include "model/query_rows.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::tools::designer {

// One column's clauses, each as the server wrote it. The first four only go
// with some types and are restated only when the new type takes them. Every
// field has its default, so a record names only the clauses it has.
struct KeptColumn {
    // "CHARACTER SET latin1" and "COLLATE latin1_german1_ci": text types.
    std::string character_set{};
    std::string collation{};
    // MariaDB's "/*M!100301 COMPRESSED*/": VARCHAR, VARBINARY, TEXT and BLOB types.
    std::string compressed{};
    // "REF_SYSTEM_ID=4326" (MariaDB) or "/*!80003 SRID 4326 */" (MySQL): geometry types.
    std::string srid{};
    // "GENERATED ALWAYS AS (…) STORED" (or VIRTUAL, or AS ROW START/END).
    std::string generated{};
    // What follows the nullability, each behind a blank, in the server's
    // order: INVISIBLE, DEFAULT, ON UPDATE, AUTO_INCREMENT, WITHOUT SYSTEM
    // VERSIONING, COMMENT, CHECK and versioned comments of other attributes.
    // A DEFAULT NULL is not kept: it is every nullable column's default
    // anyway, and it would refuse a change to NOT NULL.
    std::string after{};
    // The column is of a geometry type now, so it may have a reference system.
    bool geometry = false;

    bool operator==(const KeptColumn&) const = default;
};

using KeptClauses = std::map<std::string, KeptColumn>;

// The clauses of every column defined in `create_table`, a CREATE TABLE
// statement as SHOW CREATE TABLE writes it (one definition per line, each
// column's name in backticks first), with the literals of the generation
// expression and of the clauses after the nullability written for a session
// that reads them by `session`.
KeptClauses kept_clauses(std::string_view create_table, const db::Quoting& session);

// MariaDB's reference systems of the table's geometry columns (name, SRID):
// needed when a geometry column of `kept` has none from the CREATE TABLE
// text. Other servers lack the view and fail the statement; nothing is lost
// there, since they write the reference system into the text.
std::optional<std::string> reference_systems_sql(const db::Quoting& quoting, const KeptClauses& kept,
                                                 std::string_view database, std::string_view table);

// Adds the reference systems that statement answered to the geometry
// columns without one; SRID 0 is none.
void add_reference_systems(KeptClauses& kept, const model::QueryRows& answer);

// The definition after the column's name in a MODIFY COLUMN: the new type as
// given, the type-bound clauses the new type takes, the generation
// expression, the nullability and the rest. A generated column takes no
// NULL, so only NOT NULL is written for it.
std::string modified_definition(std::string_view type, bool nullable, const KeptColumn& kept);

} // namespace zeradeza_client::tools::designer
