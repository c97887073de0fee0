// Every argument decoder against a million seeded inputs, random bytes and
// mutations of valid bodies: it must never crash, and no allocation may be
// sized from a length the body only announces.
#include "commands/command_args.hpp"
#include "zc_test/msg_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <random>

namespace {

// The largest single allocation made while `g_watching` is set on this thread.
thread_local bool g_watching = false;
// Both variables are thread-local, so allocations on other threads never count. They start from
// constants, which matters because `operator new` can run before the dynamic initialisation of
// this file.
thread_local std::size_t g_largest = 0;

} // namespace

// Replaces the global allocator of the whole test binary, which is why it stands outside every
// namespace. The default array form calls it too, so vector and string buffers are seen alike. The
// size is recorded before `malloc` runs, so a huge request counts even when it cannot be met.
void* operator new(std::size_t size) {
    if (g_watching) g_largest = std::max(g_largest, size);
    // `malloc(0)` may return null, which would look like exhausted memory here, while `operator
    // new` must return a real pointer for size 0. One byte is asked for instead.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The non-throwing form (std::stable_sort's buffer takes it) must come from
// the same allocator as the delete below, or sanitizers see a mismatch.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // Recorded here as well, or a large request made through this form would escape the limit.
    // Failure is reported as null, since this form must not throw.
    if (g_watching) g_largest = std::max(g_largest, size);
    return std::malloc(size == 0 ? 1 : size);
}
// Memory from both `operator new` forms above comes from `malloc`, so it has to go back through
// `free`.
void operator delete(void* p) noexcept {
    std::free(p);
}
// The compiler may call this sized form when it knows the object's size. It must release memory in
// the same way as the plain form; the size is not needed.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace zeradeza_client::commands {
namespace {

using zc_test::Bytes;
using zc_test::msg;

using Decoder = bool (*)(Body);

// The decoders return different result types, so each gets its own instance with the one signature
// `Decoder`, and all fit in one table. The decoded value is built and destroyed inside this call,
// so its allocations fall within the watched span.
template <auto Fn> bool decodes(Body body) {
    return Fn(body).has_value();
}

// One decoder with a body it must accept. The fuzz run mutates copies of `valid`, and `name`
// labels a failure in the seed test.
struct Seeded {
    const char* name;
    Decoder decode;
    Bytes valid;
};

// Joins separately encoded pieces. This gives a valid body because a MessagePack array header
// holds a count of items, not of bytes: `arr(1)` followed by `config` is an array of one map.
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Builds one valid body per decoder. Each count given to `arr` or `map` must match the items that
// follow, since the builder calls only append; `ValidSeedsDecode` catches a mismatch. A new
// argument decoder is fuzzed only once it has an entry here.
std::vector<Seeded> seeds() {
    // The two enum spellings are both covered: `engine` is a plain name, `environment` a one-entry
    // map from the name to nil. Only four fields are given, so the decoder must also cope with
    // absent ones.
    const Bytes config = msg()
                             .map(4)
                             .str("id")
                             .str("c1")
                             .str("engine")
                             .str("MySql")
                             .str("port")
                             .uint(3306)
                             .str("environment")
                             .map(1)
                             .str("Prod")
                             .nil();
    // Shared by the preview and apply seeds. A column rename is an array of two names, while an
    // added column is a map.
    const Bytes alter = msg()
                            .map(5)
                            .str("database")
                            .str("d")
                            .str("table")
                            .str("t")
                            .str("rename_table")
                            .str("t2")
                            .str("rename")
                            .arr(1)
                            .arr(2)
                            .str("a")
                            .str("b")
                            .str("add")
                            .arr(1)
                            .map(3)
                            .str("name")
                            .str("c")
                            .str("data_type")
                            .str("INT")
                            .str("nullable")
                            .boolean(true);
    // An update is a pair of key value and changed columns, and the nil sets column `a` to NULL.
    // Inserts wrap their columns in a `values` map, and deletes are bare key values.
    const Bytes changes = msg()
                              .map(6)
                              .str("database")
                              .str("d")
                              .str("table")
                              .str("t")
                              .str("pk_column")
                              .str("id")
                              .str("updates")
                              .arr(1)
                              .arr(2)
                              .str("1")
                              .map(1)
                              .str("a")
                              .nil()
                              .str("inserts")
                              .arr(1)
                              .map(1)
                              .str("values")
                              .map(1)
                              .str("b")
                              .str("x")
                              .str("deletes")
                              .arr(1)
                              .str("2");
    // The request is written as an array of values in field order, with the format as a number,
    // where a map with field names and a format name is the other spelling. Mutations therefore
    // start from the positional form.
    const Bytes subset = msg().arr(5).str("t").str("").uint(10).boolean(true).uint(1);
    // `keyed_providers` mixes a provider given by number with one given by name, so both ways of
    // reading an enum run inside a list.
    const Bytes settings = msg()
                               .map(8)
                               .str("provider")
                               .str("OpenAi")
                               .str("model")
                               .str("m")
                               .str("effort")
                               .str("low")
                               .str("send_schema")
                               .boolean(true)
                               .str("read_only")
                               .boolean(false)
                               .str("max_tokens")
                               .uint(4096)
                               .str("key_set")
                               .boolean(true)
                               .str("keyed_providers")
                               .arr(2)
                               .uint(0)
                               .str("Gemini");
    // `schema` maps a table name to the list of its columns, so this body nests a list within a
    // map within a map.
    const Bytes context = msg()
                              .map(5)
                              .str("engine")
                              .str("MySQL")
                              .str("database")
                              .str("d")
                              .str("table")
                              .str("t")
                              .str("schema")
                              .map(1)
                              .str("t")
                              .arr(2)
                              .str("a")
                              .str("b")
                              .str("read_only")
                              .boolean(true);
    // Each body is an array of the command's arguments. Some seeds choose a rarer spelling on
    // purpose of coverage: `bin_text` where a string is expected, a role as a map keyed by number,
    // and the two `ai_ask` messages once as an array and once as a map.
    return {
        {"string", decodes<decode_args_string>, msg().arr(1).str("c1")},
        {"string2", decodes<decode_args_string2>, msg().arr(2).str("c1").str("db")},
        {"string3", decodes<decode_args_string3>, msg().arr(3).str("c1").bin_text("db").str("t")},
        {"string4_flag2", decodes<decode_args_string4_flag2>,
         msg().arr(6).str("a").str("b").str("c").str("d").boolean(true).boolean(false)},
        {"config", decodes<decode_args_config>, join({msg().arr(1), config})},
        {"export_data", decodes<decode_args_export_data>,
         msg().arr(4).str("csv").str("t").arr(2).str("a").str("b").arr(1).arr(2).nil().str("x")},
        {"browse_table", decodes<decode_args_browse_table>,
         msg()
             .arr(7)
             .str("c1")
             .str("d")
             .str("t")
             .nil()
             .uint(50)
             .arr(1)
             .map(3)
             .str("column")
             .str("a")
             .str("op")
             .str("eq")
             .str("value")
             .str("1")
             .arr(1)
             .arr(2)
             .str("a")
             .str("desc")},
        {"preview_alter", decodes<decode_args_preview_alter>, join({msg().arr(2).str("c1"), alter})},
        {"apply_alter", decodes<decode_args_apply_alter>, join({msg().arr(3).str("c1"), alter, msg().boolean(true)})},
        {"preview_changes", decodes<decode_args_preview_changes>, join({msg().arr(2).str("c1"), changes})},
        {"apply_changes", decodes<decode_args_apply_changes>,
         join({msg().arr(3).str("c1"), changes, msg().boolean(false)})},
        {"run_query", decodes<decode_args_run_query>,
         msg().arr(5).str("c1").str("select 1").str("").boolean(false).str("tok")},
        {"extract_subset", decodes<decode_args_extract_subset>, join({msg().arr(3).str("c1").str("d"), subset})},
        {"transfer_data", decodes<decode_args_transfer_data>,
         msg()
             .arr(8)
             .str("a")
             .str("b")
             .str("c")
             .str("d")
             .arr(2)
             .str("t1")
             .str("t2")
             .boolean(true)
             .boolean(false)
             .boolean(true)},
        {"generate_data", decodes<decode_args_generate_data>,
         msg().arr(5).str("c1").str("d").str("t").uint(100).boolean(false)},
        {"data_sync", decodes<decode_args_data_sync>,
         msg().arr(8).str("a").str("b").str("c").str("d").str("t").boolean(true).boolean(false).boolean(true)},
        {"column_profile", decodes<decode_args_column_profile>,
         msg().arr(5).str("c1").str("d").str("t").str("col").boolean(true)},
        {"create_user", decodes<decode_args_create_user>,
         msg().arr(6).str("c1").str("u").str("%").str("pw").str("Write").boolean(false)},
        {"drop_user", decodes<decode_args_drop_user>, msg().arr(4).str("c1").str("u").str("%").boolean(true)},
        {"set_user_role", decodes<decode_args_set_user_role>,
         msg().arr(5).str("c1").str("u").str("%").map(1).uint(2).nil().boolean(true)},
        {"query_history", decodes<decode_args_query_history>, msg().arr(2).str("sel").uint(200)},
        {"save_query", decodes<decode_args_save_query>,
         msg().arr(6).sint(-3).str("n").str("f").str("select 1").str("c1").str("d")},
        {"delete_saved_query", decodes<decode_args_delete_saved_query>, msg().arr(1).uint(7)},
        {"set_ai_settings", decodes<decode_args_set_ai_settings>, join({msg().arr(1), settings})},
        {"set_ai_key", decodes<decode_args_set_ai_key>, msg().arr(2).str("Anthropic").str("sk")},
        {"ai_models", decodes<decode_args_ai_models>, msg().arr(1).bin_text("Gemini")},
        {"ai_ask", decodes<decode_args_ai_ask>,
         join({msg()
                   .arr(4)
                   .str("r1")
                   .uint(4)
                   .arr(2)
                   .arr(2)
                   .str("user")
                   .str("hi")
                   .map(2)
                   .str("role")
                   .str("assistant")
                   .str("text")
                   .str("yo"),
               context})},
        {"set_diagnose_settings", decodes<decode_args_set_diagnose_settings>,
         msg().arr(1).map(2).str("enabled").boolean(true).str("key_set").boolean(false)},
        {"set_mcp_settings", decodes<decode_args_set_mcp_settings>, msg().arr(2).arr(2).str("a").str("b").uint(500)},
    };
}

// One input: random bytes biased towards MessagePack headers, or a valid body
// with a few bytes changed, inserted, removed or cut off. `origin` is the
// decoder whose valid body was mutated, or a random one for random bytes.
Bytes next_input(std::mt19937_64& rng, const std::vector<Seeded>& corpus, std::size_t& origin) {
    // Taking the remainder of the raw engine output keeps the inputs the same with any standard
    // library, which the standard distributions do not promise. `n` must not be 0.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    static constexpr std::uint8_t HEADERS[] = {0x90, 0x91, 0x93, 0x80, 0x81, 0xa3, 0xc0, 0xc1, 0xc2, 0xc3, 0xc4,
                                               0xc5, 0xc6, 0xc7, 0xc9, 0xca, 0xcb, 0xcc, 0xcf, 0xd0, 0xd3, 0xd4,
                                               0xd8, 0xd9, 0xdb, 0xdc, 0xdd, 0xde, 0xdf, 0xff, 0x7f, 0xe0};
    // Half of the bytes come from the table and half are uniform, so structure appears far more
    // often than chance would give, while every byte value stays possible.
    auto any_byte = [&] { return pick(2) == 0 ? HEADERS[pick(sizeof HEADERS)] : static_cast<std::uint8_t>(rng()); };
    Bytes out;
    // Drawn before the branch, so the caller has a decoder to run for purely random bytes too.
    origin = pick(corpus.size());
    // One input in four is random, 0 to 39 bytes long, so the empty body is tried as well.
    if (pick(4) == 0) {
        out.resize(pick(40));
        for (auto& b : out)
            b = any_byte();
        return out;
    }
    out = corpus[origin].valid;
    // One to four edits. The loop ends early once the body is empty, because `pick(0)` would
    // divide by zero.
    const std::size_t edits = 1 + pick(4);
    for (std::size_t e = 0; e < edits && !out.empty(); ++e) {
        const std::size_t at = pick(out.size());
        // `at` is drawn again for each edit, since the size changes. An insertion goes before
        // `at`, so it never appends at the very end, and the cut keeps only the bytes before `at`:
        // with `at` 0 nothing is left.
        switch (pick(4)) {
        case 0:
            out[at] = any_byte();
            break;
        case 1:
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), any_byte());
            break;
        case 2:
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        default:
            out.resize(at);
            break;
        }
    }
    return out;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t INPUTS = 100'000; // the sanitizers make each decode far slower
