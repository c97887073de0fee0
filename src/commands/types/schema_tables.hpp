// Wire description of the schema records: what the catalogue commands answer
// and the connection commands return as the server's identity.
#pragma once

#include "db/catalog/column_info.hpp"
#include "db/catalog/er_model.hpp"
#include "db/catalog/foreign_key.hpp"
#include "db/catalog/schema_object.hpp"
#include "db/catalog/server_info.hpp"
#include "wire/type_table.hpp"

#include <string_view>
#include <tuple>

namespace zeradeza_client::wire {

// Ties the catalogue's records to their wire form: columns, foreign keys, navigator nodes, server
// state and the ER diagram. Small records come before the larger ones that contain them, ending
// with the whole diagram model. The page and DDL import tables include this header because their
// records contain some of these. Every field is REQUIRED, including those documented as absent in
// some cases, so that flag says nothing about null values.
template <> struct RecordTable<db::catalog::ColumnInfo> {
    using R = db::catalog::ColumnInfo;
    static constexpr std::string_view name = "ColumnInfo";
    static constexpr std::string_view type_path = "zeradeza_client::db::catalog::ColumnInfo";
    static constexpr std::string_view doc =
        "one column definition, as the table designer and the metadata panel show it.";
    // The wire name default differs from the member name because default is a C++ keyword and
    // cannot name a member. The string is what the other side reads, so the two must not be made
    // to match.
    static constexpr auto fields = std::tuple{
        field(&R::name, "name", REQUIRED, ""),
        field(&R::data_type, "data_type", REQUIRED, ""),
        field(&R::nullable, "nullable", REQUIRED, ""),
        field(&R::key, "key", REQUIRED, ""),
        field(&R::default_value, "default", REQUIRED, ""),
        field(&R::extra, "extra", REQUIRED, ""),
    };
};

template <> struct RecordTable<db::catalog::ForeignKey> {
    using R = db::catalog::ForeignKey;
    static constexpr std::string_view name = "ForeignKey";
    static constexpr std::string_view type_path = "zeradeza_client::db::catalog::ForeignKey";
    static constexpr std::string_view doc =
        "one foreign-key relationship of a single table, one record per referencing column.";
    // A key over several columns spreads across records: (a, b) referencing t (x, y) gives one
    // record for a to x and another for b to y. No constraint name is carried, so two records with
    // the same ref_table may be one composite key or two separate keys, and these fields alone
    // cannot tell which.
    static constexpr auto fields = std::tuple{
        field(&R::column, "column", REQUIRED, ""),
        field(&R::ref_table, "ref_table", REQUIRED, ""),
        field(&R::ref_column, "ref_column", REQUIRED, ""),
    };
};

template <> struct RecordTable<db::catalog::FkEdge> {
    using R = db::catalog::FkEdge;
    static constexpr std::string_view name = "FkEdge";
    static constexpr std::string_view type_path = "zeradeza_client::db::catalog::FkEdge";
    static constexpr std::string_view doc =
        "one database-wide foreign-key edge for the ER diagram, one record per referencing column.";
    // Edges cover a whole database, so each one also names its own table, which ForeignKey leaves
    // out because it describes a single known table. As there, a composite key gives several
    // edges, and counting edges is not the same as counting constraints.
    static constexpr auto fields = std::tuple{
        field(&R::table, "table", REQUIRED, ""),
        field(&R::column, "column", REQUIRED, ""),
        field(&R::ref_table, "ref_table", REQUIRED, ""),
        field(&R::ref_column, "ref_column", REQUIRED, ""),
    };
};

template <> struct RecordTable<db::catalog::SchemaObject> {
    using R = db::catalog::SchemaObject;
    static constexpr std::string_view name = "SchemaObject";
    static constexpr std::string_view type_path = "zeradeza_client::db::catalog::SchemaObject";
    static constexpr std::string_view doc = "one node of the object navigator.";
    // kind is plain text limited by convention to the two values in its doc, with no enumeration
    // table behind it. An absent row_estimate means that the engine gives none and should not be
    // read as an empty table.
    static constexpr auto fields = std::tuple{
        field(&R::name, "name", REQUIRED, ""),
        field(&R::kind, "kind", REQUIRED, "\"table\" or \"view\""),
        field(&R::row_estimate, "row_estimate", REQUIRED,
              "estimated row count from the server's catalogue; absent for SQLite"),
    };
};

template <> struct RecordTable<db::catalog::TableMeta> {
    using R = db::catalog::TableMeta;
    static constexpr std::string_view name = "TableMeta";
    static constexpr std::string_view type_path = "zeradeza_client::db::catalog::TableMeta";
    static constexpr std::string_view doc = "the rich metadata of one object for the object information panel.";
    // The entries stand two to a line and are ordered across, not down: name, kind, engine,
    // row_estimate, columns, ddl.
    static constexpr auto fields = std::tuple{
        field(&R::name, "name", REQUIRED, ""),       field(&R::kind, "kind", REQUIRED, ""),
        field(&R::engine, "engine", REQUIRED, ""),   field(&R::row_estimate, "row_estimate", REQUIRED, ""),
        field(&R::columns, "columns", REQUIRED, ""), field(&R::ddl, "ddl", REQUIRED, ""),
    };
};

template <> struct RecordTable<db::catalog::KeyVal> {
    using R = db::catalog::KeyVal;
    static constexpr std::string_view name = "KeyVal";
    static constexpr std::string_view type_path = "zeradeza_client::db::catalog::KeyVal";
    static constexpr std::string_view doc =
        "one name and value pair of the server's status counters or configuration variables.";
    // One shape serves both counters and settings, so a pair does not say which of the two it is;
    // that follows from the list of ServerVars that holds it.
    static constexpr auto fields = std::tuple{
        field(&R::name, "name", REQUIRED, ""),
        field(&R::value, "value", REQUIRED, ""),
    };
};

template <> struct RecordTable<db::catalog::ServerVars> {
    using R = db::catalog::ServerVars;
    static constexpr std::string_view name = "ServerVars";
    static constexpr std::string_view type_path = "zeradeza_client::db::catalog::ServerVars";
    static constexpr std::string_view doc = "the server's status counters and configuration variables.";
    // The two lists stay separate because a counter and a variable may share a name, and merging
    // them would leave such pairs indistinguishable.
    static constexpr auto fields = std::tuple{
        field(&R::status, "status", REQUIRED, ""),
        field(&R::variables, "variables", REQUIRED, ""),
    };
};

template <> struct RecordTable<db::catalog::ServerInfo> {
    using R = db::catalog::ServerInfo;
    static constexpr std::string_view name = "ServerInfo";
    static constexpr std::string_view type_path = "zeradeza_client::db::catalog::ServerInfo";
    static constexpr std::string_view doc =
        "the server's identity, shown in the status bar and as the success answer of a connection test.";
    // encrypted and local have to be read together. A SQLite file gives encrypted false and local
    // true, which calls for no warning, while a remote server with both false does.
    // backslash_escapes decides where a script is split: if a quoted string has a backslash just
    // before a quote, that quote stays part of the text when the flag is true, and a semicolon
    // after it does not end the statement. When the flag is false, the quote closes the string and
    // the semicolon ends the statement.
    static constexpr auto fields = std::tuple{
        field(&R::version, "version", REQUIRED, ""),
        field(&R::current_database, "current_database", REQUIRED, ""),
        field(&R::encrypted, "encrypted", REQUIRED,
              "whether this connection is TLS-encrypted: on the MySQL-protocol engines as the server reports it for "
              "this session, not assumed from the connection settings; on ClickHouse the connection's own TLS "
              "setting, which also chooses the encrypted transport; false for SQLite, which is a local file with no "
              "transport at all"),
        field(&R::local, "local", REQUIRED,
              "true when there is no network transport to protect (a SQLite file, or a loopback host), so that a "
              "missing cipher is no risk worth a warning"),
        field(&R::backslash_escapes, "backslash_escapes", REQUIRED,
              "whether this connection's sessions read a backslash inside a quoted string as an escape: false on "
              "SQLite and on a MySQL-protocol server whose sql_mode holds NO_BACKSLASH_ESCAPES, true on ClickHouse; "
              "the statements of a script end where this reading ends them"),
    };
};

template <> struct RecordTable<db::catalog::ErColumn> {
    using R = db::catalog::ErColumn;
    static constexpr std::string_view name = "ErColumn";
    static constexpr std::string_view type_path = "zeradeza_client::db::catalog::ErColumn";
    static constexpr std::string_view doc = "one column as the ER diagram draws it: enough to render a row and to "
                                            "judge a relationship, and nothing the diagram does not show.";
    // pk is set on every column of a composite primary key, so it does not show that the column's
    // values are unique by themselves. unique covers single-column indexes only, because a column
    // in a two-column index can still repeat. For example, if orders.user_id references users and
    // is unique, each user has at most one order and the link is one-to-one; otherwise it is
    // one-to-many.
    static constexpr auto fields = std::tuple{
        field(&R::name, "name", REQUIRED, ""),
        field(&R::data_type, "data_type", REQUIRED, ""),
        field(&R::nullable, "nullable", REQUIRED, ""),
        field(&R::pk, "pk", REQUIRED,
              "the column is part of the primary key; on ClickHouse, part of the table's primary key as its "
              "catalogue reports it, which is the sorting key unless the table declares a shorter primary key"),
        field(&R::unique, "unique", REQUIRED,
              "the column is covered by a single-column unique index. This decides whether a foreign key is "
              "one-to-one rather than one-to-many, so it is the real answer from the schema and never a guess from "
              "the name"),
    };
};

template <> struct RecordTable<db::catalog::ErTable> {
    using R = db::catalog::ErTable;
    static constexpr std::string_view name = "ErTable";
    static constexpr std::string_view type_path = "zeradeza_client::db::catalog::ErTable";
    static constexpr std::string_view doc = "";
    // Relationships are not part of a table's record. They sit beside the tables in ErModel, so a
    // link between two tables is stated once rather than at both ends.
    static constexpr auto fields = std::tuple{
        field(&R::name, "name", REQUIRED, ""),
        field(&R::columns, "columns", REQUIRED, ""),
    };
};

template <> struct RecordTable<db::catalog::ErModel> {
    using R = db::catalog::ErModel;
    static constexpr std::string_view name = "ErModel";
    static constexpr std::string_view type_path = "zeradeza_client::db::catalog::ErModel";
    static constexpr std::string_view doc = "everything the ER diagram needs for one database.";
    // Edges point to tables by name, so a reader matches an edge's table and ref_table against the
    // name of an ErTable, and its column names against that table's columns. A table without
    // foreign keys has no edge of its own, so build the diagram's boxes from tables and not from
    // the ends of the edges.
    static constexpr auto fields = std::tuple{
        field(&R::tables, "tables", REQUIRED, ""),
        field(&R::edges, "edges", REQUIRED,
              "declared foreign keys only. Relationships inferred from naming are the web interface's to propose and "
              "label as such; they never enter this list, where they would be indistinguishable from a constraint the "
              "server enforces"),
    };
};

} // namespace zeradeza_client::wire
