// Frame series and still frames on the simulated instrument in virtual time:
// positions, names and header items of the saved frames, the shutter
// sequence, keeping the frame in memory, unwarping, the X-ray retries, the
// pause state and breaks, the free-disk warning and the questions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "display/display_fixture.h"
#include "display/display_frame.h"
#include "display/display_services.h"
#include "frames/fra_read.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "instrument/add_cmd.h"
#include "instrument/add_engine.h"
#include "instrument/det_services.h"
#include "instrument/gc_services.h"
#include "instrument/scan_pause.h"
#include "instrument/scan_series.h"
#include "os/fs.h"
#include "settings/correction_state.h"
#include "settings/run_modes.h"
#include "settings/system_config.h"
#include "shell/cmd_support.h"
#include "sim/sim_instrument.h"
#include "support/scratch_buffer.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/keys.h"
#include "ui/remote.h"
#include "ui/scripted_dialog_host.h"
#include "ui/screen_areas.h"
#include "ui/test_host.h"
#include "ui/vlib.h"

namespace drav {
namespace {

namespace fs = std::filesystem;

// One-based, as the series counts its axes: run() and the tests look the axis up at kX - 1, which
// makes X element 4 of the angle vector.
constexpr std::int32_t kX = 5;  // the X axis

// What a caller hands to a series; run() passes it on and keeps the
// in/out values.
struct SeriesCall {
    // 1 runs the series in its own command mode, which writes over an existing frame without a
    // question; tests that expect a question set 0.
    std::int32_t mode = 1;
    std::int32_t count = 1;
    // Goes in as the place of the first frame and comes back from run() as the place where a
    // following frame would be taken.
    float x = 10.0F;
    std::int32_t axis = kX;
    // Added to the axis position from one frame to the next; 0 takes the frames at the same place.
    float step = 0.0F;
    // Counting time of each frame. With 0 nothing is collected, yet the frame is still made and
    // saved, so tests that look only at names, header items or refusals use it to skip the
    // exposure.
    float seconds = 1.0F;
    std::string job = "scan";
    std::string run = "1";
    std::string number = "000";
    // Upper end of the display contrast. With 0 a saved frame is not shown; above 0 it is, over
    // the range 0 to this value.
    std::int32_t white = 0;
    std::int32_t real_time = 0;
    // With 0 a frame adds to the one held in memory instead of starting from an empty image,
    // provided the two sizes agree.
    std::int32_t pre_clear = 1;
    std::int32_t confirm = 1;

    // Filled by run() from the present angles, so values set here by a test are lost; the series
    // changes it in place.
    AxisVector positions{};
    // The series writes the number text of the next free frame back here, so it can be read after
    // run() and given to a following series.
    FixedText<40> number_field;
};

// The header of a frame read back from disk. It means something only when ok is true; a failed
// open leaves ok false.
struct Saved {
    HeaderBuffer header{};
    bool ok = false;
};

// Drives whole series against the simulator. Instrument, settings and services are shared by the
// whole process, so SetUp() brings them to a known state and TearDown() puts them back; tests then
// call run() and judge the saved files, the recorded status lines and the simulator's call log.
class ScanSeries : public test::DisplayFixture {
public:
    void SetUp() override {
        test::DisplayFixture::SetUp();
        // Comes before the settings below because it also resets the run mode flags, and would
        // undo no_goniometer and command_mode if it ran after them.
        reset_instrument();
        system_config().frame_size = kN;
        flood_correction().size = kN;
        flood_correction().name.set("LINEAR");
        flood_set_linear_tables(flood_correction(), kN);
        ASSERT_EQ(DET_CONNECT(), 0);
        // Marks the frame in memory as not valid, the state that a broken unwarp leaves behind and
        // that a completed frame clears.
        frame_memory().frame_invalid = 1;
        sim_instrument().controller_open = true;
        run_mode_flags().no_goniometer = 0;
        run_mode_flags().command_mode = 1;
        // Called from inside the running series. The text and the colours in force at that moment
        // are stored in step, so lines[i] belongs to colours[i], and on_line runs last so that a
        // test can raise a break or type a key at an exact point of the series.
        cmd_services().status_line = [this](TextIn text) {
            lines.emplace_back(text_trim(text));
            colours.emplace_back(V_GET_COLOR(), V_GET_BACKGROUND());
            if (on_line) on_line(lines.back());
        };
        // The remote tests need the online state; the senders below then swallow whatever the
        // series would send out and report success with 0.
        EV_SET_ONLINE(1);
        ev_set_remote_int_sender([](TextIn, std::int32_t) { return 0; });
        ev_set_remote_line_sender([](std::int32_t, TextIn) { return 0; });
        msg_services().net_send_text = [](TextIn, TextIn) { return 0; };
        pause_state_reset();
    }
    void TearDown() override {
        reset_instrument();
        correction_state_reset();
        msg_services_reset();
        os_fs_reset();
        pause_state_reset();
        EV_SET_ONLINE(0);
        ev_set_remote_int_sender(nullptr);
        ev_set_remote_line_sender(nullptr);
        test::DisplayFixture::TearDown();
    }
    // Static and free of fixture state beyond the globals, so a test can also call it between its
    // cases. It clears applied faults, and the run mode flags with them, so a caller must set
    // no_goniometer and the controller state again.
    static void reset_instrument() {
        sim_instrument_reset();
        det_layer_services_reset();
        gc_services_reset();
        run_mode_flags_reset();
        brk_reset();
        std::fill(FrameImage.begin(), FrameImage.end(), 0);
    }

    // Starts a series from where the stage stands: the present angles fill the positions and only
    // the scanned axis gets the wanted start value. After the call the new axis position goes back
    // into c.x, while number_field and count are changed in c itself.
    StatusCode run(SeriesCall& c) {
        c.positions = {};
        GcVector now{};
        GC_GET_ANGLES(now);
        std::copy_n(now.begin(), 8, c.positions.begin());
        // Axis numbers start at 1, so axis 0 would index before the array; for such a call the
        // positions stay at the present angles.
        if (c.axis >= 1) c.positions[static_cast<std::size_t>(c.axis - 1)] = c.x;
        c.number_field.set(c.number);
        // Emptied here so that the logs tell of this series alone, even when a test has run
        // another one before it.
        sim_instrument().call_log.clear();
        lines.clear();
        colours.clear();
        const StatusCode status = SCAN_COLLECT_SERIES(
            c.mode, "Series title", "sample A", 7, c.count, c.positions, c.axis, c.step, c.seconds,
            c.job, c.run, c.number_field.span(), c.white, c.real_time, c.pre_clear, c.confirm);
        if (c.axis >= 1) c.x = c.positions[static_cast<std::size_t>(c.axis - 1)];
        return status;
    }

