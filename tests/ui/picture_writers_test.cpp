// The picture writers: PCL raster, TIFF, EPS and BMP files, the print command
// to a port and the packing of rows.  The files are checked with outside
// readers (tiffinfo, ImageMagick, Ghostscript); PCL with a small decoder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <map>
#include <cstdint>
#include <string>
#include <vector>

#include "os/clock.h"
#include "support/blkio.h"
#include "support/err.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "support/timeutil.h"
#include "ui/eps_bmp.h"
#include "ui/outside_tools.h"
#include "ui/pcl_decoder.h"
#include "ui/pcl_tiff.h"
#include "os/file_replace.h"

namespace drav {
namespace {

using testing::EnvGuard;
using testing::PclItem;
using testing::TempDir;

// The stream's escape sequences open with byte 27. The escape is a literal of its own, because a
// hex escape takes in every hex digit that follows it.
std::string esc(const std::string& rest) { return "\x1b" + rest; }

// Reads two bytes, low byte first. The cast to an unsigned byte comes first because a plain char
// may be signed, and a byte of 0x86 would then spread its sign over the result. The bytes 86 06
// give 0x0686 = 1670. An offset past the end makes at() throw, so a file that is too short fails
// the test instead of reading beyond the string.
std::uint32_t u16(const std::string& b, std::size_t at) {
    return static_cast<std::uint8_t>(b.at(at)) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b.at(at + 1))) << 8;
}
// Joins two 16-bit halves, low half first. The shift binds tighter than the bitwise or, so only
// the upper half is moved.
std::uint32_t u32(const std::string& b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

// The directory of a TIFF file: tag -> {type, count, value}.
struct TiffField {
    // The value is the number itself when it fits in the entry's four bytes. For a longer field,
    // such as the colour map, it is the offset of the data in the file.
    std::uint32_t type, count, value;
};
// Follows the offset at byte 4 to the first directory, reads its 16-bit entry count and files each
// entry under its tag. A second entry with the same tag would replace the first. A later directory
// is not followed. Looking up an absent tag with at() on the result throws and fails the test.
std::map<std::uint32_t, TiffField> tiff_directory(const std::string& b) {
    std::map<std::uint32_t, TiffField> fields;
    const std::size_t ifd = u32(b, 4);
    const std::uint32_t n = u16(b, ifd);
    for (std::uint32_t i = 0; i < n; ++i) {
        // An entry takes 12 bytes after the two-byte count: tag at 0, type at 2, count at 4, value
        // at 8. With the directory at 8, the entry with i = 2 starts at 8 + 2 + 24 = 34.
        const std::size_t e = ifd + 2 + 12 * i;
        const std::uint32_t type = u16(b, e + 2);
        const std::uint32_t count = u32(b, e + 4);
        // Type 3 is a 16-bit number. A single one fills only the first two of the four value
        // bytes, so just those two are read; the other types and counts use all four.
        fields[u16(b, e)] = {type, count, type == 3 && count == 1 ? u16(b, e + 8) : u32(b, e + 8)};
    }
    return fields;
}

// Gives each test a temporary directory, reset writer modules, an environment without port names
// and a clock that stands at a known time. The writers keep settings such as the width and the
// depth outside their handles, so without the resets one test's settings would reach the next. The
// tests write a file through the begin, write and end calls, then read it back as raw bytes or
// through an outside tool.
class WriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        pcl_tiff_reset();
        eps_bmp_reset();
        blk_reset();
        time_text_state_reset();
        // The tests that need a port set its name themselves. A value taken from the machine that
        // runs the tests could send output to a real device or change the result.
        for (const char* n : {"TEKO$DATE", "TEKO_DATE", "LPT1", "LPT2", "COM1", "PRINTER"})
            env.unset(n);
    }
    // Settings made by the last test are undone here too, so that tests outside this fixture in
    // the same program do not inherit them.
    void TearDown() override {
        pcl_tiff_reset();
        eps_bmp_reset();
        time_text_state_reset();
    }

    std::string path(const std::string& name) const { return dir / name; }
    // The tool runs with the temporary directory as its directory. The result carries the exit
    // code and both output streams, so a test can check for warnings as well as for failure.
    testing::ToolRun tool(const std::string& program, const std::vector<std::string>& args) {
        return testing::run_tool(program, args, dir.path());
    }
    // The pixels of a picture file as ImageMagick reads it, 8-bit RGB.
    testing::Pnm pixels_of(const std::string& name) {
        // The suffix chooses the reader: names ending in .tif go through the libtiff helper, all
        // others through the ImageMagick one. Both return the same kind of picture.
        if (name.ends_with(".tif")) return testing::read_tiff_with_libtiff(path(name), dir.path());
        return testing::read_with_imagemagick(path(name), dir.path());
    }

    TempDir dir;
    EnvGuard env;
    // This time shows up in the EPS header as 03/07/04 09:05:00. The clock also adds up the time
    // slept, which lets the port tests check the waits by slept_ms().
    VirtualClock clock{epoch_us_from_utc(CivilTime{2004, 3, 7, 9, 5, 0, 0})};
    // Must stay below the clock it is built from: members are built in the order of declaration
    // and destroyed in reverse, so it goes before the clock does.
    ScopedClock scoped_clock{clock};
};

// ---- PCL ---------------------------------------------------------------------------------

TEST_F(WriterTest, PclStreamOfATinyImage) {
    // The width has to be set before PCL_BEGIN, which already writes the resolution. Here 1023 /
    // 10.75 = 95.16, cut to 095.
    PCL_SET_WIDTH(10.75F);
    // Starts at a value that is not success, so the 0 expected below shows that PCL_BEGIN stored
    // its status.
    StatusCode status = -7;
    const FileHandle h = PCL_BEGIN(path("tiny.pcl"), 0, 1023, status);
    ASSERT_GE(h, 0);
    EXPECT_EQ(status, 0);
    // The zero between FF and 81 must survive, while the two at the end are dropped, which leaves
    // 3 of the 5 bytes. The second row is all zeros and shrinks to a single zero byte.
    const std::vector<std::uint8_t> row1 = {0xFF, 0x00, 0x81, 0x00, 0x00};
    const std::vector<std::uint8_t> row2 = {0, 0, 0};
    const std::vector<std::uint8_t> plane = {0x12, 0x34};
    PCL_WRITE_PLANE(h, plane, 2, status);
    EXPECT_EQ(status, 0);
    PCL_WRITE_ROW(h, row1, 5, status);
    EXPECT_EQ(status, 0);
    PCL_WRITE_ROW(h, row2, 3, status);
    EXPECT_EQ(status, 0);
    PCL_END(h, status);
    EXPECT_EQ(status, 0);

    // The whole stream in order: position, resolution, start of raster, one plane (V), two rows
    // (W), end of raster, form feed. The strings with a zero byte are built with an explicit
    // length, since a plain literal would end at the zero.
    const std::string expected = esc("&a320H") + esc("&a000V") + esc("*t095R") + esc("*r1A") +
                                 esc("*b002V") + "\x12\x34" + esc("*b003W") +
                                 std::string("\xFF\x00\x81", 3) + esc("*b001W") +
                                 std::string(1, '\0') + esc("*r0B") + "\f";
    EXPECT_EQ(dir.read("tiny.pcl"), expected);
}

