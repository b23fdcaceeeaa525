// TRACEO plot-text files: the lines written, the data-line columns, reading
// blocks back, damaged files and appending.
#include "patterns/raw_traceo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "patterns/raw_at_fixture.h"
#include "support/err.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace drav {
namespace {

using test::lines_of;
using test::ReadRecords;
using test::WriteRecords;

std::string q_text(double x, double wavelength) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", (12.566370614 / wavelength) * std::sin(x / 2.0 * 0.017453292519444445));
    return buf;
}

// Holds one curve ready to be written and a directory for the files. GoogleTest builds a new
// fixture for each test, so a test may change w freely without affecting the others.
class RawTraceo : public ::testing::Test {
protected:
    RawTraceo() {
        using namespace raw_supp;
        // These limits and the method feed the "Integration range" and "Integration method" lines:
        // 5 to 45 become the 2Theta part, -60 to 60 the Gamma part, and method 3 reads "normalized
        // by solid angle".
        w.supplement.set_f32(kLimit1, 5.0F);
        w.supplement.set_f32(kLimit2, 45.0F);
        w.supplement.set_f32(kLimit3, -60.0F);
        w.supplement.set_f32(kLimit4, 60.0F);
        w.supplement.set_i32(kMethod, 3);
    }
    std::string path(const std::string& name) const { return dir / name; }
    // The range argument is the number of the block to read, counted from 1; block 0 is refused.
    // The file header, range header and points all land in r, which several tests reuse for
    // successive reads.
    StatusCode read(const std::string& name, std::int32_t range, ReadRecords& r) const {
        return RAW_READ_TRACEO(path(name), range, r.file, r.range, r.points);
    }
    // With append 0 the file is replaced, as the repeated writes to one name below rely on; with 1
    // the block is added to the blocks already there.
    StatusCode write(const std::string& name, std::int32_t append, const WriteRecords& c) const {
        return RAW_WRITE_TRACEO(path(name), append, c.file, c.range, c.supplement, c.points, c.companion);
    }
    std::vector<std::string> written(const std::string& name) const { return lines_of(dir.read(name)); }

    WriteRecords w;
    testing::TempDir dir;
};

TEST_F(RawTraceo, WritesTheLinesOfABlock) {
    ASSERT_EQ(write("c.plt", 0, w), 0);
    const std::string text = dir.read("c.plt");
    // Compares the first LF with the first CR LF. A bare LF ahead of it gives a different
    // position, and a file with no line end at all fails too, because npos + 1 wraps to 0.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);  // lines end with CR LF
    // The order matters as much as the words, since the whole list is compared. In the data lines
    // the step of 0.5 gives x one decimal, the intensity loses its trailing zeros but keeps its
    // point, and q closes the line.
    const std::vector<std::string> expected = {
        "!@!!MOLVA TRACEO FILE: Chi integration type",
        "!@!!Title: Quartz",
        "!@!!Comment: Integrated.",
        "!@!!Wavelengths    1.54184   1.54056   1.54439",
        "!@!!Integration range: 2Theta: 5.000 to 45.000  Gamma: -60.000 to 60.000",
        "!@!!Integration method: normalized by solid angle",
        "!@!N",
        "!@!SS",
        "!@!M",
        "!@!L 0.0 0.0 0.0 0.0",
        "!@!XDegrees",
        "!@!YCounts",
        "10.0 1. " + q_text(10.0, 1.54184),
        "10.5 4. " + q_text(10.5, 1.54184),
        "11.0 2.5 " + q_text(11.0, 1.54184),
    };
    EXPECT_EQ(written("c.plt"), expected);

    // Other header lines.
    w.file.set_text(raw_file::kComment, raw_file::kCommentSize, "Frame: q_1_001.mfrm");
    // The fourth limit does double duty. At 60 it is the end of the Gamma range; at 1005 it makes
    // the block a slice, and the range line shows 1005 - 1000 as "Width: 5.000" in place of an
    // end.
    w.supplement.set_f32(raw_supp::kLimit4, 1005.0F);
    w.supplement.set_i32(raw_supp::kMethod, 9);
    ASSERT_EQ(write("c.plt", 0, w), 0);
    std::vector<std::string> lines = written("c.plt");
    EXPECT_EQ(lines[0], "!@!!MOLVA TRACEO FILE: Slice integration type");
    EXPECT_EQ(lines[2], "!@!!Frame: q_1_001.mfrm");
    EXPECT_EQ(lines[4], "!@!!Integration range: 2Theta: 5.000 to 45.000  Gamma: -60.000  Width: 5.000");
    EXPECT_EQ(lines[5], "!@!!Integration method: unknown");

    // An empty comment drops its line altogether, so the following lines move up by one: the
    // wavelengths are now at index 2, not 3.
    w.file.set_text(raw_file::kComment, raw_file::kCommentSize, "");
    w.range.set_i32(raw_range::kScanType, 257);
    // For scan type 257 the method field carries the angle in thousandths, so 30500 is printed as
    // 30.500. The limits are printed as whole numbers, the width being the 1005 set above without
    // 1000 taken off, and the method line is left out, which puts "!@!N" at index 4.
    w.supplement.set_i32(raw_supp::kMethod, 30500);
    ASSERT_EQ(write("c.plt", 0, w), 0);
    lines = written("c.plt");
    EXPECT_EQ(lines[0], "!@!!MOLVA TRACEO FILE: Pixel integration type");
    EXPECT_EQ(lines[2], "!@!!Wavelengths    1.54184   1.54056   1.54439");
    EXPECT_EQ(lines[3], "!@!!Integration range: x: 5 y: 45 length: -60 width: 1005  angle: 30.500");
    EXPECT_EQ(lines[4], "!@!N");
    // A profile along a line runs in pixels.
    EXPECT_EQ(lines[8], "!@!XPixels");
}

