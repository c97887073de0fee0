// What the builder knows about windows and the optional tray menu.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tirlo {

struct WindowConfig {
    std::string label = "main";
    std::string title = "Tirlo";
    // The page path, appended to the base URL.
    std::string url = "/";
    // Inner size in logical pixels.
    double width = 900.0;
    double height = 640.0;
    std::optional<std::pair<double, double>> min_size;
    bool resizable = true;
    bool decorations = true;
    bool always_on_top = false;
};

// The id that the tray's Quit entry carries.
inline constexpr const char* TRAY_QUIT_ID = "__tirlo_tray_quit";

struct TrayItem {
    enum class Kind { Item, Separator, Quit };

    Kind kind = Kind::Item;
    std::string id;
    std::string label;

    static TrayItem item(std::string id, std::string label) { return {Kind::Item, std::move(id), std::move(label)}; }
    static TrayItem separator() { return {Kind::Separator, {}, {}}; }
    static TrayItem quit(std::string label) { return {Kind::Quit, TRAY_QUIT_ID, std::move(label)}; }
};

struct TrayConfig {
    std::vector<TrayItem> items;
    std::optional<std::string> tooltip;
    std::optional<std::string> title;
};

} // namespace tirlo
