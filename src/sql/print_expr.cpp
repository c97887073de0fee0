// Printing expressions: operators, function calls, CASE, casts, windows and
// ordering items.
#include "sql/statement_printer.hpp"

#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace zeradeza_client::sql {

namespace {

// An operator written as a word (NOT) rather than a symbol.
bool is_word_operator(std::string_view op) {
    // Only the first character decides: "NOT" gives true, "-" gives false. The empty test must
    // come first, since front() on an empty string is undefined.
    return !op.empty() && ((op.front() >= 'A' && op.front() <= 'Z') || (op.front() >= 'a' && op.front() <= 'z'));
}

// True when T is exactly one of Ts, which lets one constexpr branch serve several node types that
// share a member name.
template <class T, class... Ts> constexpr bool IS_ANY_OF = (std::is_same_v<T, Ts> || ...);

// The operand an expression's text begins with: the left side of a binary
// operator, of IS, BETWEEN, IN, LIKE, COLLATE, :: and [ ]. Chains grow
// through it.
const Expr* leading_operand(const Expr& e) {
    // The pointer returned is borrowed from the tree. Null means that the text does not begin with
    // an operand, or that the operand is not set; either one ends the descent in expr. The lambda
    // names its return type because std::visit needs the same type from every alternative, and the
    // branches would otherwise differ.
    return std::visit(
        [](const auto& n) -> const Expr* {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, BinaryOp>) {
                return n.left.get();
            } else if constexpr (IS_ANY_OF<T, IsCheck, Between, InList, InSubquery, Like, Collate, Subscript>) {
                return n.operand.get();
            } else if constexpr (std::is_same_v<T, Cast>) {
                // Only the :: form starts with its operand. The other styles start with a keyword
                // and a bracket, so they count as terms and end the chain.
                return n.style == CastStyle::DoubleColon ? n.operand.get() : nullptr;
            } else {
                return nullptr;
            }
        },
        e.node);
}

} // namespace

// No brackets are added for precedence: grouping appears only where the tree holds a node that
// prints it, such as Nested. A tree built by hand must therefore contain Nested nodes wherever the
// grouping matters.
void StatementPrinter::expr(const Expr& e) {
    // A chain (a + b + c ..., x IS NULL IS NULL ...) leans left, one node per
    // term: it is printed from its innermost operand outwards in a loop, so
    // that a long one costs no stack frame per term.
    const Expr* first = &e;
    // Holds the operators from the outermost to the innermost, as pointers into the tree, so the
    // tree must stay unchanged while it is printed.
    std::vector<const Expr*> chain;
    while (const Expr* operand = leading_operand(*first)) {
        chain.push_back(first);
        first = operand;
    }
    term(*first);
    // Walks the chain backwards to restore reading order. For a + b + c the chain holds the second
    // + and then the first, with a left as the first operand; term writes "a", then the reversed
    // walk adds " + b" and " + c".
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        after_operand(**it);
}

