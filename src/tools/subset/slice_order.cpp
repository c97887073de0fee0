/*
 * Puts a slice into an order that suits inserting it: parent tables first, and inside a table that
 * references itself, referenced rows before the rows that point at them. Rows are ordered by a
 * depth-first walk that keeps its own stack, so a long chain of references cannot exhaust the call
 * stack. The result holds positions into the slice's rows, which stay where they are.
 */
#include "tools/subset/slice_order.hpp"

#include "db/catalog/table_order.hpp"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace zeradeza_client::tools::subset {

std::vector<std::string> order_slice_tables(std::vector<std::string> names,
                                            const std::vector<db::catalog::FkEdge>& edges) {
    // Sorted first, so the order in which the caller gathered the names has no influence.
    std::sort(names.begin(), names.end());
    return db::catalog::order_parents_first(std::move(names), edges);
}

std::vector<std::pair<std::size_t, std::size_t>> self_reference_pairs(std::string_view table,
                                                                      const std::vector<std::string>& columns,
                                                                      const std::vector<db::catalog::FkEdge>& edges) {
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (const auto& edge : edges) {
        if (edge.table != table || edge.ref_table != table) continue;
        const auto from = column_position(columns, edge.column);
        const auto to = column_position(columns, edge.ref_column);
        // An edge with either column absent from `columns` gives no pair.
        if (from && to) pairs.emplace_back(*from, *to);
    }
    return pairs;
}

std::vector<std::size_t> order_slice_rows(std::string_view table, const TableSlice& slice,
                                          const std::vector<db::catalog::FkEdge>& edges) {
    const auto count = slice.rows.size();
    std::vector<std::size_t> order;
    order.reserve(count);
    const auto pairs = self_reference_pairs(table, slice.columns, edges);
    if (pairs.empty()) {
        order.resize(count);
        std::iota(order.begin(), order.end(), std::size_t{0});
        return order;
    }

    // Per pair: the row that holds each referenced text (the later row when
    // a text occurs twice).
    std::vector<std::unordered_map<std::string_view, std::size_t>> targets(pairs.size());
    // The keys are views of the cells' own text, so the slice must outlive these maps. Null cells
    // reference nothing and are left out.
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        for (std::size_t row = 0; row < count; ++row) {
            const auto& cell = slice.rows[row][pairs[p].second];
            if (cell) targets[p][*cell] = row;
        }
    }

    enum class Mark : unsigned char { New, InProgress, Written };
    std::vector<Mark> marks(count, Mark::New);
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < count; ++start) {
        if (marks[start] != Mark::New) continue;
        stack.push_back(start);
        while (!stack.empty()) {
            // A copy, since the pushes below may reallocate the stack.
            const auto row = stack.back();
            if (marks[row] == Mark::New) {
                // The row stays on the stack until its targets are written: with 0 referencing 1
                // and 1 referencing 2, the order becomes 2, 1, 0.
                marks[row] = Mark::InProgress;
                for (std::size_t p = 0; p < pairs.size(); ++p) {
                    const auto& cell = slice.rows[row][pairs[p].first];
                    if (!cell) continue;
                    const auto target = targets[p].find(*cell);
                    if (target == targets[p].end() || target->second == row) continue;
                    // A target in progress closes a cycle and is not pushed again, or the walk
                    // would not end. If rows 0 and 1 reference each other, 1 is written before 0.
                    if (marks[target->second] == Mark::New) stack.push_back(target->second);
                }
                continue;
            }
            // Everything pushed above this row has been handled by now; a row
            // pushed twice is written at its first turn and skipped after.
            stack.pop_back();
            if (marks[row] == Mark::InProgress) {
                marks[row] = Mark::Written;
                order.push_back(row);
            }
        }
    }
    return order;
}

} // namespace zeradeza_client::tools::subset
