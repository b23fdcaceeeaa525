/*
 * Plays the goniometer controller on the shared simulated instrument: drives, homing, limits,
 * shutter, generator and manual box. A drive call checks its axes and sets them moving, then
 * returns; simulated time carries them on, and gcdrscwait sleeps until they stand still, showing
 * positions and watching for interrupts through the callbacks. Positions are stored physically
 * with an offset per axis, and callers see the sum. Targets and software limits are therefore in
 * reported values, while the axis travel is physical. Calls that need the hardware give a status
 * when the controller is not open or has dropped out.
 */
#include "sim/gc_lib.h"

#include <algorithm>
#include <cmath>

#include "os/clock.h"

namespace drav {

namespace {

constexpr SimStatusText kTexts[] = {
    {kGcPowerLimit, "Tube power limit: the current was lowered"},
    {kGcNoAnswer, "Goniometer controller does not answer"},
    {kGcNotOpen, "Goniometer controller is not open"},
    {kGcSoftLimit, "Drive refused: outside the software limits"},
    {kGcTravel, "Drive refused: outside the axis travel"},
    {kGcBreak, "Drive interrupted"},
    {kGcKey, "Drive stopped by a key"},
    {kGcStalled, "Axis stalled"},
    {kGcOutsideLimits, "Position outside the software limits"},
    {kGcGeneratorRange, "Generator setting out of range"},
    {kGcBadRatio, "Bad manual-box speed ratio"},
    {kGcNoSuchAxis, "No such motorized axis"},
    {kGcBadVelocity, "Homing velocity must be 1 to 1024 steps/s"},
    {kGcStageFixed, "Distance stage is not motorized"},
    {kGcNoDistance, "Controller cannot read the distance"},
};

// Longest sleep between two looks at the interrupt and key callbacks during a wait.
constexpr std::int64_t kWaitStepMs = 10;
constexpr double kPanelInterval = 0.1;       // seconds between position panels
constexpr double kDistanceSpeed = 60.0;      // cm per minute of the distance stage
// Turns a homing velocity into a rate: 400 steps/s is 5 mm or degrees per second. One step is
// 0.0125 units, which also sets the short-move limit in start_drive.
constexpr double kStepsPerUnit = 80.0;       // homing steps per mm or degree
constexpr float kSameTolerance = 1.0e-5F;    // a target this close does not move the axis

StatusCode own(int code) { return kFacSimController * 65536 + code; }

SimInstrument& world() {
    sim_update();
    return sim_instrument();
}

// Status of a call that needs the hardware.
bool hardware(SimInstrument& s, StatusCode& status) {
    // The status is written in both cases, so a caller can return at once on false and starts from
    // 0 on true.
    status = !s.controller_open ? own(kGcNotOpen) : s.controller_dropped ? own(kGcNoAnswer) : 0;
    return status == 0;
}

// The distance stage has its own setting. Another axis needs its bit set in axes and clear in
// manual_axes: with axes 15 and manual_axes 4, axes 0, 1 and 3 are motorized and axis 2 is not.
bool motorized(const SimInstrument& s, std::size_t k) {
    if (k == kAxisDistance) return s.settings.distance_motorized;
    const std::int32_t bit = 1 << k;
    return (s.settings.axes & bit) != 0 && (s.settings.manual_axes & bit) == 0;
}

// A physical 10.0 with offset 0.5 is reported as 10.5, so a target of 12.0 means 11.5 physically.
float reported(const SimInstrument& s, std::size_t k) { return s.positions[k] + s.offsets[k]; }

GcVector reported_all(const SimInstrument& s) {
    GcVector v{};
    for (std::size_t k = 0; k < kGcVectorLength; ++k) v[k] = reported(s, k);
    return v;
}

// Equal low and high values, such as 0 and 0, mean that the axis has no software limit.
bool has_limit(const SimInstrument& s, std::size_t k) { return s.limits_low[k] != s.limits_high[k]; }

// The limits themselves count as inside. A NaN compares as inside too, which is why start_drive
// tests for finite targets first.
bool outside_limits(const SimInstrument& s, std::size_t k, float value) {
    return has_limit(s, k) && (value < s.limits_low[k] || value > s.limits_high[k]);
}

bool any_motion(const SimInstrument& s) {
    for (const SimMotion& m : s.motion)
        if (m.active) return true;
    return false;
}

// Milliseconds (world time) until the last moving axis arrives, at least 1
// and at most one wait step.
std::int64_t wait_step_ms(const SimInstrument& s) {
    // The axis with the longest way left decides. From 0 to 10 at 5 per second, after 1.9965 s,
    // 0.0035 s remain and the wait is 4 ms. A rate of 0 is skipped because it would divide by
    // zero.
    double left = 0.0;
    for (const SimMotion& m : s.motion)
        if (m.active && m.rate > 0.0) left = std::max(left, (std::fabs(m.to - m.from) - m.rate * m.elapsed) / m.rate);
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(left * 1000.0)), 1, kWaitStepMs);
}

