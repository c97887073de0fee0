// Queries: WITH, set operations, SELECT with its clauses, FROM lists with
// joins, and the query tail (ORDER BY, LIMIT, FETCH, locking, ClickHouse's
// SETTINGS and FORMAT).
#include "sql/statement_parser.hpp"

#include "support/ascii_case.hpp"

#include <algorithm>

namespace zeradeza_client::sql {

// Answers from lookahead alone and consumes nothing, so callers can ask about a later token, as
// the WITH check does with 2. True means a query may begin here, not that one parses: `((SELECT 1)
// a JOIN b)` also passes, and table_factor has to cope with that.
bool StatementParser::query_starts(std::size_t ahead) const {
    const Token& t = peek(ahead);
    if (t.is_keyword("SELECT") || t.is_keyword("WITH") || t.is_keyword("VALUES")) return true;
    if (t.is_keyword("TABLE") && peek(ahead + 1).kind == TokenKind::Word) return true;
    if (t.is_symbol("(")) {
        // A parenthesised query, possibly nested: look through the
        // parentheses for the keyword that starts it.
        std::size_t i = ahead;
        // The cap bounds the scan over a long run of parentheses. When it is reached, `inner` is
        // still a parenthesis and the answer is false.
        while (peek(i).is_symbol("(") && i - ahead < MAX_DEPTH * 4)
            ++i;
        const Token& inner = peek(i);
        return inner.is_keyword("SELECT") || inner.is_keyword("WITH") || inner.is_keyword("VALUES");
    }
    return false;
}

// Reads an optional WITH list and hands the rest to query_after_with. CTE bodies and parenthesised
// queries come back here, so the guard is what turns very deep nesting into an error before the
// stack runs out.
Query StatementParser::query() {
    DepthGuard guard(*this);
    std::optional<With> with;
    if (accept_kw("WITH")) {
        With w;
        w.recursive = accept_kw("RECURSIVE");
        do {
            Cte cte;
            // ClickHouse also names expressions here: WITH 5 AS n, WITH
            // (SELECT max(a) FROM t) AS top. Only name AS (query) is a CTE.
            if (m_dialect.kind == DialectKind::ClickHouse && !(is_word() && kw("AS", 1) && query_starts(2))) {
                // The order is the reverse of a CTE: value first, then AS and the name. `WITH 5 AS
                // n` fails the is_word test, and `WITH a AS b` has no query after AS, so both are
                // read here.
                cte.expr = boxed(expr());
                expect_kw("AS");
                cte.name = ident();
                w.ctes.push_back(std::move(cte));
                // `continue` in a do-while goes to the loop's condition, so the comma is still
                // consumed before the next entry.
                continue;
            }
            cte.name = ident();
            if (sym("(")) cte.columns = parenthesised_idents();
            expect_kw("AS");
            if (accept_kws({"NOT", "MATERIALIZED"})) {
                cte.materialized = "NOT MATERIALIZED";
            } else if (accept_kw("MATERIALIZED")) {
                cte.materialized = "MATERIALIZED";
            }
            expect_sym("(");
            if (kw("INSERT") || kw("UPDATE") || kw("DELETE")) {
                // A data-changing statement as a CTE body (PostgreSQL).
                auto q = std::make_unique<Query>();
                q->body.kind = SetExprKind::Statement;
                // The statement is wrapped in a Query so that cte.query has one type for both
                // kinds of body.
                Statement inner = kw("INSERT") ? insert() : kw("UPDATE") ? update() : delete_();
                q->body.statement = std::make_unique<Statement>(std::move(inner));
                cte.query = std::move(q);
            } else {
                cte.query = std::make_unique<Query>(query());
            }
            expect_sym(")");
            w.ctes.push_back(std::move(cte));
        } while (accept_sym(","));
        with = std::move(w);
    }
    return query_after_with(std::move(with));
}

// Takes over once the WITH list has been read, or with nullopt when there was none. A
// data-changing statement is accepted here just after a WITH list. It returns without query_tail,
// so its closing clauses must have been read by insert, update or delete_.
Query StatementParser::query_after_with(std::optional<With> with) {
    Query q;
    q.with = std::move(with);
    if (q.with && (kw("INSERT") || kw("UPDATE") || kw("DELETE"))) {
        Statement inner = kw("INSERT") ? insert() : kw("UPDATE") ? update() : delete_();
        q.body.kind = SetExprKind::Statement;
        q.body.statement = std::make_unique<Statement>(std::move(inner));
        return q;
    }
    q.body = set_expr(0);
    // The tail is read once, after the whole set expression: in `SELECT 1 UNION SELECT 2 ORDER BY
    // 1` the ORDER BY sorts the union, since select() stops before ORDER.
    query_tail(q);
    return q;
}

namespace {
// Zero means the token is not a set operator, which ends the loop in set_expr for any minimum of 0
// or more. INTERSECT binds tighter than the others.
int set_op_prec(const Token& t) {
    if (t.is_keyword("UNION") || t.is_keyword("EXCEPT") || t.is_keyword("MINUS")) return 10;
    if (t.is_keyword("INTERSECT")) return 20;
    return 0;
}
} // namespace

// Precedence climbing: takes operators that bind tighter than `min_prec`. From 0, `a UNION b
// INTERSECT c` reads UNION (10) and calls itself with 10; there INTERSECT (20) is taken, giving a
// UNION (b INTERSECT c). In `a UNION b EXCEPT c` the inner call stops at EXCEPT because 10 is not
// above 10, so the result is (a UNION b) EXCEPT c.
SetExpr StatementParser::set_expr(int min_prec) {
    DepthGuard guard(*this);
    SetExpr left = set_primary();
    while (true) {
        int p = set_op_prec(peek());
        if (p <= min_prec) break;
        std::string op = support::ascii_upper(next().text);
        if (accept_kw("ALL")) {
            op += " ALL";
        } else if (accept_kw("DISTINCT")) {
            op += " DISTINCT";
        }
        SetExpr combined;
        combined.kind = SetExprKind::SetOperation;
        combined.set_op = std::move(op);
        combined.left = boxed(std::move(left));
        combined.right = boxed(set_expr(p));
        left = std::move(combined);
    }
    return left;
}

SetExpr StatementParser::set_primary() {
    count_node();
    SetExpr body;
    if (kw("SELECT")) {
        body.kind = SetExprKind::Select;
        body.select = std::make_unique<Select>(select());
    } else if (accept_sym("(")) {
        body.kind = SetExprKind::Query;
        // A full query, so ORDER BY and LIMIT inside the parentheses stay with this operand and do
        // not reach the surrounding set operation.
        body.query = std::make_unique<Query>(query());
        expect_sym(")");
    } else if (accept_kw("VALUES")) {
        values_rows(body);
    } else if (accept_kw("TABLE")) {
        body.kind = SetExprKind::Table;
        body.table = object_name();
    } else {
        fail_expected("SELECT, VALUES or a query in parentheses");
    }
    return body;
}

Select StatementParser::select() {
    expect_kw("SELECT");
    Select s;
    // The words before the select list may come in any order; the loop ends at the first token
    // that is none of them.
    while (true) {
        if (accept_kw("DISTINCT")) {
            s.quantifier = "DISTINCT";
            if (kw("ON") && sym("(", 1)) {
                next();
                next();
                s.has_distinct_on = true;
                s.distinct_on = expr_list();
                expect_sym(")");
            }
        } else if (accept_kw("DISTINCTROW")) {
            s.quantifier = "DISTINCTROW";
        } else if (kw("ALL") && !sym("(", 1) && !sym(".", 1)) {
            // Before a parenthesis or a dot, ALL is left to the select list as the start of its
            // first item.
            next();
            s.quantifier = "ALL";
        } else if (kw("TOP") && m_dialect.kind != DialectKind::MySql && m_dialect.kind != DialectKind::Sqlite) {
            // In MySQL and SQLite, TOP stays an ordinary name and falls through to the select
            // list.
            next();
            if (sym("(")) {
                s.top = boxed(parenthesised_expr());
            } else {
                // One operand, not a whole expression: in `TOP 5 * FROM t` expr() would take the
                // star for a multiplication.
                s.top = boxed(prefix());
            }
            s.top_percent = accept_kw("PERCENT");
            s.top_with_ties = accept_kws({"WITH", "TIES"});
        } else if (m_dialect.mysql_operators &&
                   (kw("HIGH_PRIORITY") || kw("STRAIGHT_JOIN") || kw("SQL_SMALL_RESULT") || kw("SQL_BIG_RESULT") ||
                    kw("SQL_BUFFER_RESULT") || kw("SQL_NO_CACHE") || kw("SQL_CACHE") || kw("SQL_CALC_FOUND_ROWS"))) {
            s.modifiers.push_back(support::ascii_upper(next().text));
        } else {
            break;
        }
    }
    // `SELECT FROM t` is accepted and leaves `items` empty, so code that walks the tree cannot
    // count on a first item.
    if (!kw("FROM")) s.items = select_items(false);
    if (accept_kw("INTO")) {
        SelectInto into;
        if (accept_kw("TEMPORARY") || accept_kw("TEMP"))
            into.kind = "TEMPORARY";
        else if (accept_kw("OUTFILE"))
            into.kind = "OUTFILE";
        else if (accept_kw("DUMPFILE"))
            into.kind = "DUMPFILE";
        do {
            into.targets.push_back(prefix());
        } while (accept_sym(","));
        s.into = std::move(into);
    }
    if (accept_kw("FROM")) {
        do {
            s.from.push_back(table_with_joins());
        } while (accept_sym(","));
        // ARRAY JOIN is looked for once the comma list has ended. join_operator puts a LEFT back
        // when ARRAY follows it, which lets this test see LEFT ARRAY JOIN whole.
        while (kws({"ARRAY", "JOIN"}) || kws({"LEFT", "ARRAY", "JOIN"})) {
            Join j;
            j.op = kw("LEFT") ? "LEFT ARRAY JOIN" : "ARRAY JOIN";
            // The loop condition has already seen JOIN ahead, so this stops there after one or two
            // words. `op` has to be chosen before it, while LEFT is still the current token.
            while (!accept_kw("JOIN"))
                next();
            // ARRAY JOIN takes expressions with aliases; keep them as a
            // table-function-like list.
            j.relation.kind = TableFactorKind::Table;
            j.relation.has_args = true;
            do {
                FunctionArg a;
                a.value = boxed(expr());
                j.relation.args.push_back(std::move(a));
                if (accept_kw("AS")) j.relation.args.back().alias = ident();
            } while (accept_sym(","));
            s.array_joins.push_back(std::move(j));
        }
    }
    // From here each clause is tried once, in this order. One out of place is left unread for the
    // caller, and at the top level statement()'s check for the end reports it.
    if (accept_kw("PREWHERE")) s.prewhere = boxed(expr());
    if (accept_kw("WHERE")) s.where = boxed(expr());
    if (accept_kws({"GROUP", "BY"})) {
        s.has_group_by = true;
        if (kw("ALL") && !sym("(", 1)) {
            next();
            s.group_by_all = true;
        } else {
            s.group_by = expr_list();
        }
        for (auto m : {"ROLLUP", "CUBE", "TOTALS"}) {
            // WITH and the modifier are tested as a pair, so a WITH that begins something else
            // stays unread.
            if (kws({"WITH", m})) {
                next();
                next();
                s.group_by_modifier = std::string("WITH ") + m;
            }
        }
    }
    if (accept_kw("HAVING")) s.having = boxed(expr());
    if (accept_kw("WINDOW")) {
        do {
            NamedWindow w;
            w.name = ident();
            expect_kw("AS");
            w.spec = window_spec();
            s.windows.push_back(std::move(w));
        } while (accept_sym(","));
    }
    if (accept_kw("QUALIFY")) s.qualify = boxed(expr());
    return s;
}

std::vector<SelectItem> StatementParser::select_items(bool) {
    std::vector<SelectItem> items;
    do {
        SelectItem item{expr(), std::nullopt};
        // A star takes no alias. Elsewhere a bare word becomes the alias unless
        // reserved_for_column_alias holds it back, as it does FROM in `SELECT a FROM t`.
        if (!std::holds_alternative<Wildcard>(item.expr.node)) item.alias = alias_after_as(reserved_for_column_alias);
        items.push_back(std::move(item));
    } while (accept_sym(","));
    return items;
}

std::vector<OrderItem> StatementParser::order_by_list() {
    std::vector<OrderItem> out;
    do {
        out.push_back(order_item());
    } while (accept_sym(","));
    return out;
}

OrderItem StatementParser::order_item() {
    // Empty strings in `direction` and `nulls` mean the words were not written, so a default order
    // can be told from a spelled-out ASC.
    OrderItem item{expr(), "", ""};
    if (accept_kw("ASC"))
        item.direction = "ASC";
    else if (accept_kw("DESC"))
        item.direction = "DESC";
    if (accept_kws({"NULLS", "FIRST"}))
        item.nulls = "NULLS FIRST";
    else if (accept_kws({"NULLS", "LAST"}))
        item.nulls = "NULLS LAST";
    if (m_dialect.kind == DialectKind::ClickHouse && accept_kws({"WITH", "FILL"})) {
        item.with_fill = true;
        // The three bounds are optional, but they are recognised in this order.
        if (accept_kw("FROM")) item.fill_from = boxed(expr());
        if (accept_kw("TO")) item.fill_to = boxed(expr());
        if (accept_kw("STEP")) item.fill_step = boxed(expr());
    }
    return item;
}

void StatementParser::query_tail(Query& q) {
    if (accept_kws({"ORDER", "BY"})) q.order_by = order_by_list();
    if (accept_kw("LIMIT")) {
        Expr first = expr();
        // The comma form puts the offset first: `LIMIT 5, 10` skips 5 rows and returns 10.
        // `limit_comma` records the spelling, since LIMIT 10 OFFSET 5 fills the same two fields.
        if (accept_sym(",")) {
            q.limit_comma = true;
            q.offset = boxed(std::move(first));
            q.limit = boxed(expr());
        } else {
            q.limit = boxed(std::move(first));
        }
        if (accept_kws({"BY"})) {
            q.limit_by = expr_list();
        }
    }
    if (accept_kw("OFFSET")) {
        q.offset = boxed(expr());
        if (accept_kw("ROWS") || accept_kw("ROW")) q.offset_rows = true;
    }
    if (q.limit_by.size() && accept_kw("LIMIT")) {
        fail_expected("end of query");
    }
    if (accept_kw("FETCH")) {
        if (!accept_kw("FIRST")) expect_kw("NEXT");
        // The count may be left out: `FETCH FIRST ROW ONLY` leaves `fetch` empty here and gets the
        // number 1 once the clause has been read.
        if (!kw("ROW") && !kw("ROWS")) q.fetch = boxed(subexpr(prec::ADD));
        q.fetch_percent = accept_kw("PERCENT");
        if (!accept_kw("ROWS")) expect_kw("ROW");
        if (accept_kws({"WITH", "TIES"})) {
            q.fetch_end = Keyword::WithTies;
        } else {
            expect_kw("ONLY");
            q.fetch_end = Keyword::Only;
        }
        if (!q.fetch) q.fetch = boxed(Expr{Literal{LiteralKind::Number, "1"}});
    }
    // SQLite and ClickHouse have no row locks.
    bool locks = m_dialect.kind != DialectKind::Sqlite && m_dialect.kind != DialectKind::ClickHouse;
    while (locks) {
        // FOR is looked at together with the word after it, so a FOR that starts some other clause
        // is not consumed. The loop allows several lock clauses in a row, each with its own
        // tables.
        if (kw("FOR") && (kw("UPDATE", 1) || kw("SHARE", 1) || kw("NO", 1) || kw("KEY", 1))) {
            next();
            LockClause lock;
            if (accept_kws({"NO", "KEY", "UPDATE"}))
                lock.text = "FOR NO KEY UPDATE";
            else if (accept_kws({"KEY", "SHARE"}))
                lock.text = "FOR KEY SHARE";
            else if (accept_kw("UPDATE"))
                lock.text = "FOR UPDATE";
            else {
                // What remains is FOR SHARE, or a NO or KEY without the words that should follow,
                // which fails here as a missing SHARE.
                expect_kw("SHARE");
                lock.text = "FOR SHARE";
            }
            if (accept_kw("OF")) {
                do {
                    lock.of.push_back(object_name());
                } while (accept_sym(","));
            }
            if (accept_kw("NOWAIT"))
                lock.wait = "NOWAIT";
            else if (accept_kws({"SKIP", "LOCKED"}))
                lock.wait = "SKIP LOCKED";
            else if (kw("WAIT") && peek(1).kind == TokenKind::Number) {
                next();
                (lock.wait = "WAIT ") += next().raw;
            }
            q.locks.push_back(std::move(lock));
        } else if (m_dialect.kind == DialectKind::MySql && accept_kws({"LOCK", "IN", "SHARE", "MODE"})) {
            q.locks.push_back(LockClause{"LOCK IN SHARE MODE", {}, ""});
        } else {
            break;
        }
    }
    if (m_dialect.kind == DialectKind::ClickHouse) {
        if (accept_kw("SETTINGS")) q.settings = settings_list();
        if (accept_kw("FORMAT")) q.format = ident();
    }
}

std::vector<Setting> StatementParser::settings_list() {
    std::vector<Setting> out;
    do {
        Ident name = ident();
        expect_sym("=");
        out.push_back(Setting{std::move(name), expr()});
    } while (accept_sym(","));
    return out;
}

// Starts after VALUES has been read. A row may be empty: `VALUES ()` stores an empty vector. ROW
// in front of one row sets the flag for the whole list.
void StatementParser::values_rows(SetExpr& body) {
    body.kind = SetExprKind::Values;
    do {
        if (accept_kw("ROW")) body.values_row_keyword = true;
        expect_sym("(");
        std::vector<Expr> row;
        if (!sym(")")) row = expr_list();
        expect_sym(")");
        body.values.push_back(std::move(row));
    } while (accept_sym(","));
}

std::vector<FunctionArg> StatementParser::function_args() {
    std::vector<FunctionArg> out;
    expect_sym("(");
    if (!sym(")")) {
        do {
            FunctionArg a;
            // A name is taken just when the arrow follows, so `f(a => 1)` has a named argument
            // while `f(a)` goes to expr() whole.
            if (is_word() && sym("=>", 1)) {
                a.name = ident();
                next();
            }
            if (kw("TABLE") && peek(1).kind == TokenKind::Word) {
                next();
                a.keyword = "TABLE";
            }
            a.value = boxed(expr());
            out.push_back(std::move(a));
        } while (accept_sym(","));
    }
    expect_sym(")");
    return out;
}

// Empty when the dialect or the text has no ON CLUSTER, with nothing consumed. Otherwise the name
// comes back as raw text, so quotes around it are kept.
std::string StatementParser::on_cluster() {
    if (m_dialect.kind != DialectKind::ClickHouse || !kws({"ON", "CLUSTER"})) return {};
    next();
    next();
    const Token& name = peek();
    if (name.kind != TokenKind::Word && name.kind != TokenKind::String) fail_expected("a cluster name");
    return std::string(next().raw);
}

// --- FROM ------------------------------------------------------------------------

TableWithJoins StatementParser::table_with_joins() {
    DepthGuard guard(*this);
    TableWithJoins twj;
    twj.relation = table_factor();
    // Joins are kept as a flat list in source order: `a JOIN b JOIN c` has relation a and joins b
    // and c. Another grouping needs parentheses, which table_factor reads as a nested join.
    while (auto op = join_operator()) {
        Join j;
        j.op = std::move(*op);
        j.relation = table_factor();
        // These tests rely on the exact upper-case, single-spaced text from join_operator. JOIN,
        // INNER JOIN and STRAIGHT_JOIN may go without a condition, so `a JOIN b` passes but `a
        // LEFT JOIN b` fails. CROSS, NATURAL and APPLY do not need one, though an ON after them is
        // still read.
        bool needs_condition = j.op.find("CROSS") == std::string::npos && j.op.find("NATURAL") == std::string::npos &&
                               j.op.find("APPLY") == std::string::npos;
        if (accept_kw("ON")) {
            j.on = boxed(expr());
        } else if (accept_kw("USING")) {
            j.has_using = true;
            j.using_columns = parenthesised_idents();
        } else if (needs_condition && j.op != "JOIN" && j.op != "INNER JOIN" && j.op != "STRAIGHT_JOIN") {
            fail_expected("ON or USING");
        }
        twj.joins.push_back(std::move(j));
    }
    return twj;
}

// Words are consumed on trial and collected; without a closing JOIN they are put back and the
// result is empty, which ends the loop in table_with_joins. `left outer join` becomes LEFT OUTER
// JOIN whatever its case or spacing.
std::optional<std::string> StatementParser::join_operator() {
    std::size_t start = position();
    std::vector<std::string> words;
    auto take = [&](std::string_view w) {
        if (!kw(w)) return false;
        next();
        words.emplace_back(w);
        return true;
    };
    if (take("STRAIGHT_JOIN")) return std::string("STRAIGHT_JOIN");
    if (m_dialect.kind == DialectKind::MsSql || m_dialect.kind == DialectKind::Generic ||
        m_dialect.kind == DialectKind::Oracle) {
        // CROSS APPLY and OUTER APPLY are complete without JOIN, so they return before the words
        // are collected.
        if (kws({"CROSS", "APPLY"}) || kws({"OUTER", "APPLY"})) {
            std::string op = support::ascii_upper(next().text) + " APPLY";
            next();
            return op;
        }
    }
    if (m_dialect.kind == DialectKind::ClickHouse) {
        take("GLOBAL");
        // The chain stops at its first match, so at most one of these words is taken here. They
        // may also stand after LEFT, RIGHT or FULL.
        take("ANY") || take("ALL") || take("ASOF") || take("SEMI") || take("ANTI");
    }
    take("NATURAL");
    if (take("INNER") || take("CROSS")) {
    } else if (take("LEFT") || take("RIGHT") || take("FULL")) {
        take("OUTER");
        if (m_dialect.kind == DialectKind::ClickHouse)
            take("ANY") || take("ALL") || take("SEMI") || take("ANTI") || take("ASOF");
    }
    if (m_dialect.kind == DialectKind::ClickHouse && words.empty()) take("ANY") || take("ALL");
    if (kw("ARRAY")) {
        // Words already taken must go back: in `t LEFT ARRAY JOIN x` LEFT has been consumed, and
        // select() looks for it again.
        rewind(start);
        return std::nullopt;
    }
    if (!take("JOIN")) {
        rewind(start);
        return std::nullopt;
    }
    std::string op;
    for (auto& w : words) {
        if (!op.empty()) op += ' ';
        op += w;
    }
    return op;
}

// The opening decides the kind of table; what may follow it is then read the same way for all
// kinds, in a fixed order: FINAL, alias, SAMPLE, hints.
TableFactor StatementParser::table_factor() {
    DepthGuard guard(*this);
    count_node();
    TableFactor tf;
    if (kw("LATERAL") && sym("(", 1)) {
        next();
        tf.lateral = true;
    }
    if (sym("(")) {
        std::size_t start = position();
        bool tried = std::find(m_failed_derived.begin(), m_failed_derived.end(), start) != m_failed_derived.end();
        if (query_starts() && !tried) {
            // Either a derived table or a parenthesised join that starts
            // with one; try the derived table first. A position that failed
            // once is not tried again, which keeps nested parentheses from
            // costing exponential time. The nodes of a failed try are freed
            // and no longer count.
            const std::size_t nodes = this->nodes();
            try {
                next();
                tf.kind = TableFactorKind::Derived;
                tf.subquery = std::make_unique<Query>(query());
                expect_sym(")");
            } catch (ParseFailure& failure) {
                // In `((SELECT 1) a JOIN b)` query() stops at the alias `a`, the closing
                // parenthesis is missing, and the text is read again as a join. Depth and size
                // limits are passed on, since they are not a matter of which reading was chosen,
                // and LATERAL needs a subquery here.
                if (tf.lateral || failure.error.kind != ParseErrorKind::Syntax) throw;
                m_failed_derived.push_back(start);
                set_nodes(nodes);
                rewind(start);
                // The half-filled subquery must not survive into the nested join.
                tf = TableFactor{};
                next();
                tf.kind = TableFactorKind::NestedJoin;
                tf.nested = std::make_unique<TableWithJoins>(table_with_joins());
                expect_sym(")");
            }
        } else {
            next();
            tf.kind = TableFactorKind::NestedJoin;
            tf.nested = std::make_unique<TableWithJoins>(table_with_joins());
            expect_sym(")");
        }
    } else {
        tf.kind = TableFactorKind::Table;
        tf.name = object_name();
        if (sym("(")) {
            tf.has_args = true;
            tf.args = function_args();
        }
        if (kw("PARTITION") && sym("(", 1) && m_dialect.kind == DialectKind::MySql) {
            next();
            tf.partitions = parenthesised_idents();
        }
    }
    // FINAL is looked for before the alias and again after it, so both `t FINAL a` and `t a FINAL`
    // set the flag.
    if (kw("FINAL") && m_dialect.kind == DialectKind::ClickHouse) {
        next();
        tf.final = true;
    }
    tf.alias = std::nullopt;
    if (auto alias = alias_after_as(reserved_for_table_alias)) {
        TableAlias ta{std::move(*alias), {}};
        // A column list must open with a name followed by a comma or a closing parenthesis; any
        // other parenthesis is left unread.
        if (sym("(") && peek(1).kind == TokenKind::Word && (sym(",", 2) || sym(")", 2)))
            ta.columns = parenthesised_idents();
        tf.alias = std::move(ta);
    }
    if (kw("FINAL") && m_dialect.kind == DialectKind::ClickHouse) {
        next();
        tf.final = true;
    }
    if (kw("SAMPLE") && m_dialect.kind == DialectKind::ClickHouse) {
        next();
        tf.sample = boxed(expr());
    }
    // Index hints (MySQL) and table hints (SQL Server).
    while (true) {
        // Hints are kept as text from `start`, so the position has to be taken before their first
        // word is consumed.
        std::size_t start = position();
        if ((kw("USE") || kw("FORCE") || kw("IGNORE")) && (kw("INDEX", 1) || kw("KEY", 1)) &&
            m_dialect.kind == DialectKind::MySql) {
            next();
            next();
            if (accept_kw("FOR")) {
                if (!accept_kw("JOIN")) {
                    if (!accept_kws({"ORDER", "BY"})) {
                        expect_kw("GROUP");
                        expect_kw("BY");
                    }
                }
            }
            expect_sym("(");
            skip_balanced([](const Token& t) { return t.is_symbol(")"); });
            expect_sym(")");
            tf.index_hints.push_back(text_of(start, position()));
        } else if (kw("WITH") && sym("(", 1) && m_dialect.kind == DialectKind::MsSql) {
            next();
            next();
            skip_balanced([](const Token& t) { return t.is_symbol(")"); });
            expect_sym(")");
            tf.index_hints.push_back(text_of(start, position()));
        } else {
            break;
        }
    }
    return tf;
}

} // namespace zeradeza_client::sql
