// The simulated instrument: one world behind the three instrument libraries
// that the program drives (the goniometer and generator controller library,
// gc_lib.h; the detector library, det_lib.h; the temperature controller
// library, tc_lib.h).  The libraries answer every call from this world, so
// what one of them sets the others see.
//
// Time.  The world runs in the time of the program's clock (current_clock(),
// os/clock.h) and has no threads of its own: every library call first
// brings the world up to date (sim_update) with the time passed since the
// call before, moving the axes, ramping the generator and the temperature
// stage and letting the faults fall due.  With a VirtualClock installed,
// drives and ramps take virtual time only.
//
// Settings (sim_settings.h) make the world; the first use of sim_instrument()
// reads them from the environment and applies DRAV_SIM_FAULT.  Faults are
// switched on in the record (tests) or by DRAV_SIM_FAULT, a list of names
// separated by commas or blanks, each "name" or "name=value":
//   type-mismatch        the controller reports another detector type than the
//                        detector library (start-up then goes offline)
//   controller-open      opening the controller fails
//   detector-open        opening the detector library fails
//   axis-stall=AXIS      a drive of AXIS (X, Y, Z, AUX, 2THETA, OMEGA, PHI, CHI
//                        or 1-8) stops halfway
//   controller-drop=S    after S seconds every hardware call of the controller
//                        "does not answer" until it is opened again
//   detector-drop=S      the same for the detector library
//   detector-timeout     a collection never ends: the library's time-out status
//                        a few seconds after the exposure
//   detector-read        reading the image out fails
//   pdc-manual           the PDC is set to manual (remote control 0)
//   pdc-off              the PDC's high voltage is off
//   needs-update         the controller's positions must be updated first
//   counts-unknown       collections report -1 counts
//   series-end           collections end with flags bit 1 (end of the series)
//   no-xrays             nothing counts, background included
// Unknown names and bad values are reported on the console and ignored.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_settings.h"
#include "support/text.h"

namespace drav {

// Positions and limits exchanged with the controller library: the eight axes
// 2-Theta, Omega, Phi, Chi, X, Y, Z, Aux, then the sample-to-detector
// distance in cm.
constexpr std::size_t kGcVectorLength = 9;
using GcVector = SimVector;
// Per-axis values of the controller: speeds, manual-box ratios, offsets.
using GcAxisValues = SimAxisValues;

constexpr std::size_t kAxisX = 4;
constexpr std::size_t kAxisY = 5;
constexpr std::size_t kAxisAux = 7;
constexpr std::size_t kAxisDistance = 8;

// The detector library's message routine: it shows a text on the status line.
using DetMessageRoutine = void (*)(TextIn text);

// Detector type codes: -1 demonstration, 0 none, 1 multiwire detector with
// PDC, 2, 8 and 9 CCD kinds.
constexpr std::int32_t kDetectorMultiwire = 1;
constexpr std::int32_t kDetectorCcd = 8;

// The routines the controller library calls back, only inside its own calls
// (the program's panel, break, key and message routines).  Null entries are
// not called.
struct GcCallbacks {
    void (*positions)(const std::array<float, 8>& angles) = nullptr;  // position panel
    void (*positions_flags)(std::int32_t flags) = nullptr;
    void (*shutter)(std::int32_t state) = nullptr;
    void (*shutter_atten)(std::int32_t open) = nullptr;
    void (*shutter_redraw)() = nullptr;
    void (*status_line)() = nullptr;
    std::int32_t (*check_interrupt)() = nullptr;  // not 0: the break flag is set
    std::int32_t (*inkey)() = nullptr;            // -1: no key
    void (*set_interrupt)(std::int32_t value) = nullptr;
    void (*show_message)(TextIn text) = nullptr;
    void (*pump)() = nullptr;
    std::int32_t (*zero)() = nullptr;
    std::int32_t (*zero1)(std::int32_t value) = nullptr;
    std::int32_t (*pole_none)() = nullptr;
};

// One movement of an axis, a generator value or the temperature: from `from`
// towards `to` at `rate` units per second, `elapsed` seconds after its start.
struct SimMotion {
    bool active = false;
    double from = 0.0;
    double to = 0.0;
    double rate = 0.0;
    double elapsed = 0.0;
    bool stalls = false;  // an axis that stalls when it gets to `to`

