/*
 * Works out which character sets and collations a table created on a MySQL-protocol target should
 * declare, and writes them as SQL clauses. created_text_storage reads the source's collations, or
 * takes Unicode defaults when the source is another kind of engine, and passes each wish to
 * available_encoding, which probes the target until one is accepted. Probe results are kept in the
 * caller's EncodingProbes, so a repeated encoding costs no further statement. The clause builders
 * then write the chosen names unquoted.
 */
#include "db/catalog/text_storage.hpp"

#include "db/connection/broker.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/co_try.hpp"

namespace zeradeza_client::db::catalog {
namespace {

// Character set and collation names go into the SQL bare, so only names
// made of identifier characters are ever written.
bool plain_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// An empty collation is allowed and means the character set's default; an empty character set is
// not.
bool plain_encoding(const TextEncoding& encoding) {
    return plain_name(encoding.charset) && (encoding.collation.empty() || plain_name(encoding.collation));
}

// Every collation's name begins with its character set's name, and no
// character set's name holds an underscore ("binary" is both).
std::string charset_of(std::string_view collation) {
    // "latin1_swedish_ci" gives "latin1"; without an underscore find returns npos and the whole
    // name is kept, as for "binary".
    return std::string(collation.substr(0, collation.find('_')));
}

// `probes` must not be null and must outlive the coroutine. Its keys do not name the server, so
// one EncodingProbes may serve one target only.
asio::awaitable<bool> has_encoding(OpenConn target, TextEncoding encoding, EncodingProbes* probes) {
    if (!plain_encoding(encoding)) co_return false;
    // A plain name holds no space, so the key cannot be read two ways; "utf8mb4 " with nothing
    // after it is the character set alone.
    const auto key = encoding.charset + " " + encoding.collation;
    if (auto known = probes->known.find(key); known != probes->known.end()) co_return known->second;
    // Refused with an unknown character set or collation, or with one that
    // does not belong to the character set.
    std::string sql = "SELECT CONVERT('' USING " + encoding.charset + ")";
    if (!encoding.collation.empty()) sql += " COLLATE " + encoding.collation;
    auto probing = Broker::fetch(std::move(target), std::move(sql));
    auto answer = co_await std::move(probing);
    probes->known[key] = answer.has_value();
    co_return answer.has_value();
}

} // namespace

// Empty for a column without an entry, which then takes the table's default. The leading space
// lets the clause follow the column's type directly.
std::string column_encoding_clause(const TextStorage& storage, std::string_view column) {
    auto found = storage.columns.find(std::string(column));
    if (found == storage.columns.end()) return {};
    std::string clause = " CHARACTER SET " + found->second.charset;
    if (!found->second.collation.empty()) clause += " COLLATE " + found->second.collation;
    return clause;
}

// The names go in unchecked: created_text_storage stores only encodings that passed has_encoding
// or the fixed utf8mb4, and a TextStorage built elsewhere must keep to that.
std::string table_encoding_options(const TextStorage& storage) {
    std::string options = " DEFAULT CHARSET=" + storage.table.charset;
    if (!storage.table.collation.empty()) options += " COLLATE=" + storage.table.collation;
    return options;
}

std::vector<TextEncoding> unicode_by_bytes() {
    // MariaDB's binary collation that keeps trailing blanks significant,
    // MySQL 8's, and the binary one every server has.
    return {{"utf8mb4", "utf8mb4_nopad_bin"}, {"utf8mb4", "utf8mb4_0900_bin"}, {"utf8mb4", "utf8mb4_bin"}};
}

// `wanted` is in order of preference and the first accepted entry wins. If all are refused, the
// first entry's character set is tried without a collation, then plain utf8mb4 is returned without
// a probe.
asio::awaitable<TextEncoding> available_encoding(OpenConn target, std::vector<TextEncoding> wanted,
                                                 EncodingProbes* probes) {
    for (const auto& encoding : wanted) {
        auto probing = has_encoding(target, encoding, probes);
        if (co_await std::move(probing)) co_return encoding;
    }
    if (!wanted.empty()) {
        TextEncoding alone{.charset = wanted.front().charset, .collation = {}};
        auto probing = has_encoding(target, alone, probes);
        if (co_await std::move(probing)) co_return alone;
    }
    co_return TextEncoding{.charset = "utf8mb4", .collation = {}};
}

asio::awaitable<std::expected<std::optional<TextStorage>, std::string>>
created_text_storage(OpenConn source, std::string source_db, std::string table, OpenConn target,
                     EncodingProbes* probes) {
    // No value means the target takes no such clauses, which is different from an error.
    if (!model::is_mysql_wire(target.config.engine)) co_return std::nullopt;
    TextStorage storage;
    // Such a source has no MySQL collations to carry over, so only the table default is set and
    // `columns` stays empty.
    if (!model::is_mysql_wire(source.config.engine)) {
        auto choosing = available_encoding(target, unicode_by_bytes(), probes);
        storage.table = co_await std::move(choosing);
        co_return storage;
    }
    const Quoting quoting = source.quoting();
    const auto where =
        " WHERE TABLE_SCHEMA = " + sql_literal(quoting, source_db) + " AND TABLE_NAME = " + sql_literal(quoting, table);
    ZC_CO_TRY(table_row, Broker::fetch(source, "SELECT TABLE_COLLATION FROM INFORMATION_SCHEMA.TABLES" + where));
    // Columns without a collation, such as numbers and dates, are filtered out because they take
    // no character set clause.
    ZC_CO_TRY(column_rows, Broker::fetch(source, "SELECT COLUMN_NAME, CHARACTER_SET_NAME, COLLATION_NAME FROM "
                                                 "INFORMATION_SCHEMA.COLUMNS" +
                                                     where + " AND COLLATION_NAME IS NOT NULL"));

    // No row for the table gives an empty name, which leads to the Unicode defaults below.
    const auto table_collation = table_row->rows.empty() ? std::string() : db::cell_text(table_row->rows.front(), 0);
    auto choosing = available_encoding(target,
                                       table_collation.empty()
                                           ? unicode_by_bytes()
                                           : std::vector<TextEncoding>{{charset_of(table_collation), table_collation}},
                                       probes);
    storage.table = co_await std::move(choosing);
    for (const auto& row : column_rows->rows) {
        const auto collation = db::cell_text(row, 2);
        // A column with the table's own collation needs no clause, as it inherits whatever was
        // chosen for the table.
        if (collation == table_collation) continue;
        auto choosing_column =
            available_encoding(target, {{.charset = db::cell_text(row, 1), .collation = collation}}, probes);
        auto encoding = co_await std::move(choosing_column);
        // Compared again after the fallbacks: if the target refuses both utf8mb4_0900_ai_ci for
        // the table and utf8mb4_0900_as_cs for the column, each becomes bare utf8mb4 and the
        // column needs no entry.
        if (encoding != storage.table) storage.columns[db::cell_text(row, 0)] = std::move(encoding);
    }
    co_return storage;
}

} // namespace zeradeza_client::db::catalog