    // The frames in the frames directory, by name.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        // A directory iterator gives no fixed order. After sorting, frames that share job and run
        // stand in number order, so front and back are the first and the last frame.
        for (const auto& e : fs::directory_iterator(dir.path()))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Opens the frame for its header and closes it again at once; the pixels are not looked at. An
    // open that fails is reported through ok, not as a test failure, so the caller has to check it
    // where that matters.
    Saved saved(const std::string& name) const {
        Saved s;
        StatusCode st = 0;
        const std::int32_t handle = FRA_OPEN(dir.path() + "/" + name, " ", "OLD", s.header, st);
        if (st != 0) return s;
        FRA_CLOSE(handle, st);
        s.ok = true;
        return s;
    }
    // The shutter entries of the simulator's log, in the order in which they were made and without
    // the other calls between them.
    std::vector<std::string> shutter_calls() const {
        std::vector<std::string> out;
        for (const std::string& c : sim_instrument().call_log)
            if (c.rfind("shutter", 0) == 0) out.push_back(c);
        return out;
    }
    std::int64_t count_lines(const std::string& prefix) const {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }

    // Size of the configured frame and of the display tables. It differs from the 512 rows and
    // columns written into a new frame's header, so size checks must pick the right one of the
    // two.
    static constexpr std::int32_t kN = 64;
    // The NROWS and NCOLS of a new frame's header below 1024 (their default):
    // the collections of these tests are of this size.
    static constexpr std::int32_t kNewHeaderSize = 512;
    ScopedTestHost host{epoch_us_from_utc({2026, 12, 16, 15, 0, 0, 0})};
    std::vector<std::string> lines;                              // the status line, in order
    std::vector<std::pair<std::int32_t, std::int32_t>> colours;  // colour, background of each
    // May be empty. Handlers often capture locals of a test by reference, so they are taken away
    // again before a later run could call them with those locals gone.
    std::function<void(const std::string&)> on_line;
};

// Reads K values of a numeric item. A missing item is recorded with EXPECT, since ASSERT cannot be
// used in a function that returns a value, and zeros come back, so the caller's own comparison may
// fail as well.
template <typename T, std::size_t K = 1>
std::array<T, K> item(const HeaderBuffer& h, TextIn key) {
    std::array<T, K> v{};
    StatusCode s = 0;
    HDR_GET_NUM(h, key, std::span<T>(v), s);
    EXPECT_EQ(s, 0) << std::string(key);
    return v;
}

// The status is not checked, so an item that cannot be read shows up only when the caller compares
// the text.
std::string text_item(const HeaderBuffer& h, TextIn key) {
    FixedText<80> t;
    StatusCode s = 0;
    HDR_GET_TEXT(h, key, t.span(), 0, s);
    return t.str();
}

// ---- Positions, names and items
// -------------------------------------------------------------

TEST_F(ScanSeries, ThreeFramesStepAlongXAndHandBackTheRest) {
    SeriesCall c;
    c.count = 3;
    c.step = 2.0F;
    ASSERT_EQ(run(c), 0);
    const std::vector<std::string> names = files();
    ASSERT_EQ(names.size(), 3U);
    for (std::size_t k = 0; k < names.size(); ++k) {
        SCOPED_TRACE(names[k]);
        const Saved s = saved(names[k]);
        ASSERT_TRUE(s.ok);
        // The X entry is the first of this item: 10, 12 and 14 for the three frames. The tolerance
        // leaves room for the way the position passes through the drive.
        EXPECT_NEAR((item<float, 4>(s.header, kHdrEnding2)[0]), 10.0F + 2.0F * k, 1e-3F);
        EXPECT_EQ(item<std::int32_t>(s.header, kHdrNumber)[0], static_cast<std::int32_t>(k + 1));
        EXPECT_EQ(item<std::int32_t>(s.header, kHdrNframes)[0], 3);
        EXPECT_EQ(item<std::int32_t>(s.header, kHdrAxis)[0], kX);
        EXPECT_EQ(item<std::int32_t>(s.header, kHdrOscilla)[0], 2);
        EXPECT_EQ(item<std::int32_t>(s.header, kHdrRotate)[0], 0);
        EXPECT_EQ(item<std::int32_t>(s.header, kHdrRun)[0], 1);
        EXPECT_EQ(item<std::int32_t>(s.header, kHdrSampnum)[0], 7);
        EXPECT_EQ(text_item(s.header, kHdrSample), "sample A");
        EXPECT_EQ(text_item(s.header, kHdrSetname), "scan");
        EXPECT_EQ(text_item(s.header, kHdrType), "UNWARPED LINEAR");
        EXPECT_GT(item<std::int32_t>(s.header, kHdrNcounts)[0], 0);
    }
    // Three steps of 2 from 10 give 16, one step beyond the last frame at 14, so a following
    // series continues without a gap.
    EXPECT_NEAR(c.x, 16.0F, 1e-4F);
    // The count is an in/out value as well: 3 went in and 1 comes back.
    EXPECT_EQ(c.count, 1);
    // The number text names the fourth frame: the series started there.
    SeriesCall next;
    // Only the number is carried over. The new series therefore writes 003, beside 000 to 002 of
    // the first one.
    next.number = c.number_field.str();
    next.seconds = 0.0F;
    ASSERT_EQ(run(next), 0);
    EXPECT_EQ(files().size(), 4U);
    // The NUMBER item counts within a series and starts again at 1, although the file name goes on
    // to 003.
    EXPECT_EQ(item<std::int32_t>(saved(files().back()).header, kHdrNumber)[0], 1);
    // The last 8 characters are three digits and the five of \".mfrm\"; the part before them has
    // to be the same in both series.
    EXPECT_EQ(files().back(), names.back().substr(0, names.back().size() - 8) + "003.mfrm")
        << files().back();
}

TEST_F(ScanSeries, RunTextReadInBase36AndBadNamesRefusedBeforeAnythingMoves) {
    struct Case {
        const char* run;
        const char* number;
        bool refused;
        std::int32_t run_item;
    };
    // z is the highest digit in base 36 and gives 35, and a blank run text reads as 0. Neither
    // stops the series.
    const Case cases[] = {
        {"z", "000", false, 35},
        {" ", "000", false, 0},
        {"1", "123456789", true, 0},  // longer than the number field
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.run + std::string("/") + k.number);
        // Each case starts with an empty directory, since files() counts whatever an earlier case
        // has left there.
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        SeriesCall c;
        c.run = k.run;
        c.number = k.number;
        c.seconds = 0.0F;
        c.x = 12.0F;
        const StatusCode status = run(c);
        if (k.refused) {
            EXPECT_NE(status, 0);
            EXPECT_TRUE(files().empty());
            // The closing call is made even when the series is refused at the start. It being the
            // single entry shows that the shutter sequence of a frame never began.
            EXPECT_EQ(shutter_calls(), (std::vector<std::string>{"shutter 0"}));
        } else {
            ASSERT_EQ(status, 0);
            ASSERT_EQ(files().size(), 1U);
            EXPECT_EQ(item<std::int32_t>(saved(files()[0]).header, kHdrRun)[0], k.run_item);
        }
    }
}

// The first frame takes 999, and the step to the next name then has no three-digit number left.
// The series ends there with an error, but what has been saved stays and the shutter is closed.
TEST_F(ScanSeries, NumberRunningOutKeepsTheFrameBeforeAndEndsWithTheNameStatus) {
    SeriesCall c;
    c.count = 3;
    c.number = "999";
    c.seconds = 0.0F;
    const StatusCode status = run(c);
    EXPECT_NE(status, 0);
    EXPECT_EQ(files().size(), 1U);
    EXPECT_EQ(shutter_calls().back(), "shutter 0");
}

// A job text with a node in front of \"::\" ends the series with status 3 at the point where the
// name is made. That lies before the shutter sequence and before the drive, so the log holds just
// the closing call.
TEST_F(ScanSeries, NodeJobEndsAtItsNameWithoutMovingOrOpening) {
    SeriesCall c;
    c.job = "$NETHOST::NEWFRAM";
    c.x = 12.0F;
    EXPECT_EQ(run(c), 3);
    EXPECT_EQ(shutter_calls(), (std::vector<std::string>{"shutter 0"}));
    EXPECT_TRUE(files().empty());
    GcVector now{};
    GC_GET_ANGLES(now);
    EXPECT_NE(now[4], 12.0F);  // X was not driven
}

TEST_F(ScanSeries, GeometryOfTheFrameInMemoryGoesIntoEveryFrame) {
    // A frame in memory with an orientation matrix (columns: reciprocal axes).
    SeriesCall first;
    // A series with counting time 0 is a quick way to get a valid frame with a header into memory.
    first.seconds = 0.0F;
    ASSERT_EQ(run(first), 0);
    // The columns have lengths 0.1, 0.2 and 0.25 and stand at right angles, so the cell edges
    // expected below are their inverses: 10, 5 and 4.
    const float matrix[9] = {0.1F, 0.0F, 0.0F, 0.0F, 0.2F, 0.0F, 0.0F, 0.0F, 0.25F};
    const float detpar[6] = {1.0F, 2.0F, 0.0F, 0.0F, 0.0F, 0.0F};
    StatusCode s = 0;
    // Changes the header in memory and not the saved file; the next series takes its geometry from
    // there.
    HDR_PUT_NUM(FrameHeader, kHdrMatrix, std::span<const float>(matrix), s);
    HDR_PUT_NUM(FrameHeader, kHdrDetpar, std::span<const float>(detpar), s);
    ASSERT_EQ(s, 0);
    // Removes the first series' file, so that files().at(0) below can only be the frame made after
    // the header was changed.
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    SeriesCall c;
    c.seconds = 0.0F;
    ASSERT_EQ(run(c), 0);
    const Saved out = saved(files().at(0));
    const auto cell = item<float, 6>(out.header, kHdrCell);
    EXPECT_NEAR(cell[0], 10.0F, 1e-3F);
    EXPECT_NEAR(cell[1], 5.0F, 1e-3F);
    EXPECT_NEAR(cell[2], 4.0F, 1e-3F);
    // The geometry turns the y offset; the frame gets it back as stored.
    const auto d = item<float, 6>(out.header, kHdrDetpar);
    EXPECT_FLOAT_EQ(d[0], 1.0F);
    EXPECT_FLOAT_EQ(d[1], 2.0F);
}

// ---- Shutter sequence
// ---------------------------------------------------------------------

TEST_F(ScanSeries, ShutterSequenceByOutcome) {
    // arrange runs after the case has been reset and just before the series, so it may apply
    // faults, set on_line, change the call or run a series of its own.
    struct Case {
        const char* name;
        std::function<void(ScanSeries&, SeriesCall&)> arrange;
        bool ok;
        std::vector<std::string> shutter;
    };
    // Each completed frame adds the pair 1, -9999 between the leading 9999 and the final 0, hence
    // two pairs for two frames. A failed collection goes from 1 straight to 0, and a declined
    // overwrite has no pair at all.
    const Case cases[] = {
        {"normal",
         [](ScanSeries&, SeriesCall& c) { c.count = 2; },
         true,
         {"shutter 9999", "shutter 1", "shutter -9999", "shutter 1", "shutter -9999", "shutter 0"}},
        {"declined overwrite",
         [](ScanSeries& t, SeriesCall& c) {
             // Leaves the file that the case's own series will meet. Its shutter calls do not
             // count, as the next run() clears the log.
             SeriesCall before;
             before.seconds = 0.0F;
             ASSERT_EQ(t.run(before), 0);
             // The answer is typed ahead, so it already waits in the input when the series asks
             // whether to overwrite.
             c.mode = 0;
             t.host.host.type("n");
         },
         false,
         {"shutter 9999", "shutter 0"}},
        {"failed collection",
         [](ScanSeries&, SeriesCall&) { sim_instrument_apply_faults("detector-read"); },
         false,
         {"shutter 9999", "shutter 1", "shutter 0"}},
        {"break during the collection",
         [](ScanSeries& t, SeriesCall& c) {
             c.count = 3;
             // Raises the break while the first of three frames is being announced, so the
             // sequence shows one pair and no second opening.
             t.on_line = [](const std::string& l) {
                 if (l.rfind("Collecting", 0) == 0) BRK_SET(1);
             };
         },
         false,
         {"shutter 9999", "shutter 1", "shutter -9999", "shutter 0"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        // Takes away the fault of the case before, which would otherwise make the later cases fail
        // too. The lines after it set again what this reset has cleared.
        reset_instrument();
        sim_instrument().controller_open = true;
        run_mode_flags().no_goniometer = 0;
        ASSERT_EQ(DET_CONNECT(), 0);
        frame_memory().frame_invalid = 1;
        // Must come before arrange, since one of the cases installs a handler of its own there.
        on_line = nullptr;
        SeriesCall c;
        k.arrange(*this, c);
        const StatusCode status = run(c);
        EXPECT_EQ(status == 0, k.ok) << status;
        EXPECT_EQ(shutter_calls(), k.shutter);
        // Holds for every case, failed ones included: the series ends with the shutter closed and
        // no break left over for the next command.
        EXPECT_EQ(sim_instrument().shutter, 0);
        EXPECT_EQ(BRK_PENDING(), 0);
    }
}

TEST_F(ScanSeries, BreakInsideAFrameKeepsOnlyTheEarlierFrames) {
    SeriesCall c;
    c.count = 3;
    int collecting = 0;
    // The counter moves only on lines that begin with \"Collecting\", so the break comes during
    // the second frame. That frame is dropped and the first one stays on disk.
    on_line = [&](const std::string& l) {
        if (l.rfind("Collecting", 0) == 0 && ++collecting == 2) BRK_SET(1);
    };
    EXPECT_EQ(run(c), kInterruptedByUser);
    EXPECT_EQ(files().size(), 1U);
    EXPECT_EQ(BRK_PENDING(), 0);  // cleared with the goniometer
}

TEST_F(ScanSeries, WithoutGoniometerABreakStaysForTheCommandLoop) {
    run_mode_flags().no_goniometer = -1;
    SeriesCall c;
    c.count = 2;
    c.seconds = 0.0F;
    // Raises the break at the collecting message or at an empty status line, whichever the series
    // writes first.
    on_line = [](const std::string& l) {
        if (l.rfind("Collecting", 0) == 0 || l.empty()) BRK_SET(1);
    };
    const StatusCode status = run(c);
    // Without a goniometer the break is neither reported nor cleared by the series: the status is
    // 0 and the break stays pending, unlike the test before. No call reaches the instrument
    // either, so there is not even a closing shutter entry.
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(files().empty());  // the break was seen before the save
    EXPECT_EQ(BRK_PENDING(), 1);
    EXPECT_TRUE(sim_instrument().call_log.empty());
}

// ---- Keeping the frame in memory
// ------------------------------------------------------------

TEST_F(ScanSeries, PreClearOffAddsBothExposuresAndRecordsWhereEachWasTaken) {
    SeriesCall c;
    c.count = 2;
    c.step = 2.0F;
    // The frame in memory is marked invalid by SetUp(), so the first exposure starts empty and the
    // second one adds to it.
    c.pre_clear = 0;
    ASSERT_EQ(run(c), 0);
    // The series says that it adds, and so does the status line of each
    // frame while it is collected, beside what ESC and Ctrl+C do there.
    EXPECT_EQ(count_lines("Pre-clear off: each frame adds to the frame in memory"), 1);
    std::vector<std::string> collecting;
    for (const std::string& l : lines)
        if (l.rfind("Collecting ", 0) == 0) collecting.push_back(l);
    ASSERT_EQ(collecting.size(), 2U);
    for (const std::string& l : collecting) {
        EXPECT_NE(l.find(".  ESC stops after this frame, Ctrl+C now.  Pre-clear off"), std::string::npos) << l;
        // The default window's status line (87 columns) keeps the hint whole.
        const std::string shown = msg_line_fit(l, 87);
        EXPECT_NE(shown.find("ESC stops after this frame,"), std::string::npos) << shown;
        EXPECT_NE(shown.find("Ctrl+C now"), std::string::npos) << shown;
    }
    const std::vector<std::string> names = files();
    ASSERT_EQ(names.size(), 2U);
    const Saved a = saved(names[0]);
    const Saved b = saved(names[1]);
    const std::int32_t first = item<std::int32_t>(a.header, kHdrNcounts)[0];
    const std::int32_t both = item<std::int32_t>(b.header, kHdrNcounts)[0];
    EXPECT_GT(first, 0);
    // Two equal exposures should double the counts. The simulator adds counting noise, so a tenth
    // of one exposure is allowed as difference.
    EXPECT_NEAR(both, 2.0 * first, 0.1 * first);
    // The pixels (the frame in memory is the last one saved) and the times
    // hold both exposures.
    std::int64_t sum = 0;
    // A new frame's image fills the first 512 x 512 values of FrameImage. Their sum has to equal
    // the NCOUNTS of the second file, which ties the header to the pixels.
    for (std::size_t i = 0; i < static_cast<std::size_t>(kNewHeaderSize * kNewHeaderSize); ++i)
        sum += FrameImage[i];
    EXPECT_EQ(sum, both);
    EXPECT_FLOAT_EQ(item<float>(b.header, kHdrElapsda)[0],
                    2.0F * item<float>(a.header, kHdrElapsda)[0]);
    // The second frame was taken at X = 12.
    EXPECT_FLOAT_EQ(item<float>(a.header, kHdrStart)[0], 10.0F);
    // START follows the latest exposure, 10 + 2 = 12, although the image also holds the one taken
    // at 10.
    EXPECT_FLOAT_EQ(item<float>(b.header, kHdrStart)[0], 12.0F);
    EXPECT_EQ(item<std::int32_t>(b.header, kHdrAxis)[0], 5);
    EXPECT_FLOAT_EQ(item<float>(b.header, kHdrRange)[0], 0.0F);
    // This item is the same in both frames although X has moved, so it cannot tell where the
    // second exposure was taken; START and ENDING2 do.
    EXPECT_EQ((item<float, 4>(a.header, kHdrAngles)), (item<float, 4>(b.header, kHdrAngles)));
    EXPECT_EQ(item<std::int32_t>(b.header, kHdrNumber)[0], 2);
    EXPECT_NEAR((item<float, 4>(b.header, kHdrEnding2)[0]), 12.0F, 1e-3F);
}

TEST_F(ScanSeries, KeptFrameOfOneBytePixelsIsWidenedBeforeTheCountsAdd) {
    // Without counting noise the same exposure onto the same frame gives the
    // same image, whether the display left the frame packed or widened it.
    SimSettings quiet;
    // With noise on, two exposures would differ by chance and the images could not be compared
    // pixel by pixel.
    quiet.noise = false;
    // The frame kept has the size of a new frame's header.
    const std::int32_t n = kNewHeaderSize;
    // The values run from 0 to 4 by row, so a pixel fits into one byte.
    write_frame("small.mfrm", n, [](std::int32_t r, std::int32_t) { return r % 5; });
    const std::size_t pixels = static_cast<std::size_t>(n) * n;
    std::vector<std::vector<std::int32_t>> images;
    // The upper contrast limit decides what the display leaves in memory: with 100000 the pixels
    // are widened to four bytes, with 10 they stay packed in one. The check of NPIXELB makes sure
    // that both states are really met.
    for (const std::int32_t upper : {100000, 10}) {
        SCOPED_TRACE(upper);
        // Done again in each pass, so that both exposures start from the same simulator state and
        // differ only in the width of the kept pixels.
        sim_instrument_configure(quiet);
        sim_instrument().controller_open = true;
        ASSERT_EQ(DET_CONNECT(), 0);
        ASSERT_EQ(DISPLAY_FRAME(1, spec("small.mfrm"), 0, 0, upper, n / 2, n / 2, 1), 0);
        ASSERT_EQ(item<std::int32_t>(FrameHeader, kHdrNpixelb)[0], upper == 10 ? 1 : 4);
        SeriesCall c;
        c.pre_clear = 0;
        c.job = "k" + std::to_string(upper);  // within the 7 characters the names keep
        ASSERT_EQ(run(c), 0) << pending_error_text().str();
        EXPECT_EQ(item<std::int32_t>(FrameHeader, kHdrNpixelb)[0], 4);
        // Copied out, as the next pass loads its own frame into FrameImage.
        images.emplace_back(FrameImage.begin(), FrameImage.begin() + pixels);
    }
    std::int64_t before = 0, after = 0;
    // Each row r holds n pixels of value r % 5. This is the content of the frame before the
    // exposure, and a larger sum afterwards shows that counts were added on top.
    for (std::int32_t r = 0; r < n; ++r) before += static_cast<std::int64_t>(r % 5) * n;
    for (const std::int32_t v : images[1]) after += v;
    EXPECT_GT(after, before);
    // The packed frame has to end up like the widened one. Adding counts to pixels still packed
    // would give a different image.
    EXPECT_TRUE(images[0] == images[1]);
}

TEST_F(ScanSeries, FreshFrameSetsSlotOneAndTheLiveContrast) {
    struct Case {
        std::int32_t real_time;
        std::int32_t white;
        bool colour_bar;  // drawn for 0 .. white while setting up
        bool displayed;   // the saved frame is shown, which sets slot 1 again
    };
    const Case cases[] = {{1, 50, true, false}, {0, 50, false, true}, {0, 0, false, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.real_time) + "/" + std::to_string(k.white));
        // Clears the slot values and the recorded calls, so that what is checked below comes from
        // this series.
        display_state_reset();
        display_service_calls().calls.clear();
        SeriesCall c;
        c.real_time = k.real_time;
        c.white = k.white;
        c.seconds = 0.0F;
        ASSERT_EQ(run(c), 0);
        const std::vector<std::string>& calls = display_service_calls().calls;
        // The end of the recorded argument list, \",0,50)\" for a white of 50; it picks out a bar
        // drawn over 0 to white among other bars.
        const std::string bar = ",0," + std::to_string(k.white) + ")";
        const bool drawn = std::any_of(calls.begin(), calls.end(), [&](const std::string& l) {
            return l.rfind("IMG_DRAW_COLOR_BAR(", 0) == 0 && l.find(bar) != std::string::npos;
        });
        EXPECT_EQ(drawn, k.colour_bar);
        // Slot 1 is element 0 of these arrays. White becomes its upper limit whether or not the
        // frame is shown.
        EXPECT_EQ(display_state().upper[0], k.white);
        EXPECT_EQ(display_state().lower[0], 0);
        EXPECT_EQ(display_state().current_slot, 1);
        // Showing the saved frame fills the slot a second time, so the values of the fresh frame
        // can be checked only where nothing was shown.
        if (k.displayed) continue;
        const DisplaySlot& slot = display_slots().slot[0];
        // The 64 pixel frame is spread over 512 display pixels, a magnification of 8.
        EXPECT_FLOAT_EQ(slot.magnification, 512.0F / kN);
        EXPECT_EQ(slot.rows, kN);
        EXPECT_EQ(slot.columns, kN);
        EXPECT_EQ(slot.frame_name.str(), "scan_1_000.mfrm");
    }
}

// A frame saved without being shown (/DISPLAY=0) after another frame was
// shown: the panel tells the saved frame's name, counts and time, and the
// picture of the frame before is gone.
TEST_F(ScanSeries, AFrameNotShownLeavesNoPictureOfAnotherUnderItsName) {
    // Searches the sent pairs from the end, since a tag can be sent several times and the newest
    // value is what the panel shows; \"none\" means it was never sent.
    auto last = [this](const std::string& tag) {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->first == tag) return it->second;
        return std::string("none");
    };
    sim_instrument().shutter = 1;
    SeriesCall shown;
    shown.white = 50;
    shown.seconds = 2.0F;
    ASSERT_EQ(run(shown), 0);
    // Counts the pixels of the image area that differ from pixel value 0. A cleared area gives 0,
    // and any picture gives more.
    auto picture = [] {
        std::int32_t x = 0, y = 0, w = 0, h = 0;
        StatusCode st = 0;
        WIN_AREA_RECT(kWinImage, x, y, w, h, st);
        std::int64_t lit = 0;
        for (int py = y; py < y + h; ++py)
            for (int px = x; px < x + w; ++px)
                lit += display_device().surface.at(px, py) != v_pixel_value(0);
        return lit;
    };
    ASSERT_GT(picture(), 0);

    SeriesCall hidden;
    // A number of its own keeps the first file apart, and white stays at 0, so this frame is saved
    // but not displayed.
    hidden.number = "001";
    hidden.seconds = 1.0F;
    ASSERT_EQ(run(hidden), 0);
    const Saved s = saved("scan_1_001.mfrm");
    ASSERT_TRUE(s.ok);
    // SB, SH and SI have to tell the new frame's name, counts and time as its own header gives
    // them, not those of the frame shown before.
    EXPECT_EQ(last("SB"), "scan_1_001.mfrm");
    EXPECT_EQ(last("SH"), std::to_string(item<std::int32_t>(s.header, kHdrNcounts)[0]));
    EXPECT_EQ(last("SI"), std::to_string(item<float>(s.header, kHdrCumulat)[0]));
    EXPECT_EQ(picture(), 0);
}

TEST_F(ScanSeries, CountingTimeZeroCollectsNothingAndSavesTheItems) {
    SeriesCall c;
    c.seconds = 0.0F;
    ASSERT_EQ(run(c), 0);
    // The detector was never started: no collection is set up and the log has no \"enable\" entry.
    // The frame is saved all the same, as number 1 with 0 counts.
    EXPECT_EQ(sim_instrument().collection.kind, SimCollectionKind::kNone);
    EXPECT_EQ(
        std::count(sim_instrument().call_log.begin(), sim_instrument().call_log.end(), "enable"),
        0);
    ASSERT_EQ(files().size(), 1U);
    const Saved s = saved(files()[0]);
    EXPECT_EQ(item<std::int32_t>(s.header, kHdrNumber)[0], 1);
    EXPECT_EQ(item<std::int32_t>(s.header, kHdrNcounts)[0], 0);
}

// ---- Unwarping
// ----------------------------------------------------------------------------

TEST_F(ScanSeries, SpatialCorrectionDecidesTheUnwarp) {
    struct Case {
        const char* spatial;
        bool break_while_unwarping;
        const char* type;  // "": nothing saved
        bool unwarping_shown;
    };
    // \"linear\" in small letters and the longer \"LINEARITY\" are both taken as linear: no
    // unwarping message appears and the type says so. Another name does unwarp, and a break during
    // that leaves no file.
    const Case cases[] = {
        {"linear", false, "UNWARPED LINEAR", false},  // its CENTER is the reference
        {"LINEARITY", false, "UNWARPED LINEAR", false},
        {"spots", false, "UNWARPED", true},
        {"spots", true, "", true},
    };
    // A negative value means not yet set. The first case stores its CENTER here, and the later
    // saved frames, unwarped or not, have to give exactly the same one.
    std::array<float, 2> reference{-1.0F, -1.0F};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.spatial + std::string(k.break_while_unwarping ? " break" : ""));
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        spatial_correction().name.set(k.spatial);
        on_line = [&](const std::string& l) {
            if (k.break_while_unwarping && l == "Unwarping...") BRK_SET(1);
        };
        SeriesCall c;
        const StatusCode status = run(c);
        EXPECT_EQ(count_lines("Unwarping...") > 0, k.unwarping_shown);
        if (*k.type != '\0') {
            EXPECT_EQ(status, 0);
            ASSERT_EQ(files().size(), 1U);
            const Saved s = saved(files()[0]);
            EXPECT_EQ(text_item(s.header, kHdrType), k.type);
            const auto centre = item<float, 2>(s.header, kHdrCenter);
            if (reference[0] < 0.0F) reference = centre;
            EXPECT_EQ(centre, reference);
            EXPECT_EQ(frame_memory().frame_invalid, 0);
        } else {
            EXPECT_EQ(status, kInterruptedByUser);
            EXPECT_TRUE(files().empty());
            // A frame whose unwarp was broken off must not pass as usable, so it stays marked
            // invalid, while the saved cases clear the mark.
            EXPECT_EQ(frame_memory().frame_invalid, 1);
            EXPECT_EQ(shutter_calls().back(), "shutter 0");
        }
    }
    // The handler refers to locals of this test and must not outlive them.
    on_line = nullptr;
    spatial_correction() = SpatialCorrection{};
}