    void start(double present, double target, double units_per_second);
    // The value now; lands exactly on `to`.
    double value() const;
    bool arrived() const;
};

// One drive as the controller received it.
struct SimDrive {
    GcVector positions{};
    GcAxisValues speeds{};
    std::int32_t mode = 0;
};

constexpr std::size_t kSimCallLogMax = 4096;

// The detector's collections (sim_detector.h).
enum class SimCollectionKind { kNone, kCollect, kFlood, kRatemeter };

struct SimCollection {
    SimCollectionKind kind = SimCollectionKind::kNone;
    bool running = false;          // counting: the clock moves it on
    bool settled = true;           // the increments of the end are made
    bool abort_requested = false;
    std::int32_t size = 0;
    double count_limit = 0.0;      // counts that end it; 0 or less none
    double per_event = 1.0;        // counts of the image per expected event
    double noise_counts = 0.0;     // expected counts the final read noise adds
    double seconds = 0.0;
    double elapsed = 0.0;          // seconds counted
    double waited = 0.0;           // seconds since the end (detector-timeout)
    double expected = 0.0;         // expected counted events so far
    double expected_drawn = 0.0;   // of those, the ones the increments hold
    std::uint64_t stream = 0;      // of the random source: collection and draw
    std::int64_t counts = 0;       // sum of the increments
    std::int32_t overflow = 0;     // pixels above 65535 at the last increment
    bool ccd = false;
};

// The expected-rate image of the scene the detector sees, kept while what it
// depends on stays the same.
struct SimSceneKey {
    std::int32_t size = 0;
    std::int32_t detector_type = 0;
    std::string sample;                   // the material in the beam
    bool carbon = false;                  // the glassy carbon behind it
    std::string attachment;
    std::string target;
    float distance = 0.0F;
    float swing = 0.0F;
    std::int32_t x_source = 0;            // PDC ADC sources (multiwire)
    std::int32_t y_source = 0;
    std::vector<std::int32_t> tables;     // accepted flood tables (multiwire)

    bool operator==(const SimSceneKey&) const = default;
};

struct SimScene {
    bool valid = false;
    SimSceneKey key;
    double kept = 1.0;                    // share of the counted events the frame keeps
    double strength = 1.0;                // X-rays relative to the empty holder's (flux)
    // Expected share of one counted event per pixel, and per raw channel (X
    // channels, then Y channels; multiwire only).
    std::vector<double> frame_share;
    std::vector<double> channel_share;
};

struct SimInstrument {
    SimSettings settings;

    // ---- Faults ----------------------------------------------------------------
    bool controller_open_fails = false;
    bool detector_open_fails = false;
    std::int32_t stall_axis = -1;           // 0-7, or -1
    double controller_drop_s = -1.0;        // world seconds of the drop, or -1
    double detector_drop_s = -1.0;
    bool detector_timeout = false;
    bool detector_read_fails = false;
    bool counts_unknown = false;
    bool series_end = false;
    bool no_xrays = false;

    // ---- World time ------------------------------------------------------------
    bool clock_started = false;
    std::int64_t clock_last_us = 0;   // the clock's steady time at the last update
    double world_s = 0.0;             // seconds the world has run

