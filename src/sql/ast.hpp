// The syntax tree of one SQL statement. Names keep their quotes as written so
// that a printed statement means what the typed one meant; literals keep
// their source text for the same reason. Parts of statements that the tree
// does not model (table options, unknown column options, statements with a
// known head but no model) are kept as their token text with whitespace
// collapsed and comments dropped.
#pragma once

#include "sql/keyword.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zeradeza_client::sql {

struct Expr;
struct Query;
struct SetExpr;
struct Statement;

// Trees are freed without a stack frame per link of a chain: a + b + c ...
// and SELECT ... UNION SELECT ... lean left one node per term, and a
// recursive free of a long one would overflow any stack. The deleters take
// a node's children off before freeing it, leaving its operand for last, so
// a chain goes in a loop.
struct ExprDeleter {
    void operator()(Expr* expr) const noexcept;
};
struct SetExprDeleter {
    void operator()(SetExpr* set_expr) const noexcept;
};
using ExprPtr = std::unique_ptr<Expr, ExprDeleter>;
using SetExprPtr = std::unique_ptr<SetExpr, SetExprDeleter>;
using QueryPtr = std::unique_ptr<Query>;

// One name part: `value` without quotes, `quote` the opening quote character
// ('`', '"', '[') or 0 when bare.
struct Ident {
    std::string value;
    char quote = 0;
};

// A possibly qualified name: db.schema.table.
struct ObjectName {
    std::vector<Ident> parts;
};

// A data type: `name` holds its words ("INT", "DOUBLE PRECISION"), `args`
// the printed arguments ("10", "2", "'a'", a nested type), `suffix` trailing
// words ("UNSIGNED", "WITH TIME ZONE", "[]").
struct DataType {
    std::string name;
    bool has_args = false;
    // The arguments sit in angle brackets: ARRAY<INT64>, STRUCT<a STRING>.
    bool angle_args = false;
    std::vector<std::string> args;
    std::string suffix;
};

struct OrderItem;
struct WindowSpec;

// --- Expressions -----------------------------------------------------------

struct Identifier {
    std::vector<Ident> parts;
};
// `*` or `t.*`.
struct Wildcard {
    std::vector<Ident> qualifier;
};
enum class LiteralKind { Number, String, Boolean, Null };
struct Literal {
    LiteralKind kind = LiteralKind::Null;
    // As written: the number's digits, the string with quotes and prefix,
    // TRUE/FALSE/NULL in upper case.
    std::string raw;
};
// DATE '2024-01-01', _utf8mb4'x', TIMESTAMP '...'.
struct TypedString {
    std::string type;
    std::string raw;
};
// ?, :name, $1, @var, @@var.
struct Parameter {
    std::string text;
};
struct UnaryOp {
    std::string op;
    ExprPtr operand;
};
struct BinaryOp {
    ExprPtr left;
    std::string op;
    ExprPtr right;
};
// x IS [NOT] NULL / TRUE / FALSE / UNKNOWN.
struct IsCheck {
    ExprPtr operand;
    bool negated = false;
    std::string what;
};
struct Between {
    ExprPtr operand;
    bool negated = false;
    ExprPtr low;
    ExprPtr high;
};
struct InList {
    ExprPtr operand;
    bool negated = false;
    std::vector<Expr> list;
};
struct InSubquery {
    ExprPtr operand;
    bool negated = false;
    QueryPtr query;
};
// LIKE, ILIKE, RLIKE, REGEXP, SIMILAR TO, GLOB, MATCH.
struct Like {
    ExprPtr operand;
    bool negated = false;
    std::string op;
    ExprPtr pattern;
    ExprPtr escape;
};
// ANY (...), ALL (...), SOME (...) on the right of a comparison.
struct Quantified {
    std::string quantifier;
    ExprPtr inner;
};
struct FunctionArg {
    // A keyword printed before the argument instead of a comma: FROM in
    // EXTRACT(x FROM y), FOR in SUBSTRING, USING in CONVERT.
    std::string keyword;
    // name => value.
    std::optional<Ident> name;
    ExprPtr value;
    // value AS alias (ClickHouse ARRAY JOIN).
    std::optional<Ident> alias = std::nullopt;
};
// The parts of a call that few calls have, kept apart so that every
// expression node stays small.
struct FunctionTail {
    // ClickHouse parametric aggregates: quantile(0.5)(x); `params` holds the
    // first list.
    bool has_params = false;
    std::vector<Expr> params;
    std::vector<OrderItem> order_by;
    std::string separator; // GROUP_CONCAT's SEPARATOR literal as written
    std::string null_treatment;
    ExprPtr filter;
    std::vector<OrderItem> within_group;
    std::unique_ptr<WindowSpec> over;
};
struct Function {
    std::vector<Ident> name;
    std::string quantifier; // DISTINCT, ALL
    std::vector<FunctionArg> args;
    // Null when the call has none of the rarer parts.
    std::unique_ptr<FunctionTail> tail;

