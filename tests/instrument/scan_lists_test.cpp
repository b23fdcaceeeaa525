// The SCAN run list and target list: the line validators, the sequential
// readers, the target appender and the configuration records of the lists
// and of the SCAN forms.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "frames/franame.h"
#include "instrument/gc_services.h"
#include "instrument/run_list.h"
#include "instrument/scan_cmd.h"
#include "instrument/target_list.h"
#include "settings/cfgstore.h"
#include "settings/run_modes.h"
#include "sim/sim_instrument.h"
#include "support/iopen.h"
#include "support/test_files.h"

namespace drav {
namespace {

// A field name as the messages give it: as it stands, without padding.
std::string named(std::string_view name) { return std::string(name); }

// The lists, forms and settings under test are globals. Resetting them in the constructor and
// again in the destructor gives each test a fresh start, even after one that stopped at a failed
// ASSERT.
class ScanLists : public ::testing::Test {
protected:
    ScanLists() { reset(); }
    ~ScanLists() override { reset(); }
    static void reset() {
        run_list_reset();
        target_list_reset();
        scan_forms_reset();
        frame_name_settings_reset();
        sim_instrument_reset();
        gc_services_reset();
        run_mode_flags_reset();
        iopen_reset();
    }
    // The goniometer connected, standing at the positions given.
    static void stand_at(std::size_t axis, float value) {
        // Sets one axis and leaves the others alone, so a test can call this several times. In
        // these tests index 4 is X, 5 is Y and 7 is RSW.
        run_mode_flags().no_goniometer = 0;
        sim_instrument().controller_open = true;
        sim_instrument().positions[axis] = value;
    }
    testing::TempDir dir;
};

// One input line and what the validator must make of it. A result of 0 means that out holds the
// normalised line; any other result means that it holds the message.
struct LineCase {
    const char* name;
    std::string line;
    std::int32_t result;
    std::string out;  // the normalised line, or the message
};

TEST_F(ScanLists, RunLineValidator) {
    const std::string ask = ".  Please re-enter.";
    // The result tells the kind of error: -1 an item too long for its column, -2 a wrong number of
    // items, -3 a malformed run or frame number, -4 no number, -5 below and -6 above the range.
    // Times may be given as h:mm:ss, so 1:00:00 is stored as 3600.00 seconds.
    const LineCase cases[] = {
        {"blank", "", 0, ""},
        {"four items", "1 2 10 60", 0, "1    2         10.000      60.00"},
        {"commas and h:mm:ss", "1,2,10,1:00:00", 0, "1    2         10.000    3600.00"},
        {"three items", "1 2 10", -2, named("SCANTIME") + " and rest of line are missing.  Please re-enter."},
        {"five items", "1 2 10 60 7", -2, "Extra items on input line.  Please re-enter."},
        {"letter run in base 10", "A 2 10 60", -3, named("RUN #") + " must be numeric.  Please re-enter."},
        {"not a number", "1 2 x 60", -4, named("START(mm)") + " -- Can't interpret as numeric" + ask},
        {"start below", "1 2 -1 60", -5, named("START(mm)") + " can't be less than      0.00" + ask},
        {"start above", "1 2 250 60", -6, named("START(mm)") + " can't be greater than    200.00" + ask},
        {"time below", "1 2 10 0.01", -5, named("SCANTIME") + " can't be less than      0.05" + ask},
        {"time above", "1 2 10 70000", -6, named("SCANTIME") + " can't be greater than  65535.00" + ask},
        {"run too long for its column", "12345 2 10 60", -1, named("RUN #") + " is too long.  Please re-enter."},
    };
    // The third argument is the base of run numbers. With 10 the run "A" is refused; the next test
    // passes 36 and the same line is accepted.
    FRA_SET_NAME_RULES(8, 1, 10, 3, 10);
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        FixedText<32> out;
        FixedText<256> message;
        // 99 is not a result the cases expect, so a validator that leaves it unset fails the
        // comparison.
        std::int32_t result = 99;
        SCAN_CHECK_RUN_LINE(c.line, out.span(), message.span(), result);
        EXPECT_EQ(result, c.result);
        // The text is chosen by the actual result, so an unexpected refusal also shows its message
        // in the failure output.
        EXPECT_EQ(result == 0 ? out.str() : message.str(), c.out);
    }
}

TEST_F(ScanLists, RunLineBasesModelAndPresentPhi) {
    FixedText<32> out;
    FixedText<256> message;
    std::int32_t result = 99;
    FRA_SET_NAME_RULES(8, 1, 36, 3, 10);
    SCAN_CHECK_RUN_LINE("A 2 10 60", out.span(), message.span(), result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out.str(), "A    2         10.000      60.00");

    // With this model code the start has two decimals, 10.00 instead of 10.000, but the column
    // keeps its width and the time stays in place.
    gonio_settings().model_code = 2;
    SCAN_CHECK_RUN_LINE("1 2 10 1.25", out.span(), message.span(), result);
    EXPECT_EQ(out.str(), "1    2          10.00       1.25");

    // Here "@" as the start stands for the present position of axis index 2, so 12.5 is written as
    // 12.500.
    gonio_settings().model_code = 4;
    stand_at(2, 12.5F);
    SCAN_CHECK_RUN_LINE("1 2 @ 60", out.span(), message.span(), result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out.str(), "1    2         12.500      60.00");
    // A position taken over by "@" is checked against the range just like a typed one: 250 is
    // refused with -6, as in the "start above" case.
    stand_at(2, 250.0F);
    SCAN_CHECK_RUN_LINE("1 2 @ 60", out.span(), message.span(), result);
    EXPECT_EQ(result, -6);
}

TEST_F(ScanLists, TargetLineValidator) {
    const std::string ask = ".  Please re-enter.";
    // No goniometer is connected here, so X is held to the built-in limit of 99.90. A sixth item
    // gives RSW and may be omitted, as the next test shows. "@" is accepted for a position but not
    // for the time.
    const LineCase cases[] = {
        {"six items", "1 2 3 4 60 45", 0, "1    2        3.000   4.000       60.00   45.000"},
        {"tabs and time", "1\t2\t3\t4\t1:00\t-45", 0, "1    2        3.000   4.000       60.00  -45.000"},
        {"three items", "1 2 3", -2, named("Y") + " and rest of line are missing.  Please re-enter."},
        {"seven items", "1 2 3 4 5 6 7", -2, "Extra items on input line.  Please re-enter."},
        {"frame with a dash", "1 a-b 3 4 60", -3, named("FRAME #") + " must be alpha-numeric" + ask},
        {"@ as the time", "1 2 3 4 @ 0", -4, named("SCANTIME") + " -- Can't interpret as numeric" + ask},
        {"X beyond the built-in range", "1 2 150 4 60", -6, named("X") + " can't be greater than     99.90" + ask},
        {"RSW below", "1 2 3 4 60 -400", -5, named("RSW") + " can't be less than   -360.00" + ask},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        FixedText<48> out;
        FixedText<256> message;
        std::int32_t result = 99;
        SCAN_CHECK_TARGET_LINE(c.line, out.span(), message.span(), result);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(result == 0 ? out.str() : message.str(), c.out);
    }
}

TEST_F(ScanLists, TargetLinePresentPositionsAndTravelLimits) {
    FixedText<48> out;
    FixedText<256> message;
    std::int32_t result = 99;
    stand_at(7, 30.0F);  // RSW
    stand_at(4, 7.25F);  // X
    // Two values come from the instrument: "@" takes X from axis 4 as 7.250, and the missing sixth
    // item takes RSW from axis 7 as 30.000.
    SCAN_CHECK_TARGET_LINE("1 2 @ 4 60", out.span(), message.span(), result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out.str(), "1    2        7.250   4.000       60.00   30.000");

    // Connected: X ranges over its travel (0..100 on the simulated stage),
    // RSW over its limits, and a column never overflows.
    SCAN_CHECK_TARGET_LINE("1 2 100 4 60 170", out.span(), message.span(), result);
    EXPECT_EQ(result, 0);
    SCAN_CHECK_TARGET_LINE("1 2 -1 4 60", out.span(), message.span(), result);
    EXPECT_EQ(result, -5);
    EXPECT_EQ(message.str(), named("X") + " can't be less than      0.00.  Please re-enter.");
    // The travel now reaches 50000, yet 20000 is refused with a limit of 10000.00: the upper limit
    // is the smaller of the travel and what the column can show.
    sim_instrument().full_high[4] = 50000.0F;
    SCAN_CHECK_TARGET_LINE("1 2 20000 4 60", out.span(), message.span(), result);
    EXPECT_EQ(result, -6);
    EXPECT_EQ(message.str(), named("X") + " can't be greater than  10000.00.  Please re-enter.");
}

TEST_F(ScanLists, RunsAreCountedOverBlankLines) {
    auto& lines = run_list().lines;
    lines[0].set("1    001       10.000    60.00");
    lines[1].set("2    002       20.000     1.25");
    lines[2].clear();
    lines[3].set("3    003          125     1:00");  // implied decimals; a time is no number
    std::int32_t line = 0;
    FixedText<4> run;
    FixedText<40> number;
    float start = -1.0F;
    float seconds = -1.0F;
    ASSERT_EQ(SCAN_FIND_RUN_LINE(3), 0);
    // The time 1:00 makes the call fail, but the line number, run, frame number and start are
    // still delivered. 125 without a decimal point is read with three implied decimals, giving
    // 0.125.
    EXPECT_NE(SCAN_PARSE_RUN_LINE(line, run.span(), number.span(), start, seconds), 0);
    EXPECT_EQ(line, 4);
    EXPECT_EQ(run.str(), "3");
    EXPECT_EQ(number.str(), "003");
    EXPECT_FLOAT_EQ(start, 0.125F);
    // Each call moves on from the line read last. Only blank lines follow, and -1 reports the end
    // of the list.
    EXPECT_EQ(SCAN_PARSE_RUN_LINE(line, run.span(), number.span(), start, seconds), -1);

    ASSERT_EQ(SCAN_FIND_RUN_LINE(2), 0);
    EXPECT_EQ(SCAN_PARSE_RUN_LINE(line, run.span(), number.span(), start, seconds), 0);
    EXPECT_EQ(line, 2);
    EXPECT_FLOAT_EQ(start, 20.0F);
    EXPECT_FLOAT_EQ(seconds, 1.25F);
    // There are just three filled lines, so run 4 is not found. The search has gone through all 51
    // lines and leaves the read position at the end.
    EXPECT_EQ(SCAN_FIND_RUN_LINE(4), -1);
    EXPECT_EQ(run_list().read_position, 51);
}

TEST_F(ScanLists, TargetsAreFoundParsedAppendedAndCounted) {
    FRA_SET_NAME_RULES(8, 1, 10, 3, 10);
    stand_at(7, 12.5F);
    for (std::size_t i = 1; i < 6; ++i) target_list().lines[i].set("x");
    std::int32_t run = -1;
    // The new target goes behind the last filled line, 6, and receives its line number 7 as the
    // run. No RSW is passed in; the 12.500 in the line is the present position of axis 7.
    ASSERT_EQ(SCAN_APPEND_TARGET(run, "  12 ", 1.5F, -2.25F, 90.0F), 0);
    EXPECT_EQ(run, 7);
    EXPECT_EQ(target_list().lines[6].str(), "7        12   1.500  -2.250       90.00   12.500");
    // The count is the number of the last filled line, not of the filled lines: six lines hold
    // text, but the result is 7.
    EXPECT_EQ(SCAN_COUNT_TARGETS(), 7);

    std::int32_t line = 0;
    FixedText<4> run_text;
    FixedText<40> number;
    AxisVector positions{};
    float seconds = 0.0F;
    ASSERT_EQ(SCAN_FIND_TARGET_LINE(7), 0);
    ASSERT_EQ(SCAN_PARSE_TARGET_LINE(line, run_text.span(), number.span(), positions, seconds), 0);
    EXPECT_EQ(line, 7);
    EXPECT_EQ(number.str(), "12");
    EXPECT_FLOAT_EQ(positions[4], 1.5F);
    EXPECT_FLOAT_EQ(positions[5], -2.25F);
    EXPECT_FLOAT_EQ(positions[7], 12.5F);
    EXPECT_FLOAT_EQ(seconds, 90.0F);
    EXPECT_EQ(SCAN_PARSE_TARGET_LINE(line, run_text.span(), number.span(), positions, seconds), -1);

    ASSERT_EQ(SCAN_CLEAR_TARGETS(), 0);
    EXPECT_EQ(SCAN_COUNT_TARGETS(), 0);
    // 512 is the capacity of the list, so this loop fills it to the last line and each append
    // still succeeds.
    for (int i = 0; i < 512; ++i) {
        std::int32_t r = 0;
        ASSERT_EQ(SCAN_APPEND_TARGET(r, "1", 0.0F, 0.0F, 1.0F), 0);
    }
    EXPECT_EQ(target_list().lines[511].view().substr(0, 4), "512 ");
    // This is a copy, not a reference. It proves that an append refused with kTargetListFull
    // leaves every line as it was.
    const auto before = target_list().lines;
    std::int32_t r = 0;
    EXPECT_EQ(SCAN_APPEND_TARGET(r, "1", 0.0F, 0.0F, 1.0F), kTargetListFull);
    EXPECT_EQ(target_list().lines, before);
}

TEST_F(ScanLists, TargetsFileOfThreeLinesBlanksTheRest) {
    // SCAN_READ_TARGETS_FILE takes no path and finds targets.txt in the current directory, so the
    // test has to move there first.
    const testing::CwdGuard cwd(dir.path());
    // Old text in ten lines shows that the seven lines beyond the three in the file are blanked
    // and not kept.
    for (std::size_t i = 0; i < 10; ++i) target_list().lines[i].set("old " + std::to_string(i));
    dir.write("targets.txt", "a\nb\nc\n");
    ASSERT_EQ(SCAN_READ_TARGETS_FILE(), 0);
    EXPECT_EQ(target_list().lines[2].str(), "c");
    EXPECT_EQ(target_list().lines[3].str(), "");
    EXPECT_EQ(target_list().lines[9].str(), "");
}

// ---- Records --------------------------------------------------------------------------

class ScanRecords : public ScanLists {
protected:
    // A configuration file of one record of these texts (width each).
    void write_record(const std::vector<std::string>& texts, std::size_t width = 80) {
        StatusCode status = 0;
        CFG_OPEN(file, "", "NEW", status);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(status, 0);
        std::string flat;
        for (const std::string& t : texts) {
            std::string s = t;
            // Each text is padded with blanks, or cut, to exactly width characters, because the
            // record is one flat string in which a text is found by its position. Fourteen texts
            // of 80 give 1120 characters.
            s.resize(width, ' ');
            flat += s;
        }
        CFG_WRITE_RECORD(static_cast<std::int32_t>(texts.size()), flat, width, status);
        ASSERT_EQ(status, 0);
        CFG_CLOSE(status);
    }
    StatusCode load(StatusCode (*loader)()) {
        StatusCode status = 0;
        CFG_OPEN(file, "", "OLD", status);
        EXPECT_EQ(status, 0);
        // The loader reads from the configuration file opened just before, so it must run between
        // open and close. Its result has its own variable because CFG_CLOSE writes to status.
        const StatusCode result = loader();
        CFG_CLOSE(status);
        return result;
    }
    std::string file = dir / "scan._sc";
};

// Each text names its own place in the record, so a form field that shows "s8" was filled from the
// eighth text.
std::vector<std::string> numbered(int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; ++i) v.push_back("s" + std::to_string(i));
    return v;
}

