// The path layer: file specs to POSIX paths, device names, the
// case-insensitive look-up and file deletion.
#include "os/path.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <string>
#include <vector>

#include "os/file.h"
#include "os/file_replace.h"
#include "os/fs.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace drav {
namespace {

using testing::EnvGuard;
using testing::TempDir;

// Follows file specs through translation, the look-up on disk and deletion. os_path_from_spec
// turns a spec into a kind and a POSIX path with the help of environment variables;
// os_path_find_existing also fits the letter case to the entries on disk, and os_path_match_case
// does that part alone, in place. The look-up keeps directory listings between calls, so several
// tests change a directory and look again. The fixture unsets the variables for drives, devices
// and logical names, so that settings of the machine cannot change a result. The last test asks
// where a path lies relative to a directory.
class PathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Drive letters are cleared in both cases because a drive is also found under a lower-case
        // variable, as the test with "q" shows.
        for (const char* n : {"C", "c", "Q", "q", "LPT1", "COM1", "PRN", "AUX", "SYSDATA"}) env.unset(n);
    }
    EnvGuard env;
    TempDir dir;
};

// kind and path count only when error is 0; in the other rows they are fillers.
struct Row {
    const char* spec;
    int error;
    OsPathKind kind;
    const char* path;
};

TEST_F(PathTest, Translation) {
    env.set("C", "/mnt/c");
    env.set("LPT1", "/dev/usb/lp0");
    // The value of the variable replaces the drive: "C:\data\x" becomes "/mnt/c" plus "/data/x".
    // "C:x" gives "/mnt/c/x", so no current directory is kept for a drive. A drive without a
    // variable fails, yet "Q:\dir\nul" succeeds because the device name decides whatever stands
    // before it. Device names such as COM1 fail when their variable is unset and do not fall back
    // to a file of that name.
    const std::vector<Row> rows = {
        {"a\\b\\c.txt", 0, OsPathKind::file, "a/b/c.txt"},
        {"/abs/x.y", 0, OsPathKind::file, "/abs/x.y"},
        {"../x", 0, OsPathKind::file, "../x"},
        {"C:\\data\\x", 0, OsPathKind::file, "/mnt/c/data/x"},
        {"c:\\data\\x", 0, OsPathKind::file, "/mnt/c/data/x"},
        {"C:x", 0, OsPathKind::file, "/mnt/c/x"},
        {"C:", 0, OsPathKind::file, "/mnt/c"},
        {"C:\\", 0, OsPathKind::file, "/mnt/c"},
        {"Q:\\x", kWinPathNotFound, OsPathKind::file, ""},
        {"HOST::x", kWinPathNotFound, OsPathKind::file, ""},
        {"HOST::C:\\x", kWinPathNotFound, OsPathKind::file, ""},
        {"SYSDATA:x", kWinPathNotFound, OsPathKind::file, ""},
        {"", kWinPathNotFound, OsPathKind::file, ""},
        {"    ", kWinPathNotFound, OsPathKind::file, ""},
        // Device names, in any case, with or without ":" or an extension.
        {"NUL", 0, OsPathKind::null_device, "/dev/null"},
        {"nul:", 0, OsPathKind::null_device, "/dev/null"},
        {"Nul.txt", 0, OsPathKind::null_device, "/dev/null"},
        {"C:\\dir\\NUL.dat", 0, OsPathKind::null_device, "/dev/null"},
        {"Q:\\dir\\nul", 0, OsPathKind::null_device, "/dev/null"},
        {"CON", 0, OsPathKind::console, ""},
        {"con:", 0, OsPathKind::console, ""},
        {"LPT1", 0, OsPathKind::file, "/dev/usb/lp0"},
        {"lpt1:", 0, OsPathKind::file, "/dev/usb/lp0"},
        {"COM1", kWinPathNotFound, OsPathKind::file, ""},
        {"prn", kWinPathNotFound, OsPathKind::file, ""},
        {"AUX:", kWinPathNotFound, OsPathKind::file, ""},
        // Not device names.
        {"COM0", 0, OsPathKind::file, "COM0"},
        {"LPT10", 0, OsPathKind::file, "LPT10"},
        {"CONSOLE.txt", 0, OsPathKind::file, "CONSOLE.txt"},
        {"nul\\x", 0, OsPathKind::file, "nul/x"},
    };
    for (const auto& r : rows) {
        // The preset text shows that a failed translation leaves the caller's path as it was.
        OsPath out{OsPathKind::file, "unchanged"};
        EXPECT_EQ(os_path_from_spec(r.spec, out), r.error) << r.spec;
        if (r.error != 0) {
            EXPECT_EQ(out.path, "unchanged") << r.spec;
            continue;
        }
        EXPECT_EQ(out.kind, r.kind) << r.spec;
        EXPECT_EQ(out.path, r.path) << r.spec;
    }
}

