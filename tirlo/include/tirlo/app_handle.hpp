// A handle through which any thread posts events to the window event loop.
#pragma once

#include "tirlo/window_config.hpp"

#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace tirlo {

// Ask the event loop to open one more window.
struct OpenWindow {
    WindowConfig config;
};

// A tray menu entry was chosen.
struct MenuClicked {
    std::string id;
};

using ShellEvent = std::variant<OpenWindow, MenuClicked>;

class AppHandle {
public:
    // `deliver` runs on the GTK thread for every posted event while the loop lives.
    using Deliver = std::function<void(ShellEvent)>;

    explicit AppHandle(std::shared_ptr<Deliver> deliver) : m_deliver(std::move(deliver)) {}

    // Posts `event` to the event loop and wakes it; false when the loop is gone
    // (the event is dropped).
    bool post(ShellEvent event) const;

private:
    std::weak_ptr<Deliver> m_deliver;
};

} // namespace tirlo
