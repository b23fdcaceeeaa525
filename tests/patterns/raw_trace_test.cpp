// The curve in memory and RAW_LIB: filling the headers from a frame and from
// the configuration, completing and describing the range, the angle
// conversion, the texts and the header comparison.
#include "patterns/raw_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "frames/frame_image.h"
#include "frames/hdr_test_util.h"
#include "instrument/gc_services.h"
#include "instrument/temperature_settings.h"
#include "patterns/raw_fixture.h"
#include "settings/system_config.h"
#include "shell/app.h"
#include "sim/sim_instrument.h"
#include "support/test_env.h"

namespace drav {
namespace {

using test::Bytes;

// Copies the record's raw storage so that the tests can read it by absolute byte offset. The
// layout is thus checked against literal positions and not against the constants the library
// itself uses.
template <typename Record>
Bytes record_bytes(const Record& r) {
    Bytes b;
    b.b.assign(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
    return b;
}

// The count constructor is needed because a literal would end at its first zero byte. Comparing a
// whole field against text plus zeros also checks the padding, which get_text() drops.
std::string zeros(std::size_t n) { return std::string(n, '\0'); }

// The curve, the frame header, the configuration and the simulated instrument are reached through
// global accessors, so a value set by one test would be seen by the next. The fixture therefore
// resets them on both sides of a test and offers short helpers for frame items and record
// snapshots.
class RawTraceTest : public test::FixedHdrSources {
protected:
    // The resets run inside the base fixture's lifetime: after its SetUp and, in TearDown, before
    // its own. Keep this nesting when adding state.
    void SetUp() override {
        test::FixedHdrSources::SetUp();
        reset();
    }
    void TearDown() override {
        reset();
        test::FixedHdrSources::TearDown();
    }
    // Static and free of fixture state, so the table tests can also call it between their rows.
    static void reset() {
        raw_trace_reset();
        frame_header_reset();
        display_state_reset();
        system_config_reset();
        temperature_settings_reset();
        sim_instrument_reset();
        gc_services_reset();
    }

    // The line argument selects one line of an item with several, as the title has. A failing
    // ASSERT here leaves only this helper, not the calling test, so the test goes on without the
    // item.
    static void text(TextIn key, std::string_view value, int line = 0) {
        StatusCode st = 0;
        HDR_PUT_TEXT(FrameHeader, key, value, line, st);
        ASSERT_EQ(st, 0);
    }
    // Takes a vector so that callers can write a braced list. The span refers to the parameter and
    // is valid only until this helper returns.
    static void reals(TextIn key, std::vector<float> values) {
        StatusCode st = 0;
        HDR_PUT_NUM(FrameHeader, key, std::span<const float>(values), st);
        ASSERT_EQ(st, 0);
    }
    static void integer(TextIn key, std::int32_t value) {
        StatusCode st = 0;
        HDR_PUT_NUM(FrameHeader, key, std::span<const std::int32_t>(&value, 1), st);
        ASSERT_EQ(st, 0);
    }
    // Fill from the frame in memory.
    static void fill_from_frame() {
        // Zero marks the frame as valid. With a nonzero flag the fill takes the configuration even
        // though true is passed, as the end of FillFromTheConfiguration shows.
        frame_memory().frame_invalid = 0;
        RAW_FILL_FILE_HEADER(true);
    }
    // Returns a copy of the bytes as they are now. A snapshot held across another library call
    // goes stale, so tests that change the header call this again.
    static Bytes file() { return record_bytes(raw_trace().file_header); }
    static Bytes range() { return record_bytes(raw_trace().range_header); }
    // The title comes from the application, so expectations that depend on it are computed from
    // this value instead of being written as literals.
    static std::string program_title() {
        FixedText<20> t;
        APP_TITLE(t.span());
        return t.str();
    }
};

TEST_F(RawTraceTest, FillFromAFrameWithEveryItem) {
    text(kHdrCreated, "12/24/25   13:14:15");
    text(kHdrUser, "abc");
    text(kHdrSite, "Bench 2");
    text(kHdrSample, "Quartz powder");
    // The three lines are joined into the comment field at 386. A line without a full stop gets
    // one before the next is added, while "third." keeps its own and is not given a second.
    text(kHdrTitle, "First line", 0);
    text(kHdrTitle, "second", 1);
    text(kHdrTitle, "third.", 2);
    // The program and model texts are in lower case on purpose: "pelk 2.1" must still give
    // instrument code 6 and "zorv-3" stage code 17.
    text(kHdrProgram, "pelk 2.1");
    text(kHdrModel, "zorv-3");
    reals(kHdrDistanc, {12.5F});
    text(kHdrTarget, "Mo");
    reals(kHdrWavelen, {0.7107F, 0.70930F, 0.71359F, 0.63229F});
    reals(kHdrCumulat, {300.0F});
    // The order is 2-theta, omega, phi, chi. Axis 4 selects chi, so only chi is moved by half the
    // increment: 30 + 0.5 / 2 = 30.25.
    reals(kHdrAngles, {20.0F, 10.0F, 5.0F, 30.0F});
    integer(kHdrAxis, 4);
    reals(kHdrIncreme, {0.5F});
    // The expected values are the midpoints of these starts and the endings below: (1 + 3) / 2 =
    // 2, then 3, 4 and 5. The first three go to offsets 40, 48 and 56, the fourth to 144.
    reals(kHdrAxes2, {1.0F, 2.0F, 3.0F, 4.0F});
    reals(kHdrEnding2, {3.0F, 4.0F, 5.0F, 6.0F});
    text(kHdrDettype, "CCD-PXL-ARR");
    reals(kHdrElapsda, {60.0F});
    integer(kHdrRotate, 1);
    integer(kHdrLowtemp, 1);
    // The first and third values are stored as they are. The second is divided by 60, so 120
    // becomes 2 at offset 216.
    reals(kHdrLowtempTemp, {100.0F, 120.0F, 30.0F});
    // This value is stored as an integer rounded to the nearest, so 39.6 gives 40 at offset 224.
    // The zero of the next item counts as unknown when it comes from a frame and gives 9999 at
    // offset 228.
    reals(kHdrSourcek, {39.6F});
    reals(kHdrSourcem, {0.0F});
    fill_from_frame();

    const Bytes f = file();
    EXPECT_EQ(f.b.substr(0, 8), std::string("RAW1.01\0", 8));
    // The creation item is split at its blanks into a date and a time. Each is eight characters in
    // a ten-byte field, so two zero bytes follow.
    EXPECT_EQ(f.b.substr(16, 10), "12/24/25" + zeros(2));
    EXPECT_EQ(f.b.substr(26, 10), "13:14:15" + zeros(2));
    EXPECT_EQ(f.b.substr(36, 72), "abc" + zeros(69));
    EXPECT_EQ(f.get_text(108, 218), "Bench 2");
    EXPECT_EQ(f.get_text(326, 60), "Quartz powder");
    EXPECT_EQ(f.get_text(386, 160), "First line. second. third.");
    EXPECT_EQ(f.get_i32(548), 6);
    EXPECT_EQ(f.get_i32(552), 17);
    EXPECT_EQ(f.get_i32(556), 9999);
    EXPECT_EQ(f.get_i32(560), 16);
    // The header holds ten times the distance of the frame item: 12.5 becomes 125.
    EXPECT_EQ(f.get_f32(564), 125.0F);
    EXPECT_EQ(f.get_i32(592), 0);
    EXPECT_EQ(f.get_i32(604), 0);
    EXPECT_EQ(f.b.substr(608, 4), "Mo" + zeros(2));
    // The items are float and the header fields double. The expected value is the widened float,
    // because the double literal 0.7107 is a slightly different number and an exact comparison
    // would fail.
    EXPECT_EQ(f.get_f64(616), double{0.7107F});
    EXPECT_EQ(f.get_f64(624), double{0.70930F});
    EXPECT_EQ(f.get_f64(632), double{0.71359F});
    EXPECT_EQ(f.get_f64(640), double{0.63229F});
    EXPECT_EQ(f.get_f64(648), 0.5);
    EXPECT_EQ(f.get_f32(664), 300.0F);

    const Bytes r = range();
    EXPECT_EQ(r.get_f64(16), 20.0);   // 2-theta
    EXPECT_EQ(r.get_f64(8), 10.0);    // theta := omega
    EXPECT_EQ(r.get_f64(32), 5.0);    // phi
    EXPECT_EQ(r.get_f64(24), 30.25);  // chi, the scan axis, plus half the increment
    EXPECT_EQ(r.get_f64(40), 2.0);
    EXPECT_EQ(r.get_f64(48), 3.0);
    EXPECT_EQ(r.get_f64(56), 4.0);
    EXPECT_EQ(r.get_f64(144), 5.0);
    EXPECT_EQ(r.get_i32(96), 18);
    EXPECT_EQ(r.get_f32(192), 60.0F);
    EXPECT_EQ(r.get_f32(208), -1.0F);
    EXPECT_EQ(r.get_f32(212), 100.0F);
    EXPECT_EQ(r.get_f32(216), 2.0F);
    EXPECT_EQ(r.get_f32(220), 30.0F);
    EXPECT_EQ(r.get_i32(224), 40);
    EXPECT_EQ(r.get_i32(228), 9999);
    EXPECT_EQ(r.get_f64(240), double{0.7107F});
    EXPECT_EQ(raw_trace().wavelengths, (std::array<float, 4>{0.7107F, 0.70930F, 0.71359F, 0.63229F}));
    // Filling the headers describes a measurement but does not create a curve, so the present flag
    // stays 0.
    EXPECT_EQ(raw_trace().present, 0);
}

TEST_F(RawTraceTest, FillFromAFrameWithoutItems) {
    system_config().user_name.set("Operator");
    system_config().wavelength = 1.54184F;
    system_config().alpha1 = 1.54056F;
    system_config().alpha2 = 1.54439F;
    // The first three wavelengths are replaced by the configuration's values, and the 9.0 entries
    // would show if one were not. The fourth has no value in the configuration and must survive
    // from the curve in memory.
    raw_trace().wavelengths = {9.0F, 9.0F, 9.0F, 1.39222F};
    fill_from_frame();

    const Bytes f = file();
    EXPECT_EQ(f.b.substr(16, 10), "03/07/04" + zeros(2));
    EXPECT_EQ(f.b.substr(26, 10), "09:05:00" + zeros(2));
    EXPECT_EQ(f.b.substr(36, 72), "Operator" + zeros(64));
    EXPECT_EQ(f.get_text(108, 218), "Unknown");
    EXPECT_EQ(f.get_text(326, 60), "Unknown");
    EXPECT_EQ(f.b.substr(386, 160), zeros(160));
    // Without a program item the code is derived from the running program's own title, so the
    // expectation goes through the same function.
    EXPECT_EQ(f.get_i32(548), raw_instrument_code(program_title()));
    EXPECT_EQ(f.get_i32(552), 9999);
    EXPECT_EQ(f.get_f32(564), 70.0F);
    EXPECT_EQ(f.b.substr(608, 4), "?" + zeros(3));
    EXPECT_EQ(f.get_f64(616), double{1.54184F});
    EXPECT_EQ(f.get_f64(624), double{1.54056F});
    EXPECT_EQ(f.get_f64(632), double{1.54439F});
    EXPECT_EQ(f.get_f64(640), double{1.39222F});  // K-beta kept
    EXPECT_EQ(f.get_f32(664), -1.0F);

    const Bytes r = range();
    // Missing angles count differently by group: the four main ones fall back to 0, the three at
    // 40, 48 and 56 to 9999, the value that stands for unknown.
    for (std::size_t off : {8, 16, 24, 32}) EXPECT_EQ(r.get_f64(off), 0.0) << off;
    for (std::size_t off : {40, 48, 56}) EXPECT_EQ(r.get_f64(off), 9999.0) << off;
    EXPECT_EQ(r.get_i32(96), 9999);  // "Multiwire"
    EXPECT_EQ(r.get_f32(192), 1.0F);
    EXPECT_EQ(r.get_f32(208), 0.0F);
    EXPECT_EQ(r.get_f32(212), -1.0F);
    EXPECT_EQ(r.get_i32(224), 9999);
    EXPECT_EQ(r.get_i32(228), 9999);
    EXPECT_EQ(r.get_f64(176), 0.1);  // initial step
}

TEST_F(RawTraceTest, FillFromTheConfiguration) {
    // The site name and the model behind the stage code come from the environment here. "quil9"
    // gives stage code 20.
    env_.set("TEKO$SITE", "Site B");
    env_.set("TEKO$ADMODEL", "quil9");
    SystemConfig& c = system_config();
    c.user_name.set("Night shift");
    c.distance_cm = 12.0F;
    // Longer than the four-byte anode field, so it is cut to "MOLY" with no room for a terminating
    // zero. Readers of that field must not rely on one.
    c.target.set("MOLYBDENUM");
    c.current_kv = 39.5F;
    c.current_ma = 0.0F;
    // 2-theta and omega come from the fixed axes, not from the instrument. The first two positions
    // below are 0, so the expected 30 and 15 can only have come from here.
    GcVector fixed{};
    fixed[0] = 30.0F;
    fixed[1] = 15.0F;
    GC_SET_FIXED_AXES(fixed);
    sim_instrument().controller_open = true;
    // Entries 2 to 7 hold 5 to 10 and land at offsets 32, 24, 40, 48, 56 and 144. The distinct
    // numbers make a swapped pair of fields visible.
    sim_instrument().positions = {0.0F, 0.0F, 5.0F, 6.0F, 7.0F, 8.0F, 9.0F, 10.0F, 12.0F};
    // As with the frame item, the second value is divided by 60: 6 gives 0.1 at offset 216.
    temperature_settings() = {250.0F, 6.0F, 20.0F};
    // A frame in memory is not used when the caller says so.
    text(kHdrSample, "Frame sample");
    frame_memory().frame_invalid = 0;
    // A usable frame is in memory, yet false must win: the sample text becomes "raw spectra" and
    // not "Frame sample".
    RAW_FILL_FILE_HEADER(false);

    const Bytes f = file();
    EXPECT_EQ(f.b.substr(16, 10), "03/07/04" + zeros(2));
    EXPECT_EQ(f.get_text(36, 72), "Night shift");
    EXPECT_EQ(f.get_text(108, 218), "Site B");
    EXPECT_EQ(f.get_text(326, 60), "raw spectra");
    EXPECT_EQ(f.get_i32(548), raw_instrument_code(program_title()));
    EXPECT_EQ(f.get_i32(552), 20);
    EXPECT_EQ(f.get_i32(560), 16);
    EXPECT_EQ(f.get_f32(564), 120.0F);
    EXPECT_EQ(f.b.substr(608, 4), "MOLY");
    const Bytes r = range();
    const std::vector<std::pair<std::size_t, double>> starts{
        {16, 30.0}, {8, 15.0}, {32, 5.0}, {24, 6.0}, {40, 7.0}, {48, 8.0}, {56, 9.0}, {144, 10.0}};
    for (const auto& [off, v] : starts) EXPECT_EQ(r.get_f64(off), v) << off;
    EXPECT_EQ(r.get_i32(96), 17);
    EXPECT_EQ(r.get_f32(212), 250.0F);
    EXPECT_EQ(r.get_f32(216), 0.1F);
    EXPECT_EQ(r.get_f32(220), 20.0F);
    EXPECT_EQ(r.get_i32(224), 40);
    // The same zero from a frame gives 9999. From the configuration it is stored as a measured 0,
    // so the two sources must not share this conversion unchanged.
    EXPECT_EQ(r.get_i32(228), 0);  // no 9999 here

    // No set point: the temperature stays unknown; no valid frame: the
    // configuration even when the frame is asked for; positions that cannot
    // be read are 0.
    temperature_settings() = {0.0F, 6.0F, 20.0F};
    sim_instrument().controller_open = false;
    env_.unset("TEKO$ADMODEL");
    frame_memory().frame_invalid = 1;
    RAW_FILL_FILE_HEADER(true);
    EXPECT_EQ(range().get_f32(212), -1.0F);
    EXPECT_EQ(file().get_i32(552), 9999);
    EXPECT_EQ(file().get_text(326, 60), "raw spectra");
    // 2-theta and omega are 0 as well, although nothing between the two fills changes the fixed
    // axes. With the controller closed, none of the start angles is filled in.
    for (const auto& [off, v] : starts) EXPECT_EQ(range().get_f64(off), 0.0) << off;
}

// A fill drops the data of the old curve, the companion included, so that new headers do not
// describe old points. The x start and the source name are left alone, and callers that need new
// ones must set them.
TEST_F(RawTraceTest, FillClearsThePreviousCurve) {
    RawTrace& t = raw_trace();
    t.present = -1;
    t.intensities[3] = 8.0F;
    t.companion_present = -1;
    t.companion[2] = 4.0F;
    t.x_start = 2.0F;
    t.source_name.set("old.raw");
    fill_from_frame();
    EXPECT_EQ(t.present, 0);
    EXPECT_EQ(t.intensities[3], 0.0F);
    EXPECT_EQ(t.companion_present, 0);
    EXPECT_EQ(t.companion[2], 0.0F);
    EXPECT_EQ(t.x_start, 2.0F);
    EXPECT_EQ(t.source_name.str(), "old.raw");
}

// The cases the curve's routines must get right, one row each.
TEST_F(RawTraceTest, EdgeCases) {
    RawTrace& t = raw_trace();
    // Puts a curve in memory whose end fits its points: five values from 5.0 by 0.5 end at 7.0.
    // The list must not be empty, since size() - 1 would wrap around. Points after the list keep
    // the zeros left by the reset.
    auto curve = [&](std::vector<float> y, float x0, float step) {
        t.present = -1;
        t.x_start = x0;
        t.x_step = step;
        t.x_end = x0 + step * static_cast<float>(y.size() - 1);
        t.axis_kind = kRawKindTwoTheta;
        std::copy(y.begin(), y.end(), t.intensities.begin());
    };
    // Writes the field directly, past RAW_APPEND_COMMENT, so that a row can start from a comment
    // of an exact length.
    auto comment = [&](std::string c) {
        t.file_header.set_text(raw_file::kComment, raw_file::kCommentSize, c);
    };
    // A code the frame item gives: the instrument code of the file header,
    // the detector code of the range header.
    auto frame_code = [&](TextIn key, std::string value, std::size_t field) {
        text(key, value);
        fill_from_frame();
        // Both records are addressed from 0, so the offset also has to pick the record: 96 is read
        // from the range header, any other from the file header.
        return field == 96 ? range().get_i32(field) : file().get_i32(field);
    };
    // The rows capture the locals above by reference. That holds because they run inside this
    // test, in the loop after the table.
    const struct {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"a three-character user leaves no Unknown",
         [&] {
             // The field starts out as "Unknown". Writing only three characters over it would
             // leave "Kimnown", so the rest of the field has to be cleared too.
             text(kHdrUser, "Kim");
             fill_from_frame();
             EXPECT_EQ(file().b.substr(36, 72), "Kim" + zeros(69));
         }},
        {"PROGRAM drav in any case gives 5",
         [&] { EXPECT_EQ(frame_code(kHdrProgram, "drAV-online", 548), 5); }},
        {"PROGRAM MOLV and ROSK give 4", [&] {
             EXPECT_EQ(frame_code(kHdrProgram, "MOLVA", 548), 4);
             EXPECT_EQ(frame_code(kHdrProgram, "ROSKO", 548), 4);
         }},
        {"PROGRAM XXXX gives 9999", [&] { EXPECT_EQ(frame_code(kHdrProgram, "XXXX", 548), 9999); }},
        {"DETTYPE CCD-PXL-ARR gives 18", [&] { EXPECT_EQ(frame_code(kHdrDettype, "CCD-PXL-ARR", 96), 18); }},
        {"DETTYPE CCD-PXL-2K gives 19", [&] { EXPECT_EQ(frame_code(kHdrDettype, "ccd-pxl-2k", 96), 19); }},
        {"DETTYPE CCD-PXL gives 18", [&] { EXPECT_EQ(frame_code(kHdrDettype, "CCD-PXL", 96), 18); }},
        {"DETTYPE MULTIWIRE gives 9999", [&] { EXPECT_EQ(frame_code(kHdrDettype, "MULTIWIRE", 96), 9999); }},
        {"the stage prefixes", [&] {
             // The match uses the first four letters in any case, whatever follows. "QUI" is one
             // letter short and must not match, and an empty model gives 9999.
             for (const auto& [model, code] : std::vector<std::pair<std::string, int>>{
                      {"KVEX-1", 16}, {"drom", 16}, {"PLIZ 5", 16}, {"ZORV", 17}, {"NABU2", 17},
                      {"QUIL", 20}, {"QUI", 9999}, {"", 9999}})
                 EXPECT_EQ(raw_stage_code(model), code) << model;
         }},
        {"AXIS 2, INCREME 0.5, omega 10 gives theta start 10.25", [&] {
             reals(kHdrAngles, {20.0F, 10.0F, 0.0F, 0.0F});
             integer(kHdrAxis, 2);
             reals(kHdrIncreme, {0.5F});
             fill_from_frame();
             EXPECT_EQ(range().get_f64(8), 10.25);
             EXPECT_EQ(range().get_f64(16), 20.0);
         }},
        {"AXIS 0 changes nothing", [&] {
             reals(kHdrAngles, {20.0F, 10.0F, 0.0F, 0.0F});
             integer(kHdrAxis, 0);
             reals(kHdrIncreme, {0.5F});
             fill_from_frame();
             EXPECT_EQ(range().get_f64(8), 10.0);
             EXPECT_EQ(range().get_f64(16), 20.0);
         }},
        {"x 10 to 20 by 0.1 is 101 points", [&] {
             // The count is the number of steps plus one: 10 / 0.1 + 1 = 101. The float 0.1 is
             // slightly above one tenth, so in double precision the quotient is just below 100,
             // and cutting it off would lose the last point.
             t.present = -1;
             t.x_start = 10.0F;
             t.x_end = 20.0F;
             t.x_step = 0.1F;
             RAW_UPDATE_RANGE();
             EXPECT_EQ(range().get_i32(4), 101);
         }},
        {"the point count stays within 0..16384", [&] {
             // A large finite range is capped at 16384, a reversed one gives (0 - 10) / 0.1 + 1 =
             // -99 and so 0. A zero step, NaN or an infinite end also give 0, not the cap. They
             // have to be caught before the conversion to an integer, which is undefined for such
             // values.
             t.present = -1;
             for (const auto& [x0, x1, step, n] : std::vector<std::tuple<float, float, float, int>>{
                      {0.0F, 1.0e6F, 0.1F, 16384},
                      {10.0F, 0.0F, 0.1F, 0},
                      {0.0F, 10.0F, 0.0F, 0},
                      {0.0F, 10.0F, std::numeric_limits<float>::quiet_NaN(), 0},
                      {0.0F, std::numeric_limits<float>::infinity(), 1.0F, 0}}) {
                 t.x_start = x0;
                 t.x_end = x1;
                 t.x_step = step;
                 RAW_UPDATE_RANGE();
                 EXPECT_EQ(range().get_i32(4), n) << x0 << " " << x1 << " " << step;
             }
         }},
        {"two equal maxima: x of the first", [&] {
             // The points lie at 5.0, 5.5, 6.0, 6.5 and 7.0, and the value 7 occurs at 5.5 and
             // 6.5. Keeping the first needs a strict comparison in the search.
             curve({1.0F, 7.0F, 3.0F, 7.0F, -1.0F}, 5.0F, 0.5F);
             RAW_UPDATE_RANGE();
             EXPECT_EQ(t.y_max, 7.0F);
             EXPECT_EQ(t.x_of_max, 5.5F);
             EXPECT_EQ(t.y_min, -1.0F);
         }},
        {"the companion extrema over the same points", [&] {
             curve({1.0F, 2.0F, 3.0F}, 0.0F, 1.0F);
             t.companion_present = -1;
             t.companion = {};
             t.companion[0] = 4.0F;
             t.companion[1] = -2.0F;
             t.companion[2] = 9.0F;
             // The curve has three points, so index 3 is outside it. A search over the whole array
             // would report 100 as the maximum.
             t.companion[3] = 100.0F;  // beyond the points
             RAW_UPDATE_RANGE();
             EXPECT_EQ(t.companion_min, -2.0F);
             EXPECT_EQ(t.companion_max, 9.0F);
         }},
        {"update range: wavelengths into both headers, supplementary length 0", [&] {
             curve({1.0F, 2.0F}, 0.0F, 1.0F);
             // A length left from an earlier record must not survive the update.
             // RAW_SET_INTEGRATION_RECORD sets it to 72, so that call has to come after
             // RAW_UPDATE_RANGE, or its length is lost.
             t.range_header.set_i32(raw_range::kSupplementLength, 72);
             t.wavelengths = {1.5F, 1.25F, 1.75F, 1.125F};
             RAW_UPDATE_RANGE();
             EXPECT_EQ(file().get_f64(616), 1.5);
             EXPECT_EQ(file().get_f64(640), 1.125);
             EXPECT_EQ(file().get_f64(648), 0.5);
             EXPECT_EQ(range().get_f64(240), 1.5);
             EXPECT_EQ(range().get_i32(256), 0);
             EXPECT_EQ(range().get_f64(176), 1.0);
         }},
        {"no curve: only the supplementary length", [&] {
             // The limits would give six points, but without the present flag they are not used
             // and the count stays 0.
             t.present = 0;
             t.x_end = 5.0F;
             t.x_step = 1.0F;
             t.range_header.set_i32(raw_range::kSupplementLength, 72);
             RAW_UPDATE_RANGE();
             EXPECT_EQ(range().get_i32(256), 0);
             EXPECT_EQ(range().get_i32(4), 0);
         }},
        {"comment without a full stop", [&] {
             comment("Ring 1");
             RAW_APPEND_COMMENT("Ring 2   ");
             EXPECT_EQ(file().get_text(386, 160), "Ring 1. Ring 2");
         }},
        {"comment with a full stop", [&] {
             comment("Ring 1.");
             RAW_APPEND_COMMENT("Ring 2");
             EXPECT_EQ(file().get_text(386, 160), "Ring 1. Ring 2");
         }},
        {"empty comment takes the text", [&] {
             // The text is cut to the 160 bytes of the field and fills them completely, leaving no
             // zero byte at the end.
             RAW_APPEND_COMMENT(std::string(200, 'c'));
             EXPECT_EQ(file().b.substr(386, 160), std::string(160, 'c'));
         }},
        {"a full comment stays", [&] {
             comment(std::string(160, 'a'));
             RAW_APPEND_COMMENT("more");
             EXPECT_EQ(file().b.substr(386, 160), std::string(160, 'a'));
         }},
        {"a comment of 159 gets its full stop only", [&] {
             // The full stop takes the last free byte, so nothing of the new text fits. The field
             // ends as 159 letters and the stop.
             comment(std::string(159, 'a'));
             RAW_APPEND_COMMENT("more");
             EXPECT_EQ(file().b.substr(386, 160), std::string(159, 'a') + ".");
         }},
        {"a blank text changes no comment", [&] {
             // A blank text returns before the full stop is added, otherwise the comment would
             // become "Ring 1." with nothing after it.
             comment("Ring 1");
             RAW_APPEND_COMMENT("   ");
             EXPECT_EQ(file().get_text(386, 160), "Ring 1");
         }},
        {"a 20-character program title keeps 19", [&] {
             const std::string title = program_title();
             // The call fills the 72-byte supplement and also enters its length in the range
             // header at offset 256. The four angles occupy the last 16 bytes, from offset 56 to
             // the end.
             RAW_SET_INTEGRATION_RECORD(1.0F, 2.0F, 3.0F, 4.0F, 6, {20.0F, 10.0F, 5.0F, 30.0F});
             const Bytes s = record_bytes(t.supplement);
             EXPECT_EQ(s.get_i32(0), 200);
             EXPECT_EQ(s.get_i32(4), 72);
             EXPECT_EQ(s.get_f32(16), 1.0F);
             EXPECT_EQ(s.get_f32(28), 4.0F);
             EXPECT_EQ(s.get_i32(32), 6);
             // The field has 20 bytes and the last one stays zero, so at most 19 characters of the
             // title are kept.
             const std::string stored = title.substr(0, 19);
             EXPECT_EQ(s.b.substr(36, 20), stored + zeros(20 - stored.size()));
             EXPECT_EQ(s.get_f32(56), 20.0F);
             EXPECT_EQ(s.get_f32(68), 30.0F);
             EXPECT_EQ(range().get_i32(256), 72);
         }},
        {"title: 59 characters and zero bytes", [&] {
             RAW_SET_TITLE(std::string(70, 't'));
             EXPECT_EQ(file().b.substr(326, 60), std::string(59, 't') + zeros(1));
             // Shorter than the title set just before, so the 55 zeros show that the old
             // characters are cleared. A blank text empties the title, unlike the comment and the
             // source text, which it leaves unchanged.
             RAW_SET_TITLE("Short  ");
             EXPECT_EQ(file().b.substr(326, 60), "Short" + zeros(55));
             RAW_SET_TITLE("   ");
             EXPECT_EQ(file().b.substr(326, 60), zeros(60));
             RAW_SET_TITLE("Named");
             EXPECT_EQ(raw_title(t.file_header).str(), "Named");
         }},
        {"source text: site position 72 on, at most 145", [&] {
             // The source text shares the 218-byte site field: it starts at 108 + 72 = 180, so the
             // site name may use only the first 72 bytes. With at most 145 characters its last
             // byte, 325, stays zero.
             t.file_header.set_text(raw_file::kSite, 72, "Site");
             RAW_SET_SOURCE_TEXT("Frame: a_1_001.mfrm");
             EXPECT_EQ(file().get_text(108, 72), "Site");
             EXPECT_EQ(file().get_text(180, 145), "Frame: a_1_001.mfrm");
             RAW_SET_SOURCE_TEXT("  ");
             EXPECT_EQ(file().get_text(180, 145), "Frame: a_1_001.mfrm");
             RAW_SET_SOURCE_TEXT(std::string(300, 's'));
             EXPECT_EQ(file().b.substr(180, 146), std::string(145, 's') + zeros(1));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from the reset state, so rows can be added, removed or reordered without
        // affecting one another.
        reset();
        c.run();
    }
}

TEST_F(RawTraceTest, KindToScanTypeAndBack) {
    // kind, scan type written, field that receives x start
    const std::vector<std::tuple<int, int, std::size_t>> written{
        {0, 2, 16},   {1, 2, 16},  {16, 2, 16}, {2, 3, 8},     {3, 5, 32},   {4, 4, 24},
        {17, 4, 24},  {5, 6, 40},  {6, 7, 48},  {7, 8, 56},    {8, 9, 144},  {18, 0, 16},
        {19, 12, 16}, {20, 13, 16}, {257, 257, 16}};
    RawTrace& t = raw_trace();
    // The mapping is not one to one. Kinds 0, 1 and 16 are all written as scan type 2, which reads
    // back as 1, so a curve saved and read again can come back with another kind.
    for (const auto& [kind, scan, field] : written) {
        SCOPED_TRACE(kind);
        reset();
        t.present = -1;
        t.x_start = 12.5F;
        // (13.5 - 12.5) / 0.5 + 1 gives the three points expected below. These values are exact in
        // binary, so the comparisons need no tolerance.
        t.x_end = 13.5F;
        t.x_step = 0.5F;
        t.axis_kind = kind;
        RAW_UPDATE_RANGE();
        const Bytes r = range();
        EXPECT_EQ(r.get_i32(196), scan);
        EXPECT_EQ(r.get_f64(field), 12.5);
        EXPECT_EQ(r.get_i32(4), 3);
    }
    // A kind without a scan type keeps the scan type and stores no start.
    reset();
    t.present = -1;
    t.x_start = 12.5F;
    t.x_end = 13.5F;
    t.x_step = 0.5F;
    t.axis_kind = 99;
    // The value 77 is in neither table, so finding it afterwards shows that the update did not
    // touch the field.
    t.range_header.set_i32(raw_range::kScanType, 77);
    RAW_UPDATE_RANGE();
    const Bytes r = range();
    EXPECT_EQ(r.get_i32(196), 77);
    for (std::size_t off : {8, 16, 24, 32, 40, 48, 56, 144, 160}) EXPECT_EQ(r.get_f64(off), 0.0) << off;

    // scan type, kind read, field x start comes from
    const std::vector<std::tuple<int, int, std::size_t>> read{
        {0, 18, 16}, {1, 18, 16}, {2, 1, 16},   {3, 2, 8},    {4, 4, 24},   {5, 3, 32},
        {6, 5, 40},  {7, 6, 48},  {8, 7, 56},   {9, 8, 144},  {10, 0, 16},  {11, 0, 16},
        {12, 19, 16}, {13, 20, 16}, {129, 1, 16}, {130, 1, 16}, {257, 257, 16}, {57, 0, 16}};
    for (const auto& [scan, kind, field] : read) {
        SCOPED_TRACE(scan);
        reset();
        // All candidate fields get 99 first and the expected one then gets 7. Reading x start from
        // a wrong field would yield 99. The order matters, as the loop also covers the chosen
        // field.
        for (std::size_t off : {8, 16, 24, 32, 40, 48, 56, 144, 160}) t.range_header.set_f64(off, 99.0);
        t.range_header.set_f64(field, 7.0);
        t.range_header.set_f64(raw_range::kStep, 0.5);
        t.range_header.set_i32(raw_range::kPointCount, 3);
        t.range_header.set_i32(raw_range::kScanType, scan);
        t.intensities[0] = 2.0F;
        t.intensities[1] = 6.0F;
        t.intensities[2] = 1.0F;
        t.file_header.set_f64(raw_file::kAlpha1, 1.25);
        // Rebuilds the curve's description from the header: x end is 7 + 2 * 0.5 = 8, and the
        // maximum at index 1 lies at 7.5. It also sets the present flag, which was 0 after the
        // reset, because the header counts three points.
        RAW_AXIS_KIND();
        EXPECT_EQ(t.present, -1);
        EXPECT_EQ(t.axis_kind, kind);
        EXPECT_EQ(t.x_start, 7.0F);
        EXPECT_EQ(t.x_end, 8.0F);
        EXPECT_EQ(t.x_step, 0.5F);
        EXPECT_EQ(t.y_max, 6.0F);
        EXPECT_EQ(t.x_of_max, 7.5F);
        EXPECT_EQ(t.y_min, 1.0F);
        EXPECT_EQ(t.wavelengths[1], 1.25F);
    }

    // No points and no curve: the kind stays.
    reset();
    t.axis_kind = 17;
    // Scan type 3 would give kind 2, but with a point count of 0 and no curve the routine must
    // leave both the kind and the flag as they are.
    t.range_header.set_i32(raw_range::kScanType, 3);
    RAW_AXIS_KIND();
    EXPECT_EQ(t.present, 0);
    EXPECT_EQ(t.axis_kind, 17);
}

TEST_F(RawTraceTest, ClearHeaderKeepsTheDescription) {
    RawTrace& t = raw_trace();
    t.present = -1;
    t.plot_window = 3;
    t.plot_limits = {1.0F, 2.0F, 3.0F, 4.0F};
    // The initial headers hold texts and 9999 values. Clearing must leave plain zero bytes and not
    // these "unknown" defaults, so the headers are filled with them beforehand.
    raw_init_file_header(t.file_header);
    raw_init_range_header(t.range_header);
    t.supplement.set_i32(0, 200);
    t.intensities[0] = 5.0F;
    t.x_start = 1.0F;
    t.x_end = 9.0F;
    t.x_step = 0.5F;
    t.axis_kind = 17;
    t.y_min = -1.0F;
    t.y_max = 9.0F;
    t.source_name.set("s.raw");
    t.wavelengths = {1.0F, 2.0F, 3.0F, 4.0F};
    t.companion_present = -1;
    t.companion[1] = 3.0F;
    t.companion_min = 1.0F;
    t.companion_max = 3.0F;
    EXPECT_EQ(RAW_CLEAR_HEADER(), 0);
    EXPECT_EQ(t.present, 0);
    EXPECT_EQ(record_bytes(t.file_header).b, zeros(712));
    EXPECT_EQ(record_bytes(t.range_header).b, zeros(304));
    EXPECT_EQ(record_bytes(t.supplement).b, zeros(72));
    EXPECT_EQ(t.intensities[0], 0.0F);
    EXPECT_EQ(t.y_min, 0.0F);
    EXPECT_EQ(t.y_max, 0.0F);
    EXPECT_EQ(t.companion_present, 0);
    EXPECT_EQ(t.companion[1], 0.0F);
    EXPECT_EQ(t.companion_max, 0.0F);
    // From here on the expectations are about what survives: the plot settings, the x range, the
    // axis kind, the source name and the wavelengths. The extrema belong to the cleared points and
    // go with them.
    EXPECT_EQ(t.plot_window, 3);
    EXPECT_EQ(t.plot_limits[3], 4.0F);
    EXPECT_EQ(t.x_end, 9.0F);
    EXPECT_EQ(t.axis_kind, 17);
    EXPECT_EQ(t.source_name.str(), "s.raw");
    EXPECT_EQ(t.wavelengths[2], 3.0F);
}

TEST_F(RawTraceTest, InitialHeaders) {
    RawFileHeader h;
    // The pattern makes a byte the initialisation forgets stand out. With zeros beforehand, a
    // field that was left unwritten would look correct.
    h.bytes.fill(std::byte{0x55});
    raw_init_file_header(h);
    const Bytes f = record_bytes(h);
    // The lengths are given explicitly because the texts contain zero bytes. The pieces add up to
    // 8 + 8 + 10 + 10 = 36, just where the user name begins.
    EXPECT_EQ(f.b.substr(0, 36), std::string("RAW1.01\0", 8) + zeros(8) + std::string("00/00/00\0\0", 10) +
                                     std::string("00:00:00\0\0", 10));
    EXPECT_EQ(f.b.substr(36, 72), "Unknown" + zeros(65));
    EXPECT_EQ(f.b.substr(108, 218), "Unknown" + zeros(211));
    for (std::size_t off : {548, 552, 556, 560, 576, 580, 592, 596, 600, 604}) EXPECT_EQ(f.get_i32(off), 9999) << off;
    for (std::size_t off : {568, 572, 584, 588}) EXPECT_EQ(f.get_f32(off), 9999.0F) << off;
    EXPECT_EQ(f.get_f32(564), 0.0F);
    EXPECT_EQ(f.b.substr(656, 4), "A" + zeros(3));
    EXPECT_EQ(f.get_f32(664), -1.0F);
    EXPECT_EQ(f.b.substr(668), zeros(44));

    RawRangeHeader r;
    r.bytes.fill(std::byte{0x55});
    raw_init_range_header(r);
    const Bytes g = record_bytes(r);
    EXPECT_EQ(g.get_i32(0), 304);
    EXPECT_EQ(g.get_i32(4), 0);
    for (std::size_t off : {8, 16, 24, 32, 40, 48, 56}) EXPECT_EQ(g.get_f64(off), 9999.0) << off;
    // Only four letters of "Unknown" are stored, and the four bytes after them are zero.
    EXPECT_EQ(g.b.substr(72, 8), "Unkn" + zeros(4));
    EXPECT_EQ(g.b.substr(136, 8), "Unkn" + zeros(4));
    for (std::size_t off : {96, 116, 168, 224, 228}) EXPECT_EQ(g.get_i32(off), 9999) << off;
    for (std::size_t off : {100, 104, 108, 112, 128, 132}) EXPECT_EQ(g.get_f32(off), 9999.0F) << off;
    EXPECT_EQ(g.get_f64(176), 0.1);
    EXPECT_EQ(g.get_f32(192), 1.0F);
    EXPECT_EQ(g.get_f32(200), -1.0F);
    EXPECT_EQ(g.get_f32(212), -1.0F);
    EXPECT_EQ(g.get_i32(252), 4);
    EXPECT_EQ(g.get_i32(256), 0);
    EXPECT_EQ(g.b.substr(260), zeros(44));
}

TEST_F(RawTraceTest, ConvertAngles) {
    const struct {
        float two_theta, gamma, omega, phi, chi;
        float omega_out, phi_out, chi_out;
    } cases[] = {
        {90.0F, 0.0F, 0.0F, 0.0F, 0.0F, 45.0F, 270.0F, 135.0F},
        {0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 360.0F, 90.0F},
    };
    for (const auto& c : cases) {
        float omega = c.omega, phi = c.phi, chi = c.chi;
        // The last three arguments are both input and output, so the loop works on copies. For a
        // 2-theta of 90 omega becomes 45, half of it. The tolerance allows for rounding in the
        // float results.
        RAW_CONVERT_ANGLES(c.two_theta, c.gamma, omega, phi, chi);
        EXPECT_NEAR(omega, c.omega_out, 1e-4);
        EXPECT_NEAR(phi, c.phi_out, 1e-4);
        EXPECT_NEAR(chi, c.chi_out, 1e-4);
    }

    // Mode 2: half the 2-theta and the two folds, once.
    RAW_SET_ANGLE_MODE(10.0F, 2);
    float omega = 3.0F, phi = 20.0F, chi = 30.0F;
    RAW_CONVERT_ANGLES(40.0F, 0.0F, omega, phi, chi);
    EXPECT_EQ(omega, 20.0F);
    EXPECT_EQ(phi, 340.0F);
    EXPECT_EQ(chi, 60.0F);
    omega = 0.0F, phi = 0.0F, chi = 0.0F;
    RAW_CONVERT_ANGLES(0.0F, 0.0F, omega, phi, chi);  // mode 0 again
    EXPECT_NEAR(phi, 360.0F, 1e-4);

    // Mode 1, chi 0 and not 0.
    RAW_SET_ANGLE_MODE(10.0F, 1);
    omega = 0.0F, phi = 50.0F, chi = 0.0F;
    RAW_CONVERT_ANGLES(40.0F, 90.0F, omega, phi, chi);
    EXPECT_EQ(omega, 20.0F);
    EXPECT_EQ(chi, 35.0F);
    EXPECT_EQ(phi, 0.0F);
    RAW_SET_ANGLE_MODE(10.0F, 1);
    omega = 0.0F, phi = 50.0F, chi = 5.0F;
    // With chi not 0, phi is folded to 360 - 50 = 310, while chi 0 above gave phi 0. The sign of
    // gamma matters as well: 90 gives chi 155 here and -90 gives 15 below.
    RAW_CONVERT_ANGLES(40.0F, 90.0F, omega, phi, chi);
    EXPECT_EQ(chi, 155.0F);
    EXPECT_EQ(phi, 310.0F);
    RAW_SET_ANGLE_MODE(10.0F, 1);
    omega = 0.0F, phi = 50.0F, chi = 5.0F;
    RAW_CONVERT_ANGLES(40.0F, -90.0F, omega, phi, chi);
    EXPECT_EQ(chi, 15.0F);

    // A zero angle selects nothing.
    RAW_SET_ANGLE_MODE(0.0F, 2);
    omega = 0.0F, phi = 0.0F, chi = 0.0F;
    RAW_CONVERT_ANGLES(90.0F, 0.0F, omega, phi, chi);
    EXPECT_NEAR(phi, 270.0F, 1e-4);
}

TEST_F(RawTraceTest, AngleTracesAtDebugLevel1) {
    const int previous = DBG_LEVEL();
    DBG_SET_LEVEL(1);
    testing::ConsoleCapture console;
    float omega = 0.0F, phi = 0.0F, chi = 0.0F, o2 = 0.0F, p2 = 0.0F, c2 = 0.0F;
    toR8(90.0F, 0.0F, omega, phi, chi);
    toK7200(90.0F, 0.0F, o2, p2, c2);
    // The level is global, so it goes back before the checks. The ASSERT below may leave the test
    // early and would otherwise keep tracing on for later tests.
    DBG_SET_LEVEL(previous);
    EXPECT_EQ(std::tie(omega, phi, chi), std::tie(o2, p2, c2));
    const std::string& t = console.text();
    const auto in = t.find("toR8 in: "), out = t.find("toR8 out: ");
    const auto k_in = t.find("toK7200 in: "), k_out = t.find("toK7200 out: ");
    // A missing text gives npos, the largest value, which would pass as the right side of a
    // less-than check. The strictly rising chain together with the last check, that k_out is not
    // npos, shows that all four texts were found.
    ASSERT_NE(in, std::string::npos);
    EXPECT_LT(in, out);
    EXPECT_LT(out, k_in);
    EXPECT_LT(k_in, k_out);
    EXPECT_NE(k_out, std::string::npos);
}

TEST_F(RawTraceTest, ErrorTexts) {
    const struct {
        StatusCode status;
        const char* text;
    } cases[] = {
        {ERR_STATUS(1, kFacRaw), "No RAW file in memory"},
        {ERR_STATUS(2, kFacRaw), "Invalid RAW file format"},
        {ERR_STATUS(3, kFacRaw), "Existing file is not in requested RAW file format"},
        {ERR_STATUS(4, kFacRaw), "Requested range not found"},
        {ERR_STATUS(5, kFacRaw), "Incompatible RAW file headers"},
        {ERR_STATUS(7, kFacRaw), "RAW_LIB error #         7"},
        {ERR_STATUS(0, kFacRaw), "RAW_LIB error #         0"},
        {ERR_STATUS(1, kFacFra), ""},
        {2, ""},
        {0, "untouched"},
    };
    for (const auto& c : cases) {
        // The starting text separates two outcomes: status 0 leaves the buffer alone, while an
        // error of another facility clears it.
        FixedText<80> text("untouched");
        RAW_ERROR_TEXT(c.status, text.span());
        EXPECT_EQ(text.str(), c.text) << c.status;
    }
}

TEST_F(RawTraceTest, CompareHeaders) {
    // Starts from the initial header, so two headers differ only in what a row sets. The value
    // 9999 stands for an unknown instrument or stage.
    auto header = [](const char* anode, std::int32_t instrument, std::int32_t stage) {
        RawFileHeader h;
        raw_init_file_header(h);
        h.set_text(raw_file::kAnode, 4, anode);
        h.set_i32(raw_file::kInstrument, instrument);
        h.set_i32(raw_file::kStage, stage);
        return h;
    };
    RawFileHeader old_magic = header("Cu", 5, 9999);
    old_magic.set_text(raw_file::kMagic, 8, "RAW1.00");
    RawFileHeader reserved = header("Cu", 9999, 9999);
    // Byte 612 is the first one after the four-byte anode field. A difference there makes the
    // headers incompatible even though the anodes agree.
    reserved.put(612, 'x');
    const struct {
        const char* what;
        RawFileHeader a, b;
        bool compatible;
    } cases[] = {
        {"equal", header("Cu", 5, 16), header("Cu", 5, 16), true},
        {"anode only", header("Cu", 9999, 9999), header("Mo", 9999, 9999), false},
        {"anode, instruments 4 and 5", header("Cu", 4, 9999), header("Mo", 5, 9999), true},
        {"anode, instruments 4 and 9999", header("Cu", 4, 9999), header("Mo", 9999, 9999), false},
        {"anode, stages 16 and 0", header("Cu", 5, 16), header("Mo", 9999, 0), true},
        {"anode, same instrument and stage", header("Cu", 5, 16), header("Mo", 5, 16), false},
        {"the word after the anode", header("Cu", 9999, 9999), reserved, false},
        {"magic", header("Cu", 5, 9999), old_magic, false},
        {"other fields", header("Cu", 5, 16), [&] {
             RawFileHeader h = header("Cu", 5, 16);
             h.set_text(raw_file::kTitle, 60, "Other");
             return h;
         }(),
         true},
    };
    // The routine returns 0 for compatible headers, the reverse of a boolean, hence the comparison
    // before the check.
    for (const auto& c : cases) EXPECT_EQ(RAW_COMPARE_HEADERS(c.a, c.b) == 0, c.compatible) << c.what;
}

}  // namespace
}  // namespace drav
