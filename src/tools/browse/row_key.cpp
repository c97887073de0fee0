#include "tools/browse/row_key.hpp"

#include "db/sqltext/sql_quote.hpp"
#include "tools/browse/cursor_literal.hpp"

namespace zeradeza_client::tools::browse {

std::string row_key_operand(const db::Quoting& quoting, std::string_view key_type, std::string_view row_key) {
    std::optional<std::string> literal;
    switch (cursor_form(quoting.engine(), key_type)) {
    case CursorForm::StoredValue:
        literal = stored_value_literal(row_key);
        break;
    case CursorForm::Cell:
        literal = cursor_literal(key_type, row_key);
        break;
    case CursorForm::MemberNumber:
        // A member is named by its text: as a number it would name the
        // member at that place.
        break;
    }
    return literal ? *literal : db::sql_literal(quoting, row_key);
}

} // namespace zeradeza_client::tools::browse
