#include "db/catalog/server_info_reader.hpp"

#include "db/catalog/server_catalogue.hpp"
#include "db/connection/broker.hpp"

namespace zeradeza_client::db::catalog {

asio::awaitable<std::expected<ServerInfo, std::string>> fetch_server_info(OpenConn conn) {
    std::vector<FirstRowAnswer> answers;
    for (auto& sql : server_info_sql(conn.config.engine)) {
        auto read = Broker::fetch_first_row(conn, std::move(sql));
        auto answer = co_await std::move(read);
        // Nothing more is worth asking when the version statement failed.
        if (!answer && answers.empty()) co_return std::unexpected(std::move(answer.error()));
        answers.push_back(std::move(answer));
    }
    auto info = server_info_from_answers(conn.config, answers);
    // The pool's first session settled the reading before the connection
    // was registered.
    if (info) info->backslash_escapes = conn.quoting().backslashes() == Backslashes::Escape;
    co_return info;
}

} // namespace zeradeza_client::db::catalog
