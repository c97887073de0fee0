// The protocol side of the "--mcp" mode in-process: what each kind of line
// and message is answered, byte for byte, the tool catalogue, the indented
// text of tool results, and the line reader at chunk boundaries.
#include "mcp/dispatcher.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/mcp_context.hpp"
#include "mcp/stdio_loop.hpp"
#include "zc_test/async_run.hpp"
#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zeradeza_client::mcp {
namespace {

// Feeds text to the protocol code at three levels and compares what comes back, mostly byte for
// byte. reply() passes one line to the message handler, serve() runs the whole stdio loop over
// in-memory files, and read_lines() drives the line reader alone through a pipe. The fixture's
// context sits on a new store where nothing is shared, so tool calls here end in a fixed text and
// reach no database. Expected replies have their object keys in sorted order, because that is how
// the JSON is written.
class McpProtocol : public ::testing::Test {
protected:
    McpProtocol() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        ::setenv("XDG_DATA_HOME", zc_test::scratch_dir(std::string("mcp-protocol-") + info->name()).c_str(), 1);
        // Nothing is saved or shared in this store, which is why tool calls in the cases below
        // answer that no connections are shared yet.
        m_context = std::make_shared<McpContext>(std::make_shared<store::MetaStore>());
    }

    // The reply line to `line`, or "(none)".
    std::string reply(const std::string& line) {
        // The handler gives an empty optional where the protocol wants silence. "(none)" makes
        // that comparable as text and cannot be mistaken for JSON.
        auto answer = zc_test::run_async(mcp_handle_line(*m_context, line));
        return answer ? json_line(*answer) : "(none)";
    }

    // The output lines of the loop run over `input` as standard input.
    std::vector<std::string> serve(const std::string& input) {
        // In-memory files hold the whole input at once, followed by end of file, and take output
        // of any size. With pipes, a full output pipe would block the loop while nobody reads it.
        const int in = ::memfd_create("mcp-in", MFD_CLOEXEC);
        const int out = ::memfd_create("mcp-out", MFD_CLOEXEC);
        // Writing leaves the file position at the end, so it has to be moved back to the start or
        // the loop would read nothing.
        EXPECT_EQ(::write(in, input.data(), input.size()), static_cast<ssize_t>(input.size()));
        ::lseek(in, 0, SEEK_SET);
        // Returns when the loop has met the end of the input, so all replies are written before
        // the output is read.
        zc_test::run_async(mcp_stdio_loop(m_context, in, out));
        // Seeking to the end gives the size. The read below names offset 0 itself, so the position
        // left at the end does not matter to it.
        std::string written(static_cast<std::size_t>(::lseek(out, 0, SEEK_END)), '\0');
        EXPECT_EQ(::pread(out, written.data(), written.size(), 0), static_cast<ssize_t>(written.size()));
        ::close(in);
        ::close(out);
        std::vector<std::string> lines;
        // A line feed at the very end adds no empty line: "a\nb\n" gives "a" and "b". Text after
        // the last line feed is still kept as a line, so an unfinished reply shows up in the
        // comparison.
        for (std::size_t start = 0; start < written.size();) {
            const auto feed = written.find('\n', start);
            // Without a line feed, feed - start is a huge count, which substr cuts to what is
            // left.
            lines.push_back(written.substr(start, feed - start));
            if (feed == std::string::npos) break;
            start = feed + 1;
        }
        return lines;
    }

    std::shared_ptr<McpContext> m_context;
};

// One line sent and the exact line expected back, with "(none)" for no answer.
struct LineCase {
    std::string line;
    std::string reply;
};

