// The parser's entry points, its token cursor and the dispatch on the first
// keyword of a statement.
#include "sql/parser.hpp"

#include "sql/statement_parser.hpp"
#include "sql/tokenizer.hpp"
#include "support/ascii_case.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace zeradeza_client::sql {

namespace {

bool in_list(const Token& tok, std::initializer_list<std::string_view> words) {
    return tok.is_keyword_in(words);
}

// Statement heads the parser knows but does not model: it steps over their
// tokens and keeps them as text.
constexpr std::array<std::string_view, 62> OTHER_HEADS = {
    "ABORT",    "ANALYZE",   "ATTACH",     "BACKUP",  "BEGIN",     "BINLOG",  "CACHE",   "CALL",       "CHANGE",
    "CHECK",    "CHECKSUM",  "CHECKPOINT", "CLUSTER", "COMMENT",   "COMMIT",  "COPY",    "DEALLOCATE", "DECLARE",
    "DETACH",   "DISCARD",   "DO",         "END",     "EXCHANGE",  "EXEC",    "EXECUTE", "EXISTS",     "EXPORT",
    "FLUSH",    "GET",       "GRANT",      "HANDLER", "IMPORT",    "INSTALL", "KILL",    "LISTEN",     "LOAD",
    "LOCK",     "MERGE",     "MSCK",       "NOTIFY",  "OPTIMIZE",  "PRAGMA",  "PREPARE", "PURGE",      "PUT",
    "REASSIGN", "REFRESH",   "REINDEX",    "RELEASE", "RENAME",    "REPAIR",  "RESET",   "RESTORE",    "REVOKE",
    "ROLLBACK", "SAVEPOINT", "START",      "SYSTEM",  "UNINSTALL", "UNLOCK",  "VACUUM",  "XA",
};

// Object kinds after CREATE / ALTER that are recognised but not modelled.
constexpr std::array<std::string_view, 34> OTHER_OBJECTS = {
    "AGGREGATE",  "CAST",      "COLLATION", "CONVERSION", "DATABASE",    "DICTIONARY",   "DOMAIN",
    "EVENT",      "EXTENSION", "FUNCTION",  "GROUP",      "LANGUAGE",    "LIVE",         "LOGFILE",
    "OPERATOR",   "PACKAGE",   "POLICY",    "PROCEDURE",  "PUBLICATION", "ROLE",         "RULE",
    "SCHEMA",     "SEQUENCE",  "SERVER",    "SERVICE",    "STAGE",       "SUBSCRIPTION", "SYNONYM",
    "TABLESPACE", "TRIGGER",   "TYPE",      "USER",       "VIEW",        "WAREHOUSE",
};

bool is_other_object(const Token& tok) {
    return tok.is_keyword_in(OTHER_OBJECTS);
}

// Shows the token as it stands in the text, quotes included; the end of the text gets the word
// EOF.
std::string describe(const Token& tok) {
    switch (tok.kind) {
    case TokenKind::Eof:
        return "EOF";
    case TokenKind::String:
        return std::string(tok.raw);
    default:
        return std::string(tok.raw);
    }
}

} // namespace

// Words that cannot be an alias without AS, because they start or continue a clause: otherwise
// FROM in `SELECT a FROM t` would name the column. A new keyword that can follow a select item has
// to be listed here too. After AS, or in quotes, alias_after_as takes these words all the same.
bool reserved_for_column_alias(const Token& tok) {
    return in_list(tok,
                   {"FROM",      "WHERE",   "GROUP", "HAVING",   "ORDER",   "LIMIT",    "UNION",     "EXCEPT",
                    "INTERSECT", "MINUS",   "INTO",  "WINDOW",   "QUALIFY", "OFFSET",   "FETCH",     "FOR",
                    "LOCK",      "ON",      "USING", "JOIN",     "INNER",   "LEFT",     "RIGHT",     "FULL",
                    "CROSS",     "NATURAL", "OUTER", "SETTINGS", "FORMAT",  "PREWHERE", "RETURNING", "VALUES",
                    "SET",       "AND",     "OR",    "NOT",      "IS",      "AS",       "SELECT",    "WITH",
                    "END",       "THEN",    "ELSE",  "WHEN",     "CONNECT", "START",    "ARRAY",     "STRAIGHT_JOIN"});
}

