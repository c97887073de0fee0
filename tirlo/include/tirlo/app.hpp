// The application builder: commands, services, windows and the asset source
// are put together here by the program's main, then `run` starts the window
// (or writes the TypeScript bindings when TIRLO_CODEGEN_OUT is set).
#pragma once

#include "tirlo/app_handle.hpp"
#include "tirlo/asset_source.hpp"
#include "tirlo/command.hpp"
#include "tirlo/command_signature.hpp"
#include "tirlo/container.hpp"
#include "tirlo/dispatcher.hpp"
#include "tirlo/event/event_bus.hpp"
#include "tirlo/framework_error.hpp"
#include "tirlo/plugin.hpp"
#include "tirlo/window_config.hpp"

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tirlo {

// What `App::build` produces and `App::run` consumes.
struct AppState {
    std::vector<WindowConfig> windows;
    std::optional<TrayConfig> tray;
    ContainerRef container;
    std::shared_ptr<const Dispatcher> dispatcher;
    event::EventBus events;
    std::shared_ptr<const AssetSource> assets;
};

// A lazily connecting SQL pool for `App::database_url`; nothing connects
// until a caller uses the URL, and this framework offers no caller.
struct DatabasePool {
    enum class Driver { Sqlite, MySql };

    Driver driver;
    std::string url;
    std::size_t max_connections = 10;

    // A pool for `url`, or the reason no driver serves it.
    [[nodiscard]] static std::expected<DatabasePool, std::string> for_url(const std::string& url);
};

class App {
public:
    // One window with the default settings, no commands, no bindings, a new bus.
    App();
    App(App&&) = default;
    App& operator=(App&&) = default;

    // Registers `command` under its name; a command registered earlier under
    // that name is destroyed at once.
    App& command(std::unique_ptr<Command> command);

    // Declares an event that the back end emits on the bus, for the bindings:
    // its name and how its payload describes itself. The bus itself takes any
    // name; a declaration under a name declared before replaces it.
    App& event(std::string name, PayloadDescriber payload);

    // Binds `service` under the exact type `T`, replacing an earlier binding.
    template <class T> App& bind(std::shared_ptr<T> service) {
        m_container.bind<T>(std::move(service));
        return *this;
    }
    template <class T> App& bind(T service) { return bind(std::make_shared<T>(std::move(service))); }

    // Freezes the builder: plugins register, the bus is bound under its own
    // type, the container is frozen, plugins see it, the dispatcher is made.
    AppState build() &&;

    // Bindings mode when TIRLO_CODEGEN_OUT is set (returns its result);
    // otherwise opens the windows and runs the event loop until the last
    // window closes, then ends the process with the loop's exit code. Must be
    // called on the main thread.
    [[nodiscard]] std::expected<void, FrameworkError> run() &&;

    const Registry& commands() const { return m_commands; }
    // The declared events by name.
    const std::map<std::string, PayloadDescriber, std::less<>>& declared_events() const { return m_events_declared; }
    const Container& container() const { return m_container; }
    event::EventBus& events() { return m_events; }

    // Plain settings, assigned before `run`.
    MiddlewareList middleware;
    std::vector<std::unique_ptr<Plugin>> plugins;
    std::vector<WindowConfig> windows;
    std::optional<TrayConfig> tray;
    std::optional<std::string> database_url;
    std::shared_ptr<const AssetSource> assets;

private:
    Registry m_commands;
    std::map<std::string, PayloadDescriber, std::less<>> m_events_declared;
    Container m_container;
    event::EventBus m_events;
};

} // namespace tirlo
