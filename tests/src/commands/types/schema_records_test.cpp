// The schema records as the interface receives them: every field present in
// declaration order, absent values as nil, integers in their shortest form,
// and the descriptions the bindings are generated from.
#include "commands/types/schema_tables.hpp"
#include "wire/describe.hpp"
#include "wire/encode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zeradeza_client::db::catalog {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a MessagePack fixstr, for building expected maps by hand.
Bytes str(std::string_view text) {
    // A fixstr keeps its length in the low five bits of its one header byte, so "name" begins with
    // 0xa0 | 4 = 0xa4. The text may be at most 31 bytes long: a length of 32 would set a bit that
    // 0xa0 already has and read as an empty string. The longest key used here,
    // "backslash_escapes", has 17.
    Bytes out(text.size() + 1);
    out[0] = static_cast<std::uint8_t>(0xa0 | text.size());
    std::copy(text.begin(), text.end(), out.begin() + 1);
    return out;
}

// Joins the parts in the order given. A braced part such as {0x91, 0x82} is a list of raw bytes,
// not a size and a fill value, so headers and markers can stand between the strings.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// MessagePack writes nil and the two booleans as a single byte each, with no payload after it.
constexpr std::uint8_t NIL = 0xc0;
constexpr std::uint8_t FALSE = 0xc2;
constexpr std::uint8_t TRUE = 0xc3;

TEST(SchemaRecords, AbsentValuesAreNilAndEveryFieldIsWritten) {
    // The header 0x86 is 0x80 | 6, a map of six pairs. The member default_value goes out under the
    // key "default", and its nil stays distinct from the empty `extra`, which is a string of
    // length zero (0xa0).
    const ColumnInfo column{
        .name = "id", .data_type = "int", .nullable = false, .key = "PRI", .default_value = std::nullopt, .extra = ""};
    EXPECT_EQ(wire::encode(column), concat({{0x86},
                                            str("name"),
                                            str("id"),
                                            str("data_type"),
                                            str("int"),
                                            str("nullable"),
                                            {FALSE},
                                            str("key"),
                                            str("PRI"),
                                            str("default"),
                                            {NIL},
                                            str("extra"),
                                            str("")}));

    // The absent estimate still counts in the header: three pairs, the last one holding nil.
    const SchemaObject object{.name = "t", .kind = "table", .row_estimate = std::nullopt};
    EXPECT_EQ(wire::encode(object),
              concat({{0x83}, str("name"), str("t"), str("kind"), str("table"), str("row_estimate"), {NIL}}));

    const ServerInfo info{.version = "SQLite 3",
                          .current_database = std::nullopt,
                          .encrypted = false,
                          .local = true,
                          .backslash_escapes = false};
    EXPECT_EQ(wire::encode(info), concat({{0x85},
                                          str("version"),
                                          str("SQLite 3"),
                                          str("current_database"),
                                          {NIL},
                                          str("encrypted"),
                                          {FALSE},
                                          str("local"),
                                          {TRUE},
                                          str("backslash_escapes"),
                                          {FALSE}}));

    // Empty lists are written as arrays of length zero (0x90), not as nil, so a reader can loop
    // over them without a check.
    EXPECT_EQ(wire::encode(ErModel{}), concat({{0x82}, str("tables"), {0x90}, str("edges"), {0x90}}));
}

TEST(SchemaRecords, RowEstimatesTakeTheShortestIntegerForm) {
    // 100 fits in the byte itself; 200 does not and takes the one-byte unsigned form after 0xcc,
    // though the field is signed; -1 is a single negative byte. 70000 is 0x00011170, past 16 bits,
    // so 0xce and four bytes follow, the highest first.
    const std::vector<std::pair<std::int64_t, Bytes>> cases = {
        {100, {0x64}}, {200, {0xcc, 0xc8}}, {-1, {0xff}}, {70000, {0xce, 0x00, 0x01, 0x11, 0x70}}};
    for (const auto& [estimate, bytes] : cases) {
        SCOPED_TRACE(estimate);
        const Bytes encoded = wire::encode(SchemaObject{.name = "", .kind = "", .row_estimate = estimate});
        // The estimate is the record's last field, so its bytes end the encoding. A field declared
        // after it would break this comparison.
        EXPECT_EQ(Bytes(encoded.end() - static_cast<std::ptrdiff_t>(bytes.size()), encoded.end()), bytes);
    }
}

