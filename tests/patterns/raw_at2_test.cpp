// VESTRAL-AT V2 files: reading the packed headers and their extension
// records, the conversions both ways, appending, and damaged files.
#include "patterns/raw_at2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "patterns/raw_at_fixture.h"
#include "support/err.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace drav {
namespace {

using test::Bytes;
using test::Extension;
using test::get_i16;
using test::put_i16;
using test::ReadRecords;
using test::WriteRecords;

// Packs 16-bit values back to back: at moves on by 2 and the call gets the offset before the step,
// so words({40, 30}) writes at 0 and 2 and yields the bytes 28 00 1E 00. put_i16 grows the string
// as needed.
Bytes words(std::initializer_list<std::int16_t> values) {
    Bytes b;
    std::size_t at = 0;
    for (std::int16_t v : values) put_i16(b, (at += 2) - 2, v);
    return b;
}

using test::kPoints1;
using test::kPoints2;

// GoogleTest builds a new fixture object for each test, so no files pass from one test to the
// next. The helpers resolve names inside dir and hand the records to the reader and writer; a
// status of 0 means success.
class RawAt2 : public ::testing::Test {
protected:
    // Two ranges: the first with extension records 1, 2, 6 and one of an
    // unknown type, the second without any.
    Bytes two_ranges() const {
        // The type-6 body is one 32-bit float, so with its 4-byte tag the record takes 8 bytes.
        Bytes six;
        six.f32(0, 2.5F);
        Bytes f = test::v2_file_header(2);
        // The four records take 14, 8, 8 and 10 bytes with their tags, which makes the header 60 +
        // 40 = 100 bytes long. With 12 bytes of points, range 2 starts at 256 + 100 + 12 = 368.
        // Tests that patch offsets rely on the type-1 record coming first.
        f += test::v2_range(3, {{1, words({3, 20, 15, 500, 250})}, {2, words({40, 30})}, {6, six},
                                {9, words({1, 2, 3})}},
                            kPoints1);
        Bytes r2 = test::v2_range(8, {}, kPoints2);
        // The fixture's default codes 231, -5, 1 and 2 are replaced in place, so that range 2
        // takes other branches of the slit, monochromator and rotation conversions than range 1.
        put_i16(r2, 40, 32766);
        put_i16(r2, 42, 0);
        put_i16(r2, 44, 0);
        put_i16(r2, 58, 7);
        f += r2;
        return f;
    }
    std::string path(const std::string& name) const { return dir / name; }
    StatusCode read(const std::string& name, std::int32_t range, ReadRecords& r) const {
        return RAW_READ_AT2(path(name), range, r.file, r.range, r.points);
    }
    // With append 0 the file is written anew with one range; with 1 the range goes behind those
    // already there.
    StatusCode write(const std::string& name, std::int32_t append, const WriteRecords& w) const {
        return RAW_WRITE_AT2(path(name), append, w.file, w.range, w.points);
    }
    // Wraps the file's bytes so that the fixture's own accessors inspect them, not the reader
    // under test.
    Bytes written(const std::string& name) const {
        Bytes b;
        b.b = dir.read(name);
        return b;
    }

