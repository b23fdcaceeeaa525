/*
 * Keeps the single simulated world, makes it from settings, applies fault lists to it and moves it
 * on with the program's clock. The first sim_instrument() call configures the world from the
 * environment and then applies the faults, in that order because configuring replaces the whole
 * record. After that, sim_update turns the clock time passed since the last update into one step,
 * and advance applies it to the collection, axes, generator, temperature and pending drops.
 * Problems met while reading settings go to the console and are also kept for start-up to show.
 * The text helpers at the end fill fixed-length buffers of library callers.
 */
#include "sim/sim_instrument.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "os/clock.h"
#include "support/err.h"

namespace drav {

namespace {

// Gives the record without looking at the environment, so configuring and applying faults can use
// it while sim_instrument() is still in its first call.
SimInstrument& state_storage() {
    static SimInstrument s;
    return s;
}

// Also set by sim_instrument_configure: a world configured before the first sim_instrument() call
// keeps its settings, and neither the environment's settings nor its faults are applied.
bool g_environment_read = false;

void console_report(std::string_view line) { ERR_CONSOLE_LINE(line); }

// The report of a settings file that could not be read, for start-up.
std::string g_settings_file_failure;
// What the settings refused (a bad value, an unknown key), for start-up:
// the first kSaidProblems lines, and how many more there were.
constexpr std::size_t kSaidProblems = 20;
std::vector<std::string> g_settings_problems;
std::size_t g_settings_problems_more = 0;

// Once the list is full, later lines are only counted, so the first ones are those kept.
void keep_problem(std::string_view line) {
    if (g_settings_problems.size() < kSaidProblems) g_settings_problems.emplace_back(line);
    else ++g_settings_problems_more;
}

// Axis names of axis-stall, in vector order.
constexpr std::string_view kAxisNames[8] = {"2THETA", "OMEGA", "PHI", "CHI", "X", "Y", "Z", "AUX"};

// Gives the index into the position vector, 0 to 7, or -1 for no axis. Letter case does not
// matter, and digits count from 1: "8" gives 7, the same as "AUX" and "RSW".
std::int32_t axis_of(std::string_view value) {
    std::string v(value);
    for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (std::size_t k = 0; k < 8; ++k)
        if (v == kAxisNames[k]) return static_cast<std::int32_t>(k);
    if (v == "RSW") return static_cast<std::int32_t>(kAxisAux);
    if (v.size() == 1 && v[0] >= '1' && v[0] <= '8') return v[0] - '1';
    return -1;
}

// Takes the value only when strtod used all of it, so "5s" and an empty text are refused, as are
// infinities and NaN. Negative values are refused too, since a negative drop time means that no
// drop is pending. On failure out keeps its value.
bool seconds_of(std::string_view value, double& out) {
    const std::string v(value);
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    if (v.empty() || end != v.c_str() + v.size() || !std::isfinite(d) || d < 0.0) return false;
    out = d;
    return true;
}

// Move value towards target by at most step.
float approach(float value, float target, double step) {
    const double d = static_cast<double>(target) - value;
    // Within one step of the target the target itself is returned, so a ramp ends exactly there
    // and cannot swing around it.
    if (std::fabs(d) <= step) return target;
    return static_cast<float>(value + (d > 0 ? step : -step));
}

// One step of the world. The order matters: the collection comes first, while positions, kV and mA
// still hold their values from the start of the step.
void advance(SimInstrument& s, double dt) {
    s.world_s += dt;
    sim_detector_advance(s, dt);  // at the rates of the step's start
    // Covers the eight axes and the distance stage.
    for (std::size_t k = 0; k < kGcVectorLength; ++k) {
        SimMotion& m = s.motion[k];
        if (!m.active) continue;
        m.elapsed += dt;
        s.positions[k] = static_cast<float>(m.value());
        if (m.arrived()) {
            m.active = false;
            // A stalling motion has its stopping point as its `to`, so the stall shows only once
            // the axis has got there.
            if (m.stalls) s.stalled = true;
        }
    }
    s.kv = approach(s.kv, s.kv_target, s.settings.kv_ramp * dt);
    s.ma = approach(s.ma, s.ma_target, s.settings.ma_ramp * dt);
    if (s.temperature_motion.active) {
        s.temperature_motion.elapsed += dt;
        s.temperature = s.temperature_motion.value();
        if (s.temperature_motion.arrived()) s.temperature_motion.active = false;
    }
    if (s.controller_drop_s >= 0.0 && s.world_s >= s.controller_drop_s) {
        // Back to -1 so that the drop happens once; otherwise each later step would drop the
        // controller again, even after it was reopened.
        s.controller_drop_s = -1.0;
        s.controller_dropped = true;
        // The axes stay where this step put them, short of their targets.
        for (SimMotion& m : s.motion) m.active = false;  // the motors stop with it
    }
    if (s.detector_drop_s >= 0.0 && s.world_s >= s.detector_drop_s) {
        s.detector_drop_s = -1.0;
        s.detector_dropped = true;
    }
}

}  // namespace

// ---- Motions ------------------------------------------------------------------------

void SimMotion::start(double present, double target, double units_per_second) {
    // A start at the target is not active, so advance skips it. The stall flag is cleared here, so
    // a caller that wants a stall must set it after this call.
    active = present != target;
    from = present;
    to = target;
    rate = units_per_second;
    elapsed = 0.0;
    stalls = false;
}

// The rate carries no sign; the direction comes from the two ends. From 10 to 4 at 2 per second
// gives 8 after one second and exactly 4 from three seconds on.
double SimMotion::value() const {
    const double distance = std::fabs(to - from);
    const double done = rate * elapsed;
    if (done >= distance) return to;
    return to > from ? from + done : from - done;
}

// The same test as in value(), so a motion that has arrived has already delivered its exact end
// value.
bool SimMotion::arrived() const { return rate * elapsed >= std::fabs(to - from); }

// ---- The world ------------------------------------------------------------------------

SimInstrument& sim_instrument() {
    if (!g_environment_read) {
        g_environment_read = true;
        sim_instrument_configure(sim_settings_from_environment());
        if (const char* faults = std::getenv("DRAV_SIM_FAULT")) sim_instrument_apply_faults(faults);
    }
    return state_storage();
}

void sim_instrument_reset() {
    g_environment_read = true;
    sim_instrument_configure(SimSettings{});
}

// Replaces the whole world in place: references to it stay valid, but faults, callbacks, images
// and open flags return to their defaults. The clock mark is cleared too, so the next sim_update
// only takes a new starting time.
void sim_instrument_configure(const SimSettings& settings) {
    g_environment_read = true;
    SimInstrument& s = state_storage();
    s = SimInstrument{};
    s.settings = settings;
    s.detector_type = settings.detector_type;
    s.controller_type = settings.controller_type;
    s.controller_detector_type = settings.controller_detector_type_set
                                     ? settings.controller_detector_type
                                     : settings.detector_type;
    s.axes_mask = settings.axes;
    s.positions = settings.positions;
    s.full_low = settings.travel_low;
    s.full_high = settings.travel_high;
    s.limits_low = settings.limits_low;
    s.limits_high = settings.limits_high;
    s.needs_update = settings.needs_update;
    // Value and target are set together, so that no ramp starts at power-up.
    s.kv = s.kv_target = settings.kv_powerup;
    s.ma = s.ma_target = settings.ma_powerup;
    s.temperature_port = settings.temp_port;
    s.temperature = s.set_point = settings.temp_start;
}

// Adds to the faults already on; none is switched off here. "axis-stall=X, pdc-off" splits into
// "axis-stall=X", an empty item between comma and blank, which is skipped, and "pdc-off".
void sim_instrument_apply_faults(std::string_view text) {
    SimInstrument& s = state_storage();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find_first_of(", \t", pos), text.size());
        const std::string_view item = text.substr(pos, end - pos);
        pos = end + 1;
        if (item.empty()) continue;
        const std::size_t eq = item.find('=');
        const std::string_view name = item.substr(0, eq);
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
        bool good = true;
        double seconds = 0.0;
        if (name == "type-mismatch") {
            // Either branch gives a type other than the detector library's, whatever that one is.
            s.controller_detector_type =
                s.detector_type == kDetectorMultiwire ? kDetectorCcd : kDetectorMultiwire;
        } else if (name == "controller-open") {
            s.controller_open_fails = true;
        } else if (name == "detector-open") {
            s.detector_open_fails = true;
        } else if (name == "axis-stall") {
            const std::int32_t axis = axis_of(value);
            good = axis >= 0;
            if (good) s.stall_axis = axis;
        } else if (name == "controller-drop") {
            good = seconds_of(value, seconds);
            // Counted from the world's present time, not from its start.
            if (good) s.controller_drop_s = s.world_s + seconds;
        } else if (name == "detector-drop") {
            good = seconds_of(value, seconds);
            if (good) s.detector_drop_s = s.world_s + seconds;
        } else if (name == "detector-timeout") {
            s.detector_timeout = true;
        } else if (name == "detector-read") {
            s.detector_read_fails = true;
        } else if (name == "pdc-manual") {
            s.pdc[4] = 0;
        } else if (name == "pdc-off") {
            s.pdc[3] = 0;
        } else if (name == "needs-update") {
            s.needs_update = true;
        } else if (name == "counts-unknown") {
            s.counts_unknown = true;
        } else if (name == "series-end") {
            s.series_end = true;
        } else if (name == "no-xrays") {
            s.no_xrays = true;
        } else {
            console_report("Simulator fault \"" + std::string(item) + "\" is unknown, ignored");
            continue;
        }
        if (!good)
            console_report("Simulator fault \"" + std::string(item) + "\" has a bad value, ignored");
    }
}