    // ---- Goniometer and generator controller ----------------------------------
    bool controller_open = false;
    bool controller_dropped = false;  // opened, but no longer answering
    std::int32_t controller_port = 1;
    std::int32_t controller_type = 1;     // 2: no axis set and no axis probe
    std::int32_t controller_detector_type = kDetectorMultiwire;
    std::int32_t goniometer_model = 4;
    std::int32_t axes_mask = 179;         // declared axes, bit k - 1 for axis k
    std::int32_t axes_second = 3;
    GcVector positions{};                 // physical positions (and the distance)
    GcVector offsets{};                   // reported = physical + offset
    GcVector full_low{};                  // full travel
    GcVector full_high{};
    GcVector limits_low{};                // software limits; equal pairs set none
    GcVector limits_high{};
    std::array<float, 2> fixed_axes{};    // as the program last sent them
    std::array<SimMotion, kGcVectorLength> motion{};
    bool stalled = false;                 // the last drive stalled
    bool drive_queued = false;
    SimDrive queued;
    bool wait_anykey = false;
    bool override_on = false;
    bool manual_mode = false;
    GcAxisValues manual_ratios{};
    std::deque<std::int32_t> box_events;  // scripted box state words (tests)
    bool box_event_polled = false;        // gcpoll handed out the front event
    bool needs_update = false;            // positions must be updated or homed
    float kv = 40.0F;                     // generator voltage and current now
    float ma = 20.0F;
    float kv_target = 40.0F;              // and where they ramp to
    float ma_target = 20.0F;
    std::int32_t shutter = 0;             // 0 closed, 1 open, 3 open with the attenuator
    bool attenuator_held = false;         // closed at a frame's end with it in: the next
                                          // frame of the series opens with it
    bool laser = false;
    bool detector_enabled = false;
    std::int32_t resets = 0;              // gcreset calls (for tests)
    std::int32_t flushes = 0;             // gcflush calls
    std::int32_t drives = 0;              // gcdrsc calls, and the last one's target
    GcVector last_drive{};
    // "shutter N", "enable", "disable" in call order (tests).
    std::vector<std::string> call_log;
    GcCallbacks callbacks;

    // ---- Detector library -------------------------------------------------------
    bool detector_open = false;
    bool detector_dropped = false;
    std::int32_t detector_type = kDetectorMultiwire;
    DetMessageRoutine message = nullptr;
    // PDC: X-ADC source, Y-ADC source, bias (0 Cu), high voltage (0 off),
    // remote control (0 manual).
    std::array<std::int32_t, 5> pdc{0, 2, 0, 1, 1};
    std::int32_t pdc_resets = 0;
    SimCollection collection;
    SimScene scene;
    std::uint64_t collections = 0;        // started so far
    std::int32_t image_size = 0;          // the library's image
    std::vector<std::int32_t> image;
    std::vector<std::int32_t> tables;     // accepted flood tables, X then Y; empty: linear
    std::vector<std::int64_t> projections;  // raw counts of the flood collection, X then Y

