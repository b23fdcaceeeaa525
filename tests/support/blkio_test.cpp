// Block and byte-stream file I/O.
#include "support/blkio.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <numeric>
#include <string>
#include <vector>

#include "os/fs.h"
#include "os/oserror.h"
#include "support/err.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace drav {
namespace {

using testing::ConsoleCapture;
using testing::EnvGuard;
using testing::TempDir;

// A pattern that tells every byte's offset apart (mod 251).
std::string pattern_bytes(std::size_t n) {
    std::string s(n, '\0');
    // 251 does not divide the block size of 512, so neighbouring blocks start with different
    // bytes, 0 and then 10, and a read from the wrong block is noticed.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
    return s;
}

// Moving by 0 from the current place changes nothing and returns the offset in bytes, counted from
// 0.
off_t position(FileHandle h) { return ::lseek(h, 0, SEEK_CUR); }

class BlkTest : public ::testing::Test {
protected:
    // Both spellings of the debug variable are removed before DBG_LEVEL() is called, so that a
    // level set in the caller's environment cannot add trace output to a test.
    void SetUp() override {
        blk_reset();
        os_fs_reset();
        env.unset("TEKO$DBGLEVEL");
        env.unset("TEKO_DBGLEVEL");
        err_reset();
        DBG_LEVEL();
    }
    void TearDown() override { err_reset(); }

    FileHandle open(const std::string& name, const char* word) {
        // A value that no check accepts, so a routine that forgets to set its status is caught.
        StatusCode s = -99;
        const FileHandle h = BLK_OPEN(dir / name, "", word, 0, s);
        EXPECT_EQ(s, 0);
        EXPECT_GE(h, 0);
        return h;
    }
    void close(FileHandle h) {
        StatusCode s = -99;
        BLK_CLOSE(h, s);
        EXPECT_EQ(s, 0);
    }
    EnvGuard env;
    TempDir dir;
};

TEST_F(BlkTest, StatusWords) {
    struct Row {
        const char* word;
        bool creates;      // a missing file is made
        bool empties;      // an existing file is emptied
        bool writable;
    };
    // The words are matched without regard to case or trailing blanks, and short forms count: UNK
    // is UNKNOWN and UPD is UPDATE. OLD and UPDATE need an existing file; NEW, SCRATCH and
    // OVERWRITE empty one.
    const std::vector<Row> rows = {
        {"OLD", false, false, false},      {"old", false, false, false},
        {"Unknown", true, false, true},    {"UNK", true, false, true},
        {"U", true, false, true},          // compared on its one character
        {"UPD", false, false, true},       {"UPDATE", false, false, true},
        {"update   ", false, false, true}, {"NEW", true, true, true},
        {"SCRATCH", true, true, true},     {"OVERWRITE", true, true, true},
        {"", false, false, false},         // nothing to compare: the first word, OLD
    };
    int i = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.word);
        const std::string missing = "m" + std::to_string(i);
        const std::string existing = "e" + std::to_string(i++);
        dir.write(existing, "content");

        StatusCode s = -99;
        FileHandle h = BLK_OPEN(dir / missing, "", r.word, 0, s);
        if (r.creates) {
            EXPECT_EQ(s, 0);
            EXPECT_TRUE(dir.exists(missing));
            close(h);
        } else {
            EXPECT_LT(h, 0);
            EXPECT_EQ(s, kWinFileNotFound);
            EXPECT_FALSE(dir.exists(missing));
        }

        h = BLK_OPEN(dir / existing, "", r.word, 0, s);
        ASSERT_EQ(s, 0);
        // Checked before the write below, which would change the content of a writable file.
        EXPECT_EQ(dir.read(existing), r.empties ? "" : "content");
        std::array<char, 1> x{'x'};
        StatusCode ws = -99;
        BIN_SEEK(h, 0, ws);
        BIN_WRITE(h, x, 1, ws);
        // Opening succeeds for each word on an existing file, so whether the handle may write
        // shows only when a write is tried.
        EXPECT_EQ(ws == 0, r.writable);
        close(h);
    }
}