    FunctionTail& more() {
        if (!tail) tail = std::make_unique<FunctionTail>();
        return *tail;
    }
};
struct Case {
    ExprPtr operand;
    // WHEN conditions[i] THEN results[i].
    std::vector<Expr> conditions;
    std::vector<Expr> results;
    ExprPtr else_result;
};
enum class CastStyle { Cast, TryCast, SafeCast, DoubleColon, Convert };
struct Cast {
    CastStyle style = CastStyle::Cast;
    ExprPtr operand;
    DataType type;
};
// ( expr ).
struct Nested {
    ExprPtr inner;
};
// (a, b) or ROW(a, b).
struct Tuple {
    bool row_keyword = false;
    std::vector<Expr> items;
};
struct Subquery {
    QueryPtr query;
};
struct Exists {
    bool negated = false;
    QueryPtr query;
};
struct Interval {
    ExprPtr value;
    std::string unit; // DAY, DAY TO SECOND, empty
};
struct Collate {
    ExprPtr operand;
    ObjectName collation;
};
struct Subscript {
    ExprPtr operand;
    ExprPtr index;
};
struct Array {
    bool keyword = false; // ARRAY[...] rather than [...]
    std::vector<Expr> items;
};
// A keyword standing for a value: DEFAULT, or MAXVALUE in partition bounds.
struct KeywordValue {
    std::string word;
};

struct Expr {
    std::variant<Identifier, Wildcard, Literal, TypedString, Parameter, UnaryOp, BinaryOp, IsCheck, Between, InList,
                 InSubquery, Like, Quantified, Function, Case, Cast, Nested, Tuple, Subquery, Exists, Interval, Collate,
                 Subscript, Array, KeywordValue>
        node;
};

struct OrderItem {
    Expr expr;
    std::string direction; // ASC, DESC or empty
    std::string nulls;     // NULLS FIRST, NULLS LAST or empty
    // ClickHouse WITH FILL [FROM a] [TO b] [STEP c].
    bool with_fill = false;
    ExprPtr fill_from = nullptr;
    ExprPtr fill_to = nullptr;
    ExprPtr fill_step = nullptr;
};

struct WindowFrameBound {
    std::string kind; // UNBOUNDED PRECEDING, CURRENT ROW, PRECEDING, FOLLOWING, UNBOUNDED FOLLOWING
    ExprPtr offset;
};
struct WindowSpec {
    std::optional<Ident> name; // OVER w, or the base window inside (...)
    bool parenthesised = true;
    std::vector<Expr> partition_by;
    std::vector<OrderItem> order_by;
    std::string frame_units; // ROWS, RANGE, GROUPS or empty
    std::optional<WindowFrameBound> frame_start;
    std::optional<WindowFrameBound> frame_end;
};

// --- Queries ---------------------------------------------------------------

struct TableAlias {
    Ident name;
    std::vector<Ident> columns;
};

struct TableWithJoins;

enum class TableFactorKind { Table, Derived, NestedJoin };

struct TableFactor {
    TableFactorKind kind = TableFactorKind::Table;
    // Table: the name; with `has_args` a table function call.
    ObjectName name;
    bool has_args = false;
    std::vector<FunctionArg> args;
    std::vector<Ident> partitions; // MySQL PARTITION (p1, p2)
    // Derived: a subquery in parentheses.
    bool lateral = false;
    QueryPtr subquery;
    // NestedJoin: (a JOIN b).
    std::unique_ptr<TableWithJoins> nested;
    std::optional<TableAlias> alias;
    bool final = false;                   // ClickHouse FINAL
    ExprPtr sample;                       // ClickHouse SAMPLE
    std::vector<std::string> index_hints; // USE INDEX (a), WITH (NOLOCK) as text
};

