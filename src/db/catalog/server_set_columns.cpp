/*
 * Classifies columns from the words of the catalogue's EXTRA text and the system_time field, so
 * that callers know which ones the server fills in or hides. The EXTRA tests all go through
 * has_words, which matches whole words in sequence, and each first checks the engine family, so
 * the same text on another engine means nothing. The system-versioning helpers read the field
 * instead, and has_generation_expression combines both sources. Nothing here keeps state or asks a
 * server.
 */
#include "db/catalog/server_set_columns.hpp"

#include "support/ascii_case.hpp"
#include "support/unicode_text.hpp"

#include <fmt/format.h>

#include <initializer_list>

namespace zeradeza_client::db::catalog {

namespace {

// The catalogue's EXTRA words: MariaDB writes "STORED GENERATED" and "on
// update current_timestamp()", MySQL 8 "DEFAULT_GENERATED on update
// CURRENT_TIMESTAMP", where DEFAULT_GENERATED marks an expression default,
// not a generated column. Both join marks with a comma, as in "STORED
// GENERATED, INVISIBLE". The SQLite reader writes MariaDB's words. True
// when `wanted` stand one after another among them.
bool has_words(std::string_view extra, std::initializer_list<std::string_view> wanted) {
    const auto words = support::split_white_space(extra);
    // Adding on the left keeps the unsigned sizes from wrapping: an empty `extra` gives no words,
    // 0 + 1 <= 0 is false, and the answer is false.
    for (std::size_t i = 0; i + wanted.size() <= words.size(); ++i) {
        std::size_t matched = 0;
        for (const auto want : wanted) {
            auto word = words[i + matched];
            // In "STORED GENERATED, INVISIBLE" the second word arrives as "GENERATED,", which
            // would not equal "GENERATED" with its comma on. Whole words are compared, so
            // DEFAULT_GENERATED does not match either.
            if (word.ends_with(',')) word.remove_suffix(1);
            if (!support::ascii_iequals(word, want)) break;
            ++matched;
        }
        if (matched == wanted.size()) return true;
    }
    return false;
}

bool has_word(std::string_view extra, std::string_view word) {
    return has_words(extra, {word});
}

// Engines outside these two families answer false whatever their EXTRA text holds.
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

// A VIRTUAL column passes is_generated but has neither word, so it is false here.
bool is_stored_generated(model::Engine engine, const ColumnInfo& column) {
    return is_generated(engine, column) && (has_word(column.extra, "STORED") || has_word(column.extra, "PERSISTENT"));
}

// The result has one entry per name in the same order, so callers can index both alike. Names are
// compared exactly, case included.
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

bool is_system_time(const ColumnInfo& column) {
    return column.system_time != SystemTime::None;
}

// System-versioning columns are taken out because there is no expression to look up for them.
bool has_generation_expression(model::Engine engine, const ColumnInfo& column) {
    return is_generated(engine, column) && !is_system_time(column);
}

std::string system_time_clause(const ColumnInfo& column) {
    switch (column.system_time) {
    case SystemTime::None:
        break;
    case SystemTime::RowStart:
        return "GENERATED ALWAYS AS ROW START";
    case SystemTime::RowEnd:
        return "GENERATED ALWAYS AS ROW END";
    }
    return {};
}

bool declares_system_versioning(model::Engine engine) {
    return engine == model::Engine::MariaDb;
}

// Meant for columns that pass is_system_time: for any other the clause is empty and the label ends
// in "()".
std::string system_time_label(const ColumnInfo& column) {
    return fmt::format("system-versioning column `{}` ({})", column.name, system_time_clause(column));
}

bool is_invisible(model::Engine engine, std::string_view extra) {
    return model::engine_family(engine) == model::EngineFamily::MySqlWire && has_word(extra, "INVISIBLE");
}

bool is_auto_increment(model::Engine engine, const ColumnInfo& column) {
    return model::engine_family(engine) == model::EngineFamily::MySqlWire && has_word(column.extra, "auto_increment");
}

// The three words must stand together in this order; one of them alone proves nothing.
bool excluded_from_versioning(model::Engine engine, const ColumnInfo& column) {
    if (model::engine_family(engine) != model::EngineFamily::MySqlWire) return false;
    return has_words(column.extra, {"WITHOUT", "SYSTEM", "VERSIONING"});
}

// In "DEFAULT_GENERATED on update CURRENT_TIMESTAMP" the pair matches from the second word, so an
// expression default does not hide the stamp.
bool is_stamped_on_update(model::Engine engine, const ColumnInfo& column) {
    return model::engine_family(engine) == model::EngineFamily::MySqlWire && has_words(column.extra, {"on", "update"});
}

} // namespace zeradeza_client::db::catalog
