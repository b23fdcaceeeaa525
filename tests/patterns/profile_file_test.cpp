// The profile calibration file: reading a profile, inserting one in peak
// order, removing one, and the damaged files that every operation refuses
// without touching them.
#include "patterns/profile_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <climits>
#include <csignal>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "patterns/raw_fixture.h"
#include "shell/cmd_support.h"
#include "support/test_files.h"

namespace drav {
namespace {

using test::Bytes;

// One profile as the record table describes it.
struct Prof {
    // The defaults belong together: five points from 19.96 in steps of 0.02 end at 20.04, so the
    // peak of 20 sits in the middle.
    float peak = 20.0F;
    std::int32_t n = 5;
    float first = 19.96F;
    float step = 0.02F;
    float time = 2.5F;
    float alpha1 = 1.54056F;
    float alpha2 = 1.54439F;
    float fwhm = 0.11F;
    float shift = 0.0F;
    std::string title = "Quartz 101";
    float tag = 0.0F;  // tells profiles of equal peaks apart

    // The last point is included, so there are n - 1 steps: 19.96 + 4 * 0.02 = 20.04. Insert gets
    // only the limits and the step, and must find n again from them.
    float last() const { return first + static_cast<float>(n - 1) * step; }
    std::vector<float> points() const {
        std::vector<float> p(static_cast<std::size_t>(n));
        // The values depend on the peak, so a block in the wrong place shows in its points as well
        // as its header: peak 20 gives 200 to 204, peak 10 gives 100 to 104. A tag of 0.5 shifts
        // them to 200.5 to 204.5.
        for (std::size_t i = 0; i < p.size(); ++i) p[i] = peak * 10.0F + tag + static_cast<float>(i);
        return p;
    }
};

// Moves first along with the peak, so that the default five points stay centred on it: a peak of
// 30 runs from 29.96 to 30.04. A test that then changes n or step has to set first itself if it
// wants the peak centred.
Prof at(float peak, float tag = 0.0F) {
    Prof p;
    p.peak = peak;
    p.first = peak - 0.04F;
    p.tag = tag;
    return p;
}

// Record r of the block at record offset o lies at byte 4 (o + r - 1).
std::size_t byte_of(std::size_t o, std::size_t r) { return 4 * (o + r - 1); }

// The block of p with record 39 = count_minus_1, written from the table.
Bytes block(const Prof& p, std::int32_t count_minus_1, std::string_view magic = "PRO ") {
    // A block is 39 header records and n point records of 4 bytes each, so the default five points
    // take 4 * 44 = 176 bytes and a file of two such blocks 352. Several expected sizes and
    // messages below rest on these numbers.
    Bytes b(4 * (39 + static_cast<std::size_t>(p.n)));
    std::string title = p.title;
    // The title field is records 11 to 18, exactly 32 bytes. Resizing both pads a short title with
    // blanks and cuts a long one, so the text can never run into record 19.
    title.resize(32, ' ');
    b.text(byte_of(0, 1), magic)
        .i32(byte_of(0, 2), p.n)
        .f32(byte_of(0, 3), p.time)
        .f32(byte_of(0, 4), p.step)
        .f32(byte_of(0, 7), p.first)
        .text(byte_of(0, 11), title)
        .f32(byte_of(0, 19), p.alpha1)
        .f32(byte_of(0, 20), p.alpha2)
        .f32(byte_of(0, 29), p.peak)
        .f32(byte_of(0, 30), p.fwhm)
        .f32(byte_of(0, 31), p.shift)
        .i32(byte_of(0, 39), count_minus_1);
    // Points start at record 40, byte 156, directly after the count in record 39.
    const std::vector<float> v = p.points();
    for (std::size_t i = 0; i < v.size(); ++i) b.f32(byte_of(0, 40 + i), v[i]);
    return b;
}

// A file of the profiles in this order, every record 39 = count - 1.
Bytes file_of(const std::vector<Prof>& profiles, std::string_view magic = "PRO ") {
    Bytes f;
    // Later blocks carry the count too, not just the first. An empty list gives an empty file, and
    // the size minus 1 is then never computed.
    for (const Prof& p : profiles) f += block(p, static_cast<std::int32_t>(profiles.size()) - 1, magic);
    return f;
}

// Compare two files record by record, naming the first record that differs.
void expect_records(const std::string& actual, const std::string& expected) {
    // A wrong size is reported but does not stop the comparison, so the first differing record is
    // still named. Records are numbered from the start of the file: with five-point blocks, record
    // 45 is the first of the second block.
    EXPECT_EQ(actual.size(), expected.size()) << "records " << actual.size() / 4 << " vs "
                                              << expected.size() / 4;
    for (std::size_t i = 0; i + 4 <= std::min(actual.size(), expected.size()); i += 4) {
        if (actual.compare(i, 4, expected, i, 4) != 0) {
            ADD_FAILURE() << "record " << i / 4 + 1 << " differs";
            return;
        }
    }
}

// Returns its own copy of the trimmed text, so a later reset or error cannot change a result
// already taken.
std::string pending() { return std::string(text_trim(pending_error_text().view())); }

// What PROFILE_READ gives back.
struct Read {
    // Every number starts at -7, a value no profile here contains, so a test can tell an output
    // that was left alone from one that was set. The 256 points are also the room the read may
    // fill; larger blocks need a resize first.
    std::vector<float> points = std::vector<float>(256, -7.0F);
    float first = -7, last = -7, step = -7;
    std::array<float, 4> wavelengths{-7, -7, -7, -7};
    float time = -7;
    FixedText<40> title;
    std::int32_t count = -7;
    float peak = -7, fwhm = -7, shift = -7;
};

class ProfileFile : public ::testing::Test {
protected:
    // A message left by an earlier test could otherwise satisfy a check on pending().
    void SetUp() override { pending_error_text_reset(); }

