// The project database file: status texts, reading the current line and the
// list, splitting entries, and the sorted file written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/proj_file.h"
#include "support/err.h"
#include "support/iopen.h"
#include "support/rdf.h"
#include "support/test_files.h"

namespace drav {
namespace {

using Strings = std::vector<std::string>;

std::string trim(TextIn t) { return std::string(text_trim(t)); }

// Both helpers work on the one file projects.txt in a temporary directory: read() puts the given
// bytes there and reads them through the PROJ_ routines, write() fills it through PROJ_WRITE and
// returns the bytes. GoogleTest builds a new fixture for each test, so the reset in constructor
// and destructor runs around every test, also one that stopped at an ASSERT before its close.
class ProjFileTest : public ::testing::Test {
protected:
    ProjFileTest() { reset(); }
    ~ProjFileTest() override { reset(); }
    static void reset() {
        proj_file_reset();
        rdf_reset();
        iopen_reset();
    }

    struct Read {
        // The statuses start at -99, a value no test expects, so a routine that leaves its status
        // unset is noticed. After a failed open the other two keep it.
        StatusCode open_status = -99;
        StatusCode current_status = -99;
        StatusCode list_status = -99;
        std::string current;
        Strings entries;
        std::string detail;
    };

    // Read the file's current line and list with the given capacity.
    Read read(const std::string& bytes, std::int32_t capacity = 16) {
        // This replaces whatever projects.txt held before, so a second read() in the same test
        // starts from its own bytes.
        dir.write("projects.txt", bytes);
        Read r;
        FixedText<80> detail;
        // Mode 0 opens for reading and mode 1 for writing; a unit opened in one mode refuses the
        // calls of the other with -2.
        const std::int32_t channel = PROJ_OPEN(dir / "projects.txt", " ", 0, detail.span(), r.open_status);
        // Nothing is closed here, as a failed open gives no channel to close.
        if (r.open_status != 0) return r;
        FixedText<kProjLineLength> current;
        // The current line has to be read before the list: both go through the same channel, and
        // the first line decides whether it is the current project or already an entry.
        PROJ_READ_CURRENT(channel, current.span(), detail.span(), r.current_status);
        r.current = current.str();
        // The list is one flat block of capacity cells, 256 characters each, with no terminators.
        // Filling it with '?' shows up a cell that is not blank-padded to its end, since trim()
        // would leave the marks in the entry.
        std::vector<char> list(static_cast<std::size_t>(capacity) * kProjLineLength, '?');
        // With -1 the loop below runs zero times if the routine never sets the count.
        std::int32_t count = -1;
        PROJ_READ_LIST(channel, list, kProjLineLength, capacity, count, detail.span(), r.list_status);
        for (std::int32_t k = 0; k < count; ++k)
            r.entries.push_back(trim(TextIn(list.data() + k * kProjLineLength, kProjLineLength)));
        // One detail field serves all the calls, so it is copied out once the list is read and
        // before the close.
        r.detail = detail.str();
        StatusCode closed = -99;
        PROJ_CLOSE(channel, closed);
        EXPECT_EQ(closed, 0);
        return r;
    }

    // Write the entries (each blank-padded to 256) with current as the
    // current spec; the file's bytes.
    std::string write(const std::string& current, const Strings& entries) {
        // Entry k starts at k * 256. An entry shorter than its cell is followed by blanks, which
        // are not part of the line written.
        std::vector<char> list(entries.size() * kProjLineLength, ' ');
        for (std::size_t k = 0; k < entries.size(); ++k)
            text_set(std::span<char>(list).subspan(k * kProjLineLength, kProjLineLength), entries[k]);
        FixedText<80> detail;
        StatusCode status = -99;
        const std::int32_t unit = PROJ_OPEN(dir / "projects.txt", " ", 1, detail.span(), status);
        EXPECT_EQ(status, 0);
        PROJ_WRITE(unit, current, list, kProjLineLength, static_cast<std::int32_t>(entries.size()),
                   detail.span(), status);
        EXPECT_EQ(status, 0);
        PROJ_CLOSE(unit, status);
        EXPECT_EQ(status, 0);
        // The file is read only after the close has succeeded, so the bytes compared are those of
        // the finished database.
        return dir.read("projects.txt");
    }

