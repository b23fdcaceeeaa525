// Directories and file-system queries.
#include "support/dirs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "os/clock.h"
#include "os/fs.h"
#include "os/oserror.h"
#include "support/err.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace drav {
namespace {

using testing::CwdGuard;
using testing::EnvGuard;
using testing::TempDir;

// Checks the directory and file-search calls against a real scratch directory, which the
// environment variable D makes reachable as drive "D:". Variables also stand for the other drives
// and logical names, so a test decides what a root resolves to by setting or unsetting them.
// Expected failures are Windows error numbers, although the work is done on a POSIX file system.
// The file search and the debug level keep state between calls, so the fixture resets both around
// each test. Files that need a known age get it from set_mtime, to the nanosecond.
void set_mtime(const std::string& path, const CivilTime& t, long nanoseconds = 0) {
    struct timespec times[2];
    times[0].tv_sec = epoch_us_from_utc(t) / 1000000;
    times[0].tv_nsec = nanoseconds;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The SetUp order matters: the loop also unsets "D", so the scratch directory has to be assigned
// to it afterwards. Names are cleared in both letter cases and in both the "$" and "_" spellings,
// because a value inherited from the developer's shell would otherwise change what a root resolves
// to.
class DirsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dirs_reset();
        for (const char* n : {"D", "d", "C", "c", "Q", "q", "DATA", "DRAV$CALIB", "DRAV_CALIB",
                              "TEKO$DBGLEVEL", "TEKO_DBGLEVEL"})
            env.unset(n);
        // The debug level is read once and kept, so it is forgotten here after its variables were
        // unset; the next call then reads level 0.
        err_reset();
        env.set("D", dir.path());
    }
    void TearDown() override {
        dirs_reset();
        err_reset();
    }
    EnvGuard env;
    TempDir dir;
};

// C is set to /mnt/c, yet the expected paths keep "C:". Building a name resolves logical names
// such as DRAV$CALIB, but leaves a drive letter as it is.
TEST_F(DirsTest, BuildName) {
    env.set("C", "/mnt/c");
    env.set("DRAV$CALIB", "D:\\calib\\");
    env.set("DATA", "D:\\data\\");
    struct Row {
        const char* root;
        const char* dir;
        const char* path;
        char drive;
    };
    // For {"DATA", "sub"} the root resolves to D:\data\, and "sub" takes the place of \data\,
    // which gives D:\sub. The "C:" with "\" row shows that the separator of a drive's root
    // directory is kept, while a longer path loses its trailing one.
    const std::vector<Row> rows = {
        {"", "D:\\data\\sub", "D:\\data\\sub", 'D'},
        {"DRAV$CALIB:", "", "D:\\calib\\", 'D'},
        {"C:", "\\", "C:\\", 'C'},
        {"c:", "data", "c:/data", 'C'},  // parts without separators: this platform's "/"
        {"C:", "\\a\\b\\", "C:\\a\\b", 'C'},  // one trailing separator removed
        {"DATA", "sub", "D:\\sub", 'D'},      // the directory part replaces the root's
        {"", "/home/x/", "/home/x/", ' '},    // no drive letters
        {"Q:", "", "Q:", 'Q'},
        {"", "", "", ' '},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.root) + "|" + r.dir);
        std::array<char, 128> path;
        // The filler makes a missing zero byte visible, since reading the path back as a C string
        // would then run on into the '#' characters.
        path.fill('#');
        FixedText<1> drive("x");
        DIR_BUILDNAME(r.root, r.dir, path, 128, drive.span());
        EXPECT_EQ(std::string(path.data()), r.path);
        EXPECT_EQ(drive[0], r.drive);
    }
    // Cut to maxlen - 1 characters and a zero byte; the rest of the buffer is
    // not touched.
    std::array<char, 16> path;
    path.fill('#');
    FixedText<1> drive;
    DIR_BUILDNAME("C:", "data", path, 5, drive.span());
    // C:/data has 7 characters and the limit is 5, so 4 are kept, index 4 holds the zero byte and
    // index 5 must still be '#'. The explicit length of 6 is needed because the comparison spans
    // an embedded zero.
    EXPECT_EQ(std::string(path.data(), 6), std::string("C:/d\0#", 6));
}