    testing::TempDir dir;
};

TEST_F(RawAt2, ReadsBothRangesOfAFileWithExtensionRecords) {
    dir.write("two.raw", two_ranges().b);
    ReadRecords r;
    ASSERT_EQ(read("two.raw", 1, r), 0);
    using namespace raw_file;
    const RawFileHeader& f = r.file;
    EXPECT_EQ(f.text(kMagic, kMagicSize), "RAW1.01");
    EXPECT_EQ(f.i32(kFileStatus), 1);
    EXPECT_EQ(f.i32(kRangeCount), 2);
    EXPECT_EQ(f.text(kTitle, kTitleSize), "Quartz powder");
    EXPECT_EQ(f.text(kDate, kDateSize), "03/05/04");
    EXPECT_EQ(f.text(kTime, kTimeSize), "10:11:12");
    // The stored comment has no full stop, so one is put in before the conversion note. A comment
    // that already ends in one, such as "Integrated.", gets only a blank.
    EXPECT_EQ(f.text(kComment, kCommentSize), "Scan of quartz. Converted VESTRAL-AT V2 file");
    // The file header holds -1 at offset 202, which reads as instrument 1; going the other way,
    // instrument 5 is written there as 0.
    EXPECT_EQ(f.i32(kInstrument), 1);
    EXPECT_EQ(f.i32(kStage), 0);
    EXPECT_EQ(f.i32(kReserved556), 0);
    EXPECT_EQ(f.i32(kDetectorSystem), 0);
    EXPECT_EQ(f.i32(kMonochromator), 0);
    EXPECT_EQ(f.text(kAnode, kAnodeSize), "Cu");
    // The file stores 32-bit floats. Widening a float to double is exact, so the comparison can be
    // too, but only against the widened float: the double 1.54056 is a different number.
    EXPECT_EQ(f.f64(kAlpha1), double{1.54056F});
    EXPECT_EQ(f.f64(kAlpha2), double{1.54439F});
    EXPECT_EQ(f.f64(kBeta), double{1.39222F});
    EXPECT_EQ(f.f64(kAlphaRatio), 0.5);
    // The average weighs K-alpha2 by the ratio: (0.5 * 1.54439 + 1.54056) / 1.5 is about 1.541837.
    // The tolerance covers the float precision of the inputs.
    EXPECT_NEAR(f.f64(kAlphaAverage), (0.5 * 1.54439 + 1.54056) / 1.5, 1e-6);
    EXPECT_EQ(f.text(kUnit, kUnitSize), "A");

    using namespace raw_range;
    const RawRangeHeader& h = r.range;
    EXPECT_EQ(h.i32(kPointCount), 3);
    EXPECT_EQ(h.i32(kScanType), 4);  // code 3
    EXPECT_EQ(h.i32(kScanFlag), -2);
    EXPECT_EQ(h.f32(kStepTime), 2.0F);
    EXPECT_EQ(h.f64(kStep), double{0.05F});
    // A start stored as -1000000 stands for an absent value and comes back as 9999; the writer
    // maps it the other way.
    EXPECT_EQ(h.f64(kTwoThetaStart), 9999.0);
    EXPECT_EQ(h.f64(kThetaStart), 10.0);
    EXPECT_EQ(h.f64(kChiStart), 20.0);
    EXPECT_EQ(h.f64(kPhiStart), 30.0);
    EXPECT_EQ(h.f64(kXStart), 1.0);
    EXPECT_EQ(h.f64(kYStart), 2.0);
    EXPECT_EQ(h.f64(kZStart), 9999.0);
    EXPECT_EQ(h.text(kSlit1Kind, kSlitKindSize), "fix");
    // Code 231 stands for 0.1 * 1.01^231, about 0.996.
    EXPECT_NEAR(h.f64(kSlit1Width), 0.996, 0.001);
    EXPECT_EQ(h.text(kSlit2Kind, kSlitKindSize), "n.c.");
    EXPECT_EQ(h.f64(kSlit2Width), 9999.0);
    // Both namespaces are open by now and each has a kMonochromator, so the bare name would be
    // ambiguous.
    EXPECT_EQ(h.text(raw_range::kMonochromator, kMonochromatorSize), "In");
    EXPECT_EQ(h.f32(kTemperature), 25.0F);
    // Rotation code 2 reads as 30 degrees and 45 degrees is written as 3, which makes 15 degrees a
    // step for these codes.
    EXPECT_EQ(h.f32(kSampleRotation), 30.0F);
    EXPECT_EQ(h.f64(kWavelength), double{1.54056F});
    EXPECT_EQ(h.i32(kDetectorCode), 9999);
    // The type-1 words are 3, 20, 15, 500, 250. The second fills kExtension2 and the third
    // kExtension1, so the order is crossed. The last two count thousandths: 500 gives 0.5, and 500
    // + 250 gives 0.75.
    EXPECT_EQ(h.i32(kExtensionCode), 3);
    EXPECT_EQ(h.f32(kExtension2), 20.0F);
    EXPECT_EQ(h.f32(kExtension1), 15.0F);
    EXPECT_FLOAT_EQ(h.f32(kExtension3), 0.5F);
    EXPECT_FLOAT_EQ(h.f32(kExtension4), 0.75F);
    EXPECT_EQ(h.i32(kVoltage), 40);
    EXPECT_EQ(h.i32(kCurrent), 30);
    EXPECT_EQ(h.f32(kExtension5), 2.5F);
    EXPECT_EQ(r.first(4), (std::vector<float>{1.0F, 5.0F, 3.0F, 0.0F}));

    // Range 2 lies behind the extension records of range 1.
    ASSERT_EQ(read("two.raw", 2, r), 0);
    EXPECT_EQ(r.range.i32(kScanType), 129);  // code 8
    EXPECT_EQ(r.range.i32(kDetectorCode), 5);
    EXPECT_EQ(r.range.text(kSlit1Kind, kSlitKindSize), "V6");
    EXPECT_EQ(r.range.text(kSlit2Kind, kSlitKindSize), "Unkn");
    EXPECT_EQ(r.range.text(raw_range::kMonochromator, kMonochromatorSize), "Out");
    EXPECT_EQ(r.range.f32(kSampleRotation), 0.0F);  // code 7: unchanged
    // Range 2 has no extension records. The same ReadRecords still held 40 from range 1, so 9999
    // shows that a read resets what the file leaves out.
    EXPECT_EQ(r.range.i32(kVoltage), 9999);
    EXPECT_EQ(r.range.f32(kExtension1), 9999.0F);
    // The third value was 3.0 after the first read, so the zero proves that the reader clears the
    // points behind the last one.
    EXPECT_EQ(r.first(3), (std::vector<float>{7.0F, 8.0F, 0.0F}));
}

// Two-digit years split at 60: 59 becomes 2059 and 60 becomes 1960. A month outside 1 to 12 is
// written as "Mmm" and reads back as 00, while day and year survive. The V2 field is 12
// characters, the last one a blank.
TEST_F(RawAt2, DatesBothWays) {
    const struct {
        const char* raw;
        const char* v2;
    } cases[] = {
        {"03/05/04", "05-Mar-2004 "}, {"12/31/59", "31-Dec-2059 "}, {"01/01/60", "01-Jan-1960 "},
        {"07/14/99", "14-Jul-1999 "}, {"13/05/04", "05-Mmm-2004 "}, {"00/05/04", "05-Mmm-2004 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        WriteRecords w;
        w.file.set_text(raw_file::kDate, raw_file::kDateSize, c.raw);
        ASSERT_EQ(write("d.raw", 0, w), 0);
        EXPECT_EQ(written("d.raw").b.substr(168, 12), c.v2);
        ReadRecords r;
        ASSERT_EQ(read("d.raw", 1, r), 0);
        const bool month_known = std::string(c.v2).substr(3, 3) != "Mmm";
        // For an unknown month only the first two characters change: "13/05/04" is expected back
        // as "00/05/04".
        EXPECT_EQ(r.file.text(raw_file::kDate, raw_file::kDateSize),
                  month_known ? std::string(c.raw) : "00" + std::string(c.raw).substr(2));
    }
    // The month's letters in any case.
    Bytes f = test::v2_file_header(1);
    // The replacement is as long as the fixture's own date, so the time field at 180 keeps its
    // place.
    f.text(168, "05-MAR-2004 ");
    f += test::v2_range(1, {}, kPoints2);
    dir.write("upper.raw", f.b);
    ReadRecords r;
    ASSERT_EQ(read("upper.raw", 1, r), 0);
    EXPECT_EQ(r.file.text(raw_file::kDate, raw_file::kDateSize), "03/05/04");
}

// For "fix", in any case, the code is the logarithm of width / 0.1 to base 1.01, cut towards zero:
// width 1.0 gives 231.4 and so 231, width 0.05 gives -69.7 and so -69. Widths of zero or less have
// no logarithm and get -32768, and 1e300 is held at 32767. For the other kinds the width plays no
// part; "Unkn" and unknown names give 0.
TEST_F(RawAt2, SlitCodes) {
    const struct {
        const char* kind;
        double width;
        std::int16_t code;
    } cases[] = {
        {"fix", 1.0, 231}, {"FIX", 1.0, 231},     {"n.c.", 0.0, -32768}, {"V20", 0.0, 32767},
        {"V6", 0.0, 32766}, {"Unkn", 5.0, 0},      {"other", 1.0, 0},     {"fix", 0.0, -32768},
        {"fix", -1.0, -32768}, {"fix", 1e300, 32767}, {"fix", 0.05, -69},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.width));
        EXPECT_EQ(raw_at2_slit_code(c.kind, c.width), c.code);
    }
    double width = 0;
    std::string kind;
    raw_at2_slit_from_code(231, width, kind);
    EXPECT_EQ(kind, "fix");
    EXPECT_NEAR(width, std::pow(1.01, 231) * 0.1, 1e-12);
    // Width 1.0 does not come back exactly, because the fraction of 231.4 was dropped on the way
    // in.
    EXPECT_NEAR(width, 0.996, 0.001);
}