    testing::TempDir dir;
};

// ---- Reading -----------------------------------------------------------------------------

struct ReadCase {
    const char* name;
    // The bytes are given exactly, line ends included, because the cases differ in carriage
    // returns, lone line feeds and a missing last line end.
    std::string bytes;
    std::string current;
    Strings entries;
    StatusCode list_status = 0;
};

// Joins the fixture's read() to the table below; each row runs as a test of its own with a fresh
// directory.
class ProjReadTable : public ProjFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ProjReadTable, CurrentLineAndEntries) {
    const ReadCase& c = GetParam();
    const Read r = read(c.bytes);
    // An ASSERT, because after a failed open the remaining fields hold only their starting values.
    ASSERT_EQ(r.open_status, 0);
    EXPECT_EQ(r.current_status, 0);
    EXPECT_EQ(r.current, c.current);
    EXPECT_EQ(r.list_status, c.list_status);
    EXPECT_EQ(r.entries, c.entries);
}

// 300 characters in all, 2 + 298, so 44 more than a cell holds: the entry is cut to "n=" and 254
// x, and the next line must still be read from its own start.
const std::string kLong = "n=" + std::string(298, 'x');

// The reader does not judge entries: "=/x" stays in the list although splitting it gives no name,
// and a name of 129 characters stays whole. A first line that begins with PROJECT is used up as
// the current line even without a separator, so PROJECTX appears neither as the current spec nor
// as an entry.
INSTANTIATE_TEST_SUITE_P(
    Files, ProjReadTable,
    ::testing::Values(
        ReadCase{"Empty", "", "", {}},
        ReadCase{"ProjectLineAlone", "PROJECT=\r\n", "", {}},
        ReadCase{"CurrentAndEntries", "PROJECT=/p/a/drav._sc\r\na=/p/a/drav._sc\r\nb=/p/b/drav._sc\r\n",
                 "/p/a/drav._sc", {"a=/p/a/drav._sc", "b=/p/b/drav._sc"}},
        // An entry first: no current project, and the entry stays in the list
        // (a later "PROJECT" line then is an entry too).
        ReadCase{"EntryFirst", "ylid1=/p/drav._sc\r\nPROJECT=/q/drav._sc\r\n", "",
                 {"ylid1=/p/drav._sc", "PROJECT=/q/drav._sc"}},
        ReadCase{"BlankLines", "\r\n   \r\nPROJECT=/a\r\n\r\nx=/b\r\n \r\n\r\n", "/a", {"x=/b"}},
        ReadCase{"LineFeedsAloneAndNoLastLineEnd", "PROJECT=/a\nx=/b\ny=/c", "/a", {"x=/b", "y=/c"}},
        ReadCase{"AnyCaseAndBlankSeparator", "project /a b\r\n", "/a b", {}},
        ReadCase{"ProjectWordWithoutSeparator", "PROJECTX\r\nx=/b\r\n", "", {"x=/b"}},
        ReadCase{"SeparatorLast", "PROJECT=   \r\n", "", {}},
        ReadCase{"LeadingBlanksOfTheSpec", "PROJECT=   /a\r\n", "/a", {}},
        ReadCase{"LongLineCut", "PROJECT=/a\r\n" + kLong + "\r\nz=/z\r\n", "/a",
                 {kLong.substr(0, 256), "z=/z"}},
        ReadCase{"NameOf129Characters", "PROJECT=\r\n" + std::string(129, 'n') + "=/s\r\n", "",
                 {std::string(129, 'n') + "=/s"}},
        ReadCase{"EqualsFirstAndNoEquals", "PROJECT=\r\n=/x\r\nname /y\r\n", "", {"=/x", "name /y"}},
        // Mixed separators of older runs are read as "/"; the Windows form stays.
        ReadCase{"MixedSeparatorsOfOlderRuns",
                 "PROJECT=/f/2026\\Dec\\a\\drav._sc\r\na=/f/2026\\Dec\\a\\drav._sc\r\n"
                 "w=C:\\frames\\w\\drav._sc\r\n",
                 "/f/2026/Dec/a/drav._sc", {"a=/f/2026/Dec/a/drav._sc", "w=C:\\frames\\w\\drav._sc"}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST_F(ProjFileTest, MoreEntriesThanTheCapacity) {
    std::string bytes = "PROJECT=/a\r\n";
    // Names run from p0 to p33024, one more than the capacity of 33024. The literal "p33024="
    // below finds the start of the last line to cut it off, so it must change together with
    // kProjListCapacity.
    for (int k = 0; k < kProjListCapacity + 1; ++k) bytes += "p" + std::to_string(k) + "=/d\r\n";
    const Read full = read(bytes, kProjListCapacity);
    EXPECT_EQ(full.list_status, -4);
    EXPECT_EQ(full.detail, "List buffer is too small for project list");

    // Exactly the capacity fits.
    const Read fits = read(bytes.substr(0, bytes.rfind("p33024=")), kProjListCapacity);
    EXPECT_EQ(fits.list_status, 0);
    EXPECT_EQ(fits.entries.size(), static_cast<std::size_t>(kProjListCapacity));
}

// Blank lines count toward the lines read: a file that goes on past them does
// not fit, rather than being read in part.
TEST_F(ProjFileTest, BlankLinesCountTowardTheLinesRead) {
    // Three lines follow the current one (a, a blank, b), which just fills the capacity of 3 while
    // giving two entries.
    const Read ends = read("PROJECT=/a\r\na=/1\r\n\r\nb=/2\r\n", 3);
    EXPECT_EQ(ends.list_status, 0);
    EXPECT_EQ(ends.entries, (Strings{"a=/1", "b=/2"}));

    // Here a and two blanks use up the three lines before b is reached, so the status is -4
    // although the file has only three entries.
    const Read goes_on = read("PROJECT=/a\r\na=/1\r\n\r\n\r\nb=/2\r\nc=/3\r\n", 3);
    EXPECT_EQ(goes_on.list_status, -4);
}

TEST_F(ProjFileTest, ReadingAndWritingNeedTheirMode) {
    dir.write("projects.txt", "PROJECT=/a\r\n");
    FixedText<80> detail;
    StatusCode status = -99;
    const std::int32_t unit = PROJ_OPEN(dir / "projects.txt", " ", 1, detail.span(), status);
    ASSERT_EQ(status, 0);
    // The "x" here and the count of 7 below are there to be cleared: a refused read must empty its
    // outputs, so that a caller does not go on with old values.
    FixedText<kProjLineLength> spec("x");
    PROJ_READ_CURRENT(unit, spec.span(), detail.span(), status);
    EXPECT_EQ(status, -2);
    EXPECT_EQ(detail.str(), "Attempt to read project file open for writing only");
    EXPECT_EQ(spec.str(), "");
    std::vector<char> list(kProjLineLength);
    std::int32_t count = 7;
    PROJ_READ_LIST(unit, list, kProjLineLength, 1, count, detail.span(), status);
    EXPECT_EQ(status, -2);
    EXPECT_EQ(count, 0);
    PROJ_CLOSE(unit, status);
    EXPECT_EQ(status, 0);
    // Closed without a complete write: the database is untouched, no temporary left.
    EXPECT_EQ(dir.read("projects.txt"), "PROJECT=/a\r\n");
    EXPECT_EQ(dir.list(), Strings{"projects.txt"});

    const std::int32_t channel = PROJ_OPEN(dir / "projects.txt", " ", 0, detail.span(), status);
    ASSERT_EQ(status, 0);
    // The mode is checked even for a list of zero entries, and the file must keep its bytes after
    // the refusal.
    PROJ_WRITE(channel, "/b", list, kProjLineLength, 0, detail.span(), status);
    EXPECT_EQ(status, -2);
    EXPECT_EQ(detail.str(), "Attempt to write project file open for reading only");
    PROJ_CLOSE(channel, status);
    EXPECT_EQ(dir.read("projects.txt"), "PROJECT=/a\r\n");
}

TEST_F(ProjFileTest, OpenFailures) {
    FixedText<80> detail;
    StatusCode status = 0;
    PROJ_OPEN(dir / "missing.txt", " ", 0, detail.span(), status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(detail.str(), dir / "missing.txt: not found");

    // Set back to 0 so that the status left by the first failure cannot satisfy the next check.
    status = 0;
    const std::string nowhere = dir / "no/such/projects.txt";
    PROJ_OPEN(nowhere, " ", 1, detail.span(), status);
    EXPECT_NE(status, 0);
    // The temporary directory's path can make the message longer than the 80-character field, so
    // the expected text is cut in the same way.
    EXPECT_EQ(detail.str(), ("Error opening parameter file " + nowhere).substr(0, 80));
}

// ---- Splitting --------------------------------------------------------------------------

TEST(ProjSplitEntry, NameAndSpec) {
    struct Case {
        std::string line;
        std::string name;
        std::string spec;
    };
    // One character over the 128 of the name field: the name is cut, but the spec is still taken
    // from after the "=".
    const std::string long_name(129, 'n');
    const Case cases[] = {
        {"ylid1=C:\\frames\\ylid1\\drav._sc", "ylid1", "C:\\frames\\ylid1\\drav._sc"},
        {"  ab  =  /c d", "ab", "/c d"},
        {"a b=c", "a b", "c"},          // "=" before the blank
        {"name /path", "name", "/path"},  // no "=": the first blank
        {"=x", "", ""},                 // separator first
        {"abc=", "", ""},               // separator last
        {"abc=   ", "", ""},
        {"abc", "", ""},                // first blank after the text
        {"", "", ""},
        {long_name + "=/s", long_name.substr(0, 128), "/s"},
    };
    for (const Case& c : cases) {
        // The line is padded with blanks to 256, so "abc" does have a separator, the blank after
        // it, but nothing behind that; name and spec both come back empty.
        FixedText<kProjLineLength> line(c.line);
        // Both fields start as "old" to prove that a line which cannot be split clears them
        // instead of leaving the previous entry's values.
        FixedText<kProjNameLength> name("old");
        FixedText<kProjLineLength> spec("old");
        PROJ_SPLIT_ENTRY(line.view(), name.span(), spec.span());
        EXPECT_EQ(name.str(), c.name) << c.line;
        EXPECT_EQ(spec.str(), c.spec) << c.line;
    }
}

// ---- Writing ------------------------------------------------------------------------------

TEST_F(ProjFileTest, EntriesAreWrittenSortedWithCarriageReturns) {
    // Order ignores case but the lines keep theirs: "a1=Z" and "A=Y" agree in the first letter,
    // then "1" comes before "=". In the next call the all-blank entry is written as a line holding
    // one blank and sorts first.
    EXPECT_EQ(write("/cur/drav._sc", {"b=X", "A=Y", "a1=Z"}),
              "PROJECT=/cur/drav._sc\r\na1=Z\r\nA=Y\r\nb=X\r\n");
    // "=" sorts before the letters and after the digits, "_" after the letters.
    EXPECT_EQ(write("", {"A_=1", "AB=2", "AB1=3", "az=4", "   "}),
              "PROJECT=\r\n \r\nAB1=3\r\nAB=2\r\naz=4\r\nA_=1\r\n");
    // High bytes sort after everything else (unsigned).
    EXPECT_EQ(write("/c", {"\xe9=1", "z=2"}), "PROJECT=/c\r\nz=2\r\n\xe9=1\r\n");
}

TEST_F(ProjFileTest, WrittenFileReadsBack) {
    write("/p/x/drav._sc", {"x=/p/x/drav._sc", "y=/p/y/drav._sc"});
    // read() writes the same bytes back before opening the file, so this checks the format and not
    // the state left by the writer.
    const Read r = read(dir.read("projects.txt"));
    EXPECT_EQ(r.current, "/p/x/drav._sc");
    EXPECT_EQ(r.entries, (Strings{"x=/p/x/drav._sc", "y=/p/y/drav._sc"}));
}

// ---- Status texts -------------------------------------------------------------------------

TEST(ProjErrorText, TableOtherCodesAndOtherFacilities) {
    struct Case {
        StatusCode status;
        std::string text;
    };
    // A code of this facility without a text shows the whole status in decimal: code 17 gives
    // 75563025, 17 above the 75563008 of code 0. A status of another facility clears the field.
    const Case cases[] = {
        {ERR_STATUS(1, kProjFacility), "No project database file is defined: %1"},
        {ERR_STATUS(4, kProjFacility), "Unable to read current project"},
        {ERR_STATUS(12, kProjFacility), "There are no existing projects in the project list"},
        {ERR_STATUS(16, kProjFacility), "Network connection is down: %1"},
        {ERR_STATUS(17, kProjFacility), "PROJ_LIB error #  75563025"},
        {ERR_STATUS(0, kProjFacility), "PROJ_LIB error #  75563008"},
        {ERR_STATUS(1, 1103), ""},
        {1029, ""},
    };
    for (const Case& c : cases) {
        FixedText<80> text("old");
        PROJ_ERROR_TEXT(c.status, text.span());
        EXPECT_EQ(text.str(), c.text) << c.status;
    }
    FixedText<80> untouched("old");
    // Status 0 is the exception: the field is left as it was, not blanked.
    PROJ_ERROR_TEXT(0, untouched.span());
    EXPECT_EQ(untouched.str(), "old");
    // The texts are 60-character cells: a short field gets the first part.
    FixedText<10> narrow;
    PROJ_ERROR_TEXT(ERR_STATUS(13, kProjFacility), narrow.span());
    // The tenth character taken is the blank after "are", which str() drops.
    EXPECT_EQ(narrow.str(), "There are");
}

}  // namespace
}  // namespace drav
