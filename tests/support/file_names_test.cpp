// File names: components, merging, extracting, shortening, extensions and
// the routines that consult logical names.
#include "support/fspec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/err.h"
#include "support/iopen.h"
#include "support/test_env.h"
#include "support/test_values.h"

namespace drav {
namespace {

using testing::EnvGuard;

using testing::pad;

// The field is filled with "#" before the call, so a position the routine leaves unwritten shows
// up when the result is compared with a blank-padded expectation.
std::string component(const std::string& fname, int which, std::size_t width = 40) {
    std::string part(width, '#');
    FSPEC_COMPONENT(fname, which, {part.data(), part.size()});
    return part;
}

// ---- Components -----------------------------------------------------------------

struct ComponentRow {
    // The fields after the file name stand in the order of the component numbers: node is 0,
    // device 1, and so on up to root, which is 6 although it comes before the directory in a file
    // name.
    const char* fname;
    const char* node;
    const char* device;
    const char* directory;
    const char* name;
    const char* extension;
    const char* version;
    const char* root;
};

// Each name is taken apart seven times, once per component number. The rows pair names that look
// alike but split differently: "a;2" has a version, while "a;2/b.c" has ";2" inside its directory.
TEST(FspecComponent, Table) {
    const std::vector<ComponentRow> rows = {
        {"C:\\data\\run1\\frame01.mfrm", "", "C:", "\\data\\run1\\", "frame01", ".mfrm", "", ""},
        {"C:\\my.dir\\frame", "", "C:", "\\my.dir\\", "frame", "", "", ""},
        {"SYSDATA:usertask.ini", "", "SYSDATA:", "", "usertask", ".ini", "", ""},
        {"../x", "", "", "../", "x", "", "", ""},
        {"HOST::DEV:[ROOT.][SUB]file.dat;3", "HOST::", "DEV:", "[SUB]", "file", ".dat", ";3",
         "[ROOT.]"},
        {"a/b\\c.d", "", "", "a/b\\", "c", ".d", "", ""},
        {"frame", "", "", "", "frame", "", "", ""},
        {".raw", "", "", "", "", ".raw", "", ""},
        {"x.y.z", "", "", "", "x.y", ".z", "", ""},
        {"HOST::x", "HOST::", "", "", "x", "", "", ""},
        {"[DIR]a", "", "", "[DIR]", "a", "", "", ""},
        {"a;2", "", "", "", "a", "", ";2", ""},
        {"a.dat;", "", "", "", "a", ".dat", ";", ""},
        // A ";" that is not followed by digits alone to the end is part of the name.
        {"/data/w;1_1_001.mfrm", "", "", "/data/", "w;1_1_001", ".mfrm", "", ""},
        {"out;5_1_001", "", "", "", "out;5_1_001", "", "", ""},
        {"a;2/b.c", "", "", "a;2/", "b", ".c", "", ""},
        // A path: "[" and "]" are characters of its names, and a version at
        // its end is split off.
        {"/data/w;1", "", "", "/data/", "w", "", ";1", ""},
        {"C:\\d\\w.mfrm;12", "", "C:", "\\d\\", "w", ".mfrm", ";12", ""},
        {"/data/run[2]/f.mfrm", "", "", "/data/run[2]/", "f", ".mfrm", "", ""},
        {"/data/a\x1b[2Jb.mfrm", "", "", "/data/", "a\x1b[2Jb", ".mfrm", "", ""},
        {"DEV:[ROOT.]f", "", "DEV:", "", "f", "", "", "[ROOT.]"},
        {"[A.B]c.d", "", "", "[A.B]", "c", ".d", "", ""},
        {"   ", "", "", "", "", "", "", ""},
    };
    for (const auto& r : rows) {
        // The position in this list is the component number passed to component(), so the order
        // must stay node, device, directory, name, extension, version, root.
        const std::vector<const char*> expected = {r.node, r.device,  r.directory, r.name,
                                                   r.extension, r.version, r.root};
        for (int which = 0; which <= 6; ++which)
            EXPECT_EQ(component(r.fname, which), pad(expected[static_cast<std::size_t>(which)], 40))
                << r.fname << " component " << which;
    }
}

// A number just below the range, one just above it and one far above it must all blank the whole
// field. As component() starts with "#", a routine that merely returned would fail here.
TEST(FspecComponent, NumbersOutsideTheRangeGiveBlank) {
    for (int which : {-1, 7, 100}) {
        EXPECT_EQ(component("C:\\a\\b.c", which), pad("", 40));
        // The bracketed form is tried as well, because it is split by other rules than a path.
        EXPECT_EQ(component("[a]b.c;1", which), pad("", 40));
    }
}

TEST(FspecComponent, LongFormReadsAPlainNameByItsOwnRules) {
    std::string part(20, '#');
    // No brackets: the directory is empty (no "]"), the name runs from the
    // device to the ".".
    FSPEC_COMPONENT_LONG("C:\\d\\f.x", kFspecName, {part.data(), part.size()});
    // With no "]" to end a directory, everything between "C:" and "." counts as the name, so the
    // backslashes stay in it. FSPEC_COMPONENT would give "f" for the same file name.
    EXPECT_EQ(part, pad("\\d\\f", 20));
}

TEST(FspecComponent, PartIsCutToItsField) {
    std::string buffer(8, '#');
    // The field is only the first 5 characters of an 8-character buffer. The directory
    // "\data\run1\" is cut to "\data", and the three "#" behind it prove that nothing is written
    // past the field.
    FSPEC_COMPONENT("C:\\data\\run1\\frame01.mfrm", kFspecDirectory, {buffer.data(), 5});
    EXPECT_EQ(buffer, "\\data###");
}

// ---- Merge, extract, wildcards ----------------------------------------------------------

std::string merge(const std::string& fname, const std::string& dflt, std::size_t width = 60) {
    // As in component(), the "#" filling makes the comparison cover the blank padding too.
    std::string out(width, '#');
    FSPEC_MERGE(fname, dflt, {out.data(), out.size()});
    return out;
}

// The file name's components win and the default fills the gaps, but a default component holding a
// wildcard fills nothing. So "a" with "C:\d?r\x.y" gives "C:a.y": device and extension are taken,
// the directory "\d?r\" is left out.
TEST(FspecMerge, Table) {
    // Each row holds the file name, the default and the merged result, in that order.
    const std::vector<std::vector<std::string>> rows = {
        {"run7", "DRAV$FRAMES:frame.mfrm", "DRAV$FRAMES:run7.mfrm"},
        {"C:\\x\\a.raw", "D:\\y\\*.raw", "C:\\x\\a.raw"},
        {"a", "*.raw", "a.raw"},
        {"a", "x.*", "a"},
        // The file name's own wildcards stay.
        {"*.raw", "a.dat", "*.raw"},
        {"a", "C:\\d?r\\x.y", "C:a.y"},
        // The default's root is not taken when the file name has a device ...
        {"DEV:x", "[R.][D]y.z", "DEV:[D]x.z"},
        // ... and is taken otherwise.
        {"x", "OTHER:[R.][D]y.z;4", "OTHER:[R.][D]x.z;4"},
        {"x", "HOST::C:\\d\\", "HOST::C:\\d\\x"},
        {"", "C:\\d\\f.e", "C:\\d\\f.e"},
        {"", "", ""},
        // A path keeps its own directory, brackets and all, and its version.
        {"/data/w;1", "/frames/x.mfrm", "/data/w.mfrm;1"},
        {"/data/run[2]/f", "/frames/x.mfrm", "/data/run[2]/f.mfrm"},
    };
    for (const auto& r : rows) EXPECT_EQ(merge(r[0], r[1]), pad(r[2], 60)) << r[0] << " + " << r[1];
}

// The same storage serves as input and output, so the routine must have taken what it needs from
// the file name before it writes the result.
TEST(FspecMerge, ResultMayBeTheFileNameAndIsCutToItsField) {
    std::string fname = pad("run7", 30);
    FSPEC_MERGE(fname, "C:\\frames\\x.mfrm", {fname.data(), fname.size()});
    EXPECT_EQ(fname, pad("C:\\frames\\run7.mfrm", 30));

    // The merged name "C:\frames\run7.mfrm" is longer than the 8 characters given, and its first 8
    // are kept without any mark of the cut.
    EXPECT_EQ(merge("run7", "C:\\frames\\x.mfrm", 8), "C:\\frame");
}

// The directory is 102 characters long and comes from the default. The result of 105 characters
// must hold all of it, so no component may pass through a shorter buffer on the way.
TEST(FspecMerge, LongComponentsAreKeptWhole) {
    const std::string dir = "\\" + std::string(100, 'd') + "\\";
    std::string out(200, ' ');
    FSPEC_MERGE("f.x", dir, {out.data(), out.size()});
    EXPECT_EQ(out, pad(dir + "f.x", 200));
}

TEST(FspecWildcard, Values) {
    EXPECT_EQ(FSPEC_HAS_WILDCARD("*.raw"), 1);
    EXPECT_EQ(FSPEC_HAS_WILDCARD("a?.raw"), 1);
    EXPECT_EQ(FSPEC_HAS_WILDCARD("a.raw"), 0);
    EXPECT_EQ(FSPEC_HAS_WILDCARD(""), 0);
}

// The template says which components are wanted merely by having them; its letters do not matter.
// A wildcard selects nothing, so "*.E" gives the extension alone. The root goes with the device:
// "A:" brings "[ROOT.]" along, while a template with "[B]" but no device leaves it out.
TEST(FspecExtract, Templates) {
    const std::string full = "HOST::DEV:[ROOT.][SUB]file.dat;3";
    const std::vector<std::vector<std::string>> rows = {
        {"C:\\d\\f.x", "A:\\B\\C", "C:\\d\\f"},
        {"C:\\d\\f.x", "A:", "C:"},
        {"C:\\d\\f.x", "\\A\\", "\\d\\"},
        {"C:\\d\\f.x", "B.C", "f.x"},
        {"C:\\d\\f.x", "Filename.Ext", "f.x"},
        {"C:\\d\\f.x", "A/B.C", "\\d\\f.x"},
        {"C:\\d\\f.x", ".E", ".x"},
        {"C:\\d\\f.x", "*.E", ".x"},
        {"C:\\d\\f.x", "A:\\B\\", "C:\\d\\"},
        {full, "A:", "DEV:[ROOT.]"},
        {full, "A::B:", "HOST::DEV:[ROOT.]"},
        {full, "A::[B]C.D;E", "HOST::[SUB]file.dat;3"},
        {"f", "A:\\B\\", ""},
    };
    // A component that is asked for but absent from the name adds nothing, so "f" with "A:\B\"
    // leaves the field blank.
    for (const auto& r : rows) {
        std::string out(40, '#');
        FSPEC_EXTRACT(r[0], r[1], {out.data(), out.size()});
        EXPECT_EQ(out, pad(r[2], 40)) << r[0] << " / " << r[1];
    }
}

// ---- Shortening and extensions ---------------------------------------------------------

TEST(FspecShorten, Table) {
    struct Row {
        const char* fname;
        int width;
        const char* expected;
    };
    // This name has 25 characters. Components are dropped from the front until the rest fits:
    // without the device it has 23, without the directory 12. Next the extension goes, leaving 7,
    // and only then is the name itself cut. A width of 0 or less still gives one character.
    const std::string fname = "C:\\data\\run1\\frame01.mfrm";
    const std::vector<Row> rows = {
        {fname.c_str(), 40, "C:\\data\\run1\\frame01.mfrm"},
        {fname.c_str(), 25, "C:\\data\\run1\\frame01.mfrm"},
        {fname.c_str(), 24, "\\data\\run1\\frame01.mfrm"},
        {fname.c_str(), 22, "frame01.mfrm"},
        {fname.c_str(), 11, "frame01"},
        {fname.c_str(), 5, "frame"},
        {fname.c_str(), 0, "f"},
        {fname.c_str(), -3, "f"},
        {"", 10, ""},
    };
    for (const auto& r : rows) {
        std::string out(30, '#');
        // The width is a limit of its own, apart from the field's size: the field has 30
        // characters throughout and is padded behind the shortened name.
        FSPEC_SHORTEN(r.fname, {out.data(), out.size()}, r.width);
        EXPECT_EQ(out, pad(r.expected, 30)) << r.fname << " in " << r.width;
    }
}

// Setting replaces the last extension, while defaulting adds one only where there is none. Both
// drop a version when they change the name: "abc;3" becomes "abc.c". A name that is all extension
// differs between the two: ".login" is extended by the first and left alone by the second.
TEST(FspecExtension, SetAndDefault) {
    struct Row {
        const char* name;
        const char* extension;
        const char* set;
        const char* dflt;
    };
    const std::vector<Row> rows = {
        {"a.b.raw", ".dat", "a.b.dat", "a.b.raw"},
        {"dir.x\\a", ".dat", "dir.x\\a.dat", "dir.x\\a.dat"},
        {"C:\\d.1\\f", ".raw", "C:\\d.1\\f.raw", "C:\\d.1\\f.raw"},
        {"f.txt", ".raw", "f.raw", "f.txt"},
        {"f", ".raw", "f.raw", "f.raw"},
        {"[d.e]f", ".raw", "[d.e]f.raw", "[d.e]f.raw"},
        {"a.b;3", ".c", "a.c", "a.b;3"},
        {"abc;3", ".c", "abc.c", "abc.c"},
        {"out;5_1_001", ".mfrm", "out;5_1_001.mfrm", "out;5_1_001.mfrm"},
        {"/data/w;1", ".mfrm", "/data/w.mfrm", "/data/w.mfrm"},
        {"/d.x/w.b;2", ".c", "/d.x/w.c", "/d.x/w.b;2"},
        {".login", ".c", ".login.c", ".login"},
        {"f.txt", "", "f", "f.txt"},
        {"", ".raw", ".raw", ".raw"},
    };
    for (const auto& r : rows) {
        std::string out(30, '#');
        FSPEC_SET_EXT(r.name, r.extension, {out.data(), out.size()});
        EXPECT_EQ(out, pad(r.set, 30)) << "SET_EXT " << r.name;
        // The field is filled anew, so that text left by FSPEC_SET_EXT cannot satisfy the check of
        // FSPEC_DEFAULT_EXT.
        out.assign(30, '#');
        FSPEC_DEFAULT_EXT(r.name, r.extension, {out.data(), out.size()});
        EXPECT_EQ(out, pad(r.dflt, 30)) << "DEFAULT_EXT " << r.name;
    }
}

TEST(FspecExtension, ResultMayBeTheName) {
    std::string name = pad("C:\\d\\f", 20);
    FSPEC_DEFAULT_EXT(name, ".raw", {name.data(), name.size()});
    EXPECT_EQ(name, pad("C:\\d\\f.raw", 20));
    // The name now has ".raw" from the first call, so a second default must change nothing.
    FSPEC_DEFAULT_EXT(name, ".dat", {name.data(), name.size()});
    EXPECT_EQ(name, pad("C:\\d\\f.raw", 20));
}

// The separator put into a name being built follows the name's own form,
// "/" when it has none; a name that mixes both is given "/" throughout.
TEST(FspecSeparators, OneFormPerName) {
    const struct {
        const char* name;
        char separator;
        const char* unmixed;
    } cases[] = {
        {"/data/frames", '/', "/data/frames"},
        {"C:\\data\\frames", '\\', "C:\\data\\frames"},
        {"/data/2026\\Dec", '/', "/data/2026/Dec"},
        {"DRAV$FRAMES:", '/', "DRAV$FRAMES:"},
        {"", '/', ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fspec_separator_for(c.name), c.separator) << c.name;
        // The separators are changed in place, so the case's text is copied into a buffer that can
        // be written.
        FixedText<40> name(c.name);
        fspec_unmix_separators(name.span());
        EXPECT_EQ(name.str(), c.unmixed) << c.name;
    }
}

TEST(FspecOsType, IsN) {
    std::string letter = "#";
    SYS_OS_TYPE({letter.data(), letter.size()});
    EXPECT_EQ(letter, "N");
}

// ---- Routines that consult logical names ------------------------------------------------

class FspecNamesTest : public ::testing::Test {
protected:
    // DATA is unset in both spellings, with and without the colon, before it gets its value. D and
    // C are unset so that the drives in the expected results are not themselves translated.
    void SetUp() override {
        err_reset();
        for (const char* n : {"DATA", "DATA:", "D", "C", "TEKO$DBGLEVEL", "TEKO_DBGLEVEL"})
            env.unset(n);
        env.set("DATA", "D:\\data\\");
    }
    void TearDown() override { err_reset(); }