// Trailing zero bytes are dropped, one byte at least is sent.
TEST_F(WriterTest, PclRowsDropTrailingZeros) {
    std::vector<std::uint8_t> long_row(96, 0x5A);
    // The last 10 of 96 bytes become zero, so 86 are left to send and the count is written as 086.
    std::fill(long_row.end() - 10, long_row.end(), 0);
    struct Case {
        std::vector<std::uint8_t> row;
        std::int32_t count;
        std::string value;
        // The number of data bytes expected after the command, which must agree with the count
        // written in its value text.
        std::size_t sent;
    } cases[] = {
        {long_row, 96, "086", 86},
        {std::vector<std::uint8_t>(12, 0), 12, "001", 1},
        {{}, 0, "001", 1},
        {{7, 0, 9}, 2, "001", 1},  // the count limits the row
        {{7, 8}, 40, "002", 2},    // and the buffer limits the count
    };
    StatusCode status = 0;
    const FileHandle h = PCL_BEGIN(path("rows.pcl"), 0, 100, status);
    ASSERT_GE(h, 0);
    for (const Case& c : cases) PCL_WRITE_ROW(h, c.row, c.count, status);
    PCL_END(h, status);
    std::vector<PclItem> items;
    // The decoder steps over the data by the written count. A count that does not match the bytes
    // sent therefore makes it fail or misread the commands that follow.
    ASSERT_TRUE(testing::decode_pcl(dir.read("rows.pcl"), items));
    std::vector<PclItem> rows;
    for (const auto& it : items)
        if (it.command == "*bW") rows.push_back(it);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].value, cases[i].value) << i;
        ASSERT_EQ(rows[i].data.size(), cases[i].sent) << i;
        // The row given as empty still sends one byte, which has no source byte to compare with;
        // it must be zero.
        for (std::size_t k = 0; k < cases[i].sent; ++k)
            EXPECT_EQ(rows[i].data[k], k < cases[i].row.size() ? cases[i].row[k] : 0) << i;
    }
}

// The resolution is the pixel count divided by the width in inches, cut and not rounded: 1652 /
// 10.75 = 153.67 gives 153, and 7 / 7.75 = 0.9 gives 000. It is filled with zeros to three digits,
// but a longer number such as 1290 is written whole.
TEST_F(WriterTest, PclResolutionFromWidth) {
    struct Case {
        float width;
        std::int32_t n;
        const char* digits;
    } cases[] = {
        {10.75F, 1023, "095"},  // 95.16
        {10.75F, 1652, "153"},  // twice an 827-pixel area less 2
        {0.0F, 775, "100"},     // 0 or less is 7.75 inches
        {-3.0F, 7, "000"},
        {7.75F, 9999, "1290"},  // more digits when needed
    };
    for (const Case& c : cases) {
        // The setting applies to the PCL_BEGIN calls after it, so each case sets it again before
        // opening the same file anew.
        PCL_SET_WIDTH(c.width);
        StatusCode status = 0;
        const FileHandle h = PCL_BEGIN(path("res.pcl"), 0, c.n, status);
        ASSERT_GE(h, 0);
        PCL_END(h, status);
        std::vector<PclItem> items;
        ASSERT_TRUE(testing::decode_pcl(dir.read("res.pcl"), items));
        // The two position commands come first, as items 0 and 1, so the resolution is item 2. The
        // size check keeps the indexing below within the list.
        ASSERT_GE(items.size(), 4u);
        EXPECT_EQ(items[2].command, "*tR");
        EXPECT_EQ(items[2].value, c.digits) << c.width << " " << c.n;
    }
}

TEST_F(WriterTest, PclPaletteAndRasterCommandFieldWidths) {
    StatusCode status = 0;
    const FileHandle h = PCL_BEGIN(path("pal.pcl"), 0, 100, status);
    ASSERT_GE(h, 0);
    const std::int32_t red[] = {0, 100, 5, 99};
    const std::int32_t green[] = {0, 100, 55, 0};
    const std::int32_t blue[] = {0, 100, 7, 50};
    PCL_SET_PALETTE(h, 4, 4, red, green, blue);
    // The raster width is filled with a blank to four positions: 560 is sent as " 560".
    PCL_SET_RASTER_WIDTH(h, 560);
    // Three planes are sent as -3: the minus sign is how PCL marks a CMY palette.
    PCL_SET_PLANES_CMY(h, 3);
    PCL_END(h, status);
    const std::string bytes = dir.read("pal.pcl");
    const std::string expected = esc("*r4U") + esc("*v  0a  0b  0c 0I") + esc("*v100a100b100c 1I") +
                                 esc("*v  5a 55b  7c 2I") + esc("*v 99a  0b 50c 3I") +
                                 esc("*r 560S") + esc("*r-3U");
    // The search finds where the palette commands start, and a run of exactly the expected length
    // is compared from there. Any change of order or stray byte between the commands then fails.
    const std::size_t at = bytes.find(esc("*r4U"));
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.substr(at, expected.size()), expected);
    // Each colour command is 18 bytes.
    EXPECT_EQ(esc("*v 99a  0b 50c 3I").size(), 18u);
}

// The old file is much longer than the new stream, so bytes left over from it would show in the
// size. The new stream has two position commands of 7 bytes, 7 + 5 for the resolution and the
// start of raster, 5 for the end of raster and 1 for the form feed: 32 bytes.
TEST_F(WriterTest, PclReplacesAnExistingFile) {
    dir.write("old.pcl", std::string(5000, 'x'));
    StatusCode status = 0;
    const FileHandle h = PCL_BEGIN(path("old.pcl"), 0, 100, status);
    ASSERT_GE(h, 0);
    PCL_END(h, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dir.read("old.pcl").size(), 14u + 12u + 5u + 1u);
}

// ---- Failed outputs ---------------------------------------------------------------------