// Only "a" exists at first, so one call has to create both b and c below it.
TEST_F(DirsTest, MakeOnAPartlyExistingTree) {
    dir.mkdir("a");
    StatusCode status = -99;
    DIR_CRE("D:", "\\a\\b\\c", status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));

    // "/" separates levels too, and the levels are found ignoring case.
    DIR_CRE("D:", "A/B/x/y", status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/x/y"));
    // A case-sensitive lookup of "A/B" would have left a second top-level entry "A" next to "a".
    EXPECT_EQ(dir.list(), std::vector<std::string>{"a"});

    DIR_CRE("", dir.path() + "/p/q", status);  // absolute, without a root
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "p/q"));

    // A path that exists in full is reported as an error and not as success, so a caller that only
    // wants the directory to be there must accept this status as well.
    DIR_CRE("D:", "\\a\\b", status);
    EXPECT_EQ(status, kWinAlreadyExists);
    DIR_CRE("Q:", "\\a", status);  // a drive without translation
    EXPECT_EQ(status, kWinPathNotFound);
    // An ordinary file in the middle of the path gives the same status as an unknown drive.
    dir.write("file", "");
    DIR_CRE("D:", "\\file\\sub", status);
    EXPECT_EQ(status, kWinPathNotFound);
}

TEST_F(DirsTest, ExistDeleteAndLongNames) {
    dir.mkdir("Sub/inner");
    dir.write("Sub/file.txt", "");
    struct Row {
        const char* dir;
        std::int32_t exists;
    };
    // Existing is reported as -1 and missing as 0, so callers should compare with 0 and not with
    // 1. An ordinary file counts as existing too.
    const std::vector<Row> rows = {
        {"\\Sub", -1}, {"\\sub\\INNER", -1}, {"\\Sub\\file.txt", -1}, {"\\Sub\\none", 0},
        {"\\", -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.dir);
        std::int32_t exists = 99;
        DIR_EXIST("D:", r.dir, exists);
        EXPECT_EQ(exists, r.exists);
    }
    StatusCode status = -99;
    // Sub still holds inner and file.txt, so the delete is refused and inner is there for the next
    // call to remove.
    DIR_DEL("D:", "\\sub", status);
    EXPECT_EQ(status, kWinDirNotEmpty);
    DIR_DEL("D:", "\\sub\\inner", status);
    EXPECT_EQ(status, 0);
    DIR_DEL("D:", "\\sub\\inner", status);
    EXPECT_EQ(status, kWinFileNotFound);

    // A name longer than the longest name is refused, never acted on cut.
    const std::string deep = "\\Sub\\" + std::string(260, 'z');
    DIR_CRE("D:", deep, status);
    EXPECT_EQ(status, kWinFilenameExcedRange);
    std::int32_t exists = 99;
    DIR_EXIST("D:", deep, exists);
    EXPECT_EQ(exists, 0);
}