// The file is applied before the variables, so a variable has the last word over the file. The
// kept reports are cleared first and describe this read alone.
SimSettings sim_settings_from_environment() {
    SimSettings settings;
    g_settings_file_failure.clear();
    g_settings_problems.clear();
    g_settings_problems_more = 0;
    if (const char* path = std::getenv("DRAV_SIM_SETTINGS"); path != nullptr && *path != '\0') {
        std::string said;
        // Remembers the latest line, which becomes the failure text if the file cannot be applied.
        const auto keep = [&said](std::string_view line) {
            console_report(line);
            said = line;
        };
        const auto keep_line = [&keep](std::string_view line) {
            keep(line);
            keep_problem(line);
        };
        if (!sim_settings_apply_file(settings, path, keep_line)) {
            g_settings_file_failure = said;
            // Said as the file's failure, not twice.
            if (!g_settings_problems.empty() && g_settings_problems.back() == said) g_settings_problems.pop_back();
        }
    }
    sim_settings_apply_environment(
        settings, [](const char* name) -> const char* { return std::getenv(name); },
        [](std::string_view line) {
            console_report(line);
            keep_problem(line);
        });
    return settings;
}

const std::string& sim_settings_file_failure() { return g_settings_file_failure; }

std::vector<std::string> sim_settings_problems() {
    // The summary line goes into a copy, so repeated calls do not pile it up in the kept list.
    std::vector<std::string> said = g_settings_problems;
    if (g_settings_problems_more > 0)
        said.push_back("Simulator settings: " + std::to_string(g_settings_problems_more) +
                       " more lines refused (the program's standard output holds them)");
    return said;
}