// ---- X-ray check
// ----------------------------------------------------------------------------

TEST_F(ScanSeries, NoXraysRetriesThreeTimesThenEnds) {
    sim_instrument_apply_faults("no-xrays");
    SeriesCall c;
    c.count = 2;
    // The first frame fails its check for good, so the second of the two is never tried and the
    // status is that of the X-ray check.
    EXPECT_EQ(run(c), 1032);
    std::vector<std::string> retries;
    for (const std::string& l : lines)
        if (l.rfind("Apparent", 0) == 0) retries.push_back(l);
    EXPECT_EQ(retries, (std::vector<std::string>{"Apparent source failure:  retry # 1",
                                                 "Apparent source failure:  retry # 2",
                                                 "Apparent source failure:  retry # 3"}));
    EXPECT_EQ(files().size(), 1U);  // the last attempt's file stays
    const std::vector<std::string> shutter = shutter_calls();
    // One first attempt and three retries, each of which opens the shutter again; all four write
    // to the same name, hence the single file.
    EXPECT_EQ(std::count(shutter.begin(), shutter.end(), "shutter 1"), 4);
    EXPECT_EQ(shutter.back(), "shutter 0");
    EXPECT_EQ(sim_instrument().shutter, 0);
}

TEST_F(ScanSeries, PreClearOffStartsAfreshOnAFrameOfAnotherSize) {
    SeriesCall first;
    ASSERT_EQ(run(first), 0);
    // The frame in memory says it is a 1024 frame.
    const std::array<std::int32_t, 1> big{1024};
    StatusCode st = 0;
    HDR_PUT_NUM(FrameHeader, kHdrNrows, std::span<const std::int32_t>(big), st);
    HDR_PUT_NUM(FrameHeader, kHdrNcols, std::span<const std::int32_t>(big), st);
    ASSERT_EQ(st, 0);
    SeriesCall c;
    c.pre_clear = 0;
    c.job = "other";
    ASSERT_EQ(run(c), 0);
    // The frame has a new frame's size and holds this exposure only.
    EXPECT_EQ(item<std::int32_t>(FrameHeader, kHdrNrows)[0], kNewHeaderSize);
    // Adding to the first frame would give 2 s; about 1 s shows that the exposure started from an
    // empty frame.
    EXPECT_NEAR(item<float>(FrameHeader, kHdrElapsda)[0], c.seconds, 0.05F);
}

