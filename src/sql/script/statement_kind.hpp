// The kind of one SQL statement, decided from its first keyword. The kind
// drives the safety rails: which statements need write authorisation, which
// fetch rows and which only report rows affected.
#pragma once

#include <cstdint>
#include <string_view>

namespace zeradeza_client::sql::script {

enum class StatementKind : std::uint8_t {
    Read,
    Write,
    Ddl,
    Session,
    Unknown,
};

// The lower-case text form ("read", "write", "ddl", "session", "unknown")
// that result sets carry in their `kind` field.
std::string_view statement_kind_text(StatementKind kind);

} // namespace zeradeza_client::sql::script
