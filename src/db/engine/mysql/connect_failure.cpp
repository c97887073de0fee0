#include "db/engine/mysql/connect_failure.hpp"

#include <asio/ip/tcp.hpp>
#include <asio/redirect_error.hpp>
#include <asio/system_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <errmsg.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace zeradeza_client::db::mysql {
namespace {

// Connector/C's SQLSTATE for its own network errors.
constexpr const char* CLIENT_SQLSTATE = "HY000";

// `message` without its ending `opening`, a number and `closing`, when it
// ends so.
std::string without_number_ending(std::string message, std::string_view opening, std::string_view closing) {
    const auto at = message.rfind(opening);
    if (at == std::string::npos) return message;
    std::string_view rest(message);
    rest.remove_prefix(at + opening.size());
    if (!rest.ends_with(closing)) return message;
    rest.remove_suffix(closing.size());
    if (rest.starts_with('-')) rest.remove_prefix(1);
    if (rest.empty() || !std::ranges::all_of(rest, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return message;
    message.erase(at);
    return message;
}

// A wait of the attempt was cancelled: its caller has stopped waiting for
// it, so it ends the way a session's other waits end then.
void end_if_cancelled(const asio::error_code& error) {
    if (error == asio::error::operation_aborted) throw asio::system_error(error);
}

} // namespace

bool is_connect_failure(unsigned number) {
    return number == CR_CONNECTION_ERROR || number == CR_CONN_HOST_ERROR;
}

std::string without_thread_errno(unsigned number, std::string message) {
    // "Can't connect to server on '%s' (%d)"
    if (is_connect_failure(number)) return without_number_ending(std::move(message), " (", ")");
    // "Lost connection to server at '%s', system error: %d"
    if (number == CR_SERVER_LOST) return without_number_ending(std::move(message), ", system error: ", "");
    return message;
}

asio::awaitable<DbError> connect_failure(std::string host, std::uint16_t port) {
    auto executor = co_await asio::this_coro::executor;
    DbError failure{DbErrorKind::Io, CR_CONNECTION_ERROR, CLIENT_SQLSTATE,
                    fmt::format("Can't connect to server on '{}'", host), false};
    asio::error_code error;
    // No flags, as Connector/C asks: every address of the host, whether or
    // not this machine has one of its family.
    asio::ip::tcp::resolver resolver(executor);
    auto addresses = co_await resolver.async_resolve(host, std::to_string(port), asio::ip::resolver_base::flags(),
                                                     asio::redirect_error(asio::use_awaitable, error));
    end_if_cancelled(error);
    // Resolved a moment ago by Connector/C; failing now it tells nothing more.
    if (error || addresses.empty()) co_return failure;
    // Each address in turn until one connects, as Connector/C goes; the
    // last failure is the one it would report.
    asio::ip::tcp::socket socket(executor);
    for (const auto& address : addresses) {
        socket.close(error);
        socket.open(address.endpoint().protocol(), error);
        if (error) continue;
        co_await socket.async_connect(address.endpoint(), asio::redirect_error(asio::use_awaitable, error));
        end_if_cancelled(error);
        if (!error) {
            // Up since Connector/C tried: trying again is all it takes.
            failure.retryable = true;
            co_return failure;
        }
    }
    failure.message += ": " + error.message();
    // Nothing listens there (yet): the pool tries again until its deadline.
    failure.retryable = error == asio::error::connection_refused;
    co_return failure;
}

} // namespace zeradeza_client::db::mysql
