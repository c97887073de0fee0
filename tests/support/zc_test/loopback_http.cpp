#include "zc_test/loopback_http.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace zc_test {

namespace {

std::string reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

void send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
}

int bound_loopback_socket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

LoopbackHttp::LoopbackHttp() {
    m_listener = bound_loopback_socket(m_port);
    ::listen(m_listener, 16);
    m_thread = std::thread([this] { serve(); });
}

LoopbackHttp::~LoopbackHttp() {
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    ::close(m_listener);
}

std::string LoopbackHttp::base_url() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void LoopbackHttp::set(const std::string& path, HttpAnswer answer) {
    std::lock_guard lock(m_mutex);
    m_answers[path] = std::move(answer);
}

std::vector<std::string> LoopbackHttp::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void LoopbackHttp::serve() {
    while (!m_stopping) {
        pollfd ready{m_listener, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        answer(client);
        ::close(client);
    }
}

void LoopbackHttp::answer(int client) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd ready{client, POLLIN, 0};
        if (::poll(&ready, 1, 5000) <= 0) return;
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    // "GET /path HTTP/1.1"
    const std::size_t first = head.find(' ');
    const std::size_t second = head.find(' ', first + 1);
    const std::string target = head.substr(first + 1, second - first - 1);
    HttpAnswer reply{404, "", {}};
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(target);
        if (auto it = m_answers.find(target); it != m_answers.end()) reply = it->second;
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
    for (const auto& header : reply.headers)
        out += header + "\r\n";
    out += "\r\n";
    send_all(client, out);
    send_all(client, reply.body);
}

int closed_loopback_port() {
    int port = 0;
    const int fd = bound_loopback_socket(port);
    ::close(fd);
    return port;
}

} // namespace zc_test
