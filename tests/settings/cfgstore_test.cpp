// The configuration record store: record layout, counts, numbers, positions.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "settings/cfgstore.h"
#include "config/config_fixture.h"

namespace drav {
namespace {

using testing::ConfigTest;
using testing::record_count;
using testing::record_text;

// Runs the CFG_ calls against a real file, store._sc, and checks both the bytes on disk and the
// texts, numbers and statuses a reader gets back. The typical path is open, write, close, look at
// bytes(), then open("OLD") and read the records in the order they were written. The store keeps
// one open file and one record position between calls, so the order of the calls in a test decides
// which record is touched. Statuses start at -99, a value no test expects, so a call that sets no
// status fails its check.
class CfgStoreTest : public ConfigTest {
protected:
    // A failed ASSERT_EQ returns from this helper alone; the test that called it is marked as
    // failed but runs on.
    void open(const std::string& mode = "UNKNOWN") {
        StatusCode status = -99;
        CFG_OPEN(file(), " ", mode, status);
        ASSERT_EQ(status, 0);
    }
    void close() {
        StatusCode status = -99;
        CFG_CLOSE(status);
        ASSERT_EQ(status, 0);
    }
    std::string file() const { return spec("store._sc"); }
    // Reads the file from disk by its plain name, past the store; the tests call it after close(),
    // when the records have been handed over.
    std::string bytes() const { return dir.read("store._sc"); }

