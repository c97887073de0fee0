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

} // namespace
} // namespace zeradeza_client::http
