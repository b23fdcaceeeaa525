// Record I/O on numbered units: lines, list-directed numbers, unformatted
// records, byte streams, direct records, positioning and the unit checks.
#include "support/recio.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "os/file.h"
#include "os/path.h"
#include "support/err.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace drav {
namespace {

using testing::ConsoleCapture;
using testing::TempDir;

// Exercises record I/O on numbered units: a unit is opened on a file with a status, access and
// form, read or written with the calls that suit them, and closed with or without deleting the
// file. Units are shared state, so rio_reset runs before and after each test, and a test may
// return with units still open. Results are checked both through the unit and as raw bytes on
// disk, which fixes the file layouts as well as the statuses.
class RecioTest : public ::testing::Test {
protected:
    void SetUp() override { rio_reset(); }
    void TearDown() override { rio_reset(); }

    // Puts name below the test's directory, so device names such as NUL and absolute paths have to
    // go to rio_open directly.
    int open(int unit, const std::string& name, const char* status, const char* access = "SEQUENTIAL",
             const char* form = "FORMATTED", int recl = 0) {
        return rio_open(unit, dir / name, status, access, form, recl);
    }

    // Every line of a file read through a unit, in fields of width.
    std::vector<std::string> lines(const std::string& name, std::size_t width = 10) {
        // Unit 10 is fixed, so a caller must not hold it open: a second open of a connected unit
        // is refused.
        EXPECT_EQ(open(10, name, "OLD"), 0);
        std::vector<std::string> out;
        // One field serves all lines without being refilled, since a successful read blanks what
        // the line does not cover. Any status but 0 ends the loop, so a failing read shows up as a
        // short list.
        std::string field(width, '#');
        while (rio_read_line(10, {field.data(), field.size()}) == 0) out.push_back(field);
        EXPECT_EQ(rio_close(10, false), 0);
        return out;
    }

