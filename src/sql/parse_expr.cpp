// Expressions: a precedence-climbing parser whose operator table follows the
// dialect profile, plus the special forms that SQL spells with keywords
// (CASE, CAST, EXTRACT, INTERVAL, [NOT] IN/BETWEEN/LIKE ...), and data types.
#include "sql/statement_parser.hpp"

#include "support/ascii_case.hpp"

#include <algorithm>

namespace zeradeza_client::sql {

namespace {

Expr make(auto node) {
    return Expr{std::move(node)};
}
// Says only that the word may stand before a string literal; word_expr still checks that one
// follows, so a column named date remains a column. A lone underscore is not a character set
// prefix, hence the length test.
bool is_type_word_for_string(const Token& t) {
    if (t.kind != TokenKind::Word || t.quote != 0) return false;
    if (t.text.size() > 1 && t.text[0] == '_') return true; // _utf8mb4'...'
    for (auto w : {"DATE", "TIME", "TIMESTAMP", "DATETIME", "JSON", "UUID", "NUMERIC", "DECIMAL", "BIGNUMERIC",
                   "TIMESTAMPTZ", "INET", "CIDR"}) {
        if (t.is_keyword(w)) return true;
    }
    return false;
}

} // namespace

// Starting from zero lets any operator that infix_prec ranks join the expression.
Expr StatementParser::expr() {
    return subexpr(0);
}

// Reads one operand, then keeps folding operators into left while they rank above min_prec. An
// operator of equal rank ends the loop, and infix reads a right side with the operator's own rank,
// so a - b - c groups as (a - b) - c: the inner call reads b and stops at the second minus.
Expr StatementParser::subexpr(int min_prec) {
    DepthGuard guard(*this);
    Expr left = prefix();
    while (true) {
        int p = infix_prec(peek(), 0);
        if (p <= min_prec) break;
        left = infix(std::move(left), p);
    }
    return left;
}

// Returns the rank of t as a binary or postfix operator, or 0 when it is none in this dialect,
// which ends the loop in subexpr. ahead is the position of t counted from the current token, so
// that operators of two words can look at the word after it.
int StatementParser::infix_prec(const Token& t, std::size_t ahead) const {
    const Dialect& d = m_dialect;
    if (t.kind == TokenKind::Symbol) {
        std::string_view s = t.text;
        if (s == "=" || s == "<" || s == ">" || s == "<=" || s == ">=" || s == "<>" || s == "!=") return prec::COMPARE;
        if (s == "==" && (d.sqlite_operators || d.kind == DialectKind::Generic)) return prec::COMPARE;
        if (s == "<=>" && d.mysql_operators) return prec::COMPARE;
        // In MySQL's usual mode || is a logical OR; elsewhere it joins strings, with a rank of its
        // own, so grouping depends on the dialect.
        if (s == "||") return d.pipes == PipesMeaning::LogicalOr ? prec::OR : prec::CONCAT;
        if (s == "&&") return d.mysql_operators ? prec::AND : (d.postgres_operators ? prec::COMPARE : 0);
        if (s == "+" || s == "-") return prec::ADD;
        if (s == "*" || s == "/" || s == "%") return prec::MUL;
        if (s == "|") return prec::BIT_OR;
        if (s == "&") return prec::BIT_AND;
        if (s == "<<" || s == ">>") return prec::SHIFT;
        if (s == "^") return d.caret_is_power ? prec::POWER : prec::POWER;
        if (s == "::" && d.double_colon_cast) return prec::POSTFIX;
        if (s == "[") return prec::POSTFIX;
        if ((s == "->" || s == "->>") && (d.arrow_operators || d.kind == DialectKind::ClickHouse)) return prec::COLLATE;
        if (d.postgres_operators &&
            (s == "#>" || s == "#>>" || s == "@>" || s == "<@" || s == "~" || s == "~*" || s == "!~" || s == "!~*"))
            return prec::COMPARE;
        // A rank of 1 is enough to be read by expr(), which starts at 0; a caller that passes 1 or
        // more leaves the assignment unread.
        if (s == ":=" && d.mysql_operators) return 1;
        return 0;
    }
    if (t.kind != TokenKind::Word || t.quote != 0) return 0;
    if (t.is_keyword("OR")) return prec::OR;
    if (t.is_keyword("XOR") && d.mysql_operators) return prec::XOR;
    if (t.is_keyword("AND")) return prec::AND;
    if (t.is_keyword("IS") || t.is_keyword("IN") || t.is_keyword("BETWEEN") || t.is_keyword("LIKE"))
        return prec::COMPARE;
    if (t.is_keyword("ILIKE") && d.ilike) return prec::COMPARE;
    if ((t.is_keyword("RLIKE") || t.is_keyword("REGEXP")) &&
        (d.mysql_operators || d.sqlite_operators || d.kind == DialectKind::Hive || d.kind == DialectKind::Spark ||
         d.kind == DialectKind::Databricks))
        return prec::COMPARE;
    if ((t.is_keyword("GLOB") || t.is_keyword("MATCH")) && d.sqlite_operators && d.kind == DialectKind::Sqlite)
        return prec::COMPARE;
    if (t.is_keyword("SIMILAR") && peek(ahead + 1).is_keyword("TO")) return prec::COMPARE;
    if ((t.is_keyword("ISNULL") || t.is_keyword("NOTNULL")) && (d.kind == DialectKind::Sqlite || d.postgres_operators))
        return prec::COMPARE;
    if (t.is_keyword("NOT")) {
        // NOT counts as an infix operator only before a word that is one itself here. For a NOT
        // SIMILAR TO b, NOT is at 0, so SIMILAR is tested with ahead 1 and finds TO at 2. NOT
        // ILIKE is refused where ILIKE is.
        const Token& n = peek(ahead + 1);
        if (n.is_keyword("IN") || n.is_keyword("BETWEEN") || n.is_keyword("LIKE") || n.is_keyword("ILIKE") ||
            n.is_keyword("RLIKE") || n.is_keyword("REGEXP") || n.is_keyword("GLOB") || n.is_keyword("MATCH") ||
            n.is_keyword("SIMILAR"))
            return infix_prec(n, ahead + 1) ? prec::COMPARE : 0;
        if (n.is_keyword("NULL") && d.kind == DialectKind::Sqlite) return prec::COMPARE;
        return 0;
    }
    if ((t.is_keyword("DIV") || t.is_keyword("MOD")) && d.mysql_operators) return prec::MUL;
    if (t.is_keyword("COLLATE")) return prec::COLLATE;
    return 0;
}

// Expects the current token to be the operator that infix_prec just gave the rank p, consumes it
// and builds a node that takes over left. The dialect tests made there are mostly not repeated
// here.
Expr StatementParser::infix(Expr left, int p) {
    count_node();
    const Token& t = next();
    if (t.kind == TokenKind::Symbol) {
        if (t.text == "::") {
            Cast c{CastStyle::DoubleColon, boxed(std::move(left)), data_type()};
            return make(std::move(c));
        }
        if (t.text == "[") {
            Subscript s{boxed(std::move(left)), boxed(expr())};
            expect_sym("]");
            return make(std::move(s));
        }
        std::string op(t.text);
        if (op == "=" || op == "<" || op == ">" || op == "<=" || op == ">=" || op == "<>" || op == "!=") {
            // x = ANY (...) wraps the right side in a Quantified node. The parenthesis must follow
            // at once; otherwise any is an ordinary name and the operand is read as usual.
            for (auto q : {"ANY", "ALL", "SOME"}) {
                if (kw(q) && sym("(", 1)) {
                    next();
                    Quantified quant{q, boxed(parenthesised_expr())};
                    return make(BinaryOp{boxed(std::move(left)), op, boxed(make(std::move(quant)))});
                }
            }
        }
        return make(BinaryOp{boxed(std::move(left)), op, boxed(subexpr(p))});
    }
    // Keyword operators.
    if (t.is_keyword("IS")) {
        IsCheck check;
        check.operand = boxed(std::move(left));
        check.negated = accept_kw("NOT");
        // IS DISTINCT FROM compares two values, so it becomes a BinaryOp and not an IsCheck. NOT
        // has been read already and only changes the operator's text.
        if (accept_kws({"DISTINCT", "FROM"})) {
            return make(BinaryOp{std::move(check.operand), check.negated ? "IS NOT DISTINCT FROM" : "IS DISTINCT FROM",
                                 boxed(subexpr(p))});
        }
        for (auto w : {"NULL", "TRUE", "FALSE", "UNKNOWN"}) {
            if (accept_kw(w)) {
                check.what = w;
                return make(std::move(check));
            }
        }
        if (m_dialect.kind == DialectKind::Sqlite) {
            // SQLite's IS compares any two values.
            return make(BinaryOp{std::move(check.operand), check.negated ? "IS NOT" : "IS", boxed(subexpr(p))});
        }
        fail_expected("NULL, TRUE, FALSE or DISTINCT FROM after IS");
    }
    if (t.is_keyword("ISNULL") || t.is_keyword("NOTNULL")) {
        return make(IsCheck{boxed(std::move(left)), t.is_keyword("NOTNULL"), "NULL"});
    }
    if (t.is_keyword("COLLATE")) return make(Collate{boxed(std::move(left)), object_name()});
    std::string op = support::ascii_upper(t.text);
    if (op == "OR" || op == "AND" || op == "XOR" || op == "DIV" || op == "MOD") {
        return make(BinaryOp{boxed(std::move(left)), op, boxed(subexpr(p))});
    }
    bool negated = false;
    const Token* word = &t;
    if (op == "NOT") {
        // NOT comes before the real operator, so that word is read next and replaces op; the
        // branches below see only the operator and the flag.
        negated = true;
        word = &next();
        op = support::ascii_upper(word->text);
        if (op == "NULL") return make(IsCheck{boxed(std::move(left)), true, "NULL"});
    }
    if (op == "IN") {
        expect_sym("(");
        // IN (SELECT 1) and IN (1, 2) become different nodes, so the choice is made at the first
        // word inside the parentheses. IN () gives an InList with no items.
        if (query_starts()) {
            InSubquery in{boxed(std::move(left)), negated, std::make_unique<Query>(query())};
            expect_sym(")");
            return make(std::move(in));
        }
        InList in{boxed(std::move(left)), negated, {}};
        if (!sym(")")) in.list = expr_list();
        expect_sym(")");
        return make(std::move(in));
    }
    if (op == "BETWEEN") {
        Between b{boxed(std::move(left)), negated, nullptr, nullptr};
        // Both bounds stop at operators ranked prec::COMPARE or lower, so the AND between them is
        // not taken as a logical one. In x BETWEEN 1 AND 5 AND y the high bound is 5 and the
        // second AND goes back to subexpr.
        b.low = boxed(subexpr(prec::COMPARE));
        expect_kw("AND");
        b.high = boxed(subexpr(prec::COMPARE));
        return make(std::move(b));
    }
    if (op == "SIMILAR") {
        expect_kw("TO");
        op = "SIMILAR TO";
    }
    // The operators left over share one node with op as their spelling: LIKE, ILIKE, RLIKE,
    // REGEXP, GLOB, MATCH and SIMILAR TO. escape stays null without an ESCAPE clause.
    Like like{boxed(std::move(left)), negated, op, boxed(subexpr(prec::COMPARE)), nullptr};
    if (accept_kw("ESCAPE")) like.escape = boxed(subexpr(prec::COMPARE));
    return make(std::move(like));
}

std::vector<Expr> StatementParser::expr_list() {
    std::vector<Expr> out;
    do {
        out.push_back(expr());
    } while (accept_sym(","));
    return out;
}

// Tells three things apart: a query becomes a Subquery, one expression a Nested, which keeps the
// written parentheses in the tree, and two or more a Tuple. Empty parentheses fail in expr().
Expr StatementParser::parenthesised_expr() {
    expect_sym("(");
    if (query_starts()) {
        Subquery s{std::make_unique<Query>(query())};
        expect_sym(")");
        return make(std::move(s));
    }
    Expr inner = expr();
    if (accept_sym(",")) {
        Tuple tuple;
        tuple.items.push_back(std::move(inner));
        auto rest = expr_list();
        for (auto& e : rest)
            tuple.items.push_back(std::move(e));
        expect_sym(")");
        return make(std::move(tuple));
    }
    expect_sym(")");
    return make(Nested{boxed(std::move(inner))});
}

Expr StatementParser::prefix() {
    count_node();
    const Token& t = peek();
    switch (t.kind) {
    case TokenKind::Number:
        next();
        return make(Literal{LiteralKind::Number, std::string(t.raw)});
    case TokenKind::String: {
        next();
        // The literals are joined in raw form with a space between, so 'a' 'b' keeps its quotes. A
        // dollar-quoted string is not joined to the one before it.
        std::string raw(t.raw);
        // Adjacent literals are one string ('a' 'b').
        while (peek().kind == TokenKind::String && peek().quote != '$')
            (raw += " ") += next().raw;
        return make(Literal{LiteralKind::String, std::move(raw)});
    }
    case TokenKind::Placeholder:
    case TokenKind::Variable:
        next();
        return make(Parameter{std::string(t.raw)});
    case TokenKind::Word:
        return word_expr();
    case TokenKind::Symbol:
        break;
    case TokenKind::Whitespace:
    case TokenKind::Data:
    case TokenKind::Eof:
        fail_expected("an expression");
    }
    if (t.is_symbol("(")) return parenthesised_expr();
    if (t.is_symbol("-") || t.is_symbol("+") || t.is_symbol("~") || (t.is_symbol("!") && m_dialect.mysql_operators)) {
        next();
        return make(UnaryOp{std::string(t.text), boxed(subexpr(prec::UNARY))});
    }
    // This is how the star of count(*) becomes an argument: function_call reads it through expr().
    if (t.is_symbol("*")) {
        next();
        return make(Wildcard{});
    }
    if (t.is_symbol("[")) {
        next();
        Array a;
        if (!sym("]")) a.items = expr_list();
        expect_sym("]");
        return make(std::move(a));
    }
    fail_expected("an expression");
}

// The keyword forms are tried first and apply to unquoted words only, so "case" in quotes is a
// plain identifier. Many of them also check the next token, so that a column named like a keyword
// falls through to the name at the end.
Expr StatementParser::word_expr() {
    const Token& t = peek();
    if (t.quote == 0) {
        if (t.is_keyword("NULL") || t.is_keyword("TRUE") || t.is_keyword("FALSE")) {
            next();
            return make(
                Literal{t.is_keyword("NULL") ? LiteralKind::Null : LiteralKind::Boolean, support::ascii_upper(t.text)});
        }
        if (t.is_keyword("NOT")) {
            next();
            // NOT EXISTS (...) is folded into one Exists node with its flag set; any other NOT
            // becomes a UnaryOp over an operand read at prec::NOT.
            if (kw("EXISTS") && sym("(", 1)) {
                next();
                expect_sym("(");
                Exists e{true, std::make_unique<Query>(query())};
                expect_sym(")");
                return make(std::move(e));
            }
            return make(UnaryOp{"NOT", boxed(subexpr(prec::NOT))});
        }
        if (t.is_keyword("EXISTS") && sym("(", 1)) {
            next();
            expect_sym("(");
            Exists e{false, std::make_unique<Query>(query())};
            expect_sym(")");
            return make(std::move(e));
        }
        if (t.is_keyword("CASE")) return case_expr();
        if ((t.is_keyword("CAST") || t.is_keyword("TRY_CAST") || t.is_keyword("SAFE_CAST")) && sym("(", 1)) {
            CastStyle style = t.is_keyword("CAST")       ? CastStyle::Cast
                              : t.is_keyword("TRY_CAST") ? CastStyle::TryCast
                                                         : CastStyle::SafeCast;
            next();
            expect_sym("(");
            Cast c{style, boxed(expr()), {}};
            // The second argument is a value and not a type, so the call is kept as a Function
            // with two plain arguments and the name as written. TRY_CAST and SAFE_CAST do not take
            // this path and need AS.
            if (m_dialect.kind == DialectKind::ClickHouse && style == CastStyle::Cast && accept_sym(",")) {
                // ClickHouse's CAST(value, 'Type'), as its catalogue prints defaults.
                Function f;
                f.name.push_back(Ident{std::string(t.text), 0});
                f.args.push_back(FunctionArg{"", std::nullopt, std::move(c.operand)});
                f.args.push_back(FunctionArg{"", std::nullopt, boxed(expr())});
                expect_sym(")");
                return make(std::move(f));
            }
            expect_kw("AS");
            c.type = data_type();
            expect_sym(")");
            return make(std::move(c));
        }
        // MySQL's CONVERT has two forms, split after the operand: CONVERT(x USING utf8) becomes a
        // Function whose second argument carries the word USING, and CONVERT(x, CHAR) a Cast. In
        // other dialects the word falls through to an ordinary call.
        if (t.is_keyword("CONVERT") && sym("(", 1) && m_dialect.kind == DialectKind::MySql) {
            next();
            expect_sym("(");
            Expr operand = expr();
            if (accept_kw("USING")) {
                Function f;
                f.name.push_back(Ident{std::string(t.text), 0});
                f.args.push_back(FunctionArg{"", std::nullopt, boxed(std::move(operand))});
                Ident charset = ident();
                f.args.push_back(FunctionArg{"USING", std::nullopt, boxed(make(Identifier{{std::move(charset)}}))});
                expect_sym(")");
                return make(std::move(f));
            }
            expect_sym(",");
            Cast c{CastStyle::Convert, boxed(std::move(operand)), data_type()};
            expect_sym(")");
            return make(std::move(c));
        }
        if (t.is_keyword("INTERVAL") && peek(1).kind != TokenKind::Symbol) {
            next();
            Interval iv;
            // The value ends before + and -, which belong to the expression around the interval.
            // In INTERVAL 1 DAY + d the value is 1, the unit is DAY, and the sum is built by the
            // caller.
            iv.value = boxed(subexpr(prec::ADD));
            static constexpr std::string_view UNITS[] = {"MICROSECOND",
                                                         "MILLISECOND",
                                                         "SECOND",
                                                         "MINUTE",
                                                         "HOUR",
                                                         "DAY",
                                                         "WEEK",
                                                         "MONTH",
                                                         "QUARTER",
                                                         "YEAR",
                                                         "SECOND_MICROSECOND",
                                                         "MINUTE_MICROSECOND",
                                                         "MINUTE_SECOND",
                                                         "HOUR_MICROSECOND",
                                                         "HOUR_SECOND",
                                                         "HOUR_MINUTE",
                                                         "DAY_MICROSECOND",
                                                         "DAY_SECOND",
                                                         "DAY_MINUTE",
                                                         "DAY_HOUR",
                                                         "YEAR_MONTH",
                                                         "MICROSECONDS",
                                                         "MILLISECONDS",
                                                         "SECONDS",
                                                         "MINUTES",
                                                         "HOURS",
                                                         "DAYS",
                                                         "WEEKS",
                                                         "MONTHS",
                                                         "YEARS"};
            // When no unit follows, as in INTERVAL '1 day', unit stays empty.
            for (auto u : UNITS) {
                if (accept_kw(u)) {
                    iv.unit = u;
                    // DAY TO SECOND; a TO before anything else is not the unit's.
                    for (auto u2 : UNITS) {
                        if (kw("TO") && kw(u2, 1)) {
                            next();
                            next();
                            iv.unit += " TO " + std::string(u2);
                            break;
                        }
                    }
                    break;
                }
            }
            return make(std::move(iv));
        }
        if ((t.is_keyword("ARRAY")) && (sym("[", 1) || sym("(", 1))) {
            next();
            if (accept_sym("(")) {
                // The leading true marks the ARRAY keyword, which the bare bracket form in
                // prefix() does not set. ARRAY(SELECT 1) holds its query as the only item.
                Array a{true, {}};
                Subquery s{std::make_unique<Query>(query())};
                expect_sym(")");
                a.items.push_back(make(std::move(s)));
                return make(std::move(a));
            }
            expect_sym("[");
            Array a{true, {}};
            if (!sym("]")) a.items = expr_list();
            expect_sym("]");
            return make(std::move(a));
        }
        if (t.is_keyword("ROW") && sym("(", 1)) {
            next();
            expect_sym("(");
            Tuple tuple{true, {}};
            if (!sym(")")) tuple.items = expr_list();
            expect_sym(")");
            return make(std::move(tuple));
        }
        if (t.is_keyword("DEFAULT") && !sym("(", 1)) {
            next();
            return make(KeywordValue{"DEFAULT"});
        }
        if (is_type_word_for_string(t) && peek(1).kind == TokenKind::String) {
            next();
            // A character set prefix such as _utf8mb4 keeps its letter case, while a type name is
            // put in capitals.
            std::string type = t.text[0] == '_' ? std::string(t.text) : support::ascii_upper(t.text);
            return make(TypedString{std::move(type), std::string(next().raw)});
        }
        for (auto q : {"ANY", "SOME", "ALL"}) {
            // infix handles ANY after a comparison sign; this catches it elsewhere, such as after
            // LIKE. The query test starts two tokens ahead, past the parenthesis, so any(x)
            // remains an ordinary function call.
            if (t.is_keyword(q) && sym("(", 1) && query_starts(2)) {
                next();
                return make(Quantified{q, boxed(parenthesised_expr())});
            }
        }
    }
    std::vector<Ident> parts;
    parts.push_back(ident());
    // Collects a dotted name. t.* ends it as a Wildcard qualified by t, and a dot with anything
    // else after it is left unread.
    while (sym(".")) {
        if (peek(1).kind == TokenKind::Word) {
            next();
            parts.push_back(ident());
        } else if (sym("*", 1)) {
            next();
            next();
            return make(Wildcard{std::move(parts)});
        } else {
            break;
        }
    }
    if (sym("(")) return function_call(std::move(parts));
    return make(Identifier{std::move(parts)});
}

Expr StatementParser::function_call(std::vector<Ident> name) {
    Function f;
    f.name = std::move(name);
    const Ident& last = f.name.back();
    // Empty for a quoted name, so the special grammar of TRIM, EXTRACT and the like applies only
    // to unquoted ones.
    std::string fname = last.quote == 0 ? support::ascii_upper(last.value) : std::string();
    expect_sym("(");
    // Fills fn and leaves the closing parenthesis to the caller. A FunctionArg begins with the
    // keyword written before the argument, or an empty string.
    auto read_args = [&](Function& fn) {
        if (sym(")")) return;
        if (accept_kw("DISTINCT")) {
            fn.quantifier = "DISTINCT";
        } else if (kw("ALL") && !sym("(", 1) && !sym(")", 1)) {
            next();
            fn.quantifier = "ALL";
        }
        // EXTRACT(YEAR FROM d) gives two arguments, YEAR with no keyword and d with FROM. When
        // FROM is not one word ahead the call is read as an ordinary one, which leaves room for a
        // comma list.
        if (fname == "EXTRACT" && f.name.size() == 1 && is_word() && kw("FROM", 1)) {
            Ident field = ident();
            fn.args.push_back(FunctionArg{"", std::nullopt, boxed(make(Identifier{{std::move(field)}}))});
            expect_kw("FROM");
            fn.args.push_back(FunctionArg{"FROM", std::nullopt, boxed(expr())});
            return;
        }
        // TRIM(BOTH 'x' FROM s) gives 'x' with BOTH and s with FROM; TRIM(BOTH FROM s) has no
        // characters, so s carries BOTH FROM; TRIM(s, 'x') goes through the comma loop.
        if (fname == "TRIM" && f.name.size() == 1) {
            std::string where;
            for (auto w : {"BOTH", "LEADING", "TRAILING"}) {
                if (accept_kw(w)) where = w;
            }
            if (!where.empty() && accept_kw("FROM")) {
                fn.args.push_back(FunctionArg{where + " FROM", std::nullopt, boxed(expr())});
                return;
            }
            Expr first = expr();
            if (accept_kw("FROM")) {
                fn.args.push_back(FunctionArg{where, std::nullopt, boxed(std::move(first))});
                fn.args.push_back(FunctionArg{"FROM", std::nullopt, boxed(expr())});
                return;
            }
            fn.args.push_back(FunctionArg{where, std::nullopt, boxed(std::move(first))});
            while (accept_sym(","))
                fn.args.push_back(FunctionArg{"", std::nullopt, boxed(expr())});
            return;
        }
        if (fname == "POSITION" && f.name.size() == 1) {
            // IN ranks as prec::COMPARE, so stopping there keeps 'b' IN s from being taken as a
            // membership test and leaves IN for the check below.
            Expr needle = subexpr(prec::COMPARE);
            if (accept_kw("IN")) {
                fn.args.push_back(FunctionArg{"", std::nullopt, boxed(std::move(needle))});
                fn.args.push_back(FunctionArg{"IN", std::nullopt, boxed(expr())});
                return;
            }
            fn.args.push_back(FunctionArg{"", std::nullopt, boxed(std::move(needle))});
            while (accept_sym(","))
                fn.args.push_back(FunctionArg{"", std::nullopt, boxed(expr())});
            return;
        }
        do {
            FunctionArg arg;
            if (is_word() && sym("=>", 1)) {
                arg.name = ident();
                next();
            }
            arg.value = boxed(expr());
            // SUBSTRING(s FROM 2 FOR 3) gives three arguments with the keywords none, FROM and
            // FOR. If neither word follows, continue jumps to the loop's accept_sym test, not to
            // its top, so SUBSTRING(s, 2, 3) reads its other arguments as usual.
            if ((fname == "SUBSTRING" || fname == "SUBSTR") && fn.args.empty()) {
                fn.args.push_back(std::move(arg));
                if (accept_kw("FROM")) fn.args.push_back(FunctionArg{"FROM", std::nullopt, boxed(expr())});
                if (accept_kw("FOR")) fn.args.push_back(FunctionArg{"FOR", std::nullopt, boxed(expr())});
                if (fn.args.size() > 1) return;
                continue;
            }
            fn.args.push_back(std::move(arg));
        } while (accept_sym(","));
        if (accept_kws({"ORDER", "BY"})) fn.more().order_by = order_by_list();
        if (accept_kw("SEPARATOR")) {
            if (peek().kind != TokenKind::String) fail_expected("a string after SEPARATOR");
            fn.more().separator = next().raw;
        }
        if (accept_kw("LIMIT")) fail_expected(")");
    };
    read_args(f);
    expect_sym(")");
    if (sym("(") && m_dialect.kind == DialectKind::ClickHouse) {
        // quantile(0.5)(x): the first list holds the parameters.
        f.more().has_params = true;
        // The arguments read so far turn out to be parameters: quantile(0.5)(x) ends with 0.5 in
        // params and x in args. more() has to run before f.tail is used.
        for (auto& a : f.args)
            f.tail->params.push_back(std::move(*a.value));
        f.args.clear();
        // The quantifier of the first list is set aside so that read_args can store that of the
        // second. A quantifier is accepted in the second list alone, and a saved one is refused
        // once both are read.
        std::string quantifier = std::move(f.quantifier);
        f.quantifier.clear();
        next();
        read_args(f);
        expect_sym(")");
        if (!quantifier.empty()) fail_expected("parameters without DISTINCT");
    }
    if (kws({"IGNORE", "NULLS"}) || kws({"RESPECT", "NULLS"})) {
        f.more().null_treatment = support::ascii_upper(next().text) + " NULLS";
        next();
    }
    if (accept_kws({"WITHIN", "GROUP"})) {
        expect_sym("(");
        expect_kw("ORDER");
        expect_kw("BY");
        f.more().within_group = order_by_list();
        expect_sym(")");
    }
    if (kw("FILTER") && sym("(", 1)) {
        next();
        next();
        expect_kw("WHERE");
        f.more().filter = boxed(expr());
        expect_sym(")");
    }
    if (accept_kw("OVER")) {
        if (sym("(")) {
            f.more().over = std::make_unique<WindowSpec>(window_spec());
        } else {
            auto spec = std::make_unique<WindowSpec>();
            spec->parenthesised = false;
            spec->name = ident();
            f.more().over = std::move(spec);
        }
    }
    return make(std::move(f));
}

WindowSpec StatementParser::window_spec() {
    DepthGuard guard(*this);
    WindowSpec spec;
    expect_sym("(");
    // A first word that begins none of the clauses is the name of a window to build on, as in (w
    // ORDER BY x).
    if (is_word() && !kw("PARTITION") && !kw("ORDER") && !kw("ROWS") && !kw("RANGE") && !kw("GROUPS"))
        spec.name = ident();
    if (accept_kws({"PARTITION", "BY"})) spec.partition_by = expr_list();
    if (accept_kws({"ORDER", "BY"})) spec.order_by = order_by_list();
    for (auto units : {"ROWS", "RANGE", "GROUPS"}) {
        if (accept_kw(units)) {
            spec.frame_units = units;
            if (accept_kw("BETWEEN")) {
                spec.frame_start = frame_bound();
                expect_kw("AND");
                spec.frame_end = frame_bound();
            } else {
                spec.frame_start = frame_bound();
            }
            break;
        }
    }
    expect_sym(")");
    return spec;
}

// The fixed phrases are tried first, because UNBOUNDED or CURRENT would otherwise be read as a
// column by subexpr. An offset stops at operators ranked prec::ADD or lower, so the AND of BETWEEN
// remains for window_spec.
std::optional<WindowFrameBound> StatementParser::frame_bound() {
    WindowFrameBound b;
    if (accept_kws({"CURRENT", "ROW"})) {
        b.kind = "CURRENT ROW";
    } else if (accept_kws({"UNBOUNDED", "PRECEDING"})) {
        b.kind = "UNBOUNDED PRECEDING";
    } else if (accept_kws({"UNBOUNDED", "FOLLOWING"})) {
        b.kind = "UNBOUNDED FOLLOWING";
    } else {
        b.offset = boxed(subexpr(prec::ADD));
        if (accept_kw("PRECEDING")) {
            b.kind = "PRECEDING";
        } else {
            expect_kw("FOLLOWING");
            b.kind = "FOLLOWING";
        }
    }
    return b;
}

// CASE x WHEN sets operand and CASE WHEN leaves it null. conditions and results grow together, so
// entry i of one belongs to entry i of the other; at least one pair is required.
Expr StatementParser::case_expr() {
    expect_kw("CASE");
    Case c;
    if (!kw("WHEN")) c.operand = boxed(expr());
    while (accept_kw("WHEN")) {
        c.conditions.push_back(expr());
        expect_kw("THEN");
        c.results.push_back(expr());
    }
    if (c.conditions.empty()) fail_expected("WHEN");
    if (accept_kw("ELSE")) c.else_result = boxed(expr());
    expect_kw("END");
    return make(std::move(c));
}

// --- data types --------------------------------------------------------------------

DataType StatementParser::data_type() {
    DepthGuard guard(*this);
    DataType type;
    const Token& first = peek();
    if (first.kind != TokenKind::Word) fail_expected("a data type");
    auto word_text = [&](const Token& t) {
        // [int] is int: brackets only quote, they never keep letter case.
        if (t.quote == '[' && !t.text.empty() && std::all_of(t.text.begin(), t.text.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
            }))
            return support::ascii_upper(t.text);
        if (t.quote != 0) return std::string(t.raw);
        return m_dialect.case_sensitive_types ? std::string(t.text) : support::ascii_upper(t.text);
    };
    next();
    type.name = word_text(first);
    if (sym(".") && peek(1).kind == TokenKind::Word) {
        // A type of a schema (shop.order_status): its name as written.
        type.name = first.raw;
        while (sym(".") && peek(1).kind == TokenKind::Word) {
            next();
            type.name += '.';
            type.name += next().raw;
        }
    }
    // Multi-word type names.
    auto add = [&](std::string_view w) {
        // Both arms take exactly one token. A dialect with case-sensitive types keeps the source
        // spelling, and the others get the given word.
        type.name += ' ';
        type.name += m_dialect.case_sensitive_types ? next().text : (next(), std::string(w));
    };
    if (first.is_keyword("DOUBLE") && kw("PRECISION")) add("PRECISION");
    if ((first.is_keyword("CHARACTER") || first.is_keyword("CHAR") || first.is_keyword("NCHAR") ||
         first.is_keyword("BIT") || first.is_keyword("BINARY")) &&
        kw("VARYING"))
        add("VARYING");
    if (first.is_keyword("NATIONAL") && (kw("CHARACTER") || kw("CHAR"))) {
        add(support::ascii_upper(peek().text));
        if (kw("VARYING")) add("VARYING");
    }
    if (first.is_keyword("LONG") && (kw("VARCHAR") || kw("VARBINARY") || kw("RAW")))
        add(support::ascii_upper(peek().text));
    if ((first.is_keyword("CHARACTER") || first.is_keyword("BINARY") || first.is_keyword("CHAR")) &&
        kws({"LARGE", "OBJECT"})) {
        add("LARGE");
        add("OBJECT");
    }
    if (m_dialect.kind == DialectKind::Teradata || m_dialect.kind == DialectKind::Oracle) {
        if (first.is_keyword("INTERVAL")) {
            // For Oracle's INTERVAL DAY(2) TO SECOND(6), DAY joins the name here, 2 becomes the
            // argument, and TO SECOND(6) is collected as a suffix below.
            for (auto u : {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"}) {
                if (kw(u)) add(u);
            }
        }
    }
    if (sym("(")) {
        next();
        // Set even for an empty pair, so that a type written with () stays distinct from the bare
        // name.
        type.has_args = true;
        if (!sym(")")) {
            do {
                type.args.push_back(type_arg());
            } while (accept_sym(","));
        }
        expect_sym(")");
    } else if (sym("<") && angle_bracket_types()) {
        next();
        type.has_args = true;
        type.angle_args = true;
        do {
            type.args.push_back(type_arg());
        } while (accept_sym(","));
        expect_closing_angle();
    }
    // What may follow the name and its arguments, gathered one by one and joined at the end. The
    // loop sets no limit on their number or order.
    std::vector<std::string> suffix;
    auto suffix_word = [&](std::string w) {
        next();
        suffix.push_back(std::move(w));
    };
    while (true) {
        if (kw("UNSIGNED") || kw("SIGNED") || kw("ZEROFILL")) {
            suffix_word(support::ascii_upper(peek().text));
        } else if ((kws({"WITH", "TIME", "ZONE"}) || kws({"WITHOUT", "TIME", "ZONE"})) &&
                   (first.is_keyword("TIMESTAMP") || first.is_keyword("TIME"))) {
            // The zone words are taken only after TIMESTAMP or TIME, so another type leaves a
            // following WITH to the statement.
            suffix_word(support::ascii_upper(peek().text));
            suffix_word("TIME");
            suffix_word("ZONE");
        } else if (kws({"WITH", "LOCAL", "TIME", "ZONE"}) && first.is_keyword("TIMESTAMP")) {
            suffix_word("WITH");
            suffix_word("LOCAL");
            suffix_word("TIME");
            suffix_word("ZONE");
        } else if (m_dialect.kind == DialectKind::Oracle && first.is_keyword("INTERVAL") && (kw("TO"))) {
            suffix_word("TO");
            if (!is_word()) fail_expected("an interval unit");
            suffix_word(support::ascii_upper(peek().text));
            if (sym("(")) {
                next();
                std::string arg = "(" + type_arg() + ")";
                expect_sym(")");
                // The precision belongs to the second unit, so it is glued to the last word and
                // gets no space.
                suffix.back() += arg;
            }
        } else if (sym("[") && (m_dialect.postgres_operators || m_dialect.kind == DialectKind::Generic)) {
            next();
            std::string dims = "[";
            if (peek().kind == TokenKind::Number) dims += next().raw;
            expect_sym("]");
            dims += "]";
            suffix.push_back(std::move(dims));
        } else if (kw("ARRAY") && m_dialect.postgres_operators) {
            suffix_word("ARRAY");
        } else {
            break;
        }
    }
    for (auto& s : suffix) {
        // Words are set apart by a space and array brackets are not: UNSIGNED and ZEROFILL give
        // UNSIGNED ZEROFILL, [3] and [] give [3][]. No suffix is empty, so s[0] exists.
        if (!type.suffix.empty() && s[0] != '[') type.suffix += ' ';
        type.suffix += s;
    }
    return type;
}

// Returns one argument as text, whether a number, a string or a whole type. A nested type is
// parsed by data_type and then written back as text, so args can hold plain strings.
std::string StatementParser::type_arg() {
    const Token& t = peek();
    std::string out;
    if (t.kind == TokenKind::Number || t.kind == TokenKind::String) {
        next();
        out = t.raw;
    } else if (t.is_symbol("-") && peek(1).kind == TokenKind::Number) {
        next();
        (out = "-") += next().raw;
    } else if (t.is_keyword("MAX")) {
        next();
        out = "MAX";
    } else if (t.kind == TokenKind::Word) {
        // Named fields: Tuple(a String), STRUCT<a STRING>, STRUCT(a INT).
        if (peek(1).kind == TokenKind::Word || (sym(":", 1) && peek(2).kind == TokenKind::Word)) {
            Ident name = ident();
            // Restores the quotes that ident() removed; a bracket closes with its mirror image.
            out = (name.quote ? std::string(1, name.quote) + name.value + (name.quote == '[' ? ']' : name.quote)
                              : name.value);
            out += accept_sym(":") ? ": " : " ";
        }
        // The field a ARRAY<INT64> comes back as that same text: name, space, then the inner name,
        // its arguments and its suffix. This branch returns at once, since the endings below
        // belong to sizes and values.
        DataType inner = data_type();
        out += inner.name;
        if (inner.has_args) {
            out += inner.angle_args ? '<' : '(';
            for (std::size_t i = 0; i < inner.args.size(); ++i) {
                if (i) out += ", ";
                out += inner.args[i];
            }
            out += inner.angle_args ? '>' : ')';
        }
        if (!inner.suffix.empty()) out += (inner.suffix[0] == '[' ? "" : " ") + inner.suffix;
        return out;
    } else {
        fail_expected("a type argument");
    }
    // Oracle's VARCHAR2(10 CHAR); ClickHouse's Enum8('a' = 1).
    if (kw("CHAR") || kw("BYTE")) out += " " + support::ascii_upper(next().text);
    // 'a' = -1 is put together as one argument; the sign is a token of its own and must have a
    // number after it.
    if (sym("=") && (peek(1).kind == TokenKind::Number || sym("-", 1))) {
        next();
        out += " = ";
        if (accept_sym("-")) out += "-";
        if (peek().kind != TokenKind::Number) fail_expected("a number");
        out += next().raw;
    }
    return out;
}

// In dialects outside this list < after a type stays a comparison. That matters after a :: cast,
// where data_type runs inside an expression and PostgreSQL's x::int < 5 must not open an argument
// list.
bool StatementParser::angle_bracket_types() const {
    switch (m_dialect.kind) {
    case DialectKind::BigQuery:
    case DialectKind::Hive:
    case DialectKind::Spark:
    case DialectKind::Databricks:
    case DialectKind::Snowflake:
    case DialectKind::Generic:
        return true;
    default:
        return false;
    }
}

void StatementParser::expect_closing_angle() {
    if (accept_sym(">")) return;
    if (sym(">>")) {
        // ARRAY<ARRAY<INT64>>: the tokenizer read the two closings as one
        // shift operator; take the first and leave the second.
        Token& t = m_p.token(m_p.m_pos);
        // Each call closes one level. On >> the token is shortened in place and not consumed, so
        // the inner data_type is done and the outer one finds a single >. The offset moves by one
        // to point at that second bracket.
        t.raw = t.raw.substr(1);
        t.text = t.raw;
        ++t.offset;
        return;
    }
    fail_expected(">");
}

} // namespace zeradeza_client::sql