// Checks the written bytes at literal offsets, so that an error made alike by writer and reader
// cannot hide.
TEST_F(RawAt2, RangeHeaderWrittenAtItsOffsets) {
    WriteRecords w;
    using namespace raw_range;
    w.range.set_i32(kVoltage, 40);
    w.range.set_i32(kCurrent, 40);
    // A kExtension5 of -1 means that there is no type-6 record. The extension code is left as
    // initialised, which yields no type-1 record either, so the voltage and current record is the
    // only one.
    w.range.set_f32(kExtension5, -1.0F);
    w.range.set_text(raw_range::kMonochromator, kMonochromatorSize, "In");
    w.range.set_text(kSlit1Kind, kSlitKindSize, "fix");
    w.range.set_f64(kSlit1Width, 1.0);
    // Far beyond a 16-bit word; the writer must limit it to 32767, not let the conversion
    // overflow.
    w.range.set_f32(kTemperature, 1e9F);
    w.range.set_f32(kSampleRotation, 45.0F);
    // The flag field is 16 bits wide and keeps the low half, 0x2345.
    w.range.set_i32(kScanFlag, 0x12345);
    ASSERT_EQ(write("h.raw", 0, w), 0);
    const Bytes f = written("h.raw");
    // File header, then 60 + 8 bytes of range header, then three points of 4 bytes.
    ASSERT_EQ(f.b.size(), 256U + 68U + 12U);
    EXPECT_EQ(f.b.substr(0, 4), "RAW2");
    EXPECT_EQ(f.get_i32(4), 1);
    // Text fields are padded with blanks to their full width: 6 + 26 = 32 here and 11 + 117 = 128
    // for the comment.
    EXPECT_EQ(f.b.substr(8, 32), "Quartz" + std::string(26, ' '));
    EXPECT_EQ(f.b.substr(40, 128), "Integrated." + std::string(117, ' '));
    EXPECT_EQ(f.b.substr(180, 8), "10:11:12");
    EXPECT_EQ(f.b.substr(188, 2), "Cu");
    EXPECT_EQ(f.get_f32(190), 1.54056F);
    EXPECT_EQ(f.get_f32(194), 1.54439F);
    EXPECT_EQ(f.get_f32(198), 0.5F);
    EXPECT_EQ(get_i16(f, 202), 0);  // instrument 5
    // The rest of the file header up to byte 256 must be zero, not left over memory.
    EXPECT_EQ(f.b.substr(210, 46), std::string(46, '\0'));

    const std::size_t r = 256;
    EXPECT_EQ(get_i16(f, r + 0), 68);
    EXPECT_EQ(get_i16(f, r + 2), 3);
    EXPECT_EQ(get_i16(f, r + 4), 1);
    EXPECT_EQ(get_i16(f, r + 6), 0x2345);
    EXPECT_EQ(f.get_f32(r + 8), 1.0F);
    EXPECT_EQ(f.get_f32(r + 12), 0.5F);
    EXPECT_EQ(f.get_f32(r + 16), 10.0F);
    EXPECT_EQ(f.get_f32(r + 20), -1000000.0F);  // theta start 9999
    EXPECT_EQ(get_i16(f, r + 40), 231);
    EXPECT_EQ(get_i16(f, r + 42), 0);  // "Unkn"
    EXPECT_EQ(get_i16(f, r + 44), 0);  // "In"
    EXPECT_EQ(get_i16(f, r + 46), 32767);  // clamped
    EXPECT_EQ(get_i16(f, r + 58), 3);  // 45 degrees
    EXPECT_EQ(get_i16(f, r + 60), 2);  // the one extension record: type 2
    EXPECT_EQ(get_i16(f, r + 62), 4);
    EXPECT_EQ(get_i16(f, r + 64), 40);
    EXPECT_EQ(get_i16(f, r + 66), 40);
    // The second point, 4.0, follows the 68-byte header and one 4-byte float.
    EXPECT_EQ(f.get_f32(r + 68 + 4), 4.0F);

    // The monochromator code 0 reads back as "Out".
    ReadRecords back;
    ASSERT_EQ(read("h.raw", 1, back), 0);
    EXPECT_EQ(back.range.text(raw_range::kMonochromator, kMonochromatorSize), "Out");
    EXPECT_EQ(back.file.text(raw_file::kComment, raw_file::kCommentSize),
              "Integrated. Converted VESTRAL-AT V2 file");
}