// Positions are not touched, so the axes stay where the last update put them.
void stop_motions(SimInstrument& s) {
    for (SimMotion& m : s.motion) m.active = false;
}

void log_call(SimInstrument& s, std::string entry) {
    // A full log loses its older half in one go, which bounds its length and keeps the latest
    // entries.
    if (s.call_log.size() >= kSimCallLogMax)
        s.call_log.erase(s.call_log.begin(), s.call_log.begin() + kSimCallLogMax / 2);
    s.call_log.push_back(std::move(entry));
}

void set_shutter(SimInstrument& s, std::int32_t word) {
    // Stored before the callback runs, so a status call made from the callback already sees the
    // new word.
    s.shutter = word;
    if (s.callbacks.shutter != nullptr) s.callbacks.shutter(word);
}

void show_positions(SimInstrument& s) {
    if (s.callbacks.positions == nullptr) return;
    const GcVector v = reported_all(s);
    std::array<float, 8> angles{};
    for (std::size_t k = 0; k < angles.size(); ++k) angles[k] = v[k];
    s.callbacks.positions(angles);
}

// Wait on the clock until the axes stand still (see gcdrscwait).
StatusCode wait_for_motion(SimInstrument& s) {
    double last_panel = s.world_s;
    StatusCode status = 0;
    while (any_motion(s)) {
        clock_sleep_ms(wait_step_ms(s));
        sim_update();
        // A controller lost on the way ends the wait without a last position panel; the two stops
        // further down do show one.
        if (s.controller_dropped) {
            stop_motions(s);
            return own(kGcNoAnswer);
        }
        // The small slack absorbs rounding: ten steps of 10 ms can add up to just under 0.1 s, and
        // the panel would then come a step late.
        if (s.world_s - last_panel >= kPanelInterval - 1.0e-9) {
            show_positions(s);
            last_panel = s.world_s;
        }
        // The interrupt goes before the key, and keys are looked at only when gcwait_anykey has
        // switched them on; -1 from inkey means no key.
        if (s.callbacks.check_interrupt != nullptr && s.callbacks.check_interrupt() != 0) {
            status = own(kGcBreak);
        } else if (s.wait_anykey && s.callbacks.inkey != nullptr && s.callbacks.inkey() != -1) {
            status = own(kGcKey);
        }
        if (status != 0) {
            stop_motions(s);
            show_positions(s);
            return status;
        }
    }
    // Reading the stall clears it, so one stall is reported by one wait.
    if (s.stalled) {
        s.stalled = false;
        return own(kGcStalled);
    }
    return 0;
}