TEST_F(PathTest, DriveTranslationWithBackslashesAndLowerCaseName) {
    // The value has backslashes and one at its end. They are turned into slashes and the last is
    // not doubled: "/srv/share" and "/a/b" join with a single slash.
    env.set("q", "\\srv\\share\\");
    OsPath out;
    ASSERT_EQ(os_path_from_spec("Q:\\a\\b", out), 0);
    EXPECT_EQ(out.path, "/srv/share/a/b");
}

TEST_F(PathTest, OverlongPath) {
    OsPath out;
    // 5000 characters are beyond the Linux limit of 4096 for a path, and translation itself
    // already refuses them.
    EXPECT_EQ(os_path_from_spec(std::string(5000, 'a'), out), kWinFilenameExcedRange);
}

TEST_F(PathTest, CaseInsensitiveLookUp) {
    dir.mkdir("Sub");
    dir.write("Sub/File.TXT", "x");
    dir.write("exact.txt", "x");
    struct Case {
        std::string spec;
        std::string expected;
    };
    // Directories are matched as well as the last name. For "sub/New.txt" the first part is found
    // as "Sub" and the rest stays as typed; for "none/x.txt" the first part already has no match,
    // so nothing changes. A slash at the end is kept.
    const std::vector<Case> cases = {
        {dir / "sub/file.txt", dir / "Sub/File.TXT"},
        {dir / "SUB\\FILE.txt", dir / "Sub/File.TXT"},
        {dir / "exact.txt", dir / "exact.txt"},
        // Missing entries keep the case given (after the part that matched).
        {dir / "sub/New.txt", dir / "Sub/New.txt"},
        {dir / "none/x.txt", dir / "none/x.txt"},
        {dir / "SUB/", dir / "Sub/"},
    };
    for (const auto& c : cases) {
        OsPath exact;
        ASSERT_EQ(os_path_from_spec(c.spec, exact), 0);
        OsPath found;
        ASSERT_EQ(os_path_find_existing(c.spec, found), 0);
        EXPECT_EQ(found.path, c.expected) << c.spec;
    }
}

TEST_F(PathTest, SeveralMatchesTakeTheFirstInByteOrder) {
    dir.write("ab", "1");
    dir.write("AB", "2");
    // "Ab" equals neither name exactly, so the choice falls to byte order, where "AB" comes before
    // "ab". This needs a file system that tells the two names apart.
    std::string p = dir / "Ab";
    os_path_match_case(p);
    EXPECT_EQ(p, dir / "AB");
}

// The look-up remembers a listing while the directory is unchanged: every
// change, made by the program or by anyone else, shows at the next look-up.
TEST_F(PathTest, RememberedListingFollowsTheDirectory) {
    dir.mkdir("Sub");
    // Without a match the name comes back as typed, so the result shows both whether an entry was
    // found and how it is spelled.
    const auto found = [&](const std::string& name) {
        std::string p = dir / name;
        os_path_match_case(p);
        return p;
    };
    // Changes from outside the program: the directory's time moves on.
    const auto touched = [&] {
        struct stat st{};
        ASSERT_EQ(::stat((dir / "Sub").c_str(), &st), 0);
        // Two seconds more make the time differ from the remembered one even if the change fell
        // into the same clock tick as the listing. The access time is passed back unchanged.
        const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 2, st.st_mtim.tv_nsec}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "Sub").c_str(), times, 0), 0);
    };
    // Finds "Sub" but no file, and lists the directory, so the next look-up has an old listing
    // that it must not trust.
    EXPECT_EQ(found("sub/a.txt"), dir / "Sub/a.txt");
    dir.write("Sub/A.TXT", "x");
    touched();
    EXPECT_EQ(found("sub/a.txt"), dir / "Sub/A.TXT");

    // The program's own: a file made, then deleted, in the same moment.
    StatusCode st = 0;
    // No touched() follows here: the layer has to note its own change, as the directory's time may
    // not have moved visibly.
    OS_CLOSE_HANDLE(OS_CREATE_FILE((dir / "Sub/b.txt").c_str(), kOsCreateNew, kOsGenericWrite), st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(found("sub/B.TXT"), dir / "Sub/b.txt");
    dir.write("Sub/B.txt~1", "x");
    // A replace changes two names at once: the source must vanish from the listing, so the next
    // look-up gets its own spelling back, and the target must appear in it.
    ASSERT_EQ(os_replace_file(dir / "Sub/B.txt~1", dir / "Sub/c.txt"), 0);
    EXPECT_EQ(found("sub/B.TXT~1"), dir / "Sub/B.TXT~1");
    EXPECT_EQ(found("sub/C.TXT"), dir / "Sub/c.txt");
    ASSERT_EQ(os_delete_file(dir / "Sub/b.txt"), 0);
    EXPECT_EQ(found("sub/B.TXT"), dir / "Sub/B.TXT");

    std::filesystem::remove(dir / "Sub/A.TXT");
    touched();
    EXPECT_EQ(found("sub/a.txt"), dir / "Sub/a.txt");
}

