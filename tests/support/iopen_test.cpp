// Numbered units and file opening: GETLUN, IOPEN and its names, closing,
// truncating and deleting, STR_SQUEEZE_BLANKS.
#include "support/iopen.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "os/file_replace.h"
#include "support/blkio.h"
#include "support/err.h"
#include "support/recio.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "support/test_values.h"

namespace drav {
namespace {

using testing::ConsoleCapture;
using testing::EnvGuard;
using testing::TempDir;

using testing::pad;

// Each test starts with an empty unit table and a directory of its own, reached as drive T:. The
// helpers open() and translate() wrap IOPEN and IOPEN_TRANSLATE with the arguments that most tests
// leave alone.
class IopenTest : public ::testing::Test {
protected:
    // The names are unset in both cases of their letters. Q must stay without a translation
    // because a test uses it as an unknown drive, and D because expected names begin with it.
    void SetUp() override {
        for (const char* n : {"TEKO$DBGLEVEL", "TEKO_DBGLEVEL", "T", "t", "Q", "q", "D", "d"})
            env.unset(n);
        env.set("T", dir.path());  // the drive T: is the test directory
        err_reset();
        // Clearing the unit table makes GETLUN start again at 99, a number that many tests expect
        // outright.
        iopen_reset();
    }
    // Tests may leave units open, and a failed ASSERT ends one early, so they are closed here.
    // This runs before the fixture's members are destroyed, while the test directory object still
    // exists.
    void TearDown() override {
        iopen_reset();
        err_reset();
    }

    // Returns the unit, or -1 with the reason in iostat. The defaults describe a sequential text
    // file with no default name and no record length.
    std::int32_t open(const std::string& file, const char* status, StatusCode& iostat,
                      const std::string& dflt = "", const char* access = "SEQUENTIAL",
                      const char* form = "FORMATTED", int recl = 0) {
        return IOPEN(file, dflt, status, access, form, recl, 0, iostat);
    }

    // Besides returning the padded field, this expects status 0, so each test that calls it also
    // checks that the translation succeeds.
    std::string translate(const std::string& file, const std::string& dflt, std::size_t width = 60) {
        std::string full(width, '#');
        EXPECT_EQ(IOPEN_TRANSLATE(file, dflt, {full.data(), full.size()}), 0);
        return full;
    }

