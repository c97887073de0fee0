// Result encoding: shortest integer forms, records as maps in declaration
// order, enumerations by name, nil for absent values, and records that read
// back to themselves through the decoder.
#include "commands/types/conn_config_table.hpp"
#include "commands/types/designer_tables.hpp"
#include "wire/decode.hpp"
#include "wire/encode.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace zeradeza_client::wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Values sit on both sides of each size limit: 127 fits in the marker itself, 128 needs a second
// byte; -32 fits, -33 does not. Non-negative signed values take the unsigned forms, so 128 is cc
// 80, and longer numbers are big-endian, so 256 is cd 01 00.
TEST(Writer, IntegersTakeTheirShortestForm) {
    const std::vector<std::pair<std::int64_t, Bytes>> signed_cases = {
        {0, {0x00}},
        {127, {0x7f}},
        {128, {0xcc, 0x80}},
        {255, {0xcc, 0xff}},
        {256, {0xcd, 0x01, 0x00}},
        {65536, {0xce, 0x00, 0x01, 0x00, 0x00}},
        {-1, {0xff}},
        {-32, {0xe0}},
        {-33, {0xd0, 0xdf}},
        {-129, {0xd1, 0xff, 0x7f}},
        {-32769, {0xd2, 0xff, 0xff, 0x7f, 0xff}},
        {std::numeric_limits<std::int64_t>::min(), {0xd3, 0x80, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& [value, bytes] : signed_cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(encode(value), bytes);
    }
    // 4294967296 is 2^32, the first value to need eight bytes; one less still fits the four-byte
    // form.
    EXPECT_EQ(encode(std::uint64_t{4294967296}), (Bytes{0xcf, 0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(encode(std::uint32_t{4294967295}), (Bytes{0xce, 0xff, 0xff, 0xff, 0xff}));
}

// The first byte alone tells the form. A length of 31 still fits the marker (0xa0 + 31 = 0xbf),
// and 32 moves to Str8. Arrays go from 15 in the marker straight to the 16-bit form, as
// MessagePack has no 8-bit one.
TEST(Writer, ContainerAndStringHeadersGrowWithTheirSize) {
    EXPECT_EQ(encode(std::string(31, 'a'))[0], 0xbf);
    EXPECT_EQ(encode(std::string(32, 'a'))[0], 0xd9);
    EXPECT_EQ(encode(std::string(256, 'a'))[0], 0xda);
    EXPECT_EQ(encode(std::string(65536, 'a'))[0], 0xdb);
    EXPECT_EQ(encode(std::vector<bool>(15)).front(), 0x9f);
    EXPECT_EQ(encode(std::vector<std::uint8_t>(16)).front(), 0xdc);
}

// A present optional is written as its bare value, with no wrapper around it.
TEST(Encode, UnitAndAbsentValuesAreNil) {
    EXPECT_EQ(encode(Unit{}), Bytes{0xc0});
    EXPECT_EQ(encode(std::optional<std::string>{}), Bytes{0xc0});
    EXPECT_EQ(encode(std::optional<std::string>("a")), (Bytes{0xa1, 'a'}));
}

// "b" is given first, but std::map iterates by key, so "a" leads. Its empty list is still written,
// as 0x90.
TEST(Encode, SortedMapsTravelInAscendingKeyOrder) {
    const std::map<std::string, std::vector<std::string>> schema = {{"b", {"x"}}, {"a", {}}};
    EXPECT_EQ(encode(schema), (Bytes{0x82, 0xa1, 'a', 0x90, 0xa1, 'b', 0x91, 0xa1, 'x'}));
}

TEST(Encode, ConnectionRecordIsAMap16InDeclarationOrder) {
    model::ConnConfig config;
    config.id = "c1";
    config.port = 3307;
    config.engine = model::Engine::MariaDb;
    const auto bytes = encode(config);
    ASSERT_GE(bytes.size(), 6u);
    // de 00 13 announces 0x13 = 19 entries, more than the 15 a FixMap can hold. The first key and
    // value follow at once.
    EXPECT_EQ((Bytes(bytes.begin(), bytes.begin() + 9)), (Bytes{0xde, 0x00, 0x13, 0xa2, 'i', 'd', 0xa2, 'c', '1'}));
    const std::string text(bytes.begin(), bytes.end());
    // 0xa4 heads a four-character key, and cd 0c eb is 3307, as 0x0ceb = 3072 + 235.
    EXPECT_NE(text.find("\xa4port\xcd\x0c\xeb"), std::string::npos);
    // Split after \xa6 because the 'e' of the key would be read as part of the escape.
    EXPECT_NE(text.find("\xa6"
                        "engine\xa7MariaDb"),
              std::string::npos);
    EXPECT_LT(text.find("environment"), text.find("engine"));

    Reader reader(bytes);
    auto back = Decode<model::ConnConfig>::read(reader);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, config);
}

// Compares whole records after a round trip, so lists of records inside a record must keep their
// contents and order.
TEST(Encode, NestedRecordsReadBack) {
    tools::designer::AlterSpec spec;
    spec.database = "d";
    spec.table = "t";
    spec.rename_table = "t2";
    spec.rename = {{"a", "b"}};
    spec.add = {{"c", "INT", true}};
    spec.drop = {"z"};
    const auto bytes = encode(spec);
    Reader reader(bytes);
    auto back = Decode<tools::designer::AlterSpec>::read(reader);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, spec);
}

} // namespace
} // namespace zeradeza_client::wire
