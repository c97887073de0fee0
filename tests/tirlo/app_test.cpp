/*
 * Builds applications from a tirlo::App and checks what the finished state does: which command
 * answers a name, what the container resolves, and how plugins and middleware take part. A test
 * fills an App, gives it up with std::move(app).build(), and may then send requests through
 * call(), which runs the dispatcher on an I/O context of its own. The helper classes leave traces,
 * such as a tag byte, a wrapper byte, a log entry or a destruction count, from which the tests
 * read what happened.
 */
#include "tirlo/app.hpp"
#include "tirlo/dispatcher.hpp"

#include "coro_test_util.hpp"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Answers with a fixed byte so tests can tell command objects apart.
class TagCommand final : public tirlo::Command {
public:
    TagCommand(std::string name, std::uint8_t tag, int* destroyed = nullptr)
        : m_name(std::move(name)), m_tag(tag), m_destroyed(destroyed) {}
    ~TagCommand() override {
        // The counter belongs to the test and must outlive the command; null means that nobody
        // counts.
        if (m_destroyed) ++*m_destroyed;
    }
    std::string_view name() const override { return m_name; }
    asio::awaitable<tirlo::CommandResult> call(tirlo::ContainerRef, tirlo::ByteView) const override {
        co_return Bytes{m_tag};
    }
    tirlo::CommandSignature describe(tirlo::TypeCollection&) const override {
        return {m_name, {}, tirlo::TypeDesc::unit()};
    }

private:
    std::string m_name;
    std::uint8_t m_tag;
    int* m_destroyed;
};

// Wraps the result of the rest of the chain in an array of one, or answers by itself for "blocked".
class WrapMiddleware final : public tirlo::Middleware {
public:
    asio::awaitable<tirlo::CommandResult> handle(tirlo::ContainerRef ctx, tirlo::CommandRequest request,
                                                 tirlo::Next next) const override {
        // Returning here leaves `next` unused, so neither the middleware further in nor the
        // command runs.
        if (request.name == "blocked") co_return std::unexpected(tirlo::FrameworkError::command("blocked"));
        auto rest = next.run(std::move(ctx), std::move(request));
        auto result = co_await std::move(rest);
        // 0x91 is the MessagePack header for an array of one element, so the bytes already in the
        // result become that element. An error passes through unchanged.
        if (result) result->insert(result->begin(), 0x91);
        co_return result;
    }
};

struct Service {
    int value = 0;
};

class RecordingPlugin final : public tirlo::Plugin {
public:
    explicit RecordingPlugin(std::vector<std::string>& log) : m_log(log) {}
    void register_services(tirlo::Container& container) override {
        m_log.push_back("register");
        // ready() later resolves this 9, which shows that the binding reached the built container.
        container.bind(std::make_shared<Service>(Service{9}));
    }
    void ready(const tirlo::ContainerRef& container) override {
        m_log.push_back("ready " + std::to_string(container->resolve<Service>()->value));
    }

private:
    // Held by reference, so the log has to be declared before the App that owns the plugin.
    std::vector<std::string>& m_log;
};

// Sends one request with empty arguments and runs it to its end, so the caller gets a plain result
// and not a coroutine.
tirlo::CommandResult call(const tirlo::AppState& state, std::string name) {
    asio::io_context io;
    return tirlo_test::run_to_end(io,
                                  tirlo::dispatch_command(state.dispatcher, state.container, {std::move(name), {}}, 0));
}

TEST(App, NewBuilderHoldsOneDefaultWindow) {
    tirlo::App app;
    ASSERT_EQ(app.windows.size(), 1u);
    const auto& window = app.windows[0];
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.title, "Tirlo");
    EXPECT_EQ(window.url, "/");
    EXPECT_EQ(window.width, 900.0);
    EXPECT_EQ(window.height, 640.0);
    EXPECT_FALSE(window.min_size);
    EXPECT_TRUE(window.resizable);
    EXPECT_TRUE(window.decorations);
    EXPECT_FALSE(window.always_on_top);
    EXPECT_FALSE(app.tray);
    EXPECT_FALSE(app.database_url);
}

TEST(App, ALaterCommandOfTheSameNameReplacesAndDestroysTheEarlier) {
    int destroyed = 0;
    tirlo::App app;
    app.command(std::make_unique<TagCommand>("ping", 1, &destroyed));
    app.command(std::make_unique<TagCommand>("ping", 2, &destroyed));
    // Counted before build(): the replaced command is gone at once, not only when the App ends.
    EXPECT_EQ(destroyed, 1);
    auto state = std::move(app).build();
    EXPECT_EQ(call(state, "ping"), (Bytes{2}));
    EXPECT_EQ(call(state, "pong").error().display(), "unknown command: pong");
}

TEST(App, BuildBindsTheBuildersOwnBusOverAnyOther) {
    tirlo::App app;
    tirlo::event::EventBus foreign;
    app.bind(foreign);
    app.bind(Service{1});
    app.bind(Service{2});
    auto builders_bus = app.events();
    auto state = std::move(app).build();
    auto resolved = state.container->resolve<tirlo::event::EventBus>();
    // builders_bus is a copy that shares its queue with the App's bus. An event emitted on the
    // resolved bus therefore shows up there, and the foreign bus stays empty although it was bound
    // explicitly.
    ASSERT_TRUE(resolved->emit("x", 1));
    EXPECT_FALSE(builders_bus.is_empty());
    EXPECT_TRUE(foreign.is_empty());
    EXPECT_EQ(state.container->resolve<Service>()->value, 2);
}

TEST(App, PluginsRegisterBeforeTheFreezeAndSeeTheFrozenContainer) {
    std::vector<std::string> log;
    tirlo::App app;
    app.plugins.push_back(std::make_unique<RecordingPlugin>(log));
    auto state = std::move(app).build();
    EXPECT_EQ(log, (std::vector<std::string>{"register", "ready 9"}));
}

TEST(App, MiddlewareRunsInOrderAndMayAnswerByItself) {
    tirlo::App app;
    app.command(std::make_unique<TagCommand>("ping", 7));
    app.command(std::make_unique<TagCommand>("blocked", 8));
    app.middleware.push_back(std::make_shared<WrapMiddleware>());
    app.middleware.push_back(std::make_shared<WrapMiddleware>());
    auto state = std::move(app).build();
    // Each wrapper adds its byte on the way back: {7} becomes {0x91, 7} and then {0x91, 0x91, 7}.
    EXPECT_EQ(call(state, "ping"), (Bytes{0x91, 0x91, 7}));
    // A command named "blocked" is registered with tag 8, so this error can only come from the
    // middleware.
    EXPECT_EQ(call(state, "blocked").error().display(), "command failed: blocked");
    EXPECT_EQ(call(state, "nope").error().display(), "unknown command: nope");
}

TEST(AppDeathTest, ResolvingAnUnboundServiceStopsWithItsTypePath) {
    tirlo::App app;
    auto state = std::move(app).build();
    // EXPECT_DEATH reads its text as a regular expression, so the parentheses of the unnamed
    // namespace are escaped.
    EXPECT_DEATH(state.container->resolve<Service>(), "no binding registered for `\\(anonymous namespace\\)::Service`");
}

TEST(DatabasePool, OnlyKnownSchemesGiveAPool) {
    EXPECT_TRUE(tirlo::DatabasePool::for_url("sqlite::memory:"));
    EXPECT_TRUE(tirlo::DatabasePool::for_url("mysql://u@127.0.0.1/db"));
    auto refused = tirlo::DatabasePool::for_url("postgres://x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "no driver serves the URL scheme `postgres`");
}

} // namespace