// Adds words that can follow a table, such as FINAL or the USE of an index hint. They are kept out
// of the column list, so `SELECT a key` can still name its column key.
bool reserved_for_table_alias(const Token& tok) {
    return reserved_for_column_alias(tok) ||
           in_list(tok, {"FINAL", "SAMPLE",  "GLOBAL",          "ANY",   "ALL",     "ASOF",
                         "SEMI",  "ANTI",    "PARTITION",       "USE",   "FORCE",   "IGNORE",
                         "APPLY", "LATERAL", "TABLESAMPLE",     "PIVOT", "UNPIVOT", "ORDER",
                         "PASTE", "MODEL",   "MATCH_RECOGNIZE", "KEY",   "INDEX"});
}

// --- Parser ------------------------------------------------------------------

Parser::Parser(const Dialect& dialect, std::string_view sql)
    : m_dialect(std::make_unique<const Dialect>(dialect)), m_stream(*m_dialect, sql, Whitespace::Drop) {}

// Reads tokens on demand up to `index`. Once EOF is stored nothing more is read, and a later index
// gives that EOF token, so lookahead may go past the end of the text.
Token& Parser::cut_to(std::size_t index) {
    while (m_tokens.size() <= index) {
        if (m_tokens.size() != 0 && m_tokens.back().kind == TokenKind::Eof) return m_tokens.back();
        m_tokens.push_back(m_stream.next());
    }
    return m_tokens[index];
}

void TokenBuffer::push_back(const Token& token) {
    // Tokens sit in separately allocated blocks that do not move when the buffer grows, so a
    // reference from peek() survives further reading; with a plain vector it could dangle. Blocks
    // left over after drop_front are used again before a new one is made.
    if (m_size == m_blocks.size() * BLOCK) m_blocks.push_back(std::make_unique<Token[]>(BLOCK));
    (*this)[m_size++] = token;
}

// Moves the unread tokens down to index 0: with 5 tokens and a count of 3, those at 3 and 4 go to
// 0 and 1 and the size becomes 2. References taken earlier then show other tokens, so this must
// not run in the middle of a statement.
void TokenBuffer::drop_front(std::size_t count) {
    count = std::min(count, m_size);
    for (std::size_t i = count; i < m_size; ++i)
        (*this)[i - count] = (*this)[i];
    m_size -= count;
}

// Forgets what has been read, so the buffer need not hold the whole text. Positions saved before
// this call are no longer valid.
void Parser::drop_read() {
    if (m_pos == 0) return;
    m_tokens.drop_front(m_pos);
    m_pos = 0;
}

// Starts each statement at index 0 with a fresh StatementParser, so saved positions and the list
// of failed derived tables belong to one statement. ParseFailure is thrown inside the grammar and
// becomes a return value here; other exceptions pass through. After a failure the cursor stays
// where the parse stopped.
std::expected<Statement, ParseError> Parser::parse_statement() {
    drop_read();
    StatementParser sp(*this);
    try {
        return sp.statement();
    } catch (ParseFailure& failure) {
        return std::unexpected(std::move(failure.error));
    }
}

void Parser::skip_semicolons() {
    while (at_semicolon())
        ++m_pos;
    drop_read();
}

bool Parser::at_end() {
    return token(m_pos).kind == TokenKind::Eof;
}
bool Parser::at_semicolon() {
    return token(m_pos).is_symbol(";");
}
void Parser::skip_token() {
    if (!at_end()) ++m_pos;
    drop_read();
}

// Each token is dropped as soon as it is passed, so reading a long rest to its end does not fill
// the buffer.
void Parser::read_to_end() {
    while (!at_end())
        skip_token();
}

std::expected<std::vector<Statement>, ParseError> parse_sql(const Dialect& dialect, std::string_view sql) {
    Parser parser(dialect, sql);
    auto unreadable = [&] { return ParseError{ParseErrorKind::Tokenizer, parser.read_failure()}; };
    std::vector<Statement> out;
    while (true) {
        // Semicolons are skipped before each statement, so empty statements and a trailing
        // semicolon add nothing. The loop moves on because statement() either reads up to a
        // semicolon or EOF, or fails.
        parser.skip_semicolons();
        if (parser.at_end()) break;
        auto st = parser.parse_statement();
        if (!st) {
            // A text that cannot be read fails as such, wherever the fault.
            parser.read_to_end();
            if (!parser.read_failure().empty()) return std::unexpected(unreadable());
            return std::unexpected(std::move(st.error()));
        }
        out.push_back(std::move(*st));
    }
    // A reading failure need not have made a statement fail, so it is asked for once more before
    // the list is returned as a success.
    if (!parser.read_failure().empty()) return std::unexpected(unreadable());
    return out;
}

