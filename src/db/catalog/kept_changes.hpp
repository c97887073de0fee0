// What a tool's transaction leaves behind when it fails on a table whose
// engine cannot roll back (on MariaDB: MyISAM, Aria of either TRANSACTIONAL
// setting, MEMORY, CSV). Such a table keeps each row as it is written, so
// neither the ROLLBACK after a failure nor the failing statement itself
// undoes what reached it. Which tables those are, as the server's catalogue
// says; the rows they hold; and the words every tool's answer uses for what
// stayed, so that no answer says "rolled back" where the server kept rows.
//
// Whether anything stayed at all is the session's own word: the ROLLBACK's
// reply warns when it could not undo some changes (Transaction::rollback).
#pragma once

#include "db/connection/open_conn.hpp"
#include "db/connection/transaction.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::db::catalog {

// A table whose engine cannot undo its writes.
struct KeptTable {
    // As messages name it: the database and the table, each in backticks.
    std::string name;
    // As the catalogue names it (MyISAM, Aria, MEMORY, CSV).
    std::string engine;

    bool operator==(const KeptTable&) const = default;
};

// The statement that reads the engine of `table` in `database` and whether
// the server's own list of engines (INFORMATION_SCHEMA.ENGINES) gives it
// transactions; none on an engine whose tools' transactions undo every
// table (SQLite) or that the tools open no transaction on (ClickHouse).
std::optional<std::string> table_engine_sql(const Quoting& quoting, std::string_view database, std::string_view table);

// `table` of `database` when its engine cannot roll back; none when a
// rollback undoes its writes, on SQLite and ClickHouse (nothing is sent),
// and for an object the catalogue lists without an engine (a view), whose
// changes only the ROLLBACK's warning can tell of. Fails with the catalogue
// statement's error.
asio::awaitable<std::expected<std::optional<KeptTable>, std::string>>
fetch_kept_table(OpenConn conn, std::string database, std::string table);

// The rows `table_name` holds, counted inside `transaction`; none when the
// count fails (the words then say the rows stay without a number).
asio::awaitable<std::optional<std::uint64_t>> count_rows(Transaction& transaction, std::string table_name);

// Whether changes may have stayed after a rollback that `undone` tells of,
// on a table that `kept` says cannot roll back (or none): the server warned
// so, or its reply is lost and the table cannot roll back.
bool changes_stayed(Undone undone, const std::optional<KeptTable>& kept);

// `failure` followed by what stayed, as the sentences below give it; a
// failure without a closing full stop gets one first.
std::string with_kept(std::string_view failure, std::string_view kept);

// "Not rolled back: {name} uses the {engine} engine, which cannot roll
// back, so it kept the {rows} rows written into it before the failure." (one
// row in the singular; without a number when `rows` is none). With
// `deleted`, the rows a clearing DELETE removed are said to stay deleted.
std::string kept_rows_text(const KeptTable& table, std::optional<std::uint64_t> rows, std::uint64_t deleted = 0);

// "Not rolled back: {name} uses the {engine} engine, which cannot roll
// back, so it kept the changes of the {count} statements that ran", then
// the first few of `shown` after a colon when given, or a full stop.
std::string kept_statements_text(const KeptTable& table, std::uint64_t count,
                                 const std::vector<std::string>& shown = {});

// For a rollback the server warned about when no table the tool wrote is
// known to keep its changes (a view, a trigger's table): the server's own
// warning, and that changes written before the failure stay.
std::string kept_somewhere_text();

// The statements in one transaction on `table` of `database`, as
// Broker::apply_atomically runs them: the total rows affected, or the first
// failure's text after a rollback. Where the table cannot roll back and the
// server says changes stayed, the text ends with the rows the table kept,
// as its count before the first statement and after the failure tells.
asio::awaitable<std::expected<std::uint64_t, std::string>>
apply_to_table(OpenConn conn, std::string database, std::string table, std::vector<std::string> sql);

// The comment line a multi-statement preview of a change set on `table`
// opens with, before anything is applied.
std::string kept_preview_comment(const KeptTable& table);

} // namespace zeradeza_client::db::catalog
