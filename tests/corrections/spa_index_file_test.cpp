// The spot index file and the table listings: reading, writing, and the
// round trip.
#include "corrections/spa_index_file.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "corrections/spa_lib.h"
#include "support/err.h"
#include "support/iopen.h"
#include "support/rdf.h"
#include "support/recio.h"
#include "support/test_files.h"
#include "plate_frames.h"

namespace drav {
namespace {

using Spots = std::array<float, kSpaSpotCount>;

using test::at;

// Puts a bare code into the status form that the reader and writer return, so the tests can
// compare whole statuses.
StatusCode spa(int code) { return ERR_STATUS(code, kFacSpa); }

// Holds the outputs of one read. The status starts at -5, so a read that never set it could not
// pass for success, and the spots start at 0, so a hole without a record shows 0.
struct ReadResult {
    StatusCode status = -5;
    float version = 0.0F;
    FixedText<16> detector;
    Spots x{}, y{}, i{};
    float distance = 0.0F;
    FixedText<80> flood;
};

// Clears the shared correction, rdf and unit state on both sides of a test. The table size
// outlives a single call, and tests such as IndexFileLayout count on 512 without setting it.
class SpaIndexFile : public ::testing::Test {
protected:
    void SetUp() override {
        spa_tables_reset();
        rdf_reset();
        iopen_reset();
    }
    void TearDown() override {
        spa_tables_reset();
        rdf_reset();
        iopen_reset();
    }

    // Reuses one file name, so a test may call this repeatedly. Each call returns a new result,
    // and spots from an earlier text cannot show up in a later one.
    ReadResult read_text(const std::string& text) {
        dir_.write("spots._ix", text);
        return read_file(dir_ / "spots._ix");
    }
    ReadResult read_file(const std::string& spec) {
        ReadResult r;
        SPA_READ_INDEX_FILE(spec, "", r.version, r.detector, r.x, r.y, r.i, r.distance, r.flood,
                            r.status);
        return r;
    }

    // Write through a fresh unit on name; the file's text.
    std::string write(const std::string& detector, const std::string& title, const Spots& mx,
                      const Spots& my, const Spots& value, float threshold,
                      const std::vector<float>& lx, const std::vector<float>& ly, std::int32_t n,
                      bool filter, StatusCode& status) {
        StatusCode iostat = 0;
        // The name stays the same across calls within a test. Loops that write several times
        // therefore need a NEW open to succeed on an existing file and to start it empty, or their
        // record counts would add up.
        const std::int32_t unit =
            IOPEN(dir_ / "out.txt", "", "NEW", "SEQUENTIAL", "FORMATTED", 132, 0, iostat);
        EXPECT_EQ(iostat, 0);
        SPA_WRITE_TABLE_FILE(unit, detector, title, "flood._fl  ", "none", 12.0F, 24.6F, mx, my,
                             value, threshold, lx, ly, n, filter, status);
        // The close has its own status so that it cannot overwrite the writer's, and it comes
        // before the read so that the text is complete.
        StatusCode close = 0;
        IOPEN_CLOSE(unit, close);
        return dir_.read("out.txt");
    }