TEST_F(RawTraceo, DataLineColumns) {
    // The step sets the decimals of x: 0.02 gives two, 1 gives none, 0.00001 gives five, and 1/3,
    // which no short decimal matches, gives six. A first companion of -1 means no companion
    // column; other values add one holding sqrt(y / companion), as sqrt(100 / 4) = 5, or 0 when
    // the companion is not positive or the ratio is negative. The q column needs a wavelength and
    // appears here for scan types 0 and 2, not for 4.
    const struct {
        const char* what;
        std::int32_t scan_type;
        double step;
        float y;
        float companion0;
        double wavelength;
        std::string line;
    } cases[] = {
        {"step 0.02", 4, 0.02, 100.0F, -1.0F, 1.5, "1.00 100."},
        {"step 1/3", 4, 1.0 / 3.0, 100.0F, -1.0F, 1.5, "1.000000 100."},
        {"step 1", 4, 1.0, 12.5F, -1.0F, 1.5, "1 12.5"},
        {"step 0.00001", 4, 0.00001, 0.0F, -1.0F, 1.5, "1.00000 0."},
        {"negative step", 4, -0.25, -3.0F, -1.0F, 1.5, "1.00 -3."},
        {"companion", 4, 0.5, 100.0F, 4.0F, 1.5, "1.0 100. 5.000000"},
        {"companion 0", 4, 0.5, 100.0F, 0.0F, 1.5, "1.0 100. 0.000000"},
        {"negative companion", 4, 0.5, 100.0F, -4.0F, 1.5, "1.0 100. 0.000000"},
        {"negative ratio", 4, 0.5, -100.0F, 4.0F, 1.5, "1.0 -100. 0.000000"},
        {"q for scan type 2", 2, 0.5, 1.0F, -1.0F, 1.5, "1.0 1. " + q_text(1.0, 1.5)},
        {"q for scan type 0", 0, 0.5, 1.0F, -1.0F, 1.5, "1.0 1. " + q_text(1.0, 1.5)},
        {"no q without a wavelength", 2, 0.5, 1.0F, -1.0F, 0.0, "1.0 1."},
        {"four columns", 2, 0.5, 9.0F, 1.0F, 1.5, "1.0 9. 3.000000 " + q_text(1.0, 1.5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRecords one;
        one.range.set_i32(raw_range::kScanType, c.scan_type);
        // The field that holds the start of x depends on the scan type, so the type has to be
        // known before the start can be stored.
        one.range.set_f64(raw_x_start_offset(c.scan_type), 1.0);
        one.range.set_f64(raw_range::kStep, c.step);
        one.range.set_i32(raw_range::kPointCount, 1);
        one.points = {c.y};
        one.companion = {c.companion0};
        // The q column is computed from the average wavelength, not from alpha 1 or alpha 2.
        one.file.set_f64(raw_file::kAlphaAverage, c.wavelength);
        ASSERT_EQ(write("d.plt", 0, one), 0);
        // With one point in the curve the last line of the file is its single data line, so the
        // header lines need not be counted.
        EXPECT_EQ(written("d.plt").back(), c.line);
    }

    // x is accumulated by adding the step.
    WriteRecords many;
    many.range.set_i32(raw_range::kScanType, 4);
    many.range.set_f64(raw_range::kChiStart, 0.0);
    many.range.set_f64(raw_range::kStep, 0.1);
    many.range.set_i32(raw_range::kPointCount, 31);
    many.points.assign(31, 1.0F);
    ASSERT_EQ(write("m.plt", 0, many), 0);
    double x = 0.0;
    // The 31st point lies 30 steps after the first, hence 30 additions for 31 points. Adding in
    // the same way gives the expected text the same rounding errors as the written x.
    for (int i = 0; i < 30; ++i) x += 0.1;
    char expect[64];
    std::snprintf(expect, sizeof expect, "%.1f 1.", x);
    EXPECT_EQ(written("m.plt").back(), expect);
}

// The numbers of a data line carry printf's digits, its rounding of ties and
// its signs included.
TEST_F(RawTraceo, DataLineNumbersAsPrintfWritesThem) {
    // Each row puts a value where a hand-made number formatter could part from printf: 0.125 with
    // two decimals is an exact tie, 2.675 is stored slightly below its decimal value, and -1.0e-9
    // has to keep its sign although its digits round to zero. Infinity and NaN have no digits at
    // all.
    const struct {
        double x0;
        double step;
        float y;
        float companion0;
    } cases[] = {
        {0.125, 0.01, 0.0000005F, -1.0F},    // ties of the binary value
        {2.675, 0.01, 1.0e-7F, 4.0F},        // 2.67499999...
        {-0.0, 0.5, -0.0F, -1.0F},           // negative zero
        {-1.0e-9, 0.1, -1.0e-9F, 9.0F},      // rounds to a negative zero
        {1.0e15, 1.0, 3.4e38F, 0.25F},       // long integer parts
        {12345.678901, 0.000001, 123456.79F, 1.0e-30F},
        {0.0, 0.02, std::numeric_limits<float>::infinity(), 1.0F},
        {0.0, 0.02, std::numeric_limits<float>::quiet_NaN(), -1.0F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x0);
        WriteRecords one;
        one.range.set_i32(raw_range::kScanType, 2);
        one.range.set_f64(raw_x_start_offset(2), c.x0);
        one.range.set_f64(raw_range::kStep, c.step);
        one.range.set_i32(raw_range::kPointCount, 1);
        one.points = {c.y};
        one.companion = {c.companion0};
        one.file.set_f64(raw_file::kAlphaAverage, 1.5);
        ASSERT_EQ(write("n.plt", 0, one), 0);
        char buf[1024];
        // This covers just the steps used in the table above; the final 6 is for 0.000001. A new
        // row with another step needs its decimals added here, or the expected x will be wrong.
        const int decimals = c.step == 0.01 || c.step == 0.02 ? 2 : c.step == 0.1 || c.step == 0.5 ? 1
                             : c.step == 1.0 ? 0 : 6;
        std::snprintf(buf, sizeof buf, "%.*f %f", decimals, c.x0, static_cast<double>(c.y));
        std::string line = buf;
        // The intensity is still the last thing on the line, so its zeros can be cut from the end:
        // "1.000000" becomes "1.". The point stops the cut, which keeps zeros of the integer part.
        // The columns added below keep their six decimals, so this must come first.
        line.erase(line.find_last_not_of('0') + 1);
        if (c.companion0 != -1.0F) {
            // The division is done in double. For 3.4e38 and a companion of 0.25 the ratio is
            // 1.36e39, which would overflow to infinity in single precision.
            const double ratio = c.companion0 > 0.0F ? static_cast<double>(c.y) / c.companion0 : 0.0;
            std::snprintf(buf, sizeof buf, " %f", ratio >= 0.0 ? std::sqrt(ratio) : 0.0);
            line += buf;
        }
        line += " " + q_text(c.x0, 1.5);
        EXPECT_EQ(written("n.plt").back(), line);
    }
}

TEST_F(RawTraceo, IntegrationTypesRoundTrip) {
    const struct {
        std::int32_t type;
        float limit4;
        const char* word;
        std::int32_t back;
    } cases[] = {
        {0, 60.0F, "Chi", 2},  {1, 60.0F, "Chi", 2},   {2, 60.0F, "Chi", 2},     {2, 1005.0F, "Slice", 2},
        {3, 60.0F, "R.C.", 3}, {4, 60.0F, "2th", 4},   {11, 60.0F, "Rect", 11},  {257, 60.0F, "Pixel", 257},
        {6, 60.0F, "Horizontal", 6}, {7, 60.0F, "Vertical", 7}, {99, 60.0F, "????", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        WriteRecords t = w;
        t.range.set_i32(raw_range::kScanType, c.type);
        t.range.set_f64(raw_x_start_offset(c.type), 12.0);
        t.supplement.set_f32(raw_supp::kLimit4, c.limit4);
        ASSERT_EQ(write("t.plt", 0, t), 0);
        EXPECT_EQ(written("t.plt")[0], std::string("!@!!MOLVA TRACEO FILE: ") + c.word + " integration type");
        ReadRecords r;
        ASSERT_EQ(read("t.plt", 1, r), 0);
        const RawRangeHeader& h = r.range;
        EXPECT_EQ(h.i32(raw_range::kScanType), c.back);
        // The start was stored in the field for the written type and is looked for in the field
        // for the type read back; for types 0, 1 and 99 the type has changed in between.
        EXPECT_EQ(h.f64(raw_x_start_offset(c.back)), 12.0);
        EXPECT_EQ(h.f64(raw_range::kStep), 0.5);
        EXPECT_EQ(h.i32(raw_range::kPointCount), 3);
        // Four values are asked for although the curve has three points: the extra one shows that
        // what follows the last point reads as 0.
        EXPECT_EQ(r.first(4), (std::vector<float>{1.0F, 4.0F, 2.5F, 0.0F}));
        const RawFileHeader& f = r.file;
        EXPECT_EQ(f.text(raw_file::kTitle, raw_file::kTitleSize), "Quartz");  // as written: read and written back, the same line
        // The comment of the written curve does not survive the round trip; the reader puts its
        // own fixed text there.
        EXPECT_EQ(f.text(raw_file::kComment, raw_file::kCommentSize), "Converted TRACEO file");
        EXPECT_EQ(f.i32(raw_file::kFileStatus), 1);
        EXPECT_EQ(f.i32(raw_file::kRangeCount), 1);
        EXPECT_EQ(f.f64(raw_file::kAlpha1), 1.54056);
        EXPECT_EQ(f.f64(raw_file::kAlpha2), 1.54439);
        EXPECT_EQ(f.f64(raw_file::kAlphaAverage), 1.54184);
        // The ratio is not in the file but follows from the three wavelengths. It is the weight of
        // alpha 2 against alpha 1 that yields the average: 0.00128 / 0.00255, about 0.502.
        EXPECT_NEAR(f.f64(raw_file::kAlphaRatio), (1.54184 - 1.54056) / (1.54439 - 1.54184), 1e-12);
        // None of the written lines names an anode, so the reader derives it from the wavelengths.
        EXPECT_EQ(f.text(raw_file::kAnode, raw_file::kAnodeSize), "Cu");
        // The range header receives alpha 1, while the average goes to the file header.
        EXPECT_EQ(h.f64(raw_range::kWavelength), 1.54056);
        EXPECT_EQ(f.text(raw_file::kDate, raw_file::kDateSize).size(), 8U);
    }
}

// A "!@!" line that follows data lines opens a new block, while several in a row belong to the
// same one. The second block takes its title from an "!@!A" line and has a D exponent, mixed
// separators and an empty line among its data. The third has no integration type line and ends its
// data lines with a bare LF.
const char* const kThreeBlocks =
    "!@!!MOLVA TRACEO FILE: 2TH integration type\r\n"
    "!@!!Title: First\r\n"
    "!@!!Wavelengths    1.54184   1.54056   1.54439\r\n"
    "!@!N\r\n"
    "20.0 5.\r\n"
    "20.5 6.\r\n"
    "!@!!MOLVA TRACEO FILE: R.C. integration type\r\n"
    "!@!A Second\r\n"
    "  1.5D1,;7.5\r\n"
    "16.0 8.25\r\n"
    "\r\n"
    "17.0 9.\r\n"
    "!@!!Wavelengths    0.71073   0.70930   0.71359\r\n"
    "!@!!Title: Third\r\n"
    "30 1\n"
    "31 2\n";

TEST_F(RawTraceo, ReadsEachOfThreeBlocks) {
    dir.write("three.plt", kThreeBlocks);
    ReadRecords r;
    ASSERT_EQ(read("three.plt", 1, r), 0);
    EXPECT_EQ(r.file.i32(raw_file::kRangeCount), 3);
    EXPECT_EQ(r.file.text(raw_file::kTitle, raw_file::kTitleSize), "First");
    // The type word is "2TH" here where the writer puts "2th", so its case must not matter.
    EXPECT_EQ(r.range.i32(raw_range::kScanType), 4);
    EXPECT_EQ(r.range.f64(raw_range::kChiStart), 20.0);
    EXPECT_EQ(r.range.f64(raw_range::kStep), 0.5);
    EXPECT_EQ(r.range.i32(raw_range::kPointCount), 2);
    EXPECT_EQ(r.first(3), (std::vector<float>{5.0F, 6.0F, 0.0F}));

    ASSERT_EQ(read("three.plt", 2, r), 0);
    EXPECT_EQ(r.file.i32(raw_file::kRangeCount), 3);
    EXPECT_EQ(r.file.text(raw_file::kTitle, raw_file::kTitleSize), "Second");
    EXPECT_EQ(r.range.i32(raw_range::kScanType), 3);
    // The text "1.5D1" is read as 15 with D marking the exponent, and the run ",;" separates the
    // two numbers like a single separator. For scan type 3 the start goes to theta, and the chi
    // start is set to 9999.
    EXPECT_EQ(r.range.f64(raw_range::kThetaStart), 15.0);
    EXPECT_EQ(r.range.f64(raw_range::kChiStart), 9999.0);
    EXPECT_EQ(r.range.f64(raw_range::kStep), 1.0);
    EXPECT_EQ(r.range.i32(raw_range::kPointCount), 3);
    EXPECT_EQ(r.range.f64(raw_range::kWavelength), 1.54056);
    // The empty line between the second and third data lines neither ends the block nor counts as
    // a point.
    EXPECT_EQ(r.first(4), (std::vector<float>{7.5F, 8.25F, 9.0F, 0.0F}));

    ASSERT_EQ(read("three.plt", 3, r), 0);
    EXPECT_EQ(r.file.text(raw_file::kTitle, raw_file::kTitleSize), "Third");
    EXPECT_EQ(r.file.text(raw_file::kAnode, raw_file::kAnodeSize), "Mo");
    EXPECT_EQ(r.file.f64(raw_file::kAlpha1), 0.7093);
    // A block that names no integration type is taken as scan type 2, so its x start is a 2Theta.
    EXPECT_EQ(r.range.i32(raw_range::kScanType), 2);
    EXPECT_EQ(r.range.f64(raw_range::kTwoThetaStart), 30.0);
    EXPECT_EQ(r.range.f64(raw_range::kWavelength), 0.7093);
    // The read before left 9.0 in the third place of the same r, so the 0 shows that old points do
    // not remain behind a shorter curve.
    EXPECT_EQ(r.first(3), (std::vector<float>{1.0F, 2.0F, 0.0F}));
}

TEST_F(RawTraceo, DamagedFilesLeaveTheRecordsUntouched) {
    std::string many = "!@!!Title: x\n";
    // Numbering from 0 to 16384 makes 16385 lines, one more than a curve can hold. Cutting the
    // last one off for "most" leaves exactly the 16384 allowed.
    for (int i = 0; i < 16385; ++i) many += std::to_string(i) + " 1\n";
    std::string most = many.substr(0, many.rfind("16384 1\n"));
    std::string huge = "!@!!Title: x\n";
    for (int i = 0; i < 300000; ++i) huge += std::to_string(i) + " 1\n";
    // The short second block is the one asked for, so this case shows that an overlong block is
    // refused even when it only has to be passed over.
    huge += "!@!N\n1 2\n";
    const StatusCode invalid = ERR_STATUS(2, kFacRaw);
    // Two kinds of failure are told apart. Damage in the file is reported with its place, while a
    // block number out of range, an absent file or a missing "!@!" leaves the words empty. A last
    // line without its line end is refused even if its numbers look whole, because "12" may be the
    // start of "12345.6". In the truncated case 13 + 4 + 2 bytes give "byte 19".
    const struct {
        const char* what;
        std::string text;  // empty: no file
        std::int32_t block;
        StatusCode status;
        std::string words = "";  // what the report says is wrong with the file
    } cases[] = {
        {"good", kThreeBlocks, 3, 0},
        {"block 4 of three", kThreeBlocks, 4, invalid},
        {"block 0", kThreeBlocks, 0, invalid},
        {"huge block number", kThreeBlocks, 2147483647, invalid},
        {"missing file", "", 1, invalid},
        {"no magic", "# plot\n1 2\n", 1, invalid},
        {"a data line beginning with a letter", "!@!!Title: x\n1 2\nabc 3\n", 1, invalid,
         "line 3 unreadable"},
        {"a bad line in an earlier block", "!@!!Title: x\nx 2\n!@!N\n1 2\n", 2, invalid,
         "line 2 unreadable"},
        {"no intensity", "!@!!Title: x\n1 2\n3\n", 1, invalid, "line 3 unreadable"},
        {"intensity not a number", "!@!!Title: x\n1 ,;e\n", 1, invalid, "line 2 unreadable"},
        {"letters run into the intensity", "!@!!Title: x\r\n\r\n1 2\r\n2 1.2x5 7\r\n", 1, invalid,
         "line 4 unreadable"},
        {"letters run into x", "!@!!Title: x\n1 2\n2q 3\n", 1, invalid, "line 3 unreadable"},
        {"last line cut before its intensity", "!@!!Title: x\n1 2\n2 ", 1, invalid,
         "truncated at byte 19"},
        {"last line cut inside its intensity", "!@!!Title: x\n25.55 12345.6 1.0\n25.60 12", 1,
         invalid, "ends inside line 3"},
        {"last line of as many fields without its line end", "!@!!Title: x\n1 2 1\n2 3 1", 1, invalid,
         "ends inside line 3"},
        {"two columns, the last intensity cut", "!@!!Title: x\n10.80 1234.5\n10.85 1", 1, invalid,
         "ends inside line 3"},
        {"cut inside the only data line", "!@!!Title: x\n10.80 12", 1, invalid, "ends inside line 2"},
        {"a third column and separators", "!@!!Title: x\n1, 2 3\n2;4\t5\n", 1, 0},
        {"16384 data lines", most, 1, 0},
        {"16385 data lines", many, 1, invalid, "16385 points: more than the 16384 a curve can hold"},
        {"300000 data lines before another block", huge, 2, invalid,
         "300000 points: more than the 16384 a curve can hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the file of the case before. Otherwise the missing file case, which writes
        // nothing, would read that one.
        std::filesystem::remove(path("case.plt"));
        if (!c.text.empty()) dir.write("case.plt", c.text);
        ReadRecords r;
        r.sentinel();
        // Replaces whatever detail an earlier read left pending, so that the words checked below
        // belong to this case.
        err_set_pending_detail(" ");
        EXPECT_EQ(read("case.plt", c.block, r), c.status);
        // Works in both directions: a refused read must leave the marked records as they were, and
        // a successful one must have changed them.
        EXPECT_EQ(r.is_sentinel(), c.status != 0);
        EXPECT_EQ(err_status_words(c.status), c.words);
    }
}

// A curve holds a start and a step: a block whose x are not evenly spaced
// is refused in words naming the line where the spacing breaks, never read
// with x it does not have; x rounded to fewer decimals than the step needs,
// or drifting as a writer that adds the step in single precision leaves
// them, are read with the step over the whole block.
TEST_F(RawTraceo, AnUnevenBlockIsRefusedNamingTheLineWhereTheSpacingBreaks) {
    const auto block = [](const std::vector<std::string>& xs) {
        std::string t = "!@!!Title: x\n!@!N\n";
        for (std::size_t i = 0; i < xs.size(); ++i) t += xs[i] + " " + std::to_string(100 + i) + "\n";
        return t;
    };
    // 2000 points from 5 by 0.01, the x added up in single precision and
    // written with two decimals (they drift from 5 + 0.01 i by a point).
    std::vector<std::string> drifting;
    float x = 5.0F;
    for (int i = 0; i < 2000; ++i, x += 0.01F) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(x));
        drifting.emplace_back(text);
    }
    // Neighbouring x end up 0.012 or 0.013 apart, so no single pair gives the step. The whole
    // stretch does: (20.5 - 20) / 40 = 0.0125.
    std::vector<std::string> rounded;  // 0.0125 written with three decimals
    for (int i = 0; i < 41; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", 20.0 + 0.0125 * i);
        rounded.emplace_back(text);
    }
    const StatusCode invalid = ERR_STATUS(2, kFacRaw);
    const std::string tail = "; a curve holds a start and a step";
    // The message quotes x as the file spells it and gives two distances: for 5.00, 5.05, 5.20
    // these are 0.15 and 0.05. A repeated x gets its own wording, since a step of 0 is no spacing.
    // Rounding is allowed for according to the digits written, which lets 9.9997, 9.99985, 10 pass
    // as even while 10.18 in a row stepping by 0.05 does not.
    const struct {
        const char* what;
        std::string text;
        // Even spacing is demanded of the requested block alone: the last two cases read well
        // beside an uneven neighbour. An unreadable line differs, since it is refused even in an
        // earlier block.
        std::int32_t block;
        StatusCode status;
        std::string words;
        double start = 0.0, step = 0.0;
    } cases[] = {
        {"the spacing breaks at the third point", block({"5.00", "5.05", "5.20", "7.00"}), 1, invalid,
         "line 5: x 5.20 breaks the even spacing: 0.15 from the point before, 0.05 between the first two" + tail},
        // "5.0" and "5.2" next to "5.05" are written with the trailing zero
        // left off: they stand for 5.00 and 5.20, and the spacing breaks at
        // 5.2 as above.
        {"the same x with fewer decimals", block({"5.0", "5.05", "5.2", "7.0"}), 1, invalid,
         "line 5: x 5.2 breaks the even spacing: 0.15 from the point before, 0.05 between the first two" + tail},
        {"two points apart, the last one in step", block({"5.0", "5.05", "5.2", "5.25"}), 1, invalid,
         "line 5: x 5.2 breaks the even spacing: 0.15 from the point before, 0.05 between the first two" + tail},
        {"a gap after three points", block({"5.0", "5.05", "5.1", "5.3", "5.35"}), 1, invalid,
         "line 6: x 5.3 breaks the even spacing: 0.2 from the point before, 0.05 between the first two" + tail},
        {"even, trailing zeros left off", block({"5.0", "5.05", "5.1", "5.15", "5.2"}), 1, 0, "", 5.0, 0.05},
        // Six significant digits: past 10 the x has a decimal less.
        {"even, significant digits passing 10", block({"9.9997", "9.99985", "10", "10.0002", "10.0003"}), 1,
         0, "", 9.9997, 0.00015},
        {"one point out of place", block({"10.00", "10.05", "10.10", "10.18", "10.20"}), 1, invalid,
         "line 6: x 10.18 breaks the even spacing: 0.08 from the point before, 0.05 between the first two" + tail},
        {"spacing that grows", block({"1.0", "2.0", "4.0", "8.0"}), 1, invalid,
         "line 5: x 4.0 breaks the even spacing: 2 from the point before, 1 between the first two" + tail},
        {"an x repeated", block({"3.0", "3.0", "3.0"}), 1, invalid,
         "line 4: x 3.0 repeats the x before it" + tail},
        {"even", block({"5.00", "5.05", "5.10", "5.15"}), 1, 0, "", 5.0, 0.05},
        {"even, falling", block({"9.0", "8.5", "8.0", "7.5"}), 1, 0, "", 9.0, -0.5},
        {"even, with exponents", block({"1.00E+01", "1.05E+01", "1.10E+01"}), 1, 0, "", 10.0, 0.5},
        {"rounded to fewer decimals than the step", block(rounded), 1, 0, "", 20.0, 0.0125},
        {"added up in single precision", block(drifting), 1, 0, "", 5.0, 0.01},
        {"an uneven block before the one read", block({"1", "2", "5"}) + block({"7", "8", "9"}), 2, 0, "",
         7.0, 1.0},
        {"an uneven block after the one read", block({"7", "8", "9"}) + block({"1", "2", "5"}), 1, 0, "",
         7.0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("case.plt", c.text);
        ReadRecords r;
        r.sentinel();
        err_set_pending_detail(" ");
        EXPECT_EQ(read("case.plt", c.block, r), c.status);
        EXPECT_EQ(r.is_sentinel(), c.status != 0);
        EXPECT_EQ(err_status_words(c.status), c.words);
        // The expected start and step are filled in for the successful cases only; in the others
        // the records still hold the marker values.
        if (c.status != 0) continue;
        EXPECT_NEAR(r.range.f64(raw_range::kTwoThetaStart), c.start, 1e-9);
        // The tolerance is relative because the steps range from 0.00015 to 1, and takes the
        // absolute value because a falling block has a negative step.
        EXPECT_NEAR(r.range.f64(raw_range::kStep), c.step, 1e-6 * std::fabs(c.step));
    }
}

TEST_F(RawTraceo, WavelengthsWithoutARatio) {
    // All wavelengths 1.0 (a simulated curve): the ratio stays 0.
    dir.write("w.plt", "!@!!Wavelengths    1.00000   1.00000   1.00000\r\n1 2\r\n");
    ReadRecords r;
    ASSERT_EQ(read("w.plt", 1, r), 0);
    // With three equal wavelengths the formula for the ratio would be 0 / 0, so it must not be
    // evaluated here.
    EXPECT_EQ(r.file.f64(raw_file::kAlphaRatio), 0.0);
    EXPECT_EQ(r.file.text(raw_file::kAnode, raw_file::kAnodeSize), "");
    // A line too short for its fields reads 0 for the missing ones.
    dir.write("w.plt", "!@!!Wavelengths    1.50000\r\n1 2\r\n");
    ASSERT_EQ(read("w.plt", 1, r), 0);
    EXPECT_EQ(r.file.f64(raw_file::kAlphaAverage), 1.5);
    EXPECT_EQ(r.file.f64(raw_file::kAlpha1), 0.0);
}

TEST_F(RawTraceo, LongLinesAreCut) {
    dir.write("l.plt", "!@!!Title: " + std::string(600, 'a') + "\n1 2\n");
    ReadRecords r;
    ASSERT_EQ(read("l.plt", 1, r), 0);
    // The title field limits the text to 60 characters, far fewer than the line holds.
    EXPECT_EQ(r.file.text(raw_file::kTitle, raw_file::kTitleSize), std::string(60, 'a'));
    // The 513th character of a data line is dropped.
    dir.write("l.plt", "!@!N\n1 " + std::string(509, ' ') + "78\r\n");
    ASSERT_EQ(read("l.plt", 1, r), 0);
    // "1 " and 509 spaces take 511 characters, so the 7 is the 512th and still counts, while the 8
    // after it is lost. Without the cut the value would be 78.
    EXPECT_EQ(r.points[0], 7.0F);
}

TEST_F(RawTraceo, AppendAddsABlockOrLeavesTheFile) {
    // The append has to supply the missing line end first, or the new header would run into "1 2"
    // and spoil the old block's only point.
    dir.write("a.plt", "!@!!Title: old\r\n1 2");  // no line end after the last line
    ASSERT_EQ(write("a.plt", 1, w), 0);
    ReadRecords r;
    ASSERT_EQ(read("a.plt", 1, r), 0);
    EXPECT_EQ(r.file.i32(raw_file::kRangeCount), 2);
    EXPECT_EQ(r.first(2), (std::vector<float>{2.0F, 0.0F}));
    ASSERT_EQ(read("a.plt", 2, r), 0);
    EXPECT_EQ(r.first(3), w.points);

    // Neither a file of another format nor plain text may be appended to. The refusal has its own
    // status, 3, and the contents must stay the same byte for byte.
    for (const std::string& old : {test::v2_file_header(0).b, std::string("plain text\n")}) {
        dir.write("k.plt", old);
        EXPECT_EQ(write("k.plt", 1, w), ERR_STATUS(3, kFacRaw));
        EXPECT_EQ(dir.read("k.plt"), old);
    }
    // The exact listing also shows that neither the successful nor the refused appends leave a
    // temporary file behind.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.plt", "k.plt"}));

    // A point count the curve cannot hold is not written.
    w.range.set_i32(raw_range::kPointCount, 4);
    EXPECT_EQ(write("a.plt", 0, w), ERR_STATUS(2, kFacRaw));
}

}  // namespace
}  // namespace drav
