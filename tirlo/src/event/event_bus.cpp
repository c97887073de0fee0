// The event queue and its batch encoding.
#include "tirlo/event/event_bus.hpp"

namespace tirlo::event {

// Queues named events and encodes a batch of them as a MessagePack array of name and payload
// pairs. The queue, its mutex and the signal sit behind one shared pointer, so a copied bus feeds
// the same queue. An emitter appends and then signals; a consumer waits for the signal, takes the
// whole queue and encodes it without holding the lock.
EventBus::EventBus(std::chrono::milliseconds coalesce_delay) : m_shared(std::make_shared<Shared>()) {
    m_shared->coalesce_delay = coalesce_delay;
}

void EventBus::emit_encoded(std::string_view name, std::vector<std::uint8_t> payload) const {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->queue.push_back(Event{std::string(name), std::move(payload)});
    }
    // Signalled after the push and outside the lock, so a woken consumer finds the event queued
    // and need not wait for this thread to release the mutex.
    m_shared->notify.notify_one();
}

bool EventBus::is_empty() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->queue.empty();
}

std::vector<Event> EventBus::take() const {
    std::lock_guard lock(m_shared->mutex);
    // Swapping in an empty queue under the lock hands each event to exactly one taker.
    return std::exchange(m_shared->queue, {});
}

asio::awaitable<void> EventBus::wait_signal() const {
    return m_shared->notify.wait();
}

namespace {
void put_be(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    // Highest byte first: 300 in two bytes gives 0x01, then 0x2c.
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}
} // namespace

std::vector<std::uint8_t> encode_event_batch(const std::vector<Event>& events) {
    // Upper bound for the reservation: five bytes for the longest array header, and per event one
    // for the pair header plus five for the longest string header.
    std::size_t size = 5;
    for (const auto& event : events)
        size += 6 + event.name.size() + event.payload.size();
    std::vector<std::uint8_t> out;
    out.reserve(size);
    const auto count = events.size();
    if (count < 16) {
        out.push_back(static_cast<std::uint8_t>(0x90 + count));
    } else if (count < 65536) {
        out.push_back(0xdc);
        put_be(out, count, 2);
    } else {
        out.push_back(0xdd);
        put_be(out, count, 4);
    }
    for (const auto& event : events) {
        out.push_back(0x92);
        const auto length = event.name.size();
        if (length < 32) {
            out.push_back(static_cast<std::uint8_t>(0xa0 + length));
        } else if (length < 256) {
            out.push_back(0xd9);
            put_be(out, length, 1);
        } else if (length < 65536) {
            out.push_back(0xda);
            put_be(out, length, 2);
        } else {
            out.push_back(0xdb);
            put_be(out, length, 4);
        }
        out.insert(out.end(), event.name.begin(), event.name.end());
        // Appended as it is, without a length, so the payload must already be exactly one
        // MessagePack value; otherwise the reader would misplace everything after it.
        out.insert(out.end(), event.payload.begin(), event.payload.end());
    }
    return out;
}

} // namespace tirlo::event