// Prints a node that has no leading operand to peel off. Inner expressions go back through expr,
// so nesting costs stack here, while a left-leaning chain does not. Overload resolution prefers
// the lambda for the exact type to the generic one at the end.
void StatementPrinter::term(const Expr& e) {
    std::visit(Overloaded{
                   [&](const Identifier& n) { idents(n.parts); },
                   [&](const Wildcard& w) {
                       if (!w.qualifier.empty()) {
                           idents(w.qualifier);
                           m_out += '.';
                       }
                       m_out += '*';
                   },
                   [&](const Literal& l) { m_out += l.raw; },
                   [&](const TypedString& t) {
                       m_out += t.type;
                       // A type that begins with an underscore is joined directly to its string,
                       // as in _utf8'x', while DATE '2024-01-01' gets a blank. The empty test
                       // guards the index.
                       if (t.type.empty() || t.type[0] != '_') m_out += ' ';
                       m_out += t.raw;
                   },
                   [&](const Parameter& p) { m_out += p.text; },
                   [&](const UnaryOp& u) {
                       m_out += u.op;
                       // What the operand begins with is known only once it is printed, so its
                       // start is remembered here and the blank is put in afterwards.
                       std::size_t mark = m_out.size();
                       expr(*u.operand);
                       // "- -1" must not become "--1", which reads as a
                       // comment; a word operator (NOT) needs a blank.
                       bool glued = mark < m_out.size() && !u.op.empty() && m_out[mark] == u.op.back() &&
                                    (u.op.back() == '-' || u.op.back() == '+');
                       // With "-" over -1 the character at mark is also "-", so the result is "-
                       // -1"; "-" over x stays "-x", and NOT over x becomes "NOT x".
                       if (is_word_operator(u.op) || glued) m_out.insert(mark, 1, ' ');
                   },
                   [&](const Quantified& q) {
                       m_out += q.quantifier;
                       m_out += ' ';
                       expr(*q.inner);
                   },
                   [&](const Function& f) { function(f); },
                   [&](const Case& c) {
                       m_out += "CASE";
                       if (c.operand) {
                           m_out += ' ';
                           expr(*c.operand);
                       }
                       // conditions and results run in parallel, and the loop is bounded by
                       // conditions alone, so results must hold at least as many entries.
                       for (std::size_t i = 0; i < c.conditions.size(); ++i) {
                           m_out += " WHEN ";
                           expr(c.conditions[i]);
                           m_out += " THEN ";
                           expr(c.results[i]);
                       }
                       if (c.else_result) {
                           m_out += " ELSE ";
                           expr(*c.else_result);
                       }
                       m_out += " END";
                   },
                   [&](const Cast& c) {
                       switch (c.style) {
                       // expr peels off a :: cast that has an operand, so through expr this case
                       // is reached only when the operand is missing; the type is then printed
                       // alone.
                       case CastStyle::DoubleColon:
                           after_operand(e);
                           return;
                       // CONVERT parts its operand from the type with a comma, so it writes its
                       // whole text and returns. The three styles below differ only in their
                       // opening word and share the "AS type" ending after the switch.
                       case CastStyle::Convert:
                           m_out += "CONVERT(";
                           expr(*c.operand);
                           m_out += ", ";
                           type(c.type);
                           m_out += ')';
                           return;
                       case CastStyle::Cast:
                           m_out += "CAST(";
                           break;
                       case CastStyle::TryCast:
                           m_out += "TRY_CAST(";
                           break;
                       case CastStyle::SafeCast:
                           m_out += "SAFE_CAST(";
                           break;
                       }
                       expr(*c.operand);
                       m_out += " AS ";
                       type(c.type);
                       m_out += ')';
                   },
                   [&](const Nested& n) {
                       m_out += '(';
                       expr(*n.inner);
                       m_out += ')';
                   },
                   [&](const Tuple& t) {
                       // The brackets are printed for any number of items, so a row of one value
                       // stays a row: ROW(1).
                       if (t.row_keyword) m_out += "ROW";
                       m_out += '(';
                       exprs(t.items);
                       m_out += ')';
                   },
                   [&](const Subquery& s) {
                       m_out += '(';
                       query(*s.query);
                       m_out += ')';
                   },
                   [&](const Exists& x) {
                       m_out += x.negated ? "NOT EXISTS (" : "EXISTS (";
                       query(*x.query);
                       m_out += ')';
                   },
                   [&](const Interval& iv) {
                       m_out += "INTERVAL ";
                       expr(*iv.value);
                       if (!iv.unit.empty()) {
                           m_out += ' ';
                           m_out += iv.unit;
                       }
                   },
                   [&](const Array& a) {
                       // The subquery prints its own round brackets, which gives ARRAY(...) around
                       // the query. Without this case it would come out as ARRAY[(...)], an array
                       // with the subquery as its one element.
                       if (a.keyword && a.items.size() == 1 && std::holds_alternative<Subquery>(a.items[0].node)) {
                           m_out += "ARRAY";
                           expr(a.items[0]);
                           return;
                       }
                       if (a.keyword) m_out += "ARRAY";
                       m_out += '[';
                       exprs(a.items);
                       m_out += ']';
                   },
                   [&](const KeywordValue& k) { m_out += k.word; },
                   // A form that begins with an operand, left without one.
                   [&](const auto&) { after_operand(e); },
               },
               e.node);
}

