// How a table that a data tool creates on a MySQL-protocol server stores its
// text. Without a character set of its own it takes the target database's
// default, which may be one (latin1, say) that cannot hold the text being
// copied, and the copy then fails halfway. A table copied within the family
// keeps the source's character sets and collations; text from another
// engine is Unicode compared by its bytes, as SQLite and ClickHouse compare it.
#pragma once

#include "db/connection/open_conn.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::db::catalog {

// A character set and one of its collations; an empty collation stands for
// the character set's default on the server.
struct TextEncoding {
    std::string charset;
    std::string collation;

    bool operator==(const TextEncoding&) const = default;
};

struct TextStorage {
    // The table's default, for every text column not listed below.
    TextEncoding table;
    // The text columns whose encoding differs from the table's, by name.
    std::map<std::string, TextEncoding> columns;

    bool operator==(const TextStorage&) const = default;
};

// " CHARACTER SET x COLLATE y" for a column listed in `storage`, written
// after its type; nothing for any other column.
std::string column_encoding_clause(const TextStorage& storage, std::string_view column);

// " DEFAULT CHARSET=x COLLATE=y", written after the column list.
std::string table_encoding_options(const TextStorage& storage);

// The encodings a target is asked for when the text comes from another
// engine, best first: Unicode that compares bytes and keeps trailing blanks
// apart, then the nearest the server has.
std::vector<TextEncoding> unicode_by_bytes();

// Which encodings one target server was found to have, so a copy of many
// tables asks about each only once. Belongs to one target connection.
struct EncodingProbes {
    std::map<std::string, bool> known;
};

// The first of `wanted` that the target has, else the character set of the
// first alone, else utf8mb4 with the server's default collation. A name
// that is not a plain identifier (letters, digits, underscores), which a
// catalogue never gives, counts as missing and never reaches SQL.
asio::awaitable<TextEncoding> available_encoding(OpenConn target, std::vector<TextEncoding> wanted,
                                                 EncodingProbes* probes);

// How `table` of `source_db` is to store its text when it is created on
// `target`; none when the target is not a MySQL-protocol server. Fails only
// when the source's catalogue cannot be read.
asio::awaitable<std::expected<std::optional<TextStorage>, std::string>>
created_text_storage(OpenConn source, std::string source_db, std::string table, OpenConn target,
                     EncodingProbes* probes);

} // namespace zeradeza_client::db::catalog
