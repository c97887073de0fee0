// The floor the MariaDB benchmarks measure against: a statement read with
// bare Connector/C (text protocol, every cell copied into a string).
#pragma once

#include "model/conn_config.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct st_mysql;

namespace zc_test {

using BareRows = std::vector<std::vector<std::optional<std::string>>>;

enum class BareSession {
    // TCP only.
    Plain,
    // As the broker opens one: TCP, utf8mb4 and TLS when the server offers it.
    LikeBroker,
};

// A bare session to the record's server, closed when the value goes.
class BareMysql {
public:
    BareMysql(const zeradeza_client::model::ConnConfig& record, BareSession kind);
    BareMysql(const BareMysql&) = delete;
    BareMysql& operator=(const BareMysql&) = delete;
    ~BareMysql();

    // The connect error, or nothing when the session is open.
    const std::optional<std::string>& error() const { return m_error; }

    // Every row of `sql`; empty when it fails.
    BareRows rows(std::string_view sql);

private:
    st_mysql* m_mysql;
    std::optional<std::string> m_error;
};

} // namespace zc_test