// A writer whose file cannot take its bytes (a device that is always full
// here) gives the system's own error, "disk full" (112), not a run-time I/O
// status made of it, and the report names the file and says why.
TEST_F(WriterTest, AFullOutputGivesTheSystemErrorAndNamesTheFile) {
    // The device /dev/full opens normally and refuses every write for lack of space. Not every
    // system has it, so the test is skipped where it cannot be written.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    using Begin = FileHandle (*)(StatusCode&);
    // The begin functions take different arguments. Lambdas without captures turn into plain
    // function pointers of one type, so a single loop can run them all.
    const std::vector<std::pair<std::string, Begin>> writers = {
        {"PCL", [](StatusCode& s) { return PCL_BEGIN("/dev/full", 0, 100, s); }},
        {"grey EPS", [](StatusCode& s) { return PST_BEGIN_GREY("/dev/full", 8, 8, s); }},
        {"BMP",
         [](StatusCode& s) {
             const std::int32_t c[16] = {};
             return BMP_BEGIN("/dev/full", 8, 8, c, c, c, 4, 15, s);
         }},
        {"grey TIFF", [](StatusCode& s) { return TIFF_BEGIN("/dev/full", 8, 8, s); }},
        {"colour TIFF",
         [](StatusCode& s) {
             const std::int32_t c[16] = {};
             return TIFF_BEGIN_COLOR("/dev/full", 8, 8, c, c, c, 4, 15, s);
         }},
    };
    for (const auto& [name, begin] : writers) {
        // Clears the detail left by the writer before, which names the same file and would
        // otherwise let this check pass without a new report.
        err_set_pending_detail(" ");
        StatusCode status = 0;
        const FileHandle h = begin(status);
        // The open itself succeeds and only the header's bytes fail, so the caller gets a valid
        // handle together with an error status. It must look at both, and it still has to close
        // the file.
        ASSERT_GE(h, 0) << name;
        EXPECT_EQ(status, 112) << name;
        EXPECT_EQ(err_pending_detail().str(), "/dev/full: disk full") << name;
        StatusCode closed = 0;
        // Closes the bare file handle instead of calling the writer's own end function, as there
        // is no picture to finish.
        BIN_CLOSE(h, closed);
    }
}

// ---- Ports -------------------------------------------------------------------------------

// A port is only opened: a printer that is not there gives an error and no
// plain file of its name.
TEST_F(WriterTest, OutputsToAMissingPortMakeNoFile) {
    // The name leads to a device path that does not exist yet. Lower case and a trailing colon
    // must lead to the same port.
    env.set("LPT1", path("lp0"));
    StatusCode status = 0;
    for (const char* name : {"lpt1", "LPT1:", "LPT1"}) {
        EXPECT_LT(PCL_BEGIN(name, 0, 100, status), 0) << name;
        EXPECT_NE(status, 0);
        EXPECT_LT(PST_BEGIN_GREY(name, 8, 8, status), 0) << name;
        EXPECT_NE(status, 0);
        const std::int32_t colours[16] = {};
        EXPECT_LT(BMP_BEGIN(name, 8, 8, colours, colours, colours, 4, 15, status), 0);
        EXPECT_LT(TIFF_BEGIN(name, 8, 8, status), 0);
    }
    // Had a begin call created its output as it does for plain files, lp0 would now be in the
    // directory.
    EXPECT_TRUE(dir.list().empty());

    // Present, the port receives the stream.
    dir.write("lp0", "");
    // The same call that failed above succeeds now that the device path exists. The first 14 bytes
    // are the two position commands, 7 bytes each.
    const FileHandle h = PCL_BEGIN("lpt1", 0, 100, status);
    ASSERT_GE(h, 0) << status;
    PCL_END(h, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dir.read("lp0").substr(0, 14), esc("&a320H") + esc("&a000V"));
}

// The mode is passed by reference: mode is what the caller gives, mode_after what it must find in
// its variable afterwards.
struct PortCase {
    const char* name;
    std::int32_t mode;
    std::int32_t mode_after;
    std::vector<std::uint8_t> bytes;
};

// The bytes for a COM port: four blocks of 9 bytes and one of 8, 44 in all. The mode changes a
// single byte, the eighth of the third block.
std::vector<std::uint8_t> com_bytes(std::uint8_t m) {
    return {2, 0, 3, 255, 252, 1, 139, 35, 3,  //
            2, 0, 3, 255, 252, 1, 133, 32, 3,  //
            2, 0, 3, 255, 252, 1, 129, m, 3,   //
            2, 0, 3, 255, 252, 1, 131, 24, 3,  //
            2, 0, 2, 255, 253, 1, 128, 3};
}

TEST_F(WriterTest, PortPrintCommands) {
    // A mode the port does not take is replaced by 1, both in the bytes and in the caller's
    // variable: 12 on LPT1 and -1 on COM1 become 1, while 9 on LPT1 and 0 on the COM port stay. On
    // LPT1 the mode is the byte after 27, 78.
    const PortCase cases[] = {
        {"LPT1", 1, 1, {27, 65, 27, 82, 27, 78, 1, 27, 77, 27, 80}},
        {"lpt1:", 9, 9, {27, 65, 27, 82, 27, 78, 9, 27, 77, 27, 80}},
        {"LPT1", 12, 1, {27, 65, 27, 82, 27, 78, 1, 27, 77, 27, 80}},
        {"COM1", 1, 1, com_bytes(1)},
        {"com1", -1, 1, com_bytes(1)},
        {"PRINTER", 0, 0, com_bytes(0)},  // a logical name that translates to a port
    };
    env.set("LPT1", path("lp0"));
    env.set("COM1", path("ttyS0"));
    // This name takes two steps to resolve: PRINTER gives COM1, and COM1 gives the device path.
    env.set("PRINTER", "COM1");
    ASSERT_EQ(com_bytes(1).size(), 44u);
    for (const PortCase& c : cases) {
        // Both files must exist, because a port is opened and not created. Emptying them for each
        // case leaves only that case's bytes to compare.
        dir.write("lp0", "");
        dir.write("ttyS0", "");
        // The clock keeps adding up over the cases, so each one is measured from its own starting
        // point.
        const std::int64_t slept = clock.slept_ms();
        std::int32_t mode = c.mode;
        EXPECT_EQ(PRINT_OPEN_OUTPUT(c.name, mode), 0) << c.name;
        EXPECT_EQ(mode, c.mode_after) << c.name;
        EXPECT_EQ(clock.slept_ms() - slept, 5000) << c.name;
        // Names that begin with L go to the LPT file and the others, PRINTER among them, to the
        // COM file.
        const std::string port = dir.read(c.name[0] == 'L' || c.name[0] == 'l' ? "lp0" : "ttyS0");
        EXPECT_EQ(port, std::string(c.bytes.begin(), c.bytes.end())) << c.name;
    }
}

TEST_F(WriterTest, PortPrintCommandRefusesOtherNamesAndMissingPorts) {
    // The name below is relative. With the temporary directory as the current one, a file made by
    // mistake would appear in the listing.
    testing::CwdGuard cwd(dir.path());
    std::int32_t mode = 1;
    // A name that is not a port gives 1, yet the call still waits its 5 seconds.
    EXPECT_EQ(PRINT_OPEN_OUTPUT("screen.prn", mode), 1);
    EXPECT_EQ(clock.slept_ms(), 5000);
    EXPECT_TRUE(dir.list().empty());

    // The directory of this path does not exist, so the open fails. The status must differ from 1,
    // which would say that the name is no port at all.
    env.set("LPT2", path("nothing/lp1"));
    const StatusCode status = PRINT_OPEN_OUTPUT("LPT2", mode);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, 1);
    // The total of both calls: the one that failed to open waited 5 seconds as well.
    EXPECT_EQ(clock.slept_ms(), 10000);
    EXPECT_TRUE(dir.list().empty());
}

// ---- TIFF --------------------------------------------------------------------------------

