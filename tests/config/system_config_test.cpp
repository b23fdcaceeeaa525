// SystemConfig and the CONFIGURE form values: the two records and their older
// layouts, applying, the calibration directory, the generator check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "settings/cfgstore.h"
#include "config/configure_apply.h"
#include "configure_fixture.h"
#include "frames/franame.h"

namespace drav {
namespace {

using testing::ConfigureTest;
using testing::record_count;
using testing::record_text;

using Texts = std::vector<std::string>;

// The built-in texts of fields first..last.
Texts builtin(int first, int last) {
    // Field numbers count from 1 but the array counts from 0, so field k sits at index k - 1. Both
    // ends are included: builtin(46, 54) gives nine texts.
    Texts texts;
    for (int k = first; k <= last; ++k)
        texts.emplace_back(configure_fields()[static_cast<std::size_t>(k - 1)].builtin);
    return texts;
}

// The 35 texts of the oldest layout, each naming its old position, with
// values that apply cleanly.
Texts old_single_record(const std::string& text24) {
    // Indexes here are one less than the old position, so t[3] is old text 4. The arrows give the
    // present field that receives the text; a line without an arrow has no present field.
    Texts t(35);
    t[0] = ")";            // 1 -> 1
    t[1] = ")";            // 2 -> 3
    t[2] = "dropped";      // 3
    t[3] = "33.3";         // 4 -> 45
    t[4] = "Y";            // 5 -> 16
    t[5] = "MO";           // 6 -> 23
    t[6] = "0.71073";      // 7 -> 24
    t[7] = "0.70930";      // 8 -> 25
    t[8] = "0.71359";      // 9 -> 26
    t[9] = "50";           // 10 -> 31
    t[10] = "30";          // 11 -> 32
    t[11] = "Graphite";    // 12 -> 39
    t[12] = "20";          // 13 -> 9
    t[13] = "2";           // 14 -> 10
    t[14] = "10";          // 15 -> 11
    t[15] = "4";           // 16 -> 12
    t[16] = "36";          // 17 -> 13
    t[17] = "255.5";       // 18 -> 19
    t[18] = "256.5";       // 19 -> 20
    t[19] = "1.0";         // 20 -> 41
    t[20] = "2.0";         // 21 -> 42
    t[21] = "3.0";         // 22 -> 43
    t[22] = "4.0";         // 23 -> 44
    // This one text has two effects: it is copied unchanged into field 6, and read as yes or no it
    // also picks the frame size in field 21.
    t[23] = text24;        // 24 -> 6, and the frame size
    t[24] = "5";           // 25 -> 7
    t[25] = "dropped too"; // 26
    t[26] = "old.lut";     // 27 -> 46
    // Old texts 28 to 35 become the nine-digit texts 000000001 to 000000008: i = 27 gives 1 and i
    // = 34 gives 8. They land in fields 47 to 54, so a shift by one position shows up as a wrong
    // digit.
    for (int i = 27; i < 35; ++i) t[static_cast<std::size_t>(i)] = "00000000" + std::to_string(i - 26);
    return t;
}

// Adds the file round trip to the base fixture. A test writes records with write_file, loads them
// with load, then compares the form texts, the number slots and system_config(). The length of
// each Texts vector becomes the record's text count, which is how a test selects the 45, 43 or 35
// text layout.
class ConfigureValuesTest : public ConfigureTest {
protected:
    // A configuration file of the given records.
    void write_file(const std::vector<Texts>& records) {
        // Starts at a value that is not success, so a call that leaves status untouched fails the
        // check below.
        StatusCode status = -99;
        CFG_OPEN(spec("cfg._sc"), " ", "NEW", status);
        // ASSERT_EQ leaves only this helper, not the calling test, so after a failed write the
        // test still runs on and may report further errors.
        ASSERT_EQ(status, 0);
        for (const Texts& texts : records) {
            // The record takes fixed 80-character texts. The count passed on is the vector's own
            // size, so records of a wrong length can be written on purpose.
            std::vector<FixedText<80>> fields(texts.begin(), texts.end());
            CFG_WRITE_RECORD(static_cast<std::int32_t>(fields.size()),
                             std::span<const FixedText<80>>(fields), status);
            ASSERT_EQ(status, 0);
        }
        CFG_CLOSE(status);
        ASSERT_EQ(status, 0);
    }

    // Load the CONFIGURE records from the file; next_record receives the
    // first text of the record after them (read as a 3-text record).
    StatusCode load(std::string* next_record = nullptr) {
        StatusCode status = -99;
        CFG_OPEN(spec("cfg._sc"), " ", "OLD", status);
        // EXPECT_EQ rather than ASSERT_EQ, because the ASSERT macros return without a value and
        // cannot be used in a function that returns a status.
        EXPECT_EQ(status, 0);
        // The loader takes no file argument: it reads from the configuration file opened just
        // before, which therefore has to stay open until the call returns.
        const StatusCode result = CONFIGURE_LOAD_DEFAULTS();
        // Reading one more record shows where the loader stopped. If it took one record too many
        // or too few, the text found here is not the one the test put after them.
        if (next_record != nullptr) {
            std::array<FixedText<80>, 3> next;
            std::array<float, 3> numbers{};
            // A read that fails puts its status into next_record, so a comparison with "after"
            // fails and prints the reason.
            CFG_READ_RECORD(3, std::span<FixedText<80>>(next), numbers, status);
            *next_record = status == 0 ? next[0].str() : "status " + std::to_string(status);
        }
        CFG_CLOSE(status);
        return result;
    }