TEST_F(ScanRecords, SingleRunLayouts) {
    struct Case {
        int count;
        StatusCode status;
        // Expected field values (1-based field, text).
        std::vector<std::pair<int, std::string>> fields;
    };
    // The number of texts selects the layout. With 20 they map one to one. With 18, fields 8 and 9
    // are absent and take "0.0" and blank, so s8 moves to field 10 and s18 to 20. With 14, s1 goes
    // to field 2 and the last text to field 6; with 13 that last text is missing and field 6
    // becomes "0.0". With 12 nothing fits, and the defaults stand.
    const Case cases[] = {
        {20, 0, {{1, "s1"}, {8, "s8"}, {9, "s9"}, {20, "s20"}}},
        {18, 0, {{7, "s7"}, {8, "0.0"}, {9, ""}, {10, "s8"}, {20, "s18"}}},
        {14, 0, {{2, "s1"}, {5, "s4"}, {6, "s14"}, {8, "0.0"}, {9, ""}, {10, "s5"}, {11, "s6"},
                 {12, "s7"}, {14, "s8"}, {16, "s10"}, {19, "s12"}, {20, "s13"}}},
        {13, 0, {{6, "0.0"}, {10, "s5"}, {20, "s13"}, {8, "0.0"}}},
        {12, kCfgParamMismatch, {{2, "1"}, {10, "DRAV frame"}, {14, "NEWFRAM"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Without this reset, fields that a layout does not supply could still hold texts from the
        // previous case.
        scan_forms_reset();
        write_record(numbered(c.count));
        EXPECT_EQ(load(SCAN_SINGLERUN_LOAD_DEFAULTS), c.status);
        for (const auto& [field, text] : c.fields)
            EXPECT_EQ(scan_forms().single.values[static_cast<std::size_t>(field - 1)].str(), text)
                << "field " << field;
    }
}

TEST_F(ScanRecords, MultiRunLayoutsAndRoundTrip) {
    write_record(numbered(10));
    EXPECT_EQ(load(SCAN_MULTIRUN_LOAD_DEFAULTS), 0);
    EXPECT_EQ(scan_forms().multi.values[9].str(), "s10");
    // Ten texts are one short of the full form, so the eleventh field gets "0.0" and the load
    // still succeeds.
    EXPECT_EQ(scan_forms().multi.values[10].str(), "0.0");

    // Only the text is set here. After the reset and the reload, the matching number must be 12.5
    // as well, which shows that loading derives it from the text.
    scan_forms().multi.values[10].set("12.5");
    StatusCode status = 0;
    CFG_OPEN(file, "", "NEW", status);
    ASSERT_EQ(SCAN_MULTIRUN_SAVE_DEFAULTS(), 0);
    CFG_CLOSE(status);
    scan_forms_reset();
    EXPECT_EQ(load(SCAN_MULTIRUN_LOAD_DEFAULTS), 0);
    EXPECT_EQ(scan_forms().multi.values[10].str(), "12.5");
    EXPECT_FLOAT_EQ(scan_forms().multi.numbers[10], 12.5F);
}

TEST_F(ScanRecords, VeldronyLayouts) {
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        StatusCode status;
        std::vector<std::pair<int, std::string>> fields;  // 1-based field, text
    };
    std::vector<std::string> current = numbered(16);
    current[14] = "12.5";  // a non-zero RSW angle stays
    // Fourteen texts count as the older layout only if the first is blank. Text 10 then goes to
    // field 1, texts 1 to 9 move up to fields 2 to 10, texts 11 to 14 stay in place, and fields 15
    // and 16 get "0.000" and "N". If the first is not blank, the load returns 0 but the form shows
    // its defaults.
    std::vector<std::string> older = numbered(14);
    older[0] = "";
    std::vector<std::string> older_named = numbered(14);  // not the older layout
    const Case cases[] = {
        {"16 texts", current, 0, {{1, "s1"}, {2, "s2"}, {14, "s14"}, {15, "12.5"}, {16, "s16"}}},
        {"14 texts, first blank", older, 0,
         {{1, "s10"}, {2, ""}, {3, "s2"}, {9, "s8"}, {10, "s9"}, {11, "s11"}, {14, "s14"},
          {15, "0.000"}, {16, "N"}}},
        {"14 texts, first not blank", older_named, 0,
         {{1, "veld"}, {3, "1.0"}, {11, "background frame"}, {15, "0.000"}}},
        {"12 texts", numbered(12), kCfgParamMismatch, {{1, "veld"}, {15, "0.000"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scan_forms_reset();
        // A leftover angle of 7.0 must not survive a load: the record replaces it, or it becomes
        // "0.000", even when the record is refused.
        scan_forms().veldrony.values[14].set("7.0");
        write_record(c.texts);
        EXPECT_EQ(load(SCAN_VELDRONY_LOAD_DEFAULTS), c.status);
        for (const auto& [field, text] : c.fields)
            EXPECT_EQ(scan_forms().veldrony.values[static_cast<std::size_t>(field - 1)].str(), text)
                << "field " << field;
    }
    // Checks the number beside the text after the last case, the refused record of 12 texts: it is
    // zeroed too.
    EXPECT_FLOAT_EQ(scan_forms().veldrony.numbers[14], 0.0F);
}

TEST_F(ScanRecords, MultiTargetsRoundTripAndNoOlderLayout) {
    StatusCode status = 0;
    SCAN_MULTITARGETS_SET_JOBNAME("proj7");
    SCAN_MULTITARGETS_SET_TITLE(std::string(90, 't'));  // cut to 80
    scan_forms().targets.values[8].set("40");
    CFG_OPEN(file, "", "NEW", status);
    ASSERT_EQ(SCAN_MULTITARGETS_SAVE_DEFAULTS(), 0);
    CFG_CLOSE(status);
    // Clears the form, so that the values checked below can only have come from the file.
    scan_forms_reset();
    EXPECT_EQ(load(SCAN_MULTITARGETS_LOAD_DEFAULTS), 0);
    EXPECT_EQ(scan_forms().targets.values[0].str(), "proj7");
    EXPECT_EQ(scan_forms().targets.values[1].str(), std::string(80, 't'));
    EXPECT_FLOAT_EQ(scan_forms().targets.numbers[8], 40.0F);

    // This form has no older layout, so 14 texts are refused, and the job name loaded before stays
    // in the form.
    write_record(numbered(14));
    EXPECT_EQ(load(SCAN_MULTITARGETS_LOAD_DEFAULTS), kCfgParamMismatch);
    EXPECT_EQ(scan_forms().targets.values[0].str(), "proj7");
}

TEST_F(ScanRecords, RunListOf51And32Lines) {
    // Filling only the last of the 51 lines shows that saving does not stop at the first blank
    // line.
    run_list().lines[50].set("9    009       50.000     1.00");
    StatusCode status = 0;
    CFG_OPEN(file, "", "NEW", status);
    ASSERT_EQ(SCAN_EDITRUNS_SAVE_LIST(), 0);
    CFG_CLOSE(status);
    run_list_reset();
    EXPECT_EQ(load(SCAN_EDITRUNS_LOAD_LIST), 0);
    EXPECT_EQ(run_list().lines[50].str(), "9    009       50.000     1.00");

    std::vector<std::string> older(32, "");
    older[0] = "1    001       10.000     1.00";
    older[31] = "2    002       20.000     1.00";
    // The older list has 32 lines of 32 characters, so the width is given instead of the default
    // 80.
    write_record(older, 32);
    EXPECT_EQ(load(SCAN_EDITRUNS_LOAD_LIST), 0);
    EXPECT_EQ(run_list().lines[31].str(), "2    002       20.000     1.00");
    EXPECT_EQ(run_list().lines[50].str(), "");
}

}  // namespace
}  // namespace drav
