/*
 * Sorts a parsed statement into DELETE, UPDATE or neither and fills a WriteTarget from its syntax
 * tree. write_target settles the shape first and returns early when the target is not one plain
 * table, leaving the remaining fields at their defaults. Otherwise read_tail adds the clauses both
 * verbs share, and plain_limit decides whether the LIMIT is a usable number.
 */
#include "sql/write_target.hpp"

#include "sql/printer.hpp"

#include <charconv>

namespace zeradeza_client::sql {

namespace {

// A relation of kind Table can still carry arguments, so has_args is tested as well as the kind.
bool plain_table(const TableWithJoins& t) {
    return t.joins.empty() && t.relation.kind == TableFactorKind::Table && !t.relation.has_args;
}

void read_tail(WriteTarget& target, const ExprPtr& where, const std::vector<OrderItem>& order_by,
               const ExprPtr& limit) {
    if (where) target.where = to_sql(*where);
    if (!order_by.empty()) {
        std::string items;
        for (const auto& item : order_by) {
            if (!items.empty()) items += ", ";
            items += to_sql(item);
        }
        target.order_by = std::move(items);
    }
    // LIMIT ? sets has_limit but leaves limit empty, which keeps it distinct from a statement
    // without LIMIT.
    if (limit) {
        target.has_limit = true;
        target.limit = plain_limit(*limit);
    }
}

} // namespace

std::optional<std::uint64_t> plain_limit(const Expr& limit) {
    const Expr* e = &limit;
    // Strips one plus only; a second one nested inside leaves a UnaryOp, which the literal test
    // refuses.
    if (const auto* unary = std::get_if<UnaryOp>(&e->node); unary && unary->op == "+") e = unary->operand.get();
    const auto* literal = std::get_if<Literal>(&e->node);
    if (!literal || literal->kind != LiteralKind::Number) return std::nullopt;
    const std::string& digits = literal->raw;
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t value = 0;
    // 18446744073709551615 is the largest value accepted; one more sets ec and yields nothing
    // instead of a wrapped number.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::optional<WriteTarget> write_target(const Statement& statement, const NameQuoter& quote_name) {
    if (const auto* del = std::get_if<Delete>(&statement.node)) {
        WriteTarget target;
        target.verb = "DELETE";
        if (del->from.size() != 1 || !del->tables.empty() || !del->using_tables.empty() || !plain_table(del->from[0])) {
            target.shape = WriteTargetShape::MultiTable;
            return target;
        }
        target.table = to_sql(del->from[0].relation.name);
        target.from_clause = to_sql(del->from[0], quote_name);
        read_tail(target, del->where, del->order_by, del->limit);
        return target;
    }
    if (const auto* up = std::get_if<Update>(&statement.node)) {
        WriteTarget target;
        target.verb = "UPDATE";
        if (!plain_table(up->table)) {
            target.shape = WriteTargetShape::MultiTable;
            return target;
        }
        target.table = to_sql(up->table.relation.name);
        target.from_clause = to_sql(up->table, quote_name);
        // Checked before read_tail, so this shape leaves where, order_by and limit unset.
        if (!up->from.empty()) {
            target.shape = WriteTargetShape::UpdateFrom;
            return target;
        }
        read_tail(target, up->where, up->order_by, up->limit);
        return target;
    }
    return std::nullopt;
}

} // namespace zeradeza_client::sql
