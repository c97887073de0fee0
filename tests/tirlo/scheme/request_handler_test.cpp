/*
 * Sends requests through the scheme handler and checks how the path picks a command, the event
 * poll or an asset, and which status, headers and body come back. The fixture builds a shell with
 * two commands and two in-memory assets and runs each request to its end on its own io_context.
 * The development address is read from the process environment, so the tests guard it with an
 * object that clears it again. Further tests cover the cross-origin headers and the type table
 * directly, and one request goes through a real runtime.
 */
#include "tirlo/scheme/assets.hpp"
#include "tirlo/scheme/request_handler.hpp"

#include "../coro_test_util.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

using namespace std::chrono_literals;

namespace {

using tirlo::scheme::Request;
using tirlo::scheme::Response;
using Bytes = std::vector<std::uint8_t>;

// Answers with its name followed by the argument bytes.
class EchoCommand final : public tirlo::Command {
public:
    explicit EchoCommand(std::string name) : m_name(std::move(name)) {}
    std::string_view name() const override { return m_name; }
    // Putting the name before the arguments lets one body show both which command ran and what it
    // was given: "run_query" with "ARGS" gives "run_queryARGS".
    asio::awaitable<tirlo::CommandResult> call(tirlo::ContainerRef, tirlo::ByteView args) const override {
        Bytes out(m_name.begin(), m_name.end());
        out.insert(out.end(), args.begin(), args.end());
        co_return out;
    }
    tirlo::CommandSignature describe(tirlo::TypeCollection&) const override {
        return {m_name, {}, tirlo::TypeDesc::unit()};
    }

private:
    std::string m_name;
};

class FailingCommand final : public tirlo::Command {
public:
    std::string_view name() const override { return "fail"; }
    asio::awaitable<tirlo::CommandResult> call(tirlo::ContainerRef, tirlo::ByteView) const override {
        // The error is returned as a value, not thrown. The handler's answer puts "command failed:
        // " in front of this text.
        co_return std::unexpected(tirlo::FrameworkError::command("QUERY_CANCELLED: stopped"));
    }
    tirlo::CommandSignature describe(tirlo::TypeCollection&) const override {
        return {"fail", {}, tirlo::TypeDesc::unit()};
    }
};

class MapSource final : public tirlo::AssetSource {
public:
    // Keys carry no leading slash. std::less<> lets find take the string_view without building a
    // string first.
    std::map<std::string, tirlo::Asset, std::less<>> files;
    std::optional<tirlo::Asset> get(std::string_view path) const override {
        auto found = files.find(path);
        if (found == files.end()) return std::nullopt;
        return found->second;
    }
};

// Sets or clears TIRLO_DEV_URL for one test and restores the absence after.
class DevUrl {
public:
    // A null pointer clears the variable, while an empty text sets it to empty; the two are
    // different cases for the code under test.
    explicit DevUrl(const char* value) {
        if (value) {
            setenv("TIRLO_DEV_URL", value, 1);
        } else {
            unsetenv("TIRLO_DEV_URL");
        }
    }
    // Clears the variable whatever it held before, so the end of an inner object also undoes the
    // value of one around it.
    ~DevUrl() { unsetenv("TIRLO_DEV_URL"); }
};

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Has no runtime in its shell, because handle drives the coroutine itself. A test may change
// m_shell before it calls handle.
class RequestHandler : public ::testing::Test {
protected:
    RequestHandler() {
        tirlo::Registry registry;
        // Commands go in before the dispatcher is built, which takes over the registry and is
        // const from then on.
        registry.emplace("run_query", std::make_unique<EchoCommand>("run_query"));
        registry.emplace("fail", std::make_unique<FailingCommand>());
        auto shell = std::make_shared<tirlo::ShellContext>();
        shell->dispatcher = std::make_shared<const tirlo::Dispatcher>(tirlo::MiddlewareList{}, std::move(registry));
        shell->container = std::make_shared<const tirlo::Container>();
        auto source = std::make_shared<MapSource>();
        source->files["index.html"] = {{'<', 'p', '>'}, "text/html; charset=utf-8"};
        source->files["assets/app.css"] = {{'b'}, "text/css; charset=utf-8"};
        shell->assets = source;
        // Kept short because the tests that poll for events have none to deliver.
        shell->event_poll_timeout = 20ms;
        m_shell = shell;
    }

    Response handle(std::string method, std::string uri, Bytes body = {}) {
        return tirlo_test::run_to_end(
            m_io, tirlo::scheme::handle_request(Request{std::move(method), std::move(uri), std::move(body)}, m_shell));
    }

