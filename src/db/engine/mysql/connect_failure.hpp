// What a failed network step of a MySQL-protocol session really was.
// Connector/C runs a non-blocking call as a coroutine of its own, which the
// session resumes on whichever thread of the runtime saw the socket ready;
// code in that coroutine keeps the address of the errno of the thread it
// began on, so the number it puts into a message after a wait is the errno
// of some thread, not the failure's: "(0)" or "(11)" for a refused
// connection. Its socket is closed by the time the call fails, so the cause
// is found again by connecting once more, and a number that cannot be
// trusted is left out.
#pragma once

#include "db/engine/db_error.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <string>

namespace zeradeza_client::db::mysql {

// Whether Connector/C's error `number` is its failure to connect over TCP,
// whose number in the message may be any thread's errno.
bool is_connect_failure(unsigned number);

// Connector/C's `message` for its error `number` without the system error
// number it appended where it read that number after a wait (a connection
// lost, one that could not be made); any other message unchanged.
std::string without_thread_errno(unsigned number, std::string message);

// Why a TCP connection to `host`:`port` fails, found by connecting as
// Connector/C does: the host resolved the same way, for IPv4 and IPv6, each
// address tried in turn, the last failure telling. A refused connection is
// retryable, and so is one that succeeds now, the server having come up
// since; any other failure is not, and says its cause. The attempt runs on
// the caller's executor; cancelled, it ends with the cancellation's
// exception, as every wait of a session does.
asio::awaitable<DbError> connect_failure(std::string host, std::uint16_t port);

} // namespace zeradeza_client::db::mysql
