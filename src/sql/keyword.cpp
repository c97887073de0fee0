/*
 * Turns a Keyword into its SQL text as a view of a string literal, with an empty view for None or
 * a value outside the listed cases.
 */
#include "sql/keyword.hpp"

namespace zeradeza_client::sql {

std::string_view keyword_text(Keyword keyword) {
    switch (keyword) {
    case Keyword::None:
        return "";
    case Keyword::Key:
        return "KEY";
    case Keyword::Asc:
        return "ASC";
    case Keyword::Desc:
        return "DESC";
    case Keyword::ByDefault:
        return "BY DEFAULT";
    case Keyword::Only:
        return "ONLY";
    case Keyword::WithTies:
        return "WITH TIES";
    }
    return "";
}

} // namespace zeradeza_client::sql
