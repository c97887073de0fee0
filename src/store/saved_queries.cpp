// Saved queries: named SQL texts in folders, optionally tied to the connection
// and database they were written against. The store checks nothing in them;
// names and texts may repeat or be empty.
#include "store/meta_store.hpp"
#include "store/sqlite_statement.hpp"

namespace zeradeza_client::store {

namespace {

// Stores named SQL texts in the saved_queries table and reads them back, each operation being one
// statement on a connection lent by run_on_connection. Whether save_query inserts or updates
// depends only on its optional id, and the database sets updated_at in both cases. Listing passes
// each row to read_saved_query, which reads by position and so depends on the column order of the
// SELECT in saved_queries().
[[nodiscard]] StoreResult<SavedQuery> read_saved_query(const SqliteStatement& row) {
    SavedQuery query;
    auto id = row.integer(0);
    if (!id) return std::unexpected(id.error());
    query.id = *id;
    auto texts = row.texts(
        1, {&query.name, &query.folder, &query.sql, &query.updated_at, &query.connection_id, &query.database});
    if (!texts) return std::unexpected(texts.error());
    return query;
}

} // namespace

asio::awaitable<StoreResult<std::int64_t>> MetaStore::save_query(std::optional<std::int64_t> id, std::string name,
                                                                 std::string folder, std::string sql,
                                                                 std::string connection_id, std::string database) {
    return run_on_connection([id, name = std::move(name), folder = std::move(folder), sql = std::move(sql),
                              connection_id = std::move(connection_id),
                              database = std::move(database)](sqlite3* db) -> StoreResult<std::int64_t> {
        // The id takes ?1 in the UPDATE, which moves the five texts up by one compared with the
        // INSERT. Only the UPDATE names updated_at, since a column default applies to inserted
        // rows alone.
        auto statement = SqliteStatement::prepare(
            db, id ? "UPDATE saved_queries SET name=?2, folder=?3, sql=?4, connection_id=?5, database=?6, "
                     "updated_at=datetime('now') WHERE id=?1"
                   : "INSERT INTO saved_queries (name, folder, sql, connection_id, database) VALUES (?1, "
                     "?2, ?3, ?4, ?5)");
        if (!statement) return std::unexpected(statement.error());
        // With id 7, the 7 goes to ?1 and name to database fill ?2 to ?6; without an id they fill
        // ?1 to ?5. The order of the list in the loop must match both SQL texts.
        const int first_text = id ? 2 : 1;
        if (id) statement->bind(1, *id);
        int index = first_text;
        for (const std::string* text : {&name, &folder, &sql, &connection_id, &database}) {
            statement->bind(index++, std::string_view(*text));
        }
        // Has to be checked before the id is answered: after a failed insert,
        // sqlite3_last_insert_rowid would still give the id of an earlier one. SQLite keeps that
        // value per connection, so it is asked of the same db that ran the insert.
        if (auto done = statement->run(); !done) return std::unexpected(done.error());
        // An update answers the id it was given, whether or not a row had it.
        return id ? *id : sqlite3_last_insert_rowid(db);
    });
}

asio::awaitable<StoreResult<std::vector<SavedQuery>>> MetaStore::saved_queries() {
    return run_on_connection([](sqlite3* db) -> StoreResult<std::vector<SavedQuery>> {
        // Queries with an empty folder come first, as an empty text sorts before any other.
        auto statement = SqliteStatement::prepare(db, "SELECT id, name, folder, sql, updated_at, "
                                                      "connection_id, database FROM saved_queries ORDER BY "
                                                      "folder, name");
        if (!statement) return std::unexpected(statement.error());
        return read_rows(*statement, read_saved_query);
    });
}

asio::awaitable<StoreResult<void>> MetaStore::delete_saved_query(std::int64_t id) {
    return run_on_connection([id](sqlite3* db) -> StoreResult<void> {
        // Deleting an id that no row has changes nothing and is not an error in SQLite.
        auto statement = SqliteStatement::prepare(db, "DELETE FROM saved_queries WHERE id=?1");
        if (!statement) return std::unexpected(statement.error());
        statement->bind(1, id);
        return statement->run();
    });
}

} // namespace zeradeza_client::store