    asio::io_context m_io;
    std::shared_ptr<tirlo::ShellContext> m_shell;
    // Clears an address inherited from the developer's environment, which would add cross-origin
    // headers to the answers.
    DevUrl m_dev{nullptr};
};

TEST_F(RequestHandler, CommandPathsAreRoutedByExactName) {
    struct Case {
        const char* uri;
        int status;
        const char* body;
    };
    // The name is all that follows "/__cmd/" up to a question mark, compared byte for byte. A
    // trailing slash, a percent escape or another letter case therefore makes an unknown command,
    // and the error repeats the name as it was sent. The host plays no part.
    const Case cases[] = {
        {"tirlo://localhost/__cmd/run_query", 200, "run_queryARGS"},
        {"tirlo://localhost/__cmd/run_query?x=1", 200, "run_queryARGS"},
        {"tirlo://other-host/__cmd/run_query", 200, "run_queryARGS"},
        {"tirlo://localhost/__cmd/run_query/", 500, "unknown command: run_query/"},
        {"tirlo://localhost/__cmd/run%5Fquery", 500, "unknown command: run%5Fquery"},
        {"tirlo://localhost/__cmd/Run_query", 500, "unknown command: Run_query"},
        {"tirlo://localhost/__cmd/", 500, "unknown command: "},
        {"tirlo://localhost/__cmd/fail", 500, "command failed: QUERY_CANCELLED: stopped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        auto response = handle("POST", c.uri, {'A', 'R', 'G', 'S'});
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(text(response.body), c.body);
        EXPECT_EQ(*response.header("x-tirlo-status"), c.status == 200 ? "ok" : "error");
        EXPECT_EQ(*response.header("content-type"),
                  c.status == 200 ? "application/msgpack" : "text/plain; charset=utf-8");
        // header gives a null pointer for an absent header; without a development address there is
        // no allowed origin.
        EXPECT_EQ(response.header("access-control-allow-origin"), nullptr);
    }
}

TEST_F(RequestHandler, AnyMethodButOptionsCallsTheCommandAndAnEmptyBodyIsPassedOn) {
    auto response = handle("GET", "tirlo://localhost/__cmd/run_query");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(text(response.body), "run_query");
}

TEST_F(RequestHandler, OptionsAnswers204WithNothingElseAndNeverReachesACommand) {
    // The first path names the command that fails with 500 and the last an asset that does not
    // exist, so 204 shows that neither was looked up.
    for (const char* uri : {"tirlo://localhost/__cmd/fail", "tirlo://localhost/__events", "tirlo://localhost/x.png"}) {
        SCOPED_TRACE(uri);
        auto response = handle("OPTIONS", uri);
        EXPECT_EQ(response.status, 204);
        EXPECT_TRUE(response.headers.empty());
        EXPECT_TRUE(response.body.empty());
    }
}

TEST_F(RequestHandler, EventsPathAnswersTheBatchAndNearMissesAreAssets) {
    // The query is cut off before the path is compared. The single byte 0x90 is an empty array in
    // MessagePack, a batch without events.
    auto events = handle("GET", "tirlo://localhost/__events?since=1");
    EXPECT_EQ(events.status, 200);
    EXPECT_EQ(events.body, (Bytes{0x90}));
    // Neither path matches exactly: one goes on after "__events", the other lacks the slash after
    // "__cmd". Both are looked up as assets and not found.
    for (const char* uri : {"tirlo://localhost/__events/more", "tirlo://localhost/__cmd"}) {
        SCOPED_TRACE(uri);
        auto response = handle("GET", uri);
        EXPECT_EQ(response.status, 404);
        EXPECT_EQ(text(response.body), "not found");
        EXPECT_EQ(*response.header("content-type"), "text/plain; charset=utf-8");
    }
}

TEST_F(RequestHandler, StartPageAndAssetsCarryTheirTypeAndOnlyHtmlTheirPolicy) {
    // An empty path, a path of slashes only and a path with just a query all lead to index.html.
    for (const char* uri : {"tirlo://localhost/", "tirlo://localhost//", "tirlo://localhost",
                            "tirlo://localhost/index.html", "tirlo://localhost/?page=2"}) {
        SCOPED_TRACE(uri);
        auto response = handle("GET", uri);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(text(response.body), "<p>");
        EXPECT_EQ(*response.header("content-security-policy"), tirlo::scheme::CONTENT_SECURITY_POLICY);
        // Any edit that changes the policy's length has to be confirmed here.
        EXPECT_EQ(tirlo::scheme::CONTENT_SECURITY_POLICY.size(), 216u);
    }
    auto css = handle("GET", "tirlo://localhost/assets/app.css");
    EXPECT_EQ(css.status, 200);
    EXPECT_EQ(*css.header("content-type"), "text/css; charset=utf-8");
    EXPECT_EQ(css.header("content-security-policy"), nullptr);
    // The status header belongs to command answers; a page asset has none.
    EXPECT_EQ(css.header("x-tirlo-status"), nullptr);
}

TEST_F(RequestHandler, WithoutASourceOnlyTheStartPageIsServed) {
    // The shell is passed along with each request, so removing the source here still takes effect.
    m_shell->assets = nullptr;
    auto start = handle("GET", "tirlo://localhost/");
    EXPECT_EQ(start.status, 200);
    EXPECT_EQ(text(start.body), tirlo::scheme::fallback_page());
    EXPECT_EQ(*start.header("content-type"), "text/html; charset=utf-8");
    EXPECT_NE(start.header("content-security-policy"), nullptr);
    EXPECT_EQ(handle("GET", "tirlo://localhost/logo.png").status, 404);
}

TEST_F(RequestHandler, DevelopmentOriginAddsCrossOriginHeadersExceptToAssets) {
    // Trailing slashes are removed before the value becomes the allowed origin. A browser compares
    // that header exactly with its own origin, which has no slash at the end.
    DevUrl dev("http://localhost:5173//");
    // The unknown command is included because a page on another origin could not read the error
    // text without these headers.
    for (auto [method, uri] :
         {std::pair{"OPTIONS", "tirlo://localhost/__cmd/x"}, std::pair{"POST", "tirlo://localhost/__cmd/run_query"},
          std::pair{"POST", "tirlo://localhost/__cmd/nope"}, std::pair{"GET", "tirlo://localhost/__events"}}) {
        SCOPED_TRACE(uri);
        auto response = handle(method, uri);
        EXPECT_EQ(*response.header("access-control-allow-origin"), "http://localhost:5173");
        EXPECT_EQ(*response.header("access-control-allow-methods"), "GET, POST, OPTIONS");
        EXPECT_EQ(*response.header("access-control-allow-headers"), "content-type, accept");
    }
    auto asset = handle("GET", "tirlo://localhost/");
    EXPECT_EQ(asset.header("access-control-allow-origin"), nullptr);
    EXPECT_EQ(asset.header("access-control-allow-methods"), nullptr);
}

TEST(DevCorsHeaders, ValuesWithoutAnOriginAddNothingAndControlCharactersDropOnlyTheOrigin) {
    struct Case {
        const char* value;
        bool any;
        bool origin;
    };
    // "/", "" and "///" leave nothing once the slashes are removed, so no header is added. The
    // byte 0x01 cannot stand in a header value and costs only the origin header, while a tab is
    // allowed and keeps it.
    const Case cases[] = {{"/", false, false},
                          {"", false, false},
                          {"///", false, false},
                          {"http://a\x01", true, false},
                          {"http://a\tb", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Lives for one round, so each case starts with the variable cleared by the last.
        DevUrl dev(c.value);
        Response response;
        tirlo::scheme::add_dev_cors_headers(response);
        EXPECT_EQ(response.header("access-control-allow-methods") != nullptr, c.any);
        EXPECT_EQ(response.header("access-control-allow-origin") != nullptr, c.origin);
    }
}

TEST(MimeForPath, TableAndFallbacks) {
    struct Case {
        const char* path;
        const char* mime;
    };
    // The type follows from what comes after the last dot: "a.b.mjs" counts as "mjs" and
    // "a.tar.gz" as "gz", which is not in the table. A name without a dot is looked up whole, so
    // "js" matches and "Makefile" does not. Letter case counts, hence the fallback for "A.HTML".
    const Case cases[] = {
        {"a.js", "text/javascript; charset=utf-8"},
        {"a.b.mjs", "text/javascript; charset=utf-8"},
        {"a.css", "text/css; charset=utf-8"},
        {"index.html", "text/html; charset=utf-8"},
        {"a.json", "application/json"},
        {"a.wasm", "application/wasm"},
        {"a.svg", "image/svg+xml"},
        {"a.png", "image/png"},
        {"a.jpg", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},
        {"a.gif", "image/gif"},
        {"a.webp", "image/webp"},
        {"a.ico", "image/x-icon"},
        {"a.woff", "font/woff"},
        {"a.woff2", "font/woff2"},
        {"a.ttf", "font/ttf"},
        {"a.htm", "application/octet-stream"},
        {"A.HTML", "application/octet-stream"},
        {"a.tar.gz", "application/octet-stream"},
        {"Makefile", "application/octet-stream"},
        {"js", "text/javascript; charset=utf-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(tirlo::scheme::mime_for_path(c.path), c.mime);
    }
}

// Builds its own shell because here the request runs on the threads of a runtime and the answer
// comes back through a callback.
TEST(SpawnRequest, TheResponderGetsTheAnswerFromTheRuntime) {
    auto shell = std::make_shared<tirlo::ShellContext>();
    tirlo::Registry registry;
    registry.emplace("run_query", std::make_unique<EchoCommand>("run_query"));
    shell->dispatcher = std::make_shared<const tirlo::Dispatcher>(tirlo::MiddlewareList{}, std::move(registry));
    shell->container = std::make_shared<const tirlo::Container>();
    shell->runtime = std::make_shared<tirlo::runtime::Runtime>(2);
    std::promise<Response> answered;
    tirlo::scheme::spawn_request(shell, Request{"POST", "tirlo://localhost/__cmd/run_query", {'!'}},
                                 [&answered](Response response) { answered.set_value(std::move(response)); });
    // Taking the future after the request has started loses nothing, since the promise keeps an
    // answer that is already set.
    auto future = answered.get_future();
    // The time limit turns an answer that never comes into a failed test; a bare get would hang.
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(text(future.get().body), "run_query!");
}

} // namespace