    // The routines tested through this helper share one signature, so each can be passed as a
    // function pointer. The return value is the whole field, padding included.
    std::string run(void (*routine)(TextIn, TextOut), const std::string& fname,
                    std::size_t width = 40) {
        std::string out(width, '#');
        routine(fname, {out.data(), out.size()});
        return out;
    }

    EnvGuard env;
};

// The result is the device alone: the directory "\data\" in DATA's translation is dropped, as is
// the root in "OTHER:[R.]f". A device without a translation comes back as it is, and a name
// without a device gives blank.
TEST_F(FspecNamesTest, TranslateDevice) {
    EXPECT_EQ(run(FSPEC_TRANSLATE_DEVICE, "DATA:f.x", 16), pad("D:", 16));
    EXPECT_EQ(run(FSPEC_TRANSLATE_DEVICE, "C:\\f.x", 16), pad("C:", 16));
    EXPECT_EQ(run(FSPEC_TRANSLATE_DEVICE, "\\f.x", 16), pad("", 16));
    EXPECT_EQ(run(FSPEC_TRANSLATE_DEVICE, "OTHER:[R.]f", 16), pad("OTHER:", 16));
}

// FSPEC_DIRECTORY adds the file name's directory to the device's, while
// IOPEN_TRANSLATE lets the file name's directory replace it.
TEST_F(FspecNamesTest, DirectoryAddsWhereOpenReplaces) {
    // Each row holds the file name, the result of FSPEC_DIRECTORY and that of IOPEN_TRANSLATE.
    // FSPEC_DIRECTORY drops the last separator when the name brings its own directory, as in
    // "D:\data\sub", but keeps it for a directory from the device alone or a bare root, as in
    // "C:\".
    const std::vector<std::vector<std::string>> rows = {
        {"DATA:\\sub\\f.x", "D:\\data\\sub", "D:\\sub\\f.x"},
        {"DATA:sub\\f.x", "D:\\data\\sub", "D:sub\\f.x"},
        {"DATA:f.x", "D:\\data\\", "D:\\data\\f.x"},
        {"C:\\x\\f", "C:\\x", "C:\\x\\f"},
        {"C:\\f", "C:\\", "C:\\f"},
        {"\\x\\y\\f", "\\x\\y", "\\x\\y\\f"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(run(FSPEC_DIRECTORY, r[0]), pad(r[1], 40)) << r[0];
        std::string full(40, '#');
        IOPEN_TRANSLATE(r[0], "", {full.data(), full.size()});
        EXPECT_EQ(full, pad(r[2], 40)) << r[0];
    }
}

TEST_F(FspecNamesTest, TranslateDirAddsOneSeparator) {
    EXPECT_EQ(run(FSPEC_TRANSLATE_DIR, "DATA:"), pad("D:\\data\\", 40));
    EXPECT_EQ(run(FSPEC_TRANSLATE_DIR, "C:\\x"), pad("C:\\x\\", 40));
    EXPECT_EQ(run(FSPEC_TRANSLATE_DIR, "/home/x/"), pad("/home/x/", 40));
    // A name with a wildcard is left as it is, since a separator after "*.raw" would turn the
    // pattern into a directory.
    EXPECT_EQ(run(FSPEC_TRANSLATE_DIR, "C:\\x\\*.raw"), pad("C:\\x\\*.raw", 40));
    EXPECT_EQ(run(FSPEC_TRANSLATE_DIR, ""), pad("", 40));
    // No room for the separator: the field stays full.
    EXPECT_EQ(run(FSPEC_TRANSLATE_DIR, "C:\\abc", 6), "C:\\abc");
}

// What counts is how the name ends: a device or a separator with nothing behind it makes a
// directory. No translation is needed, as "C:" passes with no logical name C set. An empty name is
// not a directory.
TEST_F(FspecNamesTest, IsDirectory) {
    EXPECT_EQ(FSPEC_IS_DIRECTORY("DATA:"), 1);
    EXPECT_EQ(FSPEC_IS_DIRECTORY("C:"), 1);
    EXPECT_EQ(FSPEC_IS_DIRECTORY("x/"), 1);
    EXPECT_EQ(FSPEC_IS_DIRECTORY("DATA:f.x"), 0);
    EXPECT_EQ(FSPEC_IS_DIRECTORY(""), 0);
}

}  // namespace
}  // namespace drav
