// The generator standby timer: when the shutter stays closed for the idle
// time, the generator goes to its standby settings.
//
// One timer record on the main thread (no worker thread): STANDBY_START arms
// it with a due time, STANDBY_STOP disarms it, so at most one timer exists
// and a stop followed by a start can only fire at the new due time.  The
// program checks it at safe points (standby_check: every input wait and the
// start of every command-loop turn), never inside a call of the controller
// library or one of its callbacks.  When it falls due the generator is set
// to the standby values, the status panel is redrawn and the message shown
// on the status line; the operator acknowledges it between commands
// (standby_acknowledge).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "support/err.h"

namespace drav {

struct StandbyState {
    float kv = 20.0F;              // generator kV in standby
    float ma = 5.0F;               // generator mA in standby
    std::int32_t idle_seconds = 1800;
    std::int32_t exclude_working_hours = 1;
    std::int64_t due = -1;         // seconds since 1970, -1 not armed
    bool armed = false;
    std::uint64_t generation = 0;  // counts the arming
    std::string pending_message;   // fired, not yet acknowledged
};
StandbyState& standby_state();
// The module state back to its start (tests).
void standby_reset();

// Take the idle time in seconds (only when it is above 0) and the flag that
// moves a due time inside working hours to after them (always taken).
// Returns 0.
StatusCode STANDBY_CONFIGURE(std::int32_t idle_seconds, std::int32_t exclude_working_hours);
// Arm the timer: kV and mA above 0 replace the kept standby values; due time
// := now + idle time, moved by the working-hours rule.  Returns 0.
StatusCode STANDBY_START(float kv, float ma);
// Disarm the timer.  Returns 0.
StatusCode STANDBY_STOP();

// The due time (seconds since 1970) of a timer armed at now_s: now + idle;
// with exclude set, a due time Monday to Friday 08:00:00-16:59:59 local time
// becomes 17:00:00 of that day + idle.
std::int64_t standby_due_time(std::int64_t now_s, std::int32_t idle_seconds, bool exclude);

// At a safe point: when the timer is due and no controller-library call is
// running, set the generator to the standby values (GC_SET_GENERATOR),
// redraw the status panel and show "Generator is idle. Placed into standby
// mode: %d kv %d ma" on the status line.  True when it fired.
bool standby_check();
// Milliseconds until standby_check is next to look: -1 when the timer is
// not armed, 0 when it is due, else the time left but at most a second (the
// program's clock may run faster than the system's, as a simulation's does;
// a due timer held off by a controller-library call is also looked at again
// after a second).
std::int64_t standby_due_in_ms();
// Between commands: the message of a fired timer through CMD_WAIT_FOR_KEY
// (once).
void standby_acknowledge();

}  // namespace drav