// --- cursor --------------------------------------------------------------------

const Token& StatementParser::peek(std::size_t ahead) const {
    return m_p.token(m_p.m_pos + ahead);
}

const Token& StatementParser::next() {
    const Token& t = m_p.token(m_p.m_pos);
    // EOF is returned again and again without moving, so the cursor cannot run past it.
    if (t.kind != TokenKind::Eof) ++m_p.m_pos;
    return t;
}

bool StatementParser::kws(std::initializer_list<std::string_view> keywords) const {
    std::size_t i = 0;
    for (auto k : keywords) {
        if (!peek(i++).is_keyword(k)) return false;
    }
    return true;
}

bool StatementParser::accept_kw(std::string_view keyword) {
    if (!kw(keyword)) return false;
    next();
    return true;
}

// All or nothing: when one word is missing the cursor does not move, which lets callers try one
// phrase after another. Matched keywords are not EOF, so the cursor can jump over them without the
// check in next().
bool StatementParser::accept_kws(std::initializer_list<std::string_view> keywords) {
    if (!kws(keywords)) return false;
    m_p.m_pos += keywords.size();
    return true;
}

void StatementParser::expect_kw(std::string_view keyword) {
    if (!accept_kw(keyword)) fail_expected(keyword);
}

bool StatementParser::accept_sym(std::string_view s) {
    if (!sym(s)) return false;
    next();
    return true;
}

void StatementParser::expect_sym(std::string_view s) {
    if (!accept_sym(s)) fail_expected(s);
}

bool StatementParser::at_statement_end() const {
    return peek().kind == TokenKind::Eof || peek().is_symbol(";");
}

void StatementParser::fail_expected(std::string_view what) const {
    fail_expected_at(what, peek());
}

// Throws in every case, which is why callers do not return afterwards. The kind is Syntax, the one
// that table_factor may catch to try a second reading.
void StatementParser::fail_expected_at(std::string_view what, const Token& found) const {
    SourcePlace at = m_p.m_stream.place(found);
    throw ParseFailure{{ParseErrorKind::Syntax, fmt::format("Expected: {}, found: {} at Line: {}, Column: {}", what,
                                                            describe(found), at.line, at.column)}};
}

// Joins the tokens' raw text, with one space wherever the source had a gap, so a run of spaces
// shrinks to one. The first token gets none in front. `to` is exclusive, and equal positions give
// an empty string, which create() uses to see that no prefix was read.
std::string StatementParser::text_of(std::size_t from, std::size_t to) const {
    std::string out;
    for (std::size_t i = from; i < to && i < m_p.m_tokens.size(); ++i) {
        if (i > from && m_p.m_tokens[i].space_before) out.push_back(' ');
        out += m_p.m_tokens[i].raw;
    }
    return out;
}

StatementParser::DepthGuard::DepthGuard(StatementParser& parser) : m_parser(parser) {
    if (++m_parser.m_depth > MAX_DEPTH) {
        // An object whose constructor throws never has its destructor run, so the count is taken
        // back by hand.
        --m_parser.m_depth;
        throw ParseFailure{{ParseErrorKind::RecursionLimit, "recursion limit exceeded"}};
    }
}

// Exactly MAX_NODES nodes pass; the next one throws. The kind is TooLarge, not Syntax, so
// table_factor does not try again.
void StatementParser::count_node() {
    if (++m_nodes > MAX_NODES) {
        throw ParseFailure{
            {ParseErrorKind::TooLarge, fmt::format("syntax tree too large (maximum {} nodes)", MAX_NODES)}};
    }
}

// --- names ---------------------------------------------------------------------

Ident StatementParser::ident() {
    const Token& t = peek();
    // Any word will do, keywords included; a caller that must refuse reserved words checks before
    // it calls. The quote character is kept, so a quoted name can be told from a bare one.
    if (t.kind != TokenKind::Word) fail_expected("identifier");
    next();
    return Ident{std::string(t.text), t.quote};
}