TEST_F(McpProtocol, LinesAndMessagesGetTheirReplies) {
    // The full initialize reply, with VERSION standing where the agreed protocol version goes. The
    // cases that use it must send id 2, since the id is part of the text.
    const std::string initialized =
        R"({"id":2,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"instructions":"Read-only )"
        R"(access to databases the user has shared from ZeradEZA Client. Start with list_connections, then )"
        R"(list_databases / list_tables / describe_table, then run_query with one SELECT. Writes are refused. )"
        R"(Results are capped; aggregate in SQL rather than fetching many rows. Every query is recorded in the )"
        R"(user's query history.","protocolVersion":"VERSION","serverInfo":{"name":"vozuvivo-ruduru","title":)"
        R"("ZeradEZA Client","version":"0.12.0"}}})";
    // Works on a copy, so the template serves all cases. The search is case-sensitive and passes
    // over protocolVersion, finding the seven capital letters it replaces.
    auto initialized_with = [&initialized](const std::string& version) {
        std::string text = initialized;
        text.replace(text.find("VERSION"), 7, version);
        return text;
    };
    // A message without an id gets no answer, even for an unknown method, while an id of null
    // counts as an id. Known protocol versions are echoed; 2099-01-01, a number or none at all
    // gives 2025-06-18. A blank `sql` is refused before sharing is looked at. The same "nothing
    // shared" text is a plain result for list_connections but an error for list_tables. In a
    // batch, elements that are not objects and notifications add no entry, and a batch left with
    // no entries gets no reply.
    const std::vector<LineCase> cases = {
        {"", "(none)"},
        {" \t  ", "(none)"},
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":"a-b","method":"ping","jsonrpc":"1.0"})", R"({"id":"a-b","jsonrpc":"2.0","result":{}})"},
        {R"({"id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":{"z":1,"a":[2]},"method":"ping"})", R"({"id":{"a":[2],"z":1},"jsonrpc":"2.0","result":{}})"},
        {R"({"id":2,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})", initialized_with("2025-03-26")},
        {R"({"id":2,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})", initialized_with("2024-11-05")},
        {R"({"id":2,"method":"initialize","params":{"protocolVersion":"2099-01-01"}})", initialized_with("2025-06-18")},
        {R"({"id":2,"method":"initialize","params":{"protocolVersion":20250326}})", initialized_with("2025-06-18")},
        {R"({"id":2,"method":"initialize"})", initialized_with("2025-06-18")},
        {R"({"id":7})", R"({"error":{"code":-32600,"message":"Invalid Request: no method"},"id":7,"jsonrpc":"2.0"})"},
        {R"({"id":7,"method":5})",
         R"({"error":{"code":-32600,"message":"Invalid Request: no method"},"id":7,"jsonrpc":"2.0"})"},
        {R"({"id":7,"result":{}})", "(none)"},
        {R"({"id":7,"error":{}})", "(none)"},
        {R"({})", "(none)"},
        {R"(5)", "(none)"},
        {R"("ping")", "(none)"},
        {R"({"method":"notifications/initialized"})", "(none)"},
        {R"({"method":"tools/call","params":{"name":"run_query","arguments":{"sql":"SELECT 1"}}})", "(none)"},
        {R"({"method":"no/such/method"})", "(none)"},
        {R"({"id":3,"method":"resources/list"})",
         R"({"error":{"code":-32601,"message":"Method not found: resources/list"},"id":3,"jsonrpc":"2.0"})"},
        {R"({"id":3,"method":"PING"})",
         R"({"error":{"code":-32601,"message":"Method not found: PING"},"id":3,"jsonrpc":"2.0"})"},
        {R"({"id":4,"method":"tools/call"})",
         R"({"id":4,"jsonrpc":"2.0","result":{"content":[{"text":"Unknown tool: ","type":"text"}],"isError":true}})"},
        {R"({"id":4,"method":"tools/call","params":{"name":"LIST_CONNECTIONS"}})",
         R"({"id":4,"jsonrpc":"2.0","result":{"content":[{"text":"Unknown tool: LIST_CONNECTIONS","type":"text"}],)"
         R"("isError":true}})"},
        {R"({"id":4,"method":"tools/call","params":{"name":"list_connections","arguments":[1,2]}})",
         R"({"id":4,"jsonrpc":"2.0","result":{"content":[{"text":"No connections are shared with agents yet. In )"
         R"(ZeradEZA Client, open Settings ▸ Agents and tick the connections an agent may read.","type":"text"}],)"
         R"("isError":false}})"},
        {R"({"id":5,"method":"tools/call","params":{"name":"list_tables","arguments":{"connection":"x"}}})",
         R"({"id":5,"jsonrpc":"2.0","result":{"content":[{"text":"No connections are shared with agents yet. In )"
         R"(ZeradEZA Client, open Settings ▸ Agents and tick the connections an agent may read.","type":"text"}],)"
         R"("isError":true}})"},
        {R"({"id":6,"method":"tools/call","params":{"name":"run_query","arguments":{"connection":"x","sql":"  "}}})",
         R"({"id":6,"jsonrpc":"2.0","result":{"content":[{"text":"`sql` is required.","type":"text"}],)"
         R"("isError":true}})"},
        // Numbers are held as the reader holds them: integers of up to 64 bits
        // exactly, any other as the nearest double, one too small as zero.
        {R"({"id":18446744073709551615,"method":"ping"})",
         R"({"id":18446744073709551615,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":-9223372036854775808,"method":"ping"})",
         R"({"id":-9223372036854775808,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":123456789012345678901234567890,"method":"ping"})",
         R"({"id":1.2345678901234568e+29,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":-123456789012345678901234567890,"method":"ping"})",
         R"({"id":-1.2345678901234568e+29,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":1e-400,"method":"ping"})", R"({"id":0.0,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":-2.5E+3,"method":"ping"})", R"({"id":-2500.0,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":2,"method":"initialize","params":{"protocolVersion":"2024-11-05","n":123456789012345678901234567890,)"
         R"("m":1e-400}})",
         initialized_with("2024-11-05")},
        {R"({"id":6,"method":"tools/call","params":{"name":"run_query","arguments":{"connection":"x","sql":"SELECT 1",)"
         R"("max_rows":123456789012345678901234567890,"n":1e-400}}})",
         R"({"id":6,"jsonrpc":"2.0","result":{"content":[{"text":"No connections are shared with agents yet. In )"
         R"(ZeradEZA Client, open Settings ▸ Agents and tick the connections an agent may read.","type":"text"}],)"
         R"("isError":true}})"},
        {R"({"id":6,"method":"tools/call","params":{"name":"run_query","arguments":{"max_rows":-1,"sql":" "}}})",
         R"({"id":6,"jsonrpc":"2.0","result":{"content":[{"text":"`sql` is required.","type":"text"}],)"
         R"("isError":true}})"},
        {"[]", R"({"error":{"code":-32600,"message":"Invalid Request: empty batch"},"id":null,"jsonrpc":"2.0"})"},
        {R"([{"id":1,"method":"ping"},{"id":2,"method":"ping"}])",
         R"([{"id":1,"jsonrpc":"2.0","result":{}},{"id":2,"jsonrpc":"2.0","result":{}}])"},
        {R"([{"method":"ping"},{"method":"notifications/initialized"}])", "(none)"},
        {R"([[{"id":1,"method":"ping"}],5,"x",{"id":9,"method":"ping"},{"id":8}])",
         R"([{"id":9,"jsonrpc":"2.0","result":{}},{"error":{"code":-32600,"message":"Invalid Request: no method"},)"
         R"("id":8,"jsonrpc":"2.0"}])"},
    };
    for (const auto& [line, expected] : cases) {
        // Names the line in a failure, since all cases share the one check below.
        SCOPED_TRACE(line);
        EXPECT_EQ(reply(line), expected);
    }
}

