// A test host for the end-to-end tests: an App with a handful of test
// commands and a small page, with WebDriver automation allowed. It is test
// code, not the product.
//
//   tirlo_e2e_host [--automation] [--report-first-paint] [--close-when-painted]
//
// With --automation no window opens by itself: the WebDriver session creates
// the windows. With --report-first-paint the page's first paint is printed as
// "first-paint" on standard output and the host ends. With --close-when-painted
// the window is then asked to close, as its close button would, and the
// process must end by itself with status 0.
#include "tirlo/app.hpp"
#include "tirlo/shell/automation.hpp"

#include "tirlo/runtime/main_thread.hpp"

#include <gtk/gtk.h>
#include <msgpack.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes pack_value(const auto& value) {
    msgpack::sbuffer buffer;
    msgpack::pack(buffer, value);
    const auto* data = reinterpret_cast<const std::uint8_t*>(buffer.data());
    return Bytes(data, data + buffer.size());
}

// The single string argument of a call, or the decode error.
std::expected<std::string, tirlo::FrameworkError> string_argument(tirlo::ByteView args) {
    try {
        auto handle = msgpack::unpack(reinterpret_cast<const char*>(args.data()), args.size());
        const auto& object = handle.get();
        if (object.type != msgpack::type::ARRAY || object.via.array.size != 1 ||
            object.via.array.ptr[0].type != msgpack::type::STR) {
            return std::unexpected(tirlo::FrameworkError::decode("expected an array of one string"));
        }
        return object.via.array.ptr[0].as<std::string>();
    } catch (const std::exception& error) {
        return std::unexpected(tirlo::FrameworkError::decode(error.what()));
    }
}

class GreetCommand final : public tirlo::Command {
public:
    std::string_view name() const override { return "greet"; }
    asio::awaitable<tirlo::CommandResult> call(tirlo::ContainerRef, tirlo::ByteView args) const override {
        auto who = string_argument(args);
        if (!who) co_return std::unexpected(who.error());
        co_return pack_value("hello, " + *who);
    }
    tirlo::CommandSignature describe(tirlo::TypeCollection&) const override {
        return {"greet", {{"name", tirlo::TypeDesc::string()}}, tirlo::TypeDesc::string()};
    }
};

class FailCommand final : public tirlo::Command {
public:
    std::string_view name() const override { return "fail"; }
    asio::awaitable<tirlo::CommandResult> call(tirlo::ContainerRef, tirlo::ByteView) const override {
        co_return std::unexpected(tirlo::FrameworkError::command("the test command failed"));
    }
    tirlo::CommandSignature describe(tirlo::TypeCollection&) const override {
        return {"fail", {}, tirlo::TypeDesc::unit()};
    }
};

// Emits the event "note" with the given text and answers nil.
class EmitCommand final : public tirlo::Command {
public:
    std::string_view name() const override { return "emit"; }
    asio::awaitable<tirlo::CommandResult> call(tirlo::ContainerRef ctx, tirlo::ByteView args) const override {
        auto text = string_argument(args);
        if (!text) co_return std::unexpected(text.error());
        auto bus = ctx->resolve<tirlo::event::EventBus>();
        if (auto emitted = bus->emit("note", *text); !emitted) co_return std::unexpected(emitted.error());
        co_return Bytes{0xc0};
    }
    tirlo::CommandSignature describe(tirlo::TypeCollection&) const override {
        return {"emit", {{"text", tirlo::TypeDesc::string()}}, tirlo::TypeDesc::unit()};
    }
};

// Posts a tray menu click with the given id through the AppHandle, as the tray does.
class MenuClickCommand final : public tirlo::Command {
public:
    std::string_view name() const override { return "menu_click"; }
    asio::awaitable<tirlo::CommandResult> call(tirlo::ContainerRef ctx, tirlo::ByteView args) const override {
        auto id = string_argument(args);
        if (!id) co_return std::unexpected(id.error());
        if (!ctx->resolve<tirlo::AppHandle>()->post(tirlo::MenuClicked{*id})) {
            co_return std::unexpected(tirlo::FrameworkError::command("the event loop is gone"));
        }
        co_return Bytes{0xc0};
    }
    tirlo::CommandSignature describe(tirlo::TypeCollection&) const override {
        return {"menu_click", {{"id", tirlo::TypeDesc::string()}}, tirlo::TypeDesc::unit()};
    }
};

// Called by the page once it has painted; ends the host in benchmark runs.
class FirstPaintCommand final : public tirlo::Command {
public:
    FirstPaintCommand(bool report, bool close) : m_report(report), m_close(close) {}
    std::string_view name() const override { return "first_paint"; }
    asio::awaitable<tirlo::CommandResult> call(tirlo::ContainerRef, tirlo::ByteView) const override {
        if (m_report) {
            std::printf("first-paint\n");
            std::fflush(stdout);
            std::_Exit(0);
        }
        if (m_close) {
            tirlo::runtime::post_to_main_thread([] {
                GList* windows = gtk_window_list_toplevels();
                for (GList* at = windows; at != nullptr; at = at->next)
                    gtk_window_close(GTK_WINDOW(at->data));
                g_list_free(windows);
            });
        }
        co_return Bytes{0xc0};
    }
    tirlo::CommandSignature describe(tirlo::TypeCollection&) const override {
        return {"first_paint", {}, tirlo::TypeDesc::unit()};
    }

private:
    bool m_report;
    bool m_close;
};

// Serves the page files from the source tree.
class PageSource final : public tirlo::AssetSource {
public:
    std::optional<tirlo::Asset> get(std::string_view path) const override {
        if (path != "index.html" && path != "app.js") return std::nullopt;
        std::ifstream in(std::string(TIRLO_E2E_PAGE_DIR) + "/" + std::string(path), std::ios::binary);
        if (!in) return std::nullopt;
        std::stringstream content;
        content << in.rdbuf();
        auto text = content.str();
        return tirlo::Asset{Bytes(text.begin(), text.end()),
                            path.ends_with(".js") ? "text/javascript; charset=utf-8" : "text/html; charset=utf-8"};
    }
};

} // namespace

int main(int argc, char** argv) {
    bool automated = false;
    bool report_first_paint = false;
    bool close_when_painted = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0) automated = true;
        if (std::strcmp(argv[i], "--report-first-paint") == 0) report_first_paint = true;
        if (std::strcmp(argv[i], "--close-when-painted") == 0) close_when_painted = true;
    }

    tirlo::App app;
    app.windows[0].title = "Tirlo test host";
    app.command(std::make_unique<GreetCommand>());
    app.command(std::make_unique<FailCommand>());
    app.command(std::make_unique<EmitCommand>());
    app.command(std::make_unique<FirstPaintCommand>(report_first_paint, close_when_painted));
    app.command(std::make_unique<MenuClickCommand>());
    app.assets = std::make_shared<PageSource>();
    if (automated) {
        tirlo::shell::allow_automation("tirlo-e2e-host", "1.0");
        // The WebDriver session opens the windows it drives.
        app.windows.clear();
    }
    auto result = std::move(app).run();
    if (!result) {
        std::fprintf(stderr, "Error: %s\n", result.error().debug().c_str());
        return 1;
    }
    return 0;
}
