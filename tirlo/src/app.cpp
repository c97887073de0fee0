// The builder and its freezing into the shared, read-only application state.
#include "tirlo/app.hpp"

#include "shell/window_mode.hpp"
#include "tirlo/codegen/bindings.hpp"
#include "tirlo/runtime/main_thread.hpp"

#include <cstdlib>

namespace tirlo {

// Gathers windows, commands, events and plugins in a builder that starts with one default window,
// then gives it up through rvalue calls. `run` either writes the bindings from the builder or
// moves it into window mode, while `build` moves its parts into an `AppState`. `AppHandle::post`
// carries shell events to the main thread.
App::App() : windows{WindowConfig{}} {}

App& App::command(std::unique_ptr<Command> command) {
    std::string name(command->name());
    // A second command of the same name replaces the first. The name was copied out beforehand, so
    // the key does not depend on the moved pointer.
    m_commands.insert_or_assign(std::move(name), std::move(command));
    return *this;
}

App& App::event(std::string name, PayloadDescriber payload) {
    m_events_declared.insert_or_assign(std::move(name), std::move(payload));
    return *this;
}

AppState App::build() && {
    Container container = std::move(m_container);
    for (auto& plugin : plugins)
        plugin->register_services(container);
    // The builder's own bus wins over any bus bound by main or a plugin.
    container.bind(std::make_shared<event::EventBus>(m_events));
    // From here the container is const. Every plugin has registered its services by now, so
    // `ready` may look up those of a later plugin too.
    ContainerRef frozen = std::make_shared<const Container>(std::move(container));
    for (auto& plugin : plugins)
        plugin->ready(frozen);
    auto dispatcher = std::make_shared<const Dispatcher>(std::move(middleware), std::move(m_commands));
    AppState state{std::move(windows), std::move(tray), frozen, std::move(dispatcher), m_events, std::move(assets)};
    plugins.clear();
    database_url.reset();
    return state;
}

std::expected<void, FrameworkError> App::run() && {
    // An empty value counts as set: the write then fails with an I/O error.
    if (const char* out = std::getenv("TIRLO_CODEGEN_OUT")) return codegen::write_bindings(*this, out);
    shell::run_window_mode(std::move(*this));
}

std::expected<DatabasePool, std::string> DatabasePool::for_url(const std::string& url) {
    if (url.starts_with("sqlite:")) return DatabasePool{Driver::Sqlite, url};
    if (url.starts_with("mysql://") || url.starts_with("mariadb://")) return DatabasePool{Driver::MySql, url};
    auto colon = url.find(':');
    return std::unexpected("no driver serves the URL scheme `" + url.substr(0, colon) + "`");
}

bool AppHandle::post(ShellEvent event) const {
    auto deliver = m_deliver.lock();
    if (!deliver) return false;
    // The queued task holds only a weak reference, so it cannot prolong the target's life. True
    // therefore means queued: if the target goes first, the event is dropped.
    std::weak_ptr<Deliver> weak = deliver;
    runtime::post_to_main_thread([weak, event = std::move(event)]() mutable {
        if (auto target = weak.lock()) (*target)(std::move(event));
    });
    return true;
}

} // namespace tirlo