    EnvGuard env;
    TempDir dir;
};

// ---- Unit numbers ------------------------------------------------------------------------

TEST_F(IopenTest, GetlunSkipsReservedAndOpenUnits) {
    // Units are handed out from 99 downwards. Unit 97 is opened directly, without GETLUN, and must
    // still be passed over, so 96 follows 98. Once 98 is freed it is the next one given: the
    // search takes the highest free unit and does not go on from the last.
    std::int32_t unit = 0;
    EXPECT_EQ(GETLUN(unit), 0);
    EXPECT_EQ(unit, 99);
    EXPECT_EQ(GETLUN(unit), 0);
    EXPECT_EQ(unit, 98);
    ASSERT_EQ(rio_open(97, dir / "open.txt", "UNKNOWN", "", "", 0), 0);  // open elsewhere
    EXPECT_EQ(GETLUN(unit), 0);
    EXPECT_EQ(unit, 96);
    EXPECT_EQ(GETLUN_FREE(98), 0);
    EXPECT_EQ(GETLUN(unit), 0);
    EXPECT_EQ(unit, 98);
}

// A number outside 1 to 99 gives -1. A valid number that is not reserved gives -2, whether it was
// never handed out, like 50, or has already been freed. Other tests use the -2 as proof that a
// unit was given back.
TEST_F(IopenTest, GetlunFreeStatuses) {
    std::int32_t unit = 0;
    ASSERT_EQ(GETLUN(unit), 0);
    EXPECT_EQ(GETLUN_FREE(0), -1);
    EXPECT_EQ(GETLUN_FREE(100), -1);
    EXPECT_EQ(GETLUN_FREE(-5), -1);
    EXPECT_EQ(GETLUN_FREE(50), -2);
    EXPECT_EQ(GETLUN_FREE(unit), 0);
    EXPECT_EQ(GETLUN_FREE(unit), -2);
}

TEST_F(IopenTest, FullUnitTable) {
    std::int32_t unit = 0;
    // Units 99 down to 1 are all taken here, so the next request has none left and gets status 256
    // with unit -1.
    for (int i = 0; i < 99; ++i) ASSERT_EQ(GETLUN(unit), 0);
    EXPECT_EQ(unit, 1);
    EXPECT_EQ(GETLUN(unit), 256);
    EXPECT_EQ(unit, -1);
    StatusCode iostat = 0;
    EXPECT_EQ(open(dir / "x.txt", "UNKNOWN", iostat), -1);
    // IOPEN passes on GETLUN's 256 as 2256. It must fail before it touches the disk, so no file
    // may appear.
    EXPECT_EQ(iostat, 2256);
    EXPECT_FALSE(dir.exists("x.txt"));
}

TEST_F(IopenTest, UnitTraces) {
    env.set("TEKO$DBGLEVEL", "3");
    err_reset();
    // The capture has to exist before the two calls, as it is their output that is searched. Only
    // fragments are looked for, so other text around them does no harm.
    ConsoleCapture console;
    std::int32_t unit = 0;
    GETLUN(unit);
    GETLUN_FREE(unit);
    EXPECT_NE(console.text().find("GETLUN:          99          0 T"), std::string::npos)
        << console.text();
    EXPECT_NE(console.text().find("GETLUN_FREE:         99          0"), std::string::npos);
}

// ---- Opening ----------------------------------------------------------------------------

TEST_F(IopenTest, OldMissingFileFailsAndGivesTheUnitBack) {
    StatusCode iostat = 0;
    EXPECT_EQ(open(dir / "missing.txt", "OLD", iostat), -1);
    EXPECT_EQ(iostat, 2029);
    // The failed open had reserved 99 for itself. A status of -2 shows that it is no longer
    // reserved.
    EXPECT_EQ(GETLUN_FREE(99), -2);
    EXPECT_EQ(open(dir / "missing.txt", "UPDATE", iostat), -1);  // UPDATE is OLD
    EXPECT_EQ(iostat, 2029);
    EXPECT_FALSE(dir.exists("missing.txt"));
}

// A file that cannot be opened is named in the detail text of the report;
// a later open that succeeds (the next place of a search) takes the name
// back, but not a detail that was set otherwise.  Deleting a file that is
// not there names nothing, and a temporary stands for the file it replaces.
TEST_F(IopenTest, AFailedOpenNamesItsFile) {
    StatusCode iostat = 0;
    EXPECT_EQ(open(dir / "missing.txt", "OLD", iostat), -1);
    EXPECT_EQ(err_pending_detail().str(), dir / "missing.txt: not found");
    // This open has nothing to do with the missing file, yet its success must clear the detail
    // that the failed open left behind.
    const std::int32_t unit = open(dir / "there.txt", "NEW", iostat);
    ASSERT_GT(unit, 0);
    EXPECT_EQ(err_pending_detail().str(), "");
    IOPEN_CLOSE(unit, iostat);

    EXPECT_EQ(BLK_OPEN(dir / "nodir/x.mfrm", "", "NEW", 0, iostat), -1);
    // BLK_OPEN reports the missing folder as plain 3, whereas IOPEN gives 2029 for a file whose
    // folder is missing.
    EXPECT_EQ(iostat, 3);
    EXPECT_EQ(err_pending_detail().str(), dir / "nodir/x.mfrm: folder nodir does not exist");
    // This text was not set by a failed open, so the successful open that follows must leave it
    // alone.
    err_set_pending_detail("Header of x.mfrm");
    const FileHandle handle = BLK_OPEN(dir / "there.txt", "", "OLD", 0, iostat);
    ASSERT_GE(handle, 0);
    BLK_CLOSE(handle, iostat);
    EXPECT_EQ(err_pending_detail().str(), "Header of x.mfrm");

    // A blank text empties the detail. Without this the header text from above would still be
    // there, and the check after the delete could not tell whether FILE_DELETE had added
    // something.
    err_set_pending_detail(" ");
    FILE_DELETE(dir / "missing.txt", "", iostat);
    EXPECT_NE(iostat, 0);
    EXPECT_EQ(err_pending_detail().str(), "");

    FixedText<256> temp;
    // Making the temporary's name succeeds even though the folder is missing; the failure comes
    // with the open. The report must then name y.mfrm, which the user knows, and not the
    // temporary.
    ASSERT_EQ(os_temp_spec_beside(dir / "nodir/y.mfrm", temp.span()), 0);
    EXPECT_EQ(BLK_OPEN(temp.view(), "", "NEW", 0, iostat), -1);
    EXPECT_EQ(err_pending_detail().str(), dir / "nodir/y.mfrm: folder nodir does not exist");

    // The whole path, however long, and where it breaks off.
    const std::string deep = dir / (std::string(150, 'd') + "/z.txt");
    EXPECT_EQ(open(deep, "OLD", iostat), -1);
    EXPECT_EQ(err_pending_detail().str(), deep + ": folder " + std::string(150, 'd') + " does not exist");

    // A folder given for a file to read (completed with an extension)
    // needs a file name.
    for (const std::string& folder : {std::string("there/.mfrm")}) {
        // The folder must exist, or the report would be about a missing folder instead of a
        // missing file name. "there/.mfrm" has an extension but no name, and the detail shows it
        // as "there/", without the extension.
        std::filesystem::create_directories(dir / "there");
        EXPECT_EQ(open(dir / folder, "OLD", iostat), -1);
        EXPECT_EQ(err_pending_detail().str(), dir / "there/: a file name is needed") << folder;
        EXPECT_EQ(BLK_OPEN(dir / folder, "", "OLD", 0, iostat), -1);
        EXPECT_EQ(err_pending_detail().str(), dir / "there/: a file name is needed") << folder;
    }
}

// A write or close that fails (a device that is always full here) names the
// file and says why, through a unit and through a file handle alike.
TEST_F(IopenTest, AFailedWriteNamesItsFile) {
    // On Linux every write to /dev/full fails for want of space, which gives a full disk without
    // filling one. Where the device is missing the test is skipped.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    StatusCode status = 0;
    const std::int32_t unit = open("/dev/full", "UNKNOWN", status);
    ASSERT_GT(unit, 0) << status;
    EXPECT_EQ(rio_write_line(unit, "one line"), 0);  // still in the buffer
    // The line was only buffered, so the write could report success. The close is the first to
    // hand it to the device, and so it is the close that must report the failure.
    IOPEN_CLOSE(unit, status);
    EXPECT_EQ(status, 2028);
    EXPECT_EQ(err_pending_detail().str(), "/dev/full: disk full");
    // The report says it in words, never by the close's code.
    EXPECT_EQ(err_status_words(status), "disk full");
    // The result is not checked, so it makes no difference here whether the failed close has
    // already given the unit back.
    GETLUN_FREE(unit);

    // Both halves expect the same text, so the first one's detail is cleared to keep it from
    // passing for the second's.
    err_set_pending_detail(" ");
    const FileHandle handle = BIN_OPEN("/dev/full", "", "UNKNOWN", 0, status);
    ASSERT_GE(handle, 0) << status;
    const std::string bytes = "abc";
    // Through a file handle the failure shows at the write itself, and as 112 instead of the
    // unit's 2028. The words in the detail are the same for both.
    BIN_WRITE(handle, std::span<const char>(bytes.data(), bytes.size()), 3, status);
    EXPECT_EQ(status, 112);
    EXPECT_EQ(err_pending_detail().str(), "/dev/full: disk full");
    BIN_CLOSE(handle, status);
}

// A folder given where a file is to be written ("sd/", completed with a
// default that gives only an extension) is refused by every writing open
// with its own words, and nothing is made in the folder; reading opens and
// names that hold a file go on as before.
TEST_F(IopenTest, EveryWritingOpenRefusesAFolder) {
    dir.mkdir("sd");
    const std::string folder = dir / "sd/";
    // All cases share this text. It names the folder as it was given, even where a default or the
    // caller has added an extension.
    const std::string said = folder + ": a file name is needed";
    struct Case {
        const char* label;
        std::function<StatusCode()> open;  // the status of the open
    };
    // Each entry makes its call with a status of its own and returns it, so that opens with
    // different signatures, and the making of a temporary's name, can go through one loop. The
    // defaults here supply an extension but no name, since "*" fills nothing.
    const Case cases[] = {
        {"IOPEN NEW", [&] { StatusCode s = 0; open(folder, "NEW", s, "*._sc"); return s; }},
        {"IOPEN UNKNOWN", [&] { StatusCode s = 0; open(folder, "UNKNOWN", s, "*._lg"); return s; }},
        {"IOPEN OVERWRITE", [&] { StatusCode s = 0; open(folder, "OVERWRITE", s); return s; }},
        {"IOPEN APPEND", [&] { StatusCode s = 0; open(folder, "UNKNOWN", s, "*.plt", "APPEND"); return s; }},
        {"IOPEN of the name completed", [&] { StatusCode s = 0; open(folder + "._sc", "NEW", s); return s; }},
        {"BLK_OPEN NEW", [&] { StatusCode s = 0; BLK_OPEN(folder, "*._sc", "NEW", 0, s); return s; }},
        {"BIN_OPEN UNKNOWN", [&] { StatusCode s = 0; BIN_OPEN(folder, "*.raw", "UNKNOWN", 0, s); return s; }},
        {"a temporary beside", [&] {
             FixedText<256> temp;
             return os_temp_spec_beside(folder + ".plt", temp.span());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        err_set_pending_detail(" ");
        // The status is 123 for units and file handles alike, although IOPEN's other failures in
        // these tests have numbers above 2000.
        EXPECT_EQ(c.open(), 123);
        EXPECT_EQ(err_pending_detail().str(), said);
        // The file's words for the status, and a report naming it again.
        EXPECT_EQ(err_file_words(123), "a file name is needed");
        // The extension here differs from those used in the opens, so the folder must be worked
        // out from the name passed in, not remembered from the failed call.
        EXPECT_EQ(err_file_detail(folder + "._lg", 123), said);
        EXPECT_TRUE(dir.list("sd").empty());
        // Any unit that a case left reserved or open is released before the next one starts.
        iopen_reset();
    }
    // Reading is no writing: the file is not there.
    StatusCode status = 0;
    EXPECT_LT(open(folder, "OLD", status, "*._sc"), 0);
    EXPECT_NE(status, 123);
    // A name that holds a file is written.
    EXPECT_GT(open(folder + "x", "NEW", status, "*._sc"), 0) << status;
    EXPECT_EQ(dir.list("sd"), std::vector<std::string>{"x._sc"});
}

TEST_F(IopenTest, OpenWriteCloseRead) {
    StatusCode iostat = 0;
    std::int32_t unit = open("T:\\new.txt", "OVERWRITE", iostat);  // OVERWRITE is UNKNOWN
    ASSERT_EQ(unit, 99) << iostat;
    EXPECT_EQ(rio_write_line(unit, "line"), 0);
    // The status starts at a value that no close is expected to give, so the 0 checked afterwards
    // must have been written by IOPEN_CLOSE.
    StatusCode status = -7;
    IOPEN_CLOSE(unit, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(GETLUN_FREE(unit), -2);  // given back
    EXPECT_EQ(dir.read("new.txt"), "line\n");

    // "new" takes its drive, directory and extension from the default and becomes "T:\new.txt",
    // the file written above. It gets unit 99 again because the close released it.
    unit = open("new", "OLD", iostat, "T:\\*.txt");
    ASSERT_EQ(unit, 99) << iostat;
    std::string field(6, '#');
    EXPECT_EQ(rio_read_line(unit, {field.data(), field.size()}), 0);
    // The record has 4 characters and the field 6, so the read must blank the other two and leave
    // out the line end.
    EXPECT_EQ(field, "line  ");
    IOPEN_CLOSE(unit, status);
    EXPECT_EQ(status, 0);
}

TEST_F(IopenTest, NewReplacesAnExistingFile) {
    dir.write("rep.txt", "old contents\n");
    StatusCode iostat = 0;
    std::int32_t unit = open(dir / "rep.txt", "NEW", iostat);
    ASSERT_GT(unit, 0) << iostat;
    StatusCode status = 0;
    IOPEN_CLOSE(unit, status);
    // Nothing was written through the unit, so an empty file means that the open itself discarded
    // the old contents.
    EXPECT_EQ(dir.read("rep.txt"), "");
}

TEST_F(IopenTest, FailureStatuses) {
    struct Case {
        std::string file;
        const char* status;
        const char* access;
        StatusCode iostat;
    };
    // Three kinds of failure are told apart: 2043 for a name whose device or node cannot be
    // resolved, 2045 for a status or access word that is not known, and 2029 for a folder that is
    // not there.
    const std::vector<Case> cases = {
        {"Q:\\x.txt", "UNKNOWN", "SEQUENTIAL", 2043},     // drive without translation
        {"HOST::x.txt", "UNKNOWN", "SEQUENTIAL", 2043},   // a node
        {"NOSUCHNAME:x.txt", "UNKNOWN", "SEQUENTIAL", 2043},
        {dir / "x.txt", "FRESH", "SEQUENTIAL", 2045},
        {dir / "x.txt", "UNKNOWN", "INDEXED", 2045},
        {dir / "no/x.txt", "UNKNOWN", "SEQUENTIAL", 2029},
    };
    for (const auto& c : cases) {
        StatusCode iostat = 0;
        EXPECT_EQ(open(c.file, c.status, iostat, "", c.access), -1) << c.file;
        EXPECT_EQ(iostat, c.iostat) << c.file;
    }
    std::int32_t unit = 0;
    EXPECT_EQ(GETLUN(unit), 0);
    EXPECT_EQ(unit, 99);  // every failed open gave its unit back
}

TEST_F(IopenTest, IopenUnitUsesTheGivenUnit) {
    StatusCode iostat = -7;
    // Unlike IOPEN, this returns the status and not a unit, because the caller chooses the number.
    // The same status is also put into iostat.
    EXPECT_EQ(IOPEN_UNIT(6, "T:out.txt", "", "NEW", "SEQUENTIAL", "FORMATTED", 0, 0, iostat), 0);
    EXPECT_EQ(iostat, 0);
    EXPECT_TRUE(rio_is_open(6));
    // The unit is still open from the call above, so a second open on it is refused with 2034,
    // even for the same file.
    EXPECT_EQ(IOPEN_UNIT(6, "T:out.txt", "", "OLD", "SEQUENTIAL", "FORMATTED", 0, 0, iostat), 2034);
    EXPECT_EQ(iostat, 2034);
    std::int32_t unit = 0;
    // Units 99 down to 7 are 93 in number. Unit 6 was never reserved through GETLUN but is open,
    // so the next one handed out is 5.
    for (int i = 0; i < 93; ++i) GETLUN(unit);
    EXPECT_EQ(unit, 7);
    EXPECT_EQ(GETLUN(unit), 0);
    EXPECT_EQ(unit, 5);  // 6 is open
}

TEST_F(IopenTest, DirectUnitUsesTheRecordLength) {
    StatusCode iostat = 0;
    std::int32_t unit = open(dir / "p.pro", "NEW", iostat, "", "DIRECT", "UNFORMATTED", 4);
    ASSERT_GT(unit, 0) << iostat;
    // Records are numbered from 1, so with a length of 4 record 2 begins at byte 4. Record 1 is
    // skipped and reads as four zero bytes.
    EXPECT_EQ(rio_write_direct(unit, 2, std::string_view("PRO ")), 0);
    // Five characters do not fit a record of 4. The write is refused as a whole, and the file
    // contents checked below show that record 1 was left untouched.
    EXPECT_EQ(rio_write_direct(unit, 1, std::string_view("12345")), kIoOutputOverflow);
    StatusCode status = 0;
    IOPEN_CLOSE(unit, status);
    EXPECT_EQ(dir.read("p.pro"), std::string("\0\0\0\0PRO ", 8));
    // Record length 0 or less is 80.
    unit = open(dir / "q.bin", "NEW", iostat, "", "DIRECT", "BINARY", 0);
    ASSERT_GT(unit, 0);
    EXPECT_EQ(rio_write_direct(unit, 2, std::string_view("x")), 0);
    IOPEN_CLOSE(unit, status);
    // Two records of 80 give 160 bytes, so the single character written to record 2 was filled up
    // to the full record length.
    EXPECT_EQ(dir.read("q.bin").size(), 160u);
}

// Closing a valid unit that is not open counts as success, so callers need not keep track. Unit 0
// lies outside the range and gives 2032.
TEST_F(IopenTest, CloseOfAClosedUnit) {
    StatusCode status = -7;
    IOPEN_CLOSE(42, status);
    EXPECT_EQ(status, 0);
    IOPEN_CLOSE(0, status);
    EXPECT_EQ(status, 2032);
}

// ---- Names ---------------------------------------------------------------------------------

TEST_F(IopenTest, DeviceChain) {
    env.set("SYSDATA", "C:\\prog\\sysdata\\");
    env.set("FRAMES", "DRAV$FRAMES:");
    env.set("DRAV$FRAMES", "D:\\frames\\");
    const std::vector<std::vector<std::string>> passes = {
        {"SYSDATA:usertask.ini", "C:\\prog\\sysdata\\usertask.ini"},
        {"FRAMES:a.mfrm", "DRAV$FRAMES:a.mfrm"},
        {"DRAV$FRAMES:a.mfrm", "D:\\frames\\a.mfrm"},
        {"D:\\frames\\a.mfrm", "D:\\frames\\a.mfrm"},
        {"SYSDATA:\\own\\u.ini", "C:\\own\\u.ini"},
        {"NOSUCH:x", "NOSUCH:x"},
        {"x.txt", "x.txt"},
        {"SYSDATA", "C:\\prog\\sysdata\\"},  // a logical name as a whole
    };
    for (const auto& p : passes) {
        std::string out(40, '#');
        IOPEN_DEV(p[0], {out.data(), out.size()});
        EXPECT_EQ(out, pad(p[1], 40)) << p[0];
    }
    EXPECT_EQ(translate("FRAMES:a.mfrm", ""), pad("D:\\frames\\a.mfrm", 60));
    // The logical name stands in the default here. It has to be translated all the same, while
    // "frame" gives way to "run7".
    EXPECT_EQ(translate("run7", "FRAMES:frame.mfrm"), pad("D:\\frames\\run7.mfrm", 60));
}

TEST_F(IopenTest, DeviceWithAndWithoutColon) {
    // The spelling without the colon is unset, so the value can only be found if the lookup also
    // tries the name with its colon.
    env.unset("ONLYCOLON");
    env.set("ONLYCOLON:", "E:\\c\\");
    EXPECT_EQ(translate("ONLYCOLON:f", ""), pad("E:\\c\\f", 60));
}

TEST_F(IopenTest, WholeSpecLogicalNameIsNotCompleted) {
    env.set("MYFILE", "/data/y.txt");
    EXPECT_EQ(translate("MYFILE", "C:\\d\\*.dat"), pad("/data/y.txt", 60));
    // This is the telling case: had the default been merged, the result would be
    // "/data/dir/x.dat".
    env.set("MYDIR", "/data/dir/");
    EXPECT_EQ(translate("MYDIR", "x.dat"), pad("/data/dir/", 60));
}

// Each pass moves on by one name, so 16 passes lead from X1 to X17 although the chain runs on to
// X21. The limit ends the translation of names that refer to each other in a circle. Reaching it
// is no error, since translate() expects status 0.
TEST_F(IopenTest, DevicePassesStopAfterSixteen) {
    for (int i = 1; i <= 20; ++i)
        env.set("X" + std::to_string(i), "X" + std::to_string(i + 1) + ":");
    EXPECT_EQ(translate("X1:a", ""), pad("X17:a", 60));
    for (int i = 1; i <= 20; ++i) env.unset("X" + std::to_string(i));
}

TEST_F(IopenTest, TranslateCutsToTheField) {
    EXPECT_EQ(translate("C:\\data\\file.txt", "", 8), "C:\\data\\");
    std::string full(300, '#');
    // The field has room for all 280 characters, so the cut to 256 comes from the limit on names
    // and not from the field.
    IOPEN_TRANSLATE(std::string(280, 'a'), "", {full.data(), full.size()});
    EXPECT_EQ(full, pad(std::string(256, 'a'), 300));  // names are at most 256 characters
}

// IOPEN_TRANSLATE shortens such a name silently, but an open must not, as it would then make or
// change a file of another name. The empty directory shows that no shortened name was used, and
// the -2 that the unit was given back.
TEST_F(IopenTest, OverlongNameIsRefusedNotCut) {
    const std::string name = dir / (std::string(300, 'n') + ".txt");
    StatusCode iostat = 0;
    EXPECT_EQ(open(name, "UNKNOWN", iostat), -1);
    EXPECT_EQ(iostat, 2043);
    EXPECT_TRUE(dir.list().empty());
    EXPECT_EQ(GETLUN_FREE(99), -2);
}

TEST_F(IopenTest, NameTraces) {
    env.set("TEKO$DBGLEVEL", "4");
    env.set("SYSDATA", "C:\\s\\");
    err_reset();
    ConsoleCapture console;
    // The returned name does not matter here; the call is made for its traces. The checks look for
    // each line on its own and so do not fix their order.
    translate("SYSDATA:u.ini", "*.ini");
    const std::string& t = console.text();
    EXPECT_NE(t.find("\rIOPEN dev:  C:\\s\\u.ini\r\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\rIOPEN def:  *.ini\r\n"), std::string::npos);
    EXPECT_NE(t.find("\rIOPENing C:\\s\\u.ini\r\n"), std::string::npos);
    EXPECT_NE(t.find("\rTRANSDFLT: *.ini\r\n"), std::string::npos);
    EXPECT_NE(t.find("\rTr dev: u.ini\r\n"), std::string::npos);
    EXPECT_NE(t.find("\rNo dev: C:\\s\\\r\n"), std::string::npos);
}

// ---- Names that differ in case -------------------------------------------------------------

TEST_F(IopenTest, ExistingFilesAreFoundWhateverTheCase) {
    // Both the folder and the file differ in case from the names used below, so the search has to
    // match every part of the path, not just the last.
    dir.mkdir("Frames");
    dir.write("Frames/Run7.MFRM", "data\n");
    StatusCode iostat = 0;
    std::int32_t unit = open("T:\\frames\\run7.mfrm", "OLD", iostat);
    ASSERT_GT(unit, 0) << iostat;
    std::string field(4, ' ');
    EXPECT_EQ(rio_read_line(unit, {field.data(), field.size()}), 0);
    EXPECT_EQ(field, "data");
    StatusCode status = 0;
    IOPEN_CLOSE(unit, status);

    // UNKNOWN opens the existing file rather than making a second one.
    unit = open("T:\\FRAMES\\RUN7.mfrm", "UNKNOWN", iostat);
    ASSERT_GT(unit, 0);
    IOPEN_CLOSE(unit, status);
    // One entry in its old spelling proves that the existing file was opened. A second file would
    // appear beside it on a file system that tells the cases apart.
    EXPECT_EQ(dir.list("Frames"), std::vector<std::string>{"Run7.MFRM"});
}

TEST_F(IopenTest, NewReplacesAFileOfAnotherCase) {
    dir.write("a.txt", "old\n");
    StatusCode iostat = 0;
    std::int32_t unit = open("T:A.TXT", "NEW", iostat);
    ASSERT_GT(unit, 0) << iostat;
    StatusCode status = 0;
    IOPEN_CLOSE(unit, status);
    // NEW takes the spelling it was given: a.txt is gone and A.TXT stands in its place. UNKNOWN,
    // in contrast, keeps the name already on disk.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"A.TXT"});
    EXPECT_EQ(dir.read("A.TXT"), "");
}

TEST_F(IopenTest, NewFilesGoIntoADirectoryOfAnotherCase) {
    dir.mkdir("Frames");
    StatusCode iostat = 0;
    std::int32_t unit = open("T:\\FRAMES\\New.Txt", "NEW", iostat);
    ASSERT_GT(unit, 0) << iostat;
    StatusCode status = 0;
    IOPEN_CLOSE(unit, status);
    // The folder that exists is used under its own spelling and no second one is made, while the
    // new file keeps the case it was given.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"Frames"});
    EXPECT_EQ(dir.list("Frames"), std::vector<std::string>{"New.Txt"});
}

// A printer port named through its logical name: written as a stream, never
// replaced or deleted.
TEST_F(IopenTest, PrinterPortThroughItsLogicalName) {
    // A named pipe plays the port. Like a port it is no regular file, and what is written to it
    // can be read back and compared.
    ASSERT_EQ(::mkfifo((dir / "lp0").c_str(), 0600), 0);
    env.set("LPT1", dir / "lp0");
    for (const char* port : {"LPT1", "lpt1:"}) {
        StatusCode iostat = 0;
        // For a regular file NEW replaces what is there; a port has to be opened as it stands.
        // There is no reader yet, and a plain POSIX open for writing only would wait for one.
        std::int32_t unit = open(port, "NEW", iostat);
        ASSERT_GT(unit, 0) << port << " " << iostat;
        // O_NONBLOCK keeps the read below from hanging the test if the bytes have not arrived.
        const int reader = ::open((dir / "lp0").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        EXPECT_EQ(rio_write_line(unit, "page"), 0);
        StatusCode status = -7;
        FILE_TRUNCATE_UNIT(unit, status);  // hands the bytes on
        EXPECT_EQ(status, 0);
        char buf[16] = {};
        EXPECT_EQ(::read(reader, buf, sizeof buf), 5);
        EXPECT_EQ(std::string(buf, 5), "page\n");
        ::close(reader);
        // The reader is closed by now. The line has already been handed on by FILE_TRUNCATE_UNIT,
        // so the close has nothing left to write.
        IOPEN_CLOSE(unit, status);
        EXPECT_EQ(status, 0);
    }
    EXPECT_TRUE(dir.exists("lp0"));
    // The port is reached through its logical name alone. With that unset, "LPT1" must fail with
    // 2043 and not turn into an ordinary file called LPT1.
    env.unset("LPT1");
    StatusCode iostat = 0;
    EXPECT_EQ(open("LPT1", "NEW", iostat), -1);
    EXPECT_EQ(iostat, 2043);
}

// ---- Truncating ----------------------------------------------------------------------------

TEST_F(IopenTest, TruncateAfterSequentialWrite) {
    dir.write("log.txt", "1\n2\n3\n");
    StatusCode iostat = 0;
    std::int32_t unit = open(dir / "log.txt", "OLD", iostat);
    ASSERT_GT(unit, 0);
    std::string field(2, ' ');
    // One record is read to place the unit between "1" and "2". Truncating cuts at that position,
    // so "2" and "3" go, however much of the file had been read ahead.
    ASSERT_EQ(rio_read_line(unit, {field.data(), field.size()}), 0);
    StatusCode status = -7;
    FILE_TRUNCATE_UNIT(unit, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dir.read("log.txt"), "1\n");
    EXPECT_EQ(rio_write_line(unit, "x"), 0);
    FILE_TRUNCATE_UNIT(unit, status);
    EXPECT_EQ(dir.read("log.txt"), "1\nx\n");  // on disk, the unit still open
    EXPECT_EQ(rio_write_line(unit, "y"), 0);
    IOPEN_CLOSE(unit, status);
    EXPECT_EQ(dir.read("log.txt"), "1\nx\ny\n");
}

// An append unit stands at the end of the file, so there is nothing to cut. What matters is that
// the new line can be read from the disk while the unit is still open.
TEST_F(IopenTest, TruncateOfAnAppendUnitFlushesIt) {
    dir.write("a.log", "old\n");
    StatusCode iostat = 0;
    std::int32_t unit = open(dir / "a.log", "UNKNOWN", iostat, "", "APPEND", "FORMATTED", 132);
    ASSERT_GT(unit, 0);
    ASSERT_EQ(rio_write_line(unit, "new"), 0);
    StatusCode status = -7;
    FILE_TRUNCATE_UNIT(unit, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dir.read("a.log"), "old\nnew\n");
}

// Both units stand at their beginning, where a cut would empty the files. Binary and direct units
// must be passed over with status 0, as must a unit that is not open.
TEST_F(IopenTest, TruncateLeavesOtherUnitsAlone) {
    dir.write("b.bin", "0123");
    dir.write("d.bin", "0123");
    StatusCode iostat = 0;
    std::int32_t binary = open(dir / "b.bin", "OLD", iostat, "", "SEQUENTIAL", "BINARY");
    std::int32_t direct = open(dir / "d.bin", "OLD", iostat, "", "DIRECT", "BINARY", 1);
    ASSERT_GT(binary, 0);
    ASSERT_GT(direct, 0);
    StatusCode status = -7;
    FILE_TRUNCATE_UNIT(binary, status);
    EXPECT_EQ(status, 0);
    FILE_TRUNCATE_UNIT(direct, status);
    EXPECT_EQ(status, 0);
    FILE_TRUNCATE_UNIT(77, status);  // not open
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dir.read("b.bin"), "0123");
    EXPECT_EQ(dir.read("d.bin"), "0123");
}

// ---- Deleting ---------------------------------------------------------------------------------

TEST_F(IopenTest, FileDelete) {
    dir.write("Old.Dat", "x");
    StatusCode status = -7;
    // The default turns "old" into "T:\old.dat", and the search without regard to case finds
    // Old.Dat, so names are resolved here just as they are for an open.
    FILE_DELETE("old", "T:\\*.dat", status);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(dir.exists("Old.Dat"));
    std::int32_t unit = 0;
    EXPECT_EQ(GETLUN(unit), 0);
    EXPECT_EQ(unit, 99);  // the unit was given back

    FILE_DELETE("old", "T:\\*.dat", status);
    // The file is already gone, and the status is the one an OLD open gives for a missing file.
    EXPECT_EQ(status, 2029);
}

// The device name is refused with 2028, which sets it apart from the 2029 of a file that is
// missing.
TEST_F(IopenTest, FileDeleteOfADevice) {
    StatusCode status = 0;
    FILE_DELETE("NUL", "", status);
    EXPECT_EQ(status, 2028);
}

// This form takes a path and returns plain codes without the 2000 of the unit routines: 2 when the
// file is missing, 3 when its folder is, 5 when the path is a directory. A null pointer is
// accepted and gives 3. Case is ignored here too, as "path.TXT" deletes Path.txt.
TEST_F(IopenTest, FileDeletePath) {
    dir.write("Path.txt", "x");
    dir.mkdir("sub");
    EXPECT_EQ(FILE_DELETE_PATH((dir / "path.TXT").c_str()), 0);
    EXPECT_FALSE(dir.exists("Path.txt"));
    EXPECT_EQ(FILE_DELETE_PATH((dir / "path.txt").c_str()), 2);
    EXPECT_EQ(FILE_DELETE_PATH((dir / "nodir/x").c_str()), 3);
    EXPECT_EQ(FILE_DELETE_PATH((dir / "sub").c_str()), 5);
    EXPECT_EQ(FILE_DELETE_PATH(nullptr), 3);
}

// ---- STR_SQUEEZE_BLANKS -----------------------------------------------------------------------

TEST(StrSqueezeBlanks, Table) {
    struct Row {
        const char* text;
        const char* result;
        int length;
    };
    // Leading blanks and tabs go and a run of blanks becomes one, but tabs between words stay as
    // they are: "a\t\tb" keeps its 4 characters.
    const std::vector<Row> rows = {
        {"  a   b", "a b", 3},
        {"\t a  b  c ", "a b c", 5},
        {"a\t\tb", "a\t\tb", 4},
        {"", "", 0},
        {"    ", "", 0},
        {"abc", "abc", 3},
    };
    for (const auto& r : rows) {
        // The text is squeezed in place in a field of 12. The length returned leaves out the
        // trailing blanks, so a blank field gives 0, and the freed positions must be blank again.
        std::string text = pad(r.text, 12);
        EXPECT_EQ(STR_SQUEEZE_BLANKS({text.data(), text.size()}), r.length) << r.text;
        EXPECT_EQ(text, pad(r.result, 12)) << r.text;
    }
}

}  // namespace
}  // namespace drav