struct Join {
    // The join operator in canonical words: JOIN, LEFT JOIN, CROSS JOIN,
    // NATURAL LEFT JOIN, STRAIGHT_JOIN, CROSS APPLY, GLOBAL ANY LEFT JOIN ...
    std::string op;
    TableFactor relation;
    ExprPtr on;
    bool has_using = false;
    std::vector<Ident> using_columns;
};

struct TableWithJoins {
    TableFactor relation;
    std::vector<Join> joins;
};

struct SelectItem {
    Expr expr;
    std::optional<Ident> alias;
};

struct SelectInto {
    std::string kind; // "", TEMPORARY, OUTFILE, DUMPFILE
    std::vector<Expr> targets;
};

struct NamedWindow {
    Ident name;
    WindowSpec spec;
};

struct Select {
    std::string quantifier; // DISTINCT, DISTINCTROW, ALL or empty
    bool has_distinct_on = false;
    std::vector<Expr> distinct_on;
    ExprPtr top;
    bool top_percent = false;
    bool top_with_ties = false;
    std::vector<std::string> modifiers; // SQL_NO_CACHE, STRAIGHT_JOIN ...
    std::vector<SelectItem> items;
    std::optional<SelectInto> into;
    std::vector<TableWithJoins> from;
    std::vector<Join> array_joins; // ClickHouse ARRAY JOIN after FROM
    ExprPtr prewhere;
    ExprPtr where;
    bool has_group_by = false;
    bool group_by_all = false;
    std::vector<Expr> group_by;
    std::string group_by_modifier; // WITH ROLLUP, WITH CUBE, WITH TOTALS
    ExprPtr having;
    std::vector<NamedWindow> windows;
    ExprPtr qualify;
};

enum class SetExprKind { Select, Query, SetOperation, Values, Table, Statement };

struct SetExpr {
    SetExprKind kind = SetExprKind::Select;
    std::unique_ptr<Select> select;
    QueryPtr query;     // a parenthesised query
    std::string set_op; // UNION, UNION ALL, UNION DISTINCT, EXCEPT, INTERSECT, MINUS (+ ALL)
    SetExprPtr left;
    SetExprPtr right;
    bool values_row_keyword = false; // VALUES ROW(...), ROW(...)
    std::vector<std::vector<Expr>> values;
    ObjectName table;                     // TABLE t
    std::unique_ptr<Statement> statement; // INSERT/UPDATE/DELETE as a CTE body
};

struct Cte {
    Ident name;
    std::vector<Ident> columns;
    std::string materialized; // MATERIALIZED, NOT MATERIALIZED or empty
    QueryPtr query;
    // ClickHouse WITH <expression> AS name: the expression, and no query.
    ExprPtr expr;
};

struct With {
    bool recursive = false;
    std::vector<Cte> ctes;
};

struct LockClause {
    std::string text; // FOR UPDATE, FOR SHARE, LOCK IN SHARE MODE, with OF / NOWAIT / SKIP LOCKED
    std::vector<ObjectName> of;
    std::string wait; // NOWAIT, SKIP LOCKED or empty
};

struct Setting {
    Ident name;
    Expr value;
};

struct Query {
    std::optional<With> with;
    SetExpr body;
    std::vector<OrderItem> order_by;
    ExprPtr limit;
    ExprPtr offset;
    bool limit_comma = false; // LIMIT offset, count
    bool offset_rows = false; // OFFSET n ROWS
    std::vector<Expr> limit_by;
    ExprPtr fetch;                     // FETCH FIRST n ROWS ONLY
    bool fetch_percent = false;        // FETCH FIRST n PERCENT ROWS ...
    Keyword fetch_end = Keyword::None; // Only or WithTies while fetch is set
    std::vector<LockClause> locks;
    std::vector<Setting> settings;
    std::optional<Ident> format;
};

// --- Statements ------------------------------------------------------------

struct Assignment {
    std::vector<Ident> target;
    Expr value;
};

struct Insert {
    std::string verb;                   // INSERT, REPLACE, INSERT OR REPLACE ...
    std::vector<std::string> modifiers; // IGNORE, LOW_PRIORITY, DELAYED ...
    bool into = true;
    bool overwrite = false; // Hive INSERT OVERWRITE TABLE
    // ClickHouse INSERT INTO FUNCTION f(args): `table` names the function.
    bool table_function = false;
    std::vector<FunctionArg> function_args;
    ObjectName table;
    std::optional<Ident> alias;
    std::vector<Ident> columns;
    QueryPtr source; // VALUES or a query
    bool default_values = false;
    std::vector<Assignment> set;   // MySQL INSERT ... SET
    std::vector<Setting> settings; // ClickHouse SETTINGS k = v, ...
    // ClickHouse FORMAT name: with Values the rows are in `source`; with any
    // other format `data` holds the inline data as written (possibly empty).
    std::optional<Ident> format;
    std::string data;
    std::vector<Assignment> on_duplicate;
    std::string on_conflict; // ON CONFLICT ... as text
    std::vector<SelectItem> returning;
};