struct TiffCase {
    // One layout to check. The label becomes the test's name; map_at is used for colour pictures
    // only and is 0 for grey ones.
    const char* label;
    bool colour;
    std::int32_t width, height, bits, highest;
    std::uint32_t map_at, pixels_at, row_bytes;
};

class TiffLayoutTest : public WriterTest, public ::testing::WithParamInterface<TiffCase> {};

// Writes a complete picture, checks the directory fields and the file size against the offsets of
// the case, then lets tiffinfo judge the file. The size must be exact: grey1 takes 98 + 99 * 600 =
// 59498 bytes, with nothing after the pixels.
TEST_P(TiffLayoutTest, OffsetsAndOutsideReader) {
    const TiffCase& c = GetParam();
    std::array<std::int32_t, 256> red{}, green{}, blue{};
    // Three different ramps, so that exchanged colour parts would be noticed. Colour 1 is 1, 254,
    // 7, the values looked up in the map below.
    for (int i = 0; i < 256; ++i) {
        red[i] = i;
        green[i] = 255 - i;
        blue[i] = (i * 7) % 256;
    }
    StatusCode status = -7;
    FileHandle h = -1;
    if (c.colour) {
        h = TIFF_BEGIN_COLOR(path("t.tif"), c.width, c.height, red, green, blue, c.bits,
                             c.highest, status);
    } else {
        // A grey picture takes its depth from this setting, which must come before TIFF_BEGIN. The
        // colour call has the depth as an argument.
        ASSERT_EQ(TIFF_SET_DEPTH(c.bits), 0);
        h = TIFF_BEGIN(path("t.tif"), c.width, c.height, status);
    }
    ASSERT_GE(h, 0);
    EXPECT_EQ(status, 0);
    std::vector<std::uint8_t> row(c.row_bytes, 0x3C);
    for (int r = 0; r < c.height; ++r) {
        EXPECT_EQ(TIFF_WRITE(h, row, static_cast<std::int32_t>(row.size()), status),
                  static_cast<std::int32_t>(c.row_bytes));
    }
    TIFF_END(h, status);
    EXPECT_EQ(status, 0);

    const std::string b = dir.read("t.tif");
    ASSERT_EQ(b.size(), c.pixels_at + c.row_bytes * c.height);
    EXPECT_EQ(b.substr(0, 2), "II");
    EXPECT_EQ(u16(b, 2), 42u);
    auto fields = tiff_directory(b);
    EXPECT_EQ(fields.at(256).value, static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(fields.at(257).value, static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(fields.at(258).value, static_cast<std::uint32_t>(c.bits));
    EXPECT_EQ(fields.at(273).value, c.pixels_at);
    EXPECT_EQ(fields.at(279).value, c.row_bytes * c.height);
    // The photometric field: 3 is a palette picture, 0 a grey one in which zero is white.
    EXPECT_EQ(fields.at(262).value, c.colour ? 3u : 0u);
    if (c.colour) {
        EXPECT_EQ(fields.at(320).value, c.map_at);
        EXPECT_EQ(fields.at(320).count, 3u * (c.highest + 1));
        const std::uint32_t n = c.highest + 1;
        // The map holds all reds, then all greens, then all blues, as 16-bit numbers. Multiplying
        // by 257 stretches 0..255 to 0..65535. With 16 colours and the map at 134, colour 1 has
        // its red at 136, its green at 168 and its blue at 200.
        EXPECT_EQ(u16(b, c.map_at + 2 * 1), 1u * 257);               // red of colour 1
        EXPECT_EQ(u16(b, c.map_at + 2 * (n + 1)), 254u * 257);       // green of colour 1
        EXPECT_EQ(u16(b, c.map_at + 2 * (2 * n + 1)), 7u * 257);     // blue of colour 1
    }

    const testing::ToolRun info = tool("tiffinfo", {path("t.tif")});
    EXPECT_EQ(info.exit_code, 0) << info.err;
    // Warnings go to the error stream while the exit code can stay 0, so the stream must be empty
    // as well.
    EXPECT_EQ(info.err, "");
    EXPECT_NE(info.out.find("Image Width: " + std::to_string(c.width) +
                            " Image Length: " + std::to_string(c.height)),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("Bits/Sample: " + std::to_string(c.bits)), std::string::npos);
}

// A row takes width * bits / 8 bytes: 792 / 8 = 99, 790 / 2 = 395. The colour map takes 6 bytes a
// colour and ends where the pixels begin: 134 + 16 * 6 = 230 and 134 + 256 * 6 = 1670.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffLayoutTest,
    ::testing::Values(TiffCase{"grey1", false, 792, 600, 1, 0, 0, 98, 99},
                      TiffCase{"grey4", false, 790, 20, 4, 0, 0, 98, 395},
                      TiffCase{"colour16", true, 792, 600, 4, 15, 134, 230, 396},
                      TiffCase{"colour256", true, 790, 30, 8, 255, 134, 1670, 790}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(WriterTest, TiffDepths) {
    for (std::int32_t bits : {1, 2, 4, 8}) EXPECT_EQ(TIFF_SET_DEPTH(bits), 0) << bits;
    for (std::int32_t bits : {0, 3, 16, -1}) EXPECT_EQ(TIFF_SET_DEPTH(bits), -1) << bits;
    StatusCode status = 0;
    const FileHandle h = TIFF_BEGIN(path("d.tif"), 8, 1, status);
    ASSERT_GE(h, 0);
    TIFF_END(h, status);
    EXPECT_EQ(tiff_directory(dir.read("d.tif")).at(258).value, 8u);  // kept from the last good call
}

// The pixels as libtiff gives them to ImageMagick: a 1-bit grey picture
// with white as zero, and a 4-bit palette picture.
TEST_F(WriterTest, TiffPixelsReadBack) {
    StatusCode status = 0;
    FileHandle h = TIFF_BEGIN(path("g.tif"), 16, 2, status);
    ASSERT_GE(h, 0);
    // A set bit is black and the highest bit is the leftmost pixel. 80 01 darkens pixels 0 and 15
    // of the first row, F0 0F the outer four on each side of the second.
    const std::vector<std::uint8_t> rows = {0x80, 0x01, 0xF0, 0x0F};
    TIFF_WRITE(h, std::span(rows).first(2), 2, status);
    TIFF_WRITE(h, std::span(rows).subspan(2), 2, status);
    TIFF_END(h, status);
    const testing::Pnm g = pixels_of("g.tif");
    ASSERT_EQ(g.width, 16);
    ASSERT_EQ(g.height, 2);
    for (int x = 0; x < 16; ++x) {
        const bool dark0 = x == 0 || x == 15;
        const bool dark1 = x < 4 || x >= 12;
        EXPECT_EQ(g.at(x, 0)[0], dark0 ? 0 : 255) << x;
        EXPECT_EQ(g.at(x, 1)[0], dark1 ? 0 : 255) << x;
    }

    std::array<std::int32_t, 16> red{}, green{}, blue{};
    for (int i = 0; i < 16; ++i) {
        red[i] = i * 16;
        green[i] = 255 - i * 16;
        blue[i] = i % 2 == 0 ? 0 : 200;
    }
    h = TIFF_BEGIN_COLOR(path("c.tif"), 4, 1, red, green, blue, 4, 15, status);
    ASSERT_GE(h, 0);
    // Two pixels to a byte, the left one in the high half: 01 F7 stands for colours 0, 1, 15 and
    // 7.
    const std::vector<std::uint8_t> row = {0x01, 0xF7};
    TIFF_WRITE(h, row, 2, status);
    TIFF_END(h, status);
    const testing::Pnm c = pixels_of("c.tif");
    ASSERT_EQ(c.width, 4);
    ASSERT_EQ(c.height, 1);
    const int indices[] = {0, 1, 15, 7};
    for (int x = 0; x < 4; ++x) {
        const int i = indices[x];
        EXPECT_EQ(c.at(x, 0)[0], red[i]) << x;
        EXPECT_EQ(c.at(x, 0)[1], green[i]) << x;
        EXPECT_EQ(c.at(x, 0)[2], blue[i]) << x;
    }
}

// A picture ended after 10 of its 600 rows is a valid, shorter picture.
TEST_F(WriterTest, TiffEndedEarlyIsStillValid) {
    StatusCode status = 0;
    std::array<std::int32_t, 16> grey{};
    for (int i = 0; i < 16; ++i) grey[i] = i * 17;
    for (const bool colour : {false, true}) {
        const FileHandle h = colour
                                 ? TIFF_BEGIN_COLOR(path("e.tif"), 792, 600, grey, grey, grey, 4, 15, status)
                                 : TIFF_BEGIN(path("e.tif"), 792, 600, status);
        ASSERT_GE(h, 0);
        // Half a byte a pixel in colour and one bit in grey: 792 / 2 = 396 and 792 / 8 = 99.
        const std::int32_t row_bytes = colour ? 396 : 99;
        std::vector<std::uint8_t> row(static_cast<std::size_t>(row_bytes), 0x11);
        for (int r = 0; r < 10; ++r) TIFF_WRITE(h, row, row_bytes, status);
        TIFF_END(h, status);
        EXPECT_EQ(status, 0);
        const std::string b = dir.read("e.tif");
        auto fields = tiff_directory(b);
        // The height and the byte count must tell of the rows written, not of the 600 announced:
        // 10 * 99 = 990 bytes in grey and 10 * 396 = 3960 in colour. A reader would otherwise look
        // for pixels beyond the end of the file.
        EXPECT_EQ(fields.at(257).value, 10u);
        EXPECT_EQ(fields.at(279).value, 10u * row_bytes);
        EXPECT_EQ(b.size(), fields.at(273).value + 10u * row_bytes);
        const testing::ToolRun info = tool("tiffinfo", {path("e.tif")});
        EXPECT_EQ(info.exit_code, 0);
        EXPECT_EQ(info.err, "") << colour;
        EXPECT_NE(info.out.find("Image Length: 10"), std::string::npos) << info.out;
        const testing::ToolRun id = tool("identify", {"-format", "%w %h", path("e.tif")});
        EXPECT_EQ(id.exit_code, 0) << id.err;
        EXPECT_EQ(id.out, "792 10");
    }
}

// Eight pixels at one bit make one byte, after the 98 bytes before the pixels. Anything above 99
// would be left over from the old file.
TEST_F(WriterTest, TiffReplacesAnExistingFile) {
    dir.write("r.tif", std::string(4000, 'x'));
    StatusCode status = 0;
    const FileHandle h = TIFF_BEGIN(path("r.tif"), 8, 1, status);
    ASSERT_GE(h, 0);
    const std::uint8_t row[] = {0xAA};
    TIFF_WRITE(h, row, 1, status);
    TIFF_END(h, status);
    EXPECT_EQ(dir.read("r.tif").size(), 99u);
}

TEST_F(WriterTest, TiffOpenFailures) {
    StatusCode status = 0;
    EXPECT_LT(TIFF_BEGIN(path("no/such/dir/t.tif"), 8, 8, status), 0);
    EXPECT_EQ(status, 3);  // the Windows error
    const std::int32_t c[1] = {0};
    EXPECT_LT(TIFF_BEGIN_COLOR(path("no/such/dir/t.tif"), 8, 8, c, c, c, 8, 255, status), 0);
    EXPECT_EQ(status, 3);  // the Windows error too, not a run-time status made of it
}

// ---- EPS ---------------------------------------------------------------------------------

std::vector<std::string> crlf_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at) + "<no line end>");
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

TEST_F(WriterTest, EpsGreyHeader) {
    StatusCode status = -7;
    const std::string name = path("grey.eps");
    const FileHandle h = PST_BEGIN_GREY(name, 560, 792, status);
    ASSERT_GE(h, 0);
    EXPECT_EQ(status, 0);
    PST_END(h, status);
    EXPECT_EQ(status, 0);
    // The scale is the size of the bounding box: 489 - 86 = 403 and 663 - 93 = 570. The string
    // holds one row, 560 / 8 = 70 bytes. The negative height in the matrix puts the first row
    // written at the top.
    const std::vector<std::string> expected = {
        "%!PS-Adobe-2.0 EPSF-1.2",
        "%%Creator:  PST_LIB Halvex QOR",
        "%%Title:  " + name,
        "%%CreationDate:  03/07/04  09:05:00",
        "%%BoundingBox: 86 93 489 663",
        " 86  93 translate",
        " 403  570 scale",
        "/picstr   70 string def",
        " 560  792 1 [  560 0 0  -792 0  792   ]",
        "{currentfile picstr readhexstring pop}",
        "image",
    };
    const std::vector<std::string> lines = crlf_lines(dir.read("grey.eps"));
    ASSERT_GT(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 11), expected);
    // No rows were written: the picture is completed with white rows, and
    // the file does not stop the interpreter that reads it.
    EXPECT_EQ(lines[11], std::string(80, 'F'));
    EXPECT_EQ(lines.back(), "showpage");
    // The missing rows are written as one run of 70 * 792 = 55440 bytes, 40 to a line, which makes
    // 1386 lines. Row by row, each would have taken two lines.
    EXPECT_EQ(lines.size(), 11u + 70 * 792 / 40 + 1);
}