// Works in two passes: the first checks the targets, the second starts the motions. A refused
// drive thus returns before anything changes, and motions already under way continue.
void start_drive(SimInstrument& s, const SimDrive& d, StatusCode& status) {
    if (!hardware(s, status)) return;
    // Every moving axis is checked before anything moves.
    std::array<bool, kGcVectorLength> moving{};
    for (std::size_t k = 0; k < kGcVectorLength; ++k) {
        if (!motorized(s, k)) continue;
        const float target = d.positions[k];
        // Must come before the tolerance test: a NaN difference is not greater than the tolerance,
        // so the axis would pass as standing still.
        if (!std::isfinite(target)) {
            status = own(kGcTravel);
            return;
        }
        // An axis already at its target is not checked further, so one that stands outside its
        // limits does not block a drive of the others.
        moving[k] = std::fabs(target - reported(s, k)) > kSameTolerance;
        if (!moving[k]) continue;
        if (outside_limits(s, k, target)) {
            status = own(kGcSoftLimit);
            return;
        }
        // The travel is compared without the offset: a target of 181 with offset 2 is 179
        // physically and fits a travel of 180.
        const float physical = target - s.offsets[k];
        if (physical < s.full_low[k] || physical > s.full_high[k]) {
            status = own(kGcTravel);
            return;
        }
    }
    // The new drive replaces one still running; its axes start from where they are now.
    stop_motions(s);
    s.stalled = false;
    for (std::size_t k = 0; k < kGcVectorLength; ++k) {
        if (!moving[k]) continue;
        // Axes beyond the speed list keep the distance stage's speed. For the others 0 or less
        // asks for the maximum and more is capped: with a maximum of 600 per minute, 900 gives
        // 600, and 300 gives 300, or 5 per second.
        double per_minute = kDistanceSpeed;
        if (k < d.speeds.size()) {
            const double maximum = s.settings.max_speeds[k];
            per_minute = d.speeds[k] <= 0.0F ? maximum : std::min<double>(d.speeds[k], maximum);
        }
        SimMotion& m = s.motion[k];
        const double from = s.positions[k];
        double to = static_cast<double>(d.positions[k]) - s.offsets[k];
        // A move of at most one motor step (the start-up probe's 0.01) is
        // one step at the axis's top rate: there is no speed to ramp to.
        if (k < d.speeds.size() && std::fabs(to - from) <= 1.0 / kStepsPerUnit)
            per_minute = s.settings.max_speeds[k];
        const bool stalls = static_cast<std::int32_t>(k) == s.stall_axis;
        // The stalling axis gets half the way: a drive from 0 to 30 ends at 15.
        if (stalls) to = from + (to - from) / 2.0;
        m.start(from, to, per_minute / 60.0);
        m.stalls = stalls;
        // If the shortened move does not even start, the stall is noted here so that the next wait
        // still reports it.
        if (!m.active && stalls) s.stalled = true;
    }
    status = 0;
}

}  // namespace

void gcsetport(std::int32_t port, StatusCode& status) {
    world().controller_port = port;
    status = 0;
}

void gcset_goniometer(std::int32_t code) { world().goniometer_model = code; }

std::int32_t gcget_goniometer() { return world().goniometer_model; }

// A failed open changes neither flag; a successful one also ends a drop-out.
void gcopen(StatusCode& status) {
    SimInstrument& s = world();
    if (s.controller_open_fails) {
        status = own(kGcNoAnswer);
        return;
    }
    s.controller_open = true;
    s.controller_dropped = false;
    status = 0;
}

// Needs no answering hardware, so a dropped controller can be closed as well.
void gcclose(StatusCode& status) {
    SimInstrument& s = world();
    stop_motions(s);
    s.manual_mode = false;
    s.controller_open = false;
    status = 0;
}

std::int32_t gc_is_open() { return world().controller_open ? 1 : 0; }

StatusCode gc_callbacks(const GcCallbacks& callbacks) {
    world().callbacks = callbacks;
    return 0;
}

// The soft reset comes first and its failure ends the call, leaving shutter and attenuator as they
// were. It has also updated the world, so the record is used directly afterwards.
void gcreset(StatusCode& status) {
    gcsoftreset(status);
    if (status != 0) return;
    SimInstrument& s = sim_instrument();
    s.attenuator_held = false;
    set_shutter(s, 0);
    ++s.resets;
}

// Drops a queued drive and the mark of a polled box event, but the box events themselves stay in
// their queue.
void gcsoftreset(StatusCode& status) {
    SimInstrument& s = world();
    if (!hardware(s, status)) return;
    stop_motions(s);
    s.manual_mode = false;
    s.drive_queued = false;
    s.box_event_polled = false;
}

