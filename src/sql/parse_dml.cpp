// Data changes: INSERT / REPLACE, UPDATE and DELETE, including MySQL's
// multi-table forms and PostgreSQL's FROM / USING / RETURNING.
#include "sql/statement_parser.hpp"

#include "support/ascii_case.hpp"

#include <algorithm>

namespace zeradeza_client::sql {

// A target is kept as its dotted parts, so t.a = 1 gives t and a. The comma has no infix rank, so
// expr() stops before it and the loop can go on to the next assignment.
std::vector<Assignment> StatementParser::assignments() {
    std::vector<Assignment> out;
    do {
        Assignment a;
        a.target.push_back(ident());
        while (accept_sym("."))
            a.target.push_back(ident());
        expect_sym("=");
        a.value = expr();
        out.push_back(std::move(a));
    } while (accept_sym(","));
    return out;
}

std::vector<SelectItem> StatementParser::returning() {
    if (!accept_kw("RETURNING")) return {};
    return select_items(true);
}

Statement StatementParser::insert() {
    Insert ins;
    ins.verb = support::ascii_upper(next().text);
    // SQLite's INSERT OR IGNORE becomes a single verb of three words. If the verb is unchanged
    // after the loop, no action word followed OR and the statement is rejected.
    if (ins.verb == "INSERT" && accept_kw("OR")) {
        for (auto w : {"REPLACE", "ROLLBACK", "ABORT", "FAIL", "IGNORE"}) {
            if (accept_kw(w)) {
                ins.verb += std::string(" OR ") + w;
                break;
            }
        }
        if (ins.verb == "INSERT") fail_expected("REPLACE, ROLLBACK, ABORT, FAIL or IGNORE");
    }
    while (kw("LOW_PRIORITY") || kw("DELAYED") || kw("HIGH_PRIORITY") || kw("IGNORE")) {
        ins.modifiers.push_back(support::ascii_upper(next().text));
    }
    if (accept_kw("OVERWRITE")) {
        ins.overwrite = true;
        ins.into = false;
        accept_kw("TABLE");
    } else {
        ins.into = accept_kw("INTO");
        if (!ins.into && m_dialect.kind == DialectKind::ClickHouse) fail_expected("INTO");
        if (m_dialect.kind == DialectKind::ClickHouse) {
            if (accept_kw("FUNCTION")) {
                ins.table_function = true;
            } else {
                accept_kw("TABLE");
            }
        }
    }
    ins.table = object_name();
    // Read before the column list is considered, since the arguments of a table function open with
    // the same parenthesis.
    if (ins.table_function) ins.function_args = function_args();
    if (kw("AS") && peek(1).kind == TokenKind::Word) {
        next();
        ins.alias = ident();
    }
    // A parenthesis may also open the source query, as in INSERT INTO t (SELECT 1), and is then
    // left for query() below.
    if (sym("(") && !query_starts()) ins.columns = parenthesised_idents();
    const bool clickhouse = m_dialect.kind == DialectKind::ClickHouse;
    if (clickhouse && accept_kw("SETTINGS")) ins.settings = settings_list();
    // One source form is read. DEFAULT VALUES, SET and FORMAT have their own branches; a plain
    // VALUES list has none and goes through query() like a SELECT.
    if (accept_kws({"DEFAULT", "VALUES"})) {
        ins.default_values = true;
    } else if (accept_kw("SET")) {
        ins.set = assignments();
    } else if (clickhouse && accept_kw("FORMAT")) {
        // The tokenizer has cut everything after the format's name into one
        // data token, except for Values, whose rows are SQL.
        ins.format = ident();
        // Only an unquoted Values, in any letter case, is parsed as SQL rows. For another format
        // the data token is copied raw, and data stays unset when no such token follows.
        if (ins.format->quote == 0 && support::ascii_upper(ins.format->value) == "VALUES") {
            ins.source = std::make_unique<Query>();
            values_rows(ins.source->body);
        } else if (peek().kind == TokenKind::Data) {
            ins.data = next().raw;
        }
    } else {
        ins.source = std::make_unique<Query>(query());
    }
    if (accept_kws({"ON", "DUPLICATE", "KEY", "UPDATE"})) ins.on_duplicate = assignments();
    if (kws({"ON", "CONFLICT"})) {
        // The conflict clause is kept as source text, and stops before RETURNING so that
        // returning() can still parse it.
        ins.on_conflict = skip_balanced([](const Token& t) { return t.is_keyword("RETURNING"); });
    }
    ins.returning = returning();
    return Statement{std::move(ins)};
}

Statement StatementParser::update() {
    expect_kw("UPDATE");
    Update up;
    while (kw("LOW_PRIORITY") || kw("IGNORE"))
        up.modifiers.push_back(support::ascii_upper(next().text));
    if (kw("TOP") && sym("(", 1) && m_dialect.kind == DialectKind::MsSql) {
        std::size_t start = position();
        next();
        // Run to check and step over the count; the whole TOP (10) is stored as one modifier in
        // its source spelling.
        parenthesised_expr();
        up.modifiers.push_back(text_of(start, position()));
    }
    if (kw("OR") && m_dialect.kind == DialectKind::Sqlite) {
        next();
        up.modifiers.push_back("OR " + support::ascii_upper(ident().value));
    }
    up.table = table_with_joins();
    // MySQL's multi-table form lists further tables with commas.
    while (accept_sym(",")) {
        TableWithJoins more = table_with_joins();
        Join j;
        j.op = ",";
        j.relation = std::move(more.relation);
        up.table.joins.push_back(std::move(j));
        // The joins of a further table follow its own comma join, which keeps source order: UPDATE
        // a, b JOIN c gives a with b as a comma join and then the join of c.
        for (auto& jj : more.joins)
            up.table.joins.push_back(std::move(jj));
    }
    expect_kw("SET");
    up.assignments = assignments();
    if (accept_kw("FROM")) {
        do {
            up.from.push_back(table_with_joins());
        } while (accept_sym(","));
    }
    if (accept_kw("WHERE")) up.where = boxed(expr());
    if (accept_kws({"ORDER", "BY"})) up.order_by = order_by_list();
    if (accept_kw("LIMIT")) up.limit = boxed(expr());
    up.returning = returning();
    return Statement{std::move(up)};
}

Statement StatementParser::delete_() {
    expect_kw("DELETE");
    Delete del;
    while (kw("LOW_PRIORITY") || kw("QUICK") || kw("IGNORE"))
        del.modifiers.push_back(support::ascii_upper(next().text));
    if (!kw("FROM")) {
        // DELETE t1, t2 FROM ... (MySQL) or DELETE t WHERE ... (no FROM).
        std::size_t start = position();
        // Which form this is shows only after the names, so they are read first. With FROM next
        // they are the tables to delete from; otherwise the parser goes back and reads the same
        // words again as the target, with has_from off.
        std::vector<ObjectName> names;
        do {
            names.push_back(object_name());
            if (sym(".") && sym("*", 1)) {
                next();
                next();
            }
        } while (accept_sym(","));
        if (kw("FROM")) {
            del.tables = std::move(names);
        } else {
            rewind(start);
            del.has_from = false;
        }
    }
    if (del.has_from) expect_kw("FROM");
    do {
        del.from.push_back(table_with_joins());
    } while (accept_sym(","));
    // A cluster clause is looked for only after a single table.
    if (del.from.size() == 1) del.on_cluster = on_cluster();
    if (accept_kw("USING")) {
        do {
            del.using_tables.push_back(table_with_joins());
        } while (accept_sym(","));
    }
    if (accept_kw("WHERE")) del.where = boxed(expr());
    if (accept_kws({"ORDER", "BY"})) del.order_by = order_by_list();
    if (accept_kw("LIMIT")) del.limit = boxed(expr());
    del.returning = returning();
    return Statement{std::move(del)};
}

} // namespace zeradeza_client::sql