// Each type has a code and reads back as itself, with two exceptions: type 1 shares code 10 with
// type 0 and returns as 0, and the axes without a code of their own, 8 and 13, become code 1 with
// a warning and return as 2.
TEST_F(RawAt2, ScanCodesAndWarnings) {
    const struct {
        std::int32_t type;
        std::int16_t code;
        std::int32_t back;
        const char* warning;
    } cases[] = {
        {0, 10, 0, ""},  {1, 10, 0, ""},  {2, 1, 2, ""},      {3, 2, 3, ""},      {4, 3, 4, ""},
        {5, 4, 5, ""},   {6, 5, 6, ""},   {7, 6, 7, ""},      {129, 8, 129, ""},  {130, 9, 130, ""},
        {8, 1, 2, "WARNING: Z-axis scan converted to 2theta-axis scan\n"},
        {13, 1, 2, "WARNING: unknown-axis scan converted to 2theta-axis scan\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        WriteRecords w;
        w.range.set_i32(raw_range::kScanType, c.type);
        // Must exist before the write, so that the warning is caught. The empty strings in the
        // table demand that a plain conversion prints nothing.
        testing::ConsoleCapture console;
        ASSERT_EQ(write("s.raw", 0, w), 0);
        EXPECT_EQ(console.text(), c.warning);
        EXPECT_EQ(get_i16(written("s.raw"), 256 + 4), c.code);
        ReadRecords r;
        ASSERT_EQ(read("s.raw", 1, r), 0);
        EXPECT_EQ(r.range.i32(raw_range::kScanType), c.back);
    }
}

TEST_F(RawAt2, RoundTripsWithAndWithoutEachExtensionRecord) {
    using namespace raw_range;
    // The bits of mask switch on the records of type 1, 2 and 6, so the eight passes cover each
    // combination, including none at all.
    for (int mask = 0; mask < 8; ++mask) {
        SCOPED_TRACE(mask);
        WriteRecords w;
        if ((mask & 1) != 0) {
            w.range.set_i32(kExtensionCode, 7);
            w.range.set_f32(kExtension1, 12.0F);
            w.range.set_f32(kExtension2, -3.0F);
            w.range.set_f32(kExtension3, 0.25F);
            w.range.set_f32(kExtension4, 1.5F);
        }
        if ((mask & 2) != 0) {
            w.range.set_i32(kVoltage, 45);
            w.range.set_i32(kCurrent, 35);
        }
        if ((mask & 4) != 0) w.range.set_f32(kExtension5, 3.5F);
        ASSERT_EQ(write("x.raw", 0, w), 0);
        // A type-1 record adds a 4-byte tag and five words, the other two a tag and 4 bytes each.
        // Mask 5 gives 60 + 14 + 8 = 82, mask 7 gives 90.
        const int length = 60 + ((mask & 1) ? 14 : 0) + ((mask & 2) ? 8 : 0) + ((mask & 4) ? 8 : 0);
        EXPECT_EQ(get_i16(written("x.raw"), 256), length);
        ReadRecords r;
        ASSERT_EQ(read("x.raw", 1, r), 0);
        const RawRangeHeader& h = r.range;
        EXPECT_EQ(h.i32(kExtensionCode), (mask & 1) ? 7 : 9999);
        EXPECT_EQ(h.f32(kExtension1), (mask & 1) ? 12.0F : 9999.0F);
        EXPECT_EQ(h.f32(kExtension2), (mask & 1) ? -3.0F : 9999.0F);
        // This value and the next are stored as whole thousandths and divided again on reading,
        // hence the comparison with a float tolerance.
        EXPECT_FLOAT_EQ(h.f32(kExtension3), (mask & 1) ? 0.25F : 9999.0F);
        EXPECT_FLOAT_EQ(h.f32(kExtension4), (mask & 1) ? 1.5F : 9999.0F);
        EXPECT_EQ(h.i32(kVoltage), (mask & 2) ? 45 : 9999);
        EXPECT_EQ(h.i32(kCurrent), (mask & 2) ? 35 : 9999);
        // An absent type-6 record reads as -1, unlike the other extension fields, which read as
        // 9999.
        EXPECT_EQ(h.f32(kExtension5), (mask & 4) ? 3.5F : -1.0F);
        EXPECT_EQ(h.f64(kTwoThetaStart), 10.0);
        EXPECT_EQ(h.f64(kThetaStart), 9999.0);
        EXPECT_EQ(h.f64(kStep), 0.5);
        EXPECT_EQ(r.first(3), w.points);
        EXPECT_EQ(r.file.text(raw_file::kTitle, raw_file::kTitleSize), "Quartz");
        EXPECT_EQ(r.file.text(raw_file::kDate, raw_file::kDateSize), "03/05/04");
    }
}

TEST_F(RawAt2, RatioOfMinusOneGivesKAlpha1AsAverage) {
    Bytes f = test::v2_file_header(1);
    // With this ratio the divisor 1 + ratio of the weighted average is zero, so the reader has to
    // treat it apart and fall back on K-alpha1.
    f.f32(198, -1.0F);
    f += test::v2_range(1, {}, kPoints2);
    dir.write("r.raw", f.b);
    ReadRecords r;
    ASSERT_EQ(read("r.raw", 1, r), 0);
    EXPECT_EQ(r.file.f64(raw_file::kAlphaAverage), double{1.54056F});
    EXPECT_TRUE(std::isfinite(r.file.f64(raw_file::kAlphaAverage)));
}

// A successful append changes the range count and adds bytes at the end, nothing else. A refusal
// must be decided before the old file is touched.
TEST_F(RawAt2, AppendAddsARangeOrLeavesTheFile) {
    const Bytes old = two_ranges();
    dir.write("a.raw", old.b);
    WriteRecords w;  // instrument 5 against 1: accepted
    ASSERT_EQ(write("a.raw", 1, w), 0);
    const Bytes f = written("a.raw");
    EXPECT_EQ(f.get_i32(4), 3);
    // Skips the magic and the count in bytes 0 to 7; all other old bytes must be the same.
    EXPECT_EQ(f.b.substr(8, old.b.size() - 8), old.b.substr(8));
    ReadRecords r;
    ASSERT_EQ(read("a.raw", 3, r), 0);
    EXPECT_EQ(r.first(3), w.points);
    EXPECT_EQ(r.file.i32(raw_file::kRangeCount), 3);

    // Refusals leave the file byte for byte.
    WriteRecords other;
    // With the instrument equal, the anode alone decides: "Mo" against the file's "Cu" is refused.
    other.file.set_i32(raw_file::kInstrument, 1);  // as the file's
    other.file.set_text(raw_file::kAnode, raw_file::kAnodeSize, "Mo");
    // The header counts one range but two follow. A range added behind them would be found as
    // number 3 while the count said 2, so the writer refuses.
    Bytes counted_short = test::v2_file_header(1);
    counted_short += test::v2_range(1, {}, kPoints2);
    counted_short += test::v2_range(1, {}, kPoints2);
    const struct {
        const char* what;
        std::string old;
        const WriteRecords& curve;
        StatusCode status;
    } cases[] = {
        {"a RAW 1.01 file", test::raw101_file_header(1).b, w, ERR_STATUS(3, kFacRaw)},
        {"a V1 file", test::v1_range(true, 1024, 0, kPoints2).b, w, ERR_STATUS(3, kFacRaw)},
        {"another anode", old.b, other, ERR_STATUS(5, kFacRaw)},
        {"more ranges than counted", counted_short.b, w, ERR_STATUS(2, kFacRaw)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from its own old file, so the outcome of one cannot affect the next.
        dir.write("k.raw", c.old);
        EXPECT_EQ(write("k.raw", 1, c.curve), c.status);
        EXPECT_EQ(dir.read("k.raw"), c.old);
    }
    // An exact listing also shows that neither the append nor the refusals left a temporary file
    // behind.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.raw", "k.raw"}));
}

TEST_F(RawAt2, DamagedFilesLeaveTheRecordsUntouched) {
    const Bytes good = two_ranges();
    auto one_range = [](const Bytes& range) {
        Bytes f = test::v2_file_header(1);
        f += range;
        return f.b;
    };
    // Patches one 16-bit word in a copy of the good file, at an offset counted from the start of
    // the file; good itself stays intact for the other cases.
    auto changed = [&](std::size_t at, std::int16_t v) {
        Bytes f = good;
        put_i16(f, at, v);
        return f.b;
    };
    // 16385 still fits the signed 16-bit count, so this file is refused for exceeding the point
    // limit, not for a negative count.
    Bytes big = test::v2_range(1, {}, std::vector<float>(16385, 1.0F));
    Bytes most = test::v2_range(1, {}, std::vector<float>(16384, 1.0F));
    std::string truncated = good.b;
    // Cuts into the last float of range 2 and leaves its header whole.
    truncated.resize(truncated.size() - 3);
    const StatusCode invalid = ERR_STATUS(2, kFacRaw), not_found = ERR_STATUS(4, kFacRaw);
    const std::size_t r1 = 256;
    // Status 2 marks a malformed file, status 4 a range that is not there. A count of 30000 moves
    // the walk past the end, so range 2 is not found, while a header length of 20 makes the walk
    // itself invalid. A first record size of 11 shifts the next tag by one byte: 00 04 00 28 gives
    // a size of 10240, far outside the 100-byte header. A length of 62 leaves 2 bytes for a 4-byte
    // tag.
    const struct {
        const char* what;
        std::string bytes;  // empty: no file
        std::int32_t range;
        StatusCode status;
    } cases[] = {
        {"good", good.b, 2, 0},
        {"missing file", "", 1, invalid},
        {"another magic", "RAW " + good.b.substr(4), 1, invalid},
        {"range 0", good.b, 0, not_found},
        {"range 3 of two", good.b, 3, not_found},
        {"huge range number", good.b, 2147483647, not_found},
        {"header length 59", changed(r1, 59), 1, invalid},
        {"header length below 60 in the walk", changed(r1, 20), 2, invalid},
        {"negative point count", changed(r1 + 2, -1), 1, invalid},
        {"walk past the end", changed(r1 + 2, 30000), 2, not_found},
        {"16384 points", one_range(most), 1, 0},
        {"16385 points", one_range(big), 1, invalid},
        {"extension beyond the header", changed(r1 + 60 + 2, 11), 1, invalid},
        {"negative extension size", changed(r1 + 60 + 2, -2), 1, invalid},
        {"type-1 record too short", one_range(test::v2_range(1, {{1, words({1, 2})}}, kPoints2)), 1, invalid},
        {"tag cut by the header length", changed(r1, 62), 1, invalid},
        {"truncated points", truncated, 2, invalid},
        {"truncated file header", good.b.substr(0, 200), 1, invalid},
        {"file header only", good.b.substr(0, 256), 1, not_found},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the missing-file case would read the file of the case before.
        std::filesystem::remove(path("case.raw"));
        if (!c.bytes.empty()) dir.write("case.raw", c.bytes);
        ReadRecords r;
        r.sentinel();
        EXPECT_EQ(read("case.raw", c.range, r), c.status);
        // Works both ways: a failure must leave every byte and point alone, and a success must
        // have filled the records.
        EXPECT_EQ(r.is_sentinel(), c.status != 0);
    }
}

}  // namespace
}  // namespace drav
