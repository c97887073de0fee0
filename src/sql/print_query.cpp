// Printing queries: WITH, set operations, SELECT with its clauses, VALUES,
// and table references with their joins.
#include "sql/statement_printer.hpp"

#include <vector>

namespace zeradeza_client::sql {

// Writes a query clause by clause in the order SQL expects, with absent clauses adding nothing.
// query() prints what surrounds the body and hands the body to set_expr(), which unrolls set
// operations and gives the first term to set_term(). From there control goes to select(), to a row
// or table form, or back to query() inside parentheses. FROM entries run through
// table_with_joins() and table_factor(), which call each other for nested joins and re-enter
// query() for derived tables.
void StatementPrinter::query(const Query& q) {
    if (q.with) {
        m_out += q.with->recursive ? "WITH RECURSIVE " : "WITH ";
        for (std::size_t i = 0; i < q.with->ctes.size(); ++i) {
            const Cte& c = q.with->ctes[i];
            if (i) m_out += ", ";
            // An entry with an expression is written value first, as in 1 AS x, and ends there.
            // The other form puts the name first and dereferences c.query, as in x (a) AS (SELECT
            // 1).
            if (c.expr) {
                expr(*c.expr);
                m_out += " AS ";
                ident(c.name);
                continue;
            }
            ident(c.name);
            if (!c.columns.empty()) {
                m_out += ' ';
                paren_idents(c.columns);
            }
            m_out += " AS ";
            if (!c.materialized.empty()) m_out += c.materialized + " ";
            m_out += '(';
            query(*c.query);
            m_out += ')';
        }
        m_out += ' ';
    }
    set_expr(q.body);
    if (!q.order_by.empty()) {
        m_out += " ORDER BY ";
        order_items(q.order_by);
    }
    if (q.limit) {
        m_out += " LIMIT ";
        // The comma form puts the offset first: limit 10 with offset 5 prints as LIMIT 5, 10, and
        // otherwise as LIMIT 10 OFFSET 5. It needs an offset to be set, since it is dereferenced
        // here.
        if (q.limit_comma) {
            expr(*q.offset);
            m_out += ", ";
        }
        expr(*q.limit);
        if (!q.limit_by.empty()) {
            m_out += " BY ";
            exprs(q.limit_by);
        }
    }
    // The comma form has already written its offset, so this test keeps it from appearing twice.
    // Standing outside the limit block, it also prints an offset that has no limit.
    if (q.offset && !q.limit_comma) {
        m_out += " OFFSET ";
        expr(*q.offset);
        if (q.offset_rows) m_out += " ROWS";
    }
    if (q.fetch) {
        m_out += " FETCH FIRST ";
        expr(*q.fetch);
        m_out += q.fetch_percent ? " PERCENT ROWS " : " ROWS ";
        m_out += keyword_text(q.fetch_end);
    }
    for (const auto& lock : q.locks) {
        m_out += ' ';
        m_out += lock.text;
        if (!lock.of.empty()) {
            m_out += " OF ";
            for (std::size_t i = 0; i < lock.of.size(); ++i) {
                if (i) m_out += ", ";
                name(lock.of[i]);
            }
        }
        if (!lock.wait.empty()) m_out += " " + lock.wait;
    }
    settings(q.settings);
    if (q.format) {
        m_out += " FORMAT ";
        ident(*q.format);
    }
}

void StatementPrinter::set_expr(const SetExpr& s) {
    // A chain of set operations leans left, one node per query term: it is
    // printed from its first term on in a loop, so that a long one costs no
    // stack frame per term.
    const SetExpr* first = &s;
    std::vector<const SetExpr*> chain;
    // The descent stops at a term that is no set operation, or at an operation without a left
    // side, which set_term() prints starting from its operator.
    while (first->kind == SetExprKind::SetOperation && first->left) {
        chain.push_back(first);
        first = first->left.get();
    }
    set_term(*first);
    // The chain was gathered from the outermost operation inwards, so it is read backwards. For a
    // UNION b EXCEPT c it holds EXCEPT, then UNION, and UNION b has to be written first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        m_out += ' ';
        m_out += (*it)->set_op;
        m_out += ' ';
        // The right side may be a chain of its own. No parentheses are added here, so grouping on
        // the right survives only where the tree holds it as a Query term, which set_term() wraps.
        set_expr(*(*it)->right);
    }
}

void StatementPrinter::set_term(const SetExpr& s) {
    switch (s.kind) {
    case SetExprKind::Select:
        select(*s.select);
        return;
    case SetExprKind::Query:
        m_out += '(';
        query(*s.query);
        m_out += ')';
        return;
    case SetExprKind::SetOperation:
        // Without its left side (set_expr takes the whole of one that has it).
        m_out += s.set_op;
        m_out += ' ';
        set_expr(*s.right);
        return;
    case SetExprKind::Values:
        m_out += "VALUES ";
        values_rows(s);
        return;
    case SetExprKind::Table:
        m_out += "TABLE ";
        name(s.table);
        return;
    case SetExprKind::Statement:
        statement(*s.statement);
        return;
    }
}

