// Connecting to a MySQL-protocol server that is not there, not there yet, or
// there but silent, on a runtime of several threads as the program's: a
// refused or unanswered connection ends with the pool's time-out text once
// the acquire timeout has passed, never earlier, and a server that comes up
// meanwhile is connected to.
#include "db/connection/broker.hpp"
#include "tirlo/runtime/runtime.hpp"
#include "zc_test/async_run.hpp"
#include "zc_test/broker_fixture.hpp"
#include "zc_test/broker_setup.hpp"
#include "zc_test/held_proxy.hpp"
#include "zc_test/test_env.hpp"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zeradeza_client::db {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string TIMED_OUT = "Timed out connecting \u2014 is the server reachable at this host/port?";

// The acquire timeout is 10 seconds and starts after the attempt does, so
// no attempt may answer with the time-out before this; a wide margin below
// it still tells a time-out from an answer given at once.
constexpr auto NOT_BEFORE = 9s;

// Far above any attempt: each waits out the 10-second acquire timeout at
// most, on a machine that may be busy with other suites.
constexpr auto ATTEMPT_BOUND = 300s;

struct Attempt {
    std::string outcome;
    Clock::duration took{};
};

// Connects `record` once and closes it again; "connected" or the failure text.
asio::awaitable<Attempt> connect_once(std::shared_ptr<Broker> broker, model::ConnConfig record) {
    const auto start = Clock::now();
    auto connected = co_await broker->connect(record);
    Attempt attempt{connected ? "connected" : connected.error(), Clock::now() - start};
    if (connected) co_await broker->disconnect(record.id);
    co_return attempt;
}

class UnreachableServer : public ::testing::Test {
protected:
    // A record of the MariaDB test service whose host and port are replaced.
    std::optional<model::ConnConfig> record(const std::string& id, const std::string& host, std::uint16_t port) {
        auto record = zc_test::mariadb_record(fmt::format("{}-{}", id, m_started.size()));
        if (!record) return std::nullopt;
        record->host = host;
        record->port = port;
        return record;
    }

    // Starts connecting `record` on the runtime.
    void start(model::ConnConfig record) {
        m_started.push_back(zc_test::start(m_runtime.context(), connect_once(m_broker, std::move(record))));
    }

    // The outcome of every attempt started, in order.
    std::vector<Attempt> outcomes() {
        std::vector<Attempt> attempts;
        for (auto& started : m_started)
            attempts.push_back(started.get(ATTEMPT_BOUND));
        m_started.clear();
        return attempts;
    }

    // Several threads, as in the program: a session's network calls may go
    // on on another thread than they began on.
    tirlo::runtime::Runtime m_runtime{4};
    std::shared_ptr<Broker> m_broker = std::make_shared<Broker>();
    std::vector<zc_test::Started<Attempt>> m_started;
};

class RefusedServer : public UnreachableServer, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedServer, IsTriedUntilTheAcquireTimeout) {
    // Held with nothing listening: every connection to it is refused.
    zc_test::HeldProxy port("127.0.0.1", 0, "", zc_test::HeldProxy::Listening::Later);
    // Several at once, so that some resume on another thread than they began.
    for (int i = 0; i < 8; ++i) {
        ZC_REQUIRE_RECORD(refused, record("refused", GetParam(), port.port()));
        start(refused);
    }
    for (const auto& attempt : outcomes()) {
        EXPECT_EQ(attempt.outcome, TIMED_OUT);
        EXPECT_GE(attempt.took, NOT_BEFORE) << attempt.outcome;
    }
}

TEST_P(RefusedServer, ThatComesUpMeanwhileIsConnectedTo) {
    ZC_REQUIRE_ENV(target, "ZC_MARIADB_PORT");
    // Refuses until it listens, then relays to the real server: a server
    // that is still starting when the user connects.
    zc_test::HeldProxy server("127.0.0.1", static_cast<std::uint16_t>(std::stoi(target)), "",
                              zc_test::HeldProxy::Listening::Later);
    ZC_REQUIRE_RECORD(starting, record("starting", GetParam(), server.port()));
    start(starting);
    // The time the server takes to come up, not a wait for a state: however
    // late this thread runs, nothing listens before this and the attempt
    // goes on past it.
    std::this_thread::sleep_for(3s);
    ASSERT_FALSE(m_started.front().ended()) << "answered while nothing listened: " << m_started.front().get().outcome;
    server.listen();
    auto attempts = outcomes();
    EXPECT_EQ(attempts.front().outcome, "connected");
}

INSTANTIATE_TEST_SUITE_P(Hosts, RefusedServer, ::testing::Values("127.0.0.1", "localhost"),
                         [](const auto& info) { return std::string(info.index == 0 ? "Address" : "Name"); });

TEST_F(UnreachableServer, SilentServerEndsWithTheTimeOutEveryTime) {
    // Accepts every connection (the kernel completes them for its backlog)
    // and never answers one.
    asio::io_context io;
    asio::ip::tcp::acceptor silent(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const auto port = silent.local_endpoint().port();
    for (int i = 0; i < 30; ++i) {
        ZC_REQUIRE_RECORD(quiet, record("silent", "127.0.0.1", port));
        start(quiet);
    }
    for (const auto& attempt : outcomes()) {
        EXPECT_EQ(attempt.outcome, TIMED_OUT);
        EXPECT_GE(attempt.took, NOT_BEFORE) << attempt.outcome;
    }
}

TEST_F(UnreachableServer, ServerThatHangsUpFailsAtOnceWithoutANumberOfNoMeaning) {
    // A relay whose server is gone takes each connection and closes it, as
    // an SSH forward does when nothing listens behind it.
    zc_test::HeldProxy gone("127.0.0.1", 0, "", zc_test::HeldProxy::Listening::Later);
    zc_test::HeldProxy relay("127.0.0.1", gone.port(), "");
    ZC_REQUIRE_RECORD(hung_up, record("hung-up", "127.0.0.1", relay.port()));
    start(hung_up);
    auto attempts = outcomes();
    EXPECT_EQ(attempts.front().outcome, "Network error: Lost connection to server at 'handshake: reading initial "
                                        "communication packet' \u2014 check host, port and firewall.");
}

TEST_F(UnreachableServer, OtherFailuresToConnectEndAtOnceWithTheirCause) {
    // Not a refusal, so not tried again: a host that does not resolve, and a
    // TCP connection to a multicast address, which the kernel turns down as
    // unreachable whatever the machine's network.
    ZC_REQUIRE_RECORD(nowhere, record("nowhere", "no-such-host.invalid", 3306));
    ZC_REQUIRE_RECORD(unreachable, record("unreachable", "224.0.0.1", 3306));
    start(nowhere);
    start(unreachable);
    auto attempts = outcomes();
    EXPECT_EQ(attempts[0].outcome.rfind("Network error: Unknown server host 'no-such-host.invalid'", 0), 0u)
        << attempts[0].outcome;
    EXPECT_EQ(attempts[1].outcome, "Network error: Can't connect to server on '224.0.0.1': Network is unreachable "
                                   "\u2014 check host, port and firewall.");
}

} // namespace
} // namespace zeradeza_client::db