ObjectName StatementParser::object_name() {
    ObjectName name;
    auto add = [&](Ident part) {
        // BigQuery quotes a whole path at once: `project.dataset.table`.
        if (m_dialect.kind == DialectKind::BigQuery && part.quote == '`' && part.value.find('.') != std::string::npos &&
            !part.value.starts_with('.') && !part.value.ends_with('.') && part.value.find("..") == std::string::npos) {
            // A quoted `a.b.c` becomes the parts a, b and c. Names with a leading, trailing or
            // double dot do not get here and stay whole. `rest` is a view into `part`, which lives
            // until the lambda returns.
            std::string_view rest = part.value;
            for (auto dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
                name.parts.push_back(Ident{std::string(rest.substr(0, dot)), '`'});
                rest.remove_prefix(dot + 1);
            }
            name.parts.push_back(Ident{std::string(rest), '`'});
            return;
        }
        name.parts.push_back(std::move(part));
    };
    add(ident());
    // A dot is consumed just when a word follows, so the one in `t.*` stays for the caller.
    while (sym(".") && peek(1).kind == TokenKind::Word) {
        next();
        add(ident());
    }
    return name;
}

std::vector<Ident> StatementParser::parenthesised_idents() {
    std::vector<Ident> out;
    expect_sym("(");
    // An empty pair of parentheses is accepted and gives an empty vector.
    if (accept_sym(")")) return out;
    do {
        out.push_back(ident());
    } while (accept_sym(","));
    expect_sym(")");
    return out;
}

// After AS any word is an alias, reserved or not, and so is a string. Without AS, an unquoted word
// passes if `reserved` lets it through, and a string passes in MySQL. An alias written as a string
// carries a single quote as its quote character. Nothing is consumed when the result is empty.
std::optional<Ident> StatementParser::alias_after_as(bool (*reserved)(const Token&)) {
    if (accept_kw("AS")) {
        if (peek().kind == TokenKind::String) return Ident{std::string(next().text), '\''};
        return ident();
    }
    const Token& t = peek();
    if (t.kind == TokenKind::Word && (t.quote != 0 || !reserved(t))) return ident();
    if (t.kind == TokenKind::String && m_dialect.kind == DialectKind::MySql)
        return Ident{std::string(next().text), '\''};
    return std::nullopt;
}

// --- statements ---------------------------------------------------------------

Statement StatementParser::statement() {
    DepthGuard guard(*this);
    // This reference stays good while the branches look further ahead, as the buffer's blocks do
    // not move.
    const Token& first = peek();
    Statement st;
    if (query_starts()) {
        st.node = query();
    } else if (first.is_keyword("INSERT") || first.is_keyword("REPLACE") || first.is_keyword("UPSERT")) {
        st = insert();
    } else if (first.is_keyword("UPDATE")) {
        st = update();
    } else if (first.is_keyword("DELETE")) {
        st = delete_();
    } else if (first.is_keyword("TRUNCATE")) {
        st = truncate();
    } else if (first.is_keyword("DROP")) {
        st = drop();
    } else if (first.is_keyword("EXPLAIN") || first.is_keyword("DESCRIBE") || first.is_keyword("DESC")) {
        st = explain();
    } else if (first.is_keyword("SHOW")) {
        st = show();
    } else if (first.is_keyword("SET")) {
        st = set();
    } else if (first.is_keyword("USE")) {
        st = use();
    } else if (first.is_keyword("CREATE")) {
        st = create();
    } else if (first.is_keyword("ALTER")) {
        st = alter();
    } else if (first.kind == TokenKind::Word && first.quote == 0 && first.is_keyword_in(OTHER_HEADS)) {
        std::string head = support::ascii_upper(first.text);
        st = other(std::move(head));
    } else {
        fail_expected("an SQL statement");
    }
    // The methods above may stop at a token they cannot use. This check turns such leftovers, a
    // clause out of order for example, into an error instead of dropping them.
    if (!at_statement_end()) fail_expected("end of statement");
    return st;
}

