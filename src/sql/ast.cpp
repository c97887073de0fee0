// Freeing syntax trees in a loop. An expression chain (a + b + c ..., a OR b
// OR c ..., x::t::t ...) and a chain of set operations lean left, one node
// per term, so a plain recursive free takes a stack frame per term. Here a
// node's children are taken off it before it is freed and wait on a small
// stack of their own, its leading operand beneath the rest, so a chain is
// freed one term after the other in constant space.
#include "sql/ast.hpp"

#include <cstddef>
#include <type_traits>

namespace zeradeza_client::sql {

namespace {

// The nodes still to free. A node that finds it full keeps its children,
// which its own destructor then frees one frame deeper. The parser's trees
// never fill it: only the operands to the right of a chain's terms wait
// here, and how deep those nest is bounded by the parser's nesting limit.
template <class Node, class Ptr> class Pending {
public:
    void take(Ptr& child) {
        if (child && m_count < CAPACITY) m_nodes[m_count++] = child.release();
    }
    void push(Node* node) {
        if (node != nullptr) m_nodes[m_count++] = node;
    }
    Node* pop() { return m_count == 0 ? nullptr : m_nodes[--m_count]; }

private:
    static constexpr std::size_t CAPACITY = 128;
    Node* m_nodes[CAPACITY];
    std::size_t m_count = 0;
};

template <class T, class... Ts> constexpr bool IS_ONE_OF = (std::is_same_v<T, Ts> || ...);

// Takes the expressions `e` holds by pointer, the leading operand first.
void take_children(Expr& e, Pending<Expr, ExprPtr>& pending) {
    std::visit(
        [&pending](auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, BinaryOp>) {
                pending.take(n.left);
                pending.take(n.right);
            } else if constexpr (std::is_same_v<T, Between>) {
                pending.take(n.operand);
                pending.take(n.low);
                pending.take(n.high);
            } else if constexpr (std::is_same_v<T, Like>) {
                pending.take(n.operand);
                pending.take(n.pattern);
                pending.take(n.escape);
            } else if constexpr (std::is_same_v<T, Subscript>) {
                pending.take(n.operand);
                pending.take(n.index);
            } else if constexpr (IS_ONE_OF<T, UnaryOp, IsCheck, InList, InSubquery, Cast, Collate>) {
                pending.take(n.operand);
            } else if constexpr (IS_ONE_OF<T, Quantified, Nested>) {
                pending.take(n.inner);
            } else if constexpr (std::is_same_v<T, Interval>) {
                pending.take(n.value);
            }
        },
        e.node);
}

} // namespace

void ExprDeleter::operator()(Expr* expr) const noexcept {
    Pending<Expr, ExprPtr> pending;
    pending.push(expr);
    while (Expr* e = pending.pop()) {
        take_children(*e, pending);
        delete e;
    }
}

void SetExprDeleter::operator()(SetExpr* set_expr) const noexcept {
    Pending<SetExpr, SetExprPtr> pending;
    pending.push(set_expr);
    while (SetExpr* s = pending.pop()) {
        pending.take(s->left);
        pending.take(s->right);
        delete s;
    }
}

} // namespace zeradeza_client::sql