void gcoverride(std::int32_t value) { world().override_on = value != 0; }

void gcshutter(std::int32_t state, StatusCode& status) {
    SimInstrument& s = world();
    if (!hardware(s, status)) return;
    // Logged ahead of the state tests, so 9999, which does nothing else, still appears in the log.
    log_call(s, "shutter " + std::to_string(state));
    if (state == 9999) return;
    if (state == -9999) {
        // A frame of a series is over: the shutter closes while the stage
        // moves on; an attenuator that was in stays in for the next frame.
        if (s.shutter == 3) s.attenuator_held = true;
        set_shutter(s, 0);
        return;
    }
    if (state == 0) {
        s.attenuator_held = false;
        set_shutter(s, 0);
        return;
    }
    // Word 3 is open with the attenuator in. After 3, state -9999 closes the shutter but remembers
    // the attenuator, so the next opening gives 3 again; after state 0 it gives 1.
    const bool attenuated = s.shutter == 3 || s.attenuator_held;
    s.attenuator_held = false;
    set_shutter(s, attenuated ? 3 : 1);
}

void gcshut_status(std::int32_t& state, float& second) {
    state = world().shutter;
    second = 0.0F;
}

void gcinat(StatusCode& status) {
    SimInstrument& s = world();
    if (!hardware(s, status)) return;
    log_call(s, "attenuator");
    set_shutter(s, 3);
}

void gcattn_status(std::int32_t& state) { state = world().shutter == 3 ? 1 : 0; }

void gcenable_det(StatusCode& status) {
    SimInstrument& s = world();
    if (!hardware(s, status)) return;
    log_call(s, "enable");
    s.detector_enabled = true;
}

void gcdisable_det(StatusCode& status) {
    SimInstrument& s = world();
    if (!hardware(s, status)) return;
    log_call(s, "disable");
    s.detector_enabled = false;
}

void gclaser(std::int32_t on, StatusCode& status) {
    SimInstrument& s = world();
    if (!hardware(s, status)) return;
    s.laser = on != 0;
}

void gclaser_status(std::int32_t& state, float& second) {
    state = world().laser ? 1 : 0;
    second = 0.0F;
}

// Compares reported positions of motorized axes with the software limits only. It looks neither at
// the axis travel nor at whether the controller is open.
void gcchklimits(const GcVector& positions, std::int32_t /*code*/, StatusCode& status) {
    const SimInstrument& s = world();
    status = 0;
    for (std::size_t k = 0; k < kGcVectorLength; ++k)
        if (motorized(s, k) && outside_limits(s, k, positions[k])) status = own(kGcOutsideLimits);
}

void gcgetlimits(GcVector& low, GcVector& high) {
    const SimInstrument& s = world();
    low = s.limits_low;
    high = s.limits_high;
}

void gcsetlimits(const GcVector& low, const GcVector& high) {
    SimInstrument& s = world();
    s.limits_low = low;
    s.limits_high = high;
}

void gcgetfulllimits(GcVector& low, GcVector& high) {
    const SimInstrument& s = world();
    low = s.full_low;
    high = s.full_high;
}

void gcgetmaxspeeds(GcAxisValues& speeds) { speeds = world().settings.max_speeds; }

void gcreada(GcVector& positions, StatusCode& status) {
    SimInstrument& s = world();
    // The positions are filled in even when the status then says that the controller does not
    // answer.
    positions = reported_all(s);
    hardware(s, status);
}

void gcgetangles(GcVector& positions) { positions = reported_all(world()); }

void gcupdate(const GcVector& positions, const GcVector& /*second*/, StatusCode& status) {
    SimInstrument& s = world();
    if (!hardware(s, status)) return;
    // Nothing moves; the offset is chosen so that the axis reads as given. A physical 10.0
    // declared to be 12.5 gets offset 2.5. Later targets and travel checks use the new offset.
    for (std::size_t k = 0; k < 8; ++k) s.offsets[k] = positions[k] - s.positions[k];
    s.needs_update = false;
}