TEST_F(DirsTest, CurrentDirectory) {
    dir.mkdir("Work");
    CwdGuard cwd(dir.path());
    StatusCode status = -99;
    DIR_SETCUR("D:", "\\work", status);
    ASSERT_EQ(status, 0);
    // The system reports the current directory with symbolic links resolved, so the expected path
    // is made canonical too; a temporary directory reached through a link would not match
    // otherwise.
    const std::string expected = std::filesystem::canonical(dir / "Work").string();

    FixedText<1> drive("x");
    // Ten spare bytes leave room for the zero byte and for the blanks that must fill the rest of
    // the field up to its last byte.
    std::vector<char> path(expected.size() + 10, '#');
    DIR_GETCUR(drive.span(), path, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(std::string(path.data(), expected.size() + 2), expected + std::string("\0 ", 2));
    EXPECT_EQ(path.back(), ' ');
    EXPECT_EQ(drive[0], '/');

    // A field exactly as long as the path has no room for the zero byte. The call then fails,
    // blanks the whole field and leaves the drive as it was.
    std::vector<char> small(expected.size(), '#');
    drive.set("x");
    DIR_GETCUR(drive.span(), small, status);
    EXPECT_EQ(status, kWinFilenameExcedRange);
    EXPECT_EQ(std::string(small.begin(), small.end()), std::string(expected.size(), ' '));
    EXPECT_EQ(drive[0], 'x');

    DIR_SETCUR("D:", "\\missing", status);
    EXPECT_EQ(status, kWinFileNotFound);
    DIR_SETCUR("", "..", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir.path()));
}

TEST_F(DirsTest, TracesAtDebugLevelFive) {
    testing::ConsoleCapture console;
    // The first DBG_LEVEL call reads the environment and would overwrite a level set earlier, so
    // it has to come before DBG_SET_LEVEL.
    DBG_LEVEL();
    DBG_SET_LEVEL(5);
    std::int32_t exists = 0;
    DIR_EXIST("D:", "\\x", exists);
    EXPECT_NE(console.text().find("DIR_EXIST: D: \\x"), std::string::npos) << console.text();
    // DIR_EXIST builds its path through DIR_BUILDNAME, so one call leaves both traces.
    EXPECT_NE(console.text().find("DIR_BUILDNAME:"), std::string::npos);
}

TEST_F(DirsTest, FindNextSequenceEndsInNoMoreFilesUntilTheEnd) {
    dir.write("b.dat", "0123456789");
    dir.write("A.dat", "");
    dir.write("c.txt", "");
    set_mtime(dir / "b.dat", {2004, 3, 7, 9, 5, 4, 0});
    ::chmod((dir / "A.dat").c_str(), 0444);
    // The backslash and the upper-case extension are deliberate: the pattern must still find the
    // lower-case .dat files on a case-sensitive file system.
    const std::string pattern = dir.path() + "\\*.DAT";

    FixedText<12> name;
    FixedText<24> date;
    std::int32_t size = -5, readonly = -5;
    EXPECT_EQ(FILE_FIND_NEXT(pattern, name.span(), size, date.span(), readonly), 0);
    EXPECT_EQ(name.str(), "A.dat");
    EXPECT_EQ(readonly, 1);
    EXPECT_EQ(size, 0);
    // Once a search is open its first pattern stays in force, and the argument is ignored until
    // FILE_FIND_END.
    EXPECT_EQ(FILE_FIND_NEXT("ignored", name.span(), size, date.span(), readonly), 0);
    EXPECT_EQ(name.str(), "b.dat");
    // Month, day and year, then the time, all without leading zeros and with two blanks between:
    // 2004-03-07 09:05:04 becomes "3-7-2004  9:5:4".
    EXPECT_EQ(date.str(), "3-7-2004  9:5:4");
    EXPECT_EQ(size, 10);
    EXPECT_EQ(readonly, 0);
    // A finished search stays finished. Repeating the pattern does not restart it, and each
    // further call clears the name, date and size.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(FILE_FIND_NEXT(pattern, name.span(), size, date.span(), readonly),
                  kWinNoMoreFiles);
        EXPECT_EQ(name.str(), "");
        EXPECT_EQ(date.str(), "");
        EXPECT_EQ(size, 0);
    }
    EXPECT_EQ(FILE_FIND_END(), 0);
    EXPECT_EQ(FILE_FIND_END(), 0);

    // A blank pattern is "*.*" in the current directory.
    CwdGuard cwd(dir.path());
    std::vector<std::string> names;
    while (FILE_FIND_NEXT("", name.span(), size, date.span(), readonly) == 0)
        names.push_back(name.str());
    FILE_FIND_END();
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.dat", "b.dat", "c.txt"}));

    EXPECT_EQ(FILE_FIND_NEXT(dir.path() + "/*.none", name.span(), size, date.span(), readonly),
              kWinFileNotFound);
    // The failed first search still counts as open. Without that, this blank pattern would start a
    // new "*.*" search and find files.
    EXPECT_EQ(FILE_FIND_NEXT("", name.span(), size, date.span(), readonly), kWinNoMoreFiles);
    FILE_FIND_END();
}

