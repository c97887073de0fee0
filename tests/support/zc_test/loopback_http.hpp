// A small HTTP/1.1 server on the loopback interface that stands in for an
// outside internet service. Each request is answered by a scripted reply that
// the test chooses: a whole JSON body, or a body streamed chunk by chunk that
// may pause at a gate the test opens, break off mid-stream or stall.
// `LoopbackHttp` puts a table of fixed answers by request path in front of
// it for tests that need no more.
//
// The server runs on a thread of its own from construction to destruction
// and records every request it received.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zc_test {

struct ReceivedRequest {
    std::string method;
    // The path and query as sent.
    std::string target;
    // Header names in lower case.
    std::map<std::string, std::string> headers;
    std::string body;

    std::string header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

// A point in a streamed reply that waits until the test opens it.
class Gate {
public:
    void open() { m_open = true; }
    bool is_open() const { return m_open; }

private:
    std::atomic<bool> m_open{false};
};

struct ReplyStep {
    std::string bytes;
    // When set, the step waits for the gate before its bytes go out.
    std::shared_ptr<Gate> wait_before;
};

struct ScriptedReply {
    enum class Ending {
        // The body ends properly.
        Complete,
        // The connection is cut before the body's end.
        Drop,
        // Nothing more is sent and the connection stays open.
        Stall,
    };

    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    // Streamed replies go out in chunked transfer encoding, one chunk per
    // step; other replies with a content length.
    bool streamed = false;
    std::vector<ReplyStep> steps;
    Ending ending = Ending::Complete;
};

// A whole reply with `body` as its JSON content.
ScriptedReply json_reply(int status, std::string body);

// A streamed reply of server-sent events, one chunk per element.
ScriptedReply event_stream(std::vector<std::string> chunks);

using Responder = std::function<ScriptedReply(const ReceivedRequest&)>;

class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(Responder responder);
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;
    ~LoopbackHttpServer();

    // "http://127.0.0.1:<port>".
    std::string base_url() const;
    unsigned short port() const { return m_port; }

    std::vector<ReceivedRequest> requests() const;
    // The last request received; a test failure when there was none.
    ReceivedRequest last_request() const;

    // Waits until `count` requests have arrived, at most `bound`; false on timeout.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(15)) const;

    struct Shared;

private:
    std::unique_ptr<Shared> m_shared;
    unsigned short m_port = 0;
    std::thread m_thread;
};

struct HttpAnswer {
    int status = 200;
    std::string body;
    // Extra header lines without the line end, such as "Location: /x".
    std::vector<std::string> headers;
};

// Fixed answers by request target; a target not set answers 404 with an
// empty body.
class LoopbackHttp {
public:
    LoopbackHttp();

    std::string base_url() const { return m_server.base_url(); }
    void set(const std::string& target, HttpAnswer answer);
    // Request targets in the order they arrived.
    std::vector<std::string> requests() const;

private:
    struct Table {
        std::mutex mutex;
        std::map<std::string, HttpAnswer> answers;
    };

    std::shared_ptr<Table> m_table;
    LoopbackHttpServer m_server;
};

// A loopback port on which nothing listens, for "cannot connect" cases.
int closed_loopback_port();

} // namespace zc_test
