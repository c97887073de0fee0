// The system error numbers that Connector/C reads after a wait, on whatever
// thread resumed it, are left out of its messages; nothing else is.
#include "db/engine/mysql/connect_failure.hpp"

#include <errmsg.h>
#include <gtest/gtest.h>
#include <mysqld_error.h>

#include <string>

namespace zeradeza_client::db::mysql {
namespace {

struct MessageCase {
    unsigned number;
    std::string message;
    std::string shown;
};

TEST(ThreadErrno, IsLeftOutOfConnectAndLostConnectionMessagesOnly) {
    const MessageCase cases[] = {
        {CR_CONNECTION_ERROR, "Can't connect to server on '127.0.0.1' (0)", "Can't connect to server on '127.0.0.1'"},
        {CR_CONN_HOST_ERROR, "Can't connect to server on 'db (old)' (11)", "Can't connect to server on 'db (old)'"},
        {CR_SERVER_LOST,
         "Lost connection to server at 'handshake: reading initial communication packet', system error: 11",
         "Lost connection to server at 'handshake: reading initial communication packet'"},
        // Nothing to leave out, or a number that is not an errno read after a wait.
        {CR_SERVER_LOST, "Lost connection to server during query", "Lost connection to server during query"},
        {CR_CONNECTION_ERROR, "Can't connect to server on 'db (primary)'", "Can't connect to server on 'db (primary)'"},
        {CR_UNKNOWN_HOST, "Unknown server host 'nowhere' (-2)", "Unknown server host 'nowhere' (-2)"},
        {ER_ACCESS_DENIED_ERROR, "Access denied for user 'a (1)'@'h' (using password: YES)",
         "Access denied for user 'a (1)'@'h' (using password: YES)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(without_thread_errno(c.number, c.message), c.shown);
    }
}

} // namespace
} // namespace zeradeza_client::db::mysql