TEST_F(McpProtocol, TextThatIsNotJsonIsAParseError) {
    // In turn: an unfinished object, a bare word, text after a complete message, and brackets
    // nested 200 deep. The last is balanced, so its depth alone is what gets it refused.
    for (const std::string& line : std::vector<std::string>{"{", "ping", R"({"id":1,"method":"ping"} x)",
                                                            std::string(200, '[') + std::string(200, ']')}) {
        SCOPED_TRACE(line);
        const auto answer = reply(line);
        // Only the two ends are fixed here; the reader's own explanation lies between them and
        // differs from case to case. The id is null even for the line that carries id 1, because
        // nothing of a refused line is used.
        EXPECT_TRUE(answer.starts_with(R"({"error":{"code":-32700,"message":"Parse error: )")) << answer;
        EXPECT_TRUE(answer.ends_with(R"("},"id":null,"jsonrpc":"2.0"})")) << answer;
    }
}

// Lines the JSON reader cannot take, whatever its reason: each is answered
// with the parse error and a null id, and the loop, reading standard input
// and writing standard output as the mode does, answers the ping after it.
TEST_F(McpProtocol, EveryLineTheReaderRefusesIsAnsweredAndTheLoopGoesOn) {
    // Pairs a refused line with a piece of the explanation expected for it, so that a line refused
    // for some other reason fails the test.
    struct Refused {
        std::string line;
        // What the reader's text in the reply names.
        std::string names;
    };
    // A million levels, far beyond the limit of 128. A reader that recursed once for each level
    // could run out of stack here before it had any error to report.
    const std::string deep_arrays(1'000'000, '[');
    // Starts as a valid ping, then opens a million nested objects in its params. The case below
    // closes them with as many braces, plus one for the message itself, so again only the depth is
    // wrong.
    std::string deep_objects = R"({"id":1,"method":"ping","params":)";
    for (int level = 0; level < 1'000'000; ++level)
        deep_objects += R"({"a":)";
    // 1e999 is beyond the largest double, about 1.8e308, and refuses the line, unlike 1e-400 in
    // the test above, which reads as zero. It does so wherever it stands: as the id, in unused
    // params or in a tool argument. In a batch, one such number refuses the whole line, so the
    // valid first ping gets no reply of its own. The byte cases cover a stray byte, an overlong
    // form and a sequence cut short.
    const std::vector<Refused> cases = {
        {R"({"jsonrpc":"2.0","id":1e999,"method":"ping"})", "number overflow parsing '1e999'"},
        {R"({"jsonrpc":"2.0","id":-1e400,"method":"ping"})", "number overflow parsing '-1e400'"},
        {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","n":-1e400}})",
         "number overflow parsing '-1e400'"},
        {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"run_query","arguments":)"
         R"({"connection":"x","sql":"SELECT 1","max_rows":1e999}}})",
         "number overflow parsing '1e999'"},
        {R"([{"id":1,"method":"ping"},{"id":2E+400,"method":"ping"}])", "number overflow parsing '2E+400'"},
        {R"({"jsonrpc":"2.0","id":1,"method":"pi)", "missing closing quote"},
        {R"({"jsonrpc":"2.0","id":1,"method":"ping")", "unexpected end of input"},
        {deep_arrays + std::string(1'000'000, ']'), "nesting deeper than 128 levels"},
        {deep_arrays, "nesting deeper than 128 levels"},
        {deep_objects + "1" + std::string(1'000'000, '}') + "}", "nesting deeper than 128 levels"},
        {"{\"id\":1,\"method\":\"ping\xff\"}", "ill-formed UTF-8 byte"},
        {"{\"id\":1,\"method\":\"p\xc0\xafng\"}", "ill-formed UTF-8 byte"},
        {"{\"id\":\"\xe2\x82", "ill-formed UTF-8 byte"},
        {"\xff", "invalid literal"},
        {R"({"id":"\ud800","method":"ping"})", "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF"},
        {R"({"id":1,"method":"ping","params":[01]})", "unexpected number literal"},
    };
    // Each refused line is followed by a ping whose id is the case's index, so a missing or extra
    // reply can be traced to its case.
    std::string input;
    for (std::size_t i = 0; i < cases.size(); ++i)
        input += cases[i].line + "\n" + R"({"id":)" + std::to_string(i) + R"(,"method":"ping"})" + "\n";
    // All cases go through one run of the loop, so anything a refused line left behind would show
    // in the replies after it.
    const auto lines = serve(input);
    // Must hold before the loop below, which reads two replies for each case by index.
    ASSERT_EQ(lines.size(), 2 * cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].line.substr(0, 120));
        const auto& refusal = lines[2 * i];
        EXPECT_TRUE(refusal.starts_with(R"({"error":{"code":-32700,"message":"Parse error: )")) << refusal;
        EXPECT_TRUE(refusal.ends_with(R"("},"id":null,"jsonrpc":"2.0"})")) << refusal;
        EXPECT_NE(refusal.find(cases[i].names), std::string::npos) << refusal;
        // The exact reply shows that the ping was read from its own start, with nothing of the
        // refused line in front of it.
        EXPECT_EQ(lines[2 * i + 1], R"({"id":)" + std::to_string(i) + R"(,"jsonrpc":"2.0","result":{}})");
    }
}

