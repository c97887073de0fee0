// The printer walks the tree once, appending to one string.
#include "sql/printer.hpp"

namespace zeradeza_client::sql {

namespace {

template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

class Printer {
public:
    std::string out;
    // When set, every name part is rendered by the caller's rule.
    const NameQuoter* quoter = nullptr;

    void ident(const Ident& id) {
        if (quoter != nullptr && *quoter) {
            out += (*quoter)(id);
            return;
        }
        if (id.quote == 0) {
            out += id.value;
            return;
        }
        char close = id.quote == '[' ? ']' : id.quote;
        out += id.quote;
        for (char c : id.value) {
            if (c == close) out += close;
            out += c;
        }
        out += close;
    }

    void idents(const std::vector<Ident>& parts, const char* sep = ".") {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i) out += sep;
            ident(parts[i]);
        }
    }

    void name(const ObjectName& n) { idents(n.parts); }

    void paren_idents(const std::vector<Ident>& list) {
        out += '(';
        idents(list, ", ");
        out += ')';
    }

    void type(const DataType& t) {
        out += t.name;
        if (t.has_args) {
            out += t.angle_args ? '<' : '(';
            for (std::size_t i = 0; i < t.args.size(); ++i) {
                if (i) out += ", ";
                out += t.args[i];
            }
            out += t.angle_args ? '>' : ')';
        }
        if (!t.suffix.empty()) {
            if (t.suffix[0] != '[') out += ' ';
            out += t.suffix;
        }
    }

