// A small HTTP/1.1 server on 127.0.0.1 for tests that stand in for an
// outside web service: it answers fixed bodies by request path and records
// the paths it was asked for. One connection at a time, closed after each
// answer.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zc_test {

struct HttpAnswer {
    int status = 200;
    std::string body;
    // Extra header lines without the line end, such as "Location: /x".
    std::vector<std::string> headers;
};

class LoopbackHttp {
public:
    LoopbackHttp();
    LoopbackHttp(const LoopbackHttp&) = delete;
    LoopbackHttp& operator=(const LoopbackHttp&) = delete;
    ~LoopbackHttp();

    // "http://127.0.0.1:{port}".
    std::string base_url() const;
    // Paths not set answer 404 with an empty body.
    void set(const std::string& path, HttpAnswer answer);
    // Request targets in the order they arrived.
    std::vector<std::string> requests() const;

private:
    void serve();
    void answer(int client);

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::map<std::string, HttpAnswer> m_answers;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// A loopback port on which nothing listens, for "cannot connect" cases.
int closed_loopback_port();

} // namespace zc_test