TEST_F(McpProtocol, CatalogueListsTheFiveReadOnlyTools) {
    // Listing the tools needs no shared connection, so it works on the empty store.
    const auto answer = reply(R"({"id":1,"method":"tools/list"})");
    const auto tools = Json::parse(answer).at("result").at("tools");
    // Stops the test here if the count is off, because the checks below index up to tools[4].
    ASSERT_EQ(tools.size(), 5u);
    std::vector<std::string> names;
    for (const auto& tool : tools) {
        names.push_back(tool.at("name"));
        // Compared as parsed values, so the key order in this literal does not matter, unlike in
        // the json_line checks below.
        EXPECT_EQ(tool.at("annotations"),
                  Json::parse(R"({"readOnlyHint":true,"destructiveHint":false,"openWorldHint":false})"));
    }
    // The order is part of the check, and the indexes below rely on it: 0 is list_connections and
    // 4 is run_query.
    EXPECT_EQ(names, (std::vector<std::string>{"list_connections", "list_databases", "list_tables", "describe_table",
                                               "run_query"}));
    // Agents are sent these texts as they stand, so any change of wording in the catalogue has to
    // be made here too.
    EXPECT_EQ(json_line(tools[0]),
              R"({"annotations":{"destructiveHint":false,"openWorldHint":false,"readOnlyHint":true},"description":)"
              R"("The database connections the user has shared with agents in ZeradEZA Client: id, name, engine )"
              R"((ZeradEZA Server, MySQL, MariaDB, SQLite, ClickHouse) and environment.","inputSchema":{"properties":)"
              R"({},"type":"object"},"name":"list_connections","title":"List shared connections"})");
    EXPECT_EQ(json_line(tools[3].at("inputSchema")),
              R"({"properties":{"connection":{"description":"Connection id or name, from list_connections.",)"
              R"("type":"string"},"database":{"description":"Database (schema). Defaults to the connection's own; )"
              R"(`main` on SQLite.","type":"string"},"table":{"type":"string"}},"required":["connection","table"],)"
              R"("type":"object"})");
    // Only connection and sql are required. max_rows has a minimum of 1 and no maximum in the
    // schema; its description says it can only ask for fewer rows than the user's cap.
    EXPECT_EQ(json_line(tools[4]),
              R"({"annotations":{"destructiveHint":false,"openWorldHint":false,"readOnlyHint":true},"description":)"
              R"("Run one read — SELECT, WITH … SELECT, EXPLAIN, DESCRIBE or SHOW — and get the rows back as JSON. )"
              R"(Anything that writes is refused. Rows are capped (see `truncated`); aggregate in SQL instead of )"
              R"(fetching many rows.","inputSchema":{"properties":{"connection":{"description":"Connection id or )"
              R"(name, from list_connections.","type":"string"},"database":{"description":"Database (schema). )"
              R"(Defaults to the connection's own; `main` on SQLite.","type":"string"},"max_rows":{"description":)"
              R"("Fewer rows than the user's cap, if fewer are needed.","minimum":1,"type":"integer"},"sql":)"
              R"({"description":"One read-only statement in the connection's dialect.","type":"string"}},)"
              R"("required":["connection","sql"],"type":"object"},"name":"run_query","title":"Run a read-only )"
              R"(query"})");
    // For the other tools the title, the description and the required arguments are checked one by
    // one, not the whole entry.
    EXPECT_EQ(tools[1].at("title"), "List databases");
    EXPECT_EQ(tools[1].at("description"), "Databases (schemas) on a shared connection.");
    EXPECT_EQ(tools[1].at("inputSchema").at("required"), Json::parse(R"(["connection"])"));
    EXPECT_EQ(tools[2].at("title"), "List tables");
    EXPECT_EQ(tools[2].at("description"),
              "Tables and views in a database, with row estimates where the engine has them.");
    EXPECT_EQ(tools[2].at("inputSchema").at("required"), Json::parse(R"(["connection"])"));
    EXPECT_EQ(tools[3].at("title"), "Describe a table");
    EXPECT_EQ(tools[3].at("description"),
              "A table's columns (type, nullability, key, default) and the foreign keys it declares.");
}

