// The texts a result cell shows in place of a value it does not carry: a
// binary value's size, and a value that no decode could read. The drivers
// write them and the value writer recognises them in the columns that can
// hold them, so a placeholder is never written back as if it were the value.
#pragma once

#include "model/query_rows.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::db {

// "[16 bytes]": a binary value shown by its size.
std::string byte_summary(std::size_t size);

// The text reads as byte_summary writes it: a count of decimal digits.
bool is_byte_summary(std::string_view text);

// "[unreadable GEOMETRY]": a value of the column type `type` (the result's
// type name) that the driver would not decode as any kind of value.
std::string unreadable_value(std::string_view type);

// The text reads as unreadable_value writes it, for any type name.
bool is_unreadable_value(std::string_view text);

// Whether a SQLite grid cell may show, in place of a value held as `held`
// with the bytes `stored` (as a read in CellForm::Stored gives them) in a
// column declared `declared_type`, a text that is not that value: a blob, or
// a text that is not valid in its file (bytes that are not UTF-8, code units
// that are not UTF-16, which a stored read gives as a text that is not
// UTF-8), which the cell shows with U+FFFD in place of what is not text. A
// column whose declared type names BLOB shows them by their size instead
// (byte_summary); any other column, one declared without a type among them,
// may show them as text.
bool sqlite_shows_other_text(std::string_view declared_type, std::optional<model::ValueClass> held,
                             std::string_view stored);

// "TYPE 242": the type name a MySQL-protocol result gives a column of a
// protocol type that this program does not know, whose values it cannot
// read.
std::string numbered_type_name(int protocol_type);

// The name reads as numbered_type_name writes it.
bool is_numbered_type_name(std::string_view type);

} // namespace zeradeza_client::db