TEST_F(ScanSeries, XrayCheckOnlyWithinItsExposureRange) {
    // The frame in memory is kept (counting time 0), so its ELAPSDA and its
    // pixels (NCOUNTS is their sum) decide.
    struct Case {
        float elapsed;
        std::int32_t counts;
        float minimum;
        StatusCode status;
    };
    // With no counts the check fails at 600 s and no longer applies at 601 s or at 0 s. Otherwise
    // the rate must lie above the minimum: 100 counts in 10 s are exactly 10 per second and fail,
    // while 101 counts give 10.1 and pass.
    const Case cases[] = {
        {600.0F, 0, 0.0F, 1032}, {601.0F, 0, 0.0F, 0},      {0.0F, 0, 0.0F, 0},
        {10.0F, 1, 0.0F, 0},     {10.0F, 100, 10.0F, 1032},  // at the minimum rate
        {10.0F, 101, 10.0F, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.elapsed);
        SeriesCall first;
        // Its elapsed time is 0, so it passes the check even though the minimum rate of the case
        // before is still set.
        first.seconds = 0.0F;
        ASSERT_EQ(run(first), 0);
        StatusCode s = 0;
        HDR_PUT_NUM(FrameHeader, kHdrElapsda, std::span<const float>(&k.elapsed, 1), s);
        ASSERT_EQ(s, 0);
        // Empties the image first, so that the single pixel set next is the whole sum and NCOUNTS
        // becomes exactly k.counts.
        std::fill_n(FrameImage.begin(), kNewHeaderSize * kNewHeaderSize, 0);
        FrameImage[0] = k.counts;
        configure_form().number(6) = k.minimum;
        SeriesCall c;
        c.seconds = 0.0F;
        // Together with counting time 0 this keeps the prepared frame as it is: nothing is cleared
        // and nothing is added.
        c.pre_clear = 0;
        EXPECT_EQ(run(c), k.status);
        EXPECT_EQ(count_lines("Apparent") > 0, k.status != 0);
    }
    // The form is shared by the whole process, and the last case leaves a minimum of 10 in it.
    configure_form_reset();
}