TEST_F(WriterTest, EpsTitleIsCut) {
    StatusCode status = 0;
    // A relative name of 60 characters makes the title equal to the name. The grey header keeps 52
    // of them, the colour header all 60.
    const std::string name(60, 'T');
    testing::CwdGuard cwd(dir.path());
    FileHandle h = PST_BEGIN_GREY(name, 8, 8, status);
    ASSERT_GE(h, 0);
    PST_END(h, status);
    EXPECT_EQ(crlf_lines(dir.read(name))[2], "%%Title:  " + std::string(52, 'T'));
    const std::int32_t c[1] = {0};
    h = PST_BEGIN_COLOR(name, 8, 8, c, c, c, 8, 0, status);
    ASSERT_GE(h, 0);
    PST_END(h, status);
    EXPECT_EQ(crlf_lines(dir.read(name))[2], "%%Title:  " + std::string(60, 'T'));
}

TEST_F(WriterTest, EpsColourHeader) {
    std::array<std::int32_t, 256> red{}, green{}, blue{};
    for (int i = 0; i < 256; ++i) {
        red[i] = i;
        green[i] = 0xA0;
        blue[i] = 255 - i;
    }
    StatusCode status = 0;
    FileHandle h = PST_BEGIN_COLOR(path("c16.eps"), 560, 792, red, green, blue, 4, 15, status);
    ASSERT_GE(h, 0);
    PST_END(h, status);
    std::vector<std::string> lines = crlf_lines(dir.read("c16.eps"));
    std::string table = "<";
    for (int i = 0; i < 16; ++i) {
        char hex[8];
        // The green part is fixed at A0, so a colour reads as red, A0, blue: colour 15 is 0FA0F0.
        // Blanks separate the colours and the last is followed by the closing bracket.
        std::snprintf(hex, sizeof hex, "%02XA0%02X", i, 255 - i);
        table += hex;
        table += i == 15 ? ">" : " ";
    }
    const std::vector<std::string> tail = {
        "[/Indexed /DeviceRGB  15",
        table,
        "] setcolorspace",
        " 86  93 translate",
        " 403  570 scale",
        "/picstr  280 string def",
        "<<",
        "/ImageType 1",
        "/Width  560 /Height  792",
        "/ImageMatrix [  560 0 0  -792 0  792]",
        "/DataSource {currentfile picstr readhexstring pop}",
        "/BitsPerComponent 4",
        "/Decode [0  15]",
        ">>",
        "image",
    };
    ASSERT_GT(lines.size(), 5 + tail.size());
    EXPECT_EQ(lines[4], "%%BoundingBox: 86 93 489 663");
    // The five lines before these are the header comments. The row string is 560 * 4 / 8 = 280
    // bytes, and the decode range ends at the highest colour number.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.begin() + 5 + static_cast<std::ptrdiff_t>(tail.size())), tail);
    // The missing rows are of the brightest colour, the first of equals.
    EXPECT_EQ(lines[5 + tail.size()], std::string(80, '0'));

    // 256 colours: one hex string, the groups of 16 joined without a blank.
    h = PST_BEGIN_COLOR(path("c256.eps"), 560, 792, red, green, blue, 8, 255, status);
    ASSERT_GE(h, 0);
    PST_END(h, status);
    lines = crlf_lines(dir.read("c256.eps"));
    ASSERT_GT(lines.size(), 7u);
    EXPECT_EQ(lines[5], "[/Indexed /DeviceRGB 255");
    const std::string& t = lines[6];
    // Six digits for each of 256 colours, the two brackets, and a blank in each of the 255 gaps
    // except the 15 between groups of 16: 1 + 1536 + 240 + 1 = 1778.
    ASSERT_EQ(t.size(), 1 + 256 * 6 + 255 - 15 + 1);
    EXPECT_EQ(t.substr(0, 8), "<00A0FF ");
    // A colour and its blank take 7 characters, so colour 15 starts at 1 + 15 * 7 = 106. Colour 16
    // opens the next group and follows without a blank.
    EXPECT_EQ(t.substr(1 + 16 * 7 - 7, 13), "0FA0F010A0EF ");  // colours 15 and 16
    EXPECT_EQ(t.substr(t.size() - 7), "FFA000>");
    EXPECT_EQ(lines[10], "/picstr  560 string def");
    EXPECT_EQ(lines[17], "/Decode [0 255]");
}

