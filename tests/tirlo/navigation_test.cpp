#include "tirlo/shell/navigation.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using tirlo::shell::allow_navigation;
using tirlo::shell::page_url;

TEST(Navigation, PageUrlJoinsBaseAndPathWithOneSlash) {
    EXPECT_EQ(page_url("tirlo://localhost", "/"), "tirlo://localhost/");
    EXPECT_EQ(page_url("http://localhost:5173/", "/"), "http://localhost:5173/");
    EXPECT_EQ(page_url("tirlo://localhost", "//settings.html"), "tirlo://localhost/settings.html");
}

TEST(Navigation, BaseUrlFollowsTheDevelopmentVariableUnlessEmpty) {
    // Cleared first, so that a value inherited from the caller's environment does not decide the
    // result.
    unsetenv("TIRLO_DEV_URL");
    EXPECT_EQ(tirlo::shell::base_url(), "tirlo://localhost");
    setenv("TIRLO_DEV_URL", "", 1);
    EXPECT_EQ(tirlo::shell::base_url(), "tirlo://localhost");
    setenv("TIRLO_DEV_URL", "http://localhost:5173/", 1);
    EXPECT_EQ(tirlo::shell::base_url(), "http://localhost:5173/");
    // The variable is shared by the whole process and would otherwise reach the tests that run
    // after this one.
    unsetenv("TIRLO_DEV_URL");
}

TEST(Navigation, OnlyTheSchemeAndTheExactDevelopmentOriginAreAllowed) {
    struct Case {
        const char* url;
        const char* base;
        bool allowed;
    };
    const Case cases[] = {
        {"tirlo://localhost/index.html", "tirlo://localhost", true},
        {"tirlo://elsewhere/x", "tirlo://localhost", true},
        {"https://example.com/", "tirlo://localhost", false},
        {"tirlo:/localhost", "tirlo://localhost", false},
        {"http://localhost:5173/page", "http://localhost:5173/", true},
        {"http://LOCALHOST:5173/", "http://localhost:5173", true},
        {"tirlo://localhost/", "http://localhost:5173/", true},
        {"http://localhost:5173.evil.example/", "http://localhost:5173", false},
        {"http://localhost:5174/", "http://localhost:5173", false},
        {"https://localhost:5173/", "http://localhost:5173", false},
        {"http://localhost/", "http://localhost:80", true},
        {"http://evil.example/?http://localhost:5173", "http://localhost:5173", false},
        {"about:blank", "http://localhost:5173", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " with base " + c.base);
        EXPECT_EQ(allow_navigation(c.url, c.base), c.allowed);
    }
}

} // namespace