// Prints what follows the leading operand, which must already be in m_out. The leading operand
// itself is never printed here, or it would appear twice. Node types without such an operand fall
// to the empty lambda and add nothing.
void StatementPrinter::after_operand(const Expr& e) {
    std::visit(Overloaded{
                   [&](const BinaryOp& b) {
                       m_out += ' ';
                       m_out += b.op;
                       m_out += ' ';
                       // The right side goes through expr again, so a tree that leans right takes
                       // stack for each level, unlike one that leans left.
                       expr(*b.right);
                   },
                   [&](const IsCheck& c) {
                       m_out += c.negated ? " IS NOT " : " IS ";
                       m_out += c.what;
                   },
                   [&](const Between& b) {
                       m_out += b.negated ? " NOT BETWEEN " : " BETWEEN ";
                       expr(*b.low);
                       m_out += " AND ";
                       expr(*b.high);
                   },
                   [&](const InList& in) {
                       m_out += in.negated ? " NOT IN (" : " IN (";
                       exprs(in.list);
                       m_out += ')';
                   },
                   [&](const InSubquery& in) {
                       m_out += in.negated ? " NOT IN (" : " IN (";
                       query(*in.query);
                       m_out += ')';
                   },
                   [&](const Like& l) {
                       // NOT stands between the operand and the operator word, as in x NOT LIKE
                       // 'a%' ESCAPE '!'.
                       m_out += l.negated ? " NOT " : " ";
                       m_out += l.op;
                       m_out += ' ';
                       expr(*l.pattern);
                       if (l.escape) {
                           m_out += " ESCAPE ";
                           expr(*l.escape);
                       }
                   },
                   [&](const Cast& c) {
                       m_out += "::";
                       type(c.type);
                   },
                   [&](const Collate& c) {
                       m_out += " COLLATE ";
                       name(c.collation);
                   },
                   [&](const Subscript& s) {
                       m_out += '[';
                       expr(*s.index);
                       m_out += ']';
                   },
                   [&](const auto&) {},
               },
               e.node);
}

// Writes only the items and their commas; the brackets belong to the caller, and an empty list
// leaves them empty.
void StatementPrinter::exprs(const std::vector<Expr>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) m_out += ", ";
        expr(list[i]);
    }
}

void StatementPrinter::function(const Function& f) {
    // Calls without a tail share this one default-built object, so the tests below can read t
    // without checking for null each time.
    static const FunctionTail NO_TAIL;
    const FunctionTail& t = f.tail ? *f.tail : NO_TAIL;
    idents(f.name);
    m_out += '(';
    // Parameters take a bracket pair of their own ahead of the arguments: one parameter 0.5 and
    // one argument x give f(0.5)(x). The flag decides, not the list, so an empty parameter list
    // still prints f()(x).
    if (t.has_params) {
        exprs(t.params);
        m_out += ")(";
    }
    if (!f.quantifier.empty()) {
        m_out += f.quantifier;
        // The blank is written only when an argument follows: "DISTINCT x" has one, while a
        // quantifier standing alone meets the closing bracket directly.
        if (!f.args.empty()) m_out += ' ';
    }
    args(f.args);
    // This ordering and the separator belong inside the call's brackets, whereas WITHIN GROUP,
    // FILTER and OVER follow the closing one, so the order of these steps is part of the syntax.
    if (!t.order_by.empty()) {
        m_out += " ORDER BY ";
        order_items(t.order_by);
    }
    if (!t.separator.empty()) {
        m_out += " SEPARATOR ";
        m_out += t.separator;
    }
    m_out += ')';
    if (!t.null_treatment.empty()) m_out += " " + t.null_treatment;
    if (!t.within_group.empty()) {
        m_out += " WITHIN GROUP (ORDER BY ";
        order_items(t.within_group);
        m_out += ')';
    }
    if (t.filter) {
        m_out += " FILTER (WHERE ";
        expr(*t.filter);
        m_out += ')';
    }
    if (t.over) {
        m_out += " OVER ";
        window(*t.over);
    }
}