    // Adds no extension, so a test can pass a bare name such as "q" and check that the operation
    // itself completes it to q.pro.
    std::string path(const std::string& name) const { return dir / name; }

    StatusCode read(const std::string& name, std::int32_t n, Read& r) const {
        return PROFILE_READ(path(name), n, r.points, r.first, r.last, r.step, r.wavelengths, r.time,
                            r.title.span(), r.count, r.peak, r.fwhm, r.shift);
    }
    // For checks of the status alone; the values read are dropped.
    StatusCode read(const std::string& name, std::int32_t n) const {
        Read r;
        return read(name, n, r);
    }
    // With add 0 the profile replaces whatever the file holds; with add 1 it is put in among the
    // others by peak. The mean and beta in w have no counterpart in block(), so a comparison with
    // file_of() also checks that they leave no trace in the file.
    StatusCode insert(const std::string& name, std::int32_t add, const Prof& p) const {
        const std::array<float, 4> w{1.54184F, p.alpha1, p.alpha2, 1.39222F};
        return PROFILE_INSERT(path(name), add, p.points(), p.first, p.last(), p.step, w, p.time,
                              p.title, p.peak, p.fwhm, p.shift);
    }

    testing::TempDir dir;
};

TEST_F(ProfileFile, ReadsTheProfileAskedFor) {
    Prof a = at(20.0F);
    a.title = "Quartz 101";
    Prof b = at(26.6F);
    // The second profile differs from the first in length, step, limits, wavelengths and shift, so
    // a value taken from the wrong block shows up. Its title fills all 32 characters, leaving no
    // trailing blank to mark the end.
    b.n = 7;
    b.step = 0.5F;
    b.first = 25.1F;
    b.alpha1 = 1.6F;
    b.alpha2 = 0.0F;
    b.shift = 0.25F;
    b.title = std::string(32, 'T');
    dir.write("q.pro", file_of({a, b}).b);

    struct Case {
        std::int32_t n;
        const Prof* expected;
    };
    // Numbers below 1 read the first profile, so 0 and -3 give the same as 1. PROFILE_REMOVE is
    // stricter and refuses them.
    for (const Case c : {Case{0, &a}, Case{1, &a}, Case{-3, &a}, Case{2, &b}}) {
        SCOPED_TRACE(c.n);
        Read r;
        ASSERT_EQ(read("q.pro", c.n, r), 0);
        const Prof& p = *c.expected;
        const std::vector<float> v = p.points();
        EXPECT_EQ(std::vector<float>(r.points.begin(), r.points.begin() + p.n), v);
        EXPECT_EQ(r.points[static_cast<std::size_t>(p.n)], -7.0F);  // the rest left alone
        EXPECT_FLOAT_EQ(r.first, p.first);
        EXPECT_FLOAT_EQ(r.last, p.first + static_cast<float>(p.n - 1) * p.step);
        EXPECT_FLOAT_EQ(r.step, p.step);
        EXPECT_FLOAT_EQ(r.wavelengths[1], p.alpha1);
        EXPECT_FLOAT_EQ(r.wavelengths[2], p.alpha2);
        EXPECT_EQ(r.wavelengths[3], -7.0F);  // beta is not set
        EXPECT_FLOAT_EQ(r.time, p.time);
        std::string title = p.title;
        // The caller's title is 40 characters wide but the stored field only 32, so the remainder
        // has to come back as blanks.
        title.resize(40, ' ');
        EXPECT_EQ(std::string(r.title.view()), title);
        EXPECT_EQ(r.count, 2);
        EXPECT_FLOAT_EQ(r.peak, p.peak);
        EXPECT_FLOAT_EQ(r.fwhm, p.fwhm);
        EXPECT_FLOAT_EQ(r.shift, p.shift);
    }
    // A title field shorter than 32 receives the first characters.
    std::vector<float> points(8);
    float x = 0;
    std::array<float, 4> w{};
    std::int32_t count = 0;
    std::array<char, 6> short_title{};
    // The bare name "q" must find q.pro. The single x takes all the scalar results because only
    // the title matters here.
    ASSERT_EQ(PROFILE_READ(path("q"), 1, points, x, x, x, w, x, short_title, count, x, x, x), 0);
    EXPECT_EQ(std::string(short_title.data(), 6), "Quartz");

    // Beyond the count.
    Read r;
    // A number past the end is a status of its own, -2, not the -1 of a damaged file. The count is
    // still delivered, so a caller can learn the valid range, while the other values stay as they
    // were.
    EXPECT_EQ(read("q.pro", 3, r), -2);
    EXPECT_EQ(pending(), "Requested range not found");
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.first, -7.0F);
}

// Large blocks: headers and points far from the file's start, and a block
// that begins near it but ends far beyond.
TEST_F(ProfileFile, ReadsProfilesOfLargeFiles) {
    Prof a = at(20.0F), b = at(30.0F), c = at(40.0F);
    a.n = 5000;
    c.n = kProfileMaxPoints;
    // The first block takes 176 bytes, so the 5000-point block begins at byte 176 and ends at
    // 20332. The small block after it is then reached only by adding up the lengths of two unequal
    // blocks.
    dir.write("big.pro", file_of({b, a, b, c}).b);
    const Prof* expected[] = {&b, &a, &b, &c};
    for (std::int32_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const Prof& p = *expected[n - 1];
        Read r;
        // The default 256 points would make the read refuse the two large blocks.
        r.points.assign(kProfileMaxPoints, -7.0F);
        ASSERT_EQ(read("big.pro", n, r), 0);
        EXPECT_EQ(std::vector<float>(r.points.begin(), r.points.begin() + p.n), p.points());
        EXPECT_FLOAT_EQ(r.peak, p.peak);
        EXPECT_EQ(r.count, 4);
    }
}

TEST_F(ProfileFile, MeanWavelengthFollowsTheKnownTubes) {
    struct Case {
        float alpha1;
        float mean;
    };
    // Only alpha1 changes between the cases while alpha2 stays at 1.54439, so the mean has to
    // follow from alpha1. A wavelength that matches no tube is its own mean: 1.6, and also 1.80,
    // although that lies just 0.00103 above the tube at 1.79897.
    for (const Case c : {Case{1.5406F, 1.54184F}, Case{1.6F, 1.6F}, Case{0.7093F, 0.71069F},
                         Case{2.28F, 2.29092F}, Case{1.94604F, 1.93728F}, Case{1.79897F, 1.79021F},
                         Case{1.80F, 1.80F}}) {
        SCOPED_TRACE(c.alpha1);
        Prof p = at(20.0F);
        p.alpha1 = c.alpha1;
        dir.write("w.pro", file_of({p}).b);
        Read r;
        ASSERT_EQ(read("w.pro", 1, r), 0);
        EXPECT_FLOAT_EQ(r.wavelengths[0], c.mean);
        EXPECT_FLOAT_EQ(r.wavelengths[1], c.alpha1);
    }
}

TEST_F(ProfileFile, InsertKeepsThePeakOrder) {
    struct Step {
        std::int32_t add;
        Prof p;
    };
    struct Case {
        const char* name;
        std::vector<Step> inserts;
        std::vector<Prof> expected;  // in file order; every record 39 = count - 1
    };
    // a and a2 share the peak 20 and differ only in their points, 200 and up against 200.5 and up.
    // Without the tag, the cases for equal peaks could not tell which of the two comes first.
    const Prof a = at(20.0F), b = at(30.0F), c = at(10.0F), d = at(25.0F), a2 = at(20.0F, 0.5F);
    const std::vector<Case> cases{
        {"new file", {{1, a}}, {a}},
        {"above", {{1, a}, {1, b}}, {a, b}},
        {"below: everything moves up", {{1, a}, {1, c}}, {c, a}},
        {"between", {{1, a}, {1, b}, {1, c}, {1, d}}, {c, a, d, b}},
        {"equal goes after", {{1, a}, {1, a2}}, {a, a2}},
        {"equal after both", {{1, a}, {1, b}, {1, a2}}, {a, a2, b}},
        {"add clear replaces", {{1, a}, {1, b}, {0, c}}, {c}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // The file must be absent, or the profiles of the previous case would join this one. The
        // first step, with add 1, therefore also checks that insert creates a missing file.
        std::filesystem::remove(path("s.pro"));
        for (const Step& s : t.inserts) ASSERT_EQ(insert("s.pro", s.add, s.p), 0);
        // file_of() puts count - 1 into every block, so this also checks that insert brings record
        // 39 up to date in the blocks already there, not just in the new one. Removal behaves
        // differently and changes only the first.
        expect_records(dir.read("s.pro"), file_of(t.expected).b);
        EXPECT_EQ(dir.list(), std::vector<std::string>{"s.pro"});  // no temporary left
    }
}

// The title is stored in its ASCII form and reads back as it was; a form
// too long for the field loses whole escapes.
TEST_F(ProfileFile, ATitleBeyondAsciiIsStoredInItsAsciiForm) {
    // A non-ASCII character becomes a six-character escape. Five escapes and "_1" make 5 * 6 + 2 =
    // 32 and just fit. "ab" with six escapes would need 38, so the sixth is dropped whole and the
    // title reads back one letter shorter.
    const struct {
        const char* name;
        std::string title;
        std::string stored;  // the field's 32 characters, trailing blanks dropped
        std::string read;
    } cases[] = {
        {"accents", "Quarz f\xC3\xBCr t\xC3\xAAte", "Quarz f\\u00FCr t\\u00EAte",
         "Quarz f\xC3\xBCr t\xC3\xAAte"},
        {"cut between escapes", "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB1\xD0\xB0_1",
         "\\u041F\\u0440\\u043E\\u0431\\u0430_1", "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB1\xD0\xB0_1"},
        {"too long", "ab\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB1\xD0\xB0\xD0\x9F",
         "ab\\u041F\\u0440\\u043E\\u0431\\u0430", "ab\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB1\xD0\xB0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path("t.pro"));
        Prof p = at(20.0F);
        p.title = c.title;
        ASSERT_EQ(insert("t.pro", 0, p), 0);
        const std::string bytes = dir.read("t.pro");
        EXPECT_NE(bytes.find(c.stored), std::string::npos);
        // The escaped form alone may be in the file; the UTF-8 bytes must not appear anywhere.
        EXPECT_EQ(bytes.find(c.title), std::string::npos);
        Read r;
        ASSERT_EQ(read("t.pro", 1, r), 0);
        EXPECT_EQ(r.title.str(), c.read);
    }
}

TEST_F(ProfileFile, InsertCompletesTheNameAndTakesAnEmptyFileAsNew) {
    const Prof a = at(20.0F);
    ASSERT_EQ(insert("plain", 1, a), 0);
    expect_records(dir.read("plain.pro"), file_of({a}).b);
    EXPECT_EQ(read("plain", 1), 0);

    // An empty file counts as new for insert although a read refuses it. This lets a file whose
    // only profile was removed be filled again.
    dir.write("empty.pro", "");
    ASSERT_EQ(insert("empty.pro", 1, a), 0);
    expect_records(dir.read("empty.pro"), file_of({a}).b);

    // A 256-point profile as the PROFILE command stores it: m from the limits.
    Prof wide = at(28.0F);
    // The limits are 26.73 and 29.28, and 2.55 / 0.01 is not exact in float arithmetic. The point
    // count must still come out as 255 + 1 = 256; one fewer would lose the last point.
    wide.n = 256;
    wide.step = 0.01F;
    wide.first = 28.0F - 127 * 0.01F;
    ASSERT_EQ(insert("wide.pro", 0, wide), 0);
    Read r;
    ASSERT_EQ(read("wide.pro", 1, r), 0);
    EXPECT_EQ(r.points, wide.points());
    // The title is cut to 32 characters.
    Prof titled = at(21.0F);
    titled.title = std::string(32, 'x') + "overflow";
    ASSERT_EQ(insert("t.pro", 0, titled), 0);
    // The expected title is cut here to what the 32-byte field can hold.
    titled.title.resize(32);
    expect_records(dir.read("t.pro"), file_of({titled}).b);
}

TEST_F(ProfileFile, InsertRefusesBadProfilesBeforeTouchingAnything) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Prof a = at(20.0F);
    dir.write("old.pro", file_of({a}).b);
    const std::array<float, 4> w{1.54184F, 1.54056F, 1.54439F, 0.0F};
    // The cases hold spans into five and huge, so both vectors must outlive the list.
    const std::vector<float> five(5, 1.0F);
    const std::vector<float> huge(kProfileMaxPoints + 1, 1.0F);
    struct Case {
        const char* name;
        const char* file;
        std::span<const float> points;
        float first, last, step, peak;
        const char* text;
    };
    // The point count follows from the limits: 1 to 1.08 in steps of 0.02 gives 5, which matches
    // the array, while 1 to 1.1 gives 6 with only 5 present. In the 16384 case the array does hold
    // all 16385 values, so it is the upper limit that refuses it. A last value below the first
    // leaves no points at all.
    const std::vector<Case> cases{
        {"blank name", " ", five, 1, 1.08F, 0.02F, 1, "No profile file name"},
        {"empty name", "", five, 1, 1.08F, 0.02F, 1, "No profile file name"},
        {"more points than given", "old.pro", five, 1, 1.1F, 0.02F, 1, "Invalid profile data"},
        {"more than 16384", "old.pro", huge, 0, 16384, 1, 1, "Invalid profile data"},
        {"no points", "old.pro", five, 1, 0.5F, 0.02F, 1, "Invalid profile data"},
        {"step 0", "old.pro", five, 1, 1.08F, 0, 1, "Invalid profile data"},
        {"step not finite", "old.pro", five, 1, 1.08F, nan, 1, "Invalid profile data"},
        {"limit not finite", "old.pro", five, 1, inf, 0.02F, 1, "Invalid profile data"},
        {"peak not finite", "old.pro", five, 1, 1.08F, 0.02F, nan, "Invalid profile data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pending_error_text_reset();
        // Blank and empty names are passed as they are; joined to the directory they would no
        // longer be blank.
        const std::string name = *c.file == ' ' || *c.file == '\0' ? std::string(c.file) : path(c.file);
        EXPECT_EQ(PROFILE_INSERT(name, 1, c.points, c.first, c.last, c.step, w, 1.0F, "t", c.peak,
                                 0.1F, 0.0F),
                  -1);
        EXPECT_EQ(pending(), c.text);
        EXPECT_EQ(dir.read("old.pro"), file_of({a}).b);
        EXPECT_EQ(dir.list(), std::vector<std::string>{"old.pro"});
    }
    // A point that is not finite.
    std::vector<float> bad(five);
    // The bad value is the last of the five, so the check has to go through all the points before
    // anything is written.
    bad[4] = nan;
    EXPECT_EQ(PROFILE_INSERT(path("old.pro"), 1, bad, 1, 1.08F, 0.02F, w, 1.0F, "t", 1, 0.1F, 0.0F), -1);
    EXPECT_EQ(dir.read("old.pro"), file_of({a}).b);
}

TEST_F(ProfileFile, RemoveTakesOneProfileOut) {
    const Prof a = at(10.0F), b = at(20.0F), c = at(30.0F);
    struct Case {
        const char* name;
        std::vector<Prof> before;
        std::int32_t n;
        std::vector<Prof> after;  // the others keep their record 39; the first's is count - 2
    };
    const std::vector<Case> cases{
        {"the only one", {a}, 1, {}},
        {"the last: nothing moves", {a, b, c}, 3, {a, b}},
        {"a middle one: later blocks move down", {a, b, c}, 2, {a, c}},
        {"the first", {a, b, c}, 1, {b, c}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        dir.write("r.pro", file_of(t.before).b);
        ASSERT_EQ(PROFILE_REMOVE(path("r.pro"), t.n), 0);
        Bytes expected;
        // This is record 39 of the old file, the count less 1. Taking the second of three leaves a
        // with 1 and c still with 2, because only the block that now comes first is rewritten.
        // When the first is removed, b moves to the front and gets the 1.
        const auto old_count = static_cast<std::int32_t>(t.before.size()) - 1;
        for (const Prof& p : t.after) expected += block(p, old_count);
        if (!t.after.empty()) expected.i32(byte_of(0, 39), old_count - 1);
        expect_records(dir.read("r.pro"), expected.b);
        EXPECT_EQ(dir.list(), std::vector<std::string>{"r.pro"});
    }
    // The emptied file reads as invalid.
    EXPECT_EQ(read("r.pro", 1), 0);
    // The last case left b and c in the file, so the read above succeeds. Writing a single profile
    // and removing it is what empties the file.
    dir.write("r.pro", file_of({a}).b);
    ASSERT_EQ(PROFILE_REMOVE(path("r"), 1), 0);
    // The file stays in place with no bytes rather than being deleted.
    EXPECT_EQ(dir.read("r.pro"), "");
    pending_error_text_reset();
    EXPECT_EQ(read("r.pro", 1), -1);
    EXPECT_EQ(pending(), path("r.pro") + ": Invalid PROFILE file (empty)");

    // Numbers outside 1..count change nothing.
    const Bytes two = file_of({a, b});
    dir.write("r.pro", two.b);
    // Unlike a read, a removal does not take 0 or a negative number as the first profile, since
    // that would delete data nobody named.
    for (const std::int32_t n : {0, -1, 3, INT32_MIN}) {
        SCOPED_TRACE(n);
        pending_error_text_reset();
        EXPECT_EQ(PROFILE_REMOVE(path("r.pro"), n), -2);
        EXPECT_EQ(pending(), "Requested range not found");
        EXPECT_EQ(dir.read("r.pro"), two.b);
    }
}

TEST_F(ProfileFile, OldestRawRangesAreRemovedByTheSameRoutine) {
    const Prof a = at(10.0F), b = at(20.0F);
    // Both files have the same block layout and differ only in the magic, so the magic alone
    // decides which routine accepts which file. Each refusal names the kind of file that routine
    // expected.
    dir.write("v1.raw", file_of({a, b}, "RAW ").b);
    dir.write("p.pro", file_of({a, b}).b);

    EXPECT_EQ(PROFILE_REMOVE(path("v1.raw"), 1), -1);
    EXPECT_EQ(pending(), path("v1.raw") + ": Invalid PROFILE file (not a file of this kind)");
    EXPECT_EQ(RAW_AT1_REMOVE_RANGE(path("p.pro"), 1), -1);
    EXPECT_EQ(pending(), path("p.pro") + ": Invalid RAW V1 file (not a file of this kind)");
    EXPECT_EQ(dir.read("p.pro"), file_of({a, b}).b);

    ASSERT_EQ(RAW_AT1_REMOVE_RANGE(path("v1"), 1), 0);
    Bytes expected = block(b, 1, "RAW ");
    // One range is left, so its count of further ranges drops from 1 to 0.
    expected.i32(byte_of(0, 39), 0);
    expect_records(dir.read("v1.raw"), expected.b);
}

// A damaged file: what each operation gives; a refused insert or removal
// leaves it byte for byte.
TEST_F(ProfileFile, DamagedFilesAreRefused) {
    const Prof a = at(10.0F), b = at(20.0F);
    const Bytes good = file_of({a, b});
    // In records: 39 + 5 = 44, so block 2 starts at byte 176.
    const std::size_t second = 39 + static_cast<std::size_t>(a.n);  // offset of block 2
    // Each case damages its own copy, so the changes never add up.
    auto with = [&](auto change) {
        Bytes f = good;
        change(f);
        return f;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Bytes bytes;
        std::int32_t read_n;
        StatusCode read, insert, remove;
        const char* words = "";  // what the refused read says is wrong
    };
    // Each read number reaches the damaged spot. A record 39 of 2 promises three blocks, and the
    // third would begin at 352, where the file ends. INT32_MAX there must not overflow when 1 is
    // added. With -40 points a block would be 39 - 40 = -1 records long and the walk would go
    // backwards. Six points in block 2 need 356 bytes of the 352.
    const std::vector<Case> cases{
        {"wrong magic", with([](Bytes& f) { f.text(0, "PRX "); }), 1, -1, -1, -1, "not a file of this kind"},
        {"shorter than a record", Bytes(2).text(0, "PR"), 1, -1, -1, -1, "truncated at byte 2"},
        {"only a magic", Bytes(4).text(0, "PRO "), 1, -1, -1, -1, "truncated at byte 4"},
        {"negative count", with([](Bytes& f) { f.i32(byte_of(0, 39), -2); }), 1, -1, -1, -1, "item profile count unreadable"},
        {"most negative count", with([](Bytes& f) { f.i32(byte_of(0, 39), INT32_MIN); }), 1, -1, -1, -1, "item profile count unreadable"},
        {"huge count: walk past the end", with([](Bytes& f) { f.i32(byte_of(0, 39), INT32_MAX); }), 3, -1,
         -1, -1, "truncated at byte 352"},
        {"count one too many", with([](Bytes& f) { f.i32(byte_of(0, 39), 2); }), 3, -1, -1, -1, "truncated at byte 352"},
        {"no points", with([](Bytes& f) { f.i32(byte_of(0, 2), 0); }), 1, -1, -1, -1, "block 1: item point count unreadable"},
        {"negative points", with([](Bytes& f) { f.i32(byte_of(0, 2), -40); }), 1, -1, -1, -1, "block 1: item point count unreadable"},
        {"16385 points", with([&](Bytes& f) { f.i32(byte_of(second, 2), 16385); }), 2, -1, -1, -1, "block 2: item point count unreadable"},
        {"block past the end", with([&](Bytes& f) { f.i32(byte_of(second, 2), 6); }), 2, -1, -1, -1, "truncated at byte 352"},
        {"huge points", with([&](Bytes& f) { f.i32(byte_of(second, 2), INT32_MAX); }), 2, -1, -1, -1, "block 2: item point count unreadable"},
        {"second block without magic", with([&](Bytes& f) { f.text(byte_of(second, 1), "RAW "); }), 2,
         -1, -1, -1, "block 2 unreadable"},
        // Blocks or bytes beyond the count would be lost by a change.
        {"a block beyond the count", with([](Bytes& f) { f.i32(byte_of(0, 39), 0); }), 1, 0, -1, -1},
        {"bytes after the last block", with([](Bytes& f) { f.b += "xy"; }), 2, 0, -1, -1},
        {"only block cut short", [&] {
             Bytes f = block(a, 0);
             // Keeps 42 of the 44 records, 168 bytes: the whole header but only three of the five
             // points.
             f.b.resize(4 * 42);
             return f;
         }(), 1, -1, -1, -1, "truncated at byte 168"},
        {"cut short", with([](Bytes& f) { f.b.resize(f.b.size() - 2); }), 2, -1, -1, -1, "truncated at byte 350"},
        // Values only the read uses.
        {"step 0", with([](Bytes& f) { f.f32(byte_of(0, 4), 0.0F); }), 1, -1, 0, 0, "item step unreadable"},
        {"first not finite", with([&](Bytes& f) { f.f32(byte_of(0, 7), nan); }), 1, -1, 0, 0, "a value is not a number"},
        {"point not finite", with([&](Bytes& f) { f.f32(byte_of(0, 41), nan); }), 1, -1, 0, 0, "a value is not a number"},
        {"peak not finite", with([&](Bytes& f) { f.f32(byte_of(0, 29), nan); }), 1, -1, 0, 0, "a value is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("d.pro", c.bytes.b);
        pending_error_text_reset();
        EXPECT_EQ(read("d.pro", c.read_n), c.read);
        if (c.read == -1) {
            EXPECT_EQ(pending(), path("d.pro") + ": Invalid PROFILE file (" + c.words + ")");
        }
        // Peak 15 belongs between the blocks of 10 and 20, so an accepted insert has to move block
        // 2.
        EXPECT_EQ(insert("d.pro", 1, at(15.0F)), c.insert);
        if (c.insert != 0) {
            EXPECT_EQ(dir.read("d.pro"), c.bytes.b);
        }
        // An accepted insert has changed the file, so the removal needs the damaged bytes again.
        dir.write("d.pro", c.bytes.b);
        EXPECT_EQ(PROFILE_REMOVE(path("d.pro"), 1), c.remove);
        if (c.remove != 0) {
            EXPECT_EQ(dir.read("d.pro"), c.bytes.b);
        }
        EXPECT_EQ(dir.list(), std::vector<std::string>{"d.pro"});
    }
}

TEST_F(ProfileFile, ReadRefusesABlockLargerThanTheCallersArray) {
    Prof big = at(20.0F);
    big.n = 300;
    dir.write("big.pro", file_of({big}).b);
    Read r;  // room for 256 points, as the peak fitter's lineshape
    EXPECT_EQ(read("big.pro", 1, r), -1);
    // The size is checked before any point is copied: not even the 256 values that would have
    // fitted are written.
    EXPECT_EQ(r.points, std::vector<float>(256, -7.0F));
    r.points.resize(300);
    EXPECT_EQ(read("big.pro", 1, r), 0);
    EXPECT_EQ(r.points, big.points());
}

TEST_F(ProfileFile, MissingFilesAndFailedWrites) {
    // A missing file: the open's status, not the file's.
    const StatusCode missing = read("none.pro", 1);
    EXPECT_NE(missing, 0);
    EXPECT_NE(missing, -1);
    // The removal reports the same status as the read and must not create the file.
    EXPECT_EQ(PROFILE_REMOVE(path("none"), 1), missing);
    EXPECT_FALSE(dir.exists("none.pro"));

    // The file system refuses to let the file grow past 400 bytes.
    const Bytes old = file_of({at(10.0F), at(20.0F)});  // 352 bytes
    dir.write("k.pro", old.b);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // The insert needs 352 + 176 = 528 bytes and must fail; the removal writes only 176 and fits.
    // Only the soft limit is lowered, so the process may raise it again afterwards.
    small.rlim_cur = 400;
    // By default this signal ends the process. Ignored, it lets the write fail with an error that
    // insert can report.
    auto* previous = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const StatusCode grown = insert("k.pro", 1, at(15.0F));
    const StatusCode removed = PROFILE_REMOVE(path("k.pro"), 1);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);
    // The results are checked only once the limit is lifted, because it applies to every file the
    // process writes, test output included.
    EXPECT_NE(grown, 0);
    EXPECT_EQ(removed, 0);
    // The removal ran after the failed insert, so finding exactly the block of 20 here also shows
    // that the insert had left both old profiles intact.
    Bytes expected = block(at(20.0F), 1);
    expected.i32(byte_of(0, 39), 0);
    expect_records(dir.read("k.pro"), expected.b);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"k.pro"});
}

}  // namespace
}  // namespace drav
