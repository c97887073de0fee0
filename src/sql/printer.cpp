// Names, types and the small pieces every grammar area prints, and the
// entry points.
#include "sql/printer.hpp"

#include "sql/statement_printer.hpp"

namespace zeradeza_client::sql {

// Holds the leaf printers that the grammar areas build on, and the to_sql() overloads that start
// them. An overload makes a fresh StatementPrinter, calls the method for its node and returns the
// text through take(), so separate calls share no output. Object names, identifier lists and
// setting names all reach ident(), which makes it the one place where a quoter given to the
// printer takes effect.
void StatementPrinter::ident(const Ident& id) {
    // An empty std::function throws when called, so it counts as no quoter, just like a null
    // pointer.
    if (m_quoter != nullptr && *m_quoter) {
        m_out += (*m_quoter)(id);
        return;
    }
    if (id.quote == 0) {
        m_out += id.value;
        return;
    }
    char close = id.quote == '[' ? ']' : id.quote;
    m_out += id.quote;
    for (char c : id.value) {
        // Doubling the closing character keeps it from ending the name early: the value a]b in
        // brackets prints as [a]]b]. An opening bracket inside needs no doubling.
        if (c == close) m_out += close;
        m_out += c;
    }
    m_out += close;
}

void StatementPrinter::idents(const std::vector<Ident>& parts, const char* sep) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) m_out += sep;
        ident(parts[i]);
    }
}

void StatementPrinter::name(const ObjectName& n) {
    idents(n.parts);
}

void StatementPrinter::names(const std::vector<ObjectName>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) m_out += ", ";
        name(list[i]);
    }
}

void StatementPrinter::paren_idents(const std::vector<Ident>& list) {
    m_out += '(';
    idents(list, ", ");
    m_out += ')';
}

void StatementPrinter::type(const DataType& t) {
    m_out += t.name;
    if (t.has_args) {
        // The same flag picks both ends, so they match: ARRAY<INT> against DECIMAL(10, 2).
        m_out += t.angle_args ? '<' : '(';
        for (std::size_t i = 0; i < t.args.size(); ++i) {
            if (i) m_out += ", ";
            m_out += t.args[i];
        }
        m_out += t.angle_args ? '>' : ')';
    }
    if (!t.suffix.empty()) {
        // An array suffix attaches directly, as in INT[], while a word needs a blank, as in INT
        // UNSIGNED. The check for an empty suffix must come first, since the first character is
        // read here.
        if (t.suffix[0] != '[') m_out += ' ';
        m_out += t.suffix;
    }
}

void StatementPrinter::settings(const std::vector<Setting>& list) {
    if (list.empty()) return;
    m_out += " SETTINGS ";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) m_out += ", ";
        ident(list[i].name);
        m_out += " = ";
        expr(list[i].value);
    }
}

void StatementPrinter::on_cluster(const std::string& cluster) {
    if (cluster.empty()) return;
    m_out += " ON CLUSTER ";
    // The cluster is written as stored and bypasses ident(), so it must carry its own quotes and
    // no quoter changes it.
    m_out += cluster;
}

void StatementPrinter::word_keyword(Keyword keyword) {
    if (keyword == Keyword::None) return;
    m_out += ' ';
    m_out += keyword_text(keyword);
}

void StatementPrinter::word_then(const std::string& text) {
    if (text.empty()) return;
    m_out += ' ';
    m_out += text;
}

namespace {

template <typename T, typename F> std::string print_with(const T& value, F f) {
    StatementPrinter p;
    f(p, value);
    return p.take();
}

} // namespace

std::string to_sql(const Statement& s) {
    return print_with(s, [](StatementPrinter& p, const Statement& v) { p.statement(v); });
}
std::string to_sql(const Query& q) {
    return print_with(q, [](StatementPrinter& p, const Query& v) { p.query(v); });
}
std::string to_sql(const Expr& e) {
    return print_with(e, [](StatementPrinter& p, const Expr& v) { p.expr(v); });
}
std::string to_sql(const DataType& t) {
    return print_with(t, [](StatementPrinter& p, const DataType& v) { p.type(v); });
}
std::string to_sql(const ObjectName& n) {
    return print_with(n, [](StatementPrinter& p, const ObjectName& v) { p.name(v); });
}
std::string to_sql(const Ident& i) {
    return print_with(i, [](StatementPrinter& p, const Ident& v) { p.ident(v); });
}
std::string to_sql(const TableWithJoins& t) {
    return print_with(t, [](StatementPrinter& p, const TableWithJoins& v) { p.table_with_joins(v); });
}
std::string to_sql(const TableWithJoins& t, const NameQuoter& quote_name) {
    // The printer takes a pointer to the caller's quoter and is gone before this returns, so a
    // temporary may be passed.
    StatementPrinter p(&quote_name);
    p.table_with_joins(t);
    return p.take();
}
std::string to_sql(const OrderItem& o) {
    return print_with(o, [](StatementPrinter& p, const OrderItem& v) { p.order_item(v); });
}

} // namespace zeradeza_client::sql
