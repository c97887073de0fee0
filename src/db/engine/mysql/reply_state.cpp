// Reading the session trackers' items and the info text of an OK reply.
#include "db/engine/mysql/reply_state.hpp"

#include "support/ascii_case.hpp"

#include <mysql.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <vector>

namespace zeradeza_client::db::mysql {

namespace {

// The state's eight places: the transaction, then reads of non-transactional
// and transactional tables, writes to each, an unsafe statement, a result
// set sent and tables locked; "_" where not so.
constexpr std::size_t STATE_LENGTH = 8;
constexpr std::size_t NON_TRANSACTIONAL_WRITE = 3;
constexpr std::size_t TRANSACTIONAL_WRITE = 4;

} // namespace

std::optional<TransactionWrites> reported_transaction_writes(MYSQL* mysql) {
    const char* data = nullptr;
    std::size_t length = 0;
    if (mysql_session_track_get_first(mysql, SESSION_TRACK_TRANSACTION_STATE, &data, &length) != 0) return std::nullopt;
    if (data == nullptr || length != STATE_LENGTH) return std::nullopt;
    return TransactionWrites{data[TRANSACTIONAL_WRITE] == 'W', data[NON_TRANSACTIONAL_WRITE] == 'w'};
}

bool reports_variable_set(MYSQL* mysql, std::string_view variable) {
    const char* data = nullptr;
    std::size_t length = 0;
    // Names and values take turns.
    bool is_name = true;
    for (int found = mysql_session_track_get_first(mysql, SESSION_TRACK_SYSTEM_VARIABLES, &data, &length); found == 0;
         found = mysql_session_track_get_next(mysql, SESSION_TRACK_SYSTEM_VARIABLES, &data, &length)) {
        if (is_name && data != nullptr && support::ascii_iequals(std::string_view(data, length), variable)) return true;
        is_name = !is_name;
    }
    return false;
}

bool reports_transaction_characteristics(MYSQL* mysql) {
    const char* data = nullptr;
    std::size_t length = 0;
    // The server reports an empty text once the characteristics it reported
    // were used up by a transaction.
    for (int found = mysql_session_track_get_first(mysql, SESSION_TRACK_TRANSACTION_CHARACTERISTICS, &data, &length);
         found == 0;
         found = mysql_session_track_get_next(mysql, SESSION_TRACK_TRANSACTION_CHARACTERISTICS, &data, &length))
        if (length != 0) return true;
    return false;
}

std::optional<std::uint64_t> rows_matched(const char* info) {
    if (info == nullptr) return std::nullopt;
    const std::string_view text(info);
    std::vector<std::uint64_t> counts;
    for (std::size_t i = 0; i < text.size();) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        std::uint64_t count = 0;
        auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), count);
        if (error != std::errc()) return std::nullopt;
        counts.push_back(count);
        i = static_cast<std::size_t>(end - text.data());
    }
    if (counts.size() != 3) return std::nullopt;
    return counts.front();
}

} // namespace zeradeza_client::db::mysql