// ---- Pause and break at frame boundaries
// ----------------------------------------------------

TEST_F(ScanSeries, RemoteCommandsDuringTheSecondFrame) {
    struct Case {
        const char* name;
        const char* during;  // remote text while frame 2 is collected
        bool resume;         // RESUME after three pause messages, else Esc
        StatusCode status;
        std::size_t frames;
    };
    // The frame being collected when the command comes is finished and saved, so an ended series
    // has 2 files. A remote BREAK also waits for the end of the frame, unlike BRK_SET, which drops
    // it.
    const Case cases[] = {
        {"pause then resume", "PAUSE\r\n", true, 0, 5},
        {"pause then Esc", "PAUSE\r\n", false, kInterruptedByUser, 2},
        {"break", "BREAK\r\n", false, kInterruptedByUser, 2},
    };
    const std::string paused = "Data collection is paused -- CTRL-Q to resume, ESC to abort";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        int collecting = 0;
        int messages = 0;
        std::int64_t first_message_us = 0;
        std::int64_t third_message_us = 0;
        on_line = [&](const std::string& l) {
            // The text arrives while the series announces its second frame, so the command is
            // waiting when that frame is done.
            if (l.rfind("Collecting", 0) == 0 && ++collecting == 2) host.host.remote(k.during);
            if (l == paused) {
                ++messages;
                if (messages == 1) first_message_us = host.clock.steady_us();
                // Answering at the third message lets two full intervals pass on the virtual
                // clock, which are measured below.
                if (messages == 3) {
                    third_message_us = host.clock.steady_us();
                    if (k.resume)
                        host.host.remote("RESUME\r\n");
                    else
                        host.host.key(kVkEscape, 27);
                }
            }
        };
        SeriesCall c;
        c.count = 5;
        c.seconds = 1.0F;
        EXPECT_EQ(run(c), k.status);
        EXPECT_EQ(files().size(), k.frames);
        // Compared through std::string because == on two char pointers would compare addresses,
        // not text.
        if (k.during == std::string("PAUSE\r\n")) {
            EXPECT_EQ(messages, 3);
            // 51 turns of 0.1 s between the messages.
            EXPECT_GE(third_message_us - first_message_us, 10200000);
            // Three messages enclose two gaps of 5.1 s, so 10.2 s is the least. The upper limit
            // leaves half a second for the rest and would catch a gap that is one second too long.
            EXPECT_LT(third_message_us - first_message_us, 10700000);
        } else {
            EXPECT_EQ(messages, 0);
        }
        EXPECT_EQ(shutter_calls().back(), "shutter 0");
        on_line = nullptr;
    }
}