void gc_needupdate(std::int32_t& flag) { flag = world().needs_update ? -1 : 0; }

// Sets the offsets themselves, where gcupdate works them out from positions; the update flag is
// not cleared here.
void gcencoders(const GcAxisValues& offsets, StatusCode& status) {
    SimInstrument& s = world();
    if (!hardware(s, status)) return;
    for (std::size_t k = 0; k < offsets.size(); ++k) s.offsets[k] = offsets[k];
}

void gcsetfixedaxes(const GcVector& positions) {
    world().fixed_axes = {positions[0], positions[1]};
}

void gcdrsc(const GcVector& positions, std::int32_t /*a*/, std::int32_t /*b*/,
            const GcAxisValues& speeds, std::int32_t /*c*/, std::int32_t mode, StatusCode& status) {
    SimInstrument& s = world();
    // Counted and remembered before the checks, so refused drives are included.
    ++s.drives;
    s.last_drive = positions;
    start_drive(s, SimDrive{positions, speeds, mode}, status);
}

void gcqdrsc(const GcVector& positions, std::int32_t /*a*/, std::int32_t /*b*/,
             const GcAxisValues& speeds, std::int32_t /*c*/, std::int32_t mode,
             StatusCode& status) {
    SimInstrument& s = world();
    if (!hardware(s, status)) return;
    // Holds one drive: a second call before gcqflush replaces the first. Targets are not checked
    // until the flush.
    s.queued = SimDrive{positions, speeds, mode};
    s.drive_queued = true;
}

void gcqflush(StatusCode& status) {
    SimInstrument& s = world();
    if (!hardware(s, status)) return;
    if (!s.drive_queued) return;
    // Cleared before the start, so a refused drive is not tried again by the next flush. With
    // nothing queued the call succeeds and does nothing.
    s.drive_queued = false;
    start_drive(s, s.queued, status);
}

void gcdrscwait(std::int32_t /*a*/, std::int32_t& box, std::int32_t /*c*/, StatusCode& status) {
    SimInstrument& s = world();
    box = 0;
    if (!hardware(s, status)) return;
    // An event that gcpoll has shown is taken off the queue here and handed over at once, without
    // waiting for the axes. Without a poll first, events stay queued and the call waits for
    // motion.
    if (s.box_event_polled && !s.box_events.empty()) {
        box = s.box_events.front();
        s.box_events.pop_front();
        s.box_event_polled = false;
        return;
    }
    const bool moved = any_motion(s);
    status = wait_for_motion(s);
    // Shows the final position after a normal arrival; nothing is shown when no axis was moving.
    if (moved && status == 0) show_positions(s);
}

void gcwait_anykey(std::int32_t value) { world().wait_anykey = value != 0; }

void gchome_axis(std::int32_t axis, float velocity, StatusCode& status) {
    SimInstrument& s = world();
    if (!hardware(s, status)) return;
    std::int32_t k = -1;
    // The same axis has different numbers by controller type: X is 1 on type 2 and 3 on the
    // others. A number that fits none leaves k at -1 and is refused below.
    if (s.controller_type == 2) {
        k = axis == 1 ? kAxisX : axis == 2 ? kAxisY : axis == 3 ? kAxisAux : -1;
    } else {
        k = axis == 3 ? kAxisX : axis == 4 ? kAxisY : axis == 8 ? kAxisAux : -1;
    }
    if (k < 0 || !motorized(s, static_cast<std::size_t>(k))) {
        status = own(kGcNoSuchAxis);
        return;
    }
    // Written as a negated range so that a NaN velocity is refused too.
    if (!(velocity >= 1.0F && velocity <= 1024.0F)) {
        status = own(kGcBadVelocity);
        return;
    }
    const auto a = static_cast<std::size_t>(k);
    stop_motions(s);
    s.stalled = false;
    // Drives to physical zero and waits inside this call, unlike gcdrsc.
    s.motion[a].start(s.positions[a], 0.0, velocity / kStepsPerUnit);
    status = wait_for_motion(s);
    if (status != 0) return;
    // Reached only after a completed run: position and offset both become 0, so the axis reads 0.
    // An interrupted homing keeps the old offset.
    s.positions[a] = 0.0F;
    s.offsets[a] = 0.0F;
    s.needs_update = false;
    show_positions(s);
}

