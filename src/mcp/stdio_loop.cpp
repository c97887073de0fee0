// The line loop over two file descriptors. Reads and writes are plain
// blocking calls on the blocking pool: standard input may be a file, which
// the runtime's readiness-based I/O cannot wait on.
#include "mcp/stdio_loop.hpp"

#include "mcp/dispatcher.hpp"
#include "support/blocking_job.hpp"
#include "support/unicode_text.hpp"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace zeradeza_client::mcp {

namespace {

constexpr std::size_t READ_CHUNK = 8192;

// Waits until `fd` is ready for `events`; false when it never will be.
bool wait_ready(int fd, short events) {
    // Passing a negative timeout makes the wait unbounded, so a zero count is not expected and the
    // loop repeats only after a signal interrupts it.
    pollfd ready{fd, events, 0};
    for (;;) {
        const int count = ::poll(&ready, 1, -1);
        // A positive count can also mean a hang-up or an error, which poll reports unasked; the
        // caller's repeated read or write then meets that condition itself.
        if (count > 0) return true;
        if (count < 0 && errno != EINTR) return false;
    }
}

// One read of at most READ_CHUNK bytes: the bytes (empty at the end of
// input), or the failure.
struct ReadChunk {
    int fd;
    std::expected<std::string, std::string> operator()() const {
        std::string chunk(READ_CHUNK, '\0');
        for (;;) {
            const ssize_t count = ::read(fd, chunk.data(), chunk.size());
            if (count >= 0) {
                chunk.resize(static_cast<std::size_t>(count));
                return chunk;
            }
            if (errno == EINTR) continue;
            // A descriptor its owner left non-blocking.
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(fd, POLLIN)) continue;
            return std::unexpected(std::string("standard input failed"));
        }
    }
};

// Writes all of `bytes`; fails when the output fails or takes nothing.
struct WriteAll {
    int fd;
    std::string bytes;
    std::expected<void, std::string> operator()() const {
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (count > 0) {
                // A write may take only part of the text: if 4 of 10 bytes go out, the next call
                // starts at offset 4 with 6 left.
                written += static_cast<std::size_t>(count);
                continue;
            }
            if (count < 0 && errno == EINTR) continue;
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(fd, POLLOUT)) continue;
            return std::unexpected(std::string("standard output failed"));
        }
        return {};
    }
};

} // namespace

// Each pass either cuts a line from m_buffer or reads one more chunk and tries again, so a read
// happens only when no complete line is waiting.
asio::awaitable<std::optional<std::string>> LineReader::next_line() {
    for (;;) {
        if (m_failed) co_return std::nullopt;
        std::string line;
        // Text already searched is skipped: with "ab" buffered m_searched is 2, and once "c\nd"
        // arrives the search starts there, finds the feed at 3, returns "abc" and keeps "d".
        const auto feed = m_buffer.find('\n', m_searched);
        if (feed != std::string::npos) {
            line = m_buffer.substr(0, feed);
            m_buffer.erase(0, feed + 1);
            // The remaining text may already hold further feeds, so the search must restart at its
            // beginning.
            m_searched = 0;
            if (line.ends_with('\r')) line.pop_back();
        } else if (m_input_ended) {
            if (m_buffer.empty()) co_return std::nullopt;
            line = std::move(m_buffer);
            // A moved-from string has unspecified contents; clearing it makes the next call find
            // an empty buffer and report the end.
            m_buffer.clear();
            m_searched = 0;
        } else {
            m_searched = m_buffer.size();
            auto reading = support::run_blocking_job(ReadChunk{m_fd});
            auto chunk = co_await std::move(reading);
            if (!chunk) {
                // An unfinished line still in m_buffer is dropped here, whereas at the end of
                // input it is returned as the final line.
                m_failed = true;
                co_return std::nullopt;
            }
            if (chunk->empty()) {
                m_input_ended = true;
            } else {
                m_buffer += *chunk;
            }
            continue;
        }
        co_return line;
    }
}

asio::awaitable<std::optional<Json>> mcp_handle_line(McpContext& context, std::string line) {
    if (support::trim_white_space(line).empty()) co_return std::nullopt;
    auto read = read_json(line);
    if (!read.ok()) co_return jsonrpc_error(nullptr, PARSE_ERROR, "Parse error: " + read.error);
    if (!read.value.is_array()) {
        auto handling = mcp_handle_message(context, std::move(read.value));
        co_return co_await std::move(handling);
    }
    // Without this check an empty batch would pass through the loop below and get silence, like a
    // batch of notifications.
    if (read.value.empty()) co_return jsonrpc_error(nullptr, INVALID_REQUEST, "Invalid Request: empty batch");
    Json replies = Json::array();
    // Elements are awaited one after another, so replies keep batch order; three elements with one
    // notification among them give an array of two.
    for (auto& element : read.value) {
        auto handling = mcp_handle_message(context, std::move(element));
        auto reply = co_await std::move(handling);
        if (reply) replies.push_back(std::move(*reply));
    }
    if (replies.empty()) co_return std::nullopt;
    co_return replies;
}

// Holding the shared pointer in the coroutine keeps the context alive across suspensions, while
// mcp_handle_line borrows it by reference.
asio::awaitable<void> mcp_stdio_loop(std::shared_ptr<McpContext> context, int in_fd, int out_fd) {
    LineReader reader(in_fd);
    for (;;) {
        auto reading = reader.next_line();
        auto line = co_await std::move(reading);
        if (!line) co_return;
        auto handling = mcp_handle_line(*context, std::move(*line));
        auto reply = co_await std::move(handling);
        if (!reply) continue;
        auto writing = support::run_blocking_job(WriteAll{out_fd, json_line(*reply) + "\n"});
        const auto written = co_await std::move(writing);
        // A failed write may have sent part of a line, and a further reply would run on from that
        // fragment.
        if (!written) co_return;
    }
}

} // namespace zeradeza_client::mcp
