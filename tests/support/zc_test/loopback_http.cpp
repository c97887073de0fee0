/*
 * Runs a scripted HTTP/1.1 server as coroutines on one io_context, driven by one thread. An accept
 * loop starts a coroutine for each connection, which reads a request, asks the responder for a
 * reply, records the request, wakes the waiting tests and sends the reply, then repeats while the
 * reply allows the connection to live on. The test's thread and the server's thread meet in the
 * shared state, where a mutex guards the request list. The table-driven server is the same
 * machinery with a responder that looks up the request target.
 */
#include "zc_test/loopback_http.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>

namespace zc_test {

using asio::ip::tcp;

struct LoopbackHttpServer::Shared {
    asio::io_context io;
    // Built from the io_context above, so it has to stay declared after it; members are destroyed
    // in reverse order, and the acceptor must go first.
    tcp::acceptor acceptor{io};
    Responder responder;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    std::vector<ReceivedRequest> requests;
};

namespace {

// The coroutines live inside the server's io_context, which the shared state
// owns, so they refer to it without owning it.
using Shared = LoopbackHttpServer::Shared*;

std::string lower(std::string text) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char above 127 can have.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return std::string(text);
}

const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 418:
        return "I'm a teapot";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        // Any other status still gets a well-formed status line: 201 goes out as "HTTP/1.1 201
        // Status".
        return "Status";
    }
}

// Makes sure `buffer` holds at least `size` bytes.
asio::awaitable<void> fill_to(tcp::socket& socket, std::string& buffer, std::size_t size) {
    if (buffer.size() >= size) co_return;
    // Reads only the missing bytes and appends them to the buffer. If the client closes first,
    // this throws, and the handler in serve_connection ends the connection.
    co_await asio::async_read(socket, asio::dynamic_buffer(buffer), asio::transfer_exactly(size - buffer.size()),
                              asio::use_awaitable);
}

// Reads a chunked request body that starts at `buffer[at]`; the decoded body.
asio::awaitable<std::string> read_chunked(tcp::socket& socket, std::string& buffer, std::size_t at) {
    // With "5\r\nhello\r\n0\r\n\r\n" at offset 0, the size line ends at 1, the data starts at 3
    // and the next size line at 10. That one gives size 0, which ends the body as "hello".
    std::string body;
    for (;;) {
        std::size_t line_end = buffer.find("\r\n", at);
        while (line_end == std::string::npos) {
            // Asks for one byte more at a time, since the length of the size line is not known and
            // a larger demand could wait for bytes the client never sends.
            co_await fill_to(socket, buffer, buffer.size() + 1);
            line_end = buffer.find("\r\n", at);
        }
        const std::size_t size = std::stoul(buffer.substr(at, line_end - at), nullptr, 16);
        at = line_end + 2;
        // The 2 covers the CR LF after the chunk's data, which is skipped and not added to the
        // body.
        co_await fill_to(socket, buffer, at + size + 2);
        body.append(buffer, at, size);
        at += size + 2;
        if (size == 0) co_return body;
    }
}

asio::awaitable<bool> wait_for_gate(Shared shared, std::shared_ptr<Gate> gate) {
    // A gate is a bare flag that wakes nobody, so it is polled every 2 ms. Waiting on a timer
    // instead of sleeping leaves the server's only thread free for other connections.
    asio::steady_timer timer(shared->io);
    while (!gate->is_open()) {
        if (shared->stopping) co_return false;
        timer.expires_after(std::chrono::milliseconds(2));
        co_await timer.async_wait(asio::use_awaitable);
    }
    co_return true;
}

asio::awaitable<void> stall(Shared shared) {
    asio::steady_timer timer(shared->io);
    // Keeps the coroutine, and with it the open socket, alive until the server is destroyed.
    while (!shared->stopping) {
        timer.expires_after(std::chrono::milliseconds(20));
        co_await timer.async_wait(asio::use_awaitable);
    }
}