#else
constexpr std::size_t INPUTS = 1'000'000;
#endif

// Guards the fuzz run below. A seed its decoder rejects would send most of its mutations down the
// same early failure, and the fuzz test would not notice, as it asks only for one accepted input
// in total.
TEST(DecoderFuzz, ValidSeedsDecode) {
    for (const auto& seed : seeds()) {
        SCOPED_TRACE(seed.name);
        EXPECT_TRUE(seed.decode(seed.valid));
    }
}

TEST(DecoderFuzz, NeverCrashesNorAllocatesFromAnnouncedLengths) {
    const auto corpus = seeds();
    // The fixed seed replays the same inputs on each run, so the index in a failure message finds
    // the input again. Adding or changing a corpus entry changes the sequence.
    std::mt19937_64 rng(20261213);
    std::size_t accepted = 0;
    for (std::size_t i = 0; i < INPUTS; ++i) {
        std::size_t origin = 0;
        const Bytes input = next_input(rng, corpus, origin);
        // The decoder the body was made for goes deepest; a second one meets
        // it as a stranger. Every decoder gets its share over the run.
        const std::size_t other = (origin + 1 + i % (corpus.size() - 1)) % corpus.size();
        // Cleared for each input, so the limit is compared with this body alone. The input was
        // built before watching starts and does not count.
        g_largest = 0;
        g_watching = true;
        accepted += corpus[origin].decode(input) ? 1 : 0;
        // The offset `1 + i % (n - 1)` lies between 1 and n - 1, so this is never the origin's
        // decoder again. With 29 seeds and origin 28, `i` = 0 gives 29 % 29 = 0 and `i` = 27 gives
        // 56 % 29 = 27. The corpus needs at least two entries.
        accepted += corpus[other].decode(input) ? 1 : 0;
        // Switched off before the check, whose failure message allocates too. `g_largest` is now
        // the largest single request of both decodes, not their sum. A 40-byte body may reach 40 +
        // 1,048,576 + 4,096 = 1,052,712 bytes, so a 2 MiB reservation made from an announced count
        // fails.
        g_watching = false;
        // Texts are copied out of the body, so nothing legitimately needs
        // more than the body's size beyond the fixed up-front reservations.
        ASSERT_LE(g_largest, input.size() + (std::size_t{1} << 20) + 4096) << "input " << i;
    }
    // Mutations leave many bodies valid, so the decoders' success paths ran too.
    EXPECT_GT(accepted, 0u);
}

} // namespace
} // namespace zeradeza_client::commands
