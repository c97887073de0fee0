/*
 * Builds SQL expressions that grow with a count, from a fixed table of named generators. Flat
 * shapes set terms side by side, nested ones put each term inside the one before, and all are put
 * together by repeated, directly or through nested.
 */
#include "zc_test/long_sql.hpp"

namespace zc_test {

// Separators go only between terms: three of "1" with " + " give "1 + 1 + 1", and a count of zero
// gives an empty string.
std::string repeated(std::size_t count, std::string_view term, std::string_view separator) {
    std::string out;
    // Room for one separator more than is used, so the string does not grow again in the loop.
    out.reserve(count * (term.size() + separator.size()));
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += separator;
        out += term;
    }
    return out;
}

namespace {

// `open` `terms` times, the innermost term, then `close` as often.
std::string nested(std::size_t terms, std::string_view open, std::string_view inner, std::string_view close) {
    // Two levels of "abs(" around "1" give "abs(abs(1))".
    return repeated(terms, open, "") + std::string(inner) + repeated(terms, close, "");
}

} // namespace

const std::vector<LongShape>& long_shapes() {
    // Built on the first call and kept until exit, so the returned reference stays good.
    static const std::vector<LongShape> shapes = {
        {"additions", LongShapeKind::Flat, [](std::size_t n) { return repeated(n, "1", " + "); }},
        {"products and sums", LongShapeKind::Flat, [](std::size_t n) { return repeated(n, "a * 2", " - "); }},
        {"OR chain", LongShapeKind::Flat, [](std::size_t n) { return repeated(n, "id = 7", " OR "); }},
        {"AND chain", LongShapeKind::Flat, [](std::size_t n) { return repeated(n, "a <> 1", " AND "); }},
        {"IN list", LongShapeKind::Flat, [](std::size_t n) { return "id IN (" + repeated(n, "42", ", ") + ")"; }},
        {"CASE branches", LongShapeKind::Flat,
         [](std::size_t n) { return "CASE " + repeated(n, "WHEN a = 1 THEN 2", " ") + " ELSE 0 END"; }},
        {"concatenation", LongShapeKind::Flat, [](std::size_t n) { return repeated(n, "'ab'", " || "); }},
        {"IS NULL chain", LongShapeKind::Flat, [](std::size_t n) { return "a" + repeated(n, " IS NULL", ""); }},
        {"nested calls", LongShapeKind::Nested, [](std::size_t n) { return nested(n, "abs(", "1", ")"); }},
        {"NOT chain", LongShapeKind::Nested, [](std::size_t n) { return repeated(n, "NOT ", "") + "a"; }},
        {"nested subqueries", LongShapeKind::Nested,
         [](std::size_t n) { return nested(n, "(SELECT ", "1", ")") + " = 1"; }},
    };
    return shapes;
}

} // namespace zc_test
