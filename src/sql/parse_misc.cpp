// The remaining modelled statements: TRUNCATE, DROP, EXPLAIN / DESCRIBE,
// SHOW, SET and USE.
#include "sql/statement_parser.hpp"

#include "support/ascii_case.hpp"

#include <algorithm>

namespace zeradeza_client::sql {

// At least one table name is needed because the list is read before the comma is tested. TRUNCATE
// TABLE a, b sets table_keyword and gives two entries in tables.
Statement StatementParser::truncate() {
    expect_kw("TRUNCATE");
    Truncate tr;
    tr.table_keyword = accept_kw("TABLE");
    tr.if_exists = accept_kws({"IF", "EXISTS"});
    accept_kw("ONLY");
    do {
        tr.tables.push_back(object_name());
    } while (accept_sym(","));
    if (kw("PARTITION")) {
        // The start is taken before PARTITION is consumed, so the stored text includes the keyword
        // itself.
        std::size_t start = position();
        next();
        skip_balanced([](const Token&) { return false; });
        tr.has_partition = true;
        tr.partition = text_of(start, position());
    }
    tr.tail = skip_balanced([](const Token&) { return false; });
    return Statement{std::move(tr)};
}

// Reads the object kind first, since it decides how the rest is parsed: most kinds take a
// comma-separated list of names, while USER and ROLE leave everything after IF EXISTS to the tail.
Statement StatementParser::drop() {
    expect_kw("DROP");
    Drop d;
    if (accept_kw("TEMPORARY")) d.temporary = true;
    static constexpr std::string_view TWO_WORDS[][2] = {
        {"MATERIALIZED", "VIEW"}, {"FOREIGN", "TABLE"}, {"EXTERNAL", "TABLE"}, {"UNIQUE", "INDEX"}};
    // Both words are checked before either is consumed. MATERIALIZED without VIEW therefore leaves
    // the position untouched, matches no single-word kind below and ends in the error for a
    // missing object kind.
    for (const auto& pair : TWO_WORDS) {
        if (kws({pair[0], pair[1]})) {
            next();
            next();
            d.object_kind = std::string(pair[0]) + " " + std::string(pair[1]);
            break;
        }
    }
    if (d.object_kind.empty()) {
        static constexpr std::string_view KINDS[] = {
            "TABLE",        "VIEW",    "INDEX",      "DATABASE",   "SCHEMA",    "TRIGGER",  "PROCEDURE",
            "FUNCTION",     "EVENT",   "USER",       "ROLE",       "SEQUENCE",  "TYPE",     "DOMAIN",
            "EXTENSION",    "SERVER",  "TABLESPACE", "DICTIONARY", "STAGE",     "STREAM",   "SYNONYM",
            "PACKAGE",      "POLICY",  "RULE",       "AGGREGATE",  "COLLATION", "OPERATOR", "PUBLICATION",
            "SUBSCRIPTION", "LOGFILE", "WAREHOUSE",  "PROJECTION"};
        for (auto k : KINDS) {
            if (accept_kw(k)) {
                d.object_kind = k;
                break;
            }
        }
    }
    if (d.object_kind.empty()) fail_expected("TABLE, VIEW, INDEX or another object kind after DROP");
    d.if_exists = accept_kws({"IF", "EXISTS"});
    // Account names are not read through object_name(). For USER and ROLE names stays empty and
    // the whole list is kept in tail, so code that looks for the dropped accounts must look there.
    bool names = d.object_kind != "USER" && d.object_kind != "ROLE";
    if (names) {
        do {
            d.names.push_back(object_name());
        } while (accept_sym(","));
        if (d.object_kind == "INDEX" && accept_kw("ON")) d.on_table = object_name();
    }
    // The predicate never matches, so it names no token to stop at, and trailing words such as
    // CASCADE are kept as they are instead of being rejected.
    d.tail = skip_balanced([](const Token&) { return false; });
    // With USER or ROLE no name has been demanded so far, so an empty tail is the only sign that
    // the name was left out.
    if (!names && d.tail.empty()) fail_expected("a name");
    return Statement{std::move(d)};
}

// The leading word is taken without a check, so the caller must already have recognised it. Its
// upper-cased form is kept because the parenthesised options below are accepted for EXPLAIN alone.
Statement StatementParser::explain() {
    Explain ex;
    ex.keyword = support::ascii_upper(next().text);
    // Options may come in any order and number; the first token that is not one ends the loop.
    // EXPLAIN ANALYZE VERBOSE SELECT 1 collects ANALYZE and VERBOSE, then stops at SELECT.
    while (true) {
        std::size_t start = position();
        if (kw("ANALYZE") || kw("VERBOSE") || kw("EXTENDED") || kw("PARTITIONS") || kw("ESTIMATE") || kw("PIPELINE") ||
            kw("SYNTAX") || kw("AST") || kw("PLAN") || kw("QUERY")) {
            // QUERY counts as an option only together with PLAN, and the pair is stored as one
            // entry. On its own it is left unread, to be taken as the name of the table to
            // describe.
            if (kws({"QUERY", "PLAN"})) {
                next();
                next();
                ex.options.push_back("QUERY PLAN");
                continue;
            }
            if (kw("QUERY")) break;
            ex.options.push_back(support::ascii_upper(next().text));
        } else if (kw("FORMAT") && (sym("=", 1) || peek(1).kind == TokenKind::Word) && !query_starts(1)) {
            // Reached for both FORMAT = JSON and FORMAT JSON. When neither "=" nor a word follows,
            // or the next word begins a query, FORMAT is not consumed here and can still be a
            // table name.
            next();
            accept_sym("=");
            ident();
            ex.options.push_back(support::ascii_upper(text_of(start, position())));
        } else if (sym("(") && ex.keyword == "EXPLAIN" && !query_starts()) {
            // Stepping past the opening parenthesis first lets the skip stop at its matching
            // partner, with nested pairs passed over. A parenthesis that opens a query, as in
            // EXPLAIN (SELECT 1), never gets here and is parsed as the statement.
            next();
            skip_balanced([](const Token& t) { return t.is_symbol(")"); });
            expect_sym(")");
            ex.options.push_back(support::ascii_upper(text_of(start, position())));
        } else {
            break;
        }
    }
    bool statement_follows = query_starts() || kw("INSERT") || kw("UPDATE") || kw("DELETE") || kw("REPLACE") ||
                             kw("CREATE") || kw("ALTER") || kw("DROP") || kw("TRUNCATE") || kw("SHOW") || kw("MERGE") ||
                             kw("EXPLAIN") || kw("DESCRIBE");
    if (statement_follows) {
        // The explained statement goes back through the general entry point, so it is parsed in
        // full and may itself be an EXPLAIN.
        ex.statement = std::make_unique<Statement>(statement());
    } else {
        // Without a statement this is the table form: a name, then optionally one column given as
        // a word or a string. A string is stored with a single quote as its quote mark.
        accept_kw("TABLE");
        ex.table = object_name();
        if (is_word())
            ex.column = ident();
        else if (peek().kind == TokenKind::String)
            ex.column = Ident{std::string(next().text), '\''};
    }
    return Statement{std::move(ex)};
}

// Collects modifiers and the head word in words, upper-cased and in source order, while kind holds
// the classified result. SHOW FULL TABLES gives the words FULL and TABLES with kind Tables.
Statement StatementParser::show() {
    expect_kw("SHOW");
    Show sh;
    // FIELDS shares a kind with COLUMNS and is parsed the same way; only words still tells which
    // one was written.
    static constexpr std::pair<std::string_view, ShowKind> HEADS[] = {
        {"FUNCTIONS", ShowKind::Functions}, {"STATUS", ShowKind::Status},       {"VARIABLES", ShowKind::Variables},
        {"CREATE", ShowKind::Create},       {"COLUMNS", ShowKind::Columns},     {"FIELDS", ShowKind::Columns},
        {"CATALOGS", ShowKind::Catalogs},   {"DATABASES", ShowKind::Databases}, {"SCHEMAS", ShowKind::Schemas},
        {"CHARSET", ShowKind::Charset},     {"OBJECTS", ShowKind::Objects},     {"TABLES", ShowKind::Tables},
        {"VIEWS", ShowKind::Views},         {"COLLATION", ShowKind::Collation}, {"PROCESSLIST", ShowKind::ProcessList},
    };
    bool found = false;
    while (true) {
        if (kws({"CHARACTER", "SET"})) {
            next();
            next();
            sh.words.push_back("CHARACTER SET");
            sh.kind = ShowKind::Charset;
            found = true;
            break;
        }
        // The break leaves just this inner loop, so found carries the result to the outer one. The
        // word is consumed after that, in one place for all heads.
        for (const auto& [word, kind] : HEADS) {
            if (kw(word)) {
                sh.kind = kind;
                found = true;
                break;
            }
        }
        if (found) {
            sh.words.push_back(support::ascii_upper(next().text));
            break;
        }
        // Modifiers are recorded and the search goes on, so several may precede the head word.
        if (kw("FULL") || kw("GLOBAL") || kw("SESSION") || kw("EXTENDED") || kw("TERSE") || kw("ALL") ||
            kw("TEMPORARY") || kw("STORAGE") || kw("LOCAL")) {
            sh.words.push_back(support::ascii_upper(next().text));
            continue;
        }
        break;
    }
    if (!found) {
        if (!is_word()) fail_expected("what to show");
        // Must be worked out before the word is consumed, as it looks one token past it. Any
        // earlier modifier rules it out: SHOW STORAGE ENGINES is not lone, whereas SHOW timezone
        // is.
        bool lone = sh.words.empty() && !at_statement_end() && (sym(";", 1) || peek(1).kind == TokenKind::Eof);
        sh.words.push_back(support::ascii_upper(next().text));
        // A lone name is one variable where the dialect has that form.
        if (lone && m_dialect.kind != DialectKind::MySql && m_dialect.kind != DialectKind::ClickHouse &&
            m_dialect.kind != DialectKind::Sqlite)
            sh.kind = ShowKind::Variable;
    }
    if (sh.kind == ShowKind::Create) {
        if (!is_word()) fail_expected("an object kind after SHOW CREATE");
        sh.words.push_back(support::ascii_upper(next().text));
        sh.object = object_name();
    } else if (sh.kind == ShowKind::Columns) {
        // The first FROM or IN is mandatory here and names the table. A further one is picked up
        // by the loop below, so SHOW COLUMNS FROM t FROM db gives object t and from holding db.
        if (!accept_kw("FROM")) expect_kw("IN");
        sh.object = object_name();
    }
    while (accept_kw("FROM") || accept_kw("IN"))
        sh.from.push_back(object_name());
    // LIKE and WHERE exclude each other; whatever follows the one that was read ends up in the
    // tail.
    if (accept_kw("LIKE")) {
        if (peek().kind != TokenKind::String) fail_expected("a pattern after LIKE");
        sh.like = next().raw;
    } else if (accept_kw("WHERE")) {
        sh.where = boxed(expr());
    }
    sh.tail = skip_balanced([](const Token&) { return false; });
    return Statement{std::move(sh)};
}

// Tries the forms that are kept as plain text first, and falls through to a list of assignments
// when none of them fits.
Statement StatementParser::set() {
    expect_kw("SET");
    Set st;
    std::size_t start = position();
    if (kw("NAMES") || kws({"CHARACTER", "SET"}) || kw("CHARSET")) {
        st.kind = kw("NAMES") ? SetKind::Names : SetKind::CharacterSet;
        next();
        if (st.kind == SetKind::CharacterSet && kw("SET")) next();
        // This has to come before the skip, which would otherwise accept SET NAMES with nothing
        // after it.
        if (at_statement_end()) fail_expected("a character set");
        skip_balanced([](const Token&) { return false; });
        st.text = text_of(start, position());
        return Statement{std::move(st)};
    }
    // SESSION, GLOBAL and LOCAL count here only directly before TRANSACTION. In SET SESSION x = 1
    // the word is a scope and is handled by the assignment loop.
    if (kw("TRANSACTION") || kw("PASSWORD") || kw("ROLE") || kw("DEFAULT") || kw("STATEMENT") ||
        ((kw("SESSION") || kw("GLOBAL") || kw("LOCAL")) && kw("TRANSACTION", 1))) {
        st.kind = SetKind::Other;
        skip_balanced([](const Token&) { return false; });
        st.text = text_of(start, position());
        return Statement{std::move(st)};
    }
    if (m_dialect.kind == DialectKind::MsSql && peek().kind != TokenKind::Variable) {
        // SQL Server's session options: SET NOCOUNT ON, SET ANSI_NULLS,
        // QUOTED_IDENTIFIER OFF, SET IDENTITY_INSERT dbo.t ON.
        skip_balanced([](const Token&) { return false; });
        // The form is known only by its last token, hence the skip to the end before deciding. The
        // position test makes sure something was skipped; otherwise peek_back() would be looking
        // at SET itself.
        if (position() > start && (peek_back().is_keyword("ON") || peek_back().is_keyword("OFF"))) {
            st.kind = SetKind::Other;
            st.text = text_of(start, position());
            return Statement{std::move(st)};
        }
        // Not an ON or OFF option, so the skipped tokens are given back and read again as
        // assignments.
        rewind(start);
    }
    do {
        SetVariable var;
        for (auto scope : {"GLOBAL", "SESSION", "LOCAL", "PERSIST", "PERSIST_ONLY"}) {
            // A scope word needs a name or variable after it. In SET local = 1 the next token is
            // "=", so local is itself the target. Scope is read afresh for each assignment and not
            // carried over a comma.
            if (kw(scope) && (peek(1).kind == TokenKind::Word || peek(1).kind == TokenKind::Variable)) {
                next();
                var.scope = scope;
                break;
            }
        }
        if (peek().kind == TokenKind::Variable) {
            var.target = Expr{Parameter{std::string(next().raw)}};
        } else {
            std::vector<Ident> parts;
            parts.push_back(ident());
            while (accept_sym("."))
                parts.push_back(ident());
            var.target = Expr{Identifier{std::move(parts)}};
        }
        // The operator is stored as written, which keeps "=", ":=" and TO apart in the tree. With
        // none of them present, the failure is reported as a missing TO.
        if (accept_sym("="))
            var.op = "=";
        else if (accept_sym(":="))
            var.op = ":=";
        else {
            expect_kw("TO");
            var.op = "TO";
        }
        var.value = expr();
        st.variables.push_back(std::move(var));
    } while (accept_sym(","));
    return Statement{std::move(st)};
}

Statement StatementParser::use() {
    expect_kw("USE");
    Use u;
    for (auto k : {"DATABASE", "SCHEMA", "WAREHOUSE", "ROLE", "CATALOG"}) {
        // A kind word counts as one only when another word follows. USE ROLE admin gives
        // object_kind ROLE and name admin, while USE role alone names an object called role and
        // leaves object_kind unset.
        if (kw(k) && peek(1).kind == TokenKind::Word) {
            next();
            u.object_kind = k;
            break;
        }
    }
    u.name = object_name();
    return Statement{std::move(u)};
}

} // namespace zeradeza_client::sql