// The shutter word each time a drive's wait looked at the stage moving.
std::vector<std::int32_t> g_series_shutter_while_moving;
// Called by the simulator while a drive waits. It notes the shutter word and returns 0, which lets
// the drive go on.
std::int32_t note_series_shutter_while_moving() {
    g_series_shutter_while_moving.push_back(sim_instrument().shutter);
    return 0;
}

// ESC while a frame is collected stops the series once that frame is
// saved, before the stage moves on, whether or not the frame is shown as it
// grows (the real-time display reads the keys meanwhile); the shutter is
// closed during every move.
TEST_F(ScanSeries, EscDuringAFrameStopsAfterIt) {
    const struct {
        const char* name;
        std::int32_t real_time;
        std::int32_t white;
    } cases[] = {{"no display", 0, 0}, {"real-time display", 1, 1000}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        int collecting = 0;
        bool pressed = false;
        // Without the display the key waits in the input; with it, the live
        // display reads it during the second frame (handed to it there, so
        // that how fast the frame is collected does not matter).
        on_line = [&](const std::string& l) {
            // real_time is tested last on purpose: the count has to go up in the live display case
            // too, because the key reader below waits for it to reach 2.
            if (l.rfind("Collecting", 0) == 0 && ++collecting == 2 && k.real_time == 0)
                host.host.key(kVkEscape, 27);
        };
        // Kept so that the original reader can be put back; the replacement refers to locals of
        // this case.
        const auto inkey = det_layer_services().inkey;
        if (k.real_time != 0)
            det_layer_services().inkey = [&]() -> std::int32_t {
                // -1 stands for no key. The flag makes the key come once, as a reader that gave 27
                // again and again would look like repeated presses.
                if (collecting != 2 || pressed) return -1;
                pressed = true;
                return 27;
            };
        SeriesCall c;
        c.count = 3;
        c.step = 5.0F;
        c.real_time = k.real_time;
        c.white = k.white;
        // Starts an empty record for each case, so that the moves of one are not taken for those
        // of the other.
        g_series_shutter_while_moving.clear();
        sim_instrument().callbacks.check_interrupt = note_series_shutter_while_moving;
        // The simulator keeps a running count over all cases, so only the difference belongs to
        // this series.
        const std::int32_t drives = sim_instrument().drives;
        EXPECT_EQ(run(c), kInterruptedByUser);
        EXPECT_EQ(files().size(), 2U);
        // To the first frame's place and on to the second's; not to the third's.
        EXPECT_EQ(sim_instrument().drives - drives, 2);
        GcVector at{};
        GC_GET_ANGLES(at);
        // The first frame was taken at 10 and the second at 10 + 5 = 15. The stage rests there and
        // has not gone on to 20.
        EXPECT_NEAR(at[kX - 1], 15.0F, 1e-3F);
        // Without this check the loop below would also pass when no movement was ever noted.
        EXPECT_FALSE(g_series_shutter_while_moving.empty());
        for (const std::int32_t word : g_series_shutter_while_moving) EXPECT_EQ(word, 0);
        sim_instrument().callbacks.check_interrupt = nullptr;
        det_layer_services().inkey = inkey;
        on_line = nullptr;
    }
    // ESC in the live display of a collection outside a series stops nothing.
    SCAN_SET_PAUSE(kPauseRun);
    scan_note_escape();
    EXPECT_EQ(pause_state().value, kPauseRun);
}