TEST_F(WriterTest, EpsHexLines) {
    StatusCode status = 0;
    const FileHandle h = PST_BEGIN_GREY(path("hex.eps"), 560, 1, status);  // 70 bytes
    ASSERT_GE(h, 0);
    // The picture is written to a temporary beside its file until it ends.
    const std::size_t header = dir.read(("hex.eps" + os_temp_suffix())).size();
    std::vector<std::uint8_t> bytes(70);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 3);
    bytes[0] = 255;
    // 70 bytes do not fit in one line of 40, so the row becomes lines of 80 and 60 digits. The
    // first bytes 255, 3, 6 turn into 00, FC, F9.
    PST_WRITE_GREY(h, bytes, 70, status);
    EXPECT_EQ(status, 0);
    PST_WRITE_COLOR(h, bytes, 3, status);
    PST_WRITE_COLOR(h, bytes, 0, status);
    PST_END(h, status);
    // The header was measured in the temporary file before any row was written; cutting the
    // finished file at that length leaves the rows and the closing line.
    const std::vector<std::string> lines = crlf_lines(dir.read("hex.eps").substr(header));
    ASSERT_EQ(lines.size(), 5u);
    ASSERT_EQ(lines[0].size(), 80u);
    ASSERT_EQ(lines[1].size(), 60u);
    EXPECT_EQ(lines[0].substr(0, 6), "00FCF9");  // inverted: 255 - value
    char last[3];
    std::snprintf(last, sizeof last, "%02X", 255 - 69 * 3);
    EXPECT_EQ(lines[1].substr(58), last);
    EXPECT_EQ(lines[2], "FF0306");  // unchanged
    EXPECT_EQ(lines[3], "");        // a count of 0: one empty line
    EXPECT_EQ(lines[4], "showpage");
}

// Ghostscript draws the picture inside its bounding box: the first 396 rows
// black, the rest white, filling the box.
TEST_F(WriterTest, EpsRenderedByGhostscript) {
    StatusCode status = 0;
    const FileHandle h = PST_BEGIN_GREY(path("gs.eps"), 560, 792, status);
    ASSERT_GE(h, 0);
    // The grey writer inverts its bytes, so FF is sent as 00, which PostScript draws black.
    std::vector<std::uint8_t> dark(70, 0xFF), light(70, 0x00);
    for (int r = 0; r < 792; ++r) PST_WRITE_GREY(h, r < 396 ? dark : light, 70, status);
    PST_END(h, status);
    ASSERT_EQ(status, 0);
    // At 72 dots an inch, cropped to the bounding box, one pixel is one point, so the picture must
    // measure 403 by 570.
    const testing::ToolRun gs =
        tool("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-r72",
                    "-sDEVICE=pgmraw", "-sOutputFile=" + path("gs.pgm"), path("gs.eps")});
    ASSERT_EQ(gs.exit_code, 0) << gs.err << gs.out;
    testing::Pnm image;
    ASSERT_TRUE(testing::read_pnm(dir.read("gs.pgm"), image));
    EXPECT_EQ(image.width, 403);
    EXPECT_EQ(image.height, 570);
    EXPECT_EQ(*image.at(2, 2), 0);
    EXPECT_EQ(*image.at(400, 280), 0);
    EXPECT_EQ(*image.at(2, 290), 255);
    EXPECT_EQ(*image.at(400, 567), 255);
}

