/*
 * Opens one Connector/C session in the constructor and reads whole statements through it into
 * strings. A failed connect is kept as error text rather than thrown, so error() should be checked
 * before rows() is called. The object owns the handle and closes it even when the connect failed.
 */
#include "zc_test/bare_mysql.hpp"

#include <mysql.h>

namespace zc_test {

BareMysql::BareMysql(const zeradeza_client::model::ConnConfig& record, BareSession kind)
    : m_mysql(mysql_init(nullptr)) {
    unsigned protocol = MYSQL_PROTOCOL_TCP;
    // Options have to be set before the connect. Without this one, the host localhost would go
    // through a Unix socket.
    mysql_options(m_mysql, MYSQL_OPT_PROTOCOL, &protocol);
    if (kind == BareSession::LikeBroker) {
        mysql_options(m_mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        mysql_ssl_set(m_mysql, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    if (!mysql_real_connect(m_mysql, record.host.c_str(), record.username.c_str(), record.password.c_str(), nullptr,
                            record.port, nullptr, 0))
        m_error = mysql_error(m_mysql);
}

BareMysql::~BareMysql() {
    mysql_close(m_mysql);
}

BareRows BareMysql::rows(std::string_view sql) {
    BareRows rows;
    if (mysql_real_query(m_mysql, sql.data(), sql.size()) != 0) return rows;
    MYSQL_RES* result = mysql_use_result(m_mysql);
    if (result == nullptr) return rows;
    const unsigned columns = mysql_num_fields(result);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        // The lengths belong to the row just fetched. Cells may hold zero bytes, so their end
        // can't be found by a terminator.
        auto* lengths = mysql_fetch_lengths(result);
        auto& out = rows.emplace_back();
        out.reserve(columns);
        for (unsigned i = 0; i < columns; ++i) {
            if (row[i] == nullptr) {
                // SQL NULL becomes an empty optional, distinct from an empty string.
                out.emplace_back();
            } else {
                out.emplace_back(std::string(row[i], lengths[i]));
            }
        }
    }
    mysql_free_result(result);
    return rows;
}

} // namespace zc_test