// Sends one reply; false when the connection is to end after it.
asio::awaitable<bool> send_reply(Shared shared, tcp::socket& socket, ScriptedReply reply) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    // Only a complete reply leaves the client able to tell where the next one starts, so the other
    // endings close the connection.
    const bool keep_alive = reply.ending == ScriptedReply::Ending::Complete;
    head += keep_alive ? "connection: keep-alive\r\n" : "connection: close\r\n";
    if (!reply.streamed) {
        std::string body;
        // Joins all steps into one body; gates have no effect on a reply that is not streamed.
        for (const auto& step : reply.steps)
            body += step.bytes;
        // A cut body promises more than it sends.
        const std::size_t promised = body.size() + (reply.ending == ScriptedReply::Ending::Complete ? 0 : 64);
        head += "content-length: " + std::to_string(promised) + "\r\n\r\n";
        co_await asio::async_write(socket, asio::buffer(head + body), asio::use_awaitable);
    } else {
        head += "transfer-encoding: chunked\r\n\r\n";
        co_await asio::async_write(socket, asio::buffer(head), asio::use_awaitable);
        for (const auto& step : reply.steps) {
            if (step.wait_before && !co_await wait_for_gate(shared, step.wait_before)) co_return false;
            // A chunk of size zero would mark the end of the body. An empty step therefore sends
            // nothing, though its gate has been waited for.
            if (step.bytes.empty()) continue;
            char size[32];
            // Chunk sizes are hexadecimal: 26 bytes are announced as "1a".
            std::snprintf(size, sizeof size, "%zx\r\n", step.bytes.size());
            // The joined string is a temporary that lives until the whole co_await expression is
            // done, so the buffer stays valid during the write.
            co_await asio::async_write(socket, asio::buffer(std::string(size) + step.bytes + "\r\n"),
                                       asio::use_awaitable);
        }
        // Without this last chunk the client sees the body as unfinished, which is what the other
        // two endings need.
        if (reply.ending == ScriptedReply::Ending::Complete)
            co_await asio::async_write(socket, asio::buffer(std::string("0\r\n\r\n")), asio::use_awaitable);
    }
    if (reply.ending == ScriptedReply::Ending::Stall) co_await stall(shared);
    co_return keep_alive;
}

asio::awaitable<void> serve_connection(Shared shared, tcp::socket socket) {
    // Outlives the single request, because a read may also bring in bytes that lie beyond the
    // head.
    std::string buffer;
    try {
        for (;;) {
            const std::size_t head_end =
                co_await asio::async_read_until(socket, asio::dynamic_buffer(buffer), "\r\n\r\n", asio::use_awaitable);
            ReceivedRequest request;
            const std::string head = buffer.substr(0, head_end);
            std::size_t line_end = head.find("\r\n");
            const std::string request_line = head.substr(0, line_end);
            // For "GET /a?b=1 HTTP/1.1" the blanks are at 3 and 10, so the target is the 6
            // characters from 4 on.
            const auto first_blank = request_line.find(' ');
            const auto second_blank = request_line.find(' ', first_blank + 1);
            request.method = request_line.substr(0, first_blank);
            request.target = request_line.substr(first_blank + 1, second_blank - first_blank - 1);
            std::size_t at = line_end + 2;
            // The head ends in two CR LF pairs, and the last header's own pair ends at head_end -
            // 2. Stopping there skips the blank line, and a request without headers never enters
            // the loop.
            while (at < head_end - 2) {
                line_end = head.find("\r\n", at);
                const std::string line = head.substr(at, line_end - at);
                const auto colon = line.find(':');
                if (colon != std::string::npos)
                    request.headers[lower(line.substr(0, colon))] = trim(std::string_view(line).substr(colon + 1));
                at = line_end + 2;
            }
            std::size_t consumed = head_end;
            if (lower(request.header("transfer-encoding")) == "chunked") {
                request.body = co_await read_chunked(socket, buffer, head_end);
                // The chunked reader leaves trailers aside; requests here carry none.
                consumed = buffer.size();
            } else if (auto length = request.header("content-length"); !length.empty()) {
                const std::size_t size = std::stoul(length);
                co_await fill_to(socket, buffer, head_end + size);
                request.body = buffer.substr(head_end, size);
                consumed = head_end + size;
            }
            buffer.erase(0, consumed);

            // Runs on the server's thread without the mutex held. If it throws a std::exception,
            // the connection closes with the request neither recorded nor answered.
            ScriptedReply reply = shared->responder(request);
            {
                // Recorded before the reply is sent, so a client that has its answer finds its
                // request in the list.
                std::lock_guard lock(shared->mutex);
                shared->requests.push_back(std::move(request));
            }
            shared->arrived.notify_all();
            if (!co_await send_reply(shared, socket, std::move(reply))) break;
        }
    } catch (const std::exception&) {
        // The client went away; nothing to answer.
    }
    // The overloads that take an error code do not throw when the client has already closed its
    // side.
    asio::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

asio::awaitable<void> accept_loop(Shared shared) {
    for (;;) {
        tcp::socket socket(shared->io);
        try {
            co_await shared->acceptor.async_accept(socket, asio::use_awaitable);
        } catch (const std::exception&) {
            co_return;
        }
        // The connection runs as a coroutine of its own, so a stalled or gated reply does not hold
        // up the next accept.
        asio::co_spawn(shared->io, serve_connection(shared, std::move(socket)), asio::detached);
    }
}

} // namespace