    // ---- Temperature controller -------------------------------------------------
    std::int32_t temperature_port = 1;    // the port the program set
    bool temperature_open = false;
    double temperature = 22.0;            // degrees C
    double set_point = 22.0;
    double ramp_rate = 0.0;               // degrees per minute; 0 the fastest
    SimMotion temperature_motion;
    std::uint64_t temperature_readings = 0;
};

// The world; the first use reads the settings from the environment and
// applies DRAV_SIM_FAULT.
SimInstrument& sim_instrument();
// The default world, without looking at the environment (tests).
void sim_instrument_reset();
// A world made from settings (tests and the first use).
void sim_instrument_configure(const SimSettings& settings);
// Switch on the faults named in text (see above).
void sim_instrument_apply_faults(std::string_view text);
// The settings of the environment: the defaults, the file of
// DRAV_SIM_SETTINGS, the DRAV_SIM_<KEY> variables; problems on the console.
SimSettings sim_settings_from_environment();
// The report of the last of those reads when the file of DRAV_SIM_SETTINGS
// could not be opened (missing, or a pipe or device, refused without
// waiting); empty when it was read or none is named.  Start-up says it.
const std::string& sim_settings_file_failure();
// What the last of those reads refused, each with its file (or variable)
// and line: a value a setting cannot hold (the value before is kept), an
// unknown key, a line too long; at most 20 lines and one that counts the
// rest.  Start-up says them.
std::vector<std::string> sim_settings_problems();
// When the settings ask for a time scale above 1, install a clock that runs
// that much faster than the system clock (for the running program only).
void sim_install_time_scale();

// Bring the world up to date with the clock.  Every library call starts with it.
void sim_update();
// Move the detector's collection on by dt seconds (sim_detector.cpp).
void sim_detector_advance(SimInstrument& s, double dt);

// Status facilities of the libraries' own statuses.
constexpr int kFacSimController = 1101;
constexpr int kFacSimDetector = 1150;
constexpr int kFacSimTemperature = 1155;

// Controller library codes (facility 1101).
constexpr int kGcPowerLimit = 63;        // "Tube power limit: current lowered"
constexpr int kGcNoAnswer = 101;         // "Goniometer controller does not answer"
constexpr int kGcNotOpen = 102;          // "Goniometer controller is not open"
constexpr int kGcSoftLimit = 103;        // "Drive refused: outside the software limits"
constexpr int kGcTravel = 104;           // "Drive refused: outside the axis travel"
constexpr int kGcBreak = 105;            // "Drive interrupted"
constexpr int kGcKey = 106;              // "Drive stopped by a key"
constexpr int kGcStalled = 107;          // "Axis stalled"
constexpr int kGcOutsideLimits = 108;    // "Position outside the software limits"
constexpr int kGcGeneratorRange = 109;   // "Generator setting out of range"
constexpr int kGcBadRatio = 110;         // "Bad manual-box speed ratio"
constexpr int kGcNoSuchAxis = 111;       // "No such motorized axis"
constexpr int kGcBadVelocity = 112;      // "Homing velocity must be 1 to 1024 steps/s"
constexpr int kGcStageFixed = 113;       // "Distance stage is not motorized"
constexpr int kGcNoDistance = 114;       // "Controller cannot read the distance"
// Detector library codes (facility 1150).
constexpr int kDetNoAnswer = 1;          // "Detector does not answer"
constexpr int kDetNotOpen = 2;           // "Detector library is not open"
constexpr int kDetNoPdc = 3;             // "This detector has no PDC"
constexpr int kDetPdcManual = 4;         // "Can't set up PDC. It's set to MANUAL."
constexpr int kDetTimeout = 5;           // "Detector timed out"
constexpr int kDetReadFailed = 6;        // "Detector image read-out failed"
constexpr int kDetBadSize = 7;           // "Bad frame size or buffer"
constexpr int kDetFloodRefused = 8;      // "This detector takes no flood table"
constexpr int kDetRateBreak = 10;        // the layer's: a second interrupt in a rate-meter read-out
constexpr int kDetBadPdc = 11;           // "Bad PDC setting"
// Temperature controller library codes (facility 1155).
constexpr int kTcNoController = 1;       // "No temperature controller on this port"
constexpr int kTcNotOpen = 2;            // "Temperature controller is not open"
constexpr int kTcOutsideLimits = 3;      // "Set point outside the controller's limits"
constexpr int kTcBadRamp = 4;            // "Bad ramp rate"
constexpr int kTcBadLimit = 5;           // "Bad temperature limit"

// One row of a library's status table.
struct SimStatusText {
    int code;
    std::string_view text;
};
// The text of status into the caller's buffer: the table's text for a code of
// the facility, else library_name, " error #" and the status word in 10
// characters; a status of another facility leaves the buffer alone.
void sim_status_text(std::string_view library_name, int facility,
                     std::span<const SimStatusText> table, StatusCode status, char* buffer,
                     std::int32_t length);

// Write text as a terminated text into the library caller's buffer of length
// characters (cut to fit, the terminator only when there is room).
void sim_write_text(std::string_view text, char* buffer, std::int32_t length);
// Blank a library's text field from its first NUL on.
void sim_text_end(TextOut text);

}  // namespace drav
