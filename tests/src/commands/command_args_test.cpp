// The argument decoders against the wire rules: one table of (body, outcome)
// per rule group, the outcome being "ok" or the exact failure text.
#include "commands/command_args.hpp"
#include "wire/decode_text.hpp"
#include "zc_test/msg_builder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeradeza_client::commands {
namespace {

using zc_test::Bytes;
using zc_test::msg;

// Runs a decoder on a body and reduces the result to one string, "ok" or the error text. Because
// the decoder is a template argument, each instance is a plain function of the same type, so
// decoders that return different tuples fit in one table of cases. The bodies are built with
// msg(), often spliced together by the helpers below, and DecodeRule compares the string with the
// expected one. As "ok" says nothing about the values that came out, the DecodedValues tests at
// the end call the decoders directly and look into the tuples.
template <auto Decoder> std::string outcome(Body body) {
    auto decoded = Decoder(body);
    return decoded ? std::string("ok") : decoded.error();
}

// One row of a table: the decoder to run, the bytes it gets and the exact string it must give. The
// name becomes part of the test name, so it has to be unique within its suite and made of letters
// and digits.
struct DecodeCase {
    std::string name;
    std::string (*decode)(Body);
    Bytes body;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeRule : public testing::TestWithParam<DecodeCase> {};

// Compares the whole text, so rewording a decoder's message by one character fails its case.
TEST_P(DecodeRule, GivesExactOutcome) {
    const auto& c = GetParam();
    EXPECT_EQ(c.decode(c.body), c.expected);
}

// Passed to each suite below so that a case shows up under its own name instead of its index in
// the table.
std::string decode_case_name(const testing::TestParamInfo<DecodeCase>& info) {
    return info.param.name;
}

// Short names for the decoders used in the tables, mostly after a command that takes such
// arguments. disconnect stands for a list of one string, which makes it the plainest decoder for
// rules about the list itself; delete_saved_query does the same for one i32.
constexpr auto disconnect = outcome<decode_args_string>;
constexpr auto query_history = outcome<decode_args_query_history>;
constexpr auto delete_saved_query = outcome<decode_args_delete_saved_query>;
constexpr auto set_ai_key = outcome<decode_args_set_ai_key>;
constexpr auto run_query = outcome<decode_args_run_query>;
constexpr auto browse_table = outcome<decode_args_browse_table>;
constexpr auto set_user_role = outcome<decode_args_set_user_role>;
constexpr auto extract_subset = outcome<decode_args_extract_subset>;
constexpr auto ai_ask = outcome<decode_args_ai_ask>;
constexpr auto apply_changes = outcome<decode_args_apply_changes>;
constexpr auto set_mcp_settings = outcome<decode_args_set_mcp_settings>;
constexpr auto connect = outcome<decode_args_config>;
constexpr auto export_data = outcome<decode_args_export_data>;

// The three ways a body can end too soon. The first is given when no marker is left where a value
// should start, the second when a length or number after a marker is cut, the third when the bytes
// of a string, bin or extension are fewer than announced. They are kept as std::string to serve
// directly as expected texts.
const std::string MARKER_EOF(wire::MARKER_EOF);
const std::string DATA_EOF(wire::DATA_EOF);
const std::string PAYLOAD_EOF(wire::PAYLOAD_EOF);

// browse_table with `limit` (the fifth argument) given as `limit`.
Bytes browse_with_limit(Bytes limit) {
    // The header announces seven elements: four here, the limit, then the two empty arrays of the
    // tail. The limit is spliced in as raw bytes, so a case can put a value of any type or
    // encoding in its place.
    Bytes out = msg().arr(7).str("c1").str("db").str("t").nil();
    out.insert(out.end(), limit.begin(), limit.end());
    Bytes tail = msg().arr(0).arr(0);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// run_query with `database` and `allow_writes` given.
Bytes run_query_with(Bytes database, Bytes allow_writes) {
    // Of the five announced elements two are fixed here, two come from the caller and the last is
    // the empty string of the tail. Each parameter must therefore be exactly one encoded value, or
    // the later ones shift.
    Bytes out = msg().arr(5).str("c1").str("select 1");
    out.insert(out.end(), database.begin(), database.end());
    out.insert(out.end(), allow_writes.begin(), allow_writes.end());
    Bytes tail = msg().str("");
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Plain concatenation. The array or map header in the prefix must already count the value that is
// appended, since nothing is adjusted here.
Bytes with_prefix(Bytes prefix, Bytes value) {
    prefix.insert(prefix.end(), value.begin(), value.end());
    return prefix;
}

Bytes set_user_role_with(Bytes role) {
    // The role is the fourth of five elements, after three strings and before the boolean.
    return with_prefix(with_prefix(msg().arr(5).str("c1").str("bob").str("%"), role), msg().boolean(false));
}

Bytes ai_ask_with(Bytes history, Bytes context) {
    // History is the third and context the fourth of the four elements. Either may be malformed on
    // purpose, and the decoder meets history first.
    return with_prefix(with_prefix(msg().arr(4).str("r1").str("Ask"), history), context);
}

// `depth` nested arrays, the innermost one empty.
Bytes nested_arrays(std::size_t depth) {
    // 0x91 opens an array of one element and 0x90 is an empty array, so depth 3 gives 91 91 90.
    // The depth must be at least 1, because depth - 1 is unsigned and would wrap at 0.
    return msg().repeat(0x91, depth - 1).raw({0x90});
}

// Rules for the list as a whole. Too few elements give "invalid length" with the number present,
// too many give "array had incorrect length", yet bytes after a complete list are ignored. An
// optional argument may be nil but still needs its place. In ArrayAnnouncesMoreThanBody the nil
// fills the first of two places and the second finds no marker. HugeAnnouncedList announces
// 4294967295 elements and carries none: it must fail at the first missing element, not by making
// room for the announced number.
INSTANTIATE_TEST_SUITE_P(
    ArgumentList, DecodeRule,
    testing::ValuesIn(std::vector<DecodeCase>{
        {"EmptyBody", disconnect, {}, MARKER_EOF},
        {"EmptyArray", disconnect, msg().arr(0), "invalid length 0, expected a tuple of size 1"},
        {"SurplusElement", disconnect, msg().arr(2).str("a").str("b"), "array had incorrect length, expected 1"},
        {"MapInPlaceOfArray", disconnect, msg().map(1).str("id").str("x"),
         "invalid type: map, expected a tuple of size 1"},
        {"TrailingBytesIgnored", disconnect, msg().arr(1).str("x").raw({0xc1, 0xff}), "ok"},
        {"StrInPlaceOfArray", disconnect, msg().str("hi"), "invalid type: string \"hi\", expected a tuple of size 1"},
        {"BadUtf8StrInPlaceOfArray", disconnect, msg().raw({0xa1, 0xff}),
         "string found to be invalid utf8: invalid utf-8 sequence of 1 bytes from index 0"},
        {"NilInPlaceOfArray", disconnect, msg().nil(), "invalid type: unit value, expected a tuple of size 1"},
        {"TrueInPlaceOfArray", disconnect, msg().boolean(true),
         "invalid type: boolean `true`, expected a tuple of size 1"},
        {"IntegerInPlaceOfArray", disconnect, msg().sint(-5), "invalid type: integer `-5`, expected a tuple of size 1"},
        {"FloatInPlaceOfArray", disconnect, msg().f64(1.5),
         "invalid type: floating point `1.5`, expected a tuple of size 1"},
        {"ExtensionInPlaceOfArray", disconnect, msg().raw({0xd4, 0x01, 0x02}),
         "invalid type: newtype struct, expected a tuple of size 1"},
        {"Reserved", disconnect, msg().raw({0xc1}), "wrong msgpack marker Reserved"},
        {"ArrayAnnouncesMoreThanBody", query_history, msg().arr(2).nil(), MARKER_EOF},
        {"OptionalGivenAsNil", query_history, msg().arr(2).nil().uint(200), "ok"},
        {"OptionalNeverLeftOut", query_history, msg().arr(1).str("abc"),
         "invalid length 1, expected a tuple of size 2"},
        {"Array16HeaderCut", disconnect, msg().raw({0xdc, 0x00}), DATA_EOF},
        {"StrPayloadCut", disconnect, msg().arr(1).raw({0xa5, 'a'}), PAYLOAD_EOF},
        {"Str8LengthMissing", disconnect, msg().arr(1).raw({0xd9}), DATA_EOF},
        {"U32NumberCut", query_history, msg().arr(2).nil().raw({0xce, 0x00}), DATA_EOF},
        {"HugeAnnouncedList", set_mcp_settings, msg().raw({0x92, 0xdd, 0xff, 0xff, 0xff, 0xff}), MARKER_EOF},
    }),
    decode_case_name);

// A bin may stand in for the argument list, each byte being read as one integer argument. So the
// single byte 7 is the id 7, but it cannot be a string, an optional or an enumeration. Surplus
// bytes differ from surplus array elements: with 7, 8, 9 the decoder takes the 7 and lets the rest
// through. An empty bin fails with the same text as an empty array. BinPayloadCut announces three
// bytes and has one.
INSTANTIATE_TEST_SUITE_P(
    BinAsArgumentList, DecodeRule,
    testing::ValuesIn(std::vector<DecodeCase>{
        {"ByteIsAnInteger", delete_saved_query, msg().bin({7}), "ok"},
        {"LeftoverBytesLetThrough", delete_saved_query, msg().bin({7, 8, 9}), "ok"},
        {"ByteIsNoString", disconnect, msg().bin({7}), "invalid type: integer `7`, expected a string"},
        {"ByteIsNoOption", query_history, msg().bin({1, 2}), "invalid type: integer `1`, expected option"},
        {"ByteIsNoEnum", set_ai_key, msg().bin({1, 2}), "invalid type: integer `1`, expected enum AiProvider"},
        {"EmptyBin", disconnect, msg().bin({}), "invalid length 0, expected a tuple of size 1"},
        {"BinPayloadCut", disconnect, msg().raw({0xc4, 0x03, 0x01}), PAYLOAD_EOF},
    }),
    decode_case_name);

// Integers are judged by value, not by encoding: 50 as a signed byte and 4294967295 in eight bytes
// both fit a u32, while 4294967296 is one too many. Floats are refused even when whole. Where a
// number or boolean is wanted, a string or array is reported by its marker, but nil or a float as
// an invalid type. A string may come as bin if its bytes are valid UTF-8. In StringAsCutStr the
// letter a fills index 0 and 0xe2 starts a longer sequence at index 1, hence "incomplete" from
// index 1.
INSTANTIATE_TEST_SUITE_P(
    Scalars, DecodeRule,
    testing::ValuesIn(std::vector<DecodeCase>{
        {"U32AboveRange", browse_table, browse_with_limit(msg().uint(4294967296)),
         "invalid value: integer `4294967296`, expected u32"},
        {"U32Negative", browse_table, browse_with_limit(msg().sint(-1)), "invalid value: integer `-1`, expected u32"},
        {"U32Float", browse_table, browse_with_limit(msg().f64(10.0)),
         "invalid type: floating point `10.0`, expected u32"},
        {"U32Str", browse_table, browse_with_limit(msg().str("50")), "wrong msgpack marker FixStr(2)"},
        {"U32Array", browse_table, browse_with_limit(msg().arr(0)), "wrong msgpack marker FixArray(0)"},
        {"U32Nil", browse_table, browse_with_limit(msg().nil()), "invalid type: unit value, expected u32"},
        {"U32Bool", browse_table, browse_with_limit(msg().boolean(false)),
         "invalid type: boolean `false`, expected u32"},
        {"U32AsSignedInt8", browse_table, browse_with_limit(msg().raw({0xd0, 50})), "ok"},
        {"U32AsUint64", browse_table, browse_with_limit(msg().raw({0xcf, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff})), "ok"},
        {"BoolAsInteger", run_query, run_query_with(msg().str("db"), msg().uint(1)),
         "invalid type: integer `1`, expected a boolean"},
        {"BoolAsF32", run_query, run_query_with(msg().str("db"), msg().f32(0.5f)),
         "invalid type: floating point `0.5`, expected a boolean"},
        {"BoolAsStr", run_query, run_query_with(msg().str("db"), msg().str("true")), "wrong msgpack marker FixStr(4)"},
        {"BoolAsBin", run_query, run_query_with(msg().str("db"), msg().bin({1})), "wrong msgpack marker Bin8"},
        {"BoolAsMap", run_query, run_query_with(msg().str("db"), msg().map(0)), "wrong msgpack marker FixMap(0)"},
        {"BoolAsExtension", run_query, run_query_with(msg().str("db"), msg().raw({0xc7, 0, 1})),
         "wrong msgpack marker Ext8"},
        {"StringAsNil", run_query, run_query_with(msg().nil(), msg().boolean(true)),
         "invalid type: unit value, expected a string"},
        {"StringAsBinText", run_query, run_query_with(msg().bin_text("db"), msg().boolean(true)), "ok"},
        {"StringAsBadBin", run_query, run_query_with(msg().bin({0xff}), msg().boolean(true)),
         "invalid value: byte array, expected a string"},
        {"StringAsBadStr", run_query, run_query_with(msg().raw({0xa1, 0xff}), msg().boolean(true)),
         "string found to be invalid utf8: invalid utf-8 sequence of 1 bytes from index 0"},
        {"StringAsCutStr", run_query, run_query_with(msg().raw({0xa2, 'a', 0xe2}), msg().boolean(true)),
         "string found to be invalid utf8: incomplete utf-8 byte sequence from index 1"},
        {"StringAsInteger", run_query, run_query_with(msg().uint(7), msg().boolean(true)),
         "invalid type: integer `7`, expected a string"},
        {"StringAsArray", run_query, run_query_with(msg().arr(1).str("db"), msg().boolean(true)),
         "invalid type: sequence, expected a string"},
        {"I32AboveRange", delete_saved_query, msg().arr(1).uint(2147483648),
         "invalid value: integer `2147483648`, expected i32"},
        {"I32BelowRange", delete_saved_query, msg().arr(1).sint(-2147483649),
         "invalid value: integer `-2147483649`, expected i32"},
        {"I32Lowest", delete_saved_query, msg().arr(1).sint(-2147483648), "ok"},
        {"FloatNeverAnInteger", delete_saved_query, msg().arr(1).f64(7.0),
         "invalid type: floating point `7.0`, expected i32"},
    }),
    decode_case_name);

// A variant may be given by name, by position or as a map of one entry whose value is nil. With
// Read, Write and Admin at 0, 1 and 2, position 3 is out of range. A position must be encoded
// unsigned: 0xd0 0x01 is refused although its value is 1. For a map of the wrong size the text
// names the size it has, 0 or 2. Invalid UTF-8 in a bin name is shown as the replacement
// character, whereas in a str it is an error of its own. Two variants are joined by "or", more are
// listed after "one of".
INSTANTIATE_TEST_SUITE_P(
    Enumerations, DecodeRule,
    testing::ValuesIn(std::vector<DecodeCase>{
        {"ByName", set_user_role, set_user_role_with(msg().str("Admin")), "ok"},
        {"ByPosition", set_user_role, set_user_role_with(msg().uint(2)), "ok"},
        {"ByOneEntryMap", set_user_role, set_user_role_with(msg().map(1).str("Admin").nil()), "ok"},
        {"ByBinName", set_user_role, set_user_role_with(msg().bin_text("Write")), "ok"},
        {"ByMapWithPosition", set_user_role, set_user_role_with(msg().map(1).uint(0).nil()), "ok"},
        {"PositionOutOfRange", set_user_role, set_user_role_with(msg().uint(3)),
         "invalid value: integer `3`, expected variant index 0 <= i < 3"},
        {"EmptyMap", set_user_role, set_user_role_with(msg().map(0)), "array had incorrect length, expected 0"},
        {"TwoEntryMap", set_user_role, set_user_role_with(msg().map(2).str("Read").nil().str("Write").nil()),
         "array had incorrect length, expected 2"},
        {"MapValueNotNil", set_user_role, set_user_role_with(msg().map(1).str("Admin").uint(1)),
         "wrong msgpack marker FixPos(1)"},
        {"WrongCase", set_user_role, set_user_role_with(msg().str("admin")),
         "unknown variant `admin`, expected one of `Read`, `Write`, `Admin`"},
        {"UnknownBinName", set_user_role, set_user_role_with(msg().bin({'R', 0xff})),
         "unknown variant `R\xef\xbf\xbd`, expected one of `Read`, `Write`, `Admin`"},
        {"BadUtf8Name", set_user_role, set_user_role_with(msg().raw({0xa1, 0xff})),
         "string found to be invalid utf8: invalid utf-8 sequence of 1 bytes from index 0"},
        {"SignedPosition", set_user_role, set_user_role_with(msg().raw({0xd0, 0x01})),
         "invalid type: integer `1`, expected variant identifier"},
        {"NilVariant", set_user_role, set_user_role_with(msg().nil()),
         "invalid type: unit value, expected variant identifier"},
        {"ArrayVariant", set_user_role, set_user_role_with(msg().arr(1).str("Read")),
         "invalid type: sequence, expected variant identifier"},
        {"TwoNamesList", extract_subset,
         msg()
             .arr(3)
             .str("c1")
             .str("db")
             .map(5)
             .str("table")
             .str("t")
             .str("filter")
             .str("")
             .str("limit")
             .uint(10)
             .str("include_children")
             .boolean(false)
             .str("format")
             .str("Csv"),
         "unknown variant `Csv`, expected `Sqlite` or `Sql`"},
    }),
    decode_case_name);

// A record comes as a map, an array or a bin. Map keys are field names or unsigned positions, and
// both count as the same field: position 0 followed by "role" is a duplicate. Unknown names and
// positions past the last field are skipped with their values, but a skipped value is still
// walked, so a reserved marker or a cut extension inside it fails. AiContext can be empty because
// its fields have defaults, while AiTurn needs both of its own. export_data takes four or five
// arguments, yet its message for three speaks of five.
INSTANTIATE_TEST_SUITE_P(
    Records, DecodeRule,
    testing::ValuesIn(std::vector<DecodeCase>{
        {"ContextEmptyMap", ai_ask, ai_ask_with(msg().arr(0), msg().map(0)), "ok"},
        {"ContextEmptyArray", ai_ask, ai_ask_with(msg().arr(0), msg().arr(0)), "ok"},
        {"ContextEmptyBin", ai_ask, ai_ask_with(msg().arr(0), msg().bin({})), "ok"},
        {"ContextBinByte", ai_ask, ai_ask_with(msg().arr(0), msg().bin({1})),
         "invalid type: integer `1`, expected a string"},
        {"ContextAsStr", ai_ask, ai_ask_with(msg().arr(0), msg().str("x")),
         "invalid type: string \"x\", expected struct AiContext"},
        {"TurnArrayTooShort", ai_ask, ai_ask_with(msg().arr(1).arr(1).str("user"), msg().map(0)),
         "invalid length 1, expected struct AiTurn with 2 elements"},
        {"TurnArrayTooLong", ai_ask, ai_ask_with(msg().arr(1).arr(3).str("user").str("hi").str("x"), msg().map(0)),
         "array had incorrect length, expected 2"},
        {"TurnMissingField", ai_ask, ai_ask_with(msg().arr(1).map(1).str("role").str("user"), msg().map(0)),
         "missing field `text`"},
        {"TurnDuplicateField", ai_ask,
         ai_ask_with(msg().arr(1).map(2).str("role").str("user").str("role").str("assistant"), msg().map(0)),
         "duplicate field `role`"},
        {"TurnDuplicateByPosition", ai_ask,
         ai_ask_with(msg().arr(1).map(2).uint(0).str("user").str("role").str("assistant"), msg().map(0)),
         "duplicate field `role`"},
        {"TurnUnknownKeySkipped", ai_ask,
         ai_ask_with(msg().arr(1).map(3).str("mood").arr(2).uint(1).map(0).str("role").str("u").str("text").str("t"),
                     msg().map(0)),
         "ok"},
        {"TurnBadUtf8KeySkipped", ai_ask,
         ai_ask_with(msg().arr(1).map(3).raw({0xa1, 0xff}).uint(1).str("role").str("u").str("text").str("t"),
                     msg().map(0)),
         "ok"},
        {"TurnKeyedByPosition", ai_ask,
         ai_ask_with(msg().arr(1).map(2).uint(0).str("u").uint(1).str("t"), msg().map(0)), "ok"},
        {"TurnPositionBeyondFieldsSkipped", ai_ask,
         ai_ask_with(msg().arr(1).map(3).uint(2).str("x").uint(0).str("u").uint(1).str("t"), msg().map(0)), "ok"},
        {"TurnSignedKey", ai_ask, ai_ask_with(msg().arr(1).map(1).raw({0xd0, 0x00}).str("u"), msg().map(0)),
         "invalid type: integer `0`, expected field identifier"},
        {"TurnNilKey", ai_ask, ai_ask_with(msg().arr(1).map(1).nil().str("u"), msg().map(0)),
         "invalid type: unit value, expected field identifier"},
        {"SkippedValueWithReserved", ai_ask, ai_ask_with(msg().arr(0), msg().map(1).str("zzz").arr(1).raw({0xc1})),
         "wrong msgpack marker Reserved"},
        {"SkippedExtensionCut", ai_ask, ai_ask_with(msg().arr(0), msg().map(1).str("zzz").raw({0xd5, 0x01, 0x00})),
         PAYLOAD_EOF},
        {"SkippedExtension", ai_ask, ai_ask_with(msg().arr(0), msg().map(1).str("zzz").raw({0xd5, 0x01, 0x00, 0x00})),
         "ok"},
        {"SchemaNotAMap", ai_ask, ai_ask_with(msg().arr(0), msg().map(1).str("schema").arr(0)),
         "invalid type: sequence, expected a map"},
        {"ChangeSetDefaults", apply_changes,
         msg()
             .arr(3)
             .str("c1")
             .map(3)
             .str("database")
             .str("d")
             .str("table")
             .str("t")
             .str("pk_column")
             .str("id")
             .boolean(false),
         "ok"},
        {"ChangeSetMissingKeyColumn", apply_changes,
         msg().arr(3).str("c1").map(2).str("database").str("d").str("table").str("t").boolean(false),
         "missing field `pk_column`"},
        {"SubsetSpecMissingFilter", extract_subset,
         msg()
             .arr(3)
             .str("c1")
             .str("db")
             .map(4)
             .str("table")
             .str("t")
             .str("limit")
             .uint(10)
             .str("include_children")
             .boolean(false)
             .str("format")
             .str("Sql"),
         "missing field `filter`"},
        {"RowsOfOptionalCells", export_data,
         msg().arr(4).str("csv").str("t").arr(2).str("a").str("b").arr(1).arr(2).nil().str("x"), "ok"},
        {"RowsGivenAsBin", export_data, msg().arr(4).str("csv").str("t").arr(0).bin({3}),
         "invalid type: integer `3`, expected a sequence"},
        // The column types came later: a caller may leave them out, but not
        // anything before them, nor add more.
        {"ColumnTypesGiven", export_data,
         msg().arr(5).str("sql").str("t").arr(1).str("b").arr(1).arr(1).str("5").arr(1).str("BIT"), "ok"},
        {"RowsLeftOut", export_data, msg().arr(3).str("sql").str("t").arr(0),
         "invalid length 3, expected a tuple of size 5"},
        {"SixArguments", export_data, msg().arr(6).str("sql").str("t").arr(0).arr(0).arr(0).nil(),
         "array had incorrect length, expected 5"},
    }),
    decode_case_name);

// Skipped values count towards the nesting limit as well. The argument array and the context map
// add two levels, so 1021 nested arrays make a body 1023 containers deep, which passes, and 1022
// make it 1024 deep, which fails. A further level around the context would shift both numbers.
INSTANTIATE_TEST_SUITE_P(
    Depth, DecodeRule,
    testing::ValuesIn(std::vector<DecodeCase>{
        {"SkippedValueAtTheLimit", ai_ask,
         ai_ask_with(msg().arr(0), with_prefix(msg().map(1).str("zzz"), nested_arrays(1021))), "ok"},
        {"SkippedValueBeyondTheLimit", ai_ask,
         ai_ask_with(msg().arr(0), with_prefix(msg().map(1).str("zzz"), nested_arrays(1022))), "depth limit exceeded"},
    }),
    decode_case_name);

// Of the 19 fields only id is required. ArrayOfTwenty fills all 19 with values of the right type
// and adds a nil, because a wrong type earlier on would be reported first. A new field therefore
// changes this case and each text that says 19. The ports lie outside 0 to 65535 on either side.
// Key 25 is past the last position, 18, and is skipped. A name may be left out but not be nil: a
// default fills in for a missing key, not for a nil value.
INSTANTIATE_TEST_SUITE_P(
    ConnectionRecord, DecodeRule,
    testing::ValuesIn(std::vector<DecodeCase>{
        {"OnlyId", connect, msg().arr(1).map(1).str("id").str("c1"), "ok"},
        {"EmptyMap", connect, msg().arr(1).map(0), "missing field `id`"},
        {"EmptyArray", connect, msg().arr(1).arr(0), "invalid length 0, expected struct ConnConfig with 19 elements"},
        {"ArrayOfTwenty", connect,
         with_prefix(msg()
                         .arr(1)
                         .arr(20)
                         .str("c1")
                         .str("n")
                         .str("h")
                         .uint(1)
                         .str("u")
                         .str("p")
                         .str("d")
                         .str("Dev")
                         .boolean(false)
                         .boolean(false)
                         .str("")
                         .str("MySql")
                         .str("")
                         .boolean(false)
                         .str("")
                         .uint(22)
                         .str("")
                         .str("")
                         .uint(0),
                     msg().nil()),
         "array had incorrect length, expected 19"},
        {"EngineWrongCase", connect, msg().arr(1).map(2).str("id").str("c1").str("engine").str("mysql"),
         "unknown variant `mysql`, expected one of `ZeradEza`, `MySql`, `MariaDb`, `Sqlite`, `ClickHouse`"},
        {"EnvironmentOutOfRange", connect, msg().arr(1).map(2).str("id").str("c1").str("environment").uint(3),
         "invalid value: integer `3`, expected variant index 0 <= i < 3"},
        {"EnginePositionOutOfRange", connect, msg().arr(1).map(2).str("id").str("c1").str("engine").uint(5),
         "invalid value: integer `5`, expected variant index 0 <= i < 5"},
        {"PortTooLarge", connect, msg().arr(1).map(2).str("id").str("c1").str("port").uint(70000),
         "invalid value: integer `70000`, expected u16"},
        {"PortNegative", connect, msg().arr(1).map(2).str("id").str("c1").str("port").sint(-1),
         "invalid value: integer `-1`, expected u16"},
        {"PositionKey25Skipped", connect, msg().arr(1).map(2).str("id").str("c1").uint(25).str("x"), "ok"},
        {"NameNil", connect, msg().arr(1).map(2).str("id").str("c1").str("name").nil(),
         "invalid type: unit value, expected a string"},
        {"BinRecord", connect, msg().arr(1).bin({1}), "invalid type: integer `1`, expected a string"},
        {"EmptyBinRecord", connect, msg().arr(1).bin({}),
         "invalid length 0, expected struct ConnConfig with 19 elements"},
    }),
    decode_case_name);

// Checks that the alternative encodings accepted above yield the intended values and are not
// merely let through.
TEST(DecodedValues, BinBytesAndEnumerationFormsGiveTheirValues) {
    auto id = decode_args_delete_saved_query(Bytes(msg().bin({7})));
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(std::get<0>(*id), 7);

    // Name, position and one-entry map must all arrive as Admin. Spelling out Bytes gives the
    // braced list a single element type to loop over.
    for (Bytes role : {Bytes(msg().str("Admin")), Bytes(msg().uint(2)), Bytes(msg().map(1).str("Admin").nil())}) {
        auto args = decode_args_set_user_role(set_user_role_with(role));
        ASSERT_TRUE(args) << args.error();
        // Index 3 is the role, after the connection, the user and the host pattern "%".
        EXPECT_EQ(std::get<3>(*args), tools::admin::Role::Admin);
    }

    // A string sent as bin keeps its bytes, including the two that encode the accented letter.
    auto text = decode_args_string(Bytes(msg().arr(1).bin_text("caf\xc3\xa9")));
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(std::get<0>(*text), "caf\xc3\xa9");
}

TEST(DecodedValues, OptionalArgumentsAndTrailingBytes) {
    // The nil becomes an empty optional rather than an empty string, and the signed byte 50
    // becomes an unsigned 50.
    auto history = decode_args_query_history(Bytes(msg().arr(2).nil().raw({0xd0, 50})));
    ASSERT_TRUE(history) << history.error();
    EXPECT_FALSE(std::get<0>(*history).has_value());
    EXPECT_EQ(std::get<1>(*history), 50u);

    // The reserved marker 0xc1 follows the sixth and last element, where it is not read. Inside
    // the list it would fail the decoding.
    auto saved = decode_args_save_query(
        Bytes(msg().arr(6).sint(-4).str("n").str("f").str("select 1").str("c1").str("db").raw({0xc1})));
    ASSERT_TRUE(saved) << saved.error();
    // Here the optional id is present, so it holds a value, and a negative one is kept as it is.
    EXPECT_EQ(std::get<0>(*saved), std::optional<std::int32_t>(-4));
    EXPECT_EQ(std::get<3>(*saved), "select 1");
}

// Duplicate keys are treated in two ways: in a record they are an error, in a map of data, such as
// the column values of an update, the last one counts.
TEST(DecodedValues, RecordsTakeDefaultsAndLaterMapKeysWin) {
    auto context = decode_args_ai_ask(ai_ask_with(msg().arr(0), msg().map(0)));
    ASSERT_TRUE(context) << context.error();
    // Fields that are left out must equal those of a default-built AiContext.
    EXPECT_EQ(std::get<3>(*context), ai::AiContext{});

    // The change set is a map of four entries, but its one update is an array: the key "7", then a
    // map of three entries that sets a to "1", b to nil and a again to "2". Mixing the two forms
    // in one body shows that each record is read by the form it has.
    auto changes = decode_args_apply_changes(Bytes(msg()
                                                       .arr(3)
                                                       .str("c1")
                                                       .map(4)
                                                       .str("database")
                                                       .str("d")
                                                       .str("table")
                                                       .str("t")
                                                       .str("pk_column")
                                                       .str("id")
                                                       .str("updates")
                                                       .arr(1)
                                                       .arr(2)
                                                       .str("7")
                                                       .map(3)
                                                       .str("a")
                                                       .str("1")
                                                       .str("b")
                                                       .nil()
                                                       .str("a")
                                                       .str("2")
                                                       .boolean(true)));
    ASSERT_TRUE(changes) << changes.error();
    const auto& set = std::get<1>(*changes);
    EXPECT_EQ(set.pk_column, "id");
    ASSERT_EQ(set.updates.size(), 1u);
    EXPECT_EQ(set.updates[0].pk, "7");
    // The second a has replaced the first.
    EXPECT_EQ(set.updates[0].set.at("a"), std::optional<std::string>("2"));
    // at() throws for a missing key, so b has to be present and hold no value. That keeps setting
    // a column to NULL apart from not touching it.
    EXPECT_EQ(set.updates[0].set.at("b"), std::nullopt);
    // Neither list was sent, and both come out empty instead of failing as missing fields.
    EXPECT_TRUE(set.inserts.empty());
    EXPECT_TRUE(set.deletes.empty());
    EXPECT_TRUE(std::get<2>(*changes));
}

// The same record in both forms must give equal results, and fields that are left out must take
// the defaults of the struct.
TEST(DecodedValues, ConnectionRecordArrayAndMapFormsAgree) {
    auto by_map = decode_args_config(Bytes(msg().arr(1).map(1).str("id").str("c1")));
    // An array may stop early if the fields it leaves out have defaults. One element is enough
    // here because id is the first field; AiTurn, which needs both fields, fails with one.
    auto by_array = decode_args_config(Bytes(msg().arr(1).arr(1).str("c1")));
    ASSERT_TRUE(by_map) << by_map.error();
    ASSERT_TRUE(by_array) << by_array.error();
    EXPECT_EQ(std::get<0>(*by_map), std::get<0>(*by_array));
    // Built by the struct's own defaults, so a default that differs between ConnConfig and the
    // decoder shows up here.
    model::ConnConfig expected;
    expected.id = "c1";
    EXPECT_EQ(std::get<0>(*by_map), expected);

    // Mixes key and value forms in one map: position 11 is the engine and its value 1 is MySql,
    // the environment is a one-entry map, and the port goes by name. The keys are not in field
    // order, which a map does not require. Moving the engine field or reordering its variants
    // breaks this body.
    auto full = decode_args_config(Bytes(msg()
                                             .arr(1)
                                             .map(4)
                                             .str("id")
                                             .str("c1")
                                             .uint(11)
                                             .uint(1)
                                             .str("environment")
                                             .map(1)
                                             .str("Prod")
                                             .nil()
                                             .str("port")
                                             .uint(3307)));
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(std::get<0>(*full).engine, model::Engine::MySql);
    EXPECT_EQ(std::get<0>(*full).environment, model::Environment::Prod);
    EXPECT_EQ(std::get<0>(*full).port, 3307);
}

} // namespace
} // namespace zeradeza_client::commands