TEST_F(BlkTest, NamesAreCompletedAndTranslated) {
    env.set("BLKTEST_DIR", dir.path() + "/");
    dir.write("frame.dat", "abc");
    StatusCode s = -99;
    // The second argument fills in what the name lacks: "frame" gets its directory from
    // BLKTEST_DIR and its type from .dat, which leads to the frame.dat written above.
    FileHandle h = BLK_OPEN("frame", "BLKTEST_DIR:.dat", "OLD", 0, s);
    ASSERT_EQ(s, 0);
    std::array<char, 3> buf{};
    EXPECT_EQ(BIN_READ(h, buf, 3, s), 3);
    EXPECT_EQ(std::string(buf.data(), 3), "abc");
    close(h);

    h = BLK_OPEN(dir.path() + "/" + std::string(300, 'n'), "", "NEW", 0, s);
    EXPECT_LT(h, 0);
    EXPECT_EQ(s, kWinFilenameExcedRange);
    // A missing directory gives a status of its own, different from the one for a missing file in
    // an existing directory.
    h = BLK_OPEN(dir / "nodir/x", "", "NEW", 0, s);
    EXPECT_LT(h, 0);
    EXPECT_EQ(s, kWinPathNotFound);
}

TEST_F(BlkTest, OpenTracesAtDebugLevelFour) {
    dir.write("f", "");
    ConsoleCapture console;
    DBG_SET_LEVEL(4);
    close(open("f", "OLD"));
    // The translation writes its own lines in between.
    const std::string& out = console.text();
    const auto a = out.find("\riopentranslate\r\n");
    const auto b = out.find("\rtranslated\r\n");
    const auto c = out.find("\ropened\r\n");
    ASSERT_NE(a, std::string::npos) << out;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // npos is the largest value, so the comparison above would also pass if "opened" were missing.
    // With this check, all three texts are known to be there and in order.
    EXPECT_NE(c, std::string::npos);
}

TEST_F(BlkTest, OldSharesWithReadersOtherWordsHoldAlone) {
    dir.write("f", "data");
    const FileHandle a = open("f", "OLD");
    ASSERT_GE(a, 0);
    StatusCode s = -99;
    for (const char* word : {"NEW", "UNKNOWN", "UPDATE", "SCRATCH"}) {
        SCOPED_TRACE(word);
        EXPECT_LT(BLK_OPEN(dir / "f", "", word, 0, s), 0);
        EXPECT_EQ(s, kWinSharingViolation);
    }
    // NEW and SCRATCH would have emptied the file, so a refused open must stop before it touches
    // the content.
    EXPECT_EQ(dir.read("f"), "data");
    // Opens through BIN_OPEN and BLK_OPEN are checked against each other. A second OLD may join
    // the first, but not a handle held with UPDATE.
    const FileHandle reader = BIN_OPEN(dir / "f", "", "OLD", 0, s);
    EXPECT_GE(reader, 0);
    EXPECT_EQ(s, 0);
    close(reader);
    close(a);
    const FileHandle b = open("f", "UPDATE");
    EXPECT_GE(b, 0);
    EXPECT_LT(BIN_OPEN(dir / "f", "", "OLD", 0, s), 0);
    EXPECT_EQ(s, kWinSharingViolation);
    close(b);
}

TEST_F(BlkTest, ReadsKeepTransfersOnBlockBoundaries) {
    const std::string content = pattern_bytes(4096);
    dir.write("f", content);
    const FileHandle h = open("f", "OLD");
    std::vector<char> buf(1000);
    StatusCode s = -99;
    // Blocks count from 1, so block 3 starts at byte 1024. The 1000 bytes end at 2024, and the
    // position then moves on to the next boundary, 2048.
    EXPECT_EQ(BLK_READ(h, buf, 3, 1000, s), 1000);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), content.substr(1024, 1000));
    EXPECT_EQ(position(h), 2048);
    // Block 0 means to go on from the current position: 100 bytes from 2048, then on to 2560.
    EXPECT_EQ(BLK_READ(h, buf, 0, 100, s), 100);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + 100), content.substr(2048, 100));
    EXPECT_EQ(position(h), 2560);

    // Whole blocks and 0 bytes move nothing extra.
    EXPECT_EQ(BLK_READ(h, buf, 2, 512, s), 512);
    EXPECT_EQ(position(h), 1024);
    EXPECT_EQ(BLK_READ(h, buf, 0, 0, s), 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(position(h), 1024);
    close(h);
}

