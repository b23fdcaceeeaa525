// Every loop that collects or moves, run through its verb on the simulated
// instrument in virtual time, as the window delivers the keys: the status
// line names the keys that stop it, a key it does not name leaves it
// running, the key it names stops it (at once, or at the end of the frame
// in hand where the line says so), and the stop leaves nothing
// half-written in the frames and calibration directories.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "instrument/gonio_drive.h"
#include "instrument/instrument_fixture.h"
#include "support/err.h"
#include "ui/events.h"
#include "ui/keys.h"

namespace drav {
namespace {

namespace fs = std::filesystem;

using test::Before;
using test::Instrument;
using test::target;

constexpr StatusCode kInterrupted = 1029;

// The keys of the table, as the window reports them.
enum class Key { none, esc, ctrl_c, enter, letter };

void press(TestWindowHost& host, Key key, std::int64_t delay_ms) {
    switch (key) {
        case Key::none: break;
        case Key::esc: host.key(kVkEscape, 27, delay_ms); break;
        case Key::enter: host.key(kVkReturn, '\r', delay_ms); break;
        case Key::letter: host.key('X', 'x', delay_ms); break;
        case Key::ctrl_c:
            host.key_down(kVkControl, delay_ms);
            host.key('C', 3, delay_ms);
            host.key_up(kVkControl, delay_ms);
            break;
    }
}

struct Loop {
    const char* name;
    Before setup;
    const char* line;
    const char* trigger;  // the status line of the loop begins so
    const char* names;    // ... and names the keys that stop it so
    Key ignored;          // a key the line does not name, at 1 s
    Key stop;             // the key it names, at stop_ms
    std::int64_t stop_ms;
    double ends_within_s;  // the loop ends so long after that key at most
    StatusCode status;
    std::vector<std::string> frames;  // what the frames directory holds after
    std::vector<std::string> calib;   // what the calibration directory holds after
    // What the status line says last, when the stop must say where it
    // left things (it begins so and ends with ends).
    const char* said = "";
    const char* ends = "";
};

void PrintTo(const Loop& loop, std::ostream* os) { *os << loop.name; }

class CollectionStops : public Instrument, public ::testing::WithParamInterface<Loop> {};

TEST_P(CollectionStops, TheKeysItsLineNamesStopItAndLeaveNothingHalfWritten) {
    const Loop& loop = GetParam();
    prepare(loop.setup);
    const std::vector<std::string> frames_before = files();
    std::string seen;
    std::string last;
    std::int64_t triggered_us = -1;
    on_line = [&](const std::string& line) {
        if (!line.empty()) last = line;
        if (triggered_us >= 0 || line.rfind(loop.trigger, 0) != 0) return;
        seen = line;
        triggered_us = clock_steady_us();
        press(host.host, loop.ignored, 1000);
        press(host.host, loop.stop, loop.stop_ms);
    };
    const StatusCode status = run_verb(loop.line);
    on_line = nullptr;
    ASSERT_GE(triggered_us, 0) << "no status line begins with " << loop.trigger;
    EXPECT_NE(seen.find(loop.names), std::string::npos) << seen;
    const double after_key =
        static_cast<double>(clock_steady_us() - triggered_us) / 1e6 - static_cast<double>(loop.stop_ms) / 1000.0;
    EXPECT_GE(after_key, 0.0) << "ended before the key that stops it";
    EXPECT_LT(after_key, loop.ends_within_s);
    EXPECT_EQ(status, loop.status) << pending_error_text().str();
    std::vector<std::string> frames = loop.frames;
    frames.insert(frames.end(), frames_before.begin(), frames_before.end());
    std::sort(frames.begin(), frames.end());
    EXPECT_EQ(files(), frames);
    EXPECT_EQ(listing(calib.path()), loop.calib);
    if (*loop.said != '\0') {
        EXPECT_EQ(last.rfind(loop.said, 0), 0U) << last;
        EXPECT_TRUE(last.ends_with(loop.ends)) << last;
        // A break's report says the same.
        if (status == kInterrupted) {
            EXPECT_EQ(err_status_words(status), last);
        }
    }
    BRK_SET(0);
}

constexpr const char* kSingle =
    "SCAN /SINGLERUN 3 /START=10 /FIXED=2 /WIDTH=1 /SCANTIME=4 /TITLE=t /SAMPLE=s /NAME=job "
    "/RUN=1 /FRAMENO=000 /DISPLAY=0";

const Loop kLoops[] = {
    {"ADD with its live picture", Before::none, "ADD 10 /CLEAR /DISPLAY=20 /REALTIME=Y", "Adding",
     "Ctrl+C stops, ESC resets contrast", Key::esc, Key::ctrl_c, 2000, 0.5, 0, {}, {}},
    {"ADD without a picture", Before::none, "ADD 10 /CLEAR /DISPLAY=0", "Adding", "ESC or Ctrl+C stops",
     Key::letter, Key::esc, 2000, 0.5, 0, {}, {}},
    {"DETECTOR /ADD", Before::service, "DETECTOR /ADD 10 /CLEAR /DISPLAY=0 /BARTIME=0.5", "Adding",
     "ESC or Ctrl+C stops", Key::letter, Key::esc, 2000, 1.5, 0, {}, {}},
    {"FLOOD /NEW", Before::none,
     "FLOOD /NEW 10 /COUNTS=2147483647 /DISPLAY=20 /REALTIME=Y /FILE=fl", "Collecting flood-field",
     "Ctrl+C stops, ESC resets contrast", Key::esc, Key::ctrl_c, 2000, 0.5, kInterrupted, {}, {}},
    {"SPATIAL /NEW", Before::none,
     "SPATIAL /NEW 10 /COUNTS=2147483647 /DISPLAY=20 /REALTIME=Y /FILE=esc2 /THRESHOLD=8",
     "Collecting spatial calibration data", "Ctrl+C stops, ESC resets contrast", Key::esc,
     Key::ctrl_c, 2000, 0.5, kInterrupted, {}, {}},
    {"SCAN /SINGLERUN, ESC", Before::none, kSingle, "Collecting", "ESC stops after this frame",
     Key::letter, Key::esc, 1000, 3.5, kInterrupted, {"job_1_000.mfrm"}, {}},
    {"SCAN /SINGLERUN, Ctrl+C", Before::none, kSingle, "Collecting", "Ctrl+C now", Key::letter,
     Key::ctrl_c, 2000, 0.5, kInterrupted, {}, {}},
    {"a SCAN's drive", Before::wheel_at_90, "SCAN /SINGLERUN 3 /START=10 /FIXED=2 /WIDTH=1 /SCANTIME=4 "
     "/TITLE=t /SAMPLE=s /NAME=job /RUN=1 /FRAMENO=000 /DISPLAY=0 /RSW=0", "Driving ", "Aux to 0.000 deg: about",
     Key::letter, Key::esc, 2000, 0.5, kDriveStoppedByKey, {}, {}},
    {"SCAN /MULTIRUN", Before::runs,
     "SCAN /MULTIRUN job /STARTRUN=1 /ENDRUN=2 /YVAL=4 /TITLE=t /SAMPLE=s /DISPLAY=0", "Collecting",
     "ESC stops after this frame", Key::letter, Key::esc, 1000, 3.5, kInterrupted, {"job_1_001.mfrm"}, {}},
    {"SCAN /MULTITARGETS", Before::targets,
     "SCAN /MULTITARGETS job /STARTRUN=1 /ENDRUN=2 /TITLE=t /SAMPLE=s /DISPLAY=0", "Collecting",
     "ESC stops after this frame", Key::letter, Key::esc, 1000, 3.5, kInterrupted, {"job_1_001.mfrm"}, {}},
    {"RATEMETER", Before::none, "RATEMETER 10 /RESET=1", "Ratemeter", "Esc to exit", Key::letter,
     Key::esc, 2500, 1.0, 0, {}, {}},
    {"GONIOMETER /DRIVE", Before::none, "GONIOMETER /DRIVE 10 10 90", "Driving", "any key", Key::none,
     Key::letter, 2000, 0.5, kDriveStoppedByKey, {}, {}},
    {"GONIOMETER /HOMEAXIS", Before::homing, "GONIOMETER /HOMEAXIS 5 1", "Driving", "any key",
     Key::none, Key::letter, 2000, 0.5, kDriveStoppedByKey, {}, {}},
    {"GONIOMETER /GENERATOR /WAIT, ENTER", Before::none, "GONIOMETER /GENERATOR 20 5 /WAIT", "Ramping",
     "ENTER, ESC, Ctrl+C or left mouse button ends the wait", Key::none, Key::enter, 2000, 0.5, 0, {}, {},
     "Generator wait ended at ", "(20 kV 5 mA asked): the ramp goes on"},
    {"GONIOMETER /GENERATOR /WAIT, ESC", Before::none, "GONIOMETER /GENERATOR 20 5 /WAIT", "Ramping",
     "ESC", Key::letter, Key::esc, 2000, 0.5, 0, {}, {}, "Generator wait ended at ",
     "(20 kV 5 mA asked): the ramp goes on"},
    {"GONIOMETER /GENERATOR /WAIT, Ctrl+C", Before::none, "GONIOMETER /GENERATOR 20 5 /WAIT", "Ramping",
     "Ctrl+C", Key::letter, Key::ctrl_c, 2000, 0.5, kInterrupted, {}, {}, "Generator wait ended at ",
     "(20 kV 5 mA asked): the ramp goes on"},
    {"GONIOMETER /TEMP /WAIT, ENTER", Before::none, "GONIOMETER /TEMP 40 /RAMP=60 /HOLD=0 /WAIT", "Ramping",
     "ENTER, ESC, Ctrl+C or left mouse button ends the wait", Key::none, Key::enter, 2000, 0.5, 0, {}, {},
     "Temperature wait ended at ", "(40.0 asked): the ramp goes on"},
    {"GONIOMETER /TEMP /WAIT, ESC", Before::none, "GONIOMETER /TEMP 40 /RAMP=60 /HOLD=0 /WAIT", "Ramping",
     "ESC", Key::letter, Key::esc, 2000, 0.5, 0, {}, {}, "Temperature wait ended at ",
     "(40.0 asked): the ramp goes on"},
    {"GONIOMETER /TEMP /WAIT, Ctrl+C", Before::none, "GONIOMETER /TEMP 40 /RAMP=60 /HOLD=0 /WAIT", "Ramping",
     "Ctrl+C", Key::letter, Key::ctrl_c, 2000, 0.5, kInterrupted, {}, {}, "Temperature wait ended at ",
     "(40.0 asked): the ramp goes on"},
    {"GONIOMETER /MANUAL", Before::none, "GONIOMETER /MANUAL 1", "Manual Mode", "Esc=Exit", Key::letter,
     Key::esc, 2000, 0.5, 0, {}, {}},
    {"DISPLAY movie", Before::movie, "DISPLAY /MOVIE+", "Displaying frame",
     "Press a key to stop", Key::none, Key::letter, 150, 0.5, 0, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(EveryLoop, CollectionStops, ::testing::ValuesIn(kLoops),
                         [](const ::testing::TestParamInfo<Loop>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                             return name;
                         });

// ---- A key on its way while a frame ends ------------------------------------------------------

// The ESC a user presses as run 1's frame ends may reach the program only
// once that frame's boundary is passed: it stops the move that says ESC
// stops it, or, where the move is too short to say anything, the next frame
// before it is taken.  No frame is collected after it, whatever the
// frame's length.
TestWindowHost* g_host = nullptr;
bool g_pressed = false;
// The break check of the controller's waits; during the move to run 2 the
// ESC arrives.
std::int32_t esc_during_the_second_move() {
    const SimMotion& x = sim_instrument().motion[kAxisX];
    if (!g_pressed && x.active && x.to > 20.1) {
        g_pressed = true;
        g_host->key(kVkEscape, 27);
    }
    return GC_CB_CHECK_INTERRUPT();
}

TEST_F(Instrument, AKeyOnItsWayWhenAFrameEndsStopsTheMultirunBeforeItsNextFrame) {
    enum class When { frame_end, move_notice, short_move };
    struct Case {
        const char* name;
        const char* second_run;
        When when;
        StatusCode status;
        float x_low, x_high;  // where the stage stands after
    };
    const Case cases[] = {
        {"as the frame's last read-out is taken", "2    001       30.000     2.00", When::frame_end,
         kInterrupted, 20.0F, 20.0F},
        {"during the move to the next run", "2    001       30.000     2.00", When::move_notice,
         kDriveStoppedByKey, 20.01F, 29.99F},
        {"during a move too short to say anything", "2    001       20.500     2.00",
         When::short_move, kInterrupted, 20.5F, 20.5F},
    };
    g_host = &host.host;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& f : files()) fs::remove(dir / f);
        pause_state_reset();
        sim_instrument().positions[kAxisX] = 20.0F;
        set_runs({"1    001       20.000     2.00", c.second_run});
        g_pressed = false;
        bool collected = false;
        on_line = [&](const std::string& line) {
            if (line.rfind("Collecting", 0) == 0) collected = true;
            const bool now = (c.when == When::frame_end && collected && line.empty()) ||
                             (c.when == When::move_notice && line.rfind("Driving X to 30", 0) == 0);
            if (now && !g_pressed) {
                g_pressed = true;
                host.host.key(kVkEscape, 27);
            }
        };
        if (c.when == When::short_move) sim_instrument().callbacks.check_interrupt = esc_during_the_second_move;
        EXPECT_EQ(run_verb("SCAN /MULTIRUN job /STARTRUN=1 /ENDRUN=2 /YVAL=4 /TITLE=t /SAMPLE=s "
                           "/DISPLAY=0"),
                  c.status);
        sim_instrument().callbacks.check_interrupt = GC_CB_CHECK_INTERRUPT;
        on_line = nullptr;
        EXPECT_TRUE(g_pressed);
        EXPECT_EQ(files(), (std::vector<std::string>{"job_1_001.mfrm"}));
        GcVector at{};
        GC_GET_ANGLES(at);
        EXPECT_GE(at[kAxisX], c.x_low - 1e-3F);
        EXPECT_LE(at[kAxisX], c.x_high + 1e-3F);
        if (c.status == kDriveStoppedByKey) {
            const std::string words = err_status_words(c.status);
            EXPECT_EQ(words.rfind("Drive stopped by a key at X ", 0), 0U) << words;
        }
    }
    g_host = nullptr;
}

// ---- A frame collected after a ramp ------------------------------------------------------------

// A line typed while GONIOMETER /GENERATOR or /TEMP waits runs after the
// wait: the ADD it holds counts at the values asked.  ENTER pressed again
// ends the wait early, and then the status line says where the ramp stood;
// the header holds the values asked either way (SOURCEK, SOURCEM), as the
// frame's header always does.
TEST_F(Instrument, AFrameTypedDuringARampWaitIsTakenAfterIt) {
    constexpr const char* kAdd = "ADD 1 /CLEAR /SHUTTER /DISPLAY=0\r";
    struct Case {
        const char* name;
        const char* command;
        std::string typed;  // at 1 s
        bool ended_early;
        const char* said;   // the status line after the wait begins so
    };
    const Case cases[] = {
        {"generator, a line", "GONIOMETER /GENERATOR 40 20 /WAIT", kAdd, false, ""},
        {"generator, a line and ENTER", "GONIOMETER /GENERATOR 40 20 /WAIT",
         std::string(kAdd) + "\r", true, "Generator wait ended at "},
        {"temperature, a line", "GONIOMETER /TEMP 30 /RAMP=120 /HOLD=0 /WAIT", kAdd, false, ""},
        {"temperature, a line and ENTER", "GONIOMETER /TEMP 30 /RAMP=120 /HOLD=0 /WAIT",
         std::string(kAdd) + "\r", true, "Temperature wait ended at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimInstrument& sim = sim_instrument();
        sim.kv = sim.kv_target = 20.0F;
        sim.ma = sim.ma_target = 5.0F;
        sim.temperature = sim.set_point = 22.0;
        system_config().current_kv = 20.0F;
        system_config().current_ma = 5.0F;
        std::vector<std::string> lines;
        on_line = [&](const std::string& line) { lines.push_back(line); };
        host.host.type(c.typed, 1000);
        const std::int64_t t0 = clock_steady_us();
        EXPECT_EQ(run_verb(c.command), 0);
        const double waited = static_cast<double>(clock_steady_us() - t0) / 1e6;
        const bool said = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return *c.said != '\0' && l.rfind(c.said, 0) == 0;
        });
        EXPECT_EQ(said, c.ended_early);
        EXPECT_EQ(waited < 2.0, c.ended_early) << waited;
        // The line typed, whole, is what the command line reads next.
        std::string next = test_command_line_keys();
        ASSERT_EQ(next, kAdd);
        next.pop_back();
        // The instrument as the ADD finds it.
        const double kv = sim.kv, ma = sim.ma, temperature = sim.temperature;
        EXPECT_EQ(run_verb(next), 0);
        if (std::string(c.command).find("GENERATOR") != std::string::npos) {
            EXPECT_EQ(kv > 39.5 && ma > 19.5, !c.ended_early) << kv << " kV " << ma << " mA";
        } else {
            EXPECT_EQ(temperature == 30.0, !c.ended_early) << temperature;
        }
        float sourcek = 0.0F, sourcem = 0.0F;
        StatusCode st = 0;
        HDR_GET_NUM(FrameHeader, kHdrSourcek, std::span<float>(&sourcek, 1), st);
        HDR_GET_NUM(FrameHeader, kHdrSourcem, std::span<float>(&sourcem, 1), st);
        EXPECT_EQ(st, 0);
        const bool generator = std::string(c.command).find("GENERATOR") != std::string::npos;
        EXPECT_FLOAT_EQ(sourcek, generator ? 40.0F : system_config().current_kv);
        EXPECT_FLOAT_EQ(sourcem, generator ? 20.0F : system_config().current_ma);
        on_line = nullptr;
        events_reset();
    }
}

}  // namespace
}  // namespace drav
