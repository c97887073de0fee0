// What every window and every scheme request shares: the runtime, the
// dispatcher, the frozen container, the event bus and the asset source.
#pragma once

#include "tirlo/asset_source.hpp"
#include "tirlo/container.hpp"
#include "tirlo/dispatcher.hpp"
#include "tirlo/event/event_bus.hpp"
#include "tirlo/runtime/runtime.hpp"

#include <chrono>
#include <memory>

namespace tirlo {

// How long an event long-poll waits for an event before answering empty.
inline constexpr std::chrono::milliseconds EVENT_POLL_TIMEOUT{20000};

struct ShellContext {
    std::shared_ptr<runtime::Runtime> runtime;
    std::shared_ptr<const Dispatcher> dispatcher;
    ContainerRef container;
    event::EventBus events;
    std::shared_ptr<const AssetSource> assets;
    // The product waits `EVENT_POLL_TIMEOUT`; tests shorten it.
    std::chrono::milliseconds event_poll_timeout = EVENT_POLL_TIMEOUT;
};

} // namespace tirlo
