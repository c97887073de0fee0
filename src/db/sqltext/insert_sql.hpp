// The multi-row INSERT statements the data tools write, from tuples their
// columns' writers wrote (db::ColumnWriter).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::db {

// The names quoted with `quote_ident` and joined by ", ".
std::string column_list(std::span<const std::string> names);

// How the tuples of one statement are laid out: on one line, or each on a
// line of its own for scripts a person reads.
enum class TupleLayout { Inline, OnePerLine };

// "INSERT INTO {target} ({columns}) VALUES t1, t2, ..." per consecutive chunk
// of at most `batch` tuples (`batch` must be positive); no tuples give no
// statements. One per line reads "VALUES\n  t1,\n  t2".
std::vector<std::string> batch_insert_statements(std::span<const std::string> tuples, std::size_t batch,
                                                 std::string_view target, std::string_view columns,
                                                 TupleLayout layout = TupleLayout::Inline);

} // namespace zeradeza_client::db