// Keeps a statement as its head and its text, from the current token to the end. create() and
// alter() rewind to their first word before they call, so that the text is complete.
Statement StatementParser::other(std::string head) {
    std::size_t start = position();
    bool routine =
        head == "CREATE TRIGGER" || head == "CREATE PROCEDURE" || head == "CREATE FUNCTION" || head == "CREATE EVENT";
    if (routine) {
        // A stored routine's body is a BEGIN ... END block whose statements
        // end in semicolons of their own; they belong to the routine.
        int blocks = 0;
        // `blocks` counts open BEGIN and CASE, `depth` open parentheses; a semicolon ends the
        // routine when both are 0. In `BEGIN IF a THEN SELECT 1; END IF; END;` BEGIN makes blocks
        // 1, END IF leaves it there, the last END makes it 0, and the semicolon after it ends the
        // text.
        int depth = 0;
        while (peek().kind != TokenKind::Eof) {
            const Token& t = peek();
            if (t.is_symbol(";") && blocks == 0 && depth == 0) break;
            if (t.is_symbol("(")) ++depth;
            if (t.is_symbol(")")) {
                if (depth == 0) fail_expected("end of statement");
                --depth;
            }
            // CASE before a semicolon is the second word of END CASE, whose END has already closed
            // the block, so it must not open another.
            if (t.is_keyword("BEGIN") || (t.is_keyword("CASE") && !peek(1).is_symbol(";"))) ++blocks;
            // END IF and its like close constructs that were not counted when they opened, so they
            // must not lower `blocks`.
            if (t.is_keyword("END") && blocks > 0 && !in_list(peek(1), {"IF", "LOOP", "WHILE", "REPEAT", "FOR"})) {
                --blocks;
            }
            next();
        }
        if (depth != 0) fail_expected(")");
    } else {
        skip_balanced([](const Token&) { return false; });
    }
    if (!at_statement_end()) fail_expected("end of statement");
    return Statement{OtherStatement{std::move(head), text_of(start, position())}};
}

Statement StatementParser::create() {
    std::size_t start = position();
    expect_kw("CREATE");
    bool or_replace = accept_kws({"OR", "REPLACE"});
    std::size_t after_replace = position();
    // MySQL's view and routine prefixes: ALGORITHM = x, DEFINER = user,
    // SQL SECURITY x.
    while (true) {
        if (kw("ALGORITHM") && sym("=", 1)) {
            next();
            next();
            ident();
        } else if (kw("DEFINER") && sym("=", 1)) {
            next();
            next();
            if (peek().kind == TokenKind::Variable) {
                next();
            } else {
                // The user name comes first; its host follows either as one variable token or as
                // an @ symbol with the host behind it.
                next();
                if (peek().kind == TokenKind::Variable || sym("@")) {
                    if (sym("@")) next();
                    next();
                }
            }
        } else if (kws({"SQL", "SECURITY"})) {
            next();
            next();
            ident();
        } else {
            break;
        }
    }
    // Taken from after OR REPLACE, so the view's prefix does not repeat what `or_replace` already
    // says.
    std::string prefix = text_of(after_replace, position());
    if (accept_kws({"GLOBAL", "TEMPORARY"})) return create_table(or_replace, "GLOBAL TEMPORARY");
    if (accept_kws({"LOCAL", "TEMPORARY"})) return create_table(or_replace, "LOCAL TEMPORARY");
    for (auto temp : {"TEMPORARY", "TEMP", "TRANSIENT", "VOLATILE", "UNLOGGED", "EXTERNAL", "MULTISET", "SET"}) {
        // Both words must match before anything is consumed, as TEMPORARY can also stand before
        // VIEW or another object, which are handled further down.
        if (kw(temp) && (kw("TABLE", 1))) {
            next();
            return create_table(or_replace, temp);
        }
    }
    if (accept_kw("TABLE")) return create_table(or_replace, "");
    if (accept_kws({"UNIQUE", "INDEX"})) return create_index(true, "");
    if (accept_kw("INDEX")) return create_index(false, "");
    for (auto kind : {"FULLTEXT", "SPATIAL", "CLUSTERED", "NONCLUSTERED", "BITMAP"}) {
        if (kw(kind) && kw("INDEX", 1)) {
            next();
            next();
            return create_index(false, kind);
        }
        if (kws({"UNIQUE", kind}) && kw("INDEX", 2)) {
            next();
            next();
            next();
            return create_index(true, kind);
        }
    }
    std::size_t view_start = position();
    // Steps over these words on trial. If no VIEW follows they are put back, as for `CREATE
    // TEMPORARY FUNCTION`, and stay in the text that other() keeps.
    accept_kw("TEMPORARY") || accept_kw("TEMP");
    accept_kw("MATERIALIZED");
    accept_kw("RECURSIVE");
    if (kw("VIEW")) {
        std::string more = text_of(view_start, position());
        if (!more.empty()) prefix = prefix.empty() ? more : prefix + " " + more;
        next();
        return create_view(or_replace, std::move(prefix));
    }
    rewind(view_start);
    // Recognised definitions that the tree does not model.
    std::size_t object = position();
    // Up to three words may stand before the object kind: `CREATE CONSTRAINT TRIGGER` steps over
    // CONSTRAINT and becomes CREATE TRIGGER. The kind found this way decides whether other() reads
    // the text as a routine.
    while (peek().kind == TokenKind::Word && peek().quote == 0 && !is_other_object(peek()) && position() - object < 3)
        next();
    if (!is_other_object(peek())) {
        rewind(object);
        fail_expected("TABLE, VIEW, INDEX or another object kind after CREATE");
    }
    std::string kind = support::ascii_upper(peek().text);
    rewind(start);
    return other("CREATE " + kind);
}