ScriptedReply json_reply(int status, std::string body) {
    ScriptedReply reply;
    reply.status = status;
    reply.headers = {{"content-type", "application/json"}};
    // No gate and not streamed, so the body goes out at once with its content length.
    reply.steps.push_back({std::move(body), nullptr});
    return reply;
}

ScriptedReply event_stream(std::vector<std::string> chunks) {
    ScriptedReply reply;
    reply.headers = {{"content-type", "text/event-stream"}, {"cache-control", "no-cache"}};
    reply.streamed = true;
    for (auto& chunk : chunks)
        reply.steps.push_back({std::move(chunk), nullptr});
    return reply;
}

// Inside the class's scope Shared means the nested struct, not the pointer alias that the
// coroutines use.
LoopbackHttpServer::LoopbackHttpServer(Responder responder) : m_shared(std::make_unique<Shared>()) {
    m_shared->responder = std::move(responder);
    // Port 0 lets the system choose a free port, which can be read back only after the bind.
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
    m_shared->acceptor.open(endpoint.protocol());
    m_shared->acceptor.set_option(tcp::acceptor::reuse_address(true));
    m_shared->acceptor.bind(endpoint);
    m_shared->acceptor.listen();
    m_port = m_shared->acceptor.local_endpoint().port();
    // Spawned before the thread starts, because run returns at once when the io_context has no
    // work. The socket already listens by then, so clients can connect as soon as the constructor
    // returns.
    asio::co_spawn(m_shared->io, accept_loop(m_shared.get()), asio::detached);
    m_thread = std::thread([shared = m_shared.get()] { shared->io.run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // The order matters: the flag and stop make run return, and the join ensures that the thread
    // no longer uses the shared state when it is destroyed.
    m_shared->stopping = true;
    m_shared->io.stop();
    m_thread.join();
    // Destroying the io_context with the shared state ends the coroutines
    // that were still waiting.
    m_shared.reset();
}

std::string LoopbackHttpServer::base_url() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<ReceivedRequest> LoopbackHttpServer::requests() const {
    // Returns a copy made under the lock, since the server's thread may add to the list at any
    // moment.
    std::lock_guard lock(m_shared->mutex);
    return m_shared->requests;
}

ReceivedRequest LoopbackHttpServer::last_request() const {
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->requests.empty()) {
        // Does not end the test, which goes on with an empty request.
        ADD_FAILURE() << "the loopback server received no request";
        return {};
    }
    return m_shared->requests.back();
}

LoopbackHttp::LoopbackHttp()
    : m_table(std::make_shared<Table>()), m_server([table = m_table](const ReceivedRequest& request) {
          // The lambda shares ownership of the table, which is declared before the server and so
          // exists when this runs. The lookup uses the whole target: an answer set for "/x" does
          // not serve "/x?y=1".
          HttpAnswer answer{404, "", {}};
          {
              std::lock_guard lock(table->mutex);
              if (auto found = table->answers.find(request.target); found != table->answers.end())
                  answer = found->second;
          }
          ScriptedReply reply;
          reply.status = answer.status;
          for (const auto& line : answer.headers) {
              // "Location: /x" splits at 8 into "Location" and "/x".
              const auto colon = line.find(':');
              reply.headers.emplace_back(line.substr(0, colon), trim(std::string_view(line).substr(colon + 1)));
          }
          reply.steps.push_back({std::move(answer.body), nullptr});
          return reply;
      }) {}

void LoopbackHttp::set(const std::string& target, HttpAnswer answer) {
    // Replaces an earlier answer for the same target, also while the server is running; requests
    // looked up from then on get the new one.
    std::lock_guard lock(m_table->mutex);
    m_table->answers[target] = std::move(answer);
}

std::vector<std::string> LoopbackHttp::requests() const {
    std::vector<std::string> targets;
    for (const auto& request : m_server.requests())
        targets.push_back(request.target);
    return targets;
}

int closed_loopback_port() {
    asio::io_context io;
    // The system picks a free port, and the acceptor closes on return, which leaves the port
    // without this listener.
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    return acceptor.local_endpoint().port();
}

bool LoopbackHttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds bound) const {
    std::unique_lock lock(m_shared->mutex);
    // The count runs from the server's construction, not from this call: after two requests,
    // waiting for the next one takes a count of 3. Requests that are already there satisfy it at
    // once.
    return m_shared->arrived.wait_for(lock, bound, [&] { return m_shared->requests.size() >= count; });
}

} // namespace zc_test