TEST(ScanPause, WaitByStateAndKeys) {
    struct Case {
        const char* name;
        std::int32_t state;
        int key;  // typed at once, 0 none
        StatusCode status;
        std::int32_t after;
    };
    // Ctrl+Q puts the state back to running and returns 0. Esc turns the pause into a break, and a
    // break stays set after the wait, so a later wait would end in the same way.
    const Case cases[] = {
        {"running", kPauseRun, 0, 0, kPauseRun},
        {"break", kPauseBreak, 0, kInterruptedByUser, kPauseBreak},
        {"paused, Ctrl+Q", kPausePause, 17, 0, kPauseRun},
        {"paused, Esc", kPausePause, 27, kInterruptedByUser, kPauseBreak},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScopedTestHost host;
        // A paused wait writes to the status line, and this test has no fixture that would receive
        // it.
        cmd_services().status_line = [](TextIn) {};
        SCAN_SET_PAUSE(k.state);
        // The key is typed before the wait begins, so the pause ends as soon as the input is read.
        // \\x11 in the next line is Ctrl+Q, code 17.
        if (k.key == 27) host.host.key(kVkEscape, 27);
        if (k.key == 17) host.host.type("\x11");
        EXPECT_EQ(SCAN_WAIT_IF_PAUSED(), k.status);
        EXPECT_EQ(pause_state().value, k.after);
        cmd_services_reset();
    }
    pause_state_reset();
}