// ALTER TABLE becomes a list of operations split at commas, where forms without fields of their
// own are kept as text. Other kinds of ALTER are handed to other() whole.
Statement StatementParser::alter() {
    if (kw("TABLE", 1)) {
        next();
        next();
        AlterTable alter;
        alter.if_exists = accept_kws({"IF", "EXISTS"});
        alter.only = accept_kw("ONLY");
        alter.name = object_name();
        alter.on_cluster = on_cluster();
        while (true) {
            AlterOperation op;
            // SQL Server scripts add foreign keys WITH CHECK or WITH NOCHECK.
            if ((kws({"WITH", "CHECK"}) || kws({"WITH", "NOCHECK"})) && kw("ADD", 2)) {
                // ADD is required behind the pair, so another use of WITH CHECK falls to the last
                // branch with its words still unread.
                next();
                op.check_option = "WITH " + support::ascii_upper(next().text);
            }
            std::size_t start = position();
            if (accept_kw("ADD")) {
                // An explicit COLUMN rules out the constraint test, so the word after it is read
                // as a column name even if it could start a constraint.
                op.column_keyword = accept_kw("COLUMN");
                if (!op.column_keyword && table_constraint_starts()) {
                    op.kind = AlterOpKind::AddConstraint;
                    op.constraint = table_constraint();
                } else if (!op.column_keyword && (sym("(") || kw("DEFAULT"))) {
                    // Oracle's ADD (column, ...) and SQL Server's ADD DEFAULT
                    // value FOR column.
                    rewind(start);
                    op.kind = AlterOpKind::Other;
                    next();
                    op.text = "ADD " + skip_balanced([](const Token& t) { return t.is_symbol(","); });
                } else {
                    op.kind = AlterOpKind::AddColumn;
                    op.if_not_exists = accept_kws({"IF", "NOT", "EXISTS"});
                    op.column = column_def();
                    // Whatever follows the column definition is kept as text up to the comma that
                    // separates operations.
                    op.text = skip_balanced([](const Token& t) { return t.is_symbol(","); });
                }
            } else if (kw("DROP") && (kw("COLUMN", 1) || kw("CONSTRAINT", 1))) {
                next();
                // COLUMN or CONSTRAINT is the current token now that DROP has been passed, and it
                // has to be looked at before the next step consumes it.
                op.kind = kw("COLUMN") ? AlterOpKind::DropColumn : AlterOpKind::DropConstraint;
                op.column_keyword = op.kind == AlterOpKind::DropColumn;
                next();
                op.if_exists = accept_kws({"IF", "EXISTS"});
                op.name = ident();
                op.text = skip_balanced([](const Token& t) { return t.is_symbol(","); });
            } else if (kws({"RENAME", "TO"}) || kws({"RENAME", "AS"})) {
                next();
                op.text = next().text;
                op.kind = AlterOpKind::RenameTable;
                op.new_name = object_name();
                op.text.clear();
            } else if (kws({"RENAME", "COLUMN"})) {
                next();
                next();
                op.kind = AlterOpKind::RenameColumn;
                op.name = ident();
                expect_kw("TO");
                op.new_name = object_name();
            } else {
                op.kind = AlterOpKind::Other;
                op.text = skip_balanced([](const Token& t) { return t.is_symbol(","); });
                // An empty text means there was nothing to read, as after a trailing comma;
                // without this an empty operation would be stored.
                if (op.text.empty()) fail_expected("an ALTER TABLE operation");
            }
            alter.operations.push_back(std::move(op));
            if (!accept_sym(",")) break;
        }
        return Statement{std::move(alter)};
    }
    std::size_t start = position();
    next();
    std::size_t object = position();
    while (peek().kind == TokenKind::Word && peek().quote == 0 && !is_other_object(peek()) && position() - object < 2)
        next();
    if (!is_other_object(peek()) && !kw("INDEX")) {
        rewind(object);
        fail_expected("TABLE or another object kind after ALTER");
    }
    std::string kind = support::ascii_upper(peek().text);
    rewind(start);
    return other("ALTER " + kind);
}

} // namespace zeradeza_client::sql