TEST_F(BlkTest, ShortReadGivesWhatArrivedAndMovesToTheBoundary) {
    dir.write("f", pattern_bytes(700));
    const FileHandle h = open("f", "OLD");
    std::vector<char> buf(1000, '#');
    StatusCode s = 0;
    // Of the 1000 bytes asked only 700 exist: the call returns 700 with status -1 and leaves the
    // rest of the buffer as it was. The position still goes to the boundary at 1024, past the end
    // of the file, so the next read gets nothing.
    EXPECT_EQ(BLK_READ(h, buf, 1, 1000, s), 700);
    EXPECT_EQ(s, -1);
    EXPECT_EQ(buf[699], static_cast<char>(699 % 251));
    EXPECT_EQ(buf[700], '#');
    EXPECT_EQ(position(h), 1024);
    EXPECT_EQ(BLK_READ(h, buf, 0, 10, s), 0);
    EXPECT_EQ(s, -1);
    close(h);
}

TEST_F(BlkTest, ReadFailures) {
    dir.write("f", pattern_bytes(600));
    const FileHandle h = open("f", "OLD");
    std::vector<char> buf(512);
    StatusCode s = 0;
    BLK_READ(h, buf, 1, 512, s);  // last count 512
    // A count above the buffer size returns -1, like the closed handle at the end, while a
    // position that cannot be reached returns 0. The status tells the reasons apart.
    EXPECT_EQ(BLK_READ(h, buf, 1, 513, s), -1);  // more than the buffer holds
    EXPECT_EQ(s, kWinInvalidParameter);
    EXPECT_EQ(BLK_READ(h, buf, -1, 10, s), 0);  // before the start of the file
    EXPECT_EQ(s, kWinNegativeSeek);
    // Block 4194305 starts at 4194304 * 512 = 2147483648, one more than a signed 32-bit position
    // can hold.
    EXPECT_EQ(BLK_READ(h, buf, 4194305, 10, s), 0);  // beyond the 32-bit positions
    EXPECT_EQ(s, kWinInvalidParameter);
    std::int32_t last = 0;
    BLK_LAST_COUNT(h, last, s);
    EXPECT_EQ(last, 512);  // none of the failures reached its transfer
    close(h);
    EXPECT_EQ(BLK_READ(h, buf, 0, 10, s), -1);
    EXPECT_EQ(s, kWinInvalidHandle);
}

TEST_F(BlkTest, WritesFillTheLastBlockWithZeros) {
    const FileHandle h = open("f", "NEW");
    const std::string data = pattern_bytes(100);
    StatusCode s = -99;
    EXPECT_EQ(BLK_WRITE(h, std::span<const char>(data), 1, 100, s), 100);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(position(h), 512);
    // Block 2 is skipped. The file then has 412 bytes of filler in block 1 and a hole of 512,
    // together the 924 zeros checked below, and the 10 bytes in block 3 are filled up to 1536.
    EXPECT_EQ(BLK_WRITE(h, std::span<const char>(data), 3, 10, s), 10);
    close(h);
    const std::string file = dir.read("f");
    ASSERT_EQ(file.size(), 1536u);
    EXPECT_EQ(file.substr(0, 100), data);
    EXPECT_EQ(file.substr(100, 924), std::string(924, '\0'));  // filler and the hole
    EXPECT_EQ(file.substr(1024, 10), data.substr(0, 10));
    EXPECT_EQ(file.substr(1034), std::string(502, '\0'));
}

TEST_F(BlkTest, WriteAndReadBackAcrossBlocks) {
    const FileHandle h = open("f", "UNKNOWN");
    const std::string data = pattern_bytes(1300);
    StatusCode s = -99;
    // 1300 bytes need three blocks, so the position ends at 1536 and the write to block 0 goes on
    // there. Reading back takes the same path.
    EXPECT_EQ(BLK_WRITE(h, std::span<const char>(data), 1, 1300, s), 1300);
    EXPECT_EQ(BLK_WRITE(h, std::span<const char>(data), 0, 512, s), 512);  // at 1536
    EXPECT_EQ(position(h), 2048);
    std::vector<char> back(1300);
    EXPECT_EQ(BLK_READ(h, back, 1, 1300, s), 1300);
    EXPECT_EQ(std::string(back.begin(), back.end()), data);
    EXPECT_EQ(BLK_READ(h, back, 0, 512, s), 512);
    EXPECT_EQ(std::string(back.begin(), back.begin() + 512), data.substr(0, 512));
    close(h);
}

