// Printing data changes: INSERT, UPDATE and DELETE.
#include "sql/statement_printer.hpp"

namespace zeradeza_client::sql {

// Appends the clauses in one fixed order to m_out. An optional clause brings its own leading
// blank, so an absent one leaves no gap in the text.
void StatementPrinter::insert(const Insert& i) {
    m_out += i.verb;
    for (const auto& m : i.modifiers)
        m_out += " " + m;
    if (i.overwrite) m_out += " OVERWRITE TABLE";
    if (i.into) m_out += " INTO";
    if (i.table_function) m_out += " FUNCTION";
    m_out += ' ';
    name(i.table);
    // The brackets depend on the flag, not on the arguments, so a table function without arguments
    // still prints "()".
    if (i.table_function) {
        m_out += '(';
        args(i.function_args);
        m_out += ')';
    }
    if (i.alias) {
        m_out += " AS ";
        ident(*i.alias);
    }
    if (!i.columns.empty()) {
        m_out += ' ';
        paren_idents(i.columns);
    }
    if (i.default_values) m_out += " DEFAULT VALUES";
    if (!i.set.empty()) {
        m_out += " SET ";
        assignments(i.set);
    }
    settings(i.settings);
    // A format changes how the rows are written: only the body of the source goes out, through
    // values_rows, while without a format the whole query is printed. Inline data is looked at
    // only when there is a format and no source.
    if (i.format) {
        m_out += " FORMAT ";
        ident(*i.format);
        if (i.source) {
            m_out += ' ';
            values_rows(i.source->body);
        } else if (!i.data.empty()) {
            // Inline data starts on a line of its own, so it can never
            // run into the format's name.
            m_out += '\n';
            m_out += i.data;
        }
    } else if (i.source) {
        m_out += ' ';
        query(*i.source);
    }
    if (!i.on_duplicate.empty()) {
        m_out += " ON DUPLICATE KEY UPDATE ";
        assignments(i.on_duplicate);
    }
    word_then(i.on_conflict);
    returning(i.returning);
}

void StatementPrinter::update(const Update& u) {
    m_out += "UPDATE ";
    // "UPDATE " already ends in a blank, so each modifier carries its blank behind it, where
    // insert and delete_ put it in front.
    for (const auto& m : u.modifiers)
        m_out += m + " ";
    table_with_joins(u.table);
    m_out += " SET ";
    assignments(u.assignments);
    if (!u.from.empty()) {
        m_out += " FROM ";
        for (std::size_t i = 0; i < u.from.size(); ++i) {
            if (i) m_out += ", ";
            table_with_joins(u.from[i]);
        }
    }
    if (u.where) {
        m_out += " WHERE ";
        expr(*u.where);
    }
    if (!u.order_by.empty()) {
        m_out += " ORDER BY ";
        order_items(u.order_by);
    }
    if (u.limit) {
        m_out += " LIMIT ";
        expr(*u.limit);
    }
    returning(u.returning);
}

void StatementPrinter::delete_(const Delete& d) {
    m_out += "DELETE";
    for (const auto& m : d.modifiers)
        m_out += " " + m;
    if (!d.tables.empty()) {
        m_out += ' ';
        names(d.tables);
    }
    // The blank is needed with or without FROM, as it parts the first table from whatever was
    // written before it.
    m_out += d.has_from ? " FROM " : " ";
    for (std::size_t i = 0; i < d.from.size(); ++i) {
        if (i) m_out += ", ";
        table_with_joins(d.from[i]);
    }
    on_cluster(d.on_cluster);
    if (!d.using_tables.empty()) {
        m_out += " USING ";
        for (std::size_t i = 0; i < d.using_tables.size(); ++i) {
            if (i) m_out += ", ";
            table_with_joins(d.using_tables[i]);
        }
    }
    if (d.where) {
        m_out += " WHERE ";
        expr(*d.where);
    }
    if (!d.order_by.empty()) {
        m_out += " ORDER BY ";
        order_items(d.order_by);
    }
    if (d.limit) {
        m_out += " LIMIT ";
        expr(*d.limit);
    }
    returning(d.returning);
}

// Prints "a = 1, b = 2" without a leading keyword, because the callers differ in theirs: SET or ON
// DUPLICATE KEY UPDATE. An empty list prints nothing, so a caller that may have one tests for it
// before writing the keyword.
void StatementPrinter::assignments(const std::vector<Assignment>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) m_out += ", ";
        idents(list[i].target);
        m_out += " = ";
        expr(list[i].value);
    }
}

void StatementPrinter::returning(const std::vector<SelectItem>& items) {
    // The keyword is left out along with the list, so callers need no test of their own.
    if (items.empty()) return;
    m_out += " RETURNING ";
    select_items(items);
}

} // namespace zeradeza_client::sql