    void settings(const std::vector<Setting>& list) {
        if (list.empty()) return;
        out += " SETTINGS ";
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) out += ", ";
            ident(list[i].name);
            out += " = ";
            expr(list[i].value);
        }
    }

    void on_cluster(const std::string& cluster) {
        if (cluster.empty()) return;
        out += " ON CLUSTER ";
        out += cluster;
    }

    void values_rows(const SetExpr& s) {
        for (std::size_t i = 0; i < s.values.size(); ++i) {
            if (i) out += ", ";
            if (s.values_row_keyword) out += "ROW";
            out += '(';
            exprs(s.values[i]);
            out += ')';
        }
    }

    void exprs(const std::vector<Expr>& list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) out += ", ";
            expr(list[i]);
        }
    }

    void order_items(const std::vector<OrderItem>& items) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) out += ", ";
            order_item(items[i]);
        }
    }

    void order_item(const OrderItem& item) {
        expr(item.expr);
        if (!item.direction.empty()) out += " " + item.direction;
        if (!item.nulls.empty()) out += " " + item.nulls;
        if (item.with_fill) {
            out += " WITH FILL";
            if (item.fill_from) {
                out += " FROM ";
                expr(*item.fill_from);
            }
            if (item.fill_to) {
                out += " TO ";
                expr(*item.fill_to);
            }
            if (item.fill_step) {
                out += " STEP ";
                expr(*item.fill_step);
            }
        }
    }

    void args(const std::vector<FunctionArg>& list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto& a = list[i];
            if (!a.keyword.empty()) {
                if (i) out += ' ';
                out += a.keyword;
                out += ' ';
            } else if (i) {
                out += ", ";
            }
            if (a.name) {
                ident(*a.name);
                out += " => ";
            }
            expr(*a.value);
            if (a.alias) {
                out += " AS ";
                ident(*a.alias);
            }
        }
    }

    void window(const WindowSpec& w) {
        if (!w.parenthesised) {
            ident(*w.name);
            return;
        }
        out += '(';
        bool space = false;
        auto gap = [&] {
            if (space) out += ' ';
            space = true;
        };
        if (w.name) {
            gap();
            ident(*w.name);
        }
        if (!w.partition_by.empty()) {
            gap();
            out += "PARTITION BY ";
            exprs(w.partition_by);
        }
        if (!w.order_by.empty()) {
            gap();
            out += "ORDER BY ";
            order_items(w.order_by);
        }
        if (!w.frame_units.empty()) {
            gap();
            out += w.frame_units;
            out += ' ';
            if (w.frame_end) {
                out += "BETWEEN ";
                bound(*w.frame_start);
                out += " AND ";
                bound(*w.frame_end);
            } else {
                bound(*w.frame_start);
            }
        }
        out += ')';
    }

    void bound(const WindowFrameBound& b) {
        if (b.offset) {
            expr(*b.offset);
            out += ' ';
        }
        out += b.kind;
    }

    void expr(const Expr& e) {
        std::visit(Overloaded{
                       [&](const Identifier& n) { idents(n.parts); },
                       [&](const Wildcard& w) {
                           if (!w.qualifier.empty()) {
                               idents(w.qualifier);
                               out += '.';
                           }
                           out += '*';
                       },
                       [&](const Literal& l) { out += l.raw; },
                       [&](const TypedString& t) {
                           out += t.type;
                           if (t.type.empty() || t.type[0] != '_') out += ' ';
                           out += t.raw;
                       },
                       [&](const Parameter& p) { out += p.text; },
                       [&](const UnaryOp& u) {
                           out += u.op;
                           std::size_t mark = out.size();
                           expr(*u.operand);
                           // "- -1" must not become "--1", which reads as a
                           // comment; words need a blank after NOT.
                           bool glued = mark < out.size() && !u.op.empty() && out[mark] == u.op.back() &&
                                        (u.op.back() == '-' || u.op.back() == '+');
                           if (u.op == "NOT" || glued) out.insert(mark, 1, ' ');
                       },
                       [&](const BinaryOp& b) {
                           expr(*b.left);
                           out += ' ';
                           out += b.op;
                           out += ' ';
                           expr(*b.right);
                       },
                       [&](const IsCheck& c) {
                           expr(*c.operand);
                           out += c.negated ? " IS NOT " : " IS ";
                           out += c.what;
                       },
                       [&](const Between& b) {
                           expr(*b.operand);
                           out += b.negated ? " NOT BETWEEN " : " BETWEEN ";
                           expr(*b.low);
                           out += " AND ";
                           expr(*b.high);
                       },
                       [&](const InList& in) {
                           expr(*in.operand);
                           out += in.negated ? " NOT IN (" : " IN (";
                           exprs(in.list);
                           out += ')';
                       },
                       [&](const InSubquery& in) {
                           expr(*in.operand);
                           out += in.negated ? " NOT IN (" : " IN (";
                           query(*in.query);
                           out += ')';
                       },
                       [&](const Like& l) {
                           expr(*l.operand);
                           out += l.negated ? " NOT " : " ";
                           out += l.op;
                           out += ' ';
                           expr(*l.pattern);
                           if (l.escape) {
                               out += " ESCAPE ";
                               expr(*l.escape);
                           }
                       },
                       [&](const Quantified& q) {
                           out += q.quantifier;
                           out += ' ';
                           expr(*q.inner);
                       },
                       [&](const Function& f) { function(f); },
                       [&](const Case& c) {
                           out += "CASE";
                           if (c.operand) {
                               out += ' ';
                               expr(*c.operand);
                           }
                           for (std::size_t i = 0; i < c.conditions.size(); ++i) {
                               out += " WHEN ";
                               expr(c.conditions[i]);
                               out += " THEN ";
                               expr(c.results[i]);
                           }
                           if (c.else_result) {
                               out += " ELSE ";
                               expr(*c.else_result);
                           }
                           out += " END";
                       },
                       [&](const Cast& c) {
                           switch (c.style) {
                           case CastStyle::DoubleColon:
                               expr(*c.operand);
                               out += "::";
                               type(c.type);
                               return;
                           case CastStyle::Convert:
                               out += "CONVERT(";
                               expr(*c.operand);
                               out += ", ";
                               type(c.type);
                               out += ')';
                               return;
                           case CastStyle::Cast:
                               out += "CAST(";
                               break;
                           case CastStyle::TryCast:
                               out += "TRY_CAST(";
                               break;
                           case CastStyle::SafeCast:
                               out += "SAFE_CAST(";
                               break;
                           }
                           expr(*c.operand);
                           out += " AS ";
                           type(c.type);
                           out += ')';
                       },
                       [&](const Nested& n) {
                           out += '(';
                           expr(*n.inner);
                           out += ')';
                       },
                       [&](const Tuple& t) {
                           if (t.row_keyword) out += "ROW";
                           out += '(';
                           exprs(t.items);
                           out += ')';
                       },
                       [&](const Subquery& s) {
                           out += '(';
                           query(*s.query);
                           out += ')';
                       },
                       [&](const Exists& x) {
                           out += x.negated ? "NOT EXISTS (" : "EXISTS (";
                           query(*x.query);
                           out += ')';
                       },
                       [&](const Interval& iv) {
                           out += "INTERVAL ";
                           expr(*iv.value);
                           if (!iv.unit.empty()) {
                               out += ' ';
                               out += iv.unit;
                           }
                       },
                       [&](const Collate& c) {
                           expr(*c.operand);
                           out += " COLLATE ";
                           name(c.collation);
                       },
                       [&](const Subscript& s) {
                           expr(*s.operand);
                           out += '[';
                           expr(*s.index);
                           out += ']';
                       },
                       [&](const Array& a) {
                           if (a.keyword && a.items.size() == 1 && std::holds_alternative<Subquery>(a.items[0].node)) {
                               out += "ARRAY";
                               expr(a.items[0]);
                               return;
                           }
                           if (a.keyword) out += "ARRAY";
                           out += '[';
                           exprs(a.items);
                           out += ']';
                       },
                       [&](const KeywordValue& k) { out += k.word; },
                   },
                   e.node);
    }

    void function(const Function& f) {
        static const FunctionTail NO_TAIL;
        const FunctionTail& t = f.tail ? *f.tail : NO_TAIL;
        idents(f.name);
        out += '(';
        if (t.has_params) {
            exprs(t.params);
            out += ")(";
        }
        if (!f.quantifier.empty()) {
            out += f.quantifier;
            if (!f.args.empty()) out += ' ';
        }
        args(f.args);
        if (!t.order_by.empty()) {
            out += " ORDER BY ";
            order_items(t.order_by);
        }
        if (!t.separator.empty()) {
            out += " SEPARATOR ";
            out += t.separator;
        }
        out += ')';
        if (!t.null_treatment.empty()) out += " " + t.null_treatment;
        if (!t.within_group.empty()) {
            out += " WITHIN GROUP (ORDER BY ";
            order_items(t.within_group);
            out += ')';
        }
        if (t.filter) {
            out += " FILTER (WHERE ";
            expr(*t.filter);
            out += ')';
        }
        if (t.over) {
            out += " OVER ";
            window(*t.over);
        }
    }

    // --- queries ---

    void query(const Query& q) {
        if (q.with) {
            out += q.with->recursive ? "WITH RECURSIVE " : "WITH ";
            for (std::size_t i = 0; i < q.with->ctes.size(); ++i) {
                const Cte& c = q.with->ctes[i];
                if (i) out += ", ";
                if (c.expr) {
                    expr(*c.expr);
                    out += " AS ";
                    ident(c.name);
                    continue;
                }
                ident(c.name);
                if (!c.columns.empty()) {
                    out += ' ';
                    paren_idents(c.columns);
                }
                out += " AS ";
                if (!c.materialized.empty()) out += c.materialized + " ";
                out += '(';
                query(*c.query);
                out += ')';
            }
            out += ' ';
        }
        set_expr(q.body);
        if (!q.order_by.empty()) {
            out += " ORDER BY ";
            order_items(q.order_by);
        }
        if (q.limit) {
            out += " LIMIT ";
            if (q.limit_comma) {
                expr(*q.offset);
                out += ", ";
            }
            expr(*q.limit);
            if (!q.limit_by.empty()) {
                out += " BY ";
                exprs(q.limit_by);
            }
        }
        if (q.offset && !q.limit_comma) {
            out += " OFFSET ";
            expr(*q.offset);
            if (q.offset_rows) out += " ROWS";
        }
        if (q.fetch) {
            out += " FETCH FIRST ";
            expr(*q.fetch);
            out += q.fetch_tail.starts_with("PERCENT") ? " PERCENT ROWS " : " ROWS ";
            out += q.fetch_tail.starts_with("PERCENT ") ? q.fetch_tail.substr(8) : q.fetch_tail;
        }
        for (const auto& lock : q.locks) {
            out += ' ';
            out += lock.text;
            if (!lock.of.empty()) {
                out += " OF ";
                for (std::size_t i = 0; i < lock.of.size(); ++i) {
                    if (i) out += ", ";
                    name(lock.of[i]);
                }
            }
            if (!lock.wait.empty()) out += " " + lock.wait;
        }
        settings(q.settings);
        if (q.format) {
            out += " FORMAT ";
            ident(*q.format);
        }
    }

    void set_expr(const SetExpr& s) {
        switch (s.kind) {
        case SetExprKind::Select:
            select(*s.select);
            return;
        case SetExprKind::Query:
            out += '(';
            query(*s.query);
            out += ')';
            return;
        case SetExprKind::SetOperation:
            set_expr(*s.left);
            out += ' ';
            out += s.set_op;
            out += ' ';
            set_expr(*s.right);
            return;
        case SetExprKind::Values:
            out += "VALUES ";
            values_rows(s);
            return;
        case SetExprKind::Table:
            out += "TABLE ";
            name(s.table);
            return;
        case SetExprKind::Statement:
            statement(*s.statement);
            return;
        }
    }

    void select_items(const std::vector<SelectItem>& items) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) out += ", ";
            expr(items[i].expr);
            if (items[i].alias) {
                out += " AS ";
                ident(*items[i].alias);
            }
        }
    }

    void select(const Select& s) {
        out += "SELECT";
        if (!s.quantifier.empty()) out += " " + s.quantifier;
        if (s.has_distinct_on) {
            out += " ON (";
            exprs(s.distinct_on);
            out += ')';
        }
        if (s.top) {
            out += " TOP ";
            expr(*s.top);
            if (s.top_percent) out += " PERCENT";
            if (s.top_with_ties) out += " WITH TIES";
        }
        for (const auto& m : s.modifiers)
            out += " " + m;
        if (!s.items.empty()) {
            out += ' ';
            select_items(s.items);
        }
        if (s.into) {
            out += " INTO ";
            if (!s.into->kind.empty()) out += s.into->kind + " ";
            exprs(s.into->targets);
        }
        if (!s.from.empty()) {
            out += " FROM ";
            for (std::size_t i = 0; i < s.from.size(); ++i) {
                if (i) out += ", ";
                table_with_joins(s.from[i]);
            }
        }
        for (const auto& j : s.array_joins) {
            out += ' ';
            out += j.op;
            out += ' ';
            args(j.relation.args);
        }
        if (s.prewhere) {
            out += " PREWHERE ";
            expr(*s.prewhere);
        }
        if (s.where) {
            out += " WHERE ";
            expr(*s.where);
        }
        if (s.has_group_by) {
            out += " GROUP BY ";
            if (s.group_by_all) out += "ALL";
            exprs(s.group_by);
            if (!s.group_by_modifier.empty()) out += " " + s.group_by_modifier;
        }
        if (s.having) {
            out += " HAVING ";
            expr(*s.having);
        }
        if (!s.windows.empty()) {
            out += " WINDOW ";
            for (std::size_t i = 0; i < s.windows.size(); ++i) {
                if (i) out += ", ";
                ident(s.windows[i].name);
                out += " AS ";
                window(s.windows[i].spec);
            }
        }
        if (s.qualify) {
            out += " QUALIFY ";
            expr(*s.qualify);
        }
    }

    void table_with_joins(const TableWithJoins& t) {
        table_factor(t.relation);
        for (const auto& j : t.joins) {
            if (j.op == ",") {
                out += ", ";
            } else {
                out += ' ';
                out += j.op;
                out += ' ';
            }
            table_factor(j.relation);
            if (j.on) {
                out += " ON ";
                expr(*j.on);
            }
            if (j.has_using) {
                out += " USING ";
                paren_idents(j.using_columns);
            }
        }
    }

    void table_factor(const TableFactor& t) {
        switch (t.kind) {
        case TableFactorKind::Table:
            name(t.name);
            if (t.has_args) {
                out += '(';
                args(t.args);
                out += ')';
            }
            if (!t.partitions.empty()) {
                out += " PARTITION ";
                paren_idents(t.partitions);
            }
            break;
        case TableFactorKind::Derived:
            if (t.lateral) out += "LATERAL ";
            out += '(';
            query(*t.subquery);
            out += ')';
            break;
        case TableFactorKind::NestedJoin:
            out += '(';
            table_with_joins(*t.nested);
            out += ')';
            break;
        }
        if (t.final && !t.alias) out += " FINAL";
        if (t.alias) {
            out += " AS ";
            ident(t.alias->name);
            if (!t.alias->columns.empty()) {
                out += ' ';
                paren_idents(t.alias->columns);
            }
        }
        if (t.final && t.alias) out += " FINAL";
        if (t.sample) {
            out += " SAMPLE ";
            expr(*t.sample);
        }
        for (const auto& h : t.index_hints)
            out += " " + h;
    }

    // --- statements ---

    void assignments(const std::vector<Assignment>& list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) out += ", ";
            idents(list[i].target);
            out += " = ";
            expr(list[i].value);
        }
    }

    void returning(const std::vector<SelectItem>& items) {
        if (items.empty()) return;
        out += " RETURNING ";
        select_items(items);
    }

    void word_then(const std::string& text) {
        if (text.empty()) return;
        out += ' ';
        out += text;
    }

    void statement(const Statement& st) {
        std::visit(Overloaded{
                       [&](const Query& q) { query(q); },
                       [&](const Insert& i) { insert(i); },
                       [&](const Update& u) { update(u); },
                       [&](const Delete& d) { delete_(d); },
                       [&](const Truncate& t) {
                           out += t.table_keyword ? "TRUNCATE TABLE " : "TRUNCATE ";
                           if (t.if_exists) out += "IF EXISTS ";
                           names(t.tables);
                           word_then(t.partition);
                           word_then(t.tail);
                       },
                       [&](const Drop& d) {
                           out += "DROP ";
                           if (d.temporary) out += "TEMPORARY ";
                           out += d.object_kind;
                           if (d.if_exists) out += " IF EXISTS";
                           if (!d.names.empty()) {
                               out += ' ';
                               names(d.names);
                           }
                           if (d.on_table) {
                               out += " ON ";
                               name(*d.on_table);
                           }
                           word_then(d.tail);
                       },
                       [&](const Explain& e) {
                           out += e.keyword;
                           for (const auto& o : e.options)
                               word_then(o);
                           out += ' ';
                           if (e.statement) {
                               statement(*e.statement);
                           } else {
                               name(*e.table);
                               if (e.column) {
                                   out += ' ';
                                   ident(*e.column);
                               }
                           }
                       },
                       [&](const Show& s) { show(s); },
                       [&](const Set& s) { set(s); },
                       [&](const Use& u) {
                           out += "USE ";
                           if (!u.object_kind.empty()) out += u.object_kind + " ";
                           name(u.name);
                       },
                       [&](const CreateTable& c) { create_table(c); },
                       [&](const AlterTable& a) { alter_table(a); },
                       [&](const CreateIndex& c) { create_index(c); },
                       [&](const CreateView& c) { create_view(c); },
                       [&](const OtherStatement& o) { out += o.text; },
                   },
                   st.node);
    }

    void names(const std::vector<ObjectName>& list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) out += ", ";
            name(list[i]);
        }
    }

    void insert(const Insert& i) {
        out += i.verb;
        for (const auto& m : i.modifiers)
            out += " " + m;
        if (i.overwrite) out += " OVERWRITE TABLE";
        if (i.into) out += " INTO";
        if (i.table_function) out += " FUNCTION";
        out += ' ';
        name(i.table);
        if (i.table_function) {
            out += '(';
            args(i.function_args);
            out += ')';
        }
        if (i.alias) {
            out += " AS ";
            ident(*i.alias);
        }
        if (!i.columns.empty()) {
            out += ' ';
            paren_idents(i.columns);
        }
        if (i.default_values) out += " DEFAULT VALUES";
        if (!i.set.empty()) {
            out += " SET ";
            assignments(i.set);
        }
        settings(i.settings);
        if (i.format) {
            out += " FORMAT ";
            ident(*i.format);
            if (i.source) {
                out += ' ';
                values_rows(i.source->body);
            } else if (!i.data.empty()) {
                // Inline data starts on a line of its own, so it can never
                // run into the format's name.
                out += '\n';
                out += i.data;
            }
        } else if (i.source) {
            out += ' ';
            query(*i.source);
        }
        if (!i.on_duplicate.empty()) {
            out += " ON DUPLICATE KEY UPDATE ";
            assignments(i.on_duplicate);
        }
        word_then(i.on_conflict);
        returning(i.returning);
    }

    void update(const Update& u) {
        out += "UPDATE ";
        for (const auto& m : u.modifiers)
            out += m + " ";
        table_with_joins(u.table);
        out += " SET ";
        assignments(u.assignments);
        if (!u.from.empty()) {
            out += " FROM ";
            for (std::size_t i = 0; i < u.from.size(); ++i) {
                if (i) out += ", ";
                table_with_joins(u.from[i]);
            }
        }
        if (u.where) {
            out += " WHERE ";
            expr(*u.where);
        }
        if (!u.order_by.empty()) {
            out += " ORDER BY ";
            order_items(u.order_by);
        }
        if (u.limit) {
            out += " LIMIT ";
            expr(*u.limit);
        }
        returning(u.returning);
    }

    void delete_(const Delete& d) {
        out += "DELETE";
        for (const auto& m : d.modifiers)
            out += " " + m;
        if (!d.tables.empty()) {
            out += ' ';
            names(d.tables);
        }
        out += d.has_from ? " FROM " : " ";
        for (std::size_t i = 0; i < d.from.size(); ++i) {
            if (i) out += ", ";
            table_with_joins(d.from[i]);
        }
        on_cluster(d.on_cluster);
        if (!d.using_tables.empty()) {
            out += " USING ";
            for (std::size_t i = 0; i < d.using_tables.size(); ++i) {
                if (i) out += ", ";
                table_with_joins(d.using_tables[i]);
            }
        }
        if (d.where) {
            out += " WHERE ";
            expr(*d.where);
        }
        if (!d.order_by.empty()) {
            out += " ORDER BY ";
            order_items(d.order_by);
        }
        if (d.limit) {
            out += " LIMIT ";
            expr(*d.limit);
        }
        returning(d.returning);
    }

    void show(const Show& s) {
        out += "SHOW";
        for (const auto& w : s.words)
            word_then(w);
        if (s.object) {
            out += s.kind == ShowKind::Columns ? " FROM " : " ";
            name(*s.object);
        }
        for (const auto& f : s.from) {
            out += " FROM ";
            name(f);
        }
        if (!s.like.empty()) out += " LIKE " + s.like;
        if (s.where) {
            out += " WHERE ";
            expr(*s.where);
        }
        word_then(s.tail);
    }

    void set(const Set& s) {
        out += "SET";
        if (s.kind != SetKind::Variables) {
            word_then(s.text);
            return;
        }
        for (std::size_t i = 0; i < s.variables.size(); ++i) {
            const auto& v = s.variables[i];
            out += i ? ", " : " ";
            if (!v.scope.empty()) out += v.scope + " ";
            expr(v.target);
            out += ' ';
            out += v.op;
            out += ' ';
            expr(v.value);
        }
    }

    void column_def(const ColumnDef& c) {
        ident(c.name);
        if (c.type) {
            out += ' ';
            type(*c.type);
        }
        for (const auto& o : c.options) {
            out += ' ';
            if (o.constraint_name) {
                out += "CONSTRAINT ";
                ident(*o.constraint_name);
                out += ' ';
            }
            switch (o.kind) {
            case ColumnOptionKind::Null:
                out += "NULL";
                break;
            case ColumnOptionKind::NotNull:
                out += "NOT NULL";
                break;
            case ColumnOptionKind::PrimaryKey:
                out += o.text == "KEY" ? "KEY" : "PRIMARY KEY";
                if (o.text == "ASC" || o.text == "DESC") out += " " + o.text;
                break;
            case ColumnOptionKind::Unique:
                out += "UNIQUE";
                if (!o.text.empty()) out += " " + o.text;
                break;
            case ColumnOptionKind::References:
                out += "REFERENCES ";
                name(o.ref_table);
                if (!o.ref_columns.empty()) {
                    out += ' ';
                    paren_idents(o.ref_columns);
                }
                word_then(o.text);
                break;
            case ColumnOptionKind::Default:
                out += "DEFAULT ";
                expr(*o.expr);
                break;
            case ColumnOptionKind::Check:
                out += "CHECK (";
                expr(*o.expr);
                out += ')';
                break;
            case ColumnOptionKind::AutoIncrement:
                out += o.text;
                break;
            case ColumnOptionKind::Comment:
                out += "COMMENT " + o.text;
                break;
            case ColumnOptionKind::Collate:
                out += "COLLATE " + o.text;
                break;
            case ColumnOptionKind::CharacterSet:
                out += "CHARACTER SET " + o.text;
                break;
            case ColumnOptionKind::Generated:
                out += o.text.starts_with("BY DEFAULT") ? "GENERATED BY DEFAULT AS (" : "GENERATED ALWAYS AS (";
                expr(*o.expr);
                out += ')';
                if (o.text.starts_with("BY DEFAULT"))
                    word_then(o.text.substr(std::min<std::size_t>(o.text.size(), 11)));
                else
                    word_then(o.text);
                break;
            case ColumnOptionKind::OnUpdate:
                out += "ON UPDATE ";
                expr(*o.expr);
                break;
            case ColumnOptionKind::Other:
                out += o.text;
                break;
            }
        }
    }

    void index_columns(const std::vector<IndexColumn>& cols) {
        out += '(';
        for (std::size_t i = 0; i < cols.size(); ++i) {
            if (i) out += ", ";
            expr(cols[i].expr);
            if (cols[i].prefix_length) out += "(" + std::to_string(*cols[i].prefix_length) + ")";
            if (!cols[i].direction.empty()) out += " " + cols[i].direction;
        }
        out += ')';
    }

    void constraint(const TableConstraint& c) {
        if (c.name) {
            out += "CONSTRAINT ";
            ident(*c.name);
            out += ' ';
        }
        switch (c.kind) {
        case ConstraintKind::PrimaryKey:
            out += "PRIMARY KEY";
            break;
        case ConstraintKind::Unique:
            out += "UNIQUE";
            break;
        case ConstraintKind::ForeignKey:
            out += "FOREIGN KEY";
            break;
        case ConstraintKind::Check:
            out += "CHECK (";
            expr(*c.check);
            out += ')';
            word_then(c.tail);
            return;
        case ConstraintKind::Index:
            out += c.index_kind;
            break;
        case ConstraintKind::Other:
            out += c.tail;
            return;
        }
        if (c.kind != ConstraintKind::Index && !c.index_kind.empty()) out += " " + c.index_kind;
        if (c.index_name) {
            out += ' ';
            ident(*c.index_name);
        }
        out += ' ';
        index_columns(c.columns);
        if (c.kind == ConstraintKind::ForeignKey) {
            out += " REFERENCES ";
            name(c.ref_table);
            if (!c.ref_columns.empty()) {
                out += ' ';
                paren_idents(c.ref_columns);
            }
        }
        word_then(c.tail);
    }

    void create_table(const CreateTable& c) {
        out += c.or_replace ? "CREATE OR REPLACE " : "CREATE ";
        if (!c.temporary.empty()) out += c.temporary + " ";
        out += "TABLE ";
        if (c.if_not_exists) out += "IF NOT EXISTS ";
        name(c.name);
        on_cluster(c.on_cluster);
        out += c.name_options;
        if (c.has_elements) {
            out += " (";
            std::size_t col = 0;
            std::size_t con = 0;
            for (std::size_t i = 0; i < c.element_is_column.size(); ++i) {
                if (i) out += ", ";
                if (c.element_is_column[i])
                    column_def(c.columns[col++]);
                else
                    constraint(c.constraints[con++]);
            }
            out += ')';
        }
        if (c.like) {
            out += " LIKE ";
            name(*c.like);
        }
        word_then(c.options);
        if (c.as_query) {
            out += " AS ";
            query(*c.as_query);
        }
    }

    void alter_table(const AlterTable& a) {
        out += "ALTER TABLE ";
        if (a.if_exists) out += "IF EXISTS ";
        if (a.only) out += "ONLY ";
        name(a.name);
        on_cluster(a.on_cluster);
        for (std::size_t i = 0; i < a.operations.size(); ++i) {
            const auto& op = a.operations[i];
            out += i ? ", " : " ";
            if (!op.check_option.empty()) out += op.check_option + " ";
            switch (op.kind) {
            case AlterOpKind::AddColumn:
                out += op.column_keyword ? "ADD COLUMN " : "ADD ";
                if (op.if_not_exists) out += "IF NOT EXISTS ";
                column_def(op.column);
                word_then(op.text);
                break;
            case AlterOpKind::AddConstraint:
                out += "ADD ";
                constraint(op.constraint);
                break;
            case AlterOpKind::DropColumn:
            case AlterOpKind::DropConstraint:
                out += op.kind == AlterOpKind::DropColumn ? "DROP COLUMN " : "DROP CONSTRAINT ";
                if (op.if_exists) out += "IF EXISTS ";
                ident(*op.name);
                word_then(op.text);
                break;
            case AlterOpKind::RenameTable:
                out += "RENAME TO ";
                name(*op.new_name);
                break;
            case AlterOpKind::RenameColumn:
                out += "RENAME COLUMN ";
                ident(*op.name);
                out += " TO ";
                name(*op.new_name);
                break;
            case AlterOpKind::Other:
                out += op.text;
                break;
            }
        }
    }

    void create_index(const CreateIndex& c) {
        out += "CREATE ";
        if (c.unique) out += "UNIQUE ";
        if (!c.kind.empty()) out += c.kind + " ";
        out += "INDEX ";
        if (c.concurrently) out += "CONCURRENTLY ";
        if (c.if_not_exists) out += "IF NOT EXISTS ";
        if (c.name) {
            name(*c.name);
            out += ' ';
        }
        out += "ON ";
        name(c.table);
        if (!c.using_method.empty()) out += " USING " + c.using_method;
        out += ' ';
        index_columns(c.columns);
        word_then(c.tail);
        if (c.where) {
            out += " WHERE ";
            expr(*c.where);
        }
    }

    void create_view(const CreateView& c) {
        out += c.or_replace ? "CREATE OR REPLACE " : "CREATE ";
        if (!c.prefix.empty()) out += c.prefix + " ";
        out += "VIEW ";
        if (c.if_not_exists) out += "IF NOT EXISTS ";
        name(c.name);
        if (!c.columns.empty()) {
            out += ' ';
            paren_idents(c.columns);
        }
        word_then(c.options);
        out += " AS ";
        query(*c.query);
        word_then(c.tail);
    }
};

