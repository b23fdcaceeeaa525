// The field routines of the CONFIGURE pages and the wavelength table.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "config/configure_cmd.h"
#include "config/wavelength_table.h"
#include "configure_fixture.h"
#include "frames/franame.h"
#include "settings/correction_state.h"
#include "settings/system_config.h"
#include "sim/sim_instrument.h"

namespace drav {
namespace {

using testing::ConfigureTest;

using testing::kGeneral;
using testing::kSource;

// A page's texts and numbers as the form layer hands them to the routines,
// taken from the form values.
class Page {
public:
    // Copies fields first to first + count - 1 out of the shared form, so later edits through set
    // and type touch only this page's copies and the form keeps its own. numbers_ gets its size in
    // the initialiser list because the loop writes it by index.
    Page(int first, int count) : first_(first), count_(count), numbers_(static_cast<std::size_t>(count)) {
        const ConfigureForm& form = configure_form();
        for (int i = 0; i < count; ++i) {
            text_set(slot(first + i), form.text(first + i).view());
            numbers_[static_cast<std::size_t>(i)] = form.number(first + i);
        }
    }
    // Type text into field k; the answer of the routine.
    std::int32_t type(int k, const std::string& text) {
        // The typed text goes in its own buffer, apart from the slot of field k, so a routine sees
        // the new text and the old value side by side.
        field_.set(text);
        // 5 is an answer that no test expects; a routine that leaves the answer unset fails the
        // check instead of passing by chance.
        std::int32_t answer = 5;
        auto routine = first_ == kGeneral ? CONFIGURE_GENERAL_CHANGED : CONFIGURE_SOURCE_CHANGED;
        // The routine gets only the slots in use, 20 * 80 = 1600 characters for the General page,
        // and a position counted from 1 within the page: field 21 with first field 2 is passed as
        // 20.
        routine(field_.span(), values_.span().first(static_cast<std::size_t>(count_ * 80)),
                numbers_, count_, k - first_ + 1, answer);
        return answer;
    }
    std::string field() const { return field_.str(); }
    std::string text(int k) { return std::string(text_trim(TextIn(slot(k).data(), 80))); }
    float number(int k) const { return numbers_[static_cast<std::size_t>(k - first_)]; }
    void set(int k, const std::string& text, float number) {
        text_set(slot(k), text);
        numbers_[static_cast<std::size_t>(k - first_)] = number;
    }

private:
    // A view into values_, so writing through it changes the page. On the Source page, which
    // starts at 22, field 24 is the 80 characters from offset 160. Nothing checks k; it must lie
    // within the page.
    TextOut slot(int k) {
        return values_.span().subspan(static_cast<std::size_t>((k - first_) * 80), 80);
    }
    int first_;
    int count_;
    // Room for 24 slots, the count of the larger page used here. A page with more fields needs
    // this raised, since the constructor does not check count.
    FixedText<80 * 24> values_;
    std::vector<float> numbers_;
    FixedText<132> field_;
};

// Gives each test a private system directory and module state at its starting values. The state is
// reset on the way in and again on the way out, because it outlives the fixture and would
// otherwise leak into other tests.
class ConfigureFieldsTest : public ConfigureTest {
protected:
    ConfigureFieldsTest() {
        configure_pages_reset();
        correction_state_reset();
        sim_instrument_reset();
        // The other spellings of the system directory are cleared first, so that a value from the
        // surrounding environment cannot compete with the one set below.
        for (const char* name : {"DRAV$SYSTEM", "DRAV_SYSTEM", "TEKO$SYSTEM", "TEKO_SYSTEM"})
            env.unset(name);
        dir.mkdir("system");
        env.set("DRAV_SYSTEM", dir / "system" + "/");
    }
    ~ConfigureFieldsTest() override {
        configure_pages_reset();
        correction_state_reset();
        sim_instrument_reset();
    }
    // The stream is a temporary, closed at the end of the statement, so the contents are on disk
    // before a routine reads them. Each call replaces the previous file; the directory must exist,
    // which the constructor sees to.
    void wavelength_file(const std::string& contents) const {
        std::ofstream(dir / "system/WAVELENG.THS") << contents;
    }
    static std::vector<std::string> wavelengths(Page& p) {
        return {p.text(24), p.text(25), p.text(26), p.text(27)};
    }
};

// ---- Page "General" -----------------------------------------------------------------------

TEST_F(ConfigureFieldsTest, TheFrameSizeRescalesTheBeamCentreAndTheOctagon) {
    Page p(kGeneral, 20);
    p.set(19, "500.00", 500.0F);
    p.set(20, "400.00", 400.0F);
    p.set(21, "1024", 1024.0F);
    // A copy, not a reference: it has to keep the limits of the 1024 frame for comparison after
    // the active octagon has been rescaled.
    const auto octagon = active_octagon().limits;

    EXPECT_EQ(p.type(21, "1000"), 0);  // rounds to 1024
    EXPECT_EQ(p.text(19), "500.00");
    EXPECT_EQ(active_octagon().limits, octagon);

    // Doubling the size doubles the first centre coordinate, 500 to 1000. The second keeps its
    // distance from the far edge in proportion: 1023 - 400 = 623, doubled 1246, and 2047 - 1246 =
    // 801.
    EXPECT_EQ(p.type(21, "2048"), -1);
    EXPECT_EQ(p.field(), "2048");
    EXPECT_FLOAT_EQ(p.number(19), 1000.0F);
    EXPECT_EQ(p.text(19), "1000.0");
    // 623 pixels from the far edge before, 1246 after.
    EXPECT_FLOAT_EQ(p.number(20), 2047.0F - 2.0F * 623.0F);
    EXPECT_EQ(p.text(20), "801.0");
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(active_octagon().limits[i], 2 * octagon[i]);

    // A size the form refuses rescales nothing.
    p.set(21, "1024", 1024.0F);
    // With the page back at 1024, accepting 4096 would multiply the centre by four; the 1000 left
    // from the step before shows that it did not.
    EXPECT_EQ(p.type(21, "4096"), 0);
    EXPECT_EQ(p.type(21, "abc"), 0);
    EXPECT_FLOAT_EQ(p.number(19), 1000.0F);
}

TEST_F(ConfigureFieldsTest, NameRulesReachTheFrameLibraryOnlyWhenTheFormWouldTakeThem) {
    const struct {
        int field;
        const char* typed;
        std::int32_t answer;
        int runchars;   // 0: as before
        int namechars;
    } cases[] = {
        {10, "2", -1, 2, 28},  // in force at once
        {10, "9", 0, 0, 0},    // above the limit 4
        {10, "x", 0, 0, 0},    // no number
        {9, "7", 0, 0, 0},     // below the limit 8
        {9, "20", -1, 1, 20},
        {10, "1.5", 0, 0, 0},  // not an integer
    };
    for (const auto& c : cases) {
        // The name settings are shared state, so each case starts again from 28 name characters
        // and 1 run character. Those are the values that a 0 in the table stands for.
        frame_name_settings_reset();
        FRA_SET_NAME_RULES(28, 1, 36, 3, 10);
        Page p(kGeneral, 20);
        EXPECT_EQ(p.type(c.field, c.typed), c.answer) << c.typed;
        EXPECT_EQ(frame_name_settings().runchars, c.runchars == 0 ? 1 : c.runchars) << c.typed;
        EXPECT_EQ(frame_name_settings().namechars, c.namechars == 0 ? 28 : c.namechars) << c.typed;
        if (c.answer == -1) {
            EXPECT_EQ(p.field(), c.typed);
            EXPECT_FLOAT_EQ(p.number(c.field), std::stof(c.typed));
        }
    }
    frame_name_settings_reset();
    FRA_SET_NAME_RULES(28, 1, 36, 3, 10);
    Page p(kGeneral, 20);
    // An accepted rule also rewrites the example name in field 14, in which the run now takes two
    // characters.
    p.type(10, "2");
    EXPECT_EQ(p.text(14), std::string(26, 'x') + "_12_000.mfrm");
}

// ---- Page "X-ray source" ----------------------------------------------------------------------

TEST_F(ConfigureFieldsTest, TargetsFillTheWavelengthsInEitherUnit) {
    const struct {
        const char* units;
        const char* target;
        std::int32_t answer;
        std::vector<std::string> shown;
    } cases[] = {
        {"A", "mo", -1, {"0.71073", "0.70930", "0.71359", "0.63229"}},
        {"nm", "mo", -1, {"0.071073", "0.070930", "0.071359", "0.063229"}},
        {"A", "Cu", -1, {"1.541838", "1.54056", "1.54439", "1.39222"}},
        {"A", "Sync", 0, {"1.54184", "1.54056", "1.54439", "1.39222"}},  // as they were
    };
    for (const auto& c : cases) {
        Page p(kSource, 24);
        // Units and target are set on the page directly, without running a routine, so the
        // wavelengths still hold the form's values. The target XX makes the typed one count as a
        // change; the form's own Cu would answer 0.
        p.set(28, c.units, 0.0F);
        p.set(23, "XX", 0.0F);
        EXPECT_EQ(p.type(23, c.target), c.answer) << c.target;
        EXPECT_EQ(wavelengths(p), c.shown) << c.units << " " << c.target;
    }
}

TEST_F(ConfigureFieldsTest, TheSameTargetChangesNothing) {
    Page p(kSource, 24);
    // 1.5 is a marker: had the target been looked up again, the table's 1.541838 would have
    // replaced it.
    p.set(24, "1.5", 1.5F);
    EXPECT_EQ(p.type(23, "CU"), 0);
    EXPECT_EQ(p.text(24), "1.5");
}

TEST_F(ConfigureFieldsTest, UnitsConvertTheWavelengthsThereAndBack) {
    Page p(kSource, 24);
    // Going to nm divides by ten, 1.54184 to 0.154184. Converted texts carry six decimals, so the
    // way back gives 1.541840 and not the original spelling.
    EXPECT_EQ(p.type(28, "nm"), -1);
    EXPECT_EQ(wavelengths(p), (std::vector<std::string>{"0.154184", "0.154056", "0.154439",
                                                        "0.139222"}));
    EXPECT_EQ(p.text(28), "nm");
    EXPECT_EQ(p.type(28, "nm"), 0);  // already
    EXPECT_EQ(p.type(28, "A"), -1);
    EXPECT_EQ(wavelengths(p), (std::vector<std::string>{"1.541840", "1.540560", "1.544390",
                                                        "1.392220"}));
    // The number has been through two float conversions, hence a tolerance instead of equality.
    EXPECT_NEAR(p.number(24), 1.54184F, 1e-5F);
    EXPECT_EQ(p.type(28, "A"), 0);
}

TEST_F(ConfigureFieldsTest, TheWavelengthFileComesBeforeTheTable) {
    const std::string header = "Wavelengths of targets   nm\nTarget   mean  alpha1\n";
    std::string ten_others;
    // All ten lines have the same length, so nine tenths of the string is nine whole lines; Cu
    // placed after it is the tenth target line, and after the full string the eleventh.
    for (int i = 0; i < 10; ++i) ten_others += " Zn          0.1         0.1         0.1         0.1\n";
    const struct {
        std::string file;
        const char* units;
        std::vector<std::string> shown;
    } cases[] = {
        // A file in nm read into a form in A.
        {header + " Cu          0.154184    0.154056    0.154439    0.139222\n", "A",
         {"1.541840", "1.540560", "1.544390", "1.392220"}},
        // The same into a form in nm.
        {header + " CUKA        0.154184    0.154056    0.154439    0.139222\n", "nm",
         {"0.154184", "0.154056", "0.154439", "0.139222"}},
        // A file in A; the line that matches is the first.
        {"Wavelengths of targets  A \n\n mo          0.7         0.71        0.72        0.6\n"
         " Cu          1.5         1.6         1.7         1.8\n",
         "A", {"1.500000", "1.600000", "1.700000", "1.800000"}},
        // A wavelength that is no number: the built-in table.
        {header + " Cu          0.154184    abc         0.154439    0.139222\n", "A",
         {"1.541838", "1.54056", "1.54439", "1.39222"}},
        // The tenth target line is still read.
        {header + ten_others.substr(0, ten_others.size() / 10 * 9) +
             " Cu          0.154184    0.154056    0.154439    0.139222\n",
         "A", {"1.541840", "1.540560", "1.544390", "1.392220"}},
        // The target on the eleventh target line: not read, the built-in table.
        {header + ten_others + " Cu          0.154184    0.154056    0.154439    0.139222\n",
         "A", {"1.541838", "1.54056", "1.54439", "1.39222"}},
    };
    for (const auto& c : cases) {
        // The file must be in place before the target is typed, as that is when it is looked up.
        // The copper mean tells the sources apart: 1.541840 comes from the file, 1.541838 from the
        // built-in table.
        wavelength_file(c.file);
        // The target's line that is of no use is said, with what stands in
        // its place.
        if (c.file.find("abc") != std::string::npos)
            host.expect_message_box(MessageBoxType::warning, kDlgOk,
                                    (dir / "system") + "/WAVELENG.THS: line 3: the alpha-1 wavelength \"abc\" is "
                                                       "not a number; the built-in wavelengths are used");
        Page p(kSource, 24);
        p.set(28, c.units, 0.0F);
        p.set(23, "XX", 0.0F);
        EXPECT_EQ(p.type(23, "Cu"), -1);
        EXPECT_EQ(wavelengths(p), c.shown) << c.file;
    }
}

TEST(WavelengthTableTest, BuiltInRowsMatchOnTwoCharactersInAnyCase) {
    TargetWavelengths w;
    // Only "ag" decides the match. "Sync" has no row beginning with "Sy", and "C" is too short to
    // match even though a copper row exists.
    ASSERT_TRUE(wavelength_builtin_find("ag-ka", w));
    EXPECT_EQ(w.texts[0], "0.56087");
    EXPECT_FLOAT_EQ(w.values[3], 0.49707F);
    EXPECT_FALSE(wavelength_builtin_find("Sync", w));
    EXPECT_FALSE(wavelength_builtin_find("C", w));
    EXPECT_FALSE(wavelength_file_find("/no/such/WAVELENG.THS", "CU", w));
}

// The target's line of the wavelength file that is of no use is said with
// its line and the wavelength that does not read.
TEST(WavelengthTableTest, ALineOfNoUseIsSaidWithItsLine) {
    testing::TempDir dir;
    const std::string header = "Wavelengths of targets   A\nTarget   mean  alpha1\n";
    // Values stand in columns of 12 characters from column 14, so the fourth covers 50-61 and is
    // blank when a line ends after three. Line numbers count the two header lines: the first
    // target line is 3, and a Mo line ahead of Cu makes it 4.
    const struct {
        std::string lines;  // after the two header lines
        const char* refused;
    } cases[] = {
        {" Cu          1.54        1.5x4       1.544       1.39\n",
         "line 3: the alpha-1 wavelength \"1.5x4\" is not a number"},
        {" Mo          0.7         0.71        0.72        0.6\n Cu          1.54        1.54        1.544\n",
         "line 4: the beta wavelength (columns 50-61) is blank"},
        {" Cu          1.54        1.54        1.544       1.39\n", ""},
        {" Mo          0.7         0.71        0.72        0.6\n", ""},  // no line for the target
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        dir.write("WAVELENG.THS", header + c.lines);
        TargetWavelengths w;
        // Starts non-empty to prove that the lookup clears it, both when the line is good and when
        // the target has no line.
        std::string refused = "left over";
        // Success needs a Cu line and no complaint. The Mo-only case has an empty complaint yet
        // must return false, so the empty text alone does not mean found.
        EXPECT_EQ(wavelength_file_find(dir / "WAVELENG.THS", "CU", w, &refused), *c.refused == '\0' &&
                                                                                   c.lines.find("Cu") != std::string::npos);
        EXPECT_EQ(refused, c.refused);
    }
}

}  // namespace
}  // namespace drav