    // Write a record of the given texts (80 characters each).
    StatusCode write(const std::vector<std::string>& texts, std::int32_t n = -1) {
        // With n left at -1 the count is the number of texts, so write({}) makes a record of count
        // 0.
        std::vector<FixedText<80>> fields(texts.begin(), texts.end());
        StatusCode status = -99;
        CFG_WRITE_RECORD(n < 0 ? static_cast<std::int32_t>(fields.size()) : n,
                         std::span<const FixedText<80>>(fields), status);
        return status;
    }
};

// ---- Layout and round trips -----------------------------------------------------

TEST_F(CfgStoreTest, TextRecordsLieAtEvery4096BytesWithTheirCountAndFields) {
    open();
    std::vector<std::string> many;
    for (int i = 1; i <= kCfgMaxTexts; ++i) many.push_back("text " + std::to_string(i));
    EXPECT_EQ(write({}), 0);
    EXPECT_EQ(write({"frame._lg", "Y", "N"}), 0);
    EXPECT_EQ(write(many), 0);
    close();

    const std::string b = bytes();
    // A record takes its full length whatever it holds: counts of 0, 3 and 51 give three records
    // of equal size.
    ASSERT_EQ(b.size(), 3 * testing::kRecord);
    EXPECT_EQ(record_count(b, 0), 0);
    EXPECT_EQ(record_count(b, 1), 3);
    EXPECT_EQ(record_text(b, 1, 1), "frame._lg");
    // Field 2 starts after the two count bytes and one field of 80, at 2 + 80 = 82 within record
    // 1, and is padded with blanks, not NULs.
    EXPECT_EQ(b.substr(testing::kRecord + 2 + 80, 80), "Y" + std::string(79, ' '));
    EXPECT_EQ(record_text(b, 1, 3), "N");
    EXPECT_EQ(record_count(b, 2), 51);
    EXPECT_EQ(record_text(b, 2, 51), "text 51");  // the last field ends at 4082

    open("OLD");
    std::array<FixedText<80>, 51> texts;
    std::array<float, 51> numbers{};
    StatusCode status = -99;
    // Reading with count 0 matches the empty record and steps over it, so the next read gets the
    // record of three texts.
    CFG_READ_RECORD(0, std::span(texts), numbers, status);
    EXPECT_EQ(status, 0);
    // The arrays may be longer than the count: 3 fields are asked for and the spans hold 51.
    CFG_READ_RECORD(3, std::span(texts), numbers, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(texts[0].str(), "frame._lg");
    EXPECT_EQ(numbers[1], 1.0f);  // "Y"
    EXPECT_EQ(numbers[2], 0.0f);  // "N"
    CFG_READ_RECORD(51, std::span(texts), numbers, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(texts[0].str(), "text 1");
    EXPECT_EQ(texts[50].str(), "text 51");
}

TEST_F(CfgStoreTest, TooManyTextsAreRefusedAndChangeNothing) {
    open();
    // One text more than fits: 2 + 52 * 80 = 4162 bytes, past the 4096 of a record.
    std::vector<std::string> texts(52, "x");
    EXPECT_EQ(write(texts), kCfgRecordTooLarge);
    EXPECT_EQ(write({"first"}), 0);  // still record 0
    close();
    EXPECT_EQ(bytes().size(), testing::kRecord);

    open("OLD");
    std::array<FixedText<80>, 52> read;
    read[0].set("kept");
    StatusCode status = -99;
    // The count of 52 is refused before the record's own count is compared, so the status is
    // kCfgRecordTooLarge and not kCfgParamMismatch, although the record holds 1 text.
    CFG_READ_RECORD(52, std::span(read), {}, status);
    EXPECT_EQ(status, kCfgRecordTooLarge);
    EXPECT_EQ(read[0].str(), "kept");
    CFG_READ_RECORD(1, std::span(read), {}, status);  // the position did not move
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read[0].str(), "first");
}

TEST_F(CfgStoreTest, ShortTextsArePackedAtTheStartOfTheFieldArea) {
    // The SCAN run list: 51 lines of 32 characters.
    std::array<FixedText<32>, 51> lines;
    // The leading number makes the lines differ, so a line stored at the wrong place would show in
    // the comparisons below.
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i].set(std::to_string(i + 1) + "    000       10.000    3600.00");
    open();
    StatusCode status = -99;
    CFG_WRITE_RECORD(51, std::span(lines), status);
    ASSERT_EQ(status, 0);
    // An older record of 32 lines.
    std::array<FixedText<32>, 32> old_lines;
    for (auto& line : old_lines) line.set("old");
    // This second record has a smaller count than the reader will ask for first, which sets up the
    // mismatch and the reread at the end.
    CFG_WRITE_RECORD(32, std::span(old_lines), status);
    ASSERT_EQ(status, 0);
    close();

    const std::string b = bytes();
    EXPECT_EQ(record_count(b, 0), 51);
    EXPECT_EQ(b.substr(2, 32), lines[0].view());
    EXPECT_EQ(b.substr(2 + 50 * 32, 32), lines[50].view());  // within the first 1632 bytes
    // The field area still spans count * 80 = 4080 bytes. The lines fill 51 * 32 = 1632 of them
    // and the other 51 * 48 = 2448 must be blanks.
    EXPECT_EQ(b.substr(2 + 51 * 32, 51 * 80 - 51 * 32), std::string(51 * 48, ' '));

    open("OLD");
    std::array<FixedText<32>, 51> read;
    CFG_READ_RECORD(51, std::span(read), {}, status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(read == lines);
    // The record holds 32 lines, so asking for 51 fails, yet the position passes it;
    // CFG_REREAD_RECORD then takes that same record with the right count.
    CFG_READ_RECORD(51, std::span(read), {}, status);
    EXPECT_EQ(status, kCfgParamMismatch);
    CFG_REREAD_RECORD(32, std::span(read), {}, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(read[31].str(), "old");
    EXPECT_EQ(read[32].view(), lines[32].view());  // lines 33 to 51 are not refilled
}

// ---- Count mismatch and older layouts ---------------------------------------------

TEST_F(CfgStoreTest, CountMismatchLeavesTheTextsAndAllowsAnOlderCount) {
    open();
    // 43 texts stand for a record written with fewer fields than the 45 a reader asks for first.
    std::vector<std::string> old_layout(43, "old");
    EXPECT_EQ(write(old_layout), 0);
    EXPECT_EQ(write({"next"}), 0);
    close();

    open("OLD");
    std::array<FixedText<80>, 45> texts;
    std::array<float, 45> numbers{};
    // These marks show that a mismatch leaves both the texts and the numbers as the caller had
    // them.
    texts[0].set("before");
    numbers[0] = 7.0f;
    StatusCode status = -99;
    CFG_READ_RECORD(45, std::span(texts), numbers, status);
    EXPECT_EQ(status, kCfgParamMismatch);
    EXPECT_EQ(texts[0].str(), "before");
    EXPECT_EQ(numbers[0], 7.0f);
    std::int32_t count = 0;
    // Gives the count stored in the record just refused, which tells a caller what to pass to
    // CFG_REREAD_RECORD.
    CFG_STRING_COUNT(count);
    EXPECT_EQ(count, 43);

    CFG_REREAD_RECORD(43, std::span(texts), numbers, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(texts[42].str(), "old");
    // The refused read and the reread together moved on by one record, so a plain read now finds
    // "next".
    CFG_READ_RECORD(1, std::span(texts), numbers, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(texts[0].str(), "next");
}

// ---- Numbers of the texts -------------------------------------------------------

struct NumberCase {
    const char* text;
    float number;
};

// Joins the store's helpers with the parameter, so the same write and read run once for each
// NumberCase.
class CfgNumberTest : public CfgStoreTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(CfgNumberTest, EachTextGivesItsNumber) {
    open();
    ASSERT_EQ(write({GetParam().text}), 0);
    close();
    open("OLD");
    std::array<FixedText<80>, 1> texts;
    // Starts at a number no case expects; without it a text that should give 0 could pass although
    // nothing was stored.
    std::array<float, 1> numbers{-123.0f};
    StatusCode status = -99;
    CFG_READ_RECORD(1, std::span(texts), numbers, status);
    ASSERT_EQ(status, 0);
    EXPECT_FLOAT_EQ(numbers[0], GetParam().number) << "text '" << GetParam().text << "'";
}

// Y in either case counts as 1 when it stands alone in the first column: " Y" and "YES" give 0, as
// do other texts that are no number. Colons make a time in seconds: 1:30 is 60 + 30 = 90, and
// 1:30:15 is 3600 + 1800 + 15 = 5415.
INSTANTIATE_TEST_SUITE_P(Texts, CfgNumberTest,
                         ::testing::Values(NumberCase{"Y", 1.0f}, NumberCase{"y", 1.0f},
                                           NumberCase{"N", 0.0f}, NumberCase{" Y", 0.0f},
                                           NumberCase{"30", 30.0f}, NumberCase{"-2.5", -2.5f},
                                           NumberCase{"1:30", 90.0f},
                                           NumberCase{"1:30:15", 5415.0f},
                                           NumberCase{"bb.lut", 0.0f}, NumberCase{"", 0.0f},
                                           NumberCase{"YES", 0.0f}));

// ---- End of file, positions and raw records ----------------------------------------

TEST_F(CfgStoreTest, EndOfFileStaysEndOfFileAndRereadTakesTheRecordBefore) {
    open();
    ASSERT_EQ(write({"a", "b"}), 0);
    close();
    open("OLD");
    std::array<FixedText<80>, 2> texts;
    StatusCode status = -99;
    CFG_READ_RECORD(2, std::span(texts), {}, status);
    ASSERT_EQ(status, 0);
    texts[0].set("kept");
    // The file has one record, so this read and the next both meet the end; neither changes the
    // texts.
    CFG_READ_RECORD(2, std::span(texts), {}, status);
    EXPECT_EQ(status, -1);
    CFG_READ_RECORD(2, std::span(texts), {}, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(texts[0].str(), "kept");
    // Failed reads do not move the position, so after two of them one step back still reaches the
    // last whole record.
    CFG_REREAD_RECORD(2, std::span(texts), {}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(texts[0].str(), "a");
}

TEST_F(CfgStoreTest, AShortLastRecordIsAnEndOfFile) {
    open();
    ASSERT_EQ(write({"whole"}), 0);
    close();
    std::string b = bytes();
    // The 1000 bytes hold the count and the whole first field, yet the read must report the end: a
    // record counts when its full length is there.
    dir.write("store._sc", b + b.substr(0, 1000));  // a second record cut short
    open("OLD");
    std::array<FixedText<80>, 1> texts;
    StatusCode status = -99;
    CFG_READ_RECORD(1, std::span(texts), {}, status);
    EXPECT_EQ(status, 0);
    CFG_READ_RECORD(1, std::span(texts), {}, status);
    EXPECT_EQ(status, -1);
}

TEST_F(CfgStoreTest, RawRecordsFollowTextRecordsWithoutCount) {
    std::vector<char> table(2 * testing::kRecord);
    // 7 and 256 share no factor, so the table holds all 256 byte values, NUL and line ends among
    // them; raw blocks must pass them unchanged.
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<char>(i * 7);
    open();
    ASSERT_EQ(write({"head"}), 0);
    StatusCode status = -99;
    // Raw blocks use the same position as text records: these two become records 1 and 2, and
    // "tail" follows as record 3.
    CFG_WRITE_BLOCKS(table, 2, status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(write({"tail"}), 0);
    close();
    const std::string b = bytes();
    ASSERT_EQ(b.size(), 4 * testing::kRecord);
    EXPECT_EQ(b.substr(testing::kRecord, table.size()), std::string(table.begin(), table.end()));
    EXPECT_EQ(record_text(b, 3, 1), "tail");

    open("OLD");
    std::array<FixedText<80>, 1> texts;
    // Reading "head" brings the position to the first raw block; CFG_READ_BLOCKS starts from
    // wherever the last call left off.
    CFG_READ_RECORD(1, std::span(texts), {}, status);
    std::vector<char> read(table.size());
    CFG_READ_BLOCKS(read, 2, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read, table);
    CFG_READ_RECORD(1, std::span(texts), {}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(texts[0].str(), "tail");
    CFG_READ_BLOCKS(read, 1, status);
    EXPECT_EQ(status, -1);
    // Three blocks need 12288 bytes and the buffer has 8192. The position is at the end of the
    // file, so 87 instead of -1 shows that the size is checked first.
    CFG_READ_BLOCKS(read, 3, status);  // more than the buffer holds
    EXPECT_EQ(status, 87);
}

TEST_F(CfgStoreTest, TheTailOfARecordIsNotRead) {
    open();
    ASSERT_EQ(write({"one", "two"}), 0);
    close();
    std::string b = bytes();
    // Overwrites everything after the second field, from byte 2 + 2 * 80 = 162 on; a reader may
    // rely on no more than the count and the counted fields.
    for (std::size_t i = 2 + 2 * 80; i < testing::kRecord; ++i) b[i] = static_cast<char>(i);
    dir.write("store._sc", b);
    open("OLD");
    std::array<FixedText<80>, 2> texts;
    std::array<float, 2> numbers{};
    StatusCode status = -99;
    CFG_READ_RECORD(2, std::span(texts), numbers, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(texts[1].str(), "two");
}

// ---- Open state ---------------------------------------------------------------------

TEST_F(CfgStoreTest, WithoutAnOpenFileTextRecordsDoNothingAndReportSuccess) {
    std::array<FixedText<80>, 1> texts;
    texts[0].set("kept");
    std::array<float, 1> numbers{5.0f};
    StatusCode status = -99;
    // No open() comes before this, so the calls take the path without a file: status 0, and the
    // caller's texts and numbers stay as they are.
    CFG_WRITE_RECORD(1, std::span(texts), status);
    EXPECT_EQ(status, 0);
    CFG_READ_RECORD(1, std::span(texts), numbers, status);
    EXPECT_EQ(status, 0);
    CFG_REREAD_RECORD(1, std::span(texts), numbers, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(texts[0].str(), "kept");
    EXPECT_EQ(numbers[0], 5.0f);

    FixedText<256> name("untouched");
    // Unlike the text records, the inquiry does tell that nothing is open, and leaves the name
    // alone.
    CFG_INQUIRE(name.span(), status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(name.str(), "untouched");

    // Raw transfers report the missing file.
    std::vector<char> raw(testing::kRecord);
    CFG_WRITE_BLOCKS(raw, 1, status);
    EXPECT_EQ(status, 6);
    CFG_READ_BLOCKS(raw, 1, status);
    EXPECT_EQ(status, 6);
    EXPECT_FALSE(dir.exists("store._sc"));
}

TEST_F(CfgStoreTest, OneFileAtATime) {
    open();
    StatusCode status = -99;
    // A second open reports success but is ignored: no file is made, and the first one stays
    // current for the inquiry and the write below.
    CFG_OPEN(spec("other._sc"), " ", "UNKNOWN", status);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(dir.exists("other._sc"));
    FixedText<256> name;
    CFG_INQUIRE(name.span(), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(name.str(), file());
    // Changes what CFG_INQUIRE shows and not where records go; the write below still lands in
    // store._sc.
    cfg_store_set_name("shown instead");
    CFG_INQUIRE(name.span(), status);
    EXPECT_EQ(name.str(), "shown instead");
    ASSERT_EQ(write({"into the first"}), 0);
    close();
    EXPECT_EQ(record_text(bytes(), 0, 1), "into the first");
    CFG_CLOSE(status);
    EXPECT_EQ(status, 0);  // nothing open
}

TEST_F(CfgStoreTest, AFailedOpenLeavesNoFileOpen) {
    StatusCode status = -99;
    // "OLD" needs a file that exists, so this open fails with 2.
    CFG_OPEN(spec("missing._sc"), " ", "OLD", status);
    EXPECT_EQ(status, 2);
    FixedText<256> name;
    CFG_INQUIRE(name.span(), status);
    EXPECT_EQ(status, -1);
    // The next open is not ignored.
    open();
    // Had the failed open counted as an open file, the open above would have been ignored and this
    // name would be wrong.
    CFG_INQUIRE(name.span(), status);
    EXPECT_EQ(name.str(), file());
}

TEST_F(CfgStoreTest, ReopeningStartsAtTheFirstRecord) {
    open();
    ASSERT_EQ(write({"first"}), 0);
    ASSERT_EQ(write({"second"}), 0);
    close();
    // "UPDATE" keeps what the file holds and starts at record 0, so one write replaces "first" and
    // leaves "second" in place.
    open("UPDATE");
    ASSERT_EQ(write({"again"}), 0);
    close();
    const std::string b = bytes();
    EXPECT_EQ(record_text(b, 0, 1), "again");
    EXPECT_EQ(record_text(b, 1, 1), "second");
}

}  // namespace
}  // namespace drav