template <typename T, typename F> std::string print_with(const T& value, F f) {
    Printer p;
    f(p, value);
    return std::move(p.out);
}

} // namespace

std::string to_sql(const Statement& s) {
    return print_with(s, [](Printer& p, const Statement& v) { p.statement(v); });
}
std::string to_sql(const Query& q) {
    return print_with(q, [](Printer& p, const Query& v) { p.query(v); });
}
std::string to_sql(const Expr& e) {
    return print_with(e, [](Printer& p, const Expr& v) { p.expr(v); });
}
std::string to_sql(const DataType& t) {
    return print_with(t, [](Printer& p, const DataType& v) { p.type(v); });
}
std::string to_sql(const ObjectName& n) {
    return print_with(n, [](Printer& p, const ObjectName& v) { p.name(v); });
}
std::string to_sql(const Ident& i) {
    return print_with(i, [](Printer& p, const Ident& v) { p.ident(v); });
}
std::string to_sql(const TableWithJoins& t) {
    return print_with(t, [](Printer& p, const TableWithJoins& v) { p.table_with_joins(v); });
}
std::string to_sql(const TableWithJoins& t, const NameQuoter& quote_name) {
    Printer p;
    p.quoter = &quote_name;
    p.table_with_joins(t);
    return std::move(p.out);
}
std::string to_sql(const OrderItem& o) {
    return print_with(o, [](Printer& p, const OrderItem& v) { p.order_item(v); });
}

} // namespace zeradeza_client::sql