void StatementPrinter::args(const std::vector<FunctionArg>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& a = list[i];
        // A keyword takes the place of the comma. Arguments x, FROM 1 and FOR 3 print as "x FROM 1
        // FOR 3", while plain ones print as "x, 1, 3". A keyword on the first argument gets no
        // blank before it, so the text starts right after the bracket.
        if (!a.keyword.empty()) {
            if (i) m_out += ' ';
            m_out += a.keyword;
            m_out += ' ';
        } else if (i) {
            m_out += ", ";
        }
        if (a.name) {
            ident(*a.name);
            m_out += " => ";
        }
        expr(*a.value);
        if (a.alias) {
            m_out += " AS ";
            ident(*a.alias);
        }
    }
}

void StatementPrinter::window(const WindowSpec& w) {
    // A window without brackets is a bare reference such as OVER w. The name must be set in that
    // case, and the other fields are not looked at.
    if (!w.parenthesised) {
        ident(*w.name);
        return;
    }
    m_out += '(';
    bool space = false;
    // Called before each part: the first call only sets the flag, later ones write a blank. So "(w
    // ORDER BY a)" has no blank after the bracket, whichever part comes first.
    auto gap = [&] {
        if (space) m_out += ' ';
        space = true;
    };
    if (w.name) {
        gap();
        ident(*w.name);
    }
    if (!w.partition_by.empty()) {
        gap();
        m_out += "PARTITION BY ";
        exprs(w.partition_by);
    }
    if (!w.order_by.empty()) {
        gap();
        m_out += "ORDER BY ";
        order_items(w.order_by);
    }
    // Non-empty units require frame_start, which both branches dereference. With an end the frame
    // prints as "ROWS BETWEEN 1 PRECEDING AND CURRENT ROW", without one as "ROWS 1 PRECEDING".
    if (!w.frame_units.empty()) {
        gap();
        m_out += w.frame_units;
        m_out += ' ';
        if (w.frame_end) {
            m_out += "BETWEEN ";
            bound(*w.frame_start);
            m_out += " AND ";
            bound(*w.frame_end);
        } else {
            bound(*w.frame_start);
        }
    }
    m_out += ')';
}

// The offset, when there is one, comes before the kind: 1 and PRECEDING give "1 PRECEDING", while
// CURRENT ROW stands alone.
void StatementPrinter::bound(const WindowFrameBound& b) {
    if (b.offset) {
        expr(*b.offset);
        m_out += ' ';
    }
    m_out += b.kind;
}

void StatementPrinter::order_items(const std::vector<OrderItem>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) m_out += ", ";
        order_item(items[i]);
    }
}

void StatementPrinter::order_item(const OrderItem& item) {
    expr(item.expr);
    // An empty direction or nulls text means that nothing is written, so a default order is not
    // spelled out. The two are independent, but the direction comes first.
    if (!item.direction.empty()) m_out += " " + item.direction;
    if (!item.nulls.empty()) m_out += " " + item.nulls;
    // The three bounds are printed only under this flag, each on its own condition and in the
    // order FROM, TO, STEP; a bound set without the flag does not appear.
    if (item.with_fill) {
        m_out += " WITH FILL";
        if (item.fill_from) {
            m_out += " FROM ";
            expr(*item.fill_from);
        }
        if (item.fill_to) {
            m_out += " TO ";
            expr(*item.fill_to);
        }
        if (item.fill_step) {
            m_out += " STEP ";
            expr(*item.fill_step);
        }
    }
}

} // namespace zeradeza_client::sql
