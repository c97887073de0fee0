// A TCP relay on the loopback interface in front of a real server, which
// holds back a request the test picks until the test lets it through: the
// way to put "the statement has left the client but not reached the server"
// into a state that lasts, whatever the machine's speed. Every connection is
// relayed both ways as it comes; the first bytes from a client that contain
// `marker` stop that connection's way to the server, those bytes and all
// after them, until `release`. Replies and other connections flow meanwhile.
// An empty marker holds nothing. A proxy made to listen later holds its port
// from the start with nothing listening on it, so that every connection is
// refused, the way a server that is still starting refuses them, until
// `listen`. A proxy may also hand on each piece of the server's replies a
// fixed time late, the way a distant server's replies come.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zc_test {

class HeldProxy {
public:
    enum class Listening : std::uint8_t { Now, Later };

    // Relays to `host`:`port` from a free loopback port, listening on it now
    // or from `listen` on.
    HeldProxy(std::string host, std::uint16_t port, std::string marker, Listening listening = Listening::Now);
    HeldProxy(const HeldProxy&) = delete;
    HeldProxy& operator=(const HeldProxy&) = delete;
    // Closes every connection and waits for the relay's threads.
    ~HeldProxy();

    std::uint16_t port() const { return m_port; }
    // Starts listening, once, on a proxy made to listen later.
    void listen();
    // Whether a request with the marker has arrived and is being held.
    bool holding() const;
    // Lets the held bytes, and all that follow, through to the server.
    void release();
    // Hands on every piece of a reply `delay` after it came, from now on.
    void delay_replies(std::chrono::milliseconds delay);

private:
    void accept_loop();
    void relay(std::shared_ptr<asio::ip::tcp::socket> from, std::shared_ptr<asio::ip::tcp::socket> to, bool upstream);

    std::string m_host;
    std::uint16_t m_target_port;
    std::string m_marker;
    asio::io_context m_io;
    asio::ip::tcp::acceptor m_acceptor;
    std::uint16_t m_port = 0;
    // Guards m_reply_delay, m_holding, m_released, m_closing, m_sockets and
    // m_threads; m_changed waits on it.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::chrono::milliseconds m_reply_delay{0};
    bool m_holding = false;
    bool m_released = false;
    bool m_closing = false;
    std::list<std::shared_ptr<asio::ip::tcp::socket>> m_sockets;
    // Two threads a connection, one each way; the destructor joins them
    // once the acceptor's thread, which adds them, is gone.
    std::list<std::thread> m_threads;
    std::thread m_acceptor_thread;
};

} // namespace zc_test