// A picture ended after 100 of its 792 rows is completed with white rows:
// Ghostscript still draws it, the rows written black at the top.
TEST_F(WriterTest, EpsEndedEarlyIsStillDrawn) {
    StatusCode status = 0;
    const FileHandle h = PST_BEGIN_GREY(path("short.eps"), 560, 792, status);
    ASSERT_GE(h, 0);
    const std::vector<std::uint8_t> dark(70, 0xFF);
    for (int r = 0; r < 100; ++r) PST_WRITE_GREY(h, dark, 70, status);
    PST_END(h, status);
    ASSERT_EQ(status, 0);
    const std::string eps = dir.read("short.eps");
    EXPECT_EQ(eps.substr(eps.size() - 10), "showpage\r\n");
    const testing::ToolRun gs =
        tool("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-r72",
                    "-sDEVICE=pgmraw", "-sOutputFile=" + path("short.pgm"), path("short.eps")});
    ASSERT_EQ(gs.exit_code, 0) << gs.err << gs.out;
    EXPECT_EQ(gs.err, "");
    testing::Pnm image;
    ASSERT_TRUE(testing::read_pnm(dir.read("short.pgm"), image));
    ASSERT_EQ(image.height, 570);
    EXPECT_EQ(*image.at(200, 10), 0);    // row 14 of 792
    EXPECT_EQ(*image.at(200, 300), 255);
}

// Numbers wider than their positions stay apart: a tall, narrow picture is
// placed far below the page's origin.
TEST_F(WriterTest, EpsWideNumbersStayApart) {
    StatusCode status = 0;
    const FileHandle h = PST_BEGIN_GREY(path("tall.eps"), 40, 792, status);
    ASSERT_GE(h, 0);
    PST_END(h, status);
    const std::vector<std::string> lines = crlf_lines(dir.read("tall.eps"));
    // s = 52: 499 x 9884 points.
    EXPECT_EQ(lines[4], "%%BoundingBox: 38 -4564 537 5320");
    // The box keeps the centre of the 560 by 792 picture, 287.5 and 378. Half the height is 4942,
    // so the lower edge falls at 378 - 4942 = -4564, wider than the usual three positions.
    EXPECT_EQ(lines[5], " 38 -4564 translate");
    EXPECT_EQ(lines[6], " 499 9884 scale");
    EXPECT_EQ(lines[8], "  40  792 1 [   40 0 0  -792 0  792   ]");
}

TEST_F(WriterTest, EpsDepths) {
    for (std::int32_t bits : {1, 2, 4, 8}) EXPECT_EQ(PST_SET_DEPTH(bits), 0) << bits;
    // A refused depth leaves the last good one, 8, in force. The row string below is therefore 560
    // bytes, one for each pixel.
    EXPECT_EQ(PST_SET_DEPTH(5), -1);
    StatusCode status = 0;
    const FileHandle h = PST_BEGIN_GREY(path("d.eps"), 560, 792, status);
    ASSERT_GE(h, 0);
    PST_END(h, status);
    EXPECT_EQ(crlf_lines(dir.read("d.eps"))[7], "/picstr  560 string def");
}

// ---- BMP ---------------------------------------------------------------------------------

TEST_F(WriterTest, BmpLayout) {
    std::array<std::int32_t, 16> red{}, green{}, blue{};
    for (int i = 0; i < 16; ++i) {
        red[i] = i * 16;
        green[i] = 100;
        blue[i] = 255 - i;
    }
    StatusCode status = -7;
    const FileHandle h = BMP_BEGIN(path("b.bmp"), 792, 600, red, green, blue, 4, 15, status);
    ASSERT_GE(h, 0);
    EXPECT_EQ(status, 0);
    std::vector<std::uint8_t> row(396, 0x12);
    for (int r = 0; r < 600; ++r) BMP_WRITE_ROW(h, row, 396, status);
    BMP_END(h, status);
    EXPECT_EQ(status, 0);
    const std::string b = dir.read("b.bmp");
    // The headers take 54 bytes and the 16 colours 4 bytes each, so the pixels start at 118. With
    // 600 rows of 396 bytes the file has 118 + 237600 = 237718 bytes.
    ASSERT_EQ(b.size(), 237718u);
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(u32(b, 2), 237718u);
    EXPECT_EQ(u32(b, 10), 118u);
    EXPECT_EQ(u32(b, 14), 40u);
    EXPECT_EQ(u32(b, 18), 792u);
    EXPECT_EQ(u32(b, 22), 600u);
    EXPECT_EQ(u16(b, 26), 1u);
    EXPECT_EQ(u16(b, 28), 4u);
    EXPECT_EQ(u32(b, 34), 600u * 396);
    EXPECT_EQ(b.substr(54 + 4 * 3, 4), std::string("\xFC\x64\x30\x00", 4));  // colour 3: b g r 0
    const testing::ToolRun id = tool("identify", {"-format", "%w %h %m", path("b.bmp")});
    EXPECT_EQ(id.exit_code, 0) << id.err;
    // Only the first 11 characters are compared, so a longer format name that begins with BMP
    // passes too.
    EXPECT_EQ(id.out.substr(0, 11), "792 600 BMP") << id.out;
}

TEST_F(WriterTest, BmpRowsArePaddedToFourBytes) {
    const std::int32_t c[256] = {};
    StatusCode status = 0;
    const FileHandle h = BMP_BEGIN(path("p.bmp"), 3, 2, c, c, c, 8, 255, status);
    ASSERT_GE(h, 0);
    const std::vector<std::uint8_t> row = {7, 8, 9};
    BMP_WRITE_ROW(h, row, 3, status);
    EXPECT_EQ(status, 0);
    BMP_WRITE_ROW(h, row, 3, status);
    BMP_END(h, status);
    const std::string b = dir.read("p.bmp");
    // The 256 colours take 1024 bytes, so the pixels start at 54 + 1024 = 1078. Each row of 3
    // bytes is filled with a zero to 4.
    ASSERT_EQ(b.size(), 54u + 1024 + 8);
    EXPECT_EQ(b.substr(1078), std::string("\x07\x08\x09\x00\x07\x08\x09\x00", 8));
    EXPECT_EQ(u32(b, 2), b.size());
}

// Pixels as ImageMagick reads them: rows stored bottom row first.
TEST_F(WriterTest, BmpPixelsReadBack) {
    std::array<std::int32_t, 256> red{}, green{}, blue{};
    for (int i = 0; i < 256; ++i) {
        red[i] = i;
        green[i] = (i * 5) % 256;
        blue[i] = 255 - i;
    }
    StatusCode status = 0;
    FileHandle h = BMP_BEGIN(path("8.bmp"), 5, 2, red, green, blue, 8, 255, status);
    ASSERT_GE(h, 0);
    const std::vector<std::uint8_t> bottom = {10, 20, 30, 40, 50};
    const std::vector<std::uint8_t> top = {200, 201, 202, 203, 204};
    BMP_WRITE_ROW(h, bottom, 5, status);
    BMP_WRITE_ROW(h, top, 5, status);
    BMP_END(h, status);
    const testing::Pnm px = pixels_of("8.bmp");
    ASSERT_EQ(px.width, 5);
    ASSERT_EQ(px.height, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 5; ++x) {
            // The first row written must come out as y = 1, the lower one. The top left pixel is
            // colour 200, that is 200, 1000 % 256 = 232 and 55.
            const int i = (y == 0 ? top : bottom)[static_cast<std::size_t>(x)];
            EXPECT_EQ(px.at(x, y)[0], red[i]) << x << "," << y;
            EXPECT_EQ(px.at(x, y)[1], green[i]) << x << "," << y;
            EXPECT_EQ(px.at(x, y)[2], blue[i]) << x << "," << y;
        }
    }
}