TEST_F(BlkTest, WriteFailuresAreNeverSuccess) {
    dir.write("ro", "");
    const FileHandle h = open("ro", "OLD");  // read only
    const std::string data(100, 'x');
    StatusCode s = 0;
    EXPECT_EQ(BLK_WRITE(h, std::span<const char>(data), 1, 100, s), 0);
    EXPECT_EQ(s, kWinAccessDenied);
    // Here a count larger than the data returns 0, where BLK_READ returns -1, so a caller must go
    // by the status.
    EXPECT_EQ(BLK_WRITE(h, std::span<const char>(data), 1, 101, s), 0);
    EXPECT_EQ(s, kWinInvalidParameter);
    close(h);
    EXPECT_EQ(dir.read("ro"), "");

    // On Linux writes to this device fail for lack of space, which tests a full disk without
    // filling one. The checks are skipped where it cannot be opened.
    const FileHandle full = OS_CREATE_FILE("/dev/full", kOsOpenExisting, kOsGenericWrite);
    if (full >= 0) {
        EXPECT_EQ(BLK_WRITE(full, std::span<const char>(data), 0, 100, s), 0);
        EXPECT_EQ(s, kWinDiskFull);
        BIN_WRITE(full, std::span<const char>(data), 100, s);
        EXPECT_EQ(s, kWinDiskFull);
        BIN_WRITE_FORMFEED(full, s);
        EXPECT_EQ(s, kWinDiskFull);
        close(full);
    }
}

TEST_F(BlkTest, NegativeCountsUseTheirSizeAndTheLastCountKeepsTheSign) {
    dir.write("a", pattern_bytes(4096));
    const FileHandle a = open("a", "OLD");
    const FileHandle b = open("b", "NEW");
    std::vector<char> buf(3000);
    StatusCode s = -99;
    // The sign is ignored for the transfer: 1000 bytes are read and the position goes to 1024.
    // BLK_LAST_COUNT gives the count back as it was passed, with its sign.
    EXPECT_EQ(BLK_READ(a, buf, 1, -1000, s), 1000);
    EXPECT_EQ(position(a), 1024);
    std::int32_t last = 0;
    BLK_LAST_COUNT(a, last, s);
    EXPECT_EQ(last, -1000);

    BLK_READ(a, buf, 1, 3000, s);
    // The last count is shared by all files and by both directions: this write to b replaces the
    // 3000 of the read from a.
    BLK_WRITE(b, std::span<const char>(buf), 1, 512, s);
    BLK_LAST_COUNT(-1, last, s);  // whatever file, whatever handle
    EXPECT_EQ(last, 512);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(BLK_SIZE(0), 512);
    close(a);
    close(b);
}

TEST_F(BlkTest, ByteStream) {
    const FileHandle h = [&] {
        StatusCode s = -99;
        const FileHandle f = BIN_OPEN(dir / "s", "", "NEW", 0, s);
        EXPECT_EQ(s, 0);
        return f;
    }();
    StatusCode s = -99;
    EXPECT_EQ(BIN_WRITE(h, std::span<const char>("hello", 5), 5, s), 5);
    EXPECT_EQ(s, 0);
    BIN_WRITE_FORMFEED(h, s);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(BIN_WRITE(h, std::span<const char>("", 0), 0, s), 0);
    EXPECT_EQ(s, 0);
    // Byte offsets count from 0, unlike block numbers, so 1 skips the "h". With the form feed the
    // file has 6 bytes and no filler, and the 8 asked give 5 with status -1.
    BIN_SEEK(h, 1, s);
    EXPECT_EQ(s, 0);
    std::array<char, 8> buf{};
    EXPECT_EQ(BIN_READ(h, buf, 8, s), 5);
    EXPECT_EQ(s, -1);
    EXPECT_EQ(std::string(buf.data(), 5), "ello\f");
    EXPECT_EQ(BIN_READ(h, buf, 8, s), 0);  // at the end of the file
    EXPECT_EQ(s, -1);
    EXPECT_EQ(BIN_READ(h, buf, 9, s), -1);
    EXPECT_EQ(s, kWinInvalidParameter);
    BIN_SEEK(h, -5, s);
    EXPECT_EQ(s, kWinNegativeSeek);
    BIN_SEEK(h, 0, s);
    // As with blocks, a negative count stands for its size, so 2 bytes are read.
    EXPECT_EQ(BIN_READ(h, buf, -2, s), 2);
    EXPECT_EQ(s, 0);
    BIN_CLOSE(h, s);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(BIN_READ(h, buf, 1, s), -1);
    EXPECT_EQ(s, kWinInvalidHandle);
    // Closing a second time is reported as an invalid handle and not passed over.
    BIN_CLOSE(h, s);
    EXPECT_EQ(s, kWinInvalidHandle);
}

}  // namespace
}  // namespace drav
