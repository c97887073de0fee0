// Text forms of the statement kinds.
#include "sql/script/statement_kind.hpp"

namespace zeradeza_client::sql::script {

// The view points at a string literal, so it stays valid for the whole run and callers may keep it
// without copying.
std::string_view statement_kind_text(StatementKind kind) {
    switch (kind) {
    case StatementKind::Read:
        return "read";
    case StatementKind::Write:
        return "write";
    case StatementKind::Ddl:
        return "ddl";
    case StatementKind::Session:
        return "session";
    case StatementKind::Unknown:
        return "unknown";
    }
    // Reached only by a value that is no enumerator, such as 9 cast to StatementKind; without this
    // return, control would run off the end, which is undefined.
    return "unknown";
}

} // namespace zeradeza_client::sql::script