struct Update {
    std::vector<std::string> modifiers; // LOW_PRIORITY, IGNORE, OR REPLACE ...
    TableWithJoins table;
    std::vector<Assignment> assignments;
    std::vector<TableWithJoins> from;
    ExprPtr where;
    std::vector<OrderItem> order_by;
    ExprPtr limit;
    std::vector<SelectItem> returning;
};

struct Delete {
    std::vector<std::string> modifiers; // LOW_PRIORITY, QUICK, IGNORE
    std::vector<ObjectName> tables;     // the table list before FROM
    bool has_from = true;
    std::vector<TableWithJoins> from;
    std::string on_cluster; // ClickHouse ON CLUSTER: the cluster as written
    std::vector<TableWithJoins> using_tables;
    ExprPtr where;
    std::vector<OrderItem> order_by;
    ExprPtr limit;
    std::vector<SelectItem> returning;
};

struct Truncate {
    bool table_keyword = false;
    bool if_exists = false;
    std::vector<ObjectName> tables;
    bool has_partition = false;
    std::string partition; // PARTITION clause as text
    std::string tail;      // CASCADE, RESTART IDENTITY ... as text
};

struct Drop {
    std::string object_kind; // TABLE, VIEW, INDEX, DATABASE, MATERIALIZED VIEW ...
    bool temporary = false;
    bool if_exists = false;
    std::vector<ObjectName> names;
    std::optional<ObjectName> on_table; // DROP INDEX i ON t
    std::string tail;                   // CASCADE, RESTRICT, PURGE ...
};

struct Explain {
    std::string keyword;              // EXPLAIN, DESCRIBE, DESC
    std::vector<std::string> options; // ANALYZE, VERBOSE, QUERY PLAN, FORMAT=JSON ...
    std::unique_ptr<Statement> statement;
    std::optional<ObjectName> table; // DESCRIBE t
    std::optional<Ident> column;     // DESCRIBE t col
};

enum class ShowKind {
    Functions,
    Variable, // SHOW search_path (a single variable)
    Status,
    Variables,
    Create,
    Columns,
    Catalogs,
    Databases,
    Schemas,
    Charset,
    Objects,
    Tables,
    Views,
    Collation,
    ProcessList,
    Other,
};

struct Show {
    ShowKind kind = ShowKind::Other;
    std::vector<std::string> words;   // the words after SHOW up to the object name, upper case
    std::optional<ObjectName> object; // SHOW CREATE TABLE t, SHOW COLUMNS FROM t
    std::vector<ObjectName> from;     // further FROM / IN db
    std::string like;                 // the LIKE pattern as written
    ExprPtr where;
    std::string tail; // anything else, as text
};

struct SetVariable {
    std::string scope; // GLOBAL, SESSION, LOCAL, PERSIST or empty
    Expr target;
    std::string op; // =, :=, TO
    Expr value;
};

enum class SetKind { Variables, Names, CharacterSet, Other };

struct Set {
    SetKind kind = SetKind::Variables;
    std::vector<SetVariable> variables;
    std::string text; // NAMES / CHARACTER SET / other forms: the rest as text
};

struct Use {
    std::string object_kind; // DATABASE, SCHEMA ... or empty
    ObjectName name;
};

enum class ColumnOptionKind {
    Null,
    NotNull,
    PrimaryKey,
    Unique,
    References,
    Default,
    Check,
    AutoIncrement,
    Comment,
    Collate,
    CharacterSet,
    Generated,
    OnUpdate,
    Other,
};