TEST_F(WriterTest, BmpEndedEarlyIsStillValid) {
    std::array<std::int32_t, 16> grey{};
    for (int i = 0; i < 16; ++i) grey[i] = i * 17;
    StatusCode status = 0;
    const FileHandle h = BMP_BEGIN(path("e.bmp"), 792, 600, grey, grey, grey, 4, 15, status);
    ASSERT_GE(h, 0);
    std::vector<std::uint8_t> row(396, 0xF0);
    for (int r = 0; r < 10; ++r) BMP_WRITE_ROW(h, row, 396, status);
    BMP_END(h, status);
    EXPECT_EQ(status, 0);
    const std::string b = dir.read("e.bmp");
    // Ten rows of 396 bytes after the 118 before the pixels. The file size, height and image size
    // fields must all follow the rows written, not the 600 announced.
    ASSERT_EQ(b.size(), 118u + 3960);
    EXPECT_EQ(u32(b, 2), b.size());
    EXPECT_EQ(u32(b, 22), 10u);
    EXPECT_EQ(u32(b, 34), 3960u);
    const testing::ToolRun id = tool("identify", {"-format", "%w %h", path("e.bmp")});
    EXPECT_EQ(id.exit_code, 0) << id.err;
    EXPECT_EQ(id.err, "");
    EXPECT_EQ(id.out, "792 10");
}

// ---- Packing -----------------------------------------------------------------------------

TEST(Packing, TwoByTwoCellsWithThreshold16) {
    // Each pixel becomes a cell of two bits in each of two output rows. One more bit is set at
    // every quarter of the threshold, here at 4, 8, 12 and 16. Four equal pixels fill a byte, so
    // 01 repeated reads 55 and 10 repeated reads AA.
    struct Case {
        std::uint8_t value;
        std::uint8_t first, second;
    } cases[] = {
        {0, 0x00, 0x00},  {3, 0x00, 0x00},  {4, 0x55, 0x00},  {7, 0x55, 0x00},
        {8, 0xAA, 0x55},  {11, 0xAA, 0x55}, {12, 0xAA, 0xFF}, {15, 0xAA, 0xFF},
        {16, 0xFF, 0xFF}, {255, 0xFF, 0xFF},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> in(6, c.value);  // the last 2 pixels are no whole group
        // The fill value 77 shows whether the second byte was touched; the two pixels left over
        // must not store anything.
        std::vector<std::uint8_t> a(2, 0x77), b(2, 0x77);
        PACK_2BIT(in, a, b, 16, 6);
        EXPECT_EQ(a[0], c.first) << int(c.value);
        EXPECT_EQ(b[0], c.second) << int(c.value);
        EXPECT_EQ(a[1], 0x77);
        EXPECT_EQ(b[1], 0x77);
    }
    // The first pixel goes to the two most significant bits.
    const std::vector<std::uint8_t> in = {16, 0, 0, 4};
    std::vector<std::uint8_t> a(1), b(1);
    PACK_2BIT(in, a, b, 16, 4);
    // The pixels give 11, 00, 00, 01 in the first row, which is C1, and 11, 00, 00, 00 in the
    // second, which is C0.
    EXPECT_EQ(a[0], 0xC1);
    EXPECT_EQ(b[0], 0xC0);
}

TEST(Packing, FourBitLevels) {
    struct Case {
        // The levels agree with value * 15 / 63, cut, and held at 15 from the threshold up: 62
        // gives 14.76 and so 14, 4 gives 0.95 and so 0.
        std::uint8_t value;
        std::uint8_t level;
    } cases[] = {{63, 15}, {62, 14}, {4, 0}, {5, 1}, {0, 0}, {255, 15}, {64, 15}};
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> in = {c.value, 0};
        std::vector<std::uint8_t> out(1);
        PACK_4BIT(in, out, 63, 2);
        // The first pixel of a pair goes to the high half of the byte; the second is 0 here.
        EXPECT_EQ(out[0], c.level << 4) << int(c.value);
    }
    std::vector<std::uint8_t> row = {63, 5, 62, 4, 63};  // in place; the odd last pixel is dropped
    // Packing in place works because a pair is stored at or before the place it was read from.
    // Five pixels give two bytes, and the third byte keeps its old 62.
    PACK_4BIT(row, row, 63, 5);
    EXPECT_EQ(row[0], 0xF1);
    EXPECT_EQ(row[1], 0xE0);
    EXPECT_EQ(row[2], 62);
}

TEST(Packing, OneBitAgainstALevel) {
    std::vector<std::uint8_t> row = {16, 15, 200, 0, 0, 0, 0, 17, 16, 16, 16, 16, 16, 16, 16, 100, 99};
    std::vector<std::uint8_t> out(3, 0x77);
    PACK_1BIT(row, out, 0, 15, 17);  // d = v - 15 > 0: 16 and up
    // The first eight pixels give 1010 0001, which is A1, with the first pixel in the highest bit.
    // The second eight are all above 15 and give FF; the 17th is left over.
    EXPECT_EQ(out[0], 0xA1);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 0x77);  // a last group of fewer than 8 is not stored
    PACK_1BIT(row, row, 0, 15, 16);  // in place
    EXPECT_EQ(row[0], 0xA1);
    EXPECT_EQ(row[1], 0xFF);
    // A shift scales the difference first: right by 2, so d must reach 4
    // (19 - 15).
    const std::vector<std::uint8_t> in = {18, 19, 20, 30, 0, 0, 0, 0};
    PACK_1BIT(in, out, 2, 15, 8);
    // The differences 3, 4, 5 and 15 shifted right by 2 are 0, 1, 1 and 3, so the first pixel
    // falls out: 0111 0000.
    EXPECT_EQ(out[0], 0x70);
    // A negative shift goes to the left. That keeps every positive difference positive, so 18
    // counts again and the byte becomes F0.
    PACK_1BIT(in, out, -3, 15, 8);
    EXPECT_EQ(out[0], 0xF0);
    // A threshold below 1 counts as 1.
    std::vector<std::uint8_t> four = {0, 1};
    PACK_4BIT(four, four, 0, 2);
    // With the threshold taken as 1, the value 1 already reaches level 15 and 0 stays at 0.
    EXPECT_EQ(four[0], 0x0F);
}

}  // namespace
}  // namespace drav
