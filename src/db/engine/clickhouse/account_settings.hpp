// Which per-request settings a ClickHouse account lets the program name.
// Sites hand their analysts accounts whose profile has readonly = 1, which
// refuses a request that names any setting at all, or readonly = 2, which
// refuses only readonly itself; newer servers can also hold one setting
// constant, or between bounds, for an account. A request that names a
// refused setting fails whole, so the program learns once, at connect, with
// a read that names nothing, what the account accepts, and names nothing
// else; what a refused setting would have done is kept on the client side.
#pragma once

#include "model/query_rows.hpp"

#include <string_view>

namespace zeradeza_client::db::clickhouse {

struct AccountSettings {
    // output_format_json_quote_denormals: infinities and NaN come as text,
    // apart from NULL. Without it a non-finite float arrives as null.
    bool quote_denormals = true;
    // max_execution_time: the connection's statement timeout.
    bool execution_time = true;
    // max_result_rows with result_overflow_mode = break: the row cap.
    bool result_rows = true;
    // readonly = 2: the server's wall behind a read-only connection. An
    // account that refuses it is read-only by its own profile.
    bool readonly = true;

    // An account about which nothing is known: nothing is named for it.
    static AccountSettings none() { return {false, false, false, false}; }

    bool operator==(const AccountSettings&) const = default;
};

// The read that learns them: the rows of system.settings for those
// settings, with every column the server has, since the columns that tell
// a setting's constraints came after the servers that lack them.
std::string_view account_settings_sql();

// What the rows of that read say. The profile's readonly level decides
// first: 0 accepts every setting, 2 every one but readonly, 1 none. Then a
// setting the server marks as read-only for the account (the column
// "readonly" of newer servers) is refused, and so is a number setting with
// a lower or upper bound ("min", "max"), since the value a request would
// name may fall outside it. A setting without a row is refused.
AccountSettings account_settings_from(const model::QueryRows& rows);

} // namespace zeradeza_client::db::clickhouse
