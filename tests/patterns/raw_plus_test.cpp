// RAW 1.0x files: reading ranges, the RAW 1.00 conversions, writing and
// appending, refusals that leave the old file, and the file-type detection.
#include "patterns/raw_plus.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "patterns/raw_fixture.h"
#include "support/err.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace drav {
namespace {

using test::Bytes;

// Gives the record's storage as it is, so that comparisons include reserved bytes which no
// accessor names.
template <typename Record>
std::string bytes_of(const Record& r) {
    return std::string(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
}

template <typename Record>
void load(Record& r, const std::string& bytes) {
    ASSERT_EQ(bytes.size(), r.bytes.size());
    std::memcpy(r.bytes.data(), bytes.data(), bytes.size());
}

// The records a reader fills, as the caller holds them.
struct Records {
    RawFileHeader file;
    RawRangeHeader range;
    RawSupplementRecord supplement;
    // Sized to the maximum beforehand, so the caller's vector has room for the longest curve.
    std::vector<float> points = std::vector<float>(kRawMaxPoints);

    // Values that no file holds.
    void sentinel() {
        file.bytes.fill(std::byte{0xAB});
        range.bytes.fill(std::byte{0xCD});
        supplement.bytes.fill(std::byte{0xEF});
        std::fill(points.begin(), points.end(), 42.0F);
    }
    // Builds a second set with the same pattern and compares everything, so one changed byte or
    // point is enough to return false.
    bool is_sentinel() const {
        Records s;
        s.sentinel();
        return file == s.file && range == s.range && supplement == s.supplement && points == s.points;
    }
};

const std::vector<float> kPlusPoints1{1.0F, 5.0F, 3.0F, 5.0F, 2.0F};
const std::vector<float> kPlusPoints2{7.0F, 8.0F, 9.0F};

// The standard file puts range 1 at 712 with 304 + 72 + 20 bytes and range 2 at 1108 with 304 +
// 12, 1424 bytes in all. Only range 1 has a supplementary record, so reaching range 2 requires the
// walk to count it.
class RawPlus : public ::testing::Test {
protected:
    Bytes header(std::int32_t ranges) const { return test::raw101_file_header(ranges); }
    Bytes range1() const { return test::raw_range(2, 16, 10.0, 0.5, kPlusPoints1, true); }
    Bytes range2() const { return test::raw_range(4, 24, -30.0, 1.0, kPlusPoints2, false); }
    Bytes two_ranges() const {
        Bytes f = header(2);
        f += range1();
        f += range2();
        return f;
    }

    std::string path(const std::string& name) const { return dir / name; }
    StatusCode read(const std::string& name, std::int32_t range, Records& r) const {
        return RAW_READ_PLUS(path(name), range, r.file, r.range, r.points, r.supplement);
    }
    StatusCode write(const std::string& name, std::int32_t append, const Records& r) const {
        return RAW_WRITE_PLUS(path(name), append, r.file, r.range, r.supplement, r.points);
    }
    // Records read from the fixture's range n.
    Records fixture_range(int n) {
        dir.write("fixture.raw", two_ranges().b);
        Records r;
        // EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(read("fixture.raw", n, r), 0);
        // Removed again, so that tests which list the directory see only their own files.
        std::filesystem::remove(path("fixture.raw"));
        return r;
    }

    testing::TempDir dir;
};

TEST_F(RawPlus, ReadsEachRangeOfATwoRangeFile) {
    dir.write("two.raw", two_ranges().b);
    Records r;
    ASSERT_EQ(read("two.raw", 1, r), 0);
    // The whole header must match, including the reserved bytes filled with letters.
    EXPECT_EQ(bytes_of(r.file), header(2).b);
    EXPECT_EQ(bytes_of(r.range), range1().b.substr(0, 304));
    EXPECT_EQ(bytes_of(r.supplement), range1().b.substr(304, 72));
    EXPECT_EQ(std::vector<float>(r.points.begin(), r.points.begin() + 5), kPlusPoints1);
    EXPECT_EQ(r.points[5], 0.0F);

    // Range 2 lies behind range 1's supplementary record.
    r.sentinel();
    ASSERT_EQ(read("two.raw", 2, r), 0);
    EXPECT_EQ(bytes_of(r.range), range2().b.substr(0, 304));
    EXPECT_EQ(bytes_of(r.supplement), std::string(72, '\0'));
    EXPECT_EQ(std::vector<float>(r.points.begin(), r.points.begin() + 3), kPlusPoints2);
    EXPECT_EQ(r.points[3], 0.0F);
}

TEST_F(RawPlus, LongerRangeHeadersAreSkippedToTheSupplement) {
    Bytes r = range1();
    // The stored length grows by the 16 bytes inserted at 304, so the supplement now starts at
    // 320. A reader that assumed 304 would take the q bytes for it.
    r.i32(0, 320);
    r.b.insert(304, std::string(16, 'q'));
    Bytes f = header(2);
    f += r;
    f += range2();
    dir.write("long.raw", f.b);
    Records got;
    ASSERT_EQ(read("long.raw", 1, got), 0);
    EXPECT_EQ(bytes_of(got.supplement), range1().b.substr(304, 72));
    EXPECT_EQ(std::vector<float>(got.points.begin(), got.points.begin() + 5), kPlusPoints1);
    // The walk to range 2 has to use the stored length as well.
    ASSERT_EQ(read("long.raw", 2, got), 0);
    EXPECT_EQ(std::vector<float>(got.points.begin(), got.points.begin() + 3), kPlusPoints2);
}

// In RAW 1.00 the texts are padded with blanks and "NM" marks wavelengths in nanometres. Reading
// turns the padding into NULs, multiplies the wavelengths by ten and replaces certain 9999 values
// by -1 and a step time of 0 by 1.
TEST_F(RawPlus, Raw100FilesAreConverted) {
    Bytes h(712);
    h.text(0, std::string("RAW1.00\0", 8)).i32(12, 1);
    h.fill(36, 72, ' ').text(36, "Old user");
    h.fill(108, 218, ' ').text(108, "Site");
    h.fill(326, 60, ' ').text(326, "Old sample");
    h.fill(386, 160, ' ').text(386, "Note");
    h.text(608, "Cu ").text(656, "NM");
    h.f64(616, 0.154184).f64(624, 0.154056).f64(632, 0.154439).f64(640, 0.139222);
    h.f32(664, 9999.0F);
    Bytes r = test::raw_range(2, 16, 20.0, 0.02, {4.0F}, false);
    r.f32(192, 0.0F).f32(200, 9999.0F).f32(204, 9999.0F).f32(220, 9999.0F).f32(212, 9999.0F);
    Bytes f = h;
    f += r;
    dir.write("old.raw", f.b);

    Records got;
    ASSERT_EQ(read("old.raw", 1, got), 0);
    Bytes g;
    g.b = bytes_of(got.file);
    EXPECT_EQ(g.b.substr(36, 72), "Old user" + std::string(64, '\0'));
    EXPECT_EQ(g.b.substr(108, 218), "Site" + std::string(214, '\0'));
    EXPECT_EQ(g.b.substr(326, 60), "Old sample" + std::string(50, '\0'));
    EXPECT_EQ(g.b.substr(386, 160), "Note" + std::string(156, '\0'));
    EXPECT_EQ(g.b.substr(608, 4), std::string("Cu\0\0", 4));
    EXPECT_EQ(g.b.substr(656, 4), std::string("A\0\0\0", 4));
    // Ten times 0.154056 need not be the double nearest to 1.54056, hence the small tolerance.
    EXPECT_NEAR(g.get_f64(624), 1.54056, 1e-12);
    EXPECT_NEAR(g.get_f64(616), 1.54184, 1e-12);
    EXPECT_NEAR(g.get_f64(640), 1.39222, 1e-12);
    EXPECT_EQ(g.get_f32(664), -1.0F);
    Bytes gr;
    gr.b = bytes_of(got.range);
    EXPECT_EQ(gr.get_f32(192), 1.0F);
    EXPECT_EQ(gr.get_f32(200), -1.0F);
    EXPECT_EQ(gr.get_f32(204), -1.0F);
    EXPECT_EQ(gr.get_f32(220), -1.0F);
    EXPECT_EQ(gr.get_f32(212), 9999.0F);  // not one of the converted values

    // A RAW 1.01 file keeps all of that as it is.
    Bytes f101 = f;
    // Only the seven characters change and the NUL behind them stays. With the other bytes
    // identical, a difference in the result can come only from the version.
    f101.text(0, "RAW1.01");
    dir.write("new.raw", f101.b);
    ASSERT_EQ(read("new.raw", 1, got), 0);
    EXPECT_EQ(bytes_of(got.file), f101.b.substr(0, 712));
    EXPECT_EQ(bytes_of(got.range), r.b.substr(0, 304));

    // A unit written "A " loses its blank.
    h.text(656, "A ");
    f = h;
    f += r;
    dir.write("old_a.raw", f.b);
    ASSERT_EQ(read("old_a.raw", 1, got), 0);
    g.b = bytes_of(got.file);
    EXPECT_EQ(g.b.substr(656, 4), std::string("A\0\0\0", 4));
    EXPECT_NEAR(g.get_f64(624), 0.154056, 1e-12);
}

// A failed read leaves the caller's records as they were.
TEST_F(RawPlus, FailedReadsLeaveTheRecordsUntouched) {
    auto one_range = [&](const Bytes& range) {
        Bytes f = header(1);
        f += range;
        return f.b;
    };
    // Spoils one 32-bit field of the good range 1, so each case differs from a readable file in a
    // single value.
    auto range_with = [&](std::size_t at, std::int32_t value) {
        Bytes r = range1();
        r.i32(at, value);
        return r;
    };
    Bytes walk_past = header(2);
    // 1000 points claim 4000 bytes, which puts the next header at 712 + 376 + 4000 = 5088, beyond
    // the end of the 1424-byte file. Range 2 is therefore not found.
    walk_past += range_with(4, 1000);
    walk_past += range2();
    std::string truncated = one_range(range1());
    // Six bytes reach back into the last two floats; the headers stay complete.
    truncated.resize(truncated.size() - 6);

    const StatusCode invalid = ERR_STATUS(2, kFacRaw), not_found = ERR_STATUS(4, kFacRaw);
    // Asking for a range the file does not hold gives status 4, damage met on the way gives status
    // 2. A value of -4 at offset 252, the bytes per point, would lead the walk backwards and must
    // be refused there.
    const struct {
        const char* what;
        std::string bytes;  // empty: no file
        std::int32_t range;
        StatusCode status;
    } cases[] = {
        {"range 1 good", two_ranges().b, 1, 0},
        {"range 2 good", two_ranges().b, 2, 0},
        {"range 3 of two", two_ranges().b, 3, not_found},
        {"range 0", two_ranges().b, 0, not_found},
        {"range -1", two_ranges().b, -1, not_found},
        {"missing file", "", 1, invalid},
        {"RAW2 file", "RAW2" + two_ranges().b.substr(4), 1, invalid},
        {"16384 points", one_range(test::raw_range(2, 16, 1.0, 0.1, std::vector<float>(16384, 1.0F), false)), 1, 0},
        {"16385 points", one_range(test::raw_range(2, 16, 1.0, 0.1, std::vector<float>(16385, 1.0F), false)), 1, invalid},
        {"negative point count", one_range(range_with(4, -1)), 1, invalid},
        {"negative supplementary length", one_range(range_with(256, -72)), 1, invalid},
        {"header length below 304", one_range(range_with(0, 100)), 1, invalid},
        {"negative length in the walk", header(2).b + range_with(252, -4).b + range2().b, 2, invalid},
        {"walk past the end", walk_past.b, 2, not_found},
        {"huge range number", two_ranges().b, 2147483647, not_found},
        {"truncated points", truncated, 1, invalid},
        {"truncated file header", two_ranges().b.substr(0, 300), 1, invalid},
        {"file header only", header(0).b, 1, not_found},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case with no bytes needs the earlier file gone.
        std::filesystem::remove(path("case.raw"));
        if (!c.bytes.empty()) dir.write("case.raw", c.bytes);
        Records r;
        r.sentinel();
        EXPECT_EQ(read("case.raw", c.range, r), c.status);
        // Failure and untouched records must go together, and so must success and filled ones.
        EXPECT_EQ(r.is_sentinel(), c.status != 0);
    }
}

TEST_F(RawPlus, ReadThenWriteReproducesTheRange) {
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        const Records r = fixture_range(n);
        ASSERT_EQ(write("copy.raw", 0, r), 0);
        // The records came from a file that counted two ranges, but a new file holds one, so the
        // writer has to set the count itself.
        Bytes expected = header(1);
        expected += n == 1 ? range1() : range2();
        EXPECT_EQ(dir.read("copy.raw"), expected.b);
    }
    EXPECT_EQ(dir.list(), std::vector<std::string>{"copy.raw"});
}

TEST_F(RawPlus, WriterWritesTheLengthsOfWhatItWrites) {
    Records r = fixture_range(1);
    RawRangeHeader& h = r.range;
    // The lengths in the caller's records are wrong on purpose. The writer must store what it
    // really writes: 304 for the header, 4 bytes for a point and 72 for the supplement.
    h.set_i32(raw_range::kHeaderLength, 0);
    h.set_i32(raw_range::kBytesPerPoint, 8);
    // A wavelength of zero counts as not given, and the writer fills it from the file header.
    h.set_f64(raw_range::kWavelength, 0.0);
    r.supplement.set_i32(raw_supp::kLength, 10);
    // The length serves only as a switch: 5 is above zero and brings the full 72-byte record, 0
    // brings none. The file sizes are 712 + 304 + 72 + 20 = 1108 and 1036.
    for (const std::int32_t supplementary : {5, 0}) {
        SCOPED_TRACE(supplementary);
        h.set_i32(raw_range::kSupplementLength, supplementary);
        ASSERT_EQ(write("w.raw", 0, r), 0);
        Bytes f;
        f.b = dir.read("w.raw");
        const std::size_t supp = supplementary > 0 ? 72 : 0;
        ASSERT_EQ(f.b.size(), 712 + 304 + supp + 5 * 4);
        EXPECT_EQ(f.get_i32(12), 1);
        EXPECT_EQ(f.get_i32(712 + 0), 304);
        EXPECT_EQ(f.get_i32(712 + 252), 4);
        EXPECT_EQ(f.get_i32(712 + 256), static_cast<std::int32_t>(supp));
        EXPECT_EQ(f.get_f64(712 + 240), 1.54056);  // K-alpha1 of the file header
        if (supp != 0) {
            EXPECT_EQ(f.get_i32(712 + 304), 200);
            EXPECT_EQ(f.get_i32(712 + 304 + 4), 72);
        }
        // The fourth point, 12 bytes in; it would be off if the supplement's size were miscounted.
        EXPECT_EQ(f.get_f32(712 + 304 + supp + 12), 5.0F);

        // And reads back.
        Records back;
        ASSERT_EQ(read("w.raw", 1, back), 0);
        EXPECT_EQ(back.points, r.points);
        // The first 8 bytes are left out, because they hold the length, which is 10 in the
        // caller's record and 72 in the file.
        EXPECT_EQ(bytes_of(back.supplement).substr(8),
                  supp != 0 ? bytes_of(r.supplement).substr(8) : std::string(64, '\0'));
    }
}

TEST_F(RawPlus, AppendAddsARangeAndKeepsTheFileHeader) {
    Bytes one = header(1);
    // Marks the old header, so that it can be told from the one in the records being appended,
    // whose comment must not replace it.
    one.text(386, "Kept comment");
    one += range2();
    dir.write("a.raw", one.b);
    Records r = fixture_range(1);
    ASSERT_EQ(write("a.raw", 1, r), 0);

    Bytes expected = one;
    // The count at offset 12 is the one old value that may change.
    expected.i32(12, 2);
    expected += range1();
    EXPECT_EQ(dir.read("a.raw"), expected.b);
    Records back;
    ASSERT_EQ(read("a.raw", 2, back), 0);
    EXPECT_EQ(std::vector<float>(back.points.begin(), back.points.begin() + 5), kPlusPoints1);

    // Append to a missing file makes a new one.
    ASSERT_EQ(write("new.raw", 1, r), 0);
    Bytes fresh = header(1);
    fresh += range1();
    EXPECT_EQ(dir.read("new.raw"), fresh.b);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.raw", "new.raw"}));
}

// A refused or failed write leaves the old file byte for byte, and no
// temporary beside it.
TEST_F(RawPlus, RefusedWritesKeepTheOldFile) {
    Records r = fixture_range(1);
    Bytes other_anode = header(1);
    other_anode.text(608, "Mo");
    other_anode += range2();
    Bytes other_instrument = other_anode;
    // With instrument codes 5 and 4 the same difference in anode is accepted; with equal codes it
    // is refused.
    other_instrument.i32(548, 4);
    const struct {
        const char* what;
        std::string old;
        StatusCode status;
    } cases[] = {
        {"a RAW2 file", "RAW2" + two_ranges().b.substr(4), ERR_STATUS(3, kFacRaw)},
        {"a text file", "!@! plot\n", ERR_STATUS(3, kFacRaw)},
        {"another anode", other_anode.b, ERR_STATUS(5, kFacRaw)},
        {"another anode, codes 5 and 4", other_instrument.b, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("k.raw", c.old);
        EXPECT_EQ(write("k.raw", 1, r), c.status);
        // The accepted case does change the file, so only refusals are compared with the old
        // bytes.
        if (c.status != 0) {
            EXPECT_EQ(dir.read("k.raw"), c.old);
        }
        EXPECT_EQ(dir.list(), std::vector<std::string>{"k.raw"});
    }
}

TEST_F(RawPlus, FailedWritesKeepTheOldFile) {
    Bytes old = header(1);
    old += range2();
    dir.write("k.raw", old.b);
    // Both curves must be read before the limit is set, since fixture_range writes a file of 1424
    // bytes, more than the limit allows.
    Records r = fixture_range(1);
    const Records second = fixture_range(2);

    // The file system refuses to let the file grow past 1200 bytes.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // The old file has 712 + 316 = 1028 bytes. Appending range 1 would make it 1424 and fails,
    // while writing range 2 anew gives 1028 again and fits. Only the soft limit is lowered, so it
    // can be raised back.
    small.rlim_cur = 1200;
    // By default this signal ends the process; when it is ignored, the oversized write returns an
    // error that the writer can report.
    auto* previous = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const StatusCode append = write("k.raw", 1, r);
    const StatusCode create = write("k.raw", 0, second);  // fits: the same file again
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);
    // Checked only after limit and signal are restored, because both apply to the whole process
    // and would affect its other output.
    EXPECT_NE(append, 0);
    EXPECT_EQ(create, 0);
    EXPECT_EQ(dir.read("k.raw"), old.b);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"k.raw"});

    // An unwritable directory.
    if (::getuid() != 0) {
        ::chmod(dir.path().c_str(), 0555);
        // Without write permission no new file can be created in the directory. Root is left out,
        // as it passes such checks. The mode is set back at once, since the writes below need it.
        EXPECT_NE(write("k.raw", 0, r), 0);
        ::chmod(dir.path().c_str(), 0755);
        EXPECT_EQ(dir.read("k.raw"), old.b);
    }

    // A curve of more points than the curve can hold is not written.
    r.range.set_i32(raw_range::kPointCount, kRawMaxPoints + 1);
    EXPECT_EQ(write("k.raw", 0, r), ERR_STATUS(2, kFacRaw));
    r.range.set_i32(raw_range::kPointCount, -1);
    EXPECT_EQ(write("k.raw", 0, r), ERR_STATUS(2, kFacRaw));
    EXPECT_EQ(dir.read("k.raw"), old.b);
}

