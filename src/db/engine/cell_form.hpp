// Which text a read gives each cell: the form a grid shows, or the value as
// the engine stores it, for a tool that copies, compares or writes values.
#pragma once

#include <cstdint>

namespace zeradeza_client::db {

enum class CellForm : std::uint8_t {
    // For the eye: a MySQL-protocol binary value as "[N bytes]"; a SQLite
    // blob as "[N bytes]" in a BLOB column and read as UTF-8 elsewhere, and
    // a text that is not UTF-8 with U+FFFD in place of its bad bytes.
    Shown,
    // Shown, but a MySQL-protocol binary value whose bytes are valid UTF-8
    // as that text (the catalogue's reads).
    ShownText,
    // As stored: every SQLite value byte for byte, whatever its column's
    // type, with the class it is held in (QueryRows::classes); a text in a
    // file of UTF-16 text as its UTF-8 where it is valid, and as its code
    // units in generalized UTF-8 where it is not (QueryRows::text_encoding
    // tells which file a text that is not UTF-8 came from). A
    // MySQL-protocol read gives a binary value's bytes, and the rest as
    // Shown does: its sessions send text as UTF-8, and a column's type
    // decides the class of its values.
    Stored,
};

} // namespace zeradeza_client::db
