/*
 * Follows an event from emit(), which encodes the payload into a queue, through take(), which
 * empties the queue, to the MessagePack batch that event_long_poll() answers with. Copies of a bus
 * share one queue, and an emit also leaves a wake-up signal that can outlast its event. The
 * expected batches are spelled out byte by byte, and the waits are chosen so that a timeout and a
 * wake-up can be told apart.
 */
#include "tirlo/event/event_bus.hpp"
#include "tirlo/scheme/request_handler.hpp"

#include "../coro_test_util.hpp"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using tirlo::event::Event;
using tirlo::event::EventBus;
using Bytes = std::vector<std::uint8_t>;

struct Unencodable {};

} // namespace

// A payload whose encoder fails at run time.
namespace msgpack {
// msgpack looks up its adaptors in a versioned namespace, so the specialisation has to sit inside
// this macro.
MSGPACK_API_VERSION_NAMESPACE(MSGPACK_DEFAULT_API_NS) {
    namespace adaptor {
    template <> struct pack<Unencodable> {
        template <class Stream> packer<Stream>& operator()(packer<Stream>&, const Unencodable&) const {
            throw std::runtime_error("cannot encode Unencodable");
        }
    };
    } // namespace adaptor
}
} // namespace msgpack

namespace {

TEST(EventBatch, HeadersFollowTheCountAndNameLengths) {
    EXPECT_EQ(tirlo::event::encode_event_batch({}), (Bytes{0x90}));
    // 0x91 opens an array of one event, 0x92 the pair of name and payload, and 0xa7 a string of 7
    // bytes. The payload, already encoded, follows as it is.
    EXPECT_EQ(tirlo::event::encode_event_batch({Event{"ai:done", {0xc0}}}),
              (Bytes{0x91, 0x92, 0xa7, 'a', 'i', ':', 'd', 'o', 'n', 'e', 0xc0}));

    // A one-byte array header counts to 15 at most, so sixteen events need 0xdc and a two-byte
    // count, 0x0010. Each event then takes 4 bytes: 0x92, 0xa1, 'e' and 0x01.
    std::vector<Event> sixteen(16, Event{"e", {0x01}});
    auto batch = tirlo::event::encode_event_batch(sixteen);
    EXPECT_EQ(Bytes(batch.begin(), batch.begin() + 3), (Bytes{0xdc, 0x00, 0x10}));
    EXPECT_EQ(batch.size(), 3u + 16u * 4u);

    struct NameCase {
        std::size_t length;
        Bytes header;
    };
    // The lengths sit at the limits of the string headers: 31 still fits into one byte as 0xa0 +
    // 31 = 0xbf, 32 and 255 take 0xd9 and a one-byte length, 256 takes 0xda and two bytes, and
    // 65536 takes 0xdb and four.
    const NameCase names[] = {{31, {0xbf}},
                              {32, {0xd9, 0x20}},
                              {255, {0xd9, 0xff}},
                              {256, {0xda, 0x01, 0x00}},
                              {65536, {0xdb, 0x00, 0x01, 0x00, 0x00}}};
    for (const auto& c : names) {
        SCOPED_TRACE(c.length);
        auto encoded = tirlo::event::encode_event_batch({Event{std::string(c.length, 'n'), {0x07}}});
        // The 2 stands for the array header and the pair header, the last 1 for the payload byte:
        // a name of 31 gives 2 + 1 + 31 + 1 = 35.
        ASSERT_EQ(encoded.size(), 2 + c.header.size() + c.length + 1);
        EXPECT_EQ(Bytes(encoded.begin() + 2, encoded.begin() + 2 + static_cast<long>(c.header.size())), c.header);
        EXPECT_EQ(encoded.back(), 0x07);
    }
}

TEST(EventBus, EmitEncodesInNamedFormAndTakeEmptiesTheQueueInOrder) {
    EventBus bus;
    EventBus same = bus;
    ASSERT_TRUE(bus.emit("a", std::string("x")));
    ASSERT_TRUE(same.emit("b", 5));
    EXPECT_FALSE(bus.is_empty());
    auto events = bus.take();
    EXPECT_TRUE(same.is_empty());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (Event{"a", {0xa1, 'x'}}));
    EXPECT_EQ(events[1], (Event{"b", {0x05}}));
}

