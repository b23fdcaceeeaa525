// VESTRAL-AT V1 files: headers with and without the magic, the scan flags,
// the further-ranges count, appending, and damaged files.
#include "patterns/raw_at1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patterns/raw_at_fixture.h"
#include "support/err.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace drav {
namespace {

using test::Bytes;
using test::ReadRecords;
using test::WriteRecords;

using test::kPoints1;
using test::kPoints2;

// The helpers pass whole record sets, so a test changes only the fields it is about. Reads and
// writes take the file name through path(), which adds no extension.
class RawAt1 : public ::testing::Test {
protected:
    // Two ranges; the second header lacks the magic.
    Bytes two_ranges() const {
        // The flags word holds the scan type and one flag bit: 8192 + 2048 is type 3 with the flag
        // set, and 24576 is type 5 without it. The 1 after it is the number of further ranges, so
        // the reader expects two in all.
        Bytes f = test::v1_range(true, 8192 + 2048, 1, kPoints1);
        f += test::v1_range(false, 24576, 0, kPoints2);
        return f;
    }
    std::string path(const std::string& name) const { return dir / name; }
    StatusCode read(const std::string& name, std::int32_t range, ReadRecords& r) const {
        return RAW_READ_AT1(path(name), range, r.file, r.range, r.points);
    }
    StatusCode write(const std::string& name, std::int32_t append, const WriteRecords& w) const {
        return RAW_WRITE_AT1(path(name), append, w.file, w.range, w.points);
    }
    // Wraps a copy of the file's bytes so that header words can be read by offset. A copy taken
    // before an append does not show the append, so call it again after each write.
    Bytes written(const std::string& name) const {
        Bytes b;
        b.b = dir.read(name);
        return b;
    }