// The program's own changes keep the remembered listing current, whichever
// spelling of the directory (its path, a link to it, a relative path) the
// change and the look-up use: the directory is listed once, not again after
// each change.
TEST_F(PathTest, OwnChangesKeepTheListingWithoutListingAgain) {
    dir.mkdir("Sub");
    dir.write("Sub/old.txt", "x");
    std::filesystem::create_directory_symlink(dir / "Sub", dir / "Link");
    const std::string cwd = std::filesystem::current_path().string();
    // Makes "Sub" the working directory, so a bare name is a third spelling of it beside the path
    // and the link.
    std::filesystem::current_path(dir / "Sub");
    const auto found = [&](const std::string& name) {
        std::string p = dir / ("Sub/" + name);
        os_path_match_case(p);
        // Cuts off the scratch path and the five characters of "/Sub/", which leaves the bare
        // name.
        return p.substr(dir.path().size() + 5);
    };
    const auto write_temp = [&](const std::string& name) {
        StatusCode st = 0;
        OS_CLOSE_HANDLE(OS_CREATE_FILE(name.c_str(), kOsCreateAlways, kOsGenericWrite), st);
        return st;
    };
    struct Case {
        const char* what;
        std::function<int()> change;
        const char* look_up;  // a name in another case
        const char* expected;  // what the look-up finds ("" none)
    };
    const std::string link = dir / "Link/";
    // The order counts: "made.txt" from the first case is deleted in the sixth, the fourth checks
    // the temporary left by the third, and the last removes the directory made just before it.
    const std::vector<Case> cases = {
        {"create through the link",
         [&] { return write_temp(link + "made.txt"); }, "MADE.TXT", "made.txt"},
        {"create, relative",
         [&] { return write_temp("rel.txt"); }, "REL.TXT", "rel.txt"},
        {"replace a new file through the link",
         [&] {
             if (int e = write_temp(link + "new.txt~1"); e != 0) return e;
             return os_replace_file(link + "new.txt~1", link + "new.txt");
         },
         "NEW.TXT", "new.txt"},
        {"the replaced temporary is gone", [] { return 0; }, "NEW.TXT~1", ""},
        {"replace an existing file, relative",
         [&] {
             if (int e = write_temp("old.txt~1"); e != 0) return e;
             // The target is spelled "OLD.txt" while the file on disk is "old.txt"; the look-up
             // must then give the spelling of the target.
             return os_replace_file("old.txt~1", "OLD.txt");
         },
         "old.TXT", "OLD.txt"},
        {"delete through the link",
         [&] { return os_delete_file(link + "made.txt"); }, "MADE.TXT", ""},
        {"make a directory, relative",
         [&] { return os_make_dir("Made/"); }, "made", "Made"},
        {"remove it through the link",
         [&] { return os_remove_dir(link + "Made"); }, "made", ""},
    };
    EXPECT_EQ(found("NONE"), "NONE");  // lists the directory
    // Taken after the first look-up, which had to read the directory; from here on the count must
    // stand still.
    const std::uint64_t listed = os_dir_listings_read();
    for (const Case& c : cases) {
        ASSERT_EQ(c.change(), 0) << c.what;
        // An empty expected name means no match, and then the name comes back as it was asked for.
        EXPECT_EQ(found(c.look_up), *c.expected ? c.expected : c.look_up) << c.what;
        // The right name alone could also come from reading the directory again; only the
        // unchanged count shows that the listing was updated in place.
        EXPECT_EQ(os_dir_listings_read(), listed) << c.what;
    }
    std::filesystem::current_path(cwd);
}