    // Every text and number slot of the form (slots compared by their bits).
    static std::vector<std::string> snapshot() {
        std::vector<std::string> all;
        const ConfigureForm& form = configure_form();
        for (int k = 1; k <= kConfigureFields; ++k) {
            // Compared as floats, a NaN would differ from itself and -0.0 would equal 0.0. The raw
            // bits avoid both, which matters because colours also live in these slots.
            std::uint32_t bits = 0;
            const float n = form.number(k);
            std::memcpy(&bits, &n, sizeof bits);
            all.push_back(form.text(k).str() + " | " + std::to_string(bits));
        }
        return all;
    }
};

// ---- Loading ------------------------------------------------------------------------

TEST_F(ConfigureValuesTest, TheTwoRecordsLoadIntoAllFiftyFourFieldsAndApply) {
    // The present layout is 45 texts for fields 1 to 45, followed by nine texts for fields 46 to
    // 54. Vector index 44 is therefore field 45.
    Texts first = builtin(1, 45);
    first[44] = "50.5";   // distance
    first[8] = "20";      // characters of the base name
    Texts second = builtin(46, 54);
    // Index 1 of the second record is field 47. Its nine digits are read as one decimal number, so
    // 000000010 arrives as colour 10.
    second[1] = "000000010";
    // The closing record has exactly three texts because load reads it back as a 3-text record.
    write_file({first, second, {"after", "", ""}});

    std::string next;
    EXPECT_EQ(load(&next), 0);
    EXPECT_EQ(next, "after");
    EXPECT_EQ(text(45), "50.5");
    EXPECT_EQ(text(47), "000000010");
    EXPECT_FLOAT_EQ(system_config().distance_cm, 50.5F);
    EXPECT_EQ(system_config().winbg_colour, 10);
    EXPECT_EQ(frame_name_settings().namechars, 20);
}

TEST_F(ConfigureValuesTest, AFirstRecordOfFortyThreeTextsGetsTheNewIdleAndWorkingHoursFields) {
    // 35 leading texts plus the eight below make 43, which is the present first record without
    // fields 36 and 37.
    Texts first = builtin(1, 35);  // the present fields 1-35
    for (const char* t : {"Optics", "Mono X", "Gonio", "1.000", "2.000", "3.000", "4.000", "50.5"})
        first.emplace_back(t);     // the present fields 38-45
    Texts second = builtin(46, 54);
    second[0] = "second.lut";
    // Values put in beforehand that differ from the defaults: if the loader merely skipped the two
    // absent fields, 99 and Y would still be there afterwards.
    set_text(36, "99");
    set_text(37, "Y");
    write_file({first, second, {"after", "", ""}});

    std::string next;
    EXPECT_EQ(load(&next), 0);
    EXPECT_EQ(next, "after");
    EXPECT_EQ(text(36), "30");
    EXPECT_EQ(text(37), "N");
    // The eight texts stand at positions 36 to 43 in the file and must move up by two, so field 38
    // is compared with moved[0] and field 45 with moved[7].
    const Texts moved = {"Optics", "Mono X", "Gonio", "1.000", "2.000", "3.000", "4.000", "50.5"};
    for (int k = 38; k <= 45; ++k) EXPECT_EQ(text(k), moved[static_cast<std::size_t>(k - 38)]) << k;
    EXPECT_EQ(text(46), "second.lut");
    // Field 36 counts minutes, so its default of 30 gives 30 * 60 = 1800 seconds. The default N in
    // field 37 means that working hours are excluded.
    EXPECT_EQ(system_config().idle_seconds, 1800);
    EXPECT_TRUE(system_config().exclude_working_hours);
    EXPECT_EQ(system_config().monochromator.str(), "Mono X");
    EXPECT_FLOAT_EQ(system_config().distance_cm, 50.5F);
}

TEST_F(ConfigureValuesTest, ARecordOfThirtyFiveTextsLoadsThroughTheMapping) {
    set_text(17, "77");  // no old source: keeps its value
    write_file({old_single_record("Y"), {"after", "", ""}});

    std::string next;
    EXPECT_EQ(load(&next), 0);
    EXPECT_EQ(next, "after");  // the records after it are read in their places
    EXPECT_EQ(text(45), "33.3");
    EXPECT_EQ(text(16), "Y");
    EXPECT_EQ(text(23), "MO");
    EXPECT_EQ(text(39), "Graphite");
    EXPECT_EQ(text(9), "20");
    EXPECT_EQ(text(42), "2.0");
    EXPECT_EQ(text(6), "Y");
    EXPECT_EQ(text(7), "5");
    EXPECT_EQ(text(46), "old.lut");
    EXPECT_EQ(text(47), "000000001");
    EXPECT_EQ(text(54), "000000008");
    // Field 27 is no number after this load, and beta accordingly comes out as 0.0 below.
    EXPECT_EQ(text(27), "n/a");
    // Old text 24 is "Y" here, which selects 1024.
    EXPECT_EQ(text(21), "1024");
    EXPECT_EQ(text(17), "77");
    // This layout fills field 36 with "30.0", whereas the 43-text layout fills it with "30"; the
    // two paths differ in text but not in value.
    EXPECT_EQ(text(36), "30.0");

    const SystemConfig& cfg = system_config();
    EXPECT_FLOAT_EQ(cfg.distance_cm, 33.3F);
    EXPECT_EQ(cfg.target.str(), "MO");
    EXPECT_FLOAT_EQ(cfg.beta, 0.0F);
    EXPECT_EQ(cfg.frame_size, 1024);
    // Field 20 counts from the opposite edge of the frame to beam_y. With 1024 rows the last one
    // is 1023, so the old text 256.5 gives 766.5.
    EXPECT_FLOAT_EQ(cfg.beam_y, 1023.0F - 256.5F);
    // Field 54 supplies this colour, and it came from the last of the 35 old texts, so the end of
    // the mapping is covered too.
    EXPECT_EQ(cfg.match1_colour, 8);
    EXPECT_FLOAT_EQ(cfg.preferred_kv, 50.0F);
}

TEST_F(ConfigureValuesTest, OldTextTwentyFourDecidesTheFrameSize) {
    // The text is treated as a yes/no answer in either letter case, not as a size: even "1024"
    // counts as no and gives 512, as does an empty text.
    const struct {
        const char* text24;
        int frame_size;
    } cases[] = {{"Y", 1024}, {"yes", 1024}, {"N", 512}, {"1024", 512}, {"", 512}};
    for (const auto& c : cases) {
        // Puts the built-in texts back, so that a size left in field 21 by the previous row cannot
        // make this one pass.
        configure_form_reset();
        write_file({old_single_record(c.text24)});
        EXPECT_EQ(load(), 0) << c.text24;
        EXPECT_EQ(text(21), std::to_string(c.frame_size)) << c.text24;
        EXPECT_EQ(text(6), c.text24);
        EXPECT_EQ(system_config().frame_size, c.frame_size) << c.text24;
    }
}

TEST_F(ConfigureValuesTest, ARecordThatCannotBeReadLoadsNothingAndTheValuesStillApply) {
    Texts first = builtin(1, 45);
    // Fields 9 and 45 differ from what the form holds, so a loader that copied the first record
    // before finding the second unusable would be caught by the snapshot.
    first[8] = "12";
    first[44] = "99";
    // Three ways to fail: a second record of eight texts instead of nine, a first record whose 40
    // texts match none of the layouts of 45, 43 or 35, and a file that ends after the first
    // record.
    const struct {
        const char* what;
        std::vector<Texts> records;
    } cases[] = {
        {"damaged second record", {first, Texts(8, "short")}},
        {"first record of 40 texts", {Texts(40, "x"), builtin(46, 54)}},
        {"first record only", {first}},
    };
    for (const auto& c : cases) {
        configure_form_reset();
        set_text(45, "70");
        // Applied before the snapshot because applying fills the number slots and may fill in
        // names. Otherwise the apply inside the failed load would itself change the form and the
        // comparison would fail.
        ASSERT_EQ(CONFIGURE_APPLY(), 0);
        const auto before = snapshot();
        // Spoils the applied distance. Finding 70 again after the load shows that the form was
        // applied despite the failure, and that the 99 in the file was not used.
        system_config().distance_cm = 1.0F;

        write_file(c.records);
        const StatusCode status = load();
        EXPECT_NE(status, 0) << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
        EXPECT_FLOAT_EQ(system_config().distance_cm, 70.0F) << c.what;  // applied
    }
    // Only the wrong text count has its exact status checked; the loop above asks just for a
    // nonzero one.
    write_file({first, Texts(8, "short")});
    EXPECT_EQ(load(), kCfgParamMismatch);
}

TEST_F(ConfigureValuesTest, AColourTableThatCannotBeReadIsReportedAndTheFileCountsAsRead) {
    Texts first = builtin(1, 45);
    first[44] = "50.5";
    Texts second = builtin(46, 54);
    second[0] = "gone.lut";
    write_file({first, second});
    // Makes the colour table read fail while both records remain readable. The load then still
    // returns 0 and reports the failure in a message box, and the name stays in the configuration.
    display_service_calls().read_lut_status = kNotAvailableYet;
    // The expected box is announced before the call that shows it, with a piece of text its
    // message must contain.
    host.expect_message_box(MessageBoxType::warning, kDlgOk, "gone.lut");
    EXPECT_EQ(load(), 0);
    ASSERT_EQ(host.message_boxes.size(), 1u);
    EXPECT_NE(host.message_boxes[0].message.find("Not available yet"), std::string::npos);
    EXPECT_FLOAT_EQ(system_config().distance_cm, 50.5F);
    EXPECT_EQ(system_config().colour_table.str(), "gone.lut");

    // Applying alone returns the failure and shows nothing.
    EXPECT_EQ(CONFIGURE_APPLY(), kNotAvailableYet);
}

TEST_F(ConfigureValuesTest, WithoutAnOpenFileTheValuesAreAppliedAsTheyAre) {
    // No CFG_OPEN comes before the load in this test, so the value 42 can only reach
    // system_config() from the form itself.
    set_text(45, "42");
    EXPECT_EQ(CONFIGURE_LOAD_DEFAULTS(), 0);
    EXPECT_EQ(text(45), "42");
    EXPECT_FLOAT_EQ(system_config().distance_cm, 42.0F);
}

TEST_F(ConfigureValuesTest, LoadingTakesUserAndSiteFromTheEnvironment) {
    env.set("TEKO$USERNAME", "ada");
    env.set("TEKO$SITE", "lab 4");
    write_file({builtin(1, 45), builtin(46, 54)});
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(system_config().user_name.str(), "ada");
    EXPECT_EQ(system_config().site.str(), "lab 4");
    EXPECT_EQ(text(3), "ada");
    EXPECT_EQ(text(4), "lab 4");  // ")" took the site
    // Field 1 is ")" in the built-in texts written to the file. Like the site, it is replaced,
    // here by the configuration file name.
    EXPECT_EQ(text(1), "drav._sc");
}

// ---- Saving -------------------------------------------------------------------------

TEST_F(ConfigureValuesTest, SavingRefreshesGeometryAnglesAndFrameSizeAndWritesTwoRecords) {
    // The same reference is read again after system_config_reset below, so reset and load must
    // refill this object rather than put another in its place.
    SystemConfig& cfg = system_config();
    cfg.distance_cm = 33.25F;
    cfg.beam_x = 100.5F;
    cfg.beam_y = 200.25F;
    cfg.frame_size = 2048;
    // The first four angles belong to fields 41 to 44, written with three decimals: 12.3456
    // becomes 12.346. The 9.0 values after them would stand out if they ran on into field 45,
    // which holds the distance.
    angles = {12.3456F, -1.0F, 2.0F, 3.0F, 9.0F, 9.0F, 9.0F, 9.0F, 9.0F};
    angles_status = 0;

    StatusCode status = -99;
    CFG_OPEN(spec("cfg._sc"), " ", "NEW", status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(CONFIGURE_SAVE_DEFAULTS(), 0);
    CFG_CLOSE(status);

    const std::string b = dir.read("cfg._sc");
    // Both records take the same space in the file whether they hold 45 texts or nine.
    ASSERT_EQ(b.size(), 2 * testing::kRecord);
    EXPECT_EQ(record_count(b, 0), 45);
    EXPECT_EQ(record_count(b, 1), 9);
    EXPECT_EQ(record_text(b, 0, 45), "33.250");
    EXPECT_EQ(record_text(b, 0, 19), "100.50");
    // Saving turns the row count round again: with 2048 rows, 2047 - 200.25 = 1846.75. Loading
    // takes it from 2047 once more and gets 200.25 back.
    EXPECT_EQ(record_text(b, 0, 20), "1846.75");
    EXPECT_EQ(record_text(b, 0, 21), "2048");
    EXPECT_EQ(record_text(b, 0, 41), "12.346");
    EXPECT_EQ(record_text(b, 0, 42), "-1.000");
    EXPECT_EQ(record_text(b, 0, 44), "3.000");
    EXPECT_EQ(record_text(b, 0, 1), ")");
    // Positions count within the record, so text 1 of the second record is field 46 and text 9 is
    // field 54.
    EXPECT_EQ(record_text(b, 1, 1), "bb.lut");
    EXPECT_EQ(record_text(b, 1, 9), "000255255");

    // Loaded again, the same geometry.
    configure_form_reset();
    // Form and configuration are both reset, so the geometry checked below can only have come from
    // the file.
    system_config_reset();
    EXPECT_EQ(load(), 0);
    EXPECT_FLOAT_EQ(cfg.distance_cm, 33.25F);
    EXPECT_EQ(cfg.frame_size, 2048);
    EXPECT_FLOAT_EQ(cfg.beam_x, 100.5F);
    EXPECT_FLOAT_EQ(cfg.beam_y, 200.25F);
}

TEST_F(ConfigureValuesTest, SavingKeepsTheAnglesWhenTheyCannotBeReadAndMarksOverflow) {
    // This test leaves angles_status as the fixture set it, and in that state the angles cannot be
    // read. The text already in field 41 must then be written unchanged.
    set_text(41, "7.500");
    // With three decimals this needs 14 characters, more than the number's ten places, so the text
    // becomes ten asterisks instead of a cut-off number that looks valid.
    system_config().distance_cm = 1.0e9F;
    StatusCode status = -99;
    CFG_OPEN(spec("cfg._sc"), " ", "NEW", status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(CONFIGURE_SAVE_DEFAULTS(), 0);
    CFG_CLOSE(status);
    const std::string b = dir.read("cfg._sc");
    EXPECT_EQ(record_text(b, 0, 41), "7.500");
    EXPECT_EQ(record_text(b, 0, 45), "**********");
}

// ---- Applying -----------------------------------------------------------------------

struct ApplyCase {
    const char* what;
    std::vector<std::pair<int, std::string>> fields;
    std::function<void(const SystemConfig&)> check;
};

// Not visible from single rows: only a capital N in field 37 excludes working hours, while n and Y
// do not. Idle minutes are rounded before conversion, so 2.6 gives 3 * 60 = 180 seconds and not
// 156. A colour table that is blank or contains * or ? falls back to bb.lut.
TEST_F(ConfigureValuesTest, ApplyingTurnsTheFieldsIntoSystemConfig) {
    // The frame size goes to the nearest multiple of 512, held between 512 and 4096: 700 / 512 is
    // about 1.37 and gives 512, 800 / 512 is about 1.56 and gives 1024, 100 is raised to 512 and
    // 1e30 is cut to 4096.
    const ApplyCase cases[] = {
        {"frame size 700", {{21, "700"}}, [](const SystemConfig& c) { EXPECT_EQ(c.frame_size, 512); }},
        {"frame size 800", {{21, "800"}}, [](const SystemConfig& c) { EXPECT_EQ(c.frame_size, 1024); }},
        {"frame size 2048", {{21, "2048"}}, [](const SystemConfig& c) { EXPECT_EQ(c.frame_size, 2048); }},
        {"frame size below a unit", {{21, "100"}}, [](const SystemConfig& c) { EXPECT_EQ(c.frame_size, 512); }},
        {"frame size from a damaged file", {{21, "1e30"}}, [](const SystemConfig& c) { EXPECT_EQ(c.frame_size, 4096); }},
        {"beam centre", {{19, "100"}, {20, "200"}},
         [](const SystemConfig& c) {
             EXPECT_FLOAT_EQ(c.beam_x, 100.0F);
             // The built-in frame has 1024 rows, so 1023 - 200 = 823; x is taken over unchanged.
             EXPECT_FLOAT_EQ(c.beam_y, 823.0F);
         }},
        {"nanometres", {{28, "nm"}, {24, "0.154184"}, {27, "0.139222"}},
         [](const SystemConfig& c) {
             // SystemConfig holds angstrom, so nanometre texts are multiplied by ten. Field 28
             // speaks for the whole group, which is why the untouched alpha1 text grows tenfold as
             // well.
             EXPECT_NEAR(c.wavelength, 1.54184F, 1e-5F);
             EXPECT_NEAR(c.beta, 1.39222F, 1e-5F);
             EXPECT_NEAR(c.alpha1, 15.4056F, 1e-4F);  // every wavelength is taken as nm
         }},
        {"angstrom", {{28, "A"}},
         [](const SystemConfig& c) { EXPECT_NEAR(c.wavelength, 1.54184F, 1e-6F); }},
        {"upper-case NM", {{28, "NM"}, {24, "0.1"}},
         [](const SystemConfig& c) { EXPECT_NEAR(c.wavelength, 1.0F, 1e-6F); }},
        {"working hours N", {{37, "N"}}, [](const SystemConfig& c) { EXPECT_TRUE(c.exclude_working_hours); }},
        {"working hours n", {{37, "n"}}, [](const SystemConfig& c) { EXPECT_FALSE(c.exclude_working_hours); }},
        {"working hours Y", {{37, "Y"}}, [](const SystemConfig& c) { EXPECT_FALSE(c.exclude_working_hours); }},
        {"idle minutes rounded", {{36, "2.6"}}, [](const SystemConfig& c) { EXPECT_EQ(c.idle_seconds, 180); }},
        {"wildcard colour table", {{46, "*.lut"}},
         [](const SystemConfig& c) { EXPECT_EQ(c.colour_table.str(), "bb.lut"); }},
        {"blank colour table", {{46, ""}},
         [](const SystemConfig& c) { EXPECT_EQ(c.colour_table.str(), "bb.lut"); }},
        {"colour table with ?", {{46, "b?.lut"}},
         [](const SystemConfig& c) { EXPECT_EQ(c.colour_table.str(), "bb.lut"); }},
        {"named colour table", {{46, "rainbow"}},
         [](const SystemConfig& c) { EXPECT_EQ(c.colour_table.str(), "rainbow"); }},
        {"colours", {{47, "000000050"}, {51, "064192200"}, {52, "255255255"}},
         [](const SystemConfig& c) {
             EXPECT_EQ(c.winbg_colour, 50);
             // The nine digits form one decimal number, so a leading zero disappears: 064192200
             // becomes 64192200. Colours this row does not set show their built-in values.
             EXPECT_EQ(c.border_colour, 64192200);
             EXPECT_EQ(c.graph_colour, 255255255);
             EXPECT_EQ(c.winfg_colour, 255255255);
             EXPECT_EQ(c.cursor_colour, 255255);
             EXPECT_EQ(c.highlight_colour, 210000000);
             EXPECT_EQ(c.overlay_colour, 255000);
             EXPECT_EQ(c.match1_colour, 255255);
         }},
        {"generator and source",
         {{31, "45"}, {32, "25"}, {34, "15"}, {35, "4"}, {23, "MO"}, {39, "Mirror"}, {16, "Yes please"}},
         [](const SystemConfig& c) {
             EXPECT_FLOAT_EQ(c.preferred_kv, 45.0F);
             EXPECT_FLOAT_EQ(c.preferred_ma, 25.0F);
             EXPECT_FLOAT_EQ(c.standby_kv, 15.0F);
             EXPECT_FLOAT_EQ(c.standby_ma, 4.0F);
             EXPECT_FLOAT_EQ(c.current_kv, 45.0F);  // no instrument connection
             EXPECT_EQ(c.target.str(), "MO");
             EXPECT_EQ(c.monochromator.str(), "Mirror");
             EXPECT_EQ(c.low_temperature.str(), "Yes");
         }},
        {"built-in form", {},
         [](const SystemConfig& c) {
             EXPECT_FLOAT_EQ(c.distance_cm, 64.0F);
             EXPECT_EQ(c.monochromator.str(), "Parallel, Graphite");
             EXPECT_EQ(c.frame_size, 1024);
             EXPECT_FLOAT_EQ(c.beam_y, 512.0F);
             EXPECT_EQ(c.idle_seconds, 1800);
             EXPECT_EQ(c.user_name.str(), "UNKNOWN");
             EXPECT_EQ(c.calibration_directory.str(), "DRAV$CALIB:");
         }},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Both resets are needed, since applying reads the form and also keeps some names already
        // held in SystemConfig; without them a row would depend on the ones before it.
        configure_form_reset();
        system_config_reset();
        for (const auto& [k, value] : c.fields) set_text(k, value);
        EXPECT_EQ(CONFIGURE_APPLY(), 0);
        c.check(system_config());
    }
}

TEST_F(ConfigureValuesTest, BuiltInSystemConfigDiffersFromTheFormsBuiltIns) {
    // This test applies nothing, so SystemConfig still shows its own starting values. The first
    // apply replaces them with the form's, for instance the distance 12 by 64.
    const SystemConfig& c = system_config();
    EXPECT_FLOAT_EQ(c.distance_cm, 12.0F);
    EXPECT_EQ(c.monochromator.str(), "Parallel,graphite");
    EXPECT_EQ(c.graph_colour, 0);
    EXPECT_EQ(text(45), "64");
    EXPECT_EQ(text(39), "Parallel, Graphite");
}

TEST_F(ConfigureValuesTest, ApplyingHandsTheSettingsToTheOtherModules) {
    set_text(9, "20");
    set_text(10, "2.4");
    set_text(11, "10");
    set_text(12, "4");
    set_text(13, "36");
    set_text(36, "45");
    set_text(41, "10.5");
    set_text(44, "-3");
    angles = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    angles_status = 0;
    EXPECT_EQ(CONFIGURE_APPLY(), 0);

    int n[5] = {};
    FRA_GET_NAME_RULES(n[0], n[1], n[2], n[3], n[4]);
    // Fields 9 to 13 come back in this order as whole numbers; 2.4 arrives as 2.
    EXPECT_EQ(std::vector<int>(n, n + 5), (std::vector<int>{20, 2, 10, 4, 36}));
    ASSERT_EQ(standby.size(), 1u);
    // 45 minutes become 45 * 60 = 2700 seconds.
    EXPECT_EQ(standby[0], std::make_pair(2700, 1));  // field 37 "N": hours excluded
    ASSERT_EQ(fixed_axes.size(), 1u);
    // The vector is put together from two sources: axes 1 to 4 come from fields 41 to 44, and axes
    // 5 to 9 are the angles just read. That is why the 1, 2, 3 and 4 set above do not appear.
    EXPECT_EQ(fixed_axes[0], (GcVector{10.5F, 0.0F, 0.0F, -3.0F, 5, 6, 7, 8, 9}));

    // Angles that cannot be read count as 0.0.
    angles_status = kNotAvailableYet;
    EXPECT_EQ(CONFIGURE_APPLY(), 0);
    // The second apply added a second entry, hence index 1. Only the five axes taken from the
    // reading drop to 0.0; the four taken from the form stay.
    EXPECT_EQ(fixed_axes[1], (GcVector{10.5F, 0.0F, 0.0F, -3.0F, 0, 0, 0, 0, 0}));
}

TEST_F(ConfigureValuesTest, ApplyingFillsNamesNotSetAndAnUnknownUserFromTheEnvironment) {
    // Set in SystemConfig and not in the form, to show that the name and the site travel from
    // there into fields 1 and 4.
    system_config().config_file_name.set("project._sc");
    system_config().site.set("north wing");
    set_text(4, "unknown site");
    env.set("TEKO$USERNAME", "grace");
    EXPECT_EQ(CONFIGURE_APPLY(), 0);
    EXPECT_EQ(text(1), "project._sc");
    EXPECT_EQ(text(3), "grace");
    EXPECT_EQ(text(4), "north wing");
    EXPECT_EQ(text(5), "DRAV$CALIB:");
    EXPECT_EQ(system_config().user_name.str(), "grace");

    // A name entered stays, whatever the environment says.
    set_text(3, "someone else");
    // The order counts: the last pass leaves the variable defined as "grace", and the blank name
    // below relies on that.
    for (const bool defined : {false, true}) {
        if (defined) env.set("TEKO$USERNAME", "grace");
        else env.unset("TEKO$USERNAME");
        EXPECT_EQ(CONFIGURE_APPLY(), 0);
        EXPECT_EQ(text(3), "someone else");
        EXPECT_EQ(system_config().user_name.str(), "someone else");
    }
    // A blank one is filled again.
    set_text(3, "");
    EXPECT_EQ(CONFIGURE_APPLY(), 0);
    EXPECT_EQ(text(3), "grace");
}

// A user name saved with the configuration is the one the next start shows.
TEST_F(ConfigureValuesTest, TheSavedUserNameIsTheOneLoaded) {
    // Without the variable the environment cannot supply a name, so the one found after loading
    // must be the saved text of field 3.
    env.unset("TEKO$USERNAME");
    Texts first = builtin(1, 45);
    first[2] = "Persist Me";
    write_file({first, builtin(46, 54)});
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(text(3), "Persist Me");
    EXPECT_EQ(system_config().user_name.str(), "Persist Me");
}

TEST_F(ConfigureValuesTest, AColourKeepsItsExactValueInItsNumberSlot) {
    // 255255255 is odd and above 2^24 = 16777216, so a float cannot hold it as a number without
    // rounding. param_colour must still return every digit from the slot.
    set_text(48, "255255255");
    set_text(6, "12.5");
    set_text(16, "yes");
    EXPECT_EQ(CONFIGURE_APPLY(), 0);
    const ConfigureForm& form = configure_form();
    EXPECT_EQ(param_colour(form.number(48)), 255255255);
    EXPECT_EQ(param_colour(form.number(51)), 64192200);
    EXPECT_FLOAT_EQ(form.number(6), 12.5F);
    // A yes in field 16 has the number 1.0.
    EXPECT_FLOAT_EQ(form.number(16), 1.0F);
    EXPECT_FLOAT_EQ(form.number(3), 0.0F);  // a text that is no number
}

TEST_F(ConfigureValuesTest, TimeOutAndMinimumRateAreTheNumbersAsTheyStand) {
    float seconds = -1.0F;
    float rate = -1.0F;
    EXPECT_EQ(CONFIGURE_GET_TIMEOUT(seconds), 0);
    EXPECT_EQ(CONFIGURE_GET_MIN_CPS(rate), 0);
    EXPECT_FLOAT_EQ(seconds, 10.0F);
    EXPECT_FLOAT_EQ(rate, 0.0F);

    // Changes the text only. The two getters read the number slot, which keeps its old value until
    // the form is applied.
    set_text(7, "25");
    set_text(6, "3");
    EXPECT_EQ(CONFIGURE_GET_TIMEOUT(seconds), 0);
    EXPECT_FLOAT_EQ(seconds, 10.0F);  // not applied yet
    // Writing the slot directly shows at once in the getter. The apply below computes the slot
    // from the text again, so 7.5 gives way to 3.
    configure_form().number(6) = 7.5F;
    EXPECT_EQ(CONFIGURE_GET_MIN_CPS(rate), 0);
    EXPECT_FLOAT_EQ(rate, 7.5F);

    EXPECT_EQ(CONFIGURE_APPLY(), 0);
    EXPECT_EQ(CONFIGURE_GET_TIMEOUT(seconds), 0);
    EXPECT_EQ(CONFIGURE_GET_MIN_CPS(rate), 0);
    EXPECT_FLOAT_EQ(seconds, 25.0F);
    EXPECT_FLOAT_EQ(rate, 3.0F);
}

// ---- The calibration directory ----------------------------------------------------------

TEST_F(ConfigureValuesTest, AnExistingCalibrationDirectoryIsKept) {
    dir.mkdir("caldata");
    const struct {
        std::string field5;
        std::string expected;
    } cases[] = {
        {"DRAV$CALIB:", "DRAV$CALIB:"},
        {dir / "caldata", dir / "caldata"},
        {"caldata", "caldata:"},  // a bare name becomes a device name
    };
    for (const auto& c : cases) {
        set_text(5, c.field5);
        EXPECT_EQ(CONFIGURE_APPLY(), 0);
        // The form keeps what was typed; the colon is added only in SystemConfig.
        EXPECT_EQ(text(5), c.field5);
        EXPECT_EQ(system_config().calibration_directory.str(), c.expected);
    }
}

// A calibration directory that is no directory: another stands in for it
// this run (the logical name's translation when that is a directory, else
// the current directory), said with both; the settings go on naming the one
// refused, so that a value refused at one start is not written over the
// settings by the next save.
TEST_F(ConfigureValuesTest, ARefusedCalibrationDirectoryIsReplacedForThisRunOnly) {
    const std::string cwd = std::filesystem::current_path().string() + "/";
    const std::string calib = dir / "calib/";
    // The rows follow the order of fallback: the logical name's directory when it is usable,
    // otherwise the current directory, once because the name is undefined and once because it is
    // no directory either. In the last row the message quotes the translation, not DRAV$CALIB:.
    const struct {
        const char* what;
        std::string field5;
        const char* logical;  // DRAV$CALIB (nullptr: not defined)
        std::string used;
        std::string said;
    } cases[] = {
        {"a folder that is gone", dir / "nowhere", "calib", calib,
         "Invalid calibration directory " + (dir / "nowhere") +
             ": Reset to default calibration directory for this run."},
        {"no logical name", "nowhere", nullptr, cwd,
         "Invalid calibration directory nowhere: Reset to current working directory for this run."},
        {"the logical name refused too", "DRAV$CALIB:", "/dev/null/", cwd,
         "Invalid calibration directory /dev/null/: Reset to current working directory for this run."},
    };
    for (const auto& c : cases) {
        // "calib" in a row is only a marker for the fixture's directory, whose path is not known
        // until the test runs.
        if (c.logical == nullptr)
            env.unset("DRAV$CALIB");
        else
            env.set("DRAV$CALIB", std::string(c.logical) == "calib" ? calib : std::string(c.logical));
        set_text(5, c.field5);
        host.expect_message_box(MessageBoxType::warning, kDlgOk, c.said);
        EXPECT_EQ(CONFIGURE_APPLY(), 0) << c.what;
        EXPECT_EQ(text(5), c.field5) << c.what;
        EXPECT_EQ(system_config().calibration_directory.str(), c.used) << c.what;
        // The form records that a replacement is in use, since field 5 goes on showing the refused
        // name.
        EXPECT_FALSE(configure_form().calibration_stand_in.str().empty()) << c.what;
    }
}

// A report the message line holds whole (a short name refused).
TEST_F(ConfigureValuesTest, InCommandModeTheCalibrationReportShowsNoBox) {
    run_mode_flags().command_mode = 1;
    set_text(5, "nope");
    EXPECT_EQ(CONFIGURE_APPLY(), 0);  // no dialog expected
    EXPECT_EQ(text(5), "nope");
    // The fallback itself is the same as with a dialog: DRAV$CALIB as the fixture defines it.
    EXPECT_EQ(system_config().calibration_directory.str(), dir / "calib/");
}

// ---- The generator ----------------------------------------------------------------------

TEST_F(ConfigureValuesTest, TheGeneratorIsCheckedNeverChanged) {
    // kv and ma are what the generator reports, compared with the preferred 45 kV and 20 mA.
    // Without a connection, a successful read or any high voltage, the current values become the
    // preferred ones and no warning appears. Otherwise they stay at the 40 and 20 set by the
    // reset, even where the generator reports something else, and a difference in either value
    // warns.
    const struct {
        const char* what;
        std::int32_t no_goniometer;
        StatusCode read_status;
        float kv, ma;
        bool warned;
        float current_kv, current_ma;
    } cases[] = {
        {"no connection", -1, 0, 40.0F, 20.0F, false, 45.0F, 20.0F},
        {"read fails", 0, 5, 40.0F, 20.0F, false, 45.0F, 20.0F},
        {"no high voltage", 0, 0, 0.0F, 20.0F, false, 45.0F, 20.0F},
        {"other settings", 0, 0, 40.0F, 20.0F, true, 40.0F, 20.0F},
        {"other current", 0, 0, 45.0F, 10.0F, true, 40.0F, 20.0F},
        {"preferred settings", 0, 0, 45.0F, 20.0F, false, 40.0F, 20.0F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        system_config_reset();  // current 40 kV, 20 mA
        set_text(31, "45");
        set_text(32, "20");
        run_mode_flags().no_goniometer = c.no_goniometer;
        generator_status = c.read_status;
        generator_kv = c.kv;
        generator_ma = c.ma;
        // The host collects boxes over the whole test, so the count before the apply is the base
        // for this row.
        const std::size_t boxes = host.message_boxes.size();
        if (c.warned)
            host.expect_message_box(
                MessageBoxType::information, kDlgOk,
                "Warning: current high-voltage generator settings are different than user values");
        EXPECT_EQ(CONFIGURE_APPLY(), 0);
        EXPECT_EQ(host.message_boxes.size(), boxes + (c.warned ? 1 : 0));
        EXPECT_FLOAT_EQ(system_config().current_kv, c.current_kv);
        EXPECT_FLOAT_EQ(system_config().current_ma, c.current_ma);
    }
}

TEST_F(ConfigureValuesTest, InCommandModeTheGeneratorWarningWaitsForNobody) {
    run_mode_flags().no_goniometer = 0;
    run_mode_flags().command_mode = 1;
    generator_status = 0;
    // Differs from the preferred settings and would bring up the warning box outside command mode.
    generator_kv = 30.0F;
    generator_ma = 10.0F;
    EXPECT_EQ(CONFIGURE_APPLY(), 0);  // no dialog expected
    EXPECT_FLOAT_EQ(system_config().current_kv, 40.0F);
}

}  // namespace
}  // namespace drav
