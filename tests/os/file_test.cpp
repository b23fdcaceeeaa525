// File handles of the platform layer: creation modes, sharing between
// handles and processes, transfers and positions.
#include "os/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "os/fs.h"
#include "os/oserror.h"
#include "support/test_files.h"

namespace drav {
namespace {

using testing::TempDir;

// The span points into the string and copies nothing, so the string must outlive it. A call such
// as bytes_of("x") makes a temporary that lives only to the end of the full expression: it can be
// passed straight to OS_WRITE_FILE, but storing the span in a variable would leave it dangling.
std::span<const std::byte> bytes_of(const std::string& s) {
    return std::as_bytes(std::span(s.data(), s.size()));
}

// Wraps the out-argument form so that the code can stand inside an expectation. The tests call it
// right after the call that failed, before another platform call could put its own result in
// place.
StatusCode last_error() {
    StatusCode s = 0;
    OS_LAST_ERROR(s);
    return s;
}

class FileTest : public ::testing::Test {
protected:
    // Runs before each test body. Since gtest builds a new fixture object for each test, dir is
    // new each time as well.
    void SetUp() override { os_fs_reset(); }
    void close(FileHandle h) {
        // Starts from a value that is not the expected 0, so a close that never sets the status
        // fails the check.
        StatusCode s = -99;
        OS_CLOSE_HANDLE(h, s);
        EXPECT_EQ(s, 0);
    }
    TempDir dir;
};

TEST_F(FileTest, CreationModes) {
    struct Row {
        std::int32_t creation;
        bool exists_before;
        StatusCode error;      // 0: opened
        std::string content;   // afterwards, when the file exists
    };
    // Each of the five modes is tried on a missing and on an existing file. An empty content means
    // the file exists with nothing in it: create-always over "old" must leave "", while
    // open-always must leave "old". The last row passes a mode outside the five, which must be
    // refused without touching the file.
    const std::vector<Row> rows = {
        {kOsCreateNew, false, 0, ""},
        {kOsCreateNew, true, kWinFileExists, "old"},
        {kOsCreateAlways, false, 0, ""},
        {kOsCreateAlways, true, 0, ""},
        {kOsOpenExisting, false, kWinFileNotFound, ""},
        {kOsOpenExisting, true, 0, "old"},
        {kOsOpenAlways, false, 0, ""},
        {kOsOpenAlways, true, 0, "old"},
        {kOsTruncateExisting, false, kWinFileNotFound, ""},
        {kOsTruncateExisting, true, 0, ""},
        {99, true, kWinInvalidParameter, "old"},
    };
    int i = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(i);
        // A fresh name per row, f0 to f10, keeps a file left by one row from deciding the result
        // of the next. The increment comes after the trace, so the traced number matches the file
        // name.
        const std::string name = "f" + std::to_string(i++);
        if (r.exists_before) dir.write(name, "old");
        const FileHandle h =
            OS_CREATE_FILE((dir / name).c_str(), r.creation, kOsGenericRead | kOsGenericWrite);
        if (r.error == 0) {
            ASSERT_GE(h, 0);
            close(h);
        } else {
            EXPECT_EQ(h, -1);
            EXPECT_EQ(last_error(), r.error);
        }
        // Open-existing and truncate-existing on a missing file leave nothing to compare, so those
        // two rows skip the content check.
        if (r.error == 0 || r.exists_before) {
            EXPECT_EQ(dir.read(name), r.content);
        }
    }
}

TEST_F(FileTest, ExistingFilesAreFoundIgnoringCaseNewOnesKeepTheirCase) {
    dir.mkdir("Sub");
    dir.write("Sub/Data.BIN", "abc");
    // Both the directory and the file name differ in case from what is on disk, so each part of
    // the path has to be matched, not only the last.
    FileHandle h = OS_CREATE_FILE((dir / "sub/data.bin").c_str(), kOsOpenExisting, kOsGenericRead);
    ASSERT_GE(h, 0);
    std::array<std::byte, 8> buf{};
    // A file shorter than the buffer gives a short count, here 3 of 8 bytes, not an error.
    EXPECT_EQ(OS_READ_FILE(h, buf), 3);
    close(h);
    h = OS_CREATE_FILE((dir / "sub/New.Bin").c_str(), kOsCreateNew, kOsGenericWrite);
    ASSERT_GE(h, 0);
    close(h);
    // The new file must land in the existing Sub although it was asked for under "sub", and must
    // keep the spelling New.Bin. The comparison also depends on the order in which the names are
    // listed.
    EXPECT_EQ(dir.list("Sub"), (std::vector<std::string>{"Data.BIN", "New.Bin"}));
}

TEST_F(FileTest, OpenWithoutSharing) {
    dir.write("held", "keep me");
    const std::string path = dir / "held";
    const FileHandle first = OS_CREATE_FILE(path.c_str(), kOsOpenExisting, kOsGenericRead);
    ASSERT_GE(first, 0);
    // Two of these modes empty an existing file. Sharing therefore has to be settled before
    // anything is truncated, or a refused open would already have destroyed the content.
    for (std::int32_t creation : {kOsOpenExisting, kOsCreateAlways, kOsTruncateExisting}) {
        SCOPED_TRACE(creation);
        EXPECT_EQ(OS_CREATE_FILE(path.c_str(), creation, kOsGenericRead | kOsGenericWrite), -1);
        EXPECT_EQ(last_error(), kWinSharingViolation);
    }
    EXPECT_EQ(dir.read("held"), "keep me");  // not emptied by the refused opens
    close(first);
    // Shows that the hold ends with the handle and that the three refused opens left no hold of
    // their own.
    const FileHandle again = OS_CREATE_FILE(path.c_str(), kOsOpenExisting, kOsGenericRead);
    EXPECT_GE(again, 0);
    close(again);

    // Devices are not locked.
    const FileHandle n1 = OS_CREATE_FILE("NUL", kOsOpenExisting, kOsGenericWrite);
    // Both handles ask for write access, which on a regular file would refuse the second one.
    const FileHandle n2 = OS_CREATE_FILE("nul", kOsOpenExisting, kOsGenericWrite);
    EXPECT_GE(n1, 0);
    EXPECT_GE(n2, 0);
    close(n1);
    close(n2);
}

// How a second open fares while a first handle holds the file: readers
// share it, a writer holds it alone; the same within one process and
// between two.
TEST_F(FileTest, ReadersShareWritersHoldAlone) {
    constexpr std::uint32_t kRead = kOsGenericRead;
    constexpr std::uint32_t kWrite = kOsGenericWrite;
    constexpr std::uint32_t kBoth = kOsGenericRead | kOsGenericWrite;
    struct Open {
        std::int32_t creation;
        std::uint32_t access;
    };
    struct Row {
        const char* name;
        Open first;
        Open second;
        StatusCode error;  // of the second open; 0: opened
    };
    // Access decides the outcome, not the creation mode alone: open-always with read access still
    // counts as a reader. No first open uses a mode that empties the file, so "content" must still
    // be there after the second one.
    const std::vector<Row> rows = {
        {"reader, reader", {kOsOpenExisting, kRead}, {kOsOpenExisting, kRead}, 0},
        {"reader, open-always reader", {kOsOpenExisting, kRead}, {kOsOpenAlways, kRead}, 0},
        {"reader, writer", {kOsOpenExisting, kRead}, {kOsOpenExisting, kWrite}, kWinSharingViolation},
        {"reader, updater", {kOsOpenExisting, kRead}, {kOsOpenExisting, kBoth}, kWinSharingViolation},
        {"reader, create-always", {kOsOpenExisting, kRead}, {kOsCreateAlways, kBoth},
         kWinSharingViolation},
        {"writer, reader", {kOsOpenExisting, kBoth}, {kOsOpenExisting, kRead}, kWinSharingViolation},
        {"writer, writer", {kOsOpenAlways, kWrite}, {kOsOpenExisting, kBoth}, kWinSharingViolation},
    };
    // The second open in a child process: its exit code is 0 when it opened
    // and read the whole file, else the open's error (255: it opened but read
    // something else).
    auto open_elsewhere = [](const std::string& path, Open second) {
        const pid_t child = ::fork();
        if (child == 0) {
            const FileHandle h = OS_CREATE_FILE(path.c_str(), second.creation, second.access);
            // An exit status carries only eight bits, hence the mask. The child leaves through
            // _exit so that it runs neither the fixture's destructors nor gtest's shutdown, which
            // belong to the parent.
            if (h < 0) _exit(static_cast<int>(last_error() & 0xff));
            std::array<std::byte, 16> buf{};
            // A write-only open has nothing to read and counts as whole. Otherwise the read must
            // return 7, the length of "content".
            const bool whole = (second.access & kOsGenericRead) == 0 || OS_READ_FILE(h, buf) == 7;
            _exit(whole ? 0 : 255);
        }
        int wstatus = 0;
        // A failed fork or wait, or a child ended by a signal, gives -1, which matches no error in
        // the table and so fails the row.
        if (child < 0 || ::waitpid(child, &wstatus, 0) != child || !WIFEXITED(wstatus)) return -1;
        return WEXITSTATUS(wstatus);
    };
    int i = 0;
    for (const Row& r : rows) {
        // Every row runs twice, each time on a new file, so the seven rows use s0 to s13.
        for (const bool other_process : {false, true}) {
            SCOPED_TRACE(std::string(r.name) + (other_process ? " (another process)" : ""));
            const std::string name = "s" + std::to_string(i++);
            dir.write(name, "content");
            const std::string path = dir / name;
            const FileHandle first = OS_CREATE_FILE(path.c_str(), r.first.creation, r.first.access);
            ASSERT_GE(first, 0);
            if (other_process) {
                EXPECT_EQ(open_elsewhere(path, r.second), r.error);
            } else {
                const FileHandle second =
                    OS_CREATE_FILE(path.c_str(), r.second.creation, r.second.access);
                if (r.error == 0) {
                    ASSERT_GE(second, 0);
                    std::array<std::byte, 16> buf{};
                    EXPECT_EQ(OS_READ_FILE(second, buf), 7);
                    close(second);
                } else {
                    EXPECT_EQ(second, -1);
                    EXPECT_EQ(last_error(), r.error);
                }
            }
            // This must come before the later open below, because in the create-always row that
            // open succeeds and empties the file.
            EXPECT_EQ(dir.read(name), "content");  // a refused open changes nothing
            close(first);
            // Once the first handle is closed the second open goes through.
            const FileHandle later = OS_CREATE_FILE(path.c_str(), r.second.creation, r.second.access);
            // A non-fatal check with a guarded close lets the remaining rows run after a failure.
            EXPECT_GE(later, 0);
            if (later >= 0) close(later);
        }
    }
}

TEST_F(FileTest, ThingsThatAreNotFiles) {
    dir.mkdir("d");
    EXPECT_EQ(OS_CREATE_FILE((dir / "d").c_str(), kOsOpenExisting, kOsGenericRead), -1);
    EXPECT_EQ(last_error(), kWinAccessDenied);
    EXPECT_EQ(OS_CREATE_FILE("CON", kOsOpenExisting, kOsGenericWrite), -1);
    EXPECT_EQ(last_error(), kWinNotSupported);
    // Create-always makes the file but not its parent directory.
    EXPECT_EQ(OS_CREATE_FILE((dir / "missing/x").c_str(), kOsCreateAlways, kOsGenericWrite), -1);
    EXPECT_EQ(last_error(), kWinPathNotFound);
    EXPECT_EQ(OS_CREATE_FILE("HOST::x", kOsCreateAlways, kOsGenericWrite), -1);
    EXPECT_EQ(last_error(), kWinPathNotFound);
    StatusCode s = 0;
    // -1 is what a failed open returns, so closing an unchecked result reports an invalid handle.
    OS_CLOSE_HANDLE(-1, s);
    EXPECT_EQ(s, kWinInvalidHandle);
}

// A pipe is refused at once, for reading (which would wait for a writer)
// and for writing (which would wait for a reader, or write into nowhere); a
// device only for reading (its reads may never end: a printer port is
// written); a directory both ways.  Each refusal is noted for the error
// text; the null device reads and writes.
TEST_F(FileTest, OpensRefuseWhatIsNotARegularFile) {
    // Nobody opens the other end, so an open that waited for a partner would hang the test. Mode
    // 0600 gives the owner both rights, so the refusal cannot come from permissions.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    dir.mkdir("d");
    struct Case {
        std::string name;
        std::uint32_t access;
        std::int32_t creation;
        StatusCode refused;  // the last error, 0 when opened
    };
    const std::uint32_t rw = kOsGenericRead | kOsGenericWrite;
    const Case cases[] = {
        {dir / "pipe", kOsGenericRead, kOsOpenExisting, kWinOpenFailed},
        {dir / "pipe", rw, kOsOpenExisting, kWinOpenFailed},
        {dir / "pipe", kOsGenericWrite, kOsCreateAlways, kWinOpenFailed},
        {dir / "pipe", kOsGenericWrite, kOsOpenAlways, kWinOpenFailed},
        {dir / "d", kOsGenericRead, kOsOpenExisting, kWinAccessDenied},
        {dir / "d", kOsGenericWrite, kOsCreateAlways, kWinAccessDenied},
        {"/dev/zero", kOsGenericRead, kOsOpenExisting, kWinOpenFailed},
        {"/dev/zero", kOsGenericWrite, kOsOpenExisting, 0},
        {"NUL", kOsGenericRead, kOsOpenExisting, 0},
        {"NUL", kOsGenericWrite, kOsCreateAlways, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " access " + std::to_string(c.access) + " creation " +
                     std::to_string(c.creation));
        (void)os_take_not_regular();
        const FileHandle h = OS_CREATE_FILE(c.name.c_str(), c.creation, c.access);
        EXPECT_EQ(h < 0, c.refused != 0);
        // The note is taken once before the open to drop anything left by an earlier case, so this
        // value belongs to this open alone. Directories must set it too, although their error code
        // differs from that of pipes and devices.
        EXPECT_EQ(os_take_not_regular(), c.refused != 0);
        if (c.refused != 0) {
            EXPECT_EQ(last_error(), c.refused);
        }
        if (h >= 0) close(h);
    }
}

TEST_F(FileTest, TransfersAndPositions) {
    const std::string path = dir / "t";
    const FileHandle h = OS_CREATE_FILE(path.c_str(), kOsCreateNew, kOsGenericRead | kOsGenericWrite);
    ASSERT_GE(h, 0);
    // The write leaves the position at 10. The seeks then give 2, 2 + 3 = 5, 10 - 1 = 9 and
    // finally 4, each returning the new absolute position.
    EXPECT_EQ(OS_WRITE_FILE(h, bytes_of("0123456789")), 10);
    EXPECT_EQ(OS_SEEK_FILE(h, 2, kOsSeekStart), 2);
    EXPECT_EQ(OS_SEEK_FILE(h, 3, kOsSeekCurrent), 5);
    EXPECT_EQ(OS_SEEK_FILE(h, -1, kOsSeekEnd), 9);
    EXPECT_EQ(OS_SEEK_FILE(h, 4, 77), 4);  // any other origin: from the start
    std::array<std::byte, 16> buf{};
    // From position 4 of 10 bytes only "456789" is left, so 6 bytes come back and the first is
    // '4'. The position is then at the end, and the next read returns 0.
    EXPECT_EQ(OS_READ_FILE(h, buf), 6);
    EXPECT_EQ(static_cast<char>(buf[0]), '4');
    EXPECT_EQ(OS_READ_FILE(h, buf), 0);  // end of the file
    EXPECT_EQ(OS_SEEK_FILE(h, -20, kOsSeekStart), -1);
    EXPECT_EQ(last_error(), kWinNegativeSeek);
    close(h);

    // A failed read returns -1, because 0 already means end of file. A failed write returns 0, so
    // its cause has to be taken from the last error.
    EXPECT_EQ(OS_READ_FILE(h, buf), -1);
    EXPECT_EQ(last_error(), kWinInvalidHandle);
    EXPECT_EQ(OS_WRITE_FILE(h, bytes_of("x")), 0);
    EXPECT_EQ(last_error(), kWinInvalidHandle);

    // Read-only handles do not write.
    const FileHandle r = OS_CREATE_FILE(path.c_str(), kOsOpenExisting, kOsGenericRead);
    ASSERT_GE(r, 0);
    EXPECT_EQ(OS_WRITE_FILE(r, bytes_of("x")), 0);
    EXPECT_EQ(last_error(), kWinAccessDenied);
    close(r);
}

// Freeing a null pointer must be accepted; the test passes if the call simply returns.
TEST(OsMemory, MallocAndFree) {
    void* p = OS_MALLOC(1024);
    ASSERT_NE(p, nullptr);
    OS_FREE(p);
    OS_FREE(nullptr);
}

}  // namespace
}  // namespace drav
