// Directory searches, the current directory, directories and free space of
// the platform layer.
#include "os/fs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "os/clock.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace drav {
namespace {

using testing::CwdGuard;
using testing::EnvGuard;
using testing::TempDir;

// Runs the search, directory and free-space calls against real files in a scratch directory, and
// checks the wildcard match and the date text from tables alone. OsDirSearch holds its own search,
// while OS_FIND_NEXT works on one shared cursor that stays open between calls until OS_FIND_CLOSE.
// The fixture therefore resets the layer around each of its tests. Failures are compared as
// Windows error numbers, in places also through OS_LAST_ERROR, which must repeat the number the
// call before it gave.
std::string c_text(const std::array<char, 64>& b) { return std::string(b.data()); }

// Set the last-write time of a file to a UTC time.
void set_mtime(const std::string& path, const CivilTime& t, long nanoseconds = 0) {
    struct timespec times[2];
    // The division drops any part below a second, so the fraction of the stamp comes from the
    // nanoseconds argument alone.
    times[0].tv_sec = epoch_us_from_utc(t) / 1000000;
    times[0].tv_nsec = nanoseconds;
    // utimensat takes the access time first and the modification time second; both get the same
    // value.
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The reset on both sides matters because FindCursorKeepsItsPatternAndReportsTheEndUntilClosed
// ends with a search still open, and a test after it would otherwise go on with that cursor.
class FsTest : public ::testing::Test {
protected:
    void SetUp() override { os_fs_reset(); }
    void TearDown() override { os_fs_reset(); }
    TempDir dir;
};

TEST(WildcardMatch, WindowsMeaning) {
    struct Row {
        const char* pattern;
        const char* name;
        bool match;
    };
    const std::vector<Row> rows = {
        {"*.*", "abc.raw", true},
        {"*.*", "abc", true},  // "*.*" matches names without an extension
        {"*.*", ".", true},
        {"*.*", "..", true},
        {"*", "abc.def", true},
        {"*.RAW", "frame01.raw", true},  // case ignored
        {"FRAME??.raw", "frame01.RAW", true},
        {"frame??.raw", "frame1.raw", false},
        {"frame*.raw", "frame.raw", true},
        {"*.raw", "a.raw.bak", false},
        {"abc.*", "abc", true},
        {"abc.*", "abcd", false},
        {"*.", "noext", true},  // a trailing "." matches names without an extension
        {"*.", "a.txt", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYcZ", false},
        {"[ab]", "a", false},  // no character classes, unlike glob(3)
        {"[ab]", "[ab]", true},
        {"1024_\?\?\?\?-\?\?-\?\?._ix", "1024_2004-03-07._ix", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.pattern) + " " + r.name);
        EXPECT_EQ(os_wildcard_match(r.pattern, r.name), r.match);
    }
}

TEST(FileDateText, MonthDayYearWithoutLeadingZerosAtTwoSeconds) {
    struct Row {
        CivilTime t;
        const char* text;
    };
    const std::vector<Row> rows = {
        {{2004, 3, 7, 9, 5, 4, 0}, "3-7-2004  9:5:4"},
        {{2004, 3, 7, 9, 5, 5, 999999}, "3-7-2004  9:5:4"},  // odd seconds go down
        {{2019, 12, 31, 23, 59, 59, 0}, "12-31-2019  23:59:58"},
        {{1999, 1, 1, 0, 0, 0, 0}, "1-1-1999  0:0:0"},
    };
    for (const auto& r : rows) {
        // The date text takes nanoseconds since the epoch, hence microseconds times 1000. Seconds
        // are cut to an even number, never rounded up: 5.999999 gives 4 and 59 gives 58.
        EXPECT_EQ(os_file_date_text(epoch_us_from_utc(r.t) * 1000), r.text);
    }
}

TEST_F(FsTest, SearchGivesDotEntriesFirstThenNamesIgnoringCase) {
    dir.write("b.raw", "12345");
    dir.write("A.raw", "");
    dir.write("c.txt", "");
    dir.mkdir("Sub.raw");
    OsDirSearch search;
    ASSERT_EQ(search.start(dir.path() + "/*.*"), 0);
    std::vector<std::string> names;
    OsFindEntry e;
    while (search.next(e) == 0) names.push_back(e.name);
    // Byte order would put "Sub.raw" before "b.raw", because capitals sort first; this order holds
    // only when case is ignored.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.raw", "b.raw", "c.txt", "Sub.raw"}));

    // The same object starts a second search, this time with a backslash before the pattern and
    // the extension in another case. The dot entries and "c.txt" do not match "*.RAW" and drop
    // out.
    ASSERT_EQ(search.start(dir.path() + "\\*.RAW"), 0);
    ASSERT_EQ(search.next(e), 0);
    EXPECT_EQ(e.name, "A.raw");
    ASSERT_EQ(search.next(e), 0);
    EXPECT_EQ(e.name, "b.raw");
    EXPECT_EQ(e.size, 5);
    EXPECT_FALSE(e.directory);
    ASSERT_EQ(search.next(e), 0);
    EXPECT_EQ(e.name, "Sub.raw");
    EXPECT_TRUE(e.directory);
    EXPECT_EQ(e.size, 0);
    EXPECT_EQ(search.next(e), kWinNoMoreFiles);
    // The end is a lasting state: asking again gives the same answer.
    EXPECT_EQ(search.next(e), kWinNoMoreFiles);
}

TEST_F(FsTest, SearchFailures) {
    dir.write("f", "");
    OsDirSearch search;
    // A pattern without a match fails at the start of the search and not at the first next, so a
    // start that gives 0 has at least one entry to deliver.
    EXPECT_EQ(search.start(dir.path() + "/*.none"), kWinFileNotFound);
    EXPECT_EQ(search.start(dir.path() + "/missing/*.*"), kWinPathNotFound);
    EXPECT_EQ(search.start(dir.path() + "/f/*.*"), kWinDirectory);
    // Nothing follows the last slash, so there is no name to look for, although the directory
    // itself exists.
    EXPECT_EQ(search.start(dir.path() + "/"), kWinFileNotFound);
    OsFindEntry e;
    // After a failed start there is no search to continue, and next reports the end.
    EXPECT_EQ(search.next(e), kWinNoMoreFiles);
}

TEST_F(FsTest, SearchWithoutDirectoryLooksInTheCurrentOneAndFindsTheDirectoryIgnoringCase) {
    dir.mkdir("Data");
    dir.write("Data/x.raw", "");
    CwdGuard cwd(dir.path());
    OsDirSearch search;
    OsFindEntry e;
    ASSERT_EQ(search.start("data\\X.RAW"), 0);
    ASSERT_EQ(search.next(e), 0);
    EXPECT_EQ(e.name, "x.raw");
    // The search does not go down into subdirectories: "x.raw" lies in "Data", and the current
    // directory itself has no match.
    ASSERT_EQ(search.start("*.raw"), kWinFileNotFound);
}

TEST_F(FsTest, FindCursorKeepsItsPatternAndReportsTheEndUntilClosed) {
    // 70000 is more than 16 bits can hold, so a size cut to 16 bits would show as 4464.
    dir.write("one.dat", std::string(70000, 'x'));
    ::chmod((dir / "one.dat").c_str(), 0444);
    set_mtime(dir / "one.dat", {2004, 3, 7, 9, 5, 5, 0});
    const std::string pattern = dir.path() + "/*.dat";
    std::array<char, 64> name{}, date{};
    // 7 is none of the results expected below, which shows that the call writes all three outputs.
    std::int32_t size = 7, readonly = 7;
    StatusCode status = 7;
    OS_FIND_NEXT(pattern.c_str(), name, date, size, readonly, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(c_text(name), "one.dat");
    EXPECT_EQ(c_text(date), "3-7-2004  9:5:4");
    EXPECT_EQ(size, 70000);
    EXPECT_EQ(readonly, 1);

    // A second pattern is ignored while the search is open.
    const std::string other = dir.path() + "/*.*";
    for (int i = 0; i < 3; ++i) {
        // "*.*" would match "." at once, so the end reported here proves that the cursor still
        // follows the first pattern. Name and size are cleared on each of these calls, and no
        // values of the file found before remain.
        OS_FIND_NEXT(other.c_str(), name, date, size, readonly, status);
        EXPECT_EQ(status, kWinNoMoreFiles);
        EXPECT_EQ(c_text(name), "");
        EXPECT_EQ(size, 0);
        StatusCode last = 0;
        OS_LAST_ERROR(last);
        EXPECT_EQ(last, kWinNoMoreFiles);
    }
    OS_FIND_CLOSE();
    // Closing lets the next call take up a new pattern, which begins again with the "." entry.
    OS_FIND_NEXT(other.c_str(), name, date, size, readonly, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(c_text(name), ".");
}

TEST_F(FsTest, FindCursorGivesMinusOneForSizesBeyond32Bits) {
    dir.write("big.dat", "");
    // 3000000000 is above 2147483647, the largest 32-bit signed size; plain truncation would give
    // -1294967296 where -1 is expected.
    std::filesystem::resize_file(dir / "big.dat", 3000000000ull);  // sparse
    const std::string pattern = dir.path() + "/big.dat";
    std::array<char, 64> name{}, date{};
    std::int32_t size = 0, readonly = 0;
    StatusCode status = 0;
    OS_FIND_NEXT(pattern.c_str(), name, date, size, readonly, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(size, -1);
}

TEST_F(FsTest, FindCursorStartFailureIsGivenOnceThenNoMoreFiles) {
    const std::string pattern = dir.path() + "/missing/*.*";
    std::array<char, 64> name{}, date{};
    std::int32_t size = 0, readonly = 0;
    StatusCode status = 0;
    OS_FIND_NEXT(pattern.c_str(), name, date, size, readonly, status);
    EXPECT_EQ(status, kWinPathNotFound);
    // The failed start leaves the cursor in use: a fresh start with this pattern would report the
    // missing path again. A caller that loops until kWinNoMoreFiles therefore comes to an end.
    OS_FIND_NEXT(pattern.c_str(), name, date, size, readonly, status);
    EXPECT_EQ(status, kWinNoMoreFiles);
}

TEST_F(FsTest, FindCursorCutsNamesToTheBuffer) {
    dir.write("abcdefghij.txt", "");
    const std::string pattern = dir.path() + "/abc*";
    // Five bytes hold four characters and the zero byte, so "abcdefghij.txt" becomes "abcd".
    std::array<char, 5> name{};
    // Even the shortest date text, such as "1-1-1999  0:0:0", has 15 characters, so eight bytes
    // force a cut to seven whatever the time of the file.
    std::array<char, 8> date{};
    std::int32_t size = 0, readonly = 0;
    StatusCode status = 0;
    OS_FIND_NEXT(pattern.c_str(), name, date, size, readonly, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(std::string(name.data()), "abcd");
    EXPECT_EQ(std::string(date.data()).size(), 7u);
    EXPECT_EQ(readonly, 0);
}

TEST_F(FsTest, CurrentDirectory) {
    dir.mkdir("Work");
    dir.write("file", "");
    CwdGuard cwd(dir.path());
    EXPECT_EQ(OS_SET_CUR_DIR("work"), 0);  // found without regard to case
    // The filling with 'x' shows which bytes the call writes; the whole buffer must be
    // overwritten.
    std::vector<char> buffer(4096, 'x');
    ASSERT_EQ(OS_GET_CUR_DIR(buffer), 0);
    const std::string got(buffer.data());
    // The scratch path may itself run through a link, so the expected text is the canonical path.
    EXPECT_EQ(got, std::filesystem::canonical(dir / "Work").string());
    // The zero byte stands at got.size(), and blanks follow it up to the end of the buffer.
    EXPECT_EQ(buffer[got.size() + 1], ' ');
    EXPECT_EQ(buffer.back(), ' ');

    std::vector<char> small(got.size(), 'x');  // no room for the zero byte
    // When the path does not fit, the buffer is left all blanks and holds no part of the path.
    EXPECT_EQ(OS_GET_CUR_DIR(small), kWinFilenameExcedRange);
    EXPECT_EQ(std::string(small.begin(), small.end()), std::string(got.size(), ' '));

    EXPECT_EQ(OS_SET_CUR_DIR("../missing"), kWinFileNotFound);
    // Found only if the current directory is still "Work", so the failed change before it must not
    // have moved it.
    EXPECT_EQ(OS_SET_CUR_DIR("../file"), kWinDirectory);
    EXPECT_EQ(OS_SET_CUR_DIR("NUL"), kWinDirectory);
}

TEST_F(FsTest, MakeAndRemoveDirectories) {
    dir.mkdir("a");
    struct Row {
        std::string spec;
        StatusCode status;
    };
    // The rows run in order and build on each other: the second and third rely on "a", and the
    // checks after the loop on what the first and third made.
    const std::vector<Row> rows = {
        {dir / "a/b", 0},
        {dir / "A", kWinAlreadyExists},       // "a" exists: no second directory
        {dir / "A/c", 0},                     // made inside "a"
        {dir / "x/y", kWinPathNotFound},
        {"NUL", kWinAccessDenied},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.spec);
        EXPECT_EQ(os_make_dir(r.spec), r.status);
        // Only failures are compared with the last error; nothing is asked of it after a success.
        if (r.status != 0) {
            StatusCode last = 0;
            OS_LAST_ERROR(last);
            EXPECT_EQ(last, r.status);
        }
    }
    EXPECT_EQ(dir.list("a"), (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(os_entry_exists(dir / "A/B"));
    EXPECT_FALSE(os_entry_exists(dir / "a/d"));
    EXPECT_TRUE(os_entry_exists("NUL"));

    // The order matters: "a" still holds "b" and "c" here, "b" is then removed under another
    // spelling, and removing it once more finds nothing.
    EXPECT_EQ(os_remove_dir(dir / "a"), kWinDirNotEmpty);
    EXPECT_EQ(os_remove_dir(dir / "A/B"), 0);
    EXPECT_EQ(os_remove_dir(dir / "a/b"), kWinFileNotFound);
    EXPECT_EQ(dir.list("a"), std::vector<std::string>{"c"});
}

TEST_F(FsTest, DiskFreeSpace) {
    std::uint64_t c = 0, f = 0;
    // Starts at 7 so that a 0 afterwards shows the call has set it.
    std::int32_t failed = 7;
    OS_DISK_FREE_SPACE(dir.path().c_str(), c, f, failed);
    EXPECT_EQ(failed, 0);
    EXPECT_GT(c, 0u);
    // An empty path is accepted. The free space goes unchecked in the calls that succeed, because
    // a full disk may rightly give 0.
    OS_DISK_FREE_SPACE("", c, f, failed);
    EXPECT_EQ(failed, 0);
    OS_DISK_FREE_SPACE((dir / "missing/").c_str(), c, f, failed);
    EXPECT_EQ(failed, 1);
    // The total was above 0 after the first call, so a failure must set the outputs back and not
    // leave old values.
    EXPECT_EQ(c, 0u);
    EXPECT_EQ(f, 0u);
    StatusCode last = 0;
    OS_LAST_ERROR(last);
    EXPECT_EQ(last, kWinFileNotFound);
}

}  // namespace
}  // namespace drav