    testing::TempDir dir_;
};

const std::string kHead = "!INDEX of plate\n!DISTANCE(cm)=12.0\n";

// ---- Reading --------------------------------------------------------------------------------

TEST_F(SpaIndexFile, FirstLineMustBeginWithIndex) {
    // Case does not matter and "Indexing" passes because only the start of the line counts, but a
    // blank before the mark is refused. The last case ends in code 7, the missing distance, which
    // shows that its first line was accepted.
    const struct {
        const char* what;
        std::string text;
        StatusCode status;
    } cases[] = {
        {"lower case", "!index of plate\n!DISTANCE(cm)=12\n", 0},
        {"index file title", "!Indexing of plate._br\n!DISTANCE(cm)=12\n", 0},
        {"listing", "!Spatial calibration -> raw for plate\n!DISTANCE(cm)=12\n", spa(1)},
        {"leading blank", " !INDEX\n!DISTANCE(cm)=12\n", spa(1)},
        {"empty file", "", spa(1)},
        {"one line without a line end", "!INDEX", spa(7)},
    };
    for (const auto& c : cases) EXPECT_EQ(read_text(c.text).status, c.status) << c.what;
}

TEST_F(SpaIndexFile, VersionsNumberTheHolesDifferently) {
    const struct {
        const char* what;
        std::string version_line;
        std::string indexes;
        StatusCode status;
        float version;
    } cases[] = {
        {"version 3", "", "13 13", 0, 3.0F},
        {"version 4", "!VERSION 4\n", "26 26", 0, 4.0F},
        {"version 6", "!VERSION 6\n", "32 32", 0, 6.0F},
        {"version 6, lower case", "!version 6\n", "32 32", 0, 6.0F},
    };
    // The same hole is 13 in version 3, 26 in version 4 and 32 in version 6, so the offsets to the
    // 63 x 63 grid are 19, 6 and 0. All three records must land on hole (32, 32).
    for (const auto& c : cases) {
        const ReadResult r =
            read_text(kHead + c.version_line + "100.0 411.0 7.5 " + c.indexes + "\n");
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.version, c.version) << c.what;
        EXPECT_EQ(r.x[at(32, 32)], 100.0F) << c.what;
        EXPECT_EQ(r.y[at(32, 32)], 100.0F) << c.what;  // 511 - 411
        EXPECT_EQ(r.i[at(32, 32)], 7.5F) << c.what;
    }
    // Version 6 indexes outside 1..63; the records before are kept.
    for (const char* bad : {"0 32", "32 64", "-2147483648 1"}) {
        // The last pair starts with the smallest 32-bit integer: subtracting 1 from it before the
        // range test would overflow.
        const ReadResult r = read_text(kHead + "!VERSION 6\n1 2 3 1 1\n4 5 6 " + bad + "\n");
        EXPECT_EQ(r.status, spa(2)) << bad;
        EXPECT_EQ(r.x[at(1, 1)], 1.0F) << bad;
    }
    // Version 5 (mosaic tables) is refused.
    EXPECT_EQ(read_text(kHead + "!VERSION 5\n1 2 3 13 13\n").status, spa(12));
}

TEST_F(SpaIndexFile, FrameSizeTurnsTheRecordsThatFollowIt) {
    // The file counts y from the other edge, so a record is turned with size - 1 - y: here 1023 -
    // 1000 = 23.
    ReadResult r = read_text(kHead + "!VERSION 6\n!FRAMESIZE= 1024\n5 1000.0 9 32 32\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.y[at(32, 32)], 23.0F);
    EXPECT_EQ(SPA_TABLE_SIZE(), 1024);
    // After the records: they were turned with 512.
    r = read_text(kHead + "!VERSION 6\n5 1000.0 9 32 32\n!FRAMESIZE=1024\n");
    EXPECT_EQ(r.status, 0);
    // 511 - 1000 = -489. The position is stored although it lies off the frame; the later size
    // line does not turn it again, it only sets the final table size.
    EXPECT_EQ(r.y[at(32, 32)], -489.0F);
    EXPECT_EQ(SPA_TABLE_SIZE(), 1024);
    // "!@!P" ends the records; the size stays that of the file.
    r = read_text(kHead + "!VERSION 6\n!FRAMESIZE=2048\n1 1 1 32 32\n!@!P\n9 9 9 33 33\nrubbish\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.x[at(32, 32)], 1.0F);
    EXPECT_EQ(r.x[at(33, 33)], 0.0F);
    EXPECT_EQ(SPA_TABLE_SIZE(), 2048);
}

TEST_F(SpaIndexFile, DistanceFloodAndDetector) {
    // Without a distance the file is read completely.
    ReadResult r = read_text("!INDEX\n!VERSION 6\n1 2 3 32 32\n4 5 6 33 32\n");
    EXPECT_EQ(r.status, spa(7));
    EXPECT_EQ(r.distance, 12.0F);
    EXPECT_EQ(r.x[at(33, 32)], 4.0F);
    r = read_text("!INDEX\n!DISTANCE(cm)=-3\n");
    EXPECT_EQ(r.status, spa(7));
    EXPECT_EQ(r.distance, 12.0F);

    // The detector line counts only in version 6. Version 3 gives QUELTAR and version 4 gives CCD
    // whatever the line says, and CCD is also the version 6 default. Of the twenty letters in the
    // last case, the first sixteen fit the field.
    const struct {
        const char* what;
        std::string lines;
        const char* detector;
    } cases[] = {
        {"version 6 with a ZOLT line", "!VERSION 6\n!DETTYPE=ZOLT\n", "ZOLT"},
        {"version 6 without", "!VERSION 6\n", "CCD"},
        {"version 4", "!VERSION 4\n!DETTYPE=ZOLT\n", "CCD"},
        {"version 3 whatever it says", "!DETTYPE=ZOLT\n", "QUELTAR"},
        {"sixteen kept", "!VERSION 6\n!DETTYPE=ABCDEFGHIJKLMNOPQRST\n", "ABCDEFGHIJKLMNOP"},
    };
    for (const auto& c : cases) {
        r = read_text(kHead + c.lines);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.detector.str(), c.detector) << c.what;
    }
    r = read_text(kHead);
    EXPECT_EQ(r.flood.str(), "UNKNOWN");
    EXPECT_EQ(r.distance, 12.0F);
    // Unlike the first line, a later header line may follow blanks and tabs. Its keyword may be in
    // lower case, while the value keeps its backslashes and its case.
    r = read_text("!INDEX\n  \t!flood=c:\\cal\\0512._fl\n!DISTANCE(cm)= 8.5\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.flood.str(), "c:\\cal\\0512._fl");
    EXPECT_EQ(r.distance, 8.5F);
}

TEST_F(SpaIndexFile, RecordsAreFiveNumbersInAnyLayout) {
    // Blanks, tabs and commas all separate numbers, and exponents and a plus sign are accepted.
    // Empty lines and unknown remarks are skipped, as is text after the fifth number. With no size
    // line, y = 2.5 becomes 511 - 2.5 = 508.5.
    const ReadResult r = read_text(kHead +
                                   "!VERSION 6\n"
                                   "\t  1.5, 2.5 ,3.5  32  32\n"
                                   "\n"
                                   "!any remark\n"
                                   "  1e2 5 0.25 33 32 trailing words\n"
                                   "7 8 9 +34 32");  // the last line without a line end
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.x[at(32, 32)], 1.5F);
    EXPECT_EQ(r.y[at(32, 32)], 508.5F);
    EXPECT_EQ(r.i[at(32, 32)], 3.5F);
    EXPECT_EQ(r.x[at(33, 32)], 100.0F);
    EXPECT_EQ(r.x[at(34, 32)], 7.0F);
}

TEST_F(SpaIndexFile, UnreadableNumbersAreRefused) {
    const StatusCode conversion = ERR_IOSTAT(kIoInputConversion);
    // 1e39 is beyond the float range and 99999999999 beyond 32 bits, so both fail although they
    // are well-formed numbers. The distance case fails even though the head has already given a
    // valid one.
    const struct {
        const char* what;
        std::string lines;
    } cases[] = {
        {"four numbers", "1.0 2.0 3.0 32\n"},
        {"a word", "1.0 abc 3.0 32 32\n"},
        {"not finite", "1e39 2 3 32 32\n"},
        {"index with a point", "1 2 3 32.0 32\n"},
        {"index too large", "1 2 3 99999999999 32\n"},
        {"frame size not a number", "!FRAMESIZE=abc\n"},
        {"frame size blank", "!FRAMESIZE=\n"},
        {"frame size 0", "!FRAMESIZE=0\n"},
        {"frame size 5000", "!FRAMESIZE=5000\n"},
        {"distance not a number", "!DISTANCE(cm)=twelve\n"},
    };
    for (const auto& c : cases) {
        // Set again for each case to a size that differs from the default 512, so a failed read
        // that changed it would be noticed.
        SPA_SET_TABLE_SIZE(2048);
        const ReadResult r = read_text(kHead + "!VERSION 6\n1 1 1 1 1\n" + c.lines + "5 5 5 2 2\n");
        EXPECT_EQ(r.status, conversion) << c.what;
        EXPECT_EQ(err_status_words(r.status), "line 5 unreadable") << c.what;
        EXPECT_EQ(r.x[at(1, 1)], 1.0F) << c.what;  // kept
        EXPECT_EQ(r.x[at(2, 2)], 0.0F) << c.what;  // reading ended
        EXPECT_EQ(SPA_TABLE_SIZE(), 2048) << c.what;
    }
}

TEST_F(SpaIndexFile, FailedReadKeepsTheTableSize) {
    // The size is taken over only by a read that succeeds. The three failures below, at the open,
    // at the first line and at the missing distance, must each leave 1024 in place.
    SPA_SET_TABLE_SIZE(1024);
    ReadResult r = read_file(dir_ / "missing._ix");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.distance, 12.0F);
    EXPECT_EQ(r.flood.str(), "UNKNOWN");
    EXPECT_EQ(SPA_TABLE_SIZE(), 1024);
    r = read_text("!Spatial calibration <- raw for x\n!FRAMESIZE=2048\n");
    EXPECT_EQ(r.status, spa(1));
    EXPECT_EQ(SPA_TABLE_SIZE(), 1024);
    r = read_text("!INDEX\n!FRAMESIZE=2048\n");  // no distance
    EXPECT_EQ(r.status, spa(7));
    EXPECT_EQ(SPA_TABLE_SIZE(), 1024);
    r = read_text(kHead);  // no frame size: 512
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(SPA_TABLE_SIZE(), 512);
}

// ---- Writing --------------------------------------------------------------------------------

class SpaTableWriter : public SpaIndexFile {
protected:
    // Spots (x, y, I) at hole (i, j), mirrored into the line arrays of the
    // index form.
    void spot(int i, int j, float x, float y, float value) {
        // The line arrays can share this index because the index form is written with n = 63, the
        // row length that at() uses. A listing with n = 56 needs its own index.
        mx_[at(i, j)] = x;
        my_[at(i, j)] = y;
        value_[at(i, j)] = value;
        lx_[at(i, j)] = x;
        ly_[at(i, j)] = y;
    }
    // Writes the index form with threshold 5.0 and the filter on, so spots of lower value are left
    // out, and so are the untouched holes with value 0. The padded detector name checks that
    // trailing blanks are cut.
    std::string write_index(StatusCode& status) {
        return write("QUELTAR         ", "Indexing of plate._br", mx_, my_, value_, 5.0F, lx_, ly_,
                     63, true, status);
    }
    Spots mx_{}, my_{}, value_{};
    std::vector<float> lx_ = std::vector<float>(kSpaSpotCount, 0.0F);
    std::vector<float> ly_ = std::vector<float>(kSpaSpotCount, 0.0F);
};

TEST_F(SpaTableWriter, IndexFileLayout) {
    spot(32, 32, 256.0F, 255.0F, 40.0F);
    spot(33, 32, 266.5F, 255.25F, 12.5F);
    spot(31, 33, 246.0F, 265.0F, 3.0F);  // below the threshold
    StatusCode status = -5;
    const std::string text = write_index(status);
    EXPECT_EQ(status, 0);

    // The y values are turned for the file: 511 - 255 = 256 and 511 - 255.25 = 255.75. The grid
    // section first lists the two spots of row 32 with one end mark.
    std::string expected =
        "!Indexing of plate._br \n"
        "!DISTANCE(cm)=     12.00 \n"
        "!FLOOD=flood._fl \n"
        "!DARK=none \n"
        "!FRAMESIZE=  512 \n"
        "!VERSION 6 \n"
        "!DETTYPE=QUELTAR \n"
        "!HOLESPACING(pixels)= 24.600000 \n"
        "!@!A 0 .96 Indexing of plate._br \n"
        "!@!V 0 0 1 .95 \n"
        "!@!M+ \n"
        "!@!S0 \n"
        "!@!L-50,-50,550,550              \n"
        "!@!G0 \n"
        "     256.000     256.000      40.000   32   32 \n"
        "     266.500     255.750      12.500   33   32 \n"
        "!@!P \n!@!M \n!@!SD \n"
        "256.000 256.000 \n266.500 255.750 \n!@!P \n";
    // Then come the columns, each closed by an end mark even when empty. Column 31 has only its
    // mark because its spot is below the threshold.
    for (int i = 1; i <= 63; ++i) {
        if (i == 32) expected += "256.000 256.000 \n";
        if (i == 33) expected += "266.500 255.750 \n";
        expected += "!@!P \n";
    }
    expected += "!@!P \n!@!MX \n!@!S0 \n256.000 256.000 \n266.500 255.750 \n";
    EXPECT_EQ(text, expected);
}

TEST_F(SpaTableWriter, GridLinesOnlyForNarrowIndexes) {
    // The limit lies on the span of x indexes: 43 - 10 = 33 is too wide, while 42 - 10 = 32 still
    // gets the grid section.
    const struct {
        int first, last;  // x indexes of the spots
        bool grid;
    } cases[] = {{10, 49, false}, {10, 43, false}, {10, 42, true}, {31, 31, true}};
    for (const auto& c : cases) {
        // Without this clearing, column 49 of the first case would stay and widen the later ones.
        // The y arrays may keep old numbers, since a hole of value 0 is not written.
        mx_.fill(0.0F);
        value_.fill(0.0F);
        std::fill(lx_.begin(), lx_.end(), 0.0F);
        for (int i = c.first; i <= c.last; ++i) spot(i, 32, 10.0F * i, 200.0F, 9.0F);
        StatusCode status = -5;
        const std::string text = write_index(status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(text.find("!@!SD \n") != std::string::npos, c.grid) << c.first << "-" << c.last;
    }
    // Nothing written: the section is there.
    mx_.fill(0.0F);
    value_.fill(0.0F);
    StatusCode status = -5;
    EXPECT_NE(write_index(status).find("!@!SD \n"), std::string::npos);
}

TEST_F(SpaTableWriter, ListingsWriteEveryGridPointWithTheThreshold) {
    // Must come before the write, which takes the frame size line, the plot limits and the turning
    // of y from the table size.
    SPA_SET_TABLE_SIZE(1024);
    std::vector<float> tx(kSpaTableLength), ty(kSpaTableLength);
    for (int r = 1; r <= 56; ++r) {
        // Each point holds its own column and row as x and y, so a record with swapped or shifted
        // indexes would show in its numbers.
        for (int k = 1; k <= 56; ++k) {
            tx[static_cast<std::size_t>((r - 1) * 56 + k - 1)] = static_cast<float>(k);
            ty[static_cast<std::size_t>((r - 1) * 56 + k - 1)] = static_cast<float>(r);
        }
    }
    // This spot is not one of the grid points. It appears only in the closing section, as 512 and
    // 1023 - 511 = 512.
    spot(32, 32, 512.0F, 511.0F, 40.0F);
    StatusCode status = -5;
    const std::string text =
        write("CCD", "tables of x", mx_, my_, value_, 2.5F, tx, ty, 56, false, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text.rfind("!tables of x \n", 0), 0U);
    EXPECT_NE(text.find("\n!FRAMESIZE= 1024 \n"), std::string::npos);
    EXPECT_NE(text.find("\n!@!L-100,-100,1100,1100          \n"), std::string::npos);
    EXPECT_EQ(text.find("!@!SD"), std::string::npos);
    // Point (k, r) = (3, 2): y(file) = 1023 - 2.
    EXPECT_NE(text.find("\n       3.000    1021.000       2.500    3    2 \n"), std::string::npos);
    // Counts records by the threshold in their third field. The padding in the search text keeps
    // it from matching other numbers, and 56 x 56 points give 3136.
    std::size_t records = 0;
    for (std::size_t p = text.find("       2.500 "); p != std::string::npos;
         p = text.find("       2.500 ", p + 1))
        ++records;
    EXPECT_EQ(records, 3136U);
    EXPECT_NE(text.find("!@!MX \n!@!S0 \n512.000 512.000 \n"), std::string::npos);
}

TEST_F(SpaTableWriter, QueltarListingsOfSixtyThreeStopAtFiftySix) {
    // With this detector name, in either case, a 63 x 63 listing is cut to 56 x 56 = 3136 records;
    // another name gets the full 63 x 63 = 3969.
    for (const auto& [detector, expected] :
         {std::pair{"QUELTAR", 3136U}, std::pair{"queltar", 3136U}, std::pair{"CCD", 3969U}}) {
        StatusCode status = -5;
        const std::string text =
            write(detector, "t", mx_, my_, value_, 1.0F, lx_, ly_, 63, false, status);
        std::size_t records = 0;
        for (std::size_t p = text.find("       1.000 "); p != std::string::npos;
             p = text.find("       1.000 ", p + 1))
            ++records;
        EXPECT_EQ(records, expected) << detector;
    }
}

TEST_F(SpaTableWriter, NothingForANegativeUnitAndEveryLineForAFailingOne) {
    StatusCode status = -5;
    // A negative unit means no listing is wanted: the call sets status 0 and writes nothing. Unit
    // 42 was never opened, so there the write error comes back.
    SPA_WRITE_TABLE_FILE(-1, "QUELTAR", "t", "f", "none", 12.0F, 1.0F, mx_, my_, value_, 1.0F,
                         lx_, ly_, 63, true, status);
    EXPECT_EQ(status, 0);
    SPA_WRITE_TABLE_FILE(42, "QUELTAR", "t", "f", "none", 12.0F, 1.0F, mx_, my_, value_, 1.0F,
                         lx_, ly_, 63, true, status);
    EXPECT_EQ(status, ERR_IOSTAT(kIoUnitNotConnected));
    // Line arrays too small for n.
    SPA_WRITE_TABLE_FILE(42, "QUELTAR", "t", "f", "none", 12.0F, 1.0F, mx_, my_, value_, 1.0F,
                         std::span<const float>(lx_).first(100), ly_, 63, true, status);
    // 100 values are fewer than the 63 x 63 = 3969 needed. The length error wins over the
    // unconnected unit, so the lengths are checked before anything is written.
    EXPECT_EQ(status, spa(kSpaWrongTableLength));
}

TEST_F(SpaTableWriter, WrittenIndexReadsBack) {
    SPA_SET_TABLE_SIZE(1024);
    // The file keeps three decimals, so the exact comparisons below need positions and values that
    // fit them, both as given and after turning: 1023 - 2.75 = 1020.25. The spots include two
    // opposite corners of the hole grid.
    spot(32, 32, 512.25F, 511.5F, 40.0F);
    spot(1, 1, 3.125F, 1020.0F, 6.0F);
    spot(63, 63, 1000.5F, 2.75F, 7.5F);
    spot(40, 2, 700.0F, 600.0F, 4.0F);  // below the threshold: not written
    StatusCode status = -5;
    write_index(status);
    ASSERT_EQ(status, 0);
    // Moves the size away from 1024, so that finding 1024 after the read proves it came from the
    // file's size line.
    SPA_SET_TABLE_SIZE(512);
    const ReadResult r = read_file(dir_ / "out.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.version, 6.0F);
    EXPECT_EQ(r.detector.str(), "QUELTAR");
    EXPECT_EQ(r.distance, 12.0F);
    EXPECT_EQ(r.flood.str(), "flood._fl");
    EXPECT_EQ(SPA_TABLE_SIZE(), 1024);
    for (const auto& [i, j] : {std::pair{32, 32}, std::pair{1, 1}, std::pair{63, 63}}) {
        EXPECT_EQ(r.x[at(i, j)], mx_[at(i, j)]) << i;
        EXPECT_EQ(r.y[at(i, j)], my_[at(i, j)]) << i;
        EXPECT_EQ(r.i[at(i, j)], value_[at(i, j)]) << i;
    }
    EXPECT_EQ(r.x[at(40, 2)], 0.0F);
}

}  // namespace
}  // namespace drav
