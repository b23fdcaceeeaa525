/*
 * Stands between the program and the goniometer controller library. Wrappers for instrument
 * actions return early when the run has no goniometer, and otherwise hold a LibraryCall while the
 * library runs, so that code reached through a callback can tell it is inside one. GC_OPEN hands
 * the callbacks over once the controller is open. Generator values are mirrored in the system
 * configuration and the first two axes in the layer state; shutter, generator and some scan calls
 * also start or stop the standby timer. At start-up the model is chosen from a logical name, and a
 * probe declares which axes move.
 */
#include "instrument/gc_services.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "settings/system_config.h"
#include "display/cursors_cmd.h"
#include "instrument/gonio_drive.h"
#include "instrument/standby.h"
#include "shell/cmd_support.h"
#include "settings/run_modes.h"
#include "support/lnm.h"
#include "support/timeutil.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/message_pump.h"
#include "ui/panels.h"
#include "ui/vlib.h"

namespace drav {

namespace {

GonioSettings g_settings;
GcLayerState g_layer;
// Counts nested calls; above zero means the code is running under the library, as a callback does.
std::int32_t g_depth = 0;

// Marks a call into the controller library (callbacks run inside it).
class LibraryCall {
public:
    LibraryCall() { ++g_depth; }
    ~LibraryCall() { --g_depth; }
    // A copy would count down twice for a single count up.
    LibraryCall(const LibraryCall&) = delete;
    LibraryCall& operator=(const LibraryCall&) = delete;
};

bool offline() { return run_mode_flags().no_goniometer != 0; }

// The generator question: the lead text, then kV and mA each as the nearest
// integer in three characters.
std::string generator_question(std::string_view lead, float kv, float ma) {
    // 40.4 kV and 29.6 mA put " 40 kv  30 ma" after the lead; a half rounds away from zero. The
    // buffer cuts the text at 95 characters, so a lead must stay short.
    char text[96];
    std::snprintf(text, sizeof text, "%.*s%3ld kv %3ld ma", static_cast<int>(lead.size()),
                  lead.data(), std::lround(static_cast<double>(kv)),
                  std::lround(static_cast<double>(ma)));
    return text;
}

void positions_panel(const std::array<float, 8>& angles) { PANEL_POSITIONS(angles); }
void show_message(TextIn text) { CMD_SHOW_MESSAGE(text); }

// The keys that stop the wait of a drive: none, ESC alone, or any key
// (GC_WAIT_ANY_KEY).
enum class DriveStopKeys { none, escape, any };
DriveStopKeys g_drive_stop_keys = DriveStopKeys::none;

// The key poll of a drive.  Where any key stops it, the key that stops it
// is used up, and what is typed after it up to the end of the command is
// dropped; where ESC alone stops it, ESC is used up and what else is typed
// stays for the command line.  A remote command is no key.
std::int32_t drive_key() {
    // The result is -1 when nothing stops the drive, 1 for a stop by any key and 27 for ESC.
    switch (g_drive_stop_keys) {
        case DriveStopKeys::any: return ev_stop_key(false) ? 1 : -1;
        case DriveStopKeys::escape: {
            const StepKey key = ev_step_key(nullptr);
            return key.type == kEventKey && !key.button && key.code == kKeyEsc ? 27 : -1;
        }
        case DriveStopKeys::none: break;
    }
    return -1;
}

// drive_key goes in as the key poll and reads g_drive_stop_keys at each call, so a change of the
// stop rule needs no new registration.
GcCallbacks layer_callbacks() {
    GcCallbacks cb;
    cb.positions = positions_panel;
    cb.positions_flags = PANEL_POSITIONS_FLAGS;
    cb.shutter = PANEL_SHUTTER;
    cb.shutter_atten = PANEL_SHUTTER_ATTEN;
    cb.shutter_redraw = PANEL_SHUTTER_REDRAW;
    cb.status_line = PANEL_STATUS_LINE;
    cb.check_interrupt = GC_CB_CHECK_INTERRUPT;
    cb.inkey = drive_key;
    cb.set_interrupt = GC_CB_SET_INTERRUPT;
    cb.show_message = show_message;
    cb.pump = GC_CB_PUMP;
    cb.zero = GC_CB_ZERO;
    cb.zero1 = GC_CB_ZERO1;
    cb.pole_none = CURSORS_POLE_NONE;
    return cb;
}

// The generator's present values; the read's status.
StatusCode read_generator(float& kv, float& ma) {
    // The remembered values go in first, so they are what the caller holds if the library writes
    // nothing.
    kv = system_config().current_kv;
    ma = system_config().current_ma;
    StatusCode read = 0;
    const LibraryCall call;
    gcget_generator(kv, ma, read);
    return read;
}

// Set the generator.  The current values follow what the generator took:
// the values asked, or with the current lowered at the tube's power limit
// (kGeneratorAdjusted); a setting it refused changes nothing.
void set_generator(float kv, float ma, StatusCode& status) {
    {
        // kv and ma are this function's own copies, so a current lowered by the library is
        // remembered below but does not reach the caller's variables.
        const LibraryCall call;
        gcset_generator(kv, ma, status);
    }
    if (status != 0 && status != kGeneratorAdjusted) return;
    system_config().current_kv = kv;
    system_config().current_ma = ma;
}

// Ask the generator question with kv and ma; on yes set the generator and
// stop the standby timer (its result is the status when the setting
// succeeded).
void offer_generator(std::string_view lead, float kv, float ma, StatusCode& status) {
    StatusCode answer = 0;
    MSG_ASK_YES_NO(generator_question(lead, kv, ma), answer);
    // On a no, status keeps what the caller put there.
    if (answer != 0) return;
    set_generator(kv, ma, status);
    // The timer is stopped even when the setting failed; the setting's own status then wins.
    const StatusCode stop = STANDBY_STOP();
    if (status == 0) status = stop;
}

// A name that translates to blank text still counts as translated, because only the status of the
// lookup decides.
bool translated(std::string_view name, TextOut value) {
    text_blank(value);
    StatusCode status = 0;
    LNM_TRANSLATE(name, value, status);
    return status == 0;
}

}  // namespace

// Names are matched as prefixes in table order, so a name that begins another one must come after
// the longer one.
const std::array<GonioModel, 13> kGonioModels = {{
    {"LBA200", 2}, {"LBA300", 2}, {"KR100", 3}, {"KR200", 3}, {"PM10", 0},
    {"PM20", 0}, {"PM30", 1}, {"PM40", 1}, {"TV100", 4}, {"TV200", 5},
    {"TV300", 5}, {"ZX600", 6}, {"QS50", 4},
}};

GonioSettings& gonio_settings() { return g_settings; }
GcLayerState& gc_layer_state() { return g_layer; }
std::int32_t gc_library_depth() { return g_depth; }

// Must not run while a LibraryCall is alive: its destructor would take the count from 0 to -1.
void gc_services_reset() {
    g_settings = GonioSettings{};
    g_layer = GcLayerState{};
    g_depth = 0;
    g_drive_stop_keys = DriveStopKeys::none;
}

// ---- Callbacks -------------------------------------------------------------------------

std::int32_t GC_CB_CHECK_INTERRUPT() {
    // Messages are pumped first, so that a break still waiting in the queue can be seen by this
    // very poll.
    v_pump_messages();
    return BRK_PENDING();
}
void GC_CB_SET_INTERRUPT(std::int32_t value) { BRK_SET(value); }
void GC_CB_PUMP() { v_pump_messages(); }
std::int32_t GC_CB_ZERO() { return 0; }
std::int32_t GC_CB_ZERO1(std::int32_t /*value*/) { return 0; }

// ---- Connection ------------------------------------------------------------------------

void GC_OPEN(StatusCode& status) {
    status = 0;
    {
        // The inner block ends the count before the standby set-up and the question below, which
        // run outside the library.
        const LibraryCall call;
        gcopen(status);
    }
    if (status != 0) return;
    const SystemConfig& c = system_config();
    STANDBY_CONFIGURE(c.idle_seconds, c.exclude_working_hours ? 1 : 0);
    if (run_mode_flags().command_mode == 0) {
        float kv = 0.0F;
        float ma = 0.0F;
        const StatusCode read = read_generator(kv, ma);
        // The question is put only when the generator reads at least 5 kV and is at or below both
        // standby values. With standby at 20 kV and 5 mA, a reading of 20/5 asks, while 40/5,
        // 20/10 or a failed read goes to the wait and the flush.
        if (read == 0 && kv >= 5.0F && kv <= c.standby_kv && ma <= c.standby_ma) {
            offer_generator("Set generator to user settings: ", c.preferred_kv, c.preferred_ma,
                            status);
        } else {
            TIME_SLEEP(5.0F);
            const LibraryCall call;
            gcflush();
        }
    }
    const LibraryCall call;
    // Registered only after a successful open, and after the generator question is settled.
    status = gc_callbacks(layer_callbacks());
}

void GC_CLOSE(StatusCode& status) {
    status = 0;
    if (offline()) return;
    const SystemConfig& c = system_config();
    if (V_IS_OPEN() != 0 && run_mode_flags().command_mode == 0) {
        float kv = 0.0F;
        float ma = 0.0F;
        // One value above standby is enough here, whereas GC_OPEN needs both at or below it before
        // it asks.
        if (read_generator(kv, ma) == 0 && (kv > c.standby_kv || ma > c.standby_ma))
            offer_generator("Set generator to standby settings: ", c.standby_kv, c.standby_ma,
                            status);
    }
    StatusCode closed = 0;
    {
        const LibraryCall call;
        gcclose(closed);
    }
    // The controller is closed even when the standby setting failed, but the earlier non-zero
    // status is the one returned.
    if (status == 0) status = closed;
}

std::int32_t GC_IS_OPEN() {
    if (offline()) return 0;
    const LibraryCall call;
    return gc_is_open();
}

void GC_RESET(StatusCode& status) {
    status = 0;
    if (offline()) return;
    std::int32_t shutter = 0;
    float second = 0.0F;
    {
        // The shutter is read before the reset, so the choice below rests on the state the reset
        // found.
        const LibraryCall call;
        gcshut_status(shutter, second);
        gcreset(status);
    }
    float kv = 0.0F;
    float ma = 0.0F;
    // A shutter state other than 0 arms the standby timer, provided the generator can be read. A
    // failed reset does not prevent this, and its status is kept over the timer's.
    if (shutter != 0 && read_generator(kv, ma) == 0) {
        const StatusCode armed = STANDBY_START(0.0F, 0.0F);
        if (status == 0) status = armed;
    }
}

void GC_SOFT_RESET(StatusCode& status) {
    status = 0;
    if (offline()) return;
    const LibraryCall call;
    gcsoftreset(status);
}

void GC_OVERRIDE(std::int32_t value) {
    if (offline()) return;
    const LibraryCall call;
    gcoverride(value);
}

// ---- Shutter, attenuator, detector, laser -----------------------------------------------

void GC_SHUTTER(std::int32_t state, StatusCode& status) {
    status = 0;
    if (offline()) return;
    {
        const LibraryCall call;
        gcshutter(state, status);
    }
    // State 0 starts the timer with the standby values if the generator can be read, -9999 leaves
    // the timer alone, and another state stops it. This happens whatever gcshutter returned, and
    // the timer's own results do not reach status.
    if (state == 0) {
        float kv = 0.0F;
        float ma = 0.0F;
        if (read_generator(kv, ma) == 0)
            (void)STANDBY_START(system_config().standby_kv, system_config().standby_ma);
    } else if (state != -9999) {
        (void)STANDBY_STOP();
    }
}

void GC_SHUTTER_STATUS(std::int32_t& state, float& second) {
    state = 0;
    second = 0.0F;
    if (offline()) return;
    const LibraryCall call;
    gcshut_status(state, second);
}

void GC_INSERT_ATTENUATOR(StatusCode& status) {
    status = 0;
    if (offline()) return;
    const LibraryCall call;
    gcinat(status);
}

void GC_ATTENUATOR_STATUS(std::int32_t& state) {
    state = 0;
    if (offline()) return;
    const LibraryCall call;
    gcattn_status(state);
}

void GC_ENABLE_DETECTOR(StatusCode& status) {
    status = 0;
    if (offline()) return;
    const LibraryCall call;
    gcenable_det(status);
}

void GC_DISABLE_DETECTOR(StatusCode& status) {
    status = 0;
    if (offline()) return;
    const LibraryCall call;
    gcdisable_det(status);
}

void GC_LASER(std::int32_t on, StatusCode& status) {
    status = 0;
    if (offline()) return;
    const LibraryCall call;
    gclaser(on, status);
}

void GC_LASER_STATUS(std::int32_t& state, float& second) {
    state = 0;
    second = 0.0F;
    if (offline()) return;
    const LibraryCall call;
    gclaser_status(state, second);
}

// ---- Limits, drives, box --------------------------------------------------------------------

void GC_CHECK_LIMITS(const GcVector& positions, std::int32_t code, StatusCode& status) {
    status = 0;
    if (offline()) return;
    const LibraryCall call;
    gcchklimits(positions, code, status);
}

void GC_GET_LIMITS(GcVector& low, GcVector& high) {
    // Offline, low and high keep what the caller put there, so they must hold usable values before
    // the call.
    if (offline()) return;
    const LibraryCall call;
    gcgetlimits(low, high);
}

void GC_SET_LIMITS(const GcVector& low, const GcVector& high) {
    if (offline()) return;
    const LibraryCall call;
    gcsetlimits(low, high);
}

void GC_FLUSH() {
    if (offline()) return;
    const LibraryCall call;
    gcflush();
}

void GC_POLL(std::int32_t& result) {
    // -1 is the answer offline, and it stands until the library writes its own.
    result = -1;
    if (offline()) return;
    const LibraryCall call;
    gcpoll(result);
}

void GC_DRIVE_SCAN(const GcVector& positions, std::int32_t a, std::int32_t b,
                   const GcAxisValues& speeds, std::int32_t c, std::int32_t mode,
                   StatusCode& status) {
    status = 0;
    if (offline()) return;
    // The bit of value 16 in mode stops the standby timer before the drive begins: a mode of 20
    // (16 + 4) does so, a mode of 4 does not.
    if ((mode & 16) != 0) (void)STANDBY_STOP();
    const LibraryCall call;
    gcdrsc(positions, a, b, speeds, c, mode, status);
}

void GC_QUEUE_DRIVE_SCAN(const GcVector& positions, std::int32_t a, std::int32_t b,
                         const GcAxisValues& speeds, std::int32_t c, std::int32_t mode,
                         StatusCode& status) {
    // Queuing leaves the standby timer alone, whatever mode holds.
    status = 0;
    if (offline()) return;
    const LibraryCall call;
    gcqdrsc(positions, a, b, speeds, c, mode, status);
}

void GC_QUEUE_FLUSH(StatusCode& status) {
    status = 0;
    if (offline()) return;
    const LibraryCall call;
    gcqflush(status);
}

void GC_DRIVE_SCAN_WAIT(std::int32_t a, std::int32_t& b, std::int32_t c, StatusCode& status) {
    status = 0;
    if (offline()) return;
    const LibraryCall call;
    gcdrscwait(a, b, c, status);
}

bool gc_any_key_stops() { return g_drive_stop_keys == DriveStopKeys::any; }

void GC_WAIT_ANY_KEY(std::int32_t value) {
    // The rule is set offline too, so gc_any_key_stops gives the same answer with or without a
    // controller.
    g_drive_stop_keys = value != 0 ? DriveStopKeys::any : DriveStopKeys::none;
    if (offline()) return;
    const LibraryCall call;
    gcwait_anykey(value);
}

// Takes effect only when no key stops a drive yet. After GC_WAIT_ANY_KEY(1), or inside another
// GcEscapeStops, on_ is false and the object changes nothing, so the wider rule survives and only
// the outermost object undoes the ESC rule.
GcEscapeStops::GcEscapeStops() : on_(g_drive_stop_keys == DriveStopKeys::none) {
    if (!on_) return;
    g_drive_stop_keys = DriveStopKeys::escape;
    if (offline()) return;
    const LibraryCall call;
    // The library gets the same switch as for any key; it is drive_key that tells ESC from the
    // rest.
    gcwait_anykey(1);
}

GcEscapeStops::~GcEscapeStops() {
    if (!on_) return;
    g_drive_stop_keys = DriveStopKeys::none;
    if (offline()) return;
    const LibraryCall call;
    gcwait_anykey(0);
}

void GC_ENCODERS(const GcAxisValues& offsets, StatusCode& status) {
    status = 0;
    if (offline()) return;
    const LibraryCall call;
    gcencoders(offsets, status);
}

StatusCode GC_MANUAL_MODE(const GcManualRatios& ratios, const GcAxisValues& speeds) {
    if (offline()) return 0;
    StatusCode status = 0;
    const LibraryCall call;
    gcmanual_mode(ratios, speeds, status);
    return status;
}

StatusCode GC_HOME_AXIS(std::int32_t axis, float velocity) {
    if (offline()) return 0;
    StatusCode status = 0;
    const LibraryCall call;
    gchome_axis(axis, velocity, status);
    return status;
}

// ---- Always -----------------------------------------------------------------------------------

void GC_SET_PORT(std::int32_t port, StatusCode& status) {
    // The port, model and axis calls from here on go to the library even when the run is offline.
    status = 0;
    const LibraryCall call;
    gcsetport(port, status);
}

void GC_SET_GONIO_MODEL(std::int32_t code) {
    const LibraryCall call;
    gcset_goniometer(code);
}
std::int32_t GC_GONIO_MODEL() {
    const LibraryCall call;
    return gcget_goniometer();
}
void GC_SET_AXES(std::int32_t mask, std::int32_t second) {
    const LibraryCall call;
    gcsetaxes(mask, second);
}
std::int32_t GC_GET_AXES() {
    const LibraryCall call;
    return gcgetaxes();
}
void gc_declare_axes(std::int32_t mask) {
    constexpr std::int32_t kZAndAux = 64 | 128;
    // Bits 64 and 128 are carried over from the present mask, so declaring the other axes cannot
    // drop them. With mask 3 and a present mask of 83 (64 + 16 + 3), 83 & 192 is 64, and 67 is
    // set.
    GC_SET_AXES(mask | (GC_GET_AXES() & kZAndAux), 3);
}
// The drive wrappers report 0 offline, so a command that must tell its user that nothing moved
// asks here first. Offline it gets -1 and a pending error text, otherwise 0 and no text.
StatusCode gc_refuse_offline(std::string_view command) {
    if (!offline()) return 0;
    CMD_SET_ERROR(std::string(command) +
                  " did nothing at the instrument: no goniometer controller is connected in this run (the "
                  "start-up found none, or one that does not match the detector)");
    return -1;
}

std::int32_t GC_CONTROLLER_TYPE() {
    const LibraryCall call;
    return gcget_controller_type();
}
std::int32_t GC_DETECTOR_TYPE() {
    const LibraryCall call;
    return gcget_detector_type();
}
void GC_GET_FULL_LIMITS(GcVector& low, GcVector& high) {
    const LibraryCall call;
    gcgetfulllimits(low, high);
}
void GC_GET_MAX_SPEEDS(GcAxisValues& speeds) {
    const LibraryCall call;
    gcgetmaxspeeds(speeds);
}

void GC_GET_DISTANCE(float& distance, StatusCode& status) {
    status = 0;
    const LibraryCall call;
    gcgetdistance(distance, status);
}

void GC_UPDATE_DIST(float distance, float& new_distance, StatusCode& status) {
    status = 0;
    const LibraryCall call;
    gcupdate_dist(distance, new_distance, status);
}

std::int32_t GC_STAGE_MOTORIZED() {
    FixedText<256> value;
    // Without a translation of TEKO$SERVICE the answer is 0 and the library is not asked; with
    // one, an offline run counts as motorized.
    if (!translated("TEKO$SERVICE", value.span())) return 0;
    if (offline()) return 1;
    const LibraryCall call;
    return gc_stage_is_motorized();
}

void GC_READ_ANGLES(GcVector& positions, StatusCode& status) {
    status = 0;
    {
        const LibraryCall call;
        gcreada(positions, status);
    }
    // The first two positions come from the remembered fixed axes and replace what the library
    // gave, even when the read failed.
    positions[0] = g_layer.fixed_axes[0];
    positions[1] = g_layer.fixed_axes[1];
}

void GC_GET_ANGLES(GcVector& positions) {
    {
        const LibraryCall call;
        gcgetangles(positions);
    }
    positions[0] = g_layer.fixed_axes[0];
    positions[1] = g_layer.fixed_axes[1];
}

void GC_SET_FIXED_AXES(const GcVector& positions) {
    {
        const LibraryCall call;
        gcsetfixedaxes(positions);
    }
    // Kept here as well, because GC_READ_ANGLES and GC_GET_ANGLES put these two over the library's
    // values.
    g_layer.fixed_axes[0] = positions[0];
    g_layer.fixed_axes[1] = positions[1];
}

void GC_UPDATE(const GcVector& positions, const GcVector& second, StatusCode& status) {
    status = 0;
    if (offline()) return;
    const LibraryCall call;
    gcupdate(positions, second, status);
}

void GC_NEEDS_UPDATE(std::int32_t& flag) {
    flag = 0;
    if (offline()) return;
    const LibraryCall call;
    gc_needupdate(flag);
}

// ---- Generator --------------------------------------------------------------------------------

void GC_GET_GENERATOR(float& kv, float& ma, StatusCode& status) {
    // The remembered values are the whole answer offline, where status stays as the caller set it.
    kv = system_config().current_kv;
    ma = system_config().current_ma;
    if (offline()) return;
    status = 0;
    const LibraryCall call;
    gcget_generator(kv, ma, status);
}

void GC_SET_GENERATOR(float kv, float ma, StatusCode& status) {
    if (offline()) {
        // With no controller the values asked become the current ones as they are, and the standby
        // timer is not touched.
        system_config().current_kv = kv;
        system_config().current_ma = ma;
        return;
    }
    status = 0;
    set_generator(kv, ma, status);
    // Runs whether or not the setting succeeded; its result counts only if the setting returned 0.
    const StatusCode stop = STANDBY_STOP();
    if (status == 0) status = stop;
}

// ---- Theta pair -------------------------------------------------------------------------------

bool GC_THETA_PAIR_MODE() { return false; }

void GC_FROM_THETA_PAIR(float theta1, float theta2, float& two_theta, float& omega) {
    // 200 and 190 add up to 390 and give 30. fmod keeps the sign of the sum, so -30 and -20 give
    // -50, not 310. theta1 goes out as omega without wrapping.
    two_theta = static_cast<float>(std::fmod(static_cast<double>(theta1) + theta2, 360.0));
    omega = theta1;
}

// ---- Start-up ---------------------------------------------------------------------------------

void APP_SET_GONIO_MODEL() {
    // Code 4 stands when the name is not defined or its text matches no table entry.
    g_settings.model_code = 4;
    FixedText<32> value;
    if (translated("TEKO$ADMODEL", value.span())) {
        const std::string_view v = value.view();
        for (const GonioModel& m : kGonioModels) {
            // The text may run on past the name: "kr200 b" matches KR200 and gives 3, while "KR20"
            // is too short for it and leaves 4.
            if (v.size() < m.name.size()) continue;
            bool same = true;
            // The casts are needed because toupper is undefined for a negative char.
            for (std::size_t i = 0; i < m.name.size() && same; ++i)
                same = std::toupper(static_cast<unsigned char>(v[i])) ==
                       std::toupper(static_cast<unsigned char>(m.name[i]));
            if (same) {
                g_settings.model_code = m.code;
                break;
            }
        }
    }
    GC_SET_GONIO_MODEL(g_settings.model_code);
    g_settings.manual.fill(0.0F);
    g_settings.speeds[0] = g_settings.speeds[1] = g_settings.speeds[2] = g_settings.speeds[3] = 0.5F;
    g_settings.speeds[kAxisX] = 120.0F;
    // Y as X: at 2 mm/min a sample changer's move of 10 mm takes five minutes.
    g_settings.speeds[kAxisY] = 120.0F;
}

namespace {

// Move one axis by 0.01 (backwards past its upper travel) and tell whether
// it moved at least 0.005; the target keeps the remembered value afterwards.
bool axis_moves(GcVector& target, std::size_t axis, const GcVector& high) {
    const float remembered = target[axis];
    // With an upper limit of 100, an axis at 10 goes to 10.01 and one at 100 goes to 99.99, so the
    // trial does not ask for a place past the limit. The 0.005 tested below is half this step,
    // which leaves room for inexact positioning.
    target[axis] = remembered + 0.01F > high[axis] ? remembered - 0.01F : remembered + 0.01F;
    AxisVector drive{};
    std::copy_n(target.begin(), drive.size(), drive.begin());
    StatusCode status = GC_DRIVE_AXES(0, drive);
    GcVector now{};
    // After a failed drive the position is not read, and the axis counts as not moving.
    if (status == 0) GC_READ_ANGLES(now, status);
    target[axis] = remembered;
    return status == 0 && std::fabs(now[axis] - remembered) >= 0.005F;
}

}  // namespace

void APP_PROBE_AXES(StatusCode& status) {
    status = 0;
    // A controller of type 2 is not probed, and its declared axes stay as they are.
    if (GC_CONTROLLER_TYPE() == 2) return;
    GcVector target{};
    GC_READ_ANGLES(target, status);
    if (status != 0) return;
    GcVector low{};
    GcVector high{};
    GC_GET_FULL_LIMITS(low, high);
    bool y_moves = false;
    // Y is tried only from 54 or below. At 54.1 it is not driven and gets the same declaration as
    // a Y that did not move.
    if (target[kAxisY] <= 54.0F) {
        y_moves = axis_moves(target, kAxisY, high);
        if (!y_moves) gc_declare_axes(19);
    } else {
        gc_declare_axes(19);
    }
    // X is tried only when Y was not seen to move. If X stays put too, mask 3 replaces the 19
    // declared above.
    if (!y_moves && !axis_moves(target, kAxisX, high)) gc_declare_axes(3);
    AxisVector back{};
    // A successful trial leaves its axis about 0.01 away, so the axes are driven back to the
    // positions read at the start.
    std::copy_n(target.begin(), back.size(), back.begin());
    (void)GC_DRIVE_AXES(0, back);
    // An axis that does not move is a finding and not an error, so only the first read of the
    // angles can make the call fail.
    status = 0;
}

void GC_ERROR_TEXT(StatusCode status, TextOut text) {
    // Blanked first, so a status for which the library writes nothing gives blank text instead of
    // the buffer's old content.
    text_blank(text);
    gcget_error_text(status, text.data(), static_cast<std::int32_t>(text.size()));
    sim_text_end(text);
}

}  // namespace drav