void gcmanual_mode(const GcManualRatios& ratios, const GcAxisValues& /*speeds*/,
                   StatusCode& status) {
    SimInstrument& s = world();
    if (!hardware(s, status)) return;
    // The ratios are all checked before the first is stored, so a bad one leaves the old set and
    // the mode as they were.
    for (std::int32_t r : ratios) {
        if (r < 1 || r > 32767) {
            status = own(kGcBadRatio);
            return;
        }
    }
    for (std::size_t k = 0; k < ratios.size(); ++k) s.manual_ratios[k] = static_cast<float>(ratios[k]);
    s.manual_mode = true;
}

void gcpoll(std::int32_t& result) {
    SimInstrument& s = world();
    result = -1;
    StatusCode status = 0;
    if (!hardware(s, status) || !s.manual_mode || s.box_events.empty()) return;
    // Only looks at the front event and marks it; gcdrscwait removes it. Repeated polls therefore
    // give the same event. Outside manual mode the answer is -1.
    s.box_event_polled = true;
    result = s.box_events.front();
}

void gcflush() {
    SimInstrument& s = world();
    s.box_events.clear();
    s.box_event_polled = false;
    ++s.flushes;
}

void gcset_generator(float& kv, float& ma, StatusCode& status) {
    SimInstrument& s = world();
    if (!hardware(s, status)) return;
    const SimSettings& c = s.settings;
    // The negated test also refuses NaN, and on refusal the targets stay unchanged.
    if (!(kv >= 0.0F && kv <= c.kv_max && ma >= 0.0F && ma <= c.ma_max)) {
        status = own(kGcGeneratorRange);
        return;
    }
    // The voltage is kept and the current gives way: 50 kV and 40 mA make 2000 W, so a limit of
    // 1800 W lowers the current to 36 mA. The nonzero status is a notice here: the lowered pair is
    // still set, and the caller gets the new current back.
    if (static_cast<double>(kv) * ma > c.power_max) {
        ma = static_cast<float>(c.power_max / kv);
        status = own(kGcPowerLimit);
    }
    s.kv_target = kv;
    s.ma_target = ma;
}

void gcget_generator(float& kv, float& ma, StatusCode& status) {
    SimInstrument& s = world();
    if (!hardware(s, status)) return;
    kv = s.kv;
    ma = s.ma;
}

void gcsetaxes(std::int32_t mask, std::int32_t second) {
    SimInstrument& s = world();
    s.axes_mask = mask;
    s.axes_second = second;
}

std::int32_t gcgetaxes() { return world().axes_mask; }

std::int32_t gcget_controller_type() { return world().controller_type; }

std::int32_t gcget_detector_type() { return world().controller_detector_type; }

void gcgetdistance(float& distance, StatusCode& status) {
    SimInstrument& s = world();
    // Filled in before the checks, so a value comes back even with a failing status.
    distance = reported(s, kAxisDistance);
    if (hardware(s, status) && !s.settings.distance_readable) status = own(kGcNoDistance);
}

std::int32_t gc_stage_is_motorized() { return world().settings.distance_motorized ? 1 : 0; }

void gcupdate_dist(float distance, float& new_distance, StatusCode& status) {
    SimInstrument& s = world();
    if (!hardware(s, status)) return;
    if (!s.settings.distance_motorized) {
        status = own(kGcStageFixed);
        return;
    }
    // Redefines the reading without moving the stage. On a failure new_distance is left untouched.
    s.offsets[kAxisDistance] = distance - s.positions[kAxisDistance];
    new_distance = distance;
}

void gcget_error_text(StatusCode status, char* buffer, std::int32_t length) {
    sim_status_text("DIZUZ", kFacSimController, kTexts, status, buffer, length);
}

}  // namespace drav