TEST_F(DirsTest, FindNewest) {
    dir.mkdir("calib");
    env.set("DRAV$CALIB", dir.path() + "/calib/");
    const char* pattern = "1024_\?\?\?\?-\?\?-\?\?._ix";
    struct File {
        const char* name;
        CivilTime t;
        long ns;
    };
    // The three newest matching files differ by at most one nanosecond: 499 loses to 500, so a
    // comparison in whole seconds or microseconds would not tell them apart. On the tie at 500 the
    // earlier name wins, so a later file must be strictly newer to replace it.
    const std::vector<File> files = {
        {"1024_2004-03-05._ix", {2004, 3, 5, 0, 0, 0, 0}, 0},
        {"1024_2004-03-09._ix", {2004, 3, 9, 0, 0, 0, 0}, 500},
        {"1024_2004-03-07._ix", {2004, 3, 9, 0, 0, 0, 0}, 500},  // same time, found first
        {"2048_2010-01-01._ix", {2010, 1, 1, 0, 0, 0, 0}, 0},    // newer, other pattern
        {"1024_2004-03-08._ix", {2004, 3, 9, 0, 0, 0, 0}, 499},
    };
    for (const auto& f : files) {
        dir.write(std::string("calib/") + f.name, "");
        set_mtime(dir / (std::string("calib/") + f.name), f.t, f.ns);
    }
    FixedText<40> name("1024_default._ix");
    StatusCode status = -99;
    FILE_FIND_NEWEST("DRAV$CALIB:", pattern, name.span(), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(name.data()), "1024_2004-03-07._ix");

    // The name is cut to the field less one and ends in a zero byte; the
    // rest of the field keeps its contents.
    FixedText<8> small("########");
    FILE_FIND_NEWEST("DRAV$CALIB:", pattern, small.span(), status);
    // Seven characters, "1024_20", and the zero byte fill the field of eight exactly.
    EXPECT_EQ(std::string(small.data(), 8), std::string("1024_20\0", 8));

    // Nothing matches: the caller's default survives.
    name.set("1024_default._ix");
    FILE_FIND_NEWEST("DRAV$CALIB:", "4096_*", name.span(), status);
    EXPECT_EQ(status, kWinFileNotFound);
    EXPECT_EQ(name.str(), "1024_default._ix");
    FILE_FIND_NEWEST("NO$SUCH:", "", name.span(), status);
    EXPECT_EQ(status, kWinPathNotFound);
    EXPECT_EQ(name.str(), "1024_default._ix");

    // The newest search does not disturb the cursor of FILE_FIND_NEXT.
    FixedText<40> found;
    FixedText<24> date;
    std::int32_t size = 0, readonly = 0;
    // The pattern matches a single file, so the open search is already used up. If
    // FILE_FIND_NEWEST shared its cursor, the last call could not report the end of this search.
    ASSERT_EQ(FILE_FIND_NEXT(dir.path() + "/calib/2048*", found.span(), size, date.span(), readonly), 0);
    FILE_FIND_NEWEST("DRAV$CALIB:", "", name.span(), status);
    EXPECT_EQ(FILE_FIND_NEXT("", found.span(), size, date.span(), readonly), kWinNoMoreFiles);
}