void sim_install_time_scale() {
    const float scale = sim_instrument().settings.time_scale;
    if (scale <= 1.0F) return;
    // Static because clock_install gets a bare pointer: the clock must outlive this call.
    static std::unique_ptr<ScaledClock> clock;
    clock = std::make_unique<ScaledClock>(scale);
    clock_install(clock.get());
}

void sim_update() {
    SimInstrument& s = sim_instrument();
    const std::int64_t now = clock_steady_us();
    // The first update has no earlier time to measure from, so it only sets the mark and the world
    // does not move.
    if (!s.clock_started) {
        s.clock_started = true;
        s.clock_last_us = now;
        return;
    }
    // Another clock installed in between may run behind: the world waits.
    const std::int64_t dt = now - s.clock_last_us;
    // Moved even when the clock ran backwards, so the next step counts from the new clock's time
    // instead of waiting for it to catch up.
    s.clock_last_us = now;
    if (dt > 0) advance(s, static_cast<double>(dt) * 1.0e-6);
}

// ---- Texts ----------------------------------------------------------------------------

void sim_status_text(std::string_view library_name, int facility,
                     std::span<const SimStatusText> table, StatusCode status, char* buffer,
                     std::int32_t length) {
    const auto word = static_cast<std::uint32_t>(status);
    // The upper 16 bits of the word hold the facility, the lower 16 the code: facility 1101 with
    // code 63 is 72155199.
    if (static_cast<int>(word >> 16) != facility) return;
    const int code = static_cast<int>(word & 0xFFFFu);
    for (const SimStatusText& row : table) {
        if (row.code == code) {
            sim_write_text(row.text, buffer, length);
            return;
        }
    }
    char number[16];
    // The whole status word is printed, not just the code, padded with blanks on the left:
    // 72156135 gets two.
    std::snprintf(number, sizeof number, "%10d", static_cast<int>(status));
    sim_write_text(std::string(library_name) + " error #" + number, buffer, length);
}

// A text as long as the buffer or longer fills it without a NUL: with length 4, "abcd" has no
// terminator and "abc" has one. Callers must therefore go by the length.
void sim_write_text(std::string_view text, char* buffer, std::int32_t length) {
    if (buffer == nullptr || length <= 0) return;
    const std::size_t room = static_cast<std::size_t>(length);
    const std::size_t n = std::min(text.size(), room);
    std::memcpy(buffer, text.data(), n);
    if (n < room) buffer[n] = '\0';
}

// Whatever follows the first NUL is overwritten as well; a field without a NUL is full and stays
// as it is.
void sim_text_end(TextOut text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0') {
            std::fill(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), ' ');
            return;
        }
    }
}

}  // namespace drav