// ---- Messages and questions
// -----------------------------------------------------------------

TEST_F(ScanSeries, CollectingMessageWarnsWhenTheDiskIsNearlyFull) {
    struct Case {
        std::int64_t free_kb;
        bool warning;
    };
    // The two values lie on either side of the limit: the warning starts below 41280 kB, and that
    // value itself is still enough.
    const Case cases[] = {{41279, true}, {41280, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.free_kb);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        // The test hook takes bytes, while the limits and the message count in kB.
        os_set_disk_free_for_tests(k.free_kb * 1024);
        SeriesCall c;
        ASSERT_EQ(run(c), 0);
        const auto it = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("Collecting ", 0) == 0;
        });
        ASSERT_NE(it, lines.end());
        EXPECT_NE(it->find(".  Free disk: " + scan_disk_free_text(k.free_kb)), std::string::npos)
            << *it;
        // The colours were stored together with the lines, so the index of the found line also
        // gives the colours it was written in.
        const auto colour = colours[static_cast<std::size_t>(it - lines.begin())];
        const bool warned = colour.first == v_text_colour_on(V_COLOR_HIGHLIGHT()) &&
                            colour.second == V_COLOR_HIGHLIGHT();
        EXPECT_EQ(warned, k.warning);
        // The warning changes the colours only; the frame is collected and saved in both cases.
        EXPECT_EQ(files().size(), 1U);
    }
}

// The figure names its unit and is short enough never to be cut.
TEST(ScanDiskFree, FiguresNameTheirUnit) {
    // The figures are cut, not rounded, and a unit is kept until its number reaches 10240: 41279 /
    // 1024 is 40.3 and gives 40 MB, 10485759 kB is just short of 10240 MB and gives 10239 MB, and
    // one kB more becomes 10 GB.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 kB"},          {10239, "10239 kB"},     {10240, "10 MB"},
        {41279, "40 MB"},     {10485759, "10239 MB"},  {10485760, "10 GB"},
        {77220000, "73 GB"},  {2147483647, "2047 GB"},
    };
    for (const auto& [kb, text] : cases) EXPECT_EQ(scan_disk_free_text(kb), text) << kb;
}

TEST_F(ScanSeries, QuestionsOnlyInMenuMode) {
    // A multiwire detector with its PDC off and an existing first frame; the
    // program in menu mode, so that any question would be a dialog.
    ScriptedDialogHost dialogs;
    // Puts the scripted host in place for this test; its scope ends before the dialogs object it
    // refers to is gone.
    ScopedDialogHost scope{dialogs};
    run_mode_flags().command_mode = 0;
    sim_instrument().controller_detector_type = 1;
    sim_instrument_apply_faults("pdc-off");
    // The series' own command mode asks nothing, also over an existing frame.
    for (int pass = 0; pass < 2; ++pass) {
        SeriesCall command;
        command.seconds = 0.0F;
        ASSERT_EQ(run(command), 0);
    }
    EXPECT_EQ(files().size(), 1U);
    EXPECT_TRUE(dialogs.errors.empty());

    SeriesCall menu;
    menu.mode = 0;
    menu.count = 3;
    menu.seconds = 0.0F;
    // The answers are used in this order. Yes to the first PDC question lets the series go on, and
    // No to the second one ends it with -1.
    dialogs.expect_message_box(MessageBoxType::yes_no, kDlgYes);  // overwrite the first
    dialogs.expect_message_box(MessageBoxType::yes_no, kDlgYes,
                               "Warning: PDC or BIAS is off. Continue?");
    dialogs.expect_message_box(MessageBoxType::yes_no, kDlgNo,
                               "Warning: PDC or BIAS is off. Continue?");
    EXPECT_EQ(run(menu), -1);
    // 000 was there before and is written again, and 001 is new; the third frame asked for is
    // never made.
    EXPECT_EQ(files().size(), 2U);  // the frame before the answer stays
    // No scripted answer may be left over, which shows that all three questions were asked; the
    // loop below reports what the scripted host noted as wrong.
    EXPECT_EQ(dialogs.remaining(), 0U);
    for (const std::string& e : dialogs.errors) ADD_FAILURE() << e;
    EXPECT_EQ(shutter_calls().back(), "shutter 0");
}

TEST_F(ScanSeries, FailedSaveLeavesNoFileAndClosesTheShutter) {
    // Points the series at a directory that does not exist, so the save fails after the frame was
    // collected. The checks below show that the series does not create the directory itself.
    system_config().frames_directory.set(dir.path() + "/missing/");
    SeriesCall c;
    c.count = 2;
    EXPECT_NE(run(c), 0);
    EXPECT_TRUE(files().empty());
    EXPECT_FALSE(fs::exists(dir.path() + "/missing"));
    EXPECT_EQ(shutter_calls().back(), "shutter 0");
    EXPECT_EQ(sim_instrument().shutter, 0);
}

}  // namespace
}  // namespace drav
