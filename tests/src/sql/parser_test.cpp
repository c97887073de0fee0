/*
 * Parses short SQL texts in several dialects and checks the resulting trees, their printed form
 * and the error messages. Most tests go through one helper that demands exactly one statement,
 * then pick the expected alternative out of the statement's node and look at its fields. The
 * printer tests close the loop: they print a tree, parse that text in the same dialect and compare
 * the two printed forms. Tests of failures and of several statements call the parser directly,
 * either on a whole text or one statement at a time.
 */
#include "sql/parser.hpp"
#include "sql/printer.hpp"

#include <gtest/gtest.h>

namespace zeradeza_client::sql {
namespace {

Statement parse_one(std::string_view sql, DialectKind dialect = DialectKind::MySql) {
    auto parsed = parse_sql(dialect_of(dialect), sql);
    EXPECT_TRUE(parsed) << sql << ": " << (parsed ? "" : parsed.error().message);
    if (!parsed || parsed->size() != 1) {
        ADD_FAILURE() << "expected one statement: " << sql;
        return Statement{OtherStatement{}};
    }
    return std::move(parsed->front());
}

// A text read one statement at a time goes on after a bad statement: the
// failure leaves the cursor where the parse stopped, and the caller steps
// to the next ";".
TEST(Parser, StatementAtATimeRecoversAfterABadStatement) {
    Parser parser(dialect_of(DialectKind::MySql), "CREATE TABLE a (id INT PRIMARY KEY);\n"
                                                  "this is no statement at all;\n"
                                                  "CREATE TABLE b (a_id INT REFERENCES a);;");
    std::vector<Statement> good;
    std::vector<std::string> errors;
    while (true) {
        // Semicolons go first, since the end is only visible behind them: after the last statement
        // ";;" is still left, and without this step the parser would be asked for a statement that
        // does not exist.
        parser.skip_semicolons();
        if (parser.at_end()) break;
        auto st = parser.parse_statement();
        if (st) {
            good.push_back(std::move(*st));
            continue;
        }
        errors.push_back(st.error().message);
        // Stops on the semicolon, not past it; the next round skips it. The test for the end keeps
        // a bad last statement without a semicolon from looping forever.
        while (!parser.at_end() && !parser.at_semicolon())
            parser.skip_token();
    }
    // The bad statement is made of readable tokens, so it is a syntax error only and leaves no
    // read failure behind.
    EXPECT_TRUE(parser.read_failure().empty());
    ASSERT_EQ(good.size(), 2u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Expected: an SQL statement, found: this at Line: 2, Column: 1");
    // The second good statement is table b, which shows that the failure between the two cost only
    // itself.
    const auto& b = std::get<CreateTable>(good[1].node);
    ASSERT_EQ(b.columns.size(), 1u);
    ASSERT_EQ(b.columns[0].options.size(), 1u);
    EXPECT_EQ(b.columns[0].options[0].kind, ColumnOptionKind::References);
    EXPECT_EQ(to_sql(b.columns[0].options[0].ref_table), "a");
    // REFERENCES a names no columns, and the tree says so with an empty list instead of filling in
    // the key of a.
    EXPECT_TRUE(b.columns[0].options[0].ref_columns.empty());
}

// Tokens are cut as the parse reaches them, yet a text that cannot be read
// fails as such wherever the fault lies, ahead of any syntax error.
TEST(Parser, AnUnreadableTextFailsWhereverTheFault) {
    // The second text has a syntax error at its very first word, long before the open literal, and
    // must still report the literal.
    for (const char* sql : {"SELECT 1; SELECT 'open", "SELEC 1; SELECT 2; SELECT 'open", "SELECT 1 'open"}) {
        SCOPED_TRACE(sql);
        auto parsed = parse_sql(dialect_of(DialectKind::MySql), sql);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().kind, ParseErrorKind::Tokenizer);
        // Only the start is compared because the column differs by text: the open quote stands at
        // column 18, 27 and 10.
        EXPECT_TRUE(parsed.error().message.starts_with("Unterminated string literal at Line: 1, Column: "))
            << parsed.error().message;
    }
    Parser parser(dialect_of(DialectKind::MySql), "SELECT 1;\nSELECT `open");
    ASSERT_TRUE(parser.parse_statement());
    parser.read_to_end();
    EXPECT_EQ(parser.read_failure(), "Unterminated quoted identifier at Line: 2, Column: 8");
}

TEST(Parser, CreateTableGivesColumnsTypesOptionsAndConstraints) {
    Statement st = parse_one("CREATE TABLE `shop`.`Orders` (\n"
                             "  id BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,\n"
                             "  `email` varchar(255) NULL UNIQUE,\n"
                             "  price decimal(10,2) DEFAULT '0.00' NOT NULL,\n"
                             "  cust INT REFERENCES customers (id) ON DELETE SET NULL,\n"
                             "  PRIMARY KEY (id, `email`),\n"
                             "  UNIQUE (email, price),\n"
                             "  CONSTRAINT fk FOREIGN KEY (cust, id) REFERENCES `db`.`c` (a, b)\n"
                             ") ENGINE=InnoDB");
    const auto& ct = std::get<CreateTable>(st.node);
    ASSERT_EQ(ct.name.parts.size(), 2u);
    EXPECT_EQ(ct.name.parts[1].value, "Orders");
    // The quote character is stored beside the bare name, so that comparing names needs no
    // unquoting and printing can restore it.
    EXPECT_EQ(ct.name.parts[1].quote, '`');
    ASSERT_EQ(ct.columns.size(), 4u);
    EXPECT_EQ(ct.columns[1].name.value, "email");
    EXPECT_EQ(to_sql(*ct.columns[0].type), "BIGINT UNSIGNED");
    EXPECT_EQ(to_sql(*ct.columns[1].type), "VARCHAR(255)");
    EXPECT_EQ(to_sql(*ct.columns[2].type), "DECIMAL(10, 2)");
    std::vector<ColumnOptionKind> kinds;
    for (const auto& o : ct.columns[2].options)
        kinds.push_back(o.kind);
    // Options keep the order in which they were written: DEFAULT comes before NOT NULL here.
    EXPECT_EQ(kinds, (std::vector{ColumnOptionKind::Default, ColumnOptionKind::NotNull}));
    // Counts only the entries that stand on their own in the list. UNIQUE on email and REFERENCES
    // on cust belong to their columns' options and do not appear here.
    ASSERT_EQ(ct.constraints.size(), 3u);
    EXPECT_EQ(ct.constraints[0].kind, ConstraintKind::PrimaryKey);
    ASSERT_EQ(ct.constraints[0].columns.size(), 2u);
    // A key column is held as an expression, since an index may also be built on a call such as
    // lower(name); a plain name is therefore reached through Identifier.
    EXPECT_EQ(std::get<Identifier>(ct.constraints[0].columns[1].expr.node).parts[0].value, "email");
    EXPECT_EQ(ct.constraints[1].kind, ConstraintKind::Unique);
    EXPECT_EQ(ct.constraints[2].kind, ConstraintKind::ForeignKey);
    EXPECT_EQ(ct.constraints[2].name->value, "fk");
    EXPECT_EQ(ct.constraints[2].ref_table.parts.back().value, "c");
    ASSERT_EQ(ct.constraints[2].ref_columns.size(), 2u);
    // Table options after the closing parenthesis are compared as one piece of text, not as a name
    // and a value.
    EXPECT_EQ(ct.options, "ENGINE=InnoDB");
}

// The word alone cannot decide what an entry is. In "check INT" a type follows and makes it a
// column, while "CHECK (check > 0)" is a constraint whose expression uses that column. The six
// entries must split into four columns and two constraints.
TEST(Parser, ColumnsNamedLikeConstraintKeywordsStayColumns) {
    Statement st = parse_one("CREATE TABLE t (check INT, fulltext TEXT, unique BOOL, constraint INT, "
                             "CHECK (check > 0), KEY k (fulltext))");
    const auto& ct = std::get<CreateTable>(st.node);
    ASSERT_EQ(ct.columns.size(), 4u);
    EXPECT_EQ(ct.columns[0].name.value, "check");
    EXPECT_EQ(ct.columns[3].name.value, "constraint");
    ASSERT_EQ(ct.constraints.size(), 2u);
    EXPECT_EQ(ct.constraints[0].kind, ConstraintKind::Check);
    EXPECT_EQ(ct.constraints[1].kind, ConstraintKind::Index);
}

TEST(Parser, DataTypesPrintCanonically) {
    struct Case {
        DialectKind dialect;
        const char* type;
        const char* printed;
    };
    // Built-in type names are printed in upper case with a space after each comma, except in
    // ClickHouse, where the written case stays. User-defined names such as shop.order_status keep
    // theirs too. Quotes around "char" survive, whereas [nvarchar] loses its brackets. In the
    // BigQuery case the closing ">>>" has to end three nested types and must not be taken as one
    // operator.
    const Case cases[] = {
        {DialectKind::MySql, "int(11) unsigned zerofill", "INT(11) UNSIGNED ZEROFILL"},
        {DialectKind::MySql, "double precision", "DOUBLE PRECISION"},
        {DialectKind::MySql, "enum('a','b''c')", "ENUM('a', 'b''c')"},
        {DialectKind::Postgres, "character varying(40)", "CHARACTER VARYING(40)"},
        {DialectKind::Postgres, "timestamp(3) with time zone", "TIMESTAMP(3) WITH TIME ZONE"},
        {DialectKind::Postgres, "text[]", "TEXT[]"},
        {DialectKind::Oracle, "VARCHAR2(20 byte)", "VARCHAR2(20 BYTE)"},
        {DialectKind::Oracle, "number(8,2)", "NUMBER(8, 2)"},
        {DialectKind::MsSql, "nvarchar(max)", "NVARCHAR(MAX)"},
        {DialectKind::ClickHouse, "Nullable(Decimal(10,2))", "Nullable(Decimal(10, 2))"},
        {DialectKind::ClickHouse, "Enum8('a' = 1, 'b' = -2)", "Enum8('a' = 1, 'b' = -2)"},
        {DialectKind::ClickHouse, "Tuple(a String, b Array(UInt8))", "Tuple(a String, b Array(UInt8))"},
        {DialectKind::BigQuery, "array<struct<a string, b array<int64>>>", "ARRAY<STRUCT<a STRING, b ARRAY<INT64>>>"},
        {DialectKind::Databricks, "map<string,int>", "MAP<STRING, INT>"},
        {DialectKind::DuckDb, "struct(a integer, b varchar)", "STRUCT(a INTEGER, b VARCHAR)"},
        {DialectKind::MsSql, "[nvarchar](50)", "NVARCHAR(50)"},
        {DialectKind::Postgres, "\"char\"", "\"char\""},
        {DialectKind::Postgres, "shop.order_status", "shop.order_status"},
        {DialectKind::Postgres, "public.\"Mood\"[]", "public.\"Mood\"[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // A type is not a statement by itself, so it is wrapped as the only column of a table; a
        // type read too short would leave words behind that fail or become options.
        Statement st = parse_one(std::string("CREATE TABLE t (c ") + c.type + ")", c.dialect);
        const auto& ct = std::get<CreateTable>(st.node);
        ASSERT_EQ(ct.columns.size(), 1u);
        EXPECT_EQ(to_sql(*ct.columns[0].type), c.printed);
    }
}

TEST(Parser, AlterTableAndCreateIndexGiveTheirParts) {
    Statement alter = parse_one("ALTER TABLE orders ADD COLUMN note TEXT NOT NULL, ADD CONSTRAINT fk FOREIGN KEY (c) "
                                "REFERENCES customers (id), ADD UNIQUE (email), ENGINE = InnoDB");
    const auto& at = std::get<AlterTable>(alter.node);
    ASSERT_EQ(at.operations.size(), 4u);
    EXPECT_EQ(at.operations[0].kind, AlterOpKind::AddColumn);
    EXPECT_EQ(at.operations[0].column.name.value, "note");
    EXPECT_EQ(at.operations[1].kind, AlterOpKind::AddConstraint);
    EXPECT_EQ(at.operations[1].constraint.kind, ConstraintKind::ForeignKey);
    EXPECT_EQ(at.operations[2].constraint.kind, ConstraintKind::Unique);
    // An operation without a form of its own is kept as text, which lets the whole ALTER TABLE
    // parse and print even though ENGINE is not modelled.
    EXPECT_EQ(at.operations[3].kind, AlterOpKind::Other);
    EXPECT_EQ(at.operations[3].text, "ENGINE = InnoDB");

    Statement index = parse_one("CREATE UNIQUE INDEX ix ON shop.t (email, lower(name) DESC)");
    const auto& ci = std::get<CreateIndex>(index.node);
    EXPECT_TRUE(ci.unique);
    EXPECT_EQ(to_sql(ci.table), "shop.t");
    ASSERT_EQ(ci.columns.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<Identifier>(ci.columns[0].expr.node));
    // The second key part is a call with a sort direction. DESC must not end up in the expression,
    // which is still a plain Function.
    EXPECT_TRUE(std::holds_alternative<Function>(ci.columns[1].expr.node));
    // The temporary statement lives until the end of this full expression, long enough to read the
    // flag without a local.
    EXPECT_FALSE(std::get<CreateIndex>(parse_one("CREATE INDEX i ON t (a)").node).unique);
}

TEST(Parser, SqlServerScriptsAddKeysWithCheckAndDefaultsForColumns) {
    Statement alter =
        parse_one("ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [FK_c] FOREIGN KEY([CustomerID]) "
                  "REFERENCES [dbo].[Customers] ([ID])",
                  DialectKind::MsSql);
    const auto& at = std::get<AlterTable>(alter.node);
    ASSERT_EQ(at.operations.size(), 1u);
    // WITH NOCHECK stands before ADD but is stored on the operation, whose constraint is otherwise
    // read as usual.
    EXPECT_EQ(at.operations[0].check_option, "WITH NOCHECK");
    EXPECT_EQ(at.operations[0].kind, AlterOpKind::AddConstraint);
    EXPECT_EQ(at.operations[0].constraint.kind, ConstraintKind::ForeignKey);
    // The script has no space between KEY and the parenthesis; the printer adds one, and the
    // brackets around names stay.
    EXPECT_EQ(to_sql(alter), "ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [FK_c] FOREIGN KEY ([CustomerID]) "
                             "REFERENCES [dbo].[Customers] ([ID])");

    // A default for a column is no column named DEFAULT.
    Statement add_default =
        parse_one("ALTER TABLE [dbo].[Customers] ADD DEFAULT (sysutcdatetime()) FOR [CreatedAt]", DialectKind::MsSql);
    const auto& ad = std::get<AlterTable>(add_default.node);
    ASSERT_EQ(ad.operations.size(), 1u);
    EXPECT_EQ(ad.operations[0].kind, AlterOpKind::Other);

    Statement set = parse_one("SET QUOTED_IDENTIFIER ON", DialectKind::MsSql);
    // This form has no "=" between name and value, so it is kept as SetKind::Other and must still
    // print back unchanged.
    EXPECT_EQ(std::get<Set>(set.node).kind, SetKind::Other);
    EXPECT_EQ(to_sql(set), "SET QUOTED_IDENTIFIER ON");
}

TEST(Parser, DialectsReadTheirOwnDefinitions) {
    // BigQuery quotes a whole path in one pair of backticks.
    Statement bq = parse_one("CREATE TABLE `proj-1.sales.orders` (id INT64)", DialectKind::BigQuery);
    const auto& name = std::get<CreateTable>(bq.node).name;
    // The single quoted token is split at its dots into three parts, and printing then quotes each
    // part separately. The hyphen in proj-1 does not split anything.
    ASSERT_EQ(name.parts.size(), 3u);
    EXPECT_EQ(name.parts[2].value, "orders");
    EXPECT_EQ(to_sql(bq), "CREATE TABLE `proj-1`.`sales`.`orders` (id INT64)");

    // ClickHouse prints defaults as CAST(value, 'Type').
    Statement ch = parse_one("CREATE TABLE t (a Decimal(18, 4) DEFAULT CAST(0, 'Decimal(18, 4)')) ENGINE = Memory",
                             DialectKind::ClickHouse);
    // The type inside CAST is a string literal here, so its text has to come back untouched,
    // including the comma and space in it.
    EXPECT_EQ(to_sql(ch), "CREATE TABLE t (a Decimal(18, 4) DEFAULT CAST(0, 'Decimal(18, 4)')) ENGINE = Memory");

    // An option must be a word: another dialect's nested type is no
    // column definition of MySQL.
    auto parsed = parse_sql(dialect_of(DialectKind::MySql), "CREATE TABLE t (a STRUCT<x INT64>)");
    ASSERT_FALSE(parsed);
    // STRUCT is accepted as an unknown type name, and the parse fails only at the "<" behind it,
    // which is the 25th character.
    EXPECT_EQ(parsed.error().message, "Expected: a column option, found: < at Line: 1, Column: 25");
}

// A condition printed and parsed again prints the same, which is what a
// check of a user's filter relies on.
TEST(Printer, ConditionsPrintCanonicallyAndStably) {
    struct Case {
        DialectKind dialect;
        const char* condition;
        const char* printed;
    };
    // Spacing and keyword case are normalised, but the written structure is not: parentheses stay
    // where they were and none are added, and || and && are not replaced by OR and AND. In "- -1"
    // the space must survive, since "--" would start a comment and swallow the rest of the line,
    // whereas "-+2" may be joined.
    const Case cases[] = {
        {DialectKind::MySql, "id=4711", "id = 4711"},
        {DialectKind::MySql, "created_at>='2024-01-01'and`x y`<>1", "created_at >= '2024-01-01' AND `x y` <> 1"},
        {DialectKind::MySql, "a in(1,2)or not b between 1 and 2", "a IN (1, 2) OR NOT b BETWEEN 1 AND 2"},
        {DialectKind::MySql, "(a or b) and c is not null", "(a OR b) AND c IS NOT NULL"},
        {DialectKind::MySql, "name like 'a%' escape '!'", "name LIKE 'a%' ESCAPE '!'"},
        {DialectKind::MySql, "x = 'it\\'s'", "x = 'it\\'s'"},
        {DialectKind::MySql, "a || b && c", "a || b && c"},
        {DialectKind::MySql, "d > now() - interval 1 day", "d > now() - INTERVAL 1 DAY"},
        {DialectKind::Postgres, "a = - -1 and b = -+2", "a = - -1 AND b = -+2"},
        {DialectKind::Sqlite, "a = - - b", "a = - -b"},
        {DialectKind::Sqlite, "\"a\" glob 'x*' and [b] is 1", "\"a\" GLOB 'x*' AND [b] IS 1"},
        {DialectKind::ClickHouse, "has(tags, 'x') and ts > toDateTime('2024-01-01')",
         "has(tags, 'x') AND ts > toDateTime('2024-01-01')"},
        {DialectKind::Postgres, "p->>'k' = 'v' and t::date = current_date",
         "p ->> 'k' = 'v' AND t::DATE = current_date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        Statement st = parse_one(std::string("SELECT * FROM t WHERE ") + c.condition, c.dialect);
        const auto& q = std::get<Query>(st.node);
        // The select part is dereferenced next, so a body of another kind has to end the test
        // first.
        ASSERT_EQ(q.body.kind, SetExprKind::Select);
        std::string printed = to_sql(*q.body.select->where);
        EXPECT_EQ(printed, c.printed);
        // Compares whole statements rather than the condition alone, so text that slipped out of
        // the WHERE clause into a later one would show up as well.
        Statement again = parse_one(std::string("SELECT * FROM t WHERE ") + printed, c.dialect);
        EXPECT_EQ(to_sql(again), to_sql(st));
    }
}

// Where a statement chose one of a few fixed words, the printed statement
// has the same ones, and reads back to a tree that prints the same.
TEST(Printer, KeywordChoicesPrintAsWritten) {
    struct Case {
        DialectKind dialect;
        const char* sql;
        const char* printed;
    };
    // Words that carry a choice are kept, such as KEY against PRIMARY KEY or STORED against
    // VIRTUAL. Words that only vary the spelling are settled on one form: "as (1)" becomes
    // GENERATED ALWAYS AS (1), FETCH NEXT becomes FETCH FIRST, and "fetch first row only" gets its
    // count of 1 written out.
    const Case cases[] = {
        {DialectKind::MySql, "create table t (a int key, b int unique key, c int unique, d int primary key)",
         "CREATE TABLE t (a INT KEY, b INT UNIQUE KEY, c INT UNIQUE, d INT PRIMARY KEY)"},
        {DialectKind::Sqlite, "create table t (a integer primary key desc, b integer primary key asc)",
         "CREATE TABLE t (a INTEGER PRIMARY KEY DESC, b INTEGER PRIMARY KEY ASC)"},
        {DialectKind::MySql, "create table t (a int as (1) stored, b int generated always as (2) virtual)",
         "CREATE TABLE t (a INT GENERATED ALWAYS AS (1) STORED, b INT GENERATED ALWAYS AS (2) VIRTUAL)"},
        {DialectKind::MySql,
         "create table t (a int generated by default as (1) stored, b int generated by default as (2))",
         "CREATE TABLE t (a INT GENERATED BY DEFAULT AS (1) STORED, b INT GENERATED BY DEFAULT AS (2))"},
        {DialectKind::Oracle, "select * from t order by a fetch first 5 percent rows only",
         "SELECT * FROM t ORDER BY a FETCH FIRST 5 PERCENT ROWS ONLY"},
        {DialectKind::Oracle, "select * from t order by a fetch next 2 rows with ties",
         "SELECT * FROM t ORDER BY a FETCH FIRST 2 ROWS WITH TIES"},
        {DialectKind::Postgres, "select * from t fetch first row only", "SELECT * FROM t FETCH FIRST 1 ROWS ONLY"},
        {DialectKind::MySql, "select not a, not(b) from t", "SELECT NOT a, NOT (b) FROM t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        Statement st = parse_one(c.sql, c.dialect);
        const std::string printed = to_sql(st);
        EXPECT_EQ(printed, c.printed);
        // The printed text must be a fixed point: parsing and printing it once more may not change
        // it, even where it differs from the input.
        EXPECT_EQ(to_sql(parse_one(printed, c.dialect)), printed);
    }
}

// The tree shows what makes a statement more than a plain read.
TEST(Parser, TreesShowWhatAReadCheckNeeds) {
    // The statements in this test are held in locals because the references taken below point into
    // them.
    Statement locked_st = parse_one("SELECT * FROM t FOR UPDATE NOWAIT");
    const auto& locked = std::get<Query>(locked_st.node);
    ASSERT_EQ(locked.locks.size(), 1u);
    EXPECT_EQ(locked.locks[0].wait, "NOWAIT");

    Statement into_st = parse_one("SELECT a INTO @x FROM t");
    const auto& into = std::get<Query>(into_st.node);
    // A SELECT that writes to a variable is still a Query, so only this field tells it from a
    // plain read.
    EXPECT_TRUE(into.body.select->into);

    Statement cte_st = parse_one("WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d", DialectKind::Postgres);
    const auto& cte = std::get<Query>(cte_st.node);
    // The outer statement is a SELECT, yet its CTE deletes rows. A check that looks only at the
    // outer body would miss it; the inner body's kind reveals it.
    EXPECT_EQ(cte.with->ctes[0].query->body.kind, SetExprKind::Statement);

    Statement explained_st = parse_one("EXPLAIN DELETE FROM t");
    const auto& explained = std::get<Explain>(explained_st.node);
    ASSERT_TRUE(explained.statement);
    // The statement under EXPLAIN is a full tree of its own, so a reader can look at what is being
    // explained.
    EXPECT_TRUE(std::holds_alternative<Delete>(explained.statement->node));
    Statement described_st = parse_one("DESCRIBE shop.t");
    const auto& described = std::get<Explain>(described_st.node);
    // DESCRIBE shares the Explain type but fills the table instead of the statement, so a null
    // statement is a normal state and has to be tested before use.
    EXPECT_FALSE(described.statement);
    EXPECT_EQ(to_sql(*described.table), "shop.t");

    struct ShowCase {
        const char* sql;
        ShowKind kind;
        DialectKind dialect;
    };
    // Modifiers such as FULL and GLOBAL do not change the kind. A SHOW without a kind of its own
    // becomes Other, while a lone name in Postgres is read as a variable.
    const ShowCase shows[] = {
        {"SHOW TABLES", ShowKind::Tables, DialectKind::MySql},
        {"SHOW FULL PROCESSLIST", ShowKind::ProcessList, DialectKind::MySql},
        {"SHOW CREATE TABLE t", ShowKind::Create, DialectKind::MySql},
        {"SHOW GLOBAL STATUS LIKE 'x%'", ShowKind::Status, DialectKind::MySql},
        {"SHOW CHARACTER SET", ShowKind::Charset, DialectKind::MySql},
        {"SHOW WARNINGS", ShowKind::Other, DialectKind::MySql},
        {"SHOW search_path", ShowKind::Variable, DialectKind::Postgres},
    };
    for (const auto& s : shows) {
        SCOPED_TRACE(s.sql);
        EXPECT_EQ(std::get<Show>(parse_one(s.sql, s.dialect).node).kind, s.kind);
    }
}

TEST(Parser, UnknownHeadsFailAndKnownOnesAreKeptAsText) {
    auto unknown = parse_sql(dialect_of(DialectKind::MySql), "FROBNICATE t");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "Expected: an SQL statement, found: FROBNICATE at Line: 1, Column: 1");

    Statement grant = parse_one("GRANT  SELECT ON db.* /* who */ TO 'app'@'%'");
    const auto& other = std::get<OtherStatement>(grant.node);
    EXPECT_EQ(other.head, "GRANT");
    // The text is put together again from tokens: the double space shrinks to one and the comment
    // is gone.
    EXPECT_EQ(other.text, "GRANT SELECT ON db.* TO 'app'@'%'");

    // The body holds semicolons of its own. The helper insists on one statement, so cutting the
    // text at any of those inside BEGIN and END would fail the test.
    Statement trigger = parse_one("CREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN SET NEW.a = 1; "
                                  "IF NEW.b THEN SET NEW.c = 2; END IF; END");
    EXPECT_EQ(std::get<OtherStatement>(trigger.node).head, "CREATE TRIGGER");
}

// What follows the format's name in a ClickHouse INSERT is data in that
// format, kept as written: it may hold anything SQL cannot tokenize.
TEST(Parser, ClickHouseInsertDataIsKeptAsWritten) {
    struct Case {
        std::string sql;
        std::string format;
        std::string data;
    };
    // Data starts after the single blank or line break behind the format's name, so the tab that
    // begins the TSV row is kept. At the end, white space and a closing semicolon are dropped:
    // "1,2\n; SELECT 1;" gives "1,2\n; SELECT 1". The unpaired quotes in the JSON, CSV and TSV
    // rows would be open literals if they were tokenized.
    const std::vector<Case> cases = {
        {"INSERT INTO t FORMAT JSONEachRow {\"a\": 1} {\"a\": \"it's; \\\"x\"}", "JSONEachRow",
         "{\"a\": 1} {\"a\": \"it's; \\\"x\"}"},
        {"INSERT INTO t (a, b) FORMAT CSV\n1,\"x\"\n2,'y\n", "CSV", "1,\"x\"\n2,'y"},
        {"INSERT INTO t FORMAT TSV\n\tleading tab`\n;\n", "TSV", "\tleading tab`"},
        {"INSERT INTO t FORMAT TabSeparated", "TabSeparated", ""},
        // The data runs to the end of the text: a semicolon inside it ends nothing.
        {"INSERT INTO t FORMAT CSV\n1,2\n; SELECT 1;", "CSV", "1,2\n; SELECT 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto st = parse_one(c.sql, DialectKind::ClickHouse);
        const auto* insert = std::get_if<Insert>(&st.node);
        ASSERT_TRUE(insert);
        ASSERT_TRUE(insert->format);
        EXPECT_EQ(insert->format->value, c.format);
        EXPECT_EQ(insert->data, c.data);
        // Raw data is no query or VALUES list, so source stays empty; a reader has to look at
        // format and data instead.
        EXPECT_FALSE(insert->source);
    }
    // An INSERT after another statement has its data too.
    auto two = parse_sql(dialect_of(DialectKind::ClickHouse), "SELECT 1;\nINSERT INTO t FORMAT CSV\n1,2\n");
    // Reading the text as a whole must not tokenize the data ahead of the INSERT that claims it,
    // even when another statement comes first.
    ASSERT_TRUE(two) << two.error().message;
    ASSERT_EQ(two->size(), 2u);
    ASSERT_TRUE(std::holds_alternative<Insert>((*two)[1].node));
    EXPECT_EQ(std::get<Insert>((*two)[1].node).data, "1,2");
    // Values rows are SQL and parse as such; other dialects have no FORMAT.
    auto values = parse_one("INSERT INTO t FORMAT Values (1, 'a'), (2, 'b')", DialectKind::ClickHouse);
    EXPECT_EQ(to_sql(values), "INSERT INTO t FORMAT Values (1, 'a'), (2, 'b')");
    EXPECT_FALSE(parse_sql(dialect_of(DialectKind::MySql), "INSERT INTO t FORMAT CSV\n1,2"));
}

TEST(Parser, ClickHouseOnClusterPrintsWhereItWasWritten) {
    // These texts are already in the printer's style, so input and output can be compared
    // directly. They differ in how the cluster is written (bare, in quotes, in backticks), and
    // each spelling has to come back.
    const std::vector<std::string> texts = {
        "CREATE TABLE db.t ON CLUSTER main (a Int32) ENGINE = MergeTree ORDER BY a",
        "CREATE TABLE db.t ON CLUSTER 'main' AS db.s ENGINE = Distributed(main, db, s)",
        "ALTER TABLE db.t ON CLUSTER `main` ADD COLUMN b String",
        "DELETE FROM db.t ON CLUSTER main WHERE a = 1",
        "INSERT INTO FUNCTION remote('h', db.t) SETTINGS async_insert = 1 VALUES (1)",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(to_sql(parse_one(text, DialectKind::ClickHouse)), text);
    }
    auto created = parse_one(texts[0], DialectKind::ClickHouse);
    EXPECT_EQ(std::get<CreateTable>(created.node).on_cluster, "main");
    // The column list follows the cluster name and must still be read as columns.
    EXPECT_EQ(std::get<CreateTable>(created.node).columns.size(), 1u);
}

} // namespace
} // namespace zeradeza_client::sql
