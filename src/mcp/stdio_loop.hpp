// The line loop of the "--mcp" mode: JSON-RPC 2.0 with one JSON text per
// line each way. One line is read, answered and written before the next is
// read, so one tool call runs at a time and replies keep the order of the
// requests. The loop ends, silently, at the end of input, at a read failure
// and when a reply cannot be written; whatever a line holds, text that is not
// UTF-8 included, is answered and the loop goes on.
#pragma once

#include "mcp/json_rpc.hpp"
#include "mcp/mcp_context.hpp"

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>

namespace zeradeza_client::mcp {

// Reads lines from a file descriptor on the blocking pool, 8192 bytes at a
// time. A line ends at a line feed, which is dropped with a carriage return
// right before it; text after the last line feed is a final line. Lines have
// no length limit.
class LineReader {
public:
    explicit LineReader(int fd) : m_fd(fd) {}

    // The next line, as bytes: it need not be UTF-8. Nothing at the end of
    // input and on a read failure (the reader then stays ended).
    asio::awaitable<std::optional<std::string>> next_line();

private:
    int m_fd;
    std::string m_buffer;
    // Where the search for the next line feed goes on.
    std::size_t m_searched = 0;
    bool m_input_ended = false;
    bool m_failed = false;
};

// The reply to one input line, or nothing: a blank line, a batch of only
// notifications and a notification get none; a line that is not JSON (not
// UTF-8, say, or with a number out of range) and an empty batch get the
// loop's own errors with id null.
asio::awaitable<std::optional<Json>> mcp_handle_line(McpContext& context, std::string line);

// Serves the protocol on `in_fd` and `out_fd` until input ends or either
// side fails. Each reply is written whole, followed by a line feed.
asio::awaitable<void> mcp_stdio_loop(std::shared_ptr<McpContext> context, int in_fd, int out_fd);

} // namespace zeradeza_client::mcp
