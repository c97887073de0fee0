// Printing every statement through its kind, and the statements of no other
// area: TRUNCATE, DROP, EXPLAIN, SHOW, SET and USE.
#include "sql/statement_printer.hpp"

#include <variant>

namespace zeradeza_client::sql {

// Appends a statement's SQL text to m_out, the buffer the printing methods share, so the order of
// calls is the order of the text. statement() picks the method for the alternative held in the
// node, while OtherStatement is copied through as stored text. EXPLAIN re-enters statement() for
// the statement it wraps. Optional pieces printed with word_then() bring their own leading blank,
// or nothing at all when empty.
void StatementPrinter::statement(const Statement& st) {
    std::visit(Overloaded{
                   [&](const Query& q) { query(q); },
                   [&](const Insert& i) { insert(i); },
                   [&](const Update& u) { update(u); },
                   [&](const Delete& d) { delete_(d); },
                   [&](const Truncate& t) { truncate(t); },
                   [&](const Drop& d) { drop(d); },
                   [&](const Explain& e) { explain(e); },
                   [&](const Show& s) { show(s); },
                   [&](const Set& s) { set(s); },
                   [&](const Use& u) { use(u); },
                   [&](const CreateTable& c) { create_table(c); },
                   [&](const AlterTable& a) { alter_table(a); },
                   [&](const CreateIndex& c) { create_index(c); },
                   [&](const CreateView& c) { create_view(c); },
                   [&](const OtherStatement& o) { m_out += o.text; },
               },
               st.node);
}

void StatementPrinter::truncate(const Truncate& t) {
    m_out += t.table_keyword ? "TRUNCATE TABLE " : "TRUNCATE ";
    if (t.if_exists) m_out += "IF EXISTS ";
    names(t.tables);
    word_then(t.partition);
    word_then(t.tail);
}

void StatementPrinter::drop(const Drop& d) {
    m_out += "DROP ";
    if (d.temporary) m_out += "TEMPORARY ";
    m_out += d.object_kind;
    // The blank leads here because object_kind was written without one after it: DROP TABLE, then
    // IF EXISTS, then the names.
    if (d.if_exists) m_out += " IF EXISTS";
    if (!d.names.empty()) {
        m_out += ' ';
        names(d.names);
    }
    if (d.on_table) {
        m_out += " ON ";
        name(*d.on_table);
    }
    word_then(d.tail);
}

void StatementPrinter::explain(const Explain& e) {
    m_out += e.keyword;
    for (const auto& o : e.options)
        word_then(o);
    m_out += ' ';
    // A wrapped statement takes precedence over a table. Without a statement the table is
    // dereferenced, so a node must carry one of the two.
    if (e.statement) {
        statement(*e.statement);
        return;
    }
    name(*e.table);
    if (e.column) {
        m_out += ' ';
        ident(*e.column);
    }
}

void StatementPrinter::use(const Use& u) {
    m_out += "USE ";
    if (!u.object_kind.empty()) m_out += u.object_kind + " ";
    name(u.name);
}

void StatementPrinter::show(const Show& s) {
    m_out += "SHOW";
    for (const auto& w : s.words)
        word_then(w);
    if (s.object) {
        // The Columns kind needs FROM before its object, as in SHOW COLUMNS FROM t; other kinds
        // put the object straight after the words. Entries of s.from then each add a further FROM.
        m_out += s.kind == ShowKind::Columns ? " FROM " : " ";
        name(*s.object);
    }
    for (const auto& f : s.from) {
        m_out += " FROM ";
        name(f);
    }
    // The pattern is appended as stored, so it must already hold its quotes.
    if (!s.like.empty()) m_out += " LIKE " + s.like;
    if (s.where) {
        m_out += " WHERE ";
        expr(*s.where);
    }
    word_then(s.tail);
}

void StatementPrinter::set(const Set& s) {
    m_out += "SET";
    // Kinds other than Variables keep everything after SET as text and leave the variables list
    // unread.
    if (s.kind != SetKind::Variables) {
        word_then(s.text);
        return;
    }
    for (std::size_t i = 0; i < s.variables.size(); ++i) {
        const auto& v = s.variables[i];
        // The first assignment follows SET after a blank and later ones after a comma: SET GLOBAL
        // a = 1, b = 2.
        m_out += i ? ", " : " ";
        if (!v.scope.empty()) m_out += v.scope + " ";
        expr(v.target);
        m_out += ' ';
        m_out += v.op;
        m_out += ' ';
        expr(v.value);
    }
}

} // namespace zeradeza_client::sql