TEST(EventBus, UnencodablePayloadIsRefusedAndNeverQueued) {
    EventBus bus;
    auto result = bus.emit("ai:delta", Unencodable{});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "failed to encode command result: cannot encode Unencodable");
    EXPECT_TRUE(bus.is_empty());
}

// The long-poll: tests give it a short wait; the product waits 20 seconds.
TEST(EventLongPoll, EmptyBusAnswersTheEmptyBatchAfterTheWait) {
    asio::io_context io;
    EventBus bus;
    auto response = tirlo_test::run_to_end(io, tirlo::scheme::event_long_poll(bus, 30ms));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, (Bytes{0x90}));
    EXPECT_EQ(*response.header("content-type"), "application/msgpack");
    EXPECT_EQ(*response.header("cache-control"), "no-store");
    EXPECT_EQ(*response.header("x-tirlo-status"), "ok");
}

TEST(EventLongPoll, QueuedEventsLeaveTogetherInEmitOrder) {
    asio::io_context io;
    EventBus bus;
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(bus.emit("n", i));
    auto response = tirlo_test::run_to_end(io, tirlo::scheme::event_long_poll(bus, 10s));
    // 0x93 opens three events, each made of 0x92, the name as 0xa1 'n', and its number as a single
    // byte.
    EXPECT_EQ(response.body, (Bytes{0x93, 0x92, 0xa1, 'n', 0x01, 0x92, 0xa1, 'n', 0x02, 0x92, 0xa1, 'n', 0x03}));
    EXPECT_TRUE(bus.is_empty());
}

TEST(EventLongPoll, AnEmitWakesAWaitingPollAtOnce) {
    asio::io_context io;
    EventBus bus;
    auto answer = asio::co_spawn(io, tirlo::scheme::event_long_poll(bus, 60s), asio::use_future);
    // The context runs on a second thread, so the emit below comes from outside the loop that
    // serves the poll.
    std::thread worker([&io] { io.run(); });
    // The poll may or may not be waiting yet; either way the signal is kept.
    ASSERT_TRUE(bus.emit("ai:delta", std::string("hi")));
    // Ten seconds is well short of the poll's own 60, so an answer by then comes from the emit and
    // not from the timeout.
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    worker.join();
    EXPECT_EQ(answer.get().body, (Bytes{0x91, 0x92, 0xa8, 'a', 'i', ':', 'd', 'e', 'l', 't', 'a', 0xa2, 'h', 'i'}));
}

TEST(EventLongPoll, AStoredPermitWithAnEmptyQueueWaitsAgainForTheFullTime) {
    asio::io_context io;
    EventBus bus;
    ASSERT_TRUE(bus.emit("a", 1));
    bus.take(); // an earlier poll took the event; its permit stays behind
    auto started = std::chrono::steady_clock::now();
    auto response = tirlo_test::run_to_end(io, tirlo::scheme::event_long_poll(bus, 50ms));
    EXPECT_EQ(response.body, (Bytes{0x90}));
    // The time is what tells the cases apart: a poll that answered on the leftover permit would
    // give the same empty batch, only too early.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);
}

TEST(EventLongPoll, CoalesceDelayLetsLaterEventsJoinTheAnswer) {
    asio::io_context io;
    EventBus bus(40ms);
    ASSERT_TRUE(bus.emit("a", 1));
    auto answer = asio::co_spawn(io, tirlo::scheme::event_long_poll(bus, 10s), asio::use_future);
    io.run_one(); // the poll starts and begins its coalescing pause
    // This arrives within the 40 ms pause, before the queue is taken, so both events leave in one
    // batch.
    ASSERT_TRUE(bus.emit("b", 2));
    io.run();
    EXPECT_EQ(answer.get().body, (Bytes{0x92, 0x92, 0xa1, 'a', 0x01, 0x92, 0xa1, 'b', 0x02}));
}

} // namespace
