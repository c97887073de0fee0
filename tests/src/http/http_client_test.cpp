// The program's HTTP client against a loopback server: the body cap and the
// redirect rule, which the update downloads and the ClickHouse engine rely on.
#include "http/http_client.hpp"
#include "zc_test/loopback_http.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeradeza_client::http {
namespace {

constexpr std::size_t CAP = 64;

zc_test::ScriptedReply body_reply(std::string body, bool streamed) {
    zc_test::ScriptedReply reply;
    reply.streamed = streamed;
    reply.steps.push_back({std::move(body), nullptr});
    return reply;
}

HttpRequest get(const std::string& url) {
    HttpRequest request;
    request.url = url;
    return request;
}

// A stated length over the cap is refused before the body is read; a body
// without a stated length is cut off at the cap. Both read the same.
TEST(HttpFetch, ABodyOverTheCapFailsAsTooLarge) {
    struct Case {
        std::size_t size;
        bool streamed;
        bool fits;
    };
    const std::vector<Case> cases = {
        {CAP, false, true}, {CAP, true, true}, {CAP + 1, false, false}, {CAP + 1, true, false}, {4 * CAP, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, streamed " << c.streamed);
        zc_test::LoopbackHttpServer server(
            [&](const zc_test::ReceivedRequest&) { return body_reply(std::string(c.size, 'x'), c.streamed); });
        auto body = http_fetch(get(server.base_url() + "/file"), CAP);
        if (c.fits) {
            ASSERT_TRUE(body) << body.error().description;
            EXPECT_EQ(*body, std::string(c.size, 'x'));
            continue;
        }
        ASSERT_FALSE(body);
        EXPECT_EQ(body.error().stage, FailureStage::Read);
        EXPECT_TRUE(body.error().too_large);
        EXPECT_EQ(body.error().description, "the response is larger than 64 bytes");
    }
}

// Without a redirect allowance a redirect is the answer itself, so headers
// never travel on to wherever it points; with one, the chain is followed up
// to the allowance and no further.
TEST(HttpFetch, RedirectsAreFollowedOnlyUpToTheAllowance) {
    zc_test::LoopbackHttpServer server([](const zc_test::ReceivedRequest& request) {
        zc_test::ScriptedReply reply = body_reply(request.target, false);
        if (request.target.size() < 4) {
            reply.status = 302;
            reply.headers.push_back({"Location", request.target + "r"});
        }
        return reply;
    });
    struct Case {
        long max_redirects;
        std::size_t requests;
        bool arrives;
    };
    const std::vector<Case> cases = {{0, 1, false}, {3, 4, true}, {2, 3, false}};
    std::size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "allowance " << c.max_redirects);
        HttpRequest request = get(server.base_url() + "/");
        request.headers.push_back({"X-Key", "secret"});
        request.max_redirects = c.max_redirects;
        auto body = http_fetch(request, CAP);
        seen += c.requests;
        ASSERT_TRUE(server.wait_for_requests(seen));
        EXPECT_EQ(server.requests().size(), seen);
        if (c.arrives) {
            ASSERT_TRUE(body) << body.error().description;
            EXPECT_EQ(*body, "/rrr");
        } else if (c.max_redirects == 0) {
            ASSERT_TRUE(body) << body.error().description;
            EXPECT_EQ(*body, "/");
        } else {
            EXPECT_FALSE(body);
        }
    }
}

// An error reply's body is the server's explanation: its start is kept for
// the caller, whether the reply states its length or streams, and whether
// the caller reads it whole or line by line; the rest is never read.
TEST(HttpFetch, AnErrorStatusKeepsTheStartOfItsBody) {
    struct Case {
        std::string body;
        bool streamed;
        std::string kept;
    };
    const std::string long_body = std::string(ERROR_BODY_BYTES - 1, 'e') + "\xC3\xA9" + std::string(5000, 'x');
    const std::vector<Case> cases = {
        {"Code: 62. Syntax error\nstack", false, "Code: 62. Syntax error\nstack"},
        {"Code: 62. Syntax error\nstack", true, "Code: 62. Syntax error\nstack"},
        {"", false, ""},
        {long_body, false, long_body.substr(0, ERROR_BODY_BYTES)},
        {long_body, true, long_body.substr(0, ERROR_BODY_BYTES)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.body.size() << " bytes, streamed " << c.streamed);
        zc_test::LoopbackHttpServer server([&](const zc_test::ReceivedRequest&) {
            auto reply = body_reply(c.body, c.streamed);
            reply.status = 500;
            return reply;
        });
        auto whole = http_fetch(get(server.base_url() + "/"), CAP);
        ASSERT_FALSE(whole);
        EXPECT_EQ(whole.error().stage, FailureStage::Status);
        EXPECT_EQ(whole.error().status, 500);
        EXPECT_EQ(whole.error().body, c.kept);

        std::vector<std::string> lines;
        auto streamed = http_stream_lines(get(server.base_url() + "/"), [&](std::string_view line) {
            lines.emplace_back(line);
            return LineVerdict::Continue;
        });
        ASSERT_FALSE(streamed);
        EXPECT_EQ(streamed.error().stage, FailureStage::Status);
        EXPECT_EQ(streamed.error().body, c.kept);
        EXPECT_TRUE(lines.empty()) << "an error body is no line of the reply";
    }
}

// A total time limit that runs out while the server holds its answer back
// says so; one that runs out before any server answered is no such timeout.
TEST(HttpFetch, ATimeLimitThatEndsAnExchangeIsTold) {
    zc_test::LoopbackHttpServer server([](const zc_test::ReceivedRequest&) {
        zc_test::ScriptedReply reply;
        reply.streamed = true;
        reply.steps.push_back({"", std::make_shared<zc_test::Gate>()});
        reply.ending = zc_test::ScriptedReply::Ending::Stall;
        return reply;
    });
    HttpRequest request = get(server.base_url() + "/");
    request.total_timeout = std::chrono::milliseconds(300);
    auto held = http_fetch(request, CAP);
    ASSERT_FALSE(held);
    EXPECT_TRUE(held.error().timed_out) << held.error().description;

    request.url = "http://127.0.0.1:" + std::to_string(zc_test::closed_loopback_port()) + "/";
    auto refused = http_fetch(request, CAP);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().stage, FailureStage::NoAnswer);
    EXPECT_FALSE(refused.error().timed_out);
}

} // namespace
} // namespace zeradeza_client::http