TEST_F(DirsTest, TempNameStepsPastExistingFiles) {
    CwdGuard cwd(dir.path());
    // The digits of the name are seconds and hundredths: 41 s and 70000 microseconds are 41.07 s,
    // hence 4107.
    VirtualClock clock(epoch_us_from_utc({2024, 5, 1, 12, 30, 41, 70000}));
    ScopedClock scoped(clock);
    FixedText<12> name;
    FILE_TEMP_NAME(name.span());
    EXPECT_EQ(name.str(), "TEKO4107.TMP");
    EXPECT_TRUE(dir.list().empty());  // a name only

    dir.write("TEKO4107.TMP", "");
    FILE_TEMP_NAME(name.span());
    EXPECT_EQ(name.str(), "TEKO4107.TMQ");

    dir.write("teko4107.tmq", "");  // found without regard to case
    FILE_TEMP_NAME(name.span());
    EXPECT_EQ(name.str(), "TEKO4107.TMR");

    // With TMP to TMZ all taken, the last letter wraps to 0 and carries into the one before it, so
    // TMZ is followed by TN0.
    for (char c = 'R'; c <= 'Z'; ++c) dir.write(std::string("TEKO4107.TM") + c, "");
    FixedText<20> wide;
    FILE_TEMP_NAME(wide.span());
    EXPECT_EQ(wide.view(), "TEKO4107.TN0        ");

    // 41.07 s plus 1.93 s is 43.00 s. The new number has no files yet, so the extension starts at
    // TMP again.
    clock.advance_us(1000000 + 930000);  // 43.00 s
    FILE_TEMP_NAME(name.span());
    EXPECT_EQ(name.str(), "TEKO4300.TMP");
}

TEST(DiskFree, Arithmetic) {
    struct Row {
        std::uint64_t c, f, unit;
        std::int32_t result;
    };
    // Each result is c x f / unit, cut to whole units: 4096 x 1000 / 1048576 is 3.9 and gives 3.
    // The product may exceed 32 bits, as 512 x 8000000 does, and only the result is limited to
    // INT32_MAX. A cluster size of 0 gives 0.
    const std::vector<Row> rows = {
        {4096, 1000, 1024, 4000},
        {512, 3, 1024, 1},  // 1536 / 1024 in integer division
        {512, 8000000, 1024, 4000000},  // 4096000000 bytes: rounded from f x 0.5
        {1536, 3000000, 1024, 4500000},
        {4096, 1ull << 40, 1024, INT32_MAX},  // clamped, not wrapped
        {1ull << 21, 10, 1048576, 20},
        {4096, 1000, 1048576, 3},
        {4096, 1000000, 1048576, 3906},
        {0, 1000, 1024, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.c) + " " + std::to_string(r.f));
        EXPECT_EQ(detail::disk_free_units(r.c, r.f, r.unit), r.result);
    }
}

TEST_F(DirsTest, DiskFreeOfADirectory) {
    std::int32_t kb = -1, mb = -1;
    std::int64_t bytes = -1;
    EXPECT_GT(FILE_DISK_FREE_KB(dir.path(), kb), 0);
    EXPECT_GT(kb, 0);
    // Less than one megabyte free is cut to 0, so zero is accepted here, unlike in the kilobyte
    // and byte checks.
    EXPECT_GE(FILE_DISK_FREE_MB("D:", mb), 0);
    EXPECT_GT(FILE_DISK_FREE_BYTES("", bytes), 0);
    // kb still holds the positive amount from above, so the zero afterwards shows that a failed
    // query clears its output.
    EXPECT_EQ(FILE_DISK_FREE_KB(dir.path() + "/missing", kb), 0);
    EXPECT_EQ(kb, 0);
    EXPECT_EQ(FILE_DISK_FREE_BYTES("Q:", bytes), 0);
    EXPECT_EQ(bytes, 0);
}

}  // namespace
}  // namespace drav
