// Long SQL of the shapes that tools generate and hostile input repeats:
// chains of operators, AND/OR chains, IN lists, CASE branches and
// concatenations that stay flat however long, and nested calls, unary
// operators and subqueries that nest one level per term. Each is written as
// the printer writes it, so a parse that keeps it prints it back unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zc_test {

// `count` copies of `term` with `separator` between them.
std::string repeated(std::size_t count, std::string_view term, std::string_view separator);

enum class LongShapeKind {
    // A longer one makes a larger tree, not a deeper parse.
    Flat,
    // Each term nests one level deeper.
    Nested,
};

struct LongShape {
    const char* name;
    LongShapeKind kind;
    // The boolean-or-value expression of `terms` terms, fit to follow WHERE,
    // SELECT or DEFAULT.
    std::string (*expression)(std::size_t terms);
};

// Every shape: the flat ones first, then the nested ones.
const std::vector<LongShape>& long_shapes();

} // namespace zc_test
