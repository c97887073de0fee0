// The recursive-descent parser behind Parser. Private to the parser's
// sources: its grammar methods are split over parse_*.cpp by concern
// (expressions, queries, data changes, definitions, the rest). Failures are
// thrown as ParseFailure inside the parser and turned into ParseError at its
// entry points; nothing is thrown past them.
#pragma once

#include "sql/ast.hpp"
#include "sql/parser.hpp"

#include <initializer_list>
#include <string>
#include <string_view>

namespace zeradeza_client::sql {

struct ParseFailure {
    ParseError error;
};

// An expression or a query body on the heap, where the tree keeps its
// children.
inline ExprPtr boxed(Expr e) {
    return ExprPtr(new Expr(std::move(e)));
}
inline SetExprPtr boxed(SetExpr s) {
    return SetExprPtr(new SetExpr(std::move(s)));
}

// Binding strengths of infix operators; higher binds tighter.
namespace prec {
inline constexpr int OR = 5;
inline constexpr int XOR = 6;
inline constexpr int AND = 10;
inline constexpr int NOT = 15;
inline constexpr int COMPARE = 20;
inline constexpr int BIT_OR = 21;
inline constexpr int BIT_AND = 22;
inline constexpr int SHIFT = 23;
inline constexpr int CONCAT = 25;
inline constexpr int ADD = 30;
inline constexpr int MUL = 40;
inline constexpr int POWER = 45;
inline constexpr int UNARY = 50;
inline constexpr int COLLATE = 55;
inline constexpr int POSTFIX = 60;
} // namespace prec

class StatementParser {
public:
    explicit StatementParser(Parser& parser) : m_p(parser), m_dialect(*parser.m_dialect) {}

    Statement statement();

    // --- cursor ---
    const Token& peek(std::size_t ahead = 0) const;
    const Token& next();
    // The token before the current one (the current one at the start).
    const Token& peek_back() const { return m_p.token(m_p.m_pos == 0 ? 0 : m_p.m_pos - 1); }
    bool kw(std::string_view keyword, std::size_t ahead = 0) const { return peek(ahead).is_keyword(keyword); }
    bool kws(std::initializer_list<std::string_view> keywords) const;
    bool accept_kw(std::string_view keyword);
    bool accept_kws(std::initializer_list<std::string_view> keywords);
    void expect_kw(std::string_view keyword);
    bool sym(std::string_view s, std::size_t ahead = 0) const { return peek(ahead).is_symbol(s); }
    bool accept_sym(std::string_view s);
    void expect_sym(std::string_view s);
    bool at_statement_end() const;
    [[noreturn]] void fail_expected(std::string_view what) const;
    [[noreturn]] void fail_expected_at(std::string_view what, const Token& found) const;
    std::size_t position() const { return m_p.m_pos; }
    void rewind(std::size_t pos) { m_p.m_pos = pos; }
    const Dialect& dialect() const { return m_dialect; }

    // The source text of tokens [from, to): whitespace between tokens
    // collapsed to one blank, comments dropped.
    std::string text_of(std::size_t from, std::size_t to) const;
    // Steps over tokens up to (not including) the first that `stop` accepts
    // at parenthesis depth 0, or a ";" or the end; fails on an unbalanced
    // closing parenthesis. Returns the text stepped over.
    template <typename Stop> std::string skip_balanced(Stop stop);

    class DepthGuard {
    public:
        explicit DepthGuard(StatementParser& parser);
        ~DepthGuard() { --m_parser.m_depth; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;

    private:
        StatementParser& m_parser;
    };

    // Counts one node of the tree, failing past MAX_NODES.
    void count_node();
    std::size_t nodes() const { return m_nodes; }
    void set_nodes(std::size_t nodes) { m_nodes = nodes; }

    // --- names ---
    bool is_word() const { return peek().kind == TokenKind::Word; }
    Ident ident();
    ObjectName object_name();
    std::vector<Ident> parenthesised_idents();
    std::optional<Ident> alias_after_as(bool (*reserved)(const Token&));

    // --- expressions (parse_expr.cpp) ---
    Expr expr();
    Expr subexpr(int min_prec);
    Expr prefix();
    int infix_prec(const Token& tok, std::size_t ahead) const;
    Expr infix(Expr left, int prec);
    Expr function_call(std::vector<Ident> name);
    Expr case_expr();
    Expr word_expr();
    Expr parenthesised_expr();
    std::vector<Expr> expr_list();
    DataType data_type();
    std::string type_arg();
    bool angle_bracket_types() const;
    void expect_closing_angle();
    WindowSpec window_spec();
    std::optional<WindowFrameBound> frame_bound();

    // --- queries (parse_query.cpp) ---
    bool query_starts(std::size_t ahead = 0) const;
    Query query();
    Query query_after_with(std::optional<With> with);
    SetExpr set_expr(int min_prec);
    SetExpr set_primary();
    Select select();
    std::vector<OrderItem> order_by_list();
    OrderItem order_item();
    TableWithJoins table_with_joins();
    TableFactor table_factor();
    std::optional<std::string> join_operator();
    std::vector<SelectItem> select_items(bool returning);
    void query_tail(Query& q);
    std::vector<Setting> settings_list();
    void values_rows(SetExpr& body);
    std::vector<FunctionArg> function_args();
    // ClickHouse's ON CLUSTER name: the cluster as written, or empty.
    std::string on_cluster();

    // --- data changes (parse_dml.cpp) ---
    Statement insert();
    Statement update();
    Statement delete_();
    std::vector<Assignment> assignments();
    std::vector<SelectItem> returning();

    // --- definitions (parse_ddl.cpp) ---
    Statement create();
    Statement create_table(bool or_replace, std::string temporary);
    Statement create_index(bool unique, std::string kind);
    Statement create_view(bool or_replace, std::string prefix);
    Statement alter();
    ColumnDef column_def();
    std::optional<ColumnOption> column_option();
    bool table_constraint_starts() const;
    TableConstraint table_constraint();
    std::vector<IndexColumn> index_columns();
    void references(ObjectName& table, std::vector<Ident>& columns);
    std::string referential_tail();

    // --- everything else (parse_misc.cpp) ---
    Statement truncate();
    Statement drop();
    Statement explain();
    Statement show();
    Statement set();
    Statement use();
    Statement other(std::string head);

private:
    Parser& m_p;
    const Dialect& m_dialect;
    int m_depth = 0;
    std::size_t m_nodes = 0;
    std::vector<std::size_t> m_failed_derived;
};

template <typename Stop> std::string StatementParser::skip_balanced(Stop stop) {
    std::size_t start = position();
    int depth = 0;
    while (true) {
        const Token& t = peek();
        if (t.kind == TokenKind::Eof) break;
        if (depth == 0 && (t.is_symbol(";") || stop(t))) break;
        if (t.is_symbol("(") || t.is_symbol("[") || t.is_symbol("{")) {
            ++depth;
        } else if (t.is_symbol(")") || t.is_symbol("]") || t.is_symbol("}")) {
            if (depth == 0) break;
            --depth;
        }
        next();
    }
    if (depth != 0) fail_expected(")");
    return text_of(start, position());
}

// Words that end a select item, so they never read as its alias.
bool reserved_for_column_alias(const Token& tok);
// Words that end a table reference, so they never read as its alias.
bool reserved_for_table_alias(const Token& tok);

} // namespace zeradeza_client::sql