    testing::TempDir dir;
};

TEST_F(RawAt1, ReadsASecondRangeWithoutTheMagic) {
    dir.write("two.raw", two_ranges().b);
    ReadRecords r;
    ASSERT_EQ(read("two.raw", 1, r), 0);
    using namespace raw_file;
    const RawFileHeader& f = r.file;
    EXPECT_EQ(f.i32(kFileStatus), 1);
    EXPECT_EQ(f.i32(kRangeCount), 2);
    EXPECT_EQ(f.text(kTitle, kTitleSize), "Silicon");
    EXPECT_EQ(f.text(kComment, kCommentSize), "Converted VESTRAL-AT V1 file");
    EXPECT_EQ(f.text(kDate, kDateSize).size(), 8U);  // the file's time
    EXPECT_EQ(f.text(kTime, kTimeSize).size(), 8U);
    EXPECT_EQ(f.i32(kInstrument), 0);
    EXPECT_EQ(f.i32(kStage), 0);
    EXPECT_EQ(f.i32(kDetectorSystem), 0);
    EXPECT_EQ(f.i32(kMonochromator), 0);
    EXPECT_EQ(f.text(kAnode, kAnodeSize), "Cu");
    // The file stores a float, so the expected value is that float widened to double; the literal
    // 1.54056 as a double would not be equal.
    EXPECT_EQ(f.f64(kAlpha1), double{1.54056F});
    // The weighted mean of the two lines: the factor is 1 / (1 + 0.514), which gives about
    // 1.54186.
    EXPECT_NEAR(f.f64(kAlphaAverage), (1.54056 + 0.514 * 1.54439) * 0.6605019815059445, 1e-6);
    EXPECT_EQ(f.f64(kAlphaRatio), 0.514);
    EXPECT_EQ(f.text(kUnit, kUnitSize), "A");
    using namespace raw_range;
    EXPECT_EQ(r.range.i32(kPointCount), 3);
    EXPECT_EQ(r.range.i32(kScanType), 3);
    EXPECT_EQ(r.range.i32(kScanFlag), 1);
    EXPECT_EQ(r.range.f32(kStepTime), 1.5F);
    EXPECT_EQ(r.range.f64(kStep), double{0.02F});
    EXPECT_EQ(r.range.f64(kTwoThetaStart), 9999.0);
    EXPECT_EQ(r.range.f64(kThetaStart), 5.0);
    EXPECT_EQ(r.range.f64(kChiStart), 6.0);
    EXPECT_EQ(r.range.f64(kPhiStart), 7.0);
    EXPECT_EQ(r.range.f64(kWavelength), double{1.54056F});
    // The range has three points; the fourth place must be zero.
    EXPECT_EQ(r.first(4), (std::vector<float>{1.0F, 5.0F, 3.0F, 0.0F}));

    ASSERT_EQ(read("two.raw", 2, r), 0);
    EXPECT_EQ(r.range.i32(kScanType), 5);
    EXPECT_EQ(r.range.i32(kScanFlag), 0);
    EXPECT_EQ(r.range.f64(kThetaStart), 5.0);
    // The same records are used again, and the first read left 3.0 in the third place. Range 2 has
    // only two points, so the zero shows that the read clears what lies beyond them.
    EXPECT_EQ(r.first(3), (std::vector<float>{7.0F, 8.0F, 0.0F}));

    // A short header whose point count begins with the byte "R" (82 points)
    // is still a short header.
    Bytes f82 = test::v1_range(true, 1024, 2, kPoints1);
    f82 += test::v1_range(false, 1024, 0, std::vector<float>(82, 2.0F));
    f82 += test::v1_range(false, 16384, 0, kPoints2);
    dir.write("r82.raw", f82.b);
    ASSERT_EQ(read("r82.raw", 3, r), 0);
    EXPECT_EQ(r.range.i32(kScanType), 4);
    EXPECT_EQ(r.first(2), kPoints2);
    ASSERT_EQ(read("r82.raw", 2, r), 0);
    EXPECT_EQ(r.range.i32(kPointCount), 82);
}

TEST_F(RawAt1, ScanTypesAndTheFlagBitRoundTrip) {
    const struct {
        std::int32_t type;
        std::int32_t flags;
        std::int32_t back;
        const char* warning;
    } cases[] = {
        {2, 1024, 2, ""},
        {3, 8192, 3, ""},
        {4, 16384, 4, ""},
        {5, 24576, 5, ""},
        {0, 0, 0, ""},
        {6, 0, 0, "WARNING: X-axis scan converted to 2theta-axis scan\n"},
        {7, 0, 0, "WARNING: Y-axis scan converted to 2theta-axis scan\n"},
        {8, 0, 0, "WARNING: Z-axis scan converted to 2theta-axis scan\n"},
    };
    for (const auto& c : cases) {
        for (const std::int32_t flag : {0, 1}) {
            SCOPED_TRACE(std::to_string(c.type) + " flag " + std::to_string(flag));
            WriteRecords w;
            w.range.set_i32(raw_range::kScanType, c.type);
            w.range.set_i32(raw_range::kScanFlag, flag);
            testing::ConsoleCapture console;
            ASSERT_EQ(write("s.raw", 0, w), 0);
            EXPECT_EQ(console.text(), c.warning);
            // Type and flag share the word at byte 16, and neither may disturb the other: type 3
            // with the flag gives 8192 + 2048 = 10240.
            EXPECT_EQ(written("s.raw").get_i32(16), c.flags + (flag == 1 ? 2048 : 0));
            ReadRecords r;
            ASSERT_EQ(read("s.raw", 1, r), 0);
            EXPECT_EQ(r.range.i32(raw_range::kScanType), c.back);
            EXPECT_EQ(r.range.i32(raw_range::kScanFlag), flag);
            EXPECT_EQ(r.first(3), w.points);
        }
    }
}

TEST_F(RawAt1, HeaderWrittenAtItsOffsets) {
    WriteRecords w;
    // A count of 4 makes it visible which header takes its number from the curve and which from
    // the file.
    w.file.set_i32(raw_file::kRangeCount, 4);  // the curve's own count
    w.range.set_f32(raw_range::kStepTime, 3.0F);
    ASSERT_EQ(write("h.raw", 0, w), 0);
    Bytes f = written("h.raw");
    // A header of 156 bytes and three points of 4 bytes.
    ASSERT_EQ(f.b.size(), 156U + 12U);
    EXPECT_EQ(f.b.substr(0, 4), "RAW ");
    EXPECT_EQ(f.get_i32(4), 3);
    EXPECT_EQ(f.get_f32(8), 3.0F);
    EXPECT_EQ(f.get_f32(12), 0.5F);
    EXPECT_EQ(f.get_i32(20), 0);
    EXPECT_EQ(f.get_f32(24), 10.0F);
    EXPECT_EQ(f.get_f32(28), -1000000.0F);
    EXPECT_EQ(f.b.substr(40, 32), "Quartz" + std::string(26, ' '));
    EXPECT_EQ(f.get_f32(72), 1.54056F);
    EXPECT_EQ(f.get_f32(76), 1.54439F);
    EXPECT_EQ(f.b.substr(80, 72), std::string(72, '\0'));
    // The curve says 4 ranges, but a new file holds one, so the further ranges are 0.
    EXPECT_EQ(f.get_i32(152), 0);  // a new file
    EXPECT_EQ(f.get_f32(156 + 4), 4.0F);

    // Appended: the new header keeps the curve's count minus 1, the first
    // header counts the ranges.
    ASSERT_EQ(write("h.raw", 1, w), 0);
    f = written("h.raw");
    ASSERT_EQ(f.b.size(), 2 * (156U + 12U));
    EXPECT_EQ(f.get_i32(152), 1);
    EXPECT_EQ(f.b.substr(168, 4), "RAW ");
    EXPECT_EQ(f.get_i32(168 + 152), 3);
    ReadRecords r;
    ASSERT_EQ(read("h.raw", 2, r), 0);
    // The count comes from the first header, 1 + 1 = 2, even when range 2 is read, whose own
    // header says 3.
    EXPECT_EQ(r.file.i32(raw_file::kRangeCount), 2);
    EXPECT_EQ(r.first(3), w.points);
}

TEST_F(RawAt1, RefusedAppendsLeaveTheFile) {
    WriteRecords w;
    WriteRecords other;
    other.file.set_i32(raw_file::kInstrument, 0);
    other.file.set_text(raw_file::kAnode, raw_file::kAnodeSize, "Mo");
    // The cases refer to w and other instead of copying them, so both must outlive the list.
    const struct {
        const char* what;
        std::string old;
        const WriteRecords& curve;
        StatusCode status;
    } cases[] = {
        {"a V2 file", test::v2_file_header(0).b, w, ERR_STATUS(3, kFacRaw)},
        {"a text file", "!@!!x\r\n", w, ERR_STATUS(3, kFacRaw)},
        {"another anode", two_ranges().b, other, ERR_STATUS(5, kFacRaw)},
        {"more ranges than counted", test::v1_range(true, 1024, 0, kPoints1).b + two_ranges().b, w,
         ERR_STATUS(2, kFacRaw)},
        {"a negative count", test::v1_range(true, 1024, -3, kPoints1).b, w, ERR_STATUS(2, kFacRaw)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("k.raw", c.old);
        // Three kinds of refusal have separate codes: 3 for a file of another format, 5 for
        // another anode, and 2 for a range count that does not agree with the file's contents.
        EXPECT_EQ(write("k.raw", 1, c.curve), c.status);
        EXPECT_EQ(dir.read("k.raw"), c.old);
    }
    EXPECT_EQ(dir.list(), std::vector<std::string>{"k.raw"});

    // Accepted: codes 5 and 0 differ.
    dir.write("k.raw", two_ranges().b);
    ASSERT_EQ(write("k.raw", 1, w), 0);
    // Two ranges and the appended one make three, so the first header counts 2 further ranges.
    EXPECT_EQ(written("k.raw").get_i32(152), 2);
}

TEST_F(RawAt1, DamagedFilesLeaveTheRecordsUntouched) {
    const Bytes good = two_ranges();
    // Overwrites one 32-bit word in a fresh copy of the good file, so each case has a single
    // fault.
    auto changed = [&](std::size_t at, std::int32_t v) {
        Bytes f = good;
        f.i32(at, v);
        return f.b;
    };
    std::string truncated = good.b;
    truncated.resize(truncated.size() - 1);
    const StatusCode invalid = ERR_STATUS(2, kFacRaw), not_found = ERR_STATUS(4, kFacRaw);
    // The first range takes 168 bytes. The second has no magic, so its point count stands right at
    // byte 168, not four bytes later as in the first.
    const std::size_t second = 156 + 12;
    const struct {
        const char* what;
        std::string bytes;
        std::int32_t range;
        StatusCode status;
    } cases[] = {
        {"good", good.b, 2, 0},
        {"missing file", "", 1, invalid},
        {"another magic", "RAW2" + good.b.substr(4), 1, invalid},
        {"range 0", good.b, 0, not_found},
        {"range 3 of two", good.b, 3, not_found},
        {"huge range number", good.b, 2147483647, not_found},
        {"negative point count", changed(4, -1), 1, invalid},
        {"16385 points", test::v1_range(true, 1024, 0, std::vector<float>(16385, 1.0F)).b, 1, invalid},
        {"16384 points", test::v1_range(true, 1024, 0, std::vector<float>(16384, 1.0F)).b, 1, 0},
        {"negative count in the walk", changed(4, -1), 2, invalid},
        {"walk past the end", changed(4, 1000), 2, not_found},
        {"negative point count of a short header", changed(second, -5), 2, invalid},
        {"negative further ranges", changed(152, -1), 1, invalid},
        {"truncated points", truncated, 2, invalid},
        {"truncated first header", good.b.substr(0, 100), 1, invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path("case.raw"));
        // An empty string stands for no file at all, which is why the previous case's file is
        // removed first.
        if (!c.bytes.empty()) dir.write("case.raw", c.bytes);
        ReadRecords r;
        r.sentinel();
        EXPECT_EQ(read("case.raw", c.range, r), c.status);
        // Works both ways: a refused read must leave the file, range and point records as they
        // were, and a successful one must have changed them.
        EXPECT_EQ(r.is_sentinel(), c.status != 0);
    }
}

}  // namespace
}  // namespace drav