void StatementPrinter::select(const Select& s) {
    m_out += "SELECT";
    if (!s.quantifier.empty()) m_out += " " + s.quantifier;
    // Only ON is written here; the word before it has to come from the quantifier, as in SELECT
    // DISTINCT ON (a).
    if (s.has_distinct_on) {
        m_out += " ON (";
        exprs(s.distinct_on);
        m_out += ')';
    }
    if (s.top) {
        m_out += " TOP ";
        expr(*s.top);
        if (s.top_percent) m_out += " PERCENT";
        if (s.top_with_ties) m_out += " WITH TIES";
    }
    for (const auto& m : s.modifiers)
        m_out += " " + m;
    if (!s.items.empty()) {
        m_out += ' ';
        select_items(s.items);
    }
    if (s.into) {
        m_out += " INTO ";
        if (!s.into->kind.empty()) m_out += s.into->kind + " ";
        exprs(s.into->targets);
    }
    if (!s.from.empty()) {
        m_out += " FROM ";
        for (std::size_t i = 0; i < s.from.size(); ++i) {
            if (i) m_out += ", ";
            table_with_joins(s.from[i]);
        }
    }
    // The operands of an array join are read from relation.args, not from the relation's name, and
    // are printed without parentheses.
    for (const auto& j : s.array_joins) {
        m_out += ' ';
        m_out += j.op;
        m_out += ' ';
        args(j.relation.args);
    }
    if (s.prewhere) {
        m_out += " PREWHERE ";
        expr(*s.prewhere);
    }
    if (s.where) {
        m_out += " WHERE ";
        expr(*s.where);
    }
    // A flag decides rather than a filled list, because GROUP BY ALL has no expressions to show.
    // With ALL the list must be empty, as no separator is written between the two.
    if (s.has_group_by) {
        m_out += " GROUP BY ";
        if (s.group_by_all) m_out += "ALL";
        exprs(s.group_by);
        if (!s.group_by_modifier.empty()) m_out += " " + s.group_by_modifier;
    }
    if (s.having) {
        m_out += " HAVING ";
        expr(*s.having);
    }
    if (!s.windows.empty()) {
        m_out += " WINDOW ";
        for (std::size_t i = 0; i < s.windows.size(); ++i) {
            if (i) m_out += ", ";
            ident(s.windows[i].name);
            m_out += " AS ";
            window(s.windows[i].spec);
        }
    }
    if (s.qualify) {
        m_out += " QUALIFY ";
        expr(*s.qualify);
    }
}

void StatementPrinter::select_items(const std::vector<SelectItem>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) m_out += ", ";
        expr(items[i].expr);
        if (items[i].alias) {
            m_out += " AS ";
            ident(*items[i].alias);
        }
    }
}

void StatementPrinter::values_rows(const SetExpr& s) {
    for (std::size_t i = 0; i < s.values.size(); ++i) {
        if (i) m_out += ", ";
        // The keyword is repeated for each row, giving ROW(1), ROW(2) instead of (1), (2).
        if (s.values_row_keyword) m_out += "ROW";
        m_out += '(';
        exprs(s.values[i]);
        m_out += ')';
    }
}

void StatementPrinter::table_with_joins(const TableWithJoins& t) {
    table_factor(t.relation);
    for (const auto& j : t.joins) {
        // A comma takes no blank before it, so this case prints a, b where a worded operator
        // prints a LEFT JOIN b.
        if (j.op == ",") {
            m_out += ", ";
        } else {
            m_out += ' ';
            m_out += j.op;
            m_out += ' ';
        }
        table_factor(j.relation);
        if (j.on) {
            m_out += " ON ";
            expr(*j.on);
        }
        if (j.has_using) {
            m_out += " USING ";
            paren_idents(j.using_columns);
        }
    }
}

void StatementPrinter::table_factor(const TableFactor& t) {
    switch (t.kind) {
    case TableFactorKind::Table:
        name(t.name);
        // The flag separates f() from a plain f: a call with an empty argument list still gets its
        // parentheses.
        if (t.has_args) {
            m_out += '(';
            args(t.args);
            m_out += ')';
        }
        if (!t.partitions.empty()) {
            m_out += " PARTITION ";
            paren_idents(t.partitions);
        }
        break;
    case TableFactorKind::Derived:
        if (t.lateral) m_out += "LATERAL ";
        m_out += '(';
        query(*t.subquery);
        m_out += ')';
        break;
    case TableFactorKind::NestedJoin:
        m_out += '(';
        table_with_joins(*t.nested);
        m_out += ')';
        break;
    }
    // This test and the one after the alias exclude each other, so FINAL is written once: t FINAL,
    // or t AS x FINAL. SAMPLE and the index hints come after it.
    if (t.final && !t.alias) m_out += " FINAL";
    if (t.alias) {
        m_out += " AS ";
        ident(t.alias->name);
        if (!t.alias->columns.empty()) {
            m_out += ' ';
            paren_idents(t.alias->columns);
        }
    }
    if (t.final && t.alias) m_out += " FINAL";
    if (t.sample) {
        m_out += " SAMPLE ";
        expr(*t.sample);
    }
    for (const auto& h : t.index_hints)
        m_out += " " + h;
}

} // namespace zeradeza_client::sql