struct ColumnOption {
    ColumnOptionKind kind = ColumnOptionKind::Other;
    std::optional<Ident> constraint_name;
    ExprPtr expr; // DEFAULT, CHECK, generated expression, ON UPDATE
    ObjectName ref_table;
    std::vector<Ident> ref_columns;
    // The word that PRIMARY KEY, UNIQUE or GENERATED was written with: Key for
    // a bare KEY or UNIQUE KEY, Asc or Desc after PRIMARY KEY, ByDefault for
    // GENERATED BY DEFAULT.
    Keyword keyword = Keyword::None;
    // The option's words as text: the keyword of AUTO_INCREMENT/IDENTITY,
    // the literal of COMMENT, the name of COLLATE, STORED/VIRTUAL of a
    // generated column, ON DELETE/UPDATE actions of REFERENCES, or the
    // whole option for Other.
    std::string text;
};

struct ColumnDef {
    Ident name;
    std::optional<DataType> type;
    std::vector<ColumnOption> options;
};

struct IndexColumn {
    Expr expr;
    std::optional<std::uint64_t> prefix_length; // name(10)
    std::string direction;
};

enum class ConstraintKind { PrimaryKey, Unique, ForeignKey, Check, Index, Other };

struct TableConstraint {
    ConstraintKind kind = ConstraintKind::Other;
    std::optional<Ident> name;       // CONSTRAINT name
    std::string index_kind;          // KEY, INDEX, FULLTEXT KEY, UNIQUE KEY, ...
    std::optional<Ident> index_name; // MySQL KEY name (...)
    std::vector<IndexColumn> columns;
    ObjectName ref_table;
    std::vector<Ident> ref_columns;
    ExprPtr check;
    std::string tail; // ON DELETE ..., USING BTREE, COMMENT ... as text; the whole constraint for Other
};

struct CreateTable {
    bool or_replace = false;
    std::string temporary; // TEMPORARY, TEMP, GLOBAL TEMPORARY ... or empty
    bool if_not_exists = false;
    ObjectName name;
    std::string on_cluster;   // ClickHouse ON CLUSTER: the cluster as written
    std::string name_options; // Teradata ", NO FALLBACK" after the name
    bool has_elements = false;
    std::vector<ColumnDef> columns;
    std::vector<TableConstraint> constraints;
    // Declaration order of columns (true) and constraints (false), so the
    // printer keeps them as written.
    std::vector<bool> element_is_column;
    std::optional<ObjectName> like;
    std::string options; // table options as text (ENGINE=..., WITHOUT ROWID ...)
    QueryPtr as_query;
};

enum class AlterOpKind { AddColumn, AddConstraint, DropColumn, DropConstraint, RenameTable, RenameColumn, Other };

struct AlterOperation {
    AlterOpKind kind = AlterOpKind::Other;
    // SQL Server's WITH CHECK / WITH NOCHECK before ADD, or empty.
    std::string check_option;
    bool column_keyword = false;
    bool if_exists = false;
    bool if_not_exists = false;
    ColumnDef column;
    TableConstraint constraint;
    std::optional<Ident> name; // the dropped column or constraint, the old name of a rename
    std::optional<ObjectName> new_name;
    std::string text; // FIRST / AFTER x for AddColumn, the whole operation for Other
};

struct AlterTable {
    bool if_exists = false;
    bool only = false;
    ObjectName name;
    std::string on_cluster; // ClickHouse ON CLUSTER: the cluster as written
    std::vector<AlterOperation> operations;
};

struct CreateIndex {
    bool unique = false;
    std::string kind; // FULLTEXT, SPATIAL, CLUSTERED, NONCLUSTERED or empty
    bool concurrently = false;
    bool if_not_exists = false;
    std::optional<ObjectName> name;
    ObjectName table;
    std::string using_method;
    std::vector<IndexColumn> columns;
    ExprPtr where;
    std::string tail;
};

struct CreateView {
    bool or_replace = false;
    std::string prefix; // ALGORITHM=..., DEFINER=..., SQL SECURITY ..., TEMPORARY as text
    bool materialized = false;
    bool if_not_exists = false;
    ObjectName name;
    std::vector<Ident> columns;
    std::string options; // ENGINE / TO / WITH (...) before AS, as text
    QueryPtr query;
    std::string tail; // WITH CHECK OPTION ...
};

// A statement whose head the parser knows but whose body it does not model.
struct OtherStatement {
    std::string head; // the leading keywords in upper case: GRANT, CREATE TRIGGER ...
    std::string text; // the whole statement as text
};

struct Statement {
    std::variant<Query, Insert, Update, Delete, Truncate, Drop, Explain, Show, Set, Use, CreateTable, AlterTable,
                 CreateIndex, CreateView, OtherStatement>
        node;
};

} // namespace zeradeza_client::sql