TEST_F(RawPlus, DevicesAreWrittenDirectly) {
    const Records r = fixture_range(1);
    // The name is passed without the directory, because it must reach the writer as a bare device
    // name. Append has to work as well, although a device offers no old header to check.
    EXPECT_EQ(RAW_WRITE_PLUS("NUL", 0, r.file, r.range, r.supplement, r.points), 0);
    EXPECT_EQ(RAW_WRITE_PLUS("NUL", 1, r.file, r.range, r.supplement, r.points), 0);
    EXPECT_TRUE(dir.list().empty());
}

TEST_F(RawPlus, FileType) {
    // The separate flag tells an empty file from a missing one; both give -1. "RAW1" alone is too
    // short for type 3, letter case matters, and the plot mark may stand behind a prefix.
    const struct {
        const char* what;
        std::string bytes;  // empty with missing: no file
        bool missing;
        std::int32_t type;
    } cases[] = {
        {"RAW 1.01", two_ranges().b, false, 3},
        {"RAW 1.00", "RAW1.00" + std::string(100, '\0'), false, 3},
        {"RAW2", "RAW2" + std::string(100, '\0'), false, 2},
        {"RAW blank", "RAW " + std::string(100, '\0'), false, 1},
        {"plot text", "!@! title\n1 2\n", false, 4},
        {"plot text with a prefix", "<.!@! title\n", false, 4},
        {"four bytes RAW1", "RAW1", false, -1},
        {"lower case", "raw1.01", false, -1},
        {"empty", "", false, -1},
        {"missing", "", true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path("t.dat"));
        if (!c.missing) dir.write("t.dat", c.bytes);
        // The blanks added to the name must be ignored, or none of the files would be found.
        EXPECT_EQ(RAW_FILE_TYPE(path("t.dat") + "   "), c.type);
    }
}

TEST_F(RawPlus, FileTypeTracesItsTestsAtDebugLevel4) {
    dir.write("t.plt", "!@! x\n");
    const int previous = DBG_LEVEL();
    DBG_SET_LEVEL(4);
    testing::ConsoleCapture console;
    EXPECT_EQ(RAW_FILE_TYPE(path("t.plt")), 4);
    // The level is global, so it goes back before the checks and later tests do not print traces.
    DBG_SET_LEVEL(previous);
    const std::string& t = console.text();
    std::size_t at = 0;
    for (const char* line : {"\nCheck for VESTRAL-PLUS file format\n", "\nCheck for VESTRAL-AT V2 file format\n",
                             "\nCheck for VESTRAL-AT V1 file format\n", "\nCheck for TRACEO file format\n"}) {
        // Each search starts at the previous match, so the lines must appear in this order. Once
        // one is missing, at is npos and the following searches fail too.
        at = t.find(line, at);
        EXPECT_NE(at, std::string::npos) << line;
    }
}

}  // namespace
}  // namespace drav
