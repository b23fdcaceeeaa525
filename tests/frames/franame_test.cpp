// Frame names: settings, building, splitting and stepping.
#include "frames/franame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "frames/fra_status.h"
#include "support/test_env.h"

namespace drav {
namespace {

// Tests frame names: the rules for their digits, building and splitting them, stepping to a
// neighbouring frame or run, and reading them from an index file. The rules and the old or new
// style are shared state that outlives a call, so the FrameNames fixture resets them before and
// after each test. A change to the environment takes effect only after a reset for the style, or
// after FRA_READ_NAME_RULES for the rules. FrameIndex resets the state of the one open index file
// in the same way and gives each test a directory of its own.
class FrameNames : public ::testing::Test {
protected:
    void SetUp() override {
        // A value left in the surrounding environment under one of these spellings could switch
        // the tests to the old style.
        for (const char* n : {"TEKO$OLDNAMES", "TEKO_OLDNAMES", "TEKO$OLDNAME", "TEKO_OLDNAME"})
            env_.unset(n);
        frame_name_settings_reset();
    }
    void TearDown() override { frame_name_settings_reset(); }

    // The reset must follow the set: the style is remembered once looked up, and the new value
    // would otherwise go unseen.
    void use_old_style() {
        env_.set("TEKO$OLDNAMES", "YES");
        frame_name_settings_reset();
    }

    static std::string build(std::string_view device, std::string_view dir,
                             std::string_view base, std::string_view run,
                             std::string_view number, StatusCode& status) {
        FixedText<80> name;
        FRA_BUILD_NAME(device, dir, base, run, number, name.span(), status);
        return name.str();
    }