    TempDir dir;
};

// ---- Lines -----------------------------------------------------------------------------

// A file a unit makes or deletes goes into the remembered listing of its
// directory: a look-up without regard to case finds it (or no longer
// finds it) without listing the directory again.
TEST_F(RecioTest, MadeAndDeletedFilesKeepTheListing) {
    // Gives the name as the look-up leaves it: in the spelling on disk if an entry matches,
    // unchanged if none does. The + 1 skips the separator after the directory.
    const auto found = [&](const std::string& name) {
        std::string p = dir / name;
        os_path_match_case(p);
        return p.substr(dir.path().size() + 1);
    };
    EXPECT_EQ(found("NONE"), "NONE");  // lists the directory
    // Taken after the first look-up, so one more listing of the directory would make the last
    // comparison fail.
    const std::uint64_t listed = os_dir_listings_read();
    for (const char* status : {"NEW", "UNKNOWN"}) {
        ASSERT_EQ(open(11, std::string(status) + ".txt", status), 0) << status;
        // For NEW, the request NEW.TXT comes back as NEW.txt while the file exists, and as NEW.TXT
        // once the close has deleted it.
        EXPECT_EQ(found(std::string(status) + ".TXT"), std::string(status) + ".txt") << status;
        ASSERT_EQ(rio_close(11, true), 0) << status;
        EXPECT_EQ(found(std::string(status) + ".TXT"), std::string(status) + ".TXT") << status;
    }
    EXPECT_EQ(os_dir_listings_read(), listed);
}

// A carriage return belongs to the line end only right before the line feed: "abc\r\n" gives abc,
// but "x\ry" keeps it. A last line without a line feed is still read with status 0; the end is
// reported by the call after it.
TEST_F(RecioTest, LinesAreBlankPaddedOrCut) {
    dir.write("a.txt", "abc\r\n\ndef ghi jkl mno\r\nx\ry\nlast");
    EXPECT_EQ(lines("a.txt"), (std::vector<std::string>{"abc       ", "          ", "def ghi jk",
                                                         "x\ry       ", "last      "}));
}

TEST_F(RecioTest, EndOfFileLeavesTheFieldAndRepeats) {
    dir.write("a.txt", "one\n");
    ASSERT_EQ(open(5, "a.txt", "OLD"), 0);
    std::string field(6, '#');
    EXPECT_EQ(rio_read_line(5, {field.data(), field.size()}), 0);
    EXPECT_EQ(rio_read_line(5, {field.data(), field.size()}), kIoEndOfFile);
    // The read at the end stored nothing, so the field still shows the first line, blanked to
    // width 6.
    EXPECT_EQ(field, "one   ");
    EXPECT_EQ(rio_read_line(5, {field.data(), field.size()}), kIoEndOfFile);
    EXPECT_EQ(ERR_IOSTAT(kIoEndOfFile), 599);
}

// Lines go out as given: trailing blanks stay, an empty line becomes a lone line feed, and no
// carriage return is added.
TEST_F(RecioTest, WrittenLinesReadBack) {
    ASSERT_EQ(open(7, "w.txt", "NEW"), 0);
    EXPECT_EQ(rio_write_line(7, "first"), 0);
    EXPECT_EQ(rio_write_line(7, "second  "), 0);
    EXPECT_EQ(rio_write_line(7, ""), 0);
    EXPECT_EQ(rio_close(7, false), 0);
    EXPECT_EQ(dir.read("w.txt"), "first\nsecond  \n\n");
}

// A sequential write makes the written record the last one.
TEST_F(RecioTest, SequentialWriteEndsTheFile) {
    dir.write("s.txt", "1\n2\n3\n");
    ASSERT_EQ(open(8, "s.txt", "OLD"), 0);
    std::string field(4, ' ');
    ASSERT_EQ(rio_read_line(8, {field.data(), field.size()}), 0);
    EXPECT_EQ(rio_write_line(8, "new"), 0);
    EXPECT_EQ(rio_write_line(8, "more"), 0);
    EXPECT_EQ(rio_close(8, false), 0);
    EXPECT_EQ(dir.read("s.txt"), "1\nnew\nmore\n");
}

TEST_F(RecioTest, AppendAddsAfterTheEnd) {
    dir.write("log.txt", "old\n");
    // With UNKNOWN an existing file keeps its content, and APPEND starts behind it. The record
    // length 132 puts no limit on a sequential line.
    ASSERT_EQ(open(9, "log.txt", "UNKNOWN", "APPEND", "FORMATTED", 132), 0);
    EXPECT_EQ(rio_write_line(9, std::string(200, 'x')), 0);  // never cut
    EXPECT_EQ(rio_close(9, false), 0);
    EXPECT_EQ(dir.read("log.txt"), "old\n" + std::string(200, 'x') + "\n");
}

TEST_F(RecioTest, TruncateEndsTheFileAtThePositionAndFlushes) {
    dir.write("t.txt", "1\n2\n3\n");
    ASSERT_EQ(open(11, "t.txt", "OLD"), 0);
    std::string field(4, ' ');
    ASSERT_EQ(rio_read_line(11, {field.data(), field.size()}), 0);
    // Cuts at byte 2, behind the one line read. The later truncate comes after a write, when the
    // position is the end already, so it removes nothing and serves to bring z to disk.
    EXPECT_EQ(rio_truncate(11), 0);
    EXPECT_EQ(dir.read("t.txt"), "1\n");
    EXPECT_EQ(rio_write_line(11, "z"), 0);
    EXPECT_EQ(rio_truncate(11), 0);
    EXPECT_EQ(dir.read("t.txt"), "1\nz\n");  // on disk while the unit is open
    EXPECT_EQ(rio_close(11, false), 0);
}

TEST_F(RecioTest, RewindReadsAgain) {
    dir.write("r.txt", "a\nb\n");
    ASSERT_EQ(open(12, "r.txt", "OLD"), 0);
    std::string field(1, ' ');
    ASSERT_EQ(rio_read_line(12, {field.data(), 1}), 0);
    ASSERT_EQ(rio_read_line(12, {field.data(), 1}), 0);
    EXPECT_EQ(field, "b");
    // Both lines have been read, so without the move back to the start the next read would meet
    // the end of the file.
    EXPECT_EQ(rio_rewind(12), 0);
    ASSERT_EQ(rio_read_line(12, {field.data(), 1}), 0);
    EXPECT_EQ(field, "a");
}

// ---- List-directed numbers --------------------------------------------------------------

TEST_F(RecioTest, ListDirectedReals) {
    // values holds the three variables as they stand after the read, with -9 for one that was not
    // stored.
    struct Case {
        const char* text;
        int iostat;
        std::vector<float> values;
    };
    // Blanks, tabs, commas and line ends separate values, and a read goes on over as many lines as
    // it needs. A leading comma or two in a row give a null value, which leaves its variable
    // alone; a slash ends the read with status 0 and leaves the remaining ones alone. Values
    // stored before an error or the end of the file stay.
    const std::vector<Case> cases = {
        {"1.5, 2 3\n", 0, {1.5f, 2.0f, 3.0f}},
        {"1\n\n2\n3 4\n", 0, {1.0f, 2.0f, 3.0f}},
        {"1,,3\n", 0, {1.0f, -9.0f, 3.0f}},
        {",2\n3\n", 0, {-9.0f, 2.0f, 3.0f}},
        {"1 / 5 6\n", 0, {1.0f, -9.0f, -9.0f}},
        {"1\t2e1,-3.5E-1\n", 0, {1.0f, 20.0f, -0.35f}},
        {"1 abc 3\n", kIoInputConversion, {1.0f, -9.0f, -9.0f}},
        {"1 2\n", kIoEndOfFile, {1.0f, 2.0f, -9.0f}},
    };
    for (const auto& c : cases) {
        dir.write("n.txt", c.text);
        ASSERT_EQ(open(13, "n.txt", "OLD"), 0);
        std::vector<float> values(3, -9.0f);
        EXPECT_EQ(rio_read_reals(13, values), c.iostat) << c.text;
        for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(values[i], c.values[i]) << c.text << i;
        // Frees the unit for the next case, whose open would otherwise be refused.
        rio_close(13, false);
    }
    EXPECT_EQ(ERR_IOSTAT(kIoInputConversion), 2064);
}

TEST_F(RecioTest, ListDirectedInts) {
    dir.write("i.txt", "12 -7 +3\n2147483647 -2147483648\n2147483648\n1.5\n");
    ASSERT_EQ(open(14, "i.txt", "OLD"), 0);
    std::vector<std::int32_t> v(3, 0);
    EXPECT_EQ(rio_read_ints(14, v), 0);
    EXPECT_EQ(v, (std::vector<std::int32_t>{12, -7, 3}));
    std::vector<std::int32_t> w(2, 0);
    // Both ends of the 32-bit range are accepted; 2147483648, one beyond, must give an error and
    // not wrap to a negative number.
    EXPECT_EQ(rio_read_ints(14, w), 0);
    EXPECT_EQ(w, (std::vector<std::int32_t>{INT32_MAX, INT32_MIN}));
    std::vector<std::int32_t> one(1, 5);
    EXPECT_EQ(rio_read_ints(14, one), kIoInputConversion);  // out of range
    EXPECT_EQ(rio_read_ints(14, one), kIoInputConversion);  // not an integer
    // Neither failed read stored anything, so the 5 from before is still there.
    EXPECT_EQ(one[0], 5);
}

// ---- Unformatted records and byte streams ---------------------------------------------

TEST_F(RecioTest, UnformattedRecords) {
    ASSERT_EQ(open(15, "u.bin", "NEW", "SEQUENTIAL", "UNFORMATTED"), 0);
    EXPECT_EQ(rio_write_record(15, std::string_view("abcd")), 0);
    EXPECT_EQ(rio_write_record(15, std::string_view("")), 0);
    EXPECT_EQ(rio_write_record(15, std::string_view("xyz")), 0);
    ASSERT_EQ(rio_close(15, false), 0);
    // Each record stands between two copies of its length, four bytes each with the lowest first:
    // abcd takes 4 + 4 + 4 = 12 bytes, the empty record 8 and xyz 11, together 31. The length is
    // spelled out because the literal is full of NUL bytes.
    EXPECT_EQ(dir.read("u.bin"), std::string("\4\0\0\0abcd\4\0\0\0\0\0\0\0\0\0\0\0\3\0\0\0xyz\3\0\0\0", 31));

    ASSERT_EQ(open(15, "u.bin", "OLD", "SEQUENTIAL", "UNFORMATTED"), 0);
    std::string buf(2, '#');
    std::size_t length = 0;
    EXPECT_EQ(rio_read_record(15, {buf.data(), buf.size()}, length), 0);  // the rest skipped
    EXPECT_EQ(buf, "ab");
    // The length reported is that of the record, not of the two bytes that fitted.
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(rio_read_record(15, {buf.data(), 0}, length), 0);
    EXPECT_EQ(length, 0u);
    std::string big(5, '#');
    // Asking for more than the record holds is an error, but its three bytes are stored and the
    // record is passed, so the next call finds the end of the file.
    EXPECT_EQ(rio_read_record(15, {big.data(), big.size()}, length), kIoInputTooLong);
    EXPECT_EQ(big, "xyz##");
    EXPECT_EQ(rio_read_record(15, {big.data(), big.size()}, length), kIoEndOfFile);
}

TEST_F(RecioTest, BrokenRecordFramingIsAnError) {
    // The first file announces 0x7fffffff bytes and holds two, the second says 2 in front and 3
    // behind, and the third stops after two of the marker's four bytes, which must not pass for a
    // normal end of file. The first literal is split because "ab" would otherwise be taken into
    // the hex escape before it.
    const std::vector<std::string> files = {
        std::string("\xff\xff\xff\x7f" "ab", 6),   // count beyond the file
        std::string("\2\0\0\0ab\3\0\0\0", 10),      // trailer differs
        std::string("\2\0", 2),                     // cut marker
    };
    for (const auto& bytes : files) {
        dir.write("bad.bin", bytes);
        ASSERT_EQ(open(16, "bad.bin", "OLD", "SEQUENTIAL", "UNFORMATTED"), 0);
        std::string buf(4, '#');
        std::size_t length = 0;
        EXPECT_EQ(rio_read_record(16, {buf.data(), buf.size()}, length), kIoBadRecordLength);
        rio_close(16, false);
    }
}

// Reads and writes share one position and add no framing: bytes 0 to 3 are read, ab replaces bytes
// 4 and 5, and the next read gets 6 to 9. A formatted sequential write would have ended the file
// after ab.
TEST_F(RecioTest, ByteStream) {
    dir.write("b.bin", "0123456789");
    ASSERT_EQ(open(17, "b.bin", "OLD", "SEQUENTIAL", "BINARY"), 0);
    std::string buf(4, '#');
    EXPECT_EQ(rio_read_bytes(17, {buf.data(), buf.size()}), 0);
    EXPECT_EQ(buf, "0123");
    EXPECT_EQ(rio_write_bytes(17, std::string_view("ab")), 0);  // in place, not cut
    EXPECT_EQ(rio_read_bytes(17, {buf.data(), buf.size()}), 0);
    EXPECT_EQ(buf, "6789");
    EXPECT_EQ(rio_read_bytes(17, {buf.data(), buf.size()}), kIoEndOfFile);
    ASSERT_EQ(rio_close(17, false), 0);
    EXPECT_EQ(dir.read("b.bin"), "0123ab6789");
}

// ---- Direct records -------------------------------------------------------------------

TEST_F(RecioTest, DirectRecords) {
    // Records count from 1, and record n starts at byte (n - 1) * 4. Writing record 3 straight
    // after record 1 therefore goes to byte 8 and leaves a gap.
    ASSERT_EQ(open(18, "d.bin", "NEW", "DIRECT", "UNFORMATTED", 4), 0);
    EXPECT_EQ(rio_write_direct(18, 1, std::string_view("abcd")), 0);
    EXPECT_EQ(rio_write_direct(18, 3, std::string_view("xy")), 0);
    EXPECT_EQ(rio_write_direct(18, 0, std::string_view("xy")), kIoRecordOutOfRange);
    EXPECT_EQ(rio_write_direct(18, 1, std::string_view("abcde")), kIoOutputOverflow);
    std::string buf(4, '#');
    // Record 2 was never written but lies inside the file, so it reads as NUL bytes. Record 4 lies
    // behind the end and does not exist.
    EXPECT_EQ(rio_read_direct(18, 2, {buf.data(), buf.size()}), 0);
    EXPECT_EQ(buf, std::string(4, '\0'));
    EXPECT_EQ(rio_read_direct(18, 3, {buf.data(), 2}), 0);
    EXPECT_EQ(buf.substr(0, 2), "xy");
    EXPECT_EQ(rio_read_direct(18, 4, {buf.data(), buf.size()}), kIoNonExistentRecord);
    EXPECT_EQ(rio_read_direct(18, -1, {buf.data(), buf.size()}), kIoRecordOutOfRange);
    std::string big(5, '#');
    // A buffer shorter than the record is fine, as with record 3 above, but a longer one is
    // refused.
    EXPECT_EQ(rio_read_direct(18, 1, {big.data(), big.size()}), kIoInputTooLong);
    ASSERT_EQ(rio_close(18, false), 0);
    // The short record xy is filled up with NUL bytes, and the refused write of abcde has left
    // record 1 as it was.
    EXPECT_EQ(dir.read("d.bin"), std::string("abcd\0\0\0\0xy\0\0", 12));

    ASSERT_EQ(open(19, "f.txt", "NEW", "DIRECT", "FORMATTED", 3), 0);
    EXPECT_EQ(rio_write_direct(19, 2, std::string_view("a")), 0);
    ASSERT_EQ(rio_close(19, false), 0);
    // In a formatted unit a short record is filled up with blanks. Record 1 was skipped, not
    // written, so it holds NUL bytes even here.
    EXPECT_EQ(dir.read("f.txt"), std::string("\0\0\0a  ", 6));
}

TEST_F(RecioTest, PartialLastRecordDoesNotExist) {
    dir.write("p.bin", "abcdef");
    // Six bytes make one whole record of 4 and half of another. Record 2 counts as missing even
    // though the single byte asked for is in the file.
    ASSERT_EQ(open(20, "p.bin", "OLD", "DIRECT", "BINARY", 4), 0);
    std::string buf(1, '#');
    EXPECT_EQ(rio_read_direct(20, 2, {buf.data(), buf.size()}), kIoNonExistentRecord);
}

// ---- Opening, units and misuse ----------------------------------------------------------

TEST_F(RecioTest, OpenStatuses) {
    EXPECT_EQ(open(21, "missing.txt", "OLD"), kIoFileNotFound);
    // UNKNOWN creates a missing file but not a missing directory, and the status is the same as
    // for a missing file.
    EXPECT_EQ(open(21, "nodir/x.txt", "UNKNOWN"), kIoFileNotFound);
    // A failed open must leave the unit unconnected, as the opens that follow use the same number.
    EXPECT_FALSE(rio_is_open(21));

    dir.write("e.txt", "keep\n");
    EXPECT_EQ(open(21, "e.txt", "NEW"), kIoCannotOverwrite);
    EXPECT_EQ(dir.read("e.txt"), "keep\n");

    // Status words are accepted in lower case too.
    EXPECT_EQ(open(21, "u.txt", "unknown"), 0);  // created
    EXPECT_TRUE(dir.exists("u.txt"));
    // A connected unit is not closed implicitly, not even to open the same file again.
    EXPECT_EQ(open(21, "u.txt", "OLD"), kIoUnitAlreadyOpen);
    EXPECT_EQ(rio_close(21, false), 0);

    dir.mkdir("sub");
    EXPECT_EQ(open(21, "sub", "OLD"), kIoPermissionDenied);
    EXPECT_EQ(rio_open(21, "Q:\\x", "UNKNOWN", "", "", 0), kIoFileNameError);
}

TEST_F(RecioTest, KeywordValues) {
    EXPECT_EQ(open(22, "k.txt", "SCRATCH"), kIoKeywordValue);
    EXPECT_EQ(open(22, "k.txt", "UNKNOWN", "KEYED"), kIoKeywordValue);
    EXPECT_EQ(open(22, "k.txt", "UNKNOWN", "SEQUENTIAL", "TEXT"), kIoKeywordValue);
    EXPECT_EQ(open(22, "k.txt", "UNKNOWN", "DIRECT", "UNFORMATTED", 0), kIoKeywordValue);
    // The keywords are checked before the file is touched: none of the four refused opens has
    // created it, though three of them asked for UNKNOWN.
    EXPECT_FALSE(dir.exists("k.txt"));
    EXPECT_EQ(open(22, "k.txt", "  ", "  ", "  "), 0);  // UNKNOWN, SEQUENTIAL, FORMATTED
    RioInquiry info;
    EXPECT_EQ(rio_inquire(22, info), 0);
    EXPECT_TRUE(info.opened);
    EXPECT_EQ(info.access, "SEQUENTIAL");
    EXPECT_EQ(info.form, "FORMATTED");
    EXPECT_EQ(info.path, dir / "k.txt");
}

TEST_F(RecioTest, InquireReportsAppendAsSequential) {
    ASSERT_EQ(open(23, "a.txt", "UNKNOWN", "APPEND", "FORMATTED", 132), 0);
    // An empty form depends on the access: it becomes UNFORMATTED for DIRECT, while blank values
    // in KeywordValues gave a sequential FORMATTED unit.
    ASSERT_EQ(open(24, "d.bin", "UNKNOWN", "DIRECT", "", 4), 0);
    RioInquiry info;
    rio_inquire(23, info);
    EXPECT_EQ(info.access, "SEQUENTIAL");
    rio_inquire(24, info);
    EXPECT_EQ(info.access, "DIRECT");
    EXPECT_EQ(info.form, "UNFORMATTED");
    // info still holds the answers for unit 24, so the checks below show that an unconnected unit
    // overwrites them.
    rio_inquire(25, info);
    EXPECT_FALSE(info.opened);
    EXPECT_EQ(info.access, "UNDEFINED");
    EXPECT_EQ(rio_inquire(0, info), kIoInvalidUnit);
}

TEST_F(RecioTest, UnitChecks) {
    std::string field(4, ' ');
    // With a number out of range even a close fails, whereas a valid unit that is not connected
    // can be closed with status 0.
    for (int unit : {0, -1, 100}) {
        EXPECT_EQ(open(unit, "x.txt", "UNKNOWN"), kIoInvalidUnit);
        EXPECT_EQ(rio_read_line(unit, {field.data(), field.size()}), kIoInvalidUnit);
        EXPECT_EQ(rio_close(unit, false), kIoInvalidUnit);
    }
    EXPECT_EQ(rio_read_line(30, {field.data(), field.size()}), kIoUnitNotConnected);
    EXPECT_EQ(rio_write_line(30, "x"), kIoUnitNotConnected);
    EXPECT_EQ(rio_close(30, false), 0);  // closing a closed unit is allowed

    // The kinds of access do not mix: a direct unit refuses line reads and truncation, and a byte
    // stream refuses lines, direct records and framed records.
    ASSERT_EQ(open(31, "d.bin", "UNKNOWN", "DIRECT", "FORMATTED", 4), 0);
    EXPECT_EQ(rio_read_line(31, {field.data(), field.size()}), kIoMixedAccess);
    EXPECT_EQ(rio_truncate(31), kIoMixedAccess);
    ASSERT_EQ(open(32, "s.bin", "UNKNOWN", "SEQUENTIAL", "BINARY"), 0);
    EXPECT_EQ(rio_write_line(32, "x"), kIoMixedAccess);
    EXPECT_EQ(rio_write_direct(32, 1, std::string_view("x")), kIoMixedAccess);
    EXPECT_EQ(rio_write_record(32, std::string_view("x")), kIoMixedAccess);
}

TEST_F(RecioTest, CloseWithDeletion) {
    dir.write("del.txt", "x");
    // Deletion at the close also applies to a file that existed before the unit was opened.
    ASSERT_EQ(open(33, "del.txt", "OLD"), 0);
    EXPECT_EQ(rio_close(33, true), 0);
    EXPECT_FALSE(dir.exists("del.txt"));
}

// ---- Devices ------------------------------------------------------------------------------

TEST_F(RecioTest, ConsoleUnitWritesToTheConsoleSink) {
    ConsoleCapture console;
    ASSERT_EQ(rio_open(6, "CON", "UNKNOWN", "SEQUENTIAL", "FORMATTED", 0), 0);
    EXPECT_EQ(rio_write_line(6, "hello"), 0);
    EXPECT_EQ(rio_close(6, true), kIoCloseError);  // nothing to delete
    // Lines on the console end with CR LF, those in files with a line feed alone. The failed close
    // takes nothing back from the output.
    EXPECT_EQ(console.text(), "hello\r\n");
}

TEST_F(RecioTest, NullDeviceIsNotReplacedOrDeleted) {
    // A regular file that exists would be refused under NEW, and the close with deletion would
    // remove it. The stat below shows that the character device has survived both.
    ASSERT_EQ(rio_open(34, "NUL", "NEW", "SEQUENTIAL", "FORMATTED", 0), 0);
    EXPECT_EQ(rio_write_line(34, "gone"), 0);
    EXPECT_EQ(rio_close(34, true), kIoCloseError);
    struct stat st{};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A pipe, a directory or (for reading) a device is refused at the open,
// whatever the status word, and never waited on; the refusal is noted so
// that the report says the file is not a regular file.
TEST_F(RecioTest, OpensRefuseWhatIsNotARegularFile) {
    // Nobody holds the other end of this pipe, so an open that waits for a writer would hang the
    // test and not merely fail it.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    dir.mkdir("d");
    struct Case {
        std::string name;
        const char* status;
        int iostat;
    };
    // NEW on the existing pipe gives an open failure, not the cannot-overwrite status of a regular
    // file. /dev/zero is refused under OLD but accepted under UNKNOWN, and NUL is accepted even
    // under OLD.
    const Case cases[] = {
        {dir / "pipe", "OLD", kIoOpenFailure},     {dir / "pipe", "NEW", kIoOpenFailure},
        {dir / "pipe", "UNKNOWN", kIoOpenFailure}, {dir / "d", "OLD", kIoPermissionDenied},
        {dir / "d", "UNKNOWN", kIoPermissionDenied}, {"/dev/zero", "OLD", kIoOpenFailure},
        {"/dev/zero", "UNKNOWN", 0},               {"NUL", "OLD", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.status);
        (void)os_take_not_regular();
        EXPECT_EQ(rio_open(12, c.name, c.status, "SEQUENTIAL", "FORMATTED", 0), c.iostat);
        // The note is also taken once before the open, so what is seen here comes from this open
        // alone.
        EXPECT_EQ(os_take_not_regular(), c.iostat != 0);
        // Runs after a refused open as well, where closing the unconnected unit has no effect;
        // after an accepted one it frees unit 12 for the next case.
        rio_close(12, false);
    }
}

// A line that does not end within the limit (a file of one endless line)
// ends the read with its own status and names the file.
TEST_F(RecioTest, AnEndlessLineEndsTheRead) {
    // The second line is one byte over the limit and has no line feed, so the read must stop by
    // its count before it can find the end of the file.
    dir.write("long.txt", "first\n" + std::string(kIoLineByteLimit + 1, '0'));
    ASSERT_EQ(open(10, "long.txt", "OLD"), 0);
    std::string field(10, ' ');
    EXPECT_EQ(rio_read_line(10, {field.data(), field.size()}), 0);
    // Blanked first, so the detail checked below can only come from this read.
    err_set_pending_detail(" ");
    EXPECT_EQ(rio_read_line(10, {field.data(), field.size()}), kIoRecordTooLong);
    EXPECT_EQ(err_pending_detail().str(), dir / "long.txt" + ": a line longer than " +
                                              std::to_string(kIoLineByteLimit) + " bytes");
    EXPECT_EQ(rio_close(10, false), 0);
    // Exactly at the limit the line is read.
    dir.write("edge.txt", std::string(kIoLineByteLimit, '1') + "\n");
    // lines opens unit 10 itself, which is why it was closed above. The line feed does not count
    // towards the limit.
    EXPECT_EQ(lines("edge.txt"), std::vector<std::string>{std::string(10, '1')});
}

}  // namespace
}  // namespace drav
