// The printer behind to_sql. Private to the printer's sources: its methods
// are split over print_*.cpp by grammar area like the parser's (expressions,
// queries, data changes, definitions, the rest), with the names, types and
// entry points in printer.cpp. It walks a tree once, appending to one string.
#pragma once

#include "sql/ast.hpp"
#include "sql/printer.hpp"

#include <string>
#include <utility>
#include <vector>

namespace zeradeza_client::sql {

template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

class StatementPrinter {
public:
    // With a quoter, every name part is rendered by the caller's rule.
    explicit StatementPrinter(const NameQuoter* quoter = nullptr) : m_quoter(quoter) {}

    // The text printed so far; the printer is spent afterwards.
    std::string take() { return std::move(m_out); }

    // --- names, types and shared pieces (printer.cpp) ---
    void ident(const Ident& id);
    void idents(const std::vector<Ident>& parts, const char* sep = ".");
    void name(const ObjectName& n);
    void names(const std::vector<ObjectName>& list);
    void paren_idents(const std::vector<Ident>& list);
    void type(const DataType& t);
    void settings(const std::vector<Setting>& list);
    void on_cluster(const std::string& cluster);
    // A blank and `text`, or nothing for an empty text.
    void word_then(const std::string& text);
    // A blank and the keyword, or nothing for Keyword::None.
    void word_keyword(Keyword keyword);

    // --- expressions (print_expr.cpp) ---
    void expr(const Expr& e);
    // An expression that does not begin with an operand, and what follows
    // the operand of one that does.
    void term(const Expr& e);
    void after_operand(const Expr& e);
    void exprs(const std::vector<Expr>& list);
    void function(const Function& f);
    void args(const std::vector<FunctionArg>& list);
    void window(const WindowSpec& w);
    void bound(const WindowFrameBound& b);
    void order_items(const std::vector<OrderItem>& items);
    void order_item(const OrderItem& item);

    // --- queries (print_query.cpp) ---
    void query(const Query& q);
    void set_expr(const SetExpr& s);
    // One query term of a set operation.
    void set_term(const SetExpr& s);
    void select(const Select& s);
    void select_items(const std::vector<SelectItem>& items);
    void values_rows(const SetExpr& s);
    void table_with_joins(const TableWithJoins& t);
    void table_factor(const TableFactor& t);

    // --- data changes (print_dml.cpp) ---
    void insert(const Insert& i);
    void update(const Update& u);
    void delete_(const Delete& d);
    void assignments(const std::vector<Assignment>& list);
    void returning(const std::vector<SelectItem>& items);

    // --- definitions (print_ddl.cpp) ---
    void column_def(const ColumnDef& c);
    void index_columns(const std::vector<IndexColumn>& cols);
    void constraint(const TableConstraint& c);
    void create_table(const CreateTable& c);
    void alter_table(const AlterTable& a);
    void create_index(const CreateIndex& c);
    void create_view(const CreateView& c);

    // --- every statement, and the rest (print_misc.cpp) ---
    void statement(const Statement& st);
    void truncate(const Truncate& t);
    void drop(const Drop& d);
    void explain(const Explain& e);
    void show(const Show& s);
    void set(const Set& s);
    void use(const Use& u);

private:
    std::string m_out;
    const NameQuoter* m_quoter = nullptr;
};

} // namespace zeradeza_client::sql