TEST_F(PathTest, RelativePathLookUp) {
    dir.write("Rel.txt", "x");
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path());
    std::string p = "rel.TXT";
    os_path_match_case(p);
    std::string q = "./REL.txt";
    os_path_match_case(q);
    // The working directory is put back before the checks; the results are already held in p and
    // q.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(p, "Rel.txt");
    // The leading "./" is kept; only the name after it takes the spelling on disk.
    EXPECT_EQ(q, "./Rel.txt");
}

TEST_F(PathTest, Delete) {
    dir.write("Gone.txt", "x");
    dir.mkdir("adir");
    // Deletion uses the same look-up: "gone.TXT" removes "Gone.txt", and the second attempt below
    // finds nothing.
    EXPECT_EQ(os_delete_file(dir / "gone.TXT"), 0);
    EXPECT_FALSE(dir.exists("Gone.txt"));
    EXPECT_EQ(os_delete_file(dir / "gone.txt"), kWinFileNotFound);
    EXPECT_EQ(os_delete_file(dir / "nodir/x.txt"), kWinPathNotFound);
    // A directory is refused, not removed; os_remove_dir is the call for those.
    EXPECT_EQ(os_delete_file(dir / "adir"), kWinAccessDenied);
    EXPECT_TRUE(dir.exists("adir"));
    EXPECT_EQ(os_delete_file("Q:\\x"), kWinPathNotFound);
}

TEST_F(PathTest, DevicesAreNeverDeleted) {
    // A logical name may point a device name at an ordinary file: it stays.
    dir.write("printer", "x");
    env.set("PRN", dir / "printer");
    // The refusal goes by the name in the spec and not by what the variable points to, which here
    // is a file that could be deleted.
    EXPECT_EQ(os_delete_file("PRN"), kWinAccessDenied);
    EXPECT_TRUE(dir.exists("printer"));
    EXPECT_EQ(os_delete_file("NUL"), kWinAccessDenied);
    // The error number alone would not show that the device survived; it must still be a character
    // device.
    struct stat st{};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(PathDeviceName, Names) {
    for (const char* n : {"NUL", "con", "Prn", "AUX:", "com1", "COM9.txt", "LPT1", "lpt9:"})
        EXPECT_TRUE(os_is_device_name(n)) << n;
    // COM and LPT need exactly one digit from 1 to 9. In "x.NUL" the device name is only the
    // extension, which does not count.
    for (const char* n : {"", "NULL", "COM", "COM0", "COM10", "LPT", "LPT0", "CONX", "x.NUL"})
        EXPECT_FALSE(os_is_device_name(n)) << n;
}

}  // namespace
}  // namespace drav

namespace drav::test {
namespace {

// Where a name lies relative to a directory: in it, below it, through a link
// to it or under another spelling of its path; or elsewhere.
TEST(PathBelow, NamesRelativeToADirectory) {
    testing::TempDir dir;
    dir.mkdir("project/sub");
    dir.mkdir("other");
    std::filesystem::create_directory_symlink(dir / "project", dir / "link");
    const std::string project = dir / "project";
    // The text of the path does not decide: "project/../other/x.raw" begins with the directory's
    // name but lies outside it. The directory is not below itself, and a missing directory has
    // nothing below it. The files named here are not created, so only the directories need to
    // exist.
    const struct {
        std::string spec;
        std::string directory;
        std::string below;  // "" elsewhere
    } cases[] = {
        {project + "/polysub.raw", project, "polysub.raw"},
        {project + "/sub/x.plt", project, "sub/x.plt"},
        {project + "\\sub\\x.plt", project, "sub/x.plt"},
        {dir / "link/polysub.raw", project, "polysub.raw"},
        {project + "/polysub.raw", dir / "link", "polysub.raw"},
        {project + "/./sub//x.plt", project + "/", "sub/x.plt"},
        {dir / "other/x.raw", project, ""},
        {project + "/../other/x.raw", project, ""},
        {project, project, ""},
        {dir / "x.raw", project, ""},
        {project + "/x.raw", dir / "missing", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec + " in " + c.directory);
        EXPECT_EQ(os_path_below(c.spec, c.directory), c.below);
    }
    // The working directory, and names relative to it.
    const testing::CwdGuard cwd(dir / "link");
    // The directory was entered through the link and the file is named by its real path, so both
    // have to be resolved before they compare equal.
    EXPECT_EQ(os_path_below(project + "/sub/x.plt", "."), "sub/x.plt");
    EXPECT_EQ(os_path_below("sub/x.plt", "."), "sub/x.plt");
    EXPECT_EQ(os_path_below("x.plt", "."), "x.plt");
    EXPECT_EQ(os_path_below("../other/x.plt", "."), "");
}

}  // namespace
}  // namespace drav::test
