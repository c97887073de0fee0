// The event bus: events that native code raises on its own wait here until the
// web interface collects them with its long-poll on "/__events".
//
// `EventBus` is a cheap handle; copies share one bus. Payloads are encoded once,
// at emit time, and travel to the page as stored.
#pragma once

#include "tirlo/framework_error.hpp"
#include "tirlo/runtime/notify.hpp"

#include <msgpack.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tirlo::event {

struct Event {
    std::string name;
    // One complete MessagePack value.
    std::vector<std::uint8_t> payload;

    friend bool operator==(const Event&, const Event&) = default;
};

class EventBus {
public:
    // A new, empty bus; `coalesce_delay` lets a long-poll wait that long after
    // it wakes so that events arriving meanwhile share its answer.
    explicit EventBus(std::chrono::milliseconds coalesce_delay = std::chrono::milliseconds(0));

    // Encodes `payload` with MessagePack (records as maps keyed by field name),
    // queues the event and wakes one waiting long-poll. When the payload cannot
    // be encoded nothing is queued and the `Encode` error comes back.
    template <class T>
    [[nodiscard]] std::expected<void, FrameworkError> emit(std::string_view name, const T& payload) const {
        msgpack::sbuffer buffer;
        try {
            msgpack::pack(buffer, payload);
        } catch (const std::exception& error) {
            return std::unexpected(FrameworkError::encode(error.what()));
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
        emit_encoded(name, std::vector<std::uint8_t>(bytes, bytes + buffer.size()));
        return {};
    }

    // Queues an event whose payload is already one MessagePack value.
    void emit_encoded(std::string_view name, std::vector<std::uint8_t> payload) const;

    bool is_empty() const;
    // Moves every queued event out, in emit order, leaving the queue empty.
    std::vector<Event> take() const;

    // Waits for the next wake-up signal (a stored one counts).
    asio::awaitable<void> wait_signal() const;

    std::chrono::milliseconds coalesce_delay() const { return m_shared->coalesce_delay; }

private:
    struct Shared {
        // Guards queue.
        mutable std::mutex mutex;
        std::vector<Event> queue;
        runtime::Notify notify;
        std::chrono::milliseconds coalesce_delay{0};
    };

    std::shared_ptr<Shared> m_shared;
};

// The body of a long-poll answer: a MessagePack array of [name, payload] pairs
// in queue order, each payload copied as stored.
std::vector<std::uint8_t> encode_event_batch(const std::vector<Event>& events);

} // namespace tirlo::event
