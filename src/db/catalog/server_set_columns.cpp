#include "db/catalog/server_set_columns.hpp"

#include "support/ascii_case.hpp"
#include "support/unicode_text.hpp"

namespace zeradeza_client::db::catalog {

namespace {

// The catalogue's EXTRA words: MariaDB writes "STORED GENERATED" and "on
// update current_timestamp()", MySQL 8 "DEFAULT_GENERATED on update
// CURRENT_TIMESTAMP", where DEFAULT_GENERATED marks an expression default,
// not a generated column. Both join marks with a comma, as in "STORED
// GENERATED, INVISIBLE". The SQLite reader writes MariaDB's words.
bool has_word(std::string_view extra, std::string_view word) {
    for (auto part : support::split_white_space(extra)) {
        if (part.ends_with(',')) part.remove_suffix(1);
        if (support::ascii_iequals(part, word)) return true;
    }
    return false;
}

bool marks_generated(model::Engine engine) {
    const auto family = model::engine_family(engine);
    return family == model::EngineFamily::MySqlWire || family == model::EngineFamily::Sqlite;
}

} // namespace

std::string sqlite_generated_extra(std::string_view hidden) {
    if (hidden == "2") return std::string(SQLITE_VIRTUAL_GENERATED);
    if (hidden == "3") return std::string(SQLITE_STORED_GENERATED);
    return {};
}

bool is_generated(model::Engine engine, const ColumnInfo& column) {
    return marks_generated(engine) && has_word(column.extra, "GENERATED");
}

bool is_stored_generated(model::Engine engine, const ColumnInfo& column) {
    return is_generated(engine, column) && (has_word(column.extra, "STORED") || has_word(column.extra, "PERSISTENT"));
}

std::vector<bool> generated_by_name(model::Engine engine, std::span<const std::string> names,
                                    const std::vector<ColumnInfo>& columns) {
    std::vector<bool> generated;
    generated.reserve(names.size());
    for (const auto& name : names) {
        bool found = false;
        // The first column of the name, as the writers find theirs.
        for (const auto& column : columns)
            if (column.name == name) {
                found = is_generated(engine, column);
                break;
            }
        generated.push_back(found);
    }
    return generated;
}

bool is_invisible(model::Engine engine, std::string_view extra) {
    return model::engine_family(engine) == model::EngineFamily::MySqlWire && has_word(extra, "INVISIBLE");
}

bool is_stamped_on_update(model::Engine engine, const ColumnInfo& column) {
    if (model::engine_family(engine) != model::EngineFamily::MySqlWire) return false;
    const auto words = support::split_white_space(column.extra);
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (support::ascii_iequals(words[i], "on") && support::ascii_iequals(words[i + 1], "update")) return true;
    return false;
}

} // namespace zeradeza_client::db::catalog
