/*
 * Relays TCP between a loopback port and a target, and can stop client data at a marker until told
 * to let it go. One accept thread starts two relay threads for a connection, one for each
 * direction. m_mutex guards the flags, the delay and the list of sockets, and m_changed wakes
 * relays that wait on them.
 */
#include "zc_test/held_proxy.hpp"

#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <array>
#include <string_view>

namespace zc_test {

using asio::ip::tcp;

HeldProxy::HeldProxy(std::string host, std::uint16_t port, std::string marker, Listening listening)
    : m_host(std::move(host)), m_target_port(port), m_marker(std::move(marker)), m_acceptor(m_io) {
    // Bound without SO_REUSEADDR, so no one else can take the port while it
    // has no listener.
    const tcp::endpoint loopback(asio::ip::make_address("127.0.0.1"), 0);
    m_acceptor.open(loopback.protocol());
    m_acceptor.bind(loopback);
    // Port 0 let the system choose, so the real number has to be read back; the destructor
    // connects to it as well.
    m_port = m_acceptor.local_endpoint().port();
    if (listening == Listening::Now) listen();
}

void HeldProxy::listen() {
    // A second call does nothing; assigning to a std::thread that is still joinable would end the
    // process.
    if (m_acceptor_thread.joinable()) return;
    m_acceptor.listen();
    m_acceptor_thread = std::thread([this] { accept_loop(); });
}

HeldProxy::~HeldProxy() {
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        // Set as well because a relay held at the marker waits on m_released alone; once awake it
        // sees m_closing and stops.
        m_released = true;
        // Shutting the sockets down ends the blocking reads in the relays, without which the joins
        // below could wait forever.
        for (auto& socket : m_sockets) {
            asio::error_code ignored;
            socket->shutdown(tcp::socket::shutdown_both, ignored);
        }
    }
    m_changed.notify_all();
    // A blocking accept wakes only for a connection: one of its own, which
    // it sees closing and leaves.
    {
        asio::io_context io;
        tcp::socket waker(io);
        asio::error_code ignored;
        waker.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), m_port), ignored);
        // The accept thread appends to m_threads, so it has to be finished before that list is
        // walked.
        if (m_acceptor_thread.joinable()) m_acceptor_thread.join();
    }
    for (auto& thread : m_threads)
        thread.join();
}

bool HeldProxy::holding() const {
    std::lock_guard lock(m_mutex);
    // m_holding is never cleared, so release is what turns this false again, and for good: later
    // markers pass without a stop.
    return m_holding && !m_released;
}

void HeldProxy::release() {
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
    }
    m_changed.notify_all();
}

void HeldProxy::delay_replies(std::chrono::milliseconds delay) {
    std::lock_guard lock(m_mutex);
    m_reply_delay = delay;
}

void HeldProxy::accept_loop() {
    for (;;) {
        auto client = std::make_shared<tcp::socket>(m_io);
        asio::error_code error;
        m_acceptor.accept(*client, error);
        {
            std::lock_guard lock(m_mutex);
            if (m_closing) return;
        }
        if (error) return;
        auto server = std::make_shared<tcp::socket>(m_io);
        tcp::resolver resolver(m_io);
        asio::connect(*server, resolver.resolve(m_host, std::to_string(m_target_port), error), error);
        std::lock_guard lock(m_mutex);
        if (m_closing) return;
        // A target that cannot be reached costs only this client: both sockets close as their last
        // pointers go, and accepting goes on.
        if (error) continue;
        m_sockets.push_back(client);
        m_sockets.push_back(server);
        m_threads.emplace_back([this, client, server] { relay(client, server, true); });
        m_threads.emplace_back([this, client, server] { relay(server, client, false); });
    }
}

void HeldProxy::relay(std::shared_ptr<tcp::socket> from, std::shared_ptr<tcp::socket> to, bool upstream) {
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        asio::error_code error;
        const auto size = from->read_some(asio::buffer(buffer), error);
        if (error) break;
        // An empty marker has to be ruled out first, since a search for it would succeed in any
        // chunk.
        if (upstream && !m_marker.empty() &&
            std::string_view(buffer.data(), size).find(m_marker) != std::string_view::npos) {
            std::unique_lock lock(m_mutex);
            if (!m_released) m_holding = true;
            m_changed.wait(lock, [this] { return m_released; });
            if (m_closing) break;
        }
        if (!upstream) {
            // The delay applies to each chunk read from the target, not once per reply.
            std::unique_lock lock(m_mutex);
            // Cut short only to close.
            if (m_reply_delay.count() > 0) m_changed.wait_for(lock, m_reply_delay, [this] { return m_closing; });
            if (m_closing) break;
        }
        asio::write(*to, asio::buffer(buffer.data(), size), error);
        if (error) break;
    }
    asio::error_code ignored;
    // Passes the end of the stream on but closes only the sending half, so the opposite relay can
    // still deliver what is on its way.
    to->shutdown(tcp::socket::shutdown_send, ignored);
}

} // namespace zc_test
