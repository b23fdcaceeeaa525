// POSIX errors as Windows error numbers, with the context of the call.
#include "os/oserror.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace drav {
namespace {

namespace fs = std::filesystem;

// A scratch directory holding a file "f" and a directory "d" with a file.
class OsErrorTest : public ::testing::Test {
protected:
    // The files have to be real because the number depends on more than errno: for a failed open,
    // ENOENT means a missing file or a missing path depending on whether the parent directory
    // exists. A fatal failure in SetUp skips the test body, but TearDown still runs.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "oserrorXXXXXX").string();
        // mkdtemp replaces the six X in place, so it needs the string's own writable buffer, and
        // the string then holds the real name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        file_ = root_ + "/f";
        dir_ = root_ + "/d";
        ASSERT_TRUE(fs::create_directory(dir_));
        int fd = open(file_.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
        fd = open((dir_ + "/inner").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    void TearDown() override {
        // With an error code remove_all reports a failure by value and does not throw out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::string root_, file_, dir_;
};

// Pairs an errno with the operation that failed and its path, since the same errno maps to
// different numbers. EEXIST, for example, is kWinFileExists for an exclusive create,
// kWinAlreadyExists for making a directory or renaming, and kWinDirNotEmpty for removing a
// directory. No call fails here; errno is passed in by hand.
TEST_F(OsErrorTest, ContextRules) {
    struct Row {
        int err;
        OsOp op;
        std::string path;
        StatusCode want;
    };
    // An errno of 0 is the normal end for NextFile, because readdir leaves errno alone there; for
    // Read it becomes the general failure, as does the unknown 9999. ENOTDIR on the named entry
    // itself gives kWinDirectory, but kWinPathNotFound when a parent is the file. On Linux
    // EWOULDBLOCK and EAGAIN are one number, so only the operation separates a sharing violation
    // from a lock violation.
    const std::vector<Row> rows = {
        {ENOENT, OsOp::Open, root_ + "/missing", kWinFileNotFound},
        {ENOENT, OsOp::Open, root_ + "/nodir/missing", kWinPathNotFound},
        {ENOENT, OsOp::Open, file_ + "/x", kWinPathNotFound},  // parent is a file
        {ENOENT, OsOp::MakeDir, root_ + "/nodir/new", kWinPathNotFound},
        {ENOENT, OsOp::ChangeDir, root_ + "/nodir/", kWinFileNotFound},
        {ENOENT, OsOp::Delete, "bare-name", kWinFileNotFound},
        {ENOENT, OsOp::Spawn, "", kWinFileNotFound},
        {ENOENT, OsOp::NextFile, dir_, kWinNoMoreFiles},
        {0, OsOp::NextFile, dir_, kWinNoMoreFiles},
        {0, OsOp::Read, file_, kWinGenFailure},
        {ENOTDIR, OsOp::Open, file_ + "/x", kWinPathNotFound},
        {ENOTDIR, OsOp::ChangeDir, file_, kWinDirectory},
        {ENOTDIR, OsOp::ListDir, file_, kWinDirectory},
        {ENOTDIR, OsOp::ChangeDir, file_ + "/x", kWinPathNotFound},
        {EEXIST, OsOp::CreateExclusive, file_, kWinFileExists},
        {EEXIST, OsOp::MakeDir, dir_, kWinAlreadyExists},
        {EEXIST, OsOp::Rename, file_, kWinAlreadyExists},
        {EEXIST, OsOp::RemoveDir, dir_, kWinDirNotEmpty},
        {ENOTEMPTY, OsOp::RemoveDir, dir_, kWinDirNotEmpty},
        {ENOTEMPTY, OsOp::Rename, dir_, kWinAlreadyExists},
        {EACCES, OsOp::Open, file_, kWinAccessDenied},
        {EPERM, OsOp::Delete, file_, kWinAccessDenied},
        {EISDIR, OsOp::Open, dir_, kWinAccessDenied},
        {EBUSY, OsOp::RemoveDir, dir_, kWinSharingViolation},
        {ETXTBSY, OsOp::Open, file_, kWinSharingViolation},
        {EWOULDBLOCK, OsOp::Open, file_, kWinSharingViolation},
        {EAGAIN, OsOp::Lock, file_, kWinLockViolation},
        {ENOSPC, OsOp::Write, file_, kWinDiskFull},
        {EDQUOT, OsOp::Write, file_, kWinDiskFull},
        {ENAMETOOLONG, OsOp::Open, file_, kWinFilenameExcedRange},
        {EMFILE, OsOp::Open, file_, kWinTooManyOpenFiles},
        {EBADF, OsOp::Read, "", kWinInvalidHandle},
        {EINVAL, OsOp::Seek, "", kWinNegativeSeek},
        {EINVAL, OsOp::Open, file_, kWinInvalidParameter},
        {EIO, OsOp::Read, file_, kWinReadFault},
        {EIO, OsOp::Write, file_, kWinWriteFault},
        {EROFS, OsOp::Create, file_, kWinWriteProtect},
        {EXDEV, OsOp::Rename, file_, kWinNotSameDevice},
        {EPIPE, OsOp::Write, "", kWinBrokenPipe},
        {ECONNREFUSED, OsOp::Socket, "", kWinRemoteNotListening},
        {ECONNRESET, OsOp::Socket, "", kWinNetNameDeleted},
        {ENOEXEC, OsOp::Spawn, file_, kWinBadExeFormat},
        {9999, OsOp::Open, file_, kWinGenFailure},
    };
    for (const auto& r : rows)
        EXPECT_EQ(os_error(r.err, r.op, r.path), r.want)
            << "errno " << r.err << " op " << static_cast<int>(r.op) << " " << r.path;
}

// Never a program code: 1 to 1023, outside 256-264, whatever the input.
TEST_F(OsErrorTest, NeverSuccessNorAProgramCode) {
    // An enum cannot be walked, so the operations are listed by hand; a new one is covered only
    // once it is added here.
    const std::vector<OsOp> ops = {
        OsOp::Open,  OsOp::Create,   OsOp::CreateExclusive, OsOp::Read,      OsOp::Write,
        OsOp::Seek,  OsOp::Close,    OsOp::Lock,            OsOp::Delete,    OsOp::Rename,
        OsOp::Stat,  OsOp::MakeDir,  OsOp::RemoveDir,       OsOp::ChangeDir, OsOp::ListDir,
        OsOp::NextFile, OsOp::Spawn, OsOp::Wait,            OsOp::Pipe,      OsOp::Socket,
    };
    // Starts at -1, which is no errno, passes 0, and ends beyond the numbers Linux defines, so the
    // fallback is covered along with the known errors.
    for (int err = -1; err < 200; ++err) {
        for (OsOp op : ops) {
            // An empty path, an existing file and a path whose parent is missing lead the look at
            // the parent directory to different answers.
            for (const std::string& path : {std::string(), file_, root_ + "/nodir/x"}) {
                const StatusCode s = os_error(err, op, path);
                EXPECT_GE(s, 1) << err;
                EXPECT_LT(s, 1024) << err;
                EXPECT_FALSE(s >= 256 && s <= 264) << err;
            }
        }
    }
}

// The numbers of real failed calls.
TEST_F(OsErrorTest, RealCalls) {
    // os_last_error takes no error number and works from errno, so each check has to follow its
    // failing call directly. That is why the path strings are built before the calls.
    const std::string missing = root_ + "/missing";
    errno = 0;
    EXPECT_LT(open(missing.c_str(), O_RDONLY), 0);
    EXPECT_EQ(os_last_error(OsOp::Open, missing), kWinFileNotFound);

    const std::string deep = root_ + "/nodir/missing";
    EXPECT_LT(open(deep.c_str(), O_RDONLY), 0);
    EXPECT_EQ(os_last_error(OsOp::Open, deep), kWinPathNotFound);

    // O_EXCL together with O_CREAT makes the open fail because "f" is already there.
    EXPECT_LT(open(file_.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644), 0);
    EXPECT_EQ(os_last_error(OsOp::CreateExclusive, file_), kWinFileExists);

    EXPECT_NE(mkdir(dir_.c_str(), 0755), 0);
    EXPECT_EQ(os_last_error(OsOp::MakeDir, dir_), kWinAlreadyExists);

    // SetUp put "inner" into this directory, which is what makes rmdir fail.
    EXPECT_NE(rmdir(dir_.c_str()), 0);
    EXPECT_EQ(os_last_error(OsOp::RemoveDir, dir_), kWinDirNotEmpty);

    EXPECT_EQ(opendir(file_.c_str()), nullptr);
    EXPECT_EQ(os_last_error(OsOp::ListDir, file_), kWinDirectory);

    // A name of 300 characters is over the 255 that Linux allows for one path component, although
    // the path as a whole is short enough.
    const std::string long_name = root_ + "/" + std::string(300, 'n');
    EXPECT_LT(open(long_name.c_str(), O_RDONLY), 0);
    EXPECT_EQ(os_last_error(OsOp::Open, long_name), kWinFilenameExcedRange);
}

}  // namespace
}  // namespace drav