TEST(McpJsonText, IndentsTwoSpacesWithSortedKeysAndNoFinalLineFeed) {
    // The keys are given as b, a, c, d and y before x, so the expected text shows them sorted at
    // both levels. Empty objects and arrays stay on one line as {} and [].
    const auto value = Json::parse(R"({"b":[1,{"y":null,"x":"é"}],"a":{},"c":[],"d":true})");
    EXPECT_EQ(json_text(value), "{\n"
                                "  \"a\": {},\n"
                                "  \"b\": [\n"
                                "    1,\n"
                                "    {\n"
                                "      \"x\": \"é\",\n"
                                "      \"y\": null\n"
                                "    }\n"
                                "  ],\n"
                                "  \"c\": [],\n"
                                "  \"d\": true\n"
                                "}");
    // Text that is not UTF-8 (a database cell) is written, not refused.
    EXPECT_EQ(json_line(Json(std::string("a\xff"))), "\"a\xEF\xBF\xBD\"");
}

// Gathers lines until the reader reports the end of its input. The reader lives inside the
// coroutine, so what it has buffered carries over from one line to the next.
asio::awaitable<std::vector<std::string>> collect_lines(int fd) {
    LineReader reader(fd);
    std::vector<std::string> out;
    for (;;) {
        auto reading = reader.next_line();
        auto line = co_await std::move(reading);
        // An empty line is a value and is collected; only an empty optional ends the loop.
        if (!line) break;
        out.push_back(std::move(*line));
    }
    co_return out;
}

