#include "tools/browse/row_key.hpp"

#include "db/sqltext/column_writer.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "tools/browse/cursor_literal.hpp"

namespace zeradeza_client::tools::browse {

std::expected<std::string, std::string> row_key_operand(const db::Quoting& quoting, std::string_view key_name,
                                                        std::string_view key_type, std::string_view row_key) {
    switch (cursor_form(quoting.engine(), key_type)) {
    case CursorForm::StoredValue:
        if (auto literal = stored_value_literal(quoting, row_key)) return *literal;
        return db::sql_literal(quoting, row_key);
    case CursorForm::Cell:
    case CursorForm::MemberNumber:
        // A member is named by its text: as a number it would name the
        // member at that place.
        break;
    }
    return db::ColumnWriter(quoting, std::string(key_name), key_type)
        .literal(std::string(row_key), db::ValueUse::Compare);
}

} // namespace zeradeza_client::tools::browse
