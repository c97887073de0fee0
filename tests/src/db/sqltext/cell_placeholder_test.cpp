// The placeholders a cell shows in place of a value: what the drivers write
// is what the value writer recognises, and nothing else is.
#include "db/sqltext/cell_placeholder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zeradeza_client::db {
namespace {

TEST(CellPlaceholder, WhatIsWrittenIsRecognised) {
    // The last size is 2 to the power 32, one more than 32 bits can hold.
    for (std::size_t size : {std::size_t{0}, std::size_t{2}, std::size_t{4294967296}}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(is_byte_summary(byte_summary(size)));
        // The two kinds must not overlap, or a cell's placeholder could be taken for the other
        // one.
        EXPECT_FALSE(is_unreadable_value(byte_summary(size)));
    }
    EXPECT_EQ(byte_summary(16), "[16 bytes]");
    EXPECT_EQ(unreadable_value("GEOMETRY"), "[unreadable GEOMETRY]");
    EXPECT_EQ(numbered_type_name(242), "TYPE 242");
    // The second type gives "[unreadable TYPE 242]", so a blank and digits inside the type name
    // must not spoil recognition.
    for (const std::string& type : {std::string("GEOMETRY"), numbered_type_name(242)}) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(is_unreadable_value(unreadable_value(type)));
        EXPECT_FALSE(is_byte_summary(unreadable_value(type)));
    }
    EXPECT_TRUE(is_numbered_type_name(numbered_type_name(0)));
}

TEST(CellPlaceholder, NearMissesAreNotPlaceholders) {
    // The form is exact: digits, one blank, lower-case "bytes", and nothing outside the brackets.
    // Cell text that comes close is ordinary text.
    for (const char* text : {"", "[", "]", "[ bytes]", "[bytes]", "[-1 bytes]", "[1x bytes]", "[2 bytes] ",
                             " [2 bytes]", "[2 byte]", "[2 Bytes]", "[2  bytes]"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(is_byte_summary(text));
    }
    for (const char* text : {"", "[unreadable ]", "[unreadable]", "[unreadable GEOMETRY", "unreadable GEOMETRY]",
                             "[Unreadable GEOMETRY]", " [unreadable GEOMETRY]", "[unreadable GEOMETRY] "}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(is_unreadable_value(text));
    }
    // What follows "TYPE " must be digits alone and at least one, so "TYPE 24 2" and "TYPE -1"
    // fail, while the number 0 above passes.
    for (const char* type : {"TYPE", "TYPE ", "TYPE x", "TYPE 24 2", "type 242", "TYPE -1", "GEOMETRY"}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(is_numbered_type_name(type));
    }
}

} // namespace
} // namespace zeradeza_client::db