// Lines written into a pipe by another thread, read back by LineReader.
std::vector<std::string> read_lines(const std::string& input) {
    // fds[0] is the reading end and fds[1] the writing end.
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // Writing needs its own thread because a pipe holds a limited amount: an input larger than
    // that would block the writer for good if nobody were reading yet. The input is captured by
    // copy, so the thread does not depend on the caller's string.
    std::thread writer([fd = fds[1], input] {
        std::size_t written = 0;
        while (written < input.size()) {
            // A write may take only part of the data, so the next one goes on from where it
            // stopped.
            const auto count = ::write(fd, input.data() + written, input.size() - written);
            // Stops on an error and still reaches the close below, without which the reader would
            // wait for more input.
            if (count <= 0) break;
            written += static_cast<std::size_t>(count);
        }
        ::close(fd);
    });
    // Finishes once the writer has closed its end, which is what the reader sees as the end of the
    // input.
    auto lines = zc_test::run_async(collect_lines(fds[0]));
    // Has to come before the return, since destroying a thread that was not joined ends the
    // program.
    writer.join();
    ::close(fds[0]);
    return lines;
}

TEST(McpLineReader, SplitsAtLineFeedsAcrossChunks) {
    const std::string long_line(20000, 'x');
    // A carriage return is dropped only right before a line feed: "a\r\n" gives "a", but the final
    // "c\r" has no line feed and keeps it. The empty line between "b" and "c" is handed on.
    EXPECT_EQ(read_lines("a\r\nb\n\nc\r"), (std::vector<std::string>{"a", "b", "", "c\r"}));
    // Each line is 20,000 bytes, 40,001 in all with the line feed, and the last one ends with the
    // input instead of a line feed.
    EXPECT_EQ(read_lines(long_line + "\n" + long_line), (std::vector<std::string>{long_line, long_line}));
    // The carriage return is byte 8192 and the line feed byte 8193, so a read of 8192 bytes ends
    // between the two. The pair still has to be removed as one.
    EXPECT_EQ(read_lines(std::string(8191, 'y') + "\r\nz\n"), (std::vector<std::string>{std::string(8191, 'y'), "z"}));
    // No input gives no lines at all, not a single empty one.
    EXPECT_EQ(read_lines(""), std::vector<std::string>{});
    // Bytes that are not UTF-8 are handed on as they are, for the JSON reader to refuse.
    EXPECT_EQ(read_lines("ok\nbad\xff\nnext\n"), (std::vector<std::string>{"ok", "bad\xff", "next"}));
}

} // namespace
} // namespace zeradeza_client::mcp
