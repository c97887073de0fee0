// Definitions: CREATE TABLE with columns, column options, table constraints
// and table options; CREATE INDEX; CREATE VIEW; and the column and
// constraint grammar that ALTER TABLE shares.
#include "sql/statement_parser.hpp"

#include "support/ascii_case.hpp"

#include <algorithm>
#include <charconv>

namespace zeradeza_client::sql {

namespace {

// Words that begin a column option, so an unknown option's text ends there.
bool starts_column_option(const Token& t) {
    // column_def checks this list to see that a column has no type, and column_option uses it to
    // end an option it keeps as plain text. A word missing here would be swallowed into the text
    // of the option before it, or read as the column's type.
    static constexpr std::string_view WORDS[] = {
        "NOT",          "NULL",           "PRIMARY",       "UNIQUE",   "REFERENCES", "DEFAULT",
        "CHECK",        "AUTO_INCREMENT", "AUTOINCREMENT", "IDENTITY", "COMMENT",    "COLLATE",
        "CHARACTER",    "CHARSET",        "GENERATED",     "AS",       "ON",         "CONSTRAINT",
        "MATERIALIZED", "ALIAS",          "CODEC",         "TTL",      "KEY"};
    return t.is_keyword_in(WORDS);
}

} // namespace

// Starts after TABLE when temporary is empty; otherwise the caller has stopped before that word
// and it is required here. The parts are read in a fixed order: name, cluster, elements or LIKE,
// options, then the query.
Statement StatementParser::create_table(bool or_replace, std::string temporary) {
    if (!temporary.empty()) expect_kw("TABLE");
    CreateTable ct;
    ct.or_replace = or_replace;
    ct.temporary = std::move(temporary);
    ct.if_not_exists = accept_kws({"IF", "NOT", "EXISTS"});
    ct.name = object_name();
    ct.on_cluster = on_cluster();
    if (m_dialect.kind == DialectKind::Teradata && sym(",")) {
        // Teradata's table options between the name and the columns:
        // ", NO FALLBACK, NO JOURNAL".
        std::size_t start = position();
        // Each pass takes a comma and runs to the next comma or to the parenthesis of the column
        // list. For , NO FALLBACK, NO JOURNAL ( that makes two passes, and the stored text begins
        // with the first comma.
        while (accept_sym(","))
            skip_balanced([](const Token& t) { return t.is_symbol(",") || t.is_symbol("("); });
        ct.name_options = text_of(start, position());
    }
    if (accept_kw("LIKE")) {
        ct.like = object_name();
    } else if (sym("(") && !query_starts()) {
        // A parenthesis that opens a query is left for the AS part below. has_elements records the
        // parentheses themselves, so an empty pair still passes the final check.
        next();
        ct.has_elements = true;
        if (kw("LIKE") && m_dialect.kind == DialectKind::MySql) {
            next();
            ct.like = object_name();
            ct.has_elements = false;
        } else if (!sym(")")) {
            do {
                // Columns and constraints go to separate vectors, and element_is_column keeps
                // their written order. (a INT, CHECK (a > 0), b INT) gives true, false, true, so
                // each element must add exactly one entry.
                if (table_constraint_starts()) {
                    ct.constraints.push_back(table_constraint());
                    ct.element_is_column.push_back(false);
                } else {
                    ct.columns.push_back(column_def());
                    ct.element_is_column.push_back(true);
                }
            } while (accept_sym(","));
        }
        expect_sym(")");
    }
    // Table options run up to AS <query> or the end of the statement.
    std::size_t start = position();
    // AS ends the options only when a query follows it, so an AS within the options stays in their
    // text. The predicate looks through kw at the current position because it needs the word after
    // AS too.
    skip_balanced([&](const Token&) { return (kw("AS") && query_starts(1)) || kw("SELECT"); });
    ct.options = text_of(start, position());
    if (accept_kw("AS") || query_starts()) {
        ct.as_query = std::make_unique<Query>(query());
    }
    // A name alone defines nothing, so one of the three must be present. ClickHouse statements
    // pass without any of them.
    if (!ct.has_elements && !ct.like && !ct.as_query && m_dialect.kind != DialectKind::ClickHouse)
        fail_expected("a column list, LIKE or AS");
    return Statement{std::move(ct)};
}

ColumnDef StatementParser::column_def() {
    count_node();
    ColumnDef col;
    col.name = ident();
    // The type may be missing, as in SQLite's a PRIMARY KEY, so a word that begins an option is
    // not taken as one.
    if (is_word() && !starts_column_option(peek())) {
        col.type = data_type();
    } else if (is_word() && (kw("CHARACTER") && !kw("SET", 1))) {
        // CHARACTER is in the option list because of CHARACTER SET. With anything else after it,
        // as in CHARACTER VARYING(20), it is the type.
        col.type = data_type();
    }
    while (!sym(",") && !sym(")") && !at_statement_end()) {
        // FIRST and AFTER place a column in ALTER TABLE and belong to that clause. Without this
        // break column_option would keep them as an unknown option.
        if (m_dialect.kind == DialectKind::MySql && (kw("FIRST") || kw("AFTER"))) break;
        auto opt = column_option();
        if (!opt) break;
        col.options.push_back(std::move(*opt));
    }
    return col;
}

// Gives nullopt when there is no constraint name and a separator or the end of the statement comes
// next; an unknown word becomes an Other option instead of an error.
std::optional<ColumnOption> StatementParser::column_option() {
    ColumnOption opt;
    if (accept_kw("CONSTRAINT")) opt.constraint_name = ident();
    // Taken after the constraint name, so text cut from here holds the option alone.
    std::size_t start = position();
    if (accept_kws({"NOT", "NULL"})) {
        opt.kind = ColumnOptionKind::NotNull;
    } else if (accept_kw("NULL")) {
        opt.kind = ColumnOptionKind::Null;
    } else if (accept_kws({"PRIMARY", "KEY"})) {
        opt.kind = ColumnOptionKind::PrimaryKey;
        if (accept_kw("ASC"))
            opt.keyword = Keyword::Asc;
        else if (accept_kw("DESC"))
            opt.keyword = Keyword::Desc;
    } else if (accept_kw("UNIQUE")) {
        opt.kind = ColumnOptionKind::Unique;
        if (accept_kw("KEY")) opt.keyword = Keyword::Key;
    } else if (kw("KEY") && m_dialect.kind == DialectKind::MySql) {
        // MySQL reads a bare KEY on a column as PRIMARY KEY.
        next();
        opt.kind = ColumnOptionKind::PrimaryKey;
        opt.keyword = Keyword::Key;
    } else if (accept_kw("REFERENCES")) {
        opt.kind = ColumnOptionKind::References;
        references(opt.ref_table, opt.ref_columns);
        opt.text = referential_tail();
    } else if (accept_kw("DEFAULT")) {
        opt.kind = ColumnOptionKind::Default;
        opt.expr = boxed(subexpr(prec::NOT));
    } else if (accept_kw("CHECK")) {
        opt.kind = ColumnOptionKind::Check;
        expect_sym("(");
        opt.expr = boxed(expr());
        expect_sym(")");
    } else if (kw("AUTO_INCREMENT") || kw("AUTOINCREMENT")) {
        opt.kind = ColumnOptionKind::AutoIncrement;
        opt.text = support::ascii_upper(next().text);
    } else if (kw("IDENTITY")) {
        opt.kind = ColumnOptionKind::AutoIncrement;
        next();
        if (accept_sym("(")) {
            skip_balanced([](const Token& t) { return t.is_symbol(")"); });
            expect_sym(")");
        }
        opt.text = text_of(start, position());
    } else if (accept_kw("COMMENT")) {
        opt.kind = ColumnOptionKind::Comment;
        if (peek().kind != TokenKind::String) fail_expected("a string after COMMENT");
        opt.text = next().raw;
    } else if (accept_kw("COLLATE")) {
        opt.kind = ColumnOptionKind::Collate;
        if (peek().kind == TokenKind::String)
            opt.text = next().raw;
        else {
            std::size_t from = position();
            object_name();
            opt.text = text_of(from, position());
        }
    } else if (kws({"CHARACTER", "SET"}) || kw("CHARSET")) {
        opt.kind = ColumnOptionKind::CharacterSet;
        if (!accept_kw("CHARSET")) {
            next();
            next();
        }
        std::size_t from = position();
        ident();
        opt.text = text_of(from, position());
    } else if (kws({"ON", "UPDATE"})) {
        next();
        next();
        opt.kind = ColumnOptionKind::OnUpdate;
        opt.expr = boxed(subexpr(prec::NOT));
    } else if (kw("GENERATED") || (kw("AS") && sym("(", 1))) {
        opt.kind = ColumnOptionKind::Generated;
        if (accept_kw("GENERATED")) {
            if (!accept_kw("ALWAYS")) {
                expect_kw("BY");
                expect_kw("DEFAULT");
                opt.keyword = Keyword::ByDefault;
            }
        }
        // An identity column shares its opening words with a computed one, so the split comes only
        // here. The rewind and the walk to IDENTITY put the clause with its optional arguments
        // into text, and the loop ends because IDENTITY was just seen ahead. GENERATED BY DEFAULT
        // AS IDENTITY therefore yields AutoIncrement with Keyword::ByDefault still set.
        if (kw("AS") && kw("IDENTITY", 1)) {
            rewind(start);
            opt.kind = ColumnOptionKind::AutoIncrement;
            next();
            while (!kw("IDENTITY"))
                next();
            next();
            if (accept_sym("(")) {
                skip_balanced([](const Token& t) { return t.is_symbol(")"); });
                expect_sym(")");
            }
            opt.text = text_of(start, position());
            return opt;
        }
        expect_kw("AS");
        expect_sym("(");
        opt.expr = boxed(expr());
        expect_sym(")");
        for (auto w : {"STORED", "VIRTUAL", "PERSISTENT"}) {
            if (accept_kw(w)) opt.text = opt.text.empty() ? std::string(w) : opt.text + " " + w;
        }
    } else {
        // A constraint name with nothing after it does not end the options here; it reaches the
        // word check below and fails.
        if (!opt.constraint_name && (sym(",") || sym(")") || at_statement_end())) return std::nullopt;
        // An option the tree does not model (ClickHouse CODEC, TTL,
        // SQLite ON CONFLICT ...): keep its text.
        opt.kind = ColumnOptionKind::Other;
        // Options are words; anything else is no column definition of this
        // dialect (ARRAY<INT64> read as MySQL, say).
        if (!is_word()) fail_expected("a column option");
        // The first word is taken without testing it, because CODEC and TTL are themselves in the
        // option list. Otherwise the skip would stop at once and column_def would come back to the
        // same token.
        next();
        skip_balanced([](const Token& t) { return t.is_symbol(",") || starts_column_option(t); });
        opt.text = text_of(start, position());
    }
    return opt;
}

void StatementParser::references(ObjectName& table, std::vector<Ident>& columns) {
    table = object_name();
    if (sym("(")) columns = parenthesised_idents();
}

// Accepts the clauses in any order and number and checks their words, but keeps only their source
// text. With no clause the result is empty.
std::string StatementParser::referential_tail() {
    std::size_t start = position();
    while (true) {
        if (kws({"ON", "DELETE"}) || kws({"ON", "UPDATE"})) {
            next();
            next();
            if (accept_kws({"SET", "NULL"}) || accept_kws({"SET", "DEFAULT"}) || accept_kws({"NO", "ACTION"}) ||
                accept_kw("CASCADE") || accept_kw("RESTRICT")) {
                continue;
            }
            fail_expected("a referential action");
        } else if (accept_kw("MATCH")) {
            if (!accept_kw("FULL") && !accept_kw("PARTIAL")) expect_kw("SIMPLE");
        } else if (accept_kws({"NOT", "DEFERRABLE"}) || accept_kw("DEFERRABLE") ||
                   accept_kws({"INITIALLY", "DEFERRED"}) || accept_kws({"INITIALLY", "IMMEDIATE"})) {
        } else {
            // NOT without DEFERRABLE lands here untouched, so the NOT NULL in REFERENCES t (id)
            // NOT NULL is still there for the next column option.
            break;
        }
    }
    return text_of(start, position());
}

bool StatementParser::table_constraint_starts() const {
    const Token& t = peek();
    if (t.kind != TokenKind::Word || t.quote != 0) return false;
    // Each keyword counts only where what follows it cannot be a column's
    // type, so columns named check, key or fulltext stay columns.
    if (t.is_keyword("CONSTRAINT")) return peek(1).kind == TokenKind::Word && !sym(",", 2) && !sym(")", 2);
    if (t.is_keyword("CHECK")) return sym("(", 1);
    if (t.is_keyword("PRIMARY") && kw("KEY", 1)) return true;
    if (t.is_keyword("FOREIGN") && kw("KEY", 1)) return true;
    if (t.is_keyword("UNIQUE") && !sym(",", 1) && !sym(")", 1)) {
        // "unique" may also be a column name: it is a constraint when a
        // column list or KEY/INDEX and a name follow.
        return sym("(", 1) || kw("KEY", 1) || kw("INDEX", 1) || kw("CLUSTERED", 1) || kw("NONCLUSTERED", 1) ||
               (peek(1).kind == TokenKind::Word && (sym("(", 2) || kw("USING", 2)));
    }
    if (t.is_keyword("KEY") || t.is_keyword("INDEX")) {
        return sym("(", 1) ||
               (peek(1).kind == TokenKind::Word && !starts_column_option(peek(2)) && (sym("(", 2) || kw("USING", 2)));
    }
    if (t.is_keyword("FULLTEXT") || t.is_keyword("SPATIAL")) {
        return kw("KEY", 1) || kw("INDEX", 1) || sym("(", 1) || (peek(1).kind == TokenKind::Word && sym("(", 2));
    }
    // ClickHouse writes INDEX name expr TYPE t, where no parenthesis need follow the name, so the
    // test above can miss it and the word alone decides here.
    if (t.is_keyword("PROJECTION") || (t.is_keyword("INDEX") && m_dialect.kind == DialectKind::ClickHouse)) return true;
    return false;
}

// Reads one constraint and leaves the comma or closing parenthesis after it. What the branches do
// not parse ends up as text in tail.
TableConstraint StatementParser::table_constraint() {
    count_node();
    TableConstraint tc;
    if (accept_kw("CONSTRAINT")) {
        // The name is optional: in CONSTRAINT PRIMARY KEY (a) the next word already begins the
        // constraint.
        if (!kw("PRIMARY") && !kw("UNIQUE") && !kw("FOREIGN") && !kw("CHECK")) tc.name = ident();
    }
    std::size_t start = position();
    if (accept_kws({"PRIMARY", "KEY"})) {
        tc.kind = ConstraintKind::PrimaryKey;
        if (kw("CLUSTERED") || kw("NONCLUSTERED")) tc.index_kind = support::ascii_upper(next().text);
        // USING is not an index name; index_columns reads it together with the method.
        if (is_word() && !kw("USING")) tc.index_name = ident();
        tc.columns = index_columns();
    } else if (accept_kw("UNIQUE")) {
        tc.kind = ConstraintKind::Unique;
        if (accept_kw("KEY"))
            tc.index_kind = "KEY";
        else if (accept_kw("INDEX"))
            tc.index_kind = "INDEX";
        if (kw("CLUSTERED") || kw("NONCLUSTERED")) tc.index_kind = support::ascii_upper(next().text);
        if (is_word() && !kw("USING")) tc.index_name = ident();
        tc.columns = index_columns();
    } else if (accept_kws({"FOREIGN", "KEY"})) {
        tc.kind = ConstraintKind::ForeignKey;
        if (is_word()) tc.index_name = ident();
        tc.columns = index_columns();
        expect_kw("REFERENCES");
        references(tc.ref_table, tc.ref_columns);
        std::size_t tail = position();
        // Called for its checks and to move forward. Its text is dropped because tail spans both
        // these clauses and whatever follows them up to the comma.
        referential_tail();
        skip_balanced([](const Token& t) { return t.is_symbol(","); });
        tc.tail = text_of(tail, position());
        return tc;
    } else if (accept_kw("CHECK")) {
        tc.kind = ConstraintKind::Check;
        expect_sym("(");
        tc.check = boxed(expr());
        expect_sym(")");
    } else if (kw("KEY") || kw("INDEX") || kw("FULLTEXT") || kw("SPATIAL")) {
        tc.kind = ConstraintKind::Index;
        tc.index_kind = support::ascii_upper(next().text);
        if (kw("KEY") || kw("INDEX")) tc.index_kind += " " + support::ascii_upper(next().text);
        if (m_dialect.kind == DialectKind::ClickHouse && tc.index_kind == "INDEX") {
            // INDEX name expr TYPE t GRANULARITY n.
            tc.kind = ConstraintKind::Other;
            tc.tail = "INDEX " + skip_balanced([](const Token& t) { return t.is_symbol(","); });
            return tc;
        }
        if (is_word() && !kw("USING")) tc.index_name = ident();
        tc.columns = index_columns();
    } else {
        tc.kind = ConstraintKind::Other;
        next();
        skip_balanced([](const Token& t) { return t.is_symbol(","); });
        tc.tail = text_of(start, position());
        return tc;
    }
    tc.tail = skip_balanced([](const Token& t) { return t.is_symbol(","); });
    return tc;
}

std::vector<IndexColumn> StatementParser::index_columns() {
    std::vector<IndexColumn> out;
    if (accept_kw("USING")) ident();
    expect_sym("(");
    do {
        IndexColumn col{Expr{}, std::nullopt, ""};
        // The four tokens are checked ahead because expr() would read name(10) as a function call.
        // Anything else with parentheses, such as lower(name), goes to expr().
        if (is_word() && sym("(", 1) && peek(2).kind == TokenKind::Number && sym(")", 3)) {
            // A key prefix: name(10).
            Ident name = ident();
            next();
            std::uint64_t len = 0;
            std::string_view digits = next().raw;
            // For name(10) this leaves 10 in len; the next() calls around it take the opening
            // parenthesis, the number and the closing one.
            std::from_chars(digits.data(), digits.data() + digits.size(), len);
            next();
            col.expr = Expr{Identifier{{std::move(name)}}};
            col.prefix_length = len;
        } else {
            col.expr = expr();
        }
        if (accept_kw("ASC"))
            col.direction = "ASC";
        else if (accept_kw("DESC"))
            col.direction = "DESC";
        // The order of nulls is appended to the direction: DESC NULLS LAST becomes one string, and
        // NULLS FIRST alone gets no leading space.
        if (accept_kws({"NULLS", "FIRST"}))
            col.direction += col.direction.empty() ? "NULLS FIRST" : " NULLS FIRST";
        else if (accept_kws({"NULLS", "LAST"}))
            col.direction += col.direction.empty() ? "NULLS LAST" : " NULLS LAST";
        out.push_back(std::move(col));
    } while (accept_sym(","));
    expect_sym(")");
    return out;
}

Statement StatementParser::create_index(bool unique, std::string kind) {
    CreateIndex ci;
    ci.unique = unique;
    ci.kind = std::move(kind);
    ci.concurrently = accept_kw("CONCURRENTLY");
    ci.if_not_exists = accept_kws({"IF", "NOT", "EXISTS"});
    if (!kw("ON")) ci.name = object_name();
    expect_kw("ON");
    accept_kw("ONLY");
    ci.table = object_name();
    if (accept_kw("USING")) ci.using_method = support::ascii_upper(ident().value);
    ci.columns = index_columns();
    std::size_t start = position();
    // Clauses between the columns and WHERE, such as INCLUDE (b), are kept as text; only the
    // predicate is parsed.
    skip_balanced([](const Token& t) { return t.is_keyword("WHERE"); });
    ci.tail = text_of(start, position());
    if (accept_kw("WHERE")) ci.where = boxed(expr());
    return Statement{std::move(ci)};
}

Statement StatementParser::create_view(bool or_replace, std::string prefix) {
    CreateView cv;
    cv.or_replace = or_replace;
    cv.prefix = std::move(prefix);
    cv.materialized =
        cv.prefix.find("MATERIALIZED") != std::string::npos || cv.prefix.find("materialized") != std::string::npos;
    cv.if_not_exists = accept_kws({"IF", "NOT", "EXISTS"});
    cv.name = object_name();
    // Only a list that opens with a bare name followed by a comma or parenthesis is parsed. A
    // ClickHouse list with types, (a Int32), fails the test and goes into options as text.
    if (sym("(") && peek(1).kind == TokenKind::Word && (sym(",", 2) || sym(")", 2)))
        cv.columns = parenthesised_idents();
    std::size_t start = position();
    skip_balanced([&](const Token&) { return kw("AS") && query_starts(1); });
    cv.options = text_of(start, position());
    expect_kw("AS");
    cv.query = std::make_unique<Query>(query());
    std::size_t tail = position();
    // The predicate never matches, so this runs to the end of the statement and keeps clauses such
    // as WITH CHECK OPTION.
    skip_balanced([](const Token&) { return false; });
    cv.tail = text_of(tail, position());
    return Statement{std::move(cv)};
}

} // namespace zeradeza_client::sql
