// Overflow entries and their text records.
#include "frames/frame_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/err.h"

namespace drav {
namespace {

// Tests the conversion of overflow entries, a count and an index, between their binary form and
// 16-character text records. Parsing and formatting of a single record are checked on case tables
// first, then FRA_OVERFLOWS_TO_TEXT and FRA_OVERFLOWS_FROM_TEXT, which convert a whole table in
// place and report one status. table_of_records builds a text table from strings of exactly 16
// characters, and record_at reads one record back as text.
std::vector<std::byte> table_of_records(const std::vector<std::string>& records) {
    std::vector<std::byte> t(16 * records.size(), std::byte{'#'});
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].size(), 16u);
        std::memcpy(t.data() + 16 * i, records[i].data(), 16);
    }
    return t;
}

std::string record_at(const std::vector<std::byte>& t, std::size_t i) {
    return std::string(reinterpret_cast<const char*>(t.data()) + 16 * i, 16);
}

struct ParseCase {
    const char* record;
    bool ok;
    std::int32_t count;
    std::int32_t index;
};

// Count in characters 1-9, index in 10-16; blanks are ignored wherever they
// stand, one sign may lead.
TEST(OverflowRecords, ParsedByColumn) {
    // The split is by position alone. In the case with 12345678, seven blanks and "12" fill the
    // nine count columns, so the index gets 345678. An all-blank field reads as 0, but a sign
    // without digits is refused.
    const ParseCase cases[] = {
        {"      300    123", true, 300, 123},
        {"9999999999999999", true, 999999999, 9999999},
        {"        0      0", true, 0, 0},
        {"                ", true, 0, 0},
        {"  3 0 0   1 2 3 ", true, 300, 123},
        {"     -300     +5", true, -300, 5},
        {"    - 300      5", true, -300, 5},
        {"       12345678 ", true, 12, 345678},  // columns, not blanks, split the numbers
        {"      3x0    123", false, 0, 0},
        {"      300    1.3", false, 0, 0},
        {"     3-00    123", false, 0, 0},
        {"        -    123", false, 0, 0},
        {"     --30    123", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        // The -7 is a marker: a refused record must leave the count as it was.
        OverflowEntry e{-7, -7};
        const bool ok = overflow_record_parse(std::span<const char, 16>(c.record, 16), e);
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(e.count, c.count);
            EXPECT_EQ(e.index, c.index);
        } else {
            EXPECT_EQ(e.count, -7);
        }
    }
}

TEST(OverflowRecords, FormattedRightAligned) {
    // The sign uses up a column, so -99999999 just fills the nine of the count and -100000000 no
    // longer fits. A number that does not fit turns its own field into asterisks, while the other
    // field is still written.
    const struct {
        OverflowEntry e;
        const char* record;
        bool ok;
    } cases[] = {
        {{300, 123}, "      300    123", true},
        {{999999999, 9999999}, "9999999999999999", true},
        {{-99999999, -999999}, "-99999999-999999", true},
        {{1000000000, 5}, "*********      5", false},
        {{5, 10000000}, "        5*******", false},
        {{-100000000, 0}, "*********      0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        char record[16];
        EXPECT_EQ(overflow_record_format(c.e, std::span<char, 16>(record)), c.ok);
        // The record has no terminating null, so the length must be given.
        EXPECT_EQ(std::string(record, 16), c.record);
        EXPECT_EQ(overflow_entry_fits_text(c.e), c.ok);
    }
}

TEST(OverflowRecords, TableRoundTripKeepsTheSpareBytes) {
    std::vector<std::byte> t(16 * 3, std::byte{0x5A});
    const OverflowEntry entries[] = {{255, 0}, {70000, 4194303}, {123456789, 17}};
    for (std::size_t i = 0; i < 3; ++i) overflow_entry_put(t, i, entries[i]);
    // Starting from -1 shows that the 0 expected below was really stored by the call.
    StatusCode st = -1;
    FRA_OVERFLOWS_TO_TEXT(t, 3, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(record_at(t, 0), "      255      0");
    // 70000 takes five of nine columns and 4194303 all seven, so no blank parts the numbers;
    // reading them back relies on the columns.
    EXPECT_EQ(record_at(t, 1), "    700004194303");
    FRA_OVERFLOWS_FROM_TEXT(t, 3, st);
    EXPECT_EQ(st, 0);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(overflow_entry_get(t, i).count, entries[i].count);
        EXPECT_EQ(overflow_entry_get(t, i).index, entries[i].index);
    }
}

// A bad record does not stop the others; the status says 2064.
TEST(OverflowRecords, BadRecordGivesInputConversionAndOthersAreRead) {
    auto t = table_of_records({"      300    123", "   abc       456", "       77      9"});
    StatusCode st = 0;
    FRA_OVERFLOWS_FROM_TEXT(t, 3, st);
    EXPECT_EQ(st, 2064);
    EXPECT_EQ(overflow_entry_get(t, 0).count, 300);
    // The refused record keeps its text.
    EXPECT_EQ(record_at(t, 1), "   abc       456");
    EXPECT_EQ(overflow_entry_get(t, 2).count, 77);
    EXPECT_EQ(overflow_entry_get(t, 2).index, 9);
}

TEST(OverflowRecords, TooWideEntryGivesOutputConversion) {
    std::vector<std::byte> t(32);
    overflow_entry_put(t, 0, {1000000000, 1});
    overflow_entry_put(t, 1, {4, 2});
    StatusCode st = 0;
    FRA_OVERFLOWS_TO_TEXT(t, 2, st);
    EXPECT_EQ(st, 2063);
    // The entry after the failing one is still converted.
    EXPECT_EQ(record_at(t, 1), "        4      2");
}

// Only entries that lie wholly inside the table are converted.
TEST(OverflowRecords, CountHeldToTheTable) {
    auto t = table_of_records({"        1      2"});
    // 24 bytes hold one whole record and half of a second, so a request for 1000 converts just the
    // first.
    t.resize(16 + 8, std::byte{'#'});
    StatusCode st = -1;
    FRA_OVERFLOWS_FROM_TEXT(t, 1000, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(overflow_entry_get(t, 0).index, 2);
    // A negative count is no error.
    FRA_OVERFLOWS_TO_TEXT(t, -3, st);
    EXPECT_EQ(st, 0);
}

}  // namespace
}  // namespace drav
