// How every session of one MySQL-protocol pool reads a backslash inside a
// string literal, so that SQL built for the open connection reads the same
// on whichever of its sessions runs it.
//
// A server's sql_mode may hold NO_BACKSLASH_ESCAPES for everyone, or not for
// one account that its administrator serves through init_connect. Sessions
// of one pool can then disagree: a session reset after a script
// (COM_RESET_CONNECTION) returns to the server's global mode without running
// init_connect again. So the first session of a pool to finish its set-up
// settles the rule, from the server status flag the server sends with every
// reply, and every later session, new or reset, is brought into line with it
// before anyone uses it (MySqlSession's set-up). A mode that the
// administrator changes while the connection is open applies from the next
// connect.
#pragma once

#include "db/sql_quote.hpp"

#include <atomic>
#include <cstdint>
#include <optional>

namespace zeradeza_client::db::mysql {

class SharedBackslashes {
public:
    // The settled rule; nothing until a session has finished its set-up.
    std::optional<Backslashes> settled() const;
    // The settled rule, which `observed` settles when no session did before.
    Backslashes settle(Backslashes observed);

private:
    static constexpr std::uint8_t UNSETTLED = 0xff;
    std::atomic<std::uint8_t> m_rule{UNSETTLED};
};

} // namespace zeradeza_client::db::mysql