TEST(SchemaRecords, NestedRecordsAreMapsInDeclarationOrder) {
    const ErModel model{
        .tables = {ErTable{
            .name = "a",
            .columns = {ErColumn{.name = "x", .data_type = "t", .nullable = false, .pk = true, .unique = false}}}},
        .edges = {FkEdge{.table = "a", .column = "x", .ref_table = "b", .ref_column = "y"}},
    };
    // 0x91 opens a list of one element and the next byte is that element's own map header: 0x82
    // for the table, 0x85 for its column, 0x84 for the edge.
    EXPECT_EQ(wire::encode(model),
              concat({{0x82},       str("tables"),     {0x91, 0x82}, str("name"),      str("a"), str("columns"),
                      {0x91, 0x85}, str("name"),       str("x"),     str("data_type"), str("t"), str("nullable"),
                      {FALSE},      str("pk"),         {TRUE},       str("unique"),    {FALSE},  str("edges"),
                      {0x91, 0x84}, str("table"),      str("a"),     str("column"),    str("x"), str("ref_table"),
                      str("b"),     str("ref_column"), str("y")}));

    const ServerVars vars{.status = {KeyVal{.name = "Uptime", .value = "5"}}, .variables = {}};
    EXPECT_EQ(wire::encode(vars), concat({{0x82},
                                          str("status"),
                                          {0x91, 0x82},
                                          str("name"),
                                          str("Uptime"),
                                          str("value"),
                                          str("5"),
                                          str("variables"),
                                          {0x90}}));
}

TEST(SchemaRecords, MapHeadersCountEveryField) {
    // The first byte alone gives the field count, as 0x80 plus the count, for maps of up to 15
    // pairs. Default records are enough, since empty and absent fields are counted too.
    auto header = [](const auto& record) { return wire::encode(record).front(); };
    EXPECT_EQ(header(ForeignKey{}), 0x83);
    EXPECT_EQ(header(TableMeta{}), 0x86);
    EXPECT_EQ(header(KeyVal{}), 0x82);
    EXPECT_EQ(header(ErTable{}), 0x82);
}

TEST(SchemaRecords, DescriptionsNameNestedRecordsAndMarkOptionalFields) {
    tirlo::TypeCollection types;
    const auto meta = wire::describe_type<TableMeta>(types);
    EXPECT_EQ(meta.type_path(), "zeradeza_client::db::catalog::TableMeta");
    // The returned descriptions are dropped: these calls are made for the records they add to
    // `types`, which the lookups below read.
    wire::describe_type<ErModel>(types);
    wire::describe_type<ServerInfo>(types);
    wire::describe_type<SchemaObject>(types);

    const auto* table_meta = types.find("zeradeza_client::db::catalog::TableMeta");
    ASSERT_NE(table_meta, nullptr);
    EXPECT_EQ(table_meta->doc, "the rich metadata of one object for the object information panel.");
    std::vector<std::string> names;
    for (const auto& f : table_meta->fields)
        names.push_back(f.name);
    // The order matters as well as the names, because the checks below pick fields by position: 2
    // is `engine` and 4 is `columns`.
    EXPECT_EQ(names, (std::vector<std::string>{"name", "kind", "engine", "row_estimate", "columns", "ddl"}));
    EXPECT_EQ(table_meta->fields[2].type.kind(), tirlo::TypeDesc::Kind::Optional);
    EXPECT_EQ(table_meta->fields[4].type.kind(), tirlo::TypeDesc::Kind::List);

    // Records held inside others are registered under their own names.
    for (const char* path : {"zeradeza_client::db::catalog::ColumnInfo", "zeradeza_client::db::catalog::ErTable",
                             "zeradeza_client::db::catalog::ErColumn", "zeradeza_client::db::catalog::FkEdge"}) {
        // None of these four is passed to describe_type in this test, so each must have come in
        // through a record that holds it.
        SCOPED_TRACE(path);
        EXPECT_NE(types.find(path), nullptr);
    }
    EXPECT_EQ(types.find("zeradeza_client::db::catalog::ErTable")->doc, "");
    // The description has to give the key used on the wire, "default", not the member's name
    // default_value, or bindings made from it would look for the wrong key.
    EXPECT_EQ(types.find("zeradeza_client::db::catalog::ColumnInfo")->fields[4].name, "default");

    const auto* info = types.find("zeradeza_client::db::catalog::ServerInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->fields[0].doc.empty());
    // Field 3 is `local`, by the order in which the encoding test above lists the keys.
    EXPECT_EQ(info->fields[3].doc, "true when there is no network transport to protect (a SQLite file, or a loopback "
                                   "host), so that a missing cipher is no risk worth a warning");
    const auto* object = types.find("zeradeza_client::db::catalog::SchemaObject");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->fields[1].doc, "\"table\" or \"view\"");
}

} // namespace
} // namespace zeradeza_client::db::catalog