    testing::EnvGuard env_;
};

TEST_F(FrameNames, SettingsAreStoredByTheirRules) {
    struct Case {
        int in[5];
        int out[5];
    };
    // The order is name characters, run digits, run base, number digits, number base. Run digits
    // are held between 0 and one less than the name characters as given: 5 and 9 give 4, while 1
    // and 5 give 0 even though the 1 itself is then raised to 2. The number digits are stored
    // unchanged, even -1.
    const Case cases[] = {
        {{8, 1, 36, 3, 10}, {8, 1, 36, 3, 10}},
        {{12, 3, 10, 4, 36}, {12, 3, 10, 4, 36}},
        {{1, 5, 10, 3, 10}, {2, 0, 10, 3, 10}},     // run digits clamped by the given count
        {{5, 9, 50, -1, 37}, {5, 4, 36, -1, 36}},   // bases of 36 and more are 36
        {{5, -3, 35, 0, 9}, {5, 0, 10, 0, 10}},     // any other base is 10
    };
    for (const auto& c : cases) {
        FRA_SET_NAME_RULES(c.in[0], c.in[1], c.in[2], c.in[3], c.in[4]);
        int v[5];
        FRA_GET_NAME_RULES(v[0], v[1], v[2], v[3], v[4]);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(v[i], c.out[i]) << c.in[0] << " field " << i;
    }
}

TEST_F(FrameNames, SettingsReadFromLogicalNames) {
    env_.set("TEKO$NAMECHARS", "10");
    env_.set("TEKO_RUNCHARS", " 2.6");  // rounded
    env_.set("TEKO$RUNBASE", "ten");    // not a number: kept
    env_.set("TEKO$NUMCHARS", "4");
    env_.unset("TEKO$NUMBASE");
    env_.unset("TEKO_NUMBASE");
    FRA_READ_NAME_RULES();
    int v[5];
    FRA_GET_NAME_RULES(v[0], v[1], v[2], v[3], v[4]);
    EXPECT_EQ(v[0], 10);
    EXPECT_EQ(v[1], 3);
    // Both bases keep the values they had after the reset, the run base because "ten" is no number
    // and the number base because its name is unset.
    EXPECT_EQ(v[2], 36);
    EXPECT_EQ(v[3], 4);
    EXPECT_EQ(v[4], 10);

    env_.set("TEKO$NAMECHARS", "1");
    env_.set("TEKO_RUNCHARS", "3");
    env_.set("TEKO$NUMCHARS", "1e30");  // held in the integer range
    FRA_READ_NAME_RULES();
    FRA_GET_NAME_RULES(v[0], v[1], v[2], v[3], v[4]);
    // The values read go through the same clamping as in FRA_SET_NAME_RULES: the 1 becomes 2, and
    // the run digits are limited by the 1 that was read, which leaves 0.
    EXPECT_EQ(v[0], 2);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[3], 1000000000);
}

TEST_F(FrameNames, OldStyleLookedUpOnce) {
    EXPECT_FALSE(FRA_OLD_NAMES());
    env_.set("TEKO$OLDNAMES", "anything");
    EXPECT_FALSE(FRA_OLD_NAMES());  // remembered for the run
    frame_name_settings_reset();
    EXPECT_TRUE(FRA_OLD_NAMES());

    env_.unset("TEKO$OLDNAMES");
    env_.set("TEKO_OLDNAME", "0");  // any value, and the short name too
    frame_name_settings_reset();
    EXPECT_TRUE(FRA_OLD_NAMES());
}

TEST_F(FrameNames, StyleOfAGivenName) {
    // The new style needs both an underscore in the file name itself and a frame extension, in
    // either case of letters. "sample_1_001.dat" fails on the extension, "sample1.001" on both.
    const std::pair<const char*, bool> cases[] = {
        {"sample_1_001.mfrm", false},
        {"C:/data/sample_1_001.MFRM", false},
        {"x_1_1.afra", false},
        {"sample1.001", true},
        {"sample_1_001.dat", true},
        {"sample_1_001", true},
        {"x_1_1.fra", true},  // "fra" must be the 3rd to 5th characters with the "."
        {"/my_dir/sample1.mfrm", true},  // "_" only in the directory
    };
    for (auto [name, old] : cases) EXPECT_EQ(FRA_IS_OLD_STYLE_NAME(name), old) << name;
}

// When fits is false the call reports kFraNumberTooLong, yet name is still expected in the output,
// with the cut number in it.
struct BuildCase {
    bool old;
    const char *device, *dir, *base, *run, *number;
    const char* name;
    bool fits;
};

TEST_F(FrameNames, BuildNames) {
    // The run digit counts towards the name characters, so a base keeps 7 and "longsamplename"
    // becomes "longsam"; a folder in front of it is not counted. Leading zeros are dropped before
    // the width is checked: "0000999" fits three digits, while "0001000" is 1000 and is cut to
    // 100. The device and folder may come with or without their colon and slashes.
    const BuildCase cases[] = {
        {false, "", "", "sample", "1", "1", "sample_1_001.mfrm", true},
        {true, "", "", "sample", "1", "1", "sample1.001", true},
        {false, "", "", "longsamplename", "1", "1", "longsam_1_001.mfrm", true},
        {true, "", "", "longsamplename", "1", "1", "longsam1.001", true},
        {false, "", "", "/data/longsamplename", "2", "3", "/data/longsam_2_003.mfrm", true},
        {false, "", "", "sample", "A", "5", "sample_A_005.mfrm", true},
        {false, "", "", "sample", "a", "5", "sample_A_005.mfrm", true},
        {false, "", "", "sample", " 0a ", "5", "sample_A_005.mfrm", true},
        {false, "", "", "sample", "1", ".7", "sample_1_007.mfrm", true},
        {false, "", "", "sample", "1", "", "sample_1_000.mfrm", true},
        {false, "", "", "sample", "1", "7x", "sample_1_000.mfrm", true},   // reads as 0
        {false, "", "", "sample", "", "12", "sample_012.mfrm", true},       // no run
        {false, "C", "data", "s", "1", "1", "C:/data/s_1_001.mfrm", true},
        {false, "C:", "/data/", "s", "1", "1", "C:/data/s_1_001.mfrm", true},
        {true, "", "/frames", "s", "3", "12", "/frames/s3.012", true},
        // Numbers with more digits than their field: the leading digits.
        {false, "", "", "sample", "10", "1", "sample_1_001.mfrm", false},
        {false, "", "", "sample", "1", "1000", "sample_1_100.mfrm", false},
        {true, "", "", "sample", "1", "0001000", "sample1.100", false},
        {false, "", "", "sample", "1", "0000999", "sample_1_999.mfrm", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.old) use_old_style();
        StatusCode st = -1;
        EXPECT_EQ(build(c.device, c.dir, c.base, c.run, c.number, st), c.name);
        EXPECT_EQ(st, c.fits ? 0 : fra_status(kFraNumberTooLong));
        // Brings back the new style for the next case. The reset may come before the unset because
        // the style is looked up at its next use, not by the reset.
        frame_name_settings_reset();
        env_.unset("TEKO$OLDNAMES");
    }
}

// A base name the frame names would cut is refused in words with the
// limit; one they keep whole (after its folder) passes.
TEST_F(FrameNames, BaseNameTheNamesWouldCutIsRefused) {
    // 30 name characters less 3 run digits leave 27 for the base, so 27 letters just pass, with or
    // without a folder. An empty refusal means the name is accepted.
    FRA_SET_NAME_RULES(30, 3, 10, 3, 10);
    const struct {
        std::string base;
        std::string refusal;
    } cases[] = {
        {std::string(27, 'a'), ""},
        {"/data/long/folder/" + std::string(27, 'a'), ""},
        {"abcdefghijklmnopqrstuvwxyz0123456789",
         "Job name abcdefghijklmnopqrstuvwxyz0123456789 is 36 characters, longer than the 27 a frame name "
         "keeps of it (TEKO$NAMECHARS 30 less TEKO$RUNCHARS 3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(fra_base_name_refusal(c.base, "Job name"), c.refusal);
    }
}

TEST_F(FrameNames, BuildWithOtherSettings) {
    StatusCode st = -1;
    // With no run digits the given run "5" is left out together with its underscore, and the base
    // gets all 8 characters.
    FRA_SET_NAME_RULES(8, 0, 10, 3, 10);  // no run number
    EXPECT_EQ(build("", "", "longsamplename", "5", "1", st), "longsamp_001.mfrm");
    EXPECT_EQ(st, 0);
    FRA_SET_NAME_RULES(8, 2, 10, 2, 36);
    // Both numbers are padded to two digits, and the base 36 digit is written as a capital.
    EXPECT_EQ(build("", "", "sample", "7", "z", st), "sample_07_0Z.mfrm");
    EXPECT_EQ(st, 0);
    // "100" needs three digits where two are allowed, so its leading "10" is kept and the status
    // tells of the loss.
    EXPECT_EQ(build("", "", "sample", "7", "100", st), "sample_07_10.mfrm");
    EXPECT_EQ(st, fra_status(kFraNumberTooLong));
    // A digit count far beyond any name only fills the name's field.
    FRA_SET_NAME_RULES(8, 1, 36, 1000000000, 10);
    // "s_1_" takes 4 of the 80 characters and zeros the other 76, so neither the 5 nor the
    // extension is reached. The status is still 0, since the number itself is not too long for its
    // digits.
    EXPECT_EQ(build("", "", "s", "1", "5", st), "s_1_" + std::string(76, '0'));
    EXPECT_EQ(st, 0);
}

TEST_F(FrameNames, TooLongNumberHasItsOwnText) {
    FixedText<60> text;
    FRA_ERROR_TEXT(fra_status(kFraNumberTooLong), text.span());
    EXPECT_EQ(text.str(), "Run or frame number too long for its place in frame name");
    FRA_ERROR_TEXT(fra_status(13), text.span());
    EXPECT_EQ(text.str(), "No next frame name in this series");
    // A code without a text of its own gets a general message that carries the whole status value.
    FRA_ERROR_TEXT(fra_status(30), text.span());
    EXPECT_EQ(text.str(), "FRA_LIB error #  72286238");
    // A status of another facility yields an empty text, not the general message.
    FRA_ERROR_TEXT(ERR_STATUS(3, kFacHdr), text.span());
    EXPECT_EQ(text.str(), "");
}

struct SplitCase {
    const char* name;
    const char *device, *dir, *base, *run, *number;
};

TEST_F(FrameNames, SplitNames) {
    // The form of each name decides how it is split, with no need to set the old style first. In
    // an old-style name the extension is the number and the one character before the dot is the
    // run, so "sample_1_005.dat" gives "sample_1_00", "5" and "dat", and "s.7" is left with an
    // empty base. The device loses its colon and the folder its outer slashes.
    const SplitCase cases[] = {
        {"C:/data/sample_1_005.mfrm", "C", "data", "sample", "1", "005"},
        {"/a/b/s_A_010.mfrm", "", "a/b", "s", "A", "010"},
        {"sample_005.mfrm", "", "", "sample", "", "005"},
        {"sample1.001", "", "", "sample", "1", "001"},
        {"sample_1_005.dat", "", "", "sample_1_00", "5", "dat"},
        {"s.7", "", "", "", "s", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixedText<16> device;
        FixedText<80> dir, base, run, number;
        FRA_SPLIT_NAME(c.name, device.span(), dir.span(), base.span(), run.span(), number.span());
        EXPECT_EQ(device.str(), c.device);
        EXPECT_EQ(dir.str(), c.dir);
        EXPECT_EQ(base.str(), c.base);
        EXPECT_EQ(run.str(), c.run);
        EXPECT_EQ(number.str(), c.number);
    }
}

// Splitting drops the colon and the outer slashes of the folder, and building must put them back:
// "/frames/" passes between the two as "frames".
TEST_F(FrameNames, SplitThenBuildGivesTheName) {
    for (bool old : {false, true}) {
        if (old) use_old_style();
        for (const char* name :
             {"C:/data/sample_1_005.mfrm", "/frames/run_Z_999.mfrm", "C:/data/sample1.005"}) {
            // Building follows the current style whatever the name looked like, so only names of
            // that style can come back unchanged. The new style has to be tried first, as
            // use_old_style() stays in force until the fixture resets it.
            if (old != FRA_IS_OLD_STYLE_NAME(name)) continue;
            FixedText<16> device;
            FixedText<80> dir, base, run, number;
            FRA_SPLIT_NAME(name, device.span(), dir.span(), base.span(), run.span(),
                           number.span());
            StatusCode st = -1;
            EXPECT_EQ(build(device.view(), dir.view(), base.view(), run.view(), number.view(), st),
                      name);
            EXPECT_EQ(st, 0);
        }
    }
}

enum class Step { kNext, kPrev, kNextRun, kPrevRun };

// One step and its expected outcome. A code of 0 stands for status 0; any other is compared after
// fra_status().
struct StepCase {
    Step step;
    const char* name;
    const char* result;  // "" when the output stays as it was
    int code;
};

TEST_F(FrameNames, Stepping) {
    // After "##" a single base 36 digit gives the index, so Z is 35 and the next name is written
    // in the decimal form "#00036". That form pads to five digits but may grow, from 99999 to
    // 100000. Numbers inside file names cannot grow, so 999 has no next. A run step works on the
    // character where the run digit stands, whatever it is: in "sample_001.mfrm" that is the "e",
    // which becomes "F".
    const StepCase cases[] = {
        {Step::kNext, "sample_1_009.mfrm", "sample_1_010.mfrm", 0},
        {Step::kNext, "C:/data/sample_1_009.mfrm", "C:/data/sample_1_010.mfrm", 0},
        {Step::kNext, "sample_1_999.mfrm", "", kFraNoNextName},
        {Step::kPrev, "sample_1_010.mfrm", "sample_1_009.mfrm", 0},
        {Step::kPrev, "sample_1_000.mfrm", "", kFraNoPrevName},
        {Step::kNext, "sample1.009", "sample1.010", 0},
        {Step::kNext, "/data/sample1.999", "", kFraNoNextName},
        {Step::kPrev, "sample1.100", "sample1.099", 0},
        {Step::kNext, "frames##Z", "frames#00036", 0},
        {Step::kNext, "frames##z", "frames#00036", 0},
        {Step::kNext, "frames#00007", "frames#00008", 0},
        {Step::kNext, "frames#99999", "frames#100000", 0},
        {Step::kPrev, "frames#00010", "frames#00009", 0},
        {Step::kPrev, "frames#00000", "frames#00000", kFraNoPrevName},
        {Step::kNext, "frames#x", "", kFraIndexBadEntry},
        {Step::kNext, "frames#99999999999", "", kFraIndexBadEntry},
        {Step::kNextRun, "sample_9_005.mfrm", "sample_A_005.mfrm", 0},
        {Step::kNextRun, "sample_z_005.mfrm", "", kFraNoNextRunName},
        {Step::kNextRun, "sample_Z_005.mfrm", "", kFraNoNextRunName},
        {Step::kPrevRun, "sample_A_005.mfrm", "sample_9_005.mfrm", 0},
        {Step::kPrevRun, "sample_0_005.mfrm", "", kFraNoPrevRunName},
        {Step::kNextRun, "/my_dir/s_3_001.mfrm", "/my_dir/s_4_001.mfrm", 0},
        {Step::kNextRun, "/my_dir/sample_001.mfrm", "/my_dir/samplF_001.mfrm", 0},
        {Step::kNextRun, "sample9.005", "sampleA.005", 0},
        {Step::kPrevRun, "/a.b/sample", "", kFraNoPrevRunName},  // no extension
        {Step::kNextRun, "frames#00001", "", kFraNoNextRunName},
        {Step::kPrevRun, "frames##1", "", kFraNoPrevRunName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker tells a step that wrote nothing from one that did. Stepping back from
        // "frames#00000" is the failing case that still writes, returning the name it was given.
        FixedText<80> out("#untouched#");
        StatusCode st = -1;
        switch (c.step) {
            case Step::kNext: FRA_NEXT_NAME(c.name, out.span(), st); break;
            case Step::kPrev: FRA_PREV_NAME(c.name, out.span(), st); break;
            case Step::kNextRun: FRA_NEXT_RUN_NAME(c.name, out.span(), st); break;
            case Step::kPrevRun: FRA_PREV_RUN_NAME(c.name, out.span(), st); break;
        }
        EXPECT_EQ(st, c.code == 0 ? 0 : fra_status(c.code));
        EXPECT_EQ(out.str(), *c.result ? c.result : "#untouched#");
    }
}

TEST_F(FrameNames, SteppingInBase36) {
    // Runs have two decimal digits here and frames three in base 36. 0ZZ is 35 * 36 + 35 = 1295,
    // so the next is 1296, written 100.
    FRA_SET_NAME_RULES(8, 2, 10, 3, 36);
    FixedText<80> out;
    StatusCode st = -1;
    FRA_NEXT_NAME("sample_01_009.mfrm", out.span(), st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(out.str(), "sample_01_00A.mfrm");
    FRA_NEXT_NAME("sample_01_0zz.mfrm", out.span(), st);
    EXPECT_EQ(out.str(), "sample_01_100.mfrm");
    FRA_PREV_NAME("sample_01_100.mfrm", out.span(), st);
    EXPECT_EQ(out.str(), "sample_01_0ZZ.mfrm");
    // Two run digits in base 10.
    FRA_NEXT_RUN_NAME("sample_09_005.mfrm", out.span(), st);
    EXPECT_EQ(out.str(), "sample_10_005.mfrm");
    // Two decimal digits end at 99; the run neither wraps to 00 nor takes a third digit.
    FRA_NEXT_RUN_NAME("sample_99_005.mfrm", out.span(), st);
    EXPECT_EQ(st, fra_status(kFraNoNextRunName));
}

// ---- The frame index file ------------------------------------------------------------------

class FrameIndex : public ::testing::Test {
protected:
    void SetUp() override {
        frame_index_file_reset();
        // The process id and the test name keep runs at the same time apart. A directory left over
        // under the same name is removed before use.
        dir_ = std::filesystem::temp_directory_path() /
               ("drav_fin_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        frame_index_file_reset();
        std::filesystem::remove_all(dir_);
    }

    void write(const std::string& file, const std::string& contents) {
        std::ofstream(dir_ / file, std::ios::binary) << contents;
    }
    std::string dir_spec() const { return dir_.string() + "/"; }

    void open(const std::string& name) {
        StatusCode st = -1;
        int unit = FRA_OPEN_INDEX(name, "", st);
        ASSERT_EQ(st, 0);
        ASSERT_GT(unit, 0);
    }

    // entry n: the name, or "" on failure; status and returned number out.
    std::string entry(int n, StatusCode& st, int& number) {
        // The name is passed on only with status 0, so an empty result in these tests means the
        // entry was refused or not found.
        FixedText<80> name("#");
        number = FRA_INDEX_ENTRY(n, name.span(), st);
        return st == 0 ? name.str() : "";
    }

    std::filesystem::path dir_;
};

TEST_F(FrameIndex, EntriesByPosition) {
    // The number and name may be parted by blanks, tabs or both. Blanks and a carriage return at
    // the end are dropped, but a blank inside a name stays, as in "c name.001". The leading number
    // is handed back as it stands and plays no part in finding the entry.
    write("frame.fin",
          "10 /frames/a_1_001.mfrm\n"
          "11\tb_1_002.mfrm\r\n"
          "12 \t  c name.001  \n"
          "-3 d_1_004.mfrm\n"
          "\n"
          "14 e_1_005.mfrm\n");
    open(dir_spec());  // a directory alone names frame.fin in it

    struct Case {
        int n;
        const char* name;
        int number;
        int code;
        int position_after;
    };
    // Entries are counted from 0 by line, and the position afterwards is that of the line
    // following the one read. The order of cases matters, since each starts where the last one
    // stopped: entry 1 asked for at position 3 means going back. Reaching the end sets the
    // position to 0, while a negative entry is refused without moving it from 3.
    const Case cases[] = {
        {0, "/frames/a_1_001.mfrm", 10, 0, 1},
        {2, "c name.001", 12, 0, 3},   // skips forward
        {1, "b_1_002.mfrm", 11, 0, 2}, // steps back
        {1, "b_1_002.mfrm", 11, 0, 2},
        {3, "d_1_004.mfrm", -3, 0, 4},
        {0, "/frames/a_1_001.mfrm", 10, 0, 1},
        {4, "", -1, kFraIndexEof, 0},  // the blank line ends the index
        {5, "", -1, kFraIndexEof, 0},  // for every later entry too
        {2, "c name.001", 12, 0, 3},
        {-1, "", -1, kFraIndexBadEntry, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        StatusCode st = -1;
        int number = 0;
        EXPECT_EQ(entry(c.n, st, number), c.name);
        EXPECT_EQ(st, c.code == 0 ? 0 : fra_status(c.code));
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(frame_index_file().position, c.position_after);
    }
}

TEST_F(FrameIndex, EndOfFileWithoutBlankLine) {
    // The last line has no newline and must still be read as an entry.
    write("frame.fin", "0 a.001\n1 b.001");
    open(dir_spec());
    StatusCode st = -1;
    int number = 0;
    EXPECT_EQ(entry(1, st, number), "b.001");
    EXPECT_EQ(entry(2, st, number), "");
    EXPECT_EQ(st, fra_status(kFraIndexEof));
    EXPECT_EQ(frame_index_file().position, 0);
    // Running off the end does not close the index; reading can start again from the first entry.
    EXPECT_EQ(entry(0, st, number), "a.001");
}

TEST_F(FrameIndex, LinesThatAreNoEntries) {
    // The first five lines lack a number, lack a name, have only blanks for a name, start with a
    // blank, or hold a number too large for 32 bits. The next two have names of 81 and 300
    // characters for a field of 80. Each bad line still takes up a position, so the good one is
    // entry 7.
    write("list.fin",
          "x1 a.001\n"
          "5\n"
          "6   \n"
          " 7 leading.001\n"
          "99999999999 big.001\n" +
          std::string("8 ") + std::string(81, 'n') + "\n" +  // longer than the caller's field
          "9 " + std::string(300, 'n') + "\n" +
          "10 ok.001\n");
    open(dir_.string() + "/list");  // "frame.fin" supplies the extension only
    for (int n = 0; n < 7; ++n) {
        StatusCode st = -1;
        int number = 0;
        EXPECT_EQ(entry(n, st, number), "") << n;
        // A name that does not fit is refused with the limit, never cut.
        EXPECT_EQ(st, fra_status(n < 5 ? kFraIndexBadEntry : kFraNameTooLong)) << n;
        EXPECT_EQ(number, -1);
    }
    StatusCode st = -1;
    int number = 0;
    EXPECT_EQ(entry(7, st, number), "ok.001");
    EXPECT_EQ(number, 10);
}

TEST_F(FrameIndex, OpenAndClose) {
    StatusCode st = -1;
    int number = 0;
    // Asking for an entry does not open an index by itself.
    EXPECT_EQ(entry(0, st, number), "");
    EXPECT_EQ(st, fra_status(kFraIndexNotOpen));

    int unit = FRA_OPEN_INDEX(dir_spec(), "", st);  // no file there
    EXPECT_EQ(unit, -1);
    EXPECT_NE(st, 0);
    // A failed open must leave the state closed, or the open below would take the file as already
    // open.
    EXPECT_EQ(frame_index_file().unit, -1);

    write("frame.fin", "0 a.001\n1 b.001\n");
    unit = FRA_OPEN_INDEX(dir_spec(), "", st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(entry(1, st, number), "b.001");
    // A second open keeps the file open where it is.
    EXPECT_EQ(FRA_OPEN_INDEX("elsewhere/", "", st), unit);
    EXPECT_EQ(st, 0);
    // Entry 1 was the last one read, so the position is 2, and the second open must not rewind it.
    // Changing to another index takes FRA_CLOSE_INDEX first, because a new name is ignored while
    // one is open.
    EXPECT_EQ(frame_index_file().position, 2);

    FRA_CLOSE_INDEX(st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(frame_index_file().unit, -1);
    EXPECT_EQ(frame_index_file().position, 0);
    EXPECT_EQ(entry(0, st, number), "");
    EXPECT_EQ(st, fra_status(kFraIndexNotOpen));
    FRA_CLOSE_INDEX(st);  // nothing open
    EXPECT_EQ(st, 0);
}

}  // namespace
}  // namespace drav
