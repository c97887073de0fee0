// Command requests whose arguments cannot be read, sent the way the window
// sends them: through the scheme's request handler to the application's own
// dispatcher and services. Each fails with the decoder's text, and the
// program answers the next request as before.
#include "app/application.hpp"
#include "zc_test/async_run.hpp"
#include "zc_test/msg_builder.hpp"
#include "zc_test/test_env.hpp"

#include <tirlo/scheme/request_handler.hpp>
#include <tirlo/shell_context.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace zeradeza_client::app {
namespace {

using zc_test::Bytes;
using zc_test::msg;

// Sends broken MessagePack bodies through the scheme's request handler to the dispatcher of a
// fully built application and compares the error text that comes back. The fixture builds the
// application once per test and keeps its dispatcher, container and events in one shell context,
// which request() hands to the handler. Small builders produce the deeply nested bodies. All cases
// of the table run against the same application, so damage done by one refused body would show in
// the requests after it.
class UnreadableArguments : public ::testing::Test {
protected:
    // The data directory is set before build_application() runs, so that the services it builds
    // find the scratch directory and not the user's own data.
    UnreadableArguments() {
        ::setenv("XDG_DATA_HOME", zc_test::scratch_dir("app-unreadable-arguments").c_str(), 1);
        auto state = build_application().build();
        m_shell = std::make_shared<tirlo::ShellContext>();
        m_shell->dispatcher = state.dispatcher;
        m_shell->container = state.container;
        m_shell->events = state.events;
    }

    // Puts the raw bytes behind the command's URL as a POST and runs the asynchronous handler to
    // its end, so the caller gets a finished response. The body is taken by value because the
    // request takes it over.
    tirlo::scheme::Response request(const std::string& command, Bytes body) {
        tirlo::scheme::Request call{"POST", "tirlo://localhost/__cmd/" + command, std::move(body)};
        return zc_test::run_async(tirlo::scheme::handle_request(std::move(call), m_shell));
    }

    // Shared by all requests of a test, so state left by one request is there for the next.
    std::shared_ptr<tirlo::ShellContext> m_shell;
};

// `levels` arrays, one inside the other, each holding the next.
Bytes nested_arrays(std::size_t levels) {
    // 0x91 is the MessagePack marker of an array with one item, so a level costs one byte. Three
    // levels give 91 91 91 and then the nil that closes the innermost array.
    return msg().repeat(0x91, levels).nil();
}

// `levels` one-entry maps, each holding the next under the key "k".
Bytes nested_maps(std::size_t levels) {
    Bytes out;
    // A level takes three bytes: 0x81 opens a map with one entry, 0xa1 announces a string of one
    // byte, and 'k' is that string. Two levels give 81 a1 6b 81 a1 6b c0, and a million levels
    // give 3,000,001 bytes.
    for (std::size_t i = 0; i < levels; ++i)
        out.insert(out.end(), {0x81, 0xa1, 'k'});
    // The innermost key still needs a value; nil (0xc0) makes the body complete, so depth is the
    // sole reason to refuse it.
    out.push_back(0xc0);
    return out;
}

// Appends tail to head. It serves to put a nested value where a started message still lacks one:
// after the key "zzz" of a one-entry map inside a one-item argument list.
Bytes join(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST_F(UnreadableArguments, EachFailsWithTheDecodersTextAndTheNextRequestIsAnswered) {
    struct Case {
        const char* what;
        std::string command;
        Bytes body;
        std::string text;
    };
    // Expected where the nesting sits under an unknown field: skipping a value still walks through
    // it, so the depth limit has to hold there too.
    const std::string depth = "failed to decode command arguments: depth limit exceeded";
    // The bodies are truncated, oversized or wrongly typed in one place each. As the argument list
    // itself, the nested arrays fail on type before depth matters, because the first argument
    // should be a string and is an array. The markers 0xdb and 0xdd carry a 32-bit length, here
    // 4294967295, with one byte or nothing behind it, so the expected text is that of input
    // running out. In the UTF-8 case 0xa2 announces two bytes, 'a' and 0xff, which puts the bad
    // byte at index 1.
    const std::vector<Case> cases = {
        {"a million arrays in a field no record has", "save_connection",
         join(msg().arr(1).map(1).str("zzz"), nested_arrays(1'000'000)), depth},
        {"a million maps in a field no record has", "set_ai_settings",
         join(msg().arr(1).map(1).str("zzz"), nested_maps(1'000'000)), depth},
        {"a million arrays as the argument list", "run_query", nested_arrays(1'000'000),
         "failed to decode command arguments: invalid type: sequence, expected a string"},
        {"a list cut off", "run_query", msg().arr(5).str("c1").str("SELECT 1"),
         "failed to decode command arguments: IO error while reading marker: failed to fill whole buffer"},
        {"a string announcing 4 GiB", "run_query", msg().arr(5).raw({0xdb, 0xff, 0xff, 0xff, 0xff, 'x'}),
         "failed to decode command arguments: IO error while reading data: unexpected end of file"},
        {"a list announcing four billion items", "query_history", msg().raw({0xdd, 0xff, 0xff, 0xff, 0xff}),
         "failed to decode command arguments: IO error while reading marker: failed to fill whole buffer"},
        {"a string that is not UTF-8", "run_query", msg().arr(5).str("c1").raw({0xa2, 'a', 0xff}),
         "failed to decode command arguments: string found to be invalid utf8: invalid utf-8 sequence of 1 bytes "
         "from index 1"},
        {"an integer beyond 32 bits", "query_history",
         msg().arr(2).nil().uint(std::numeric_limits<std::uint64_t>::max()),
         "failed to decode command arguments: invalid value: integer `18446744073709551615`, expected u32"},
        {"a negative count", "query_history", msg().arr(2).nil().sint(std::numeric_limits<std::int64_t>::min()),
         "failed to decode command arguments: invalid value: integer `-9223372036854775808`, expected u32"},
        {"a huge float for an integer", "query_history", msg().arr(2).nil().f64(1e20),
         "failed to decode command arguments: invalid type: floating point `100000000000000000000.0`, expected u32"},
        {"infinity for an integer", "delete_saved_query", msg().arr(1).f64(std::numeric_limits<double>::infinity()),
         "failed to decode command arguments: invalid type: floating point `inf`, expected i32"},
        {"the reserved byte", "run_query", msg().raw({0xc1}),
         "failed to decode command arguments: wrong msgpack marker Reserved"},
        {"no body at all",
         "run_query",
         {},
         "failed to decode command arguments: IO error while reading marker: failed to fill whole buffer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The body is copied from the constant table, and the copy is moved into the request.
        const auto refused = request(c.command, c.body);
        EXPECT_EQ(refused.status, 500);
        // The error body is compared as plain text bytes, so a change in the decoder's wording
        // fails here.
        EXPECT_EQ(std::string(refused.body.begin(), refused.body.end()), c.text);
        EXPECT_EQ(*refused.header("x-tirlo-status"), "error");
        // The program still answers, its store included.
        EXPECT_EQ(request("app_info", {}).status, 200);
        // Unlike app_info, this command reads saved data, which covers the store as well as the
        // dispatcher.
        EXPECT_EQ(request("saved_queries", {}).status, 200);
    }
}

} // namespace
} // namespace zeradeza_client::app
