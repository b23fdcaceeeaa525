// The GONIOMETER verb: its option menu and the options that set up the
// sample-holder axes (X, Y and the reference sample wheel, axis Aux):
// /UPDATE, /LIMITS, /SPEEDS, /ZERO, /HOMEAXIS and /ENCODERS, with the
// configuration records of /LIMITS, /SPEEDS and /UPDATE (records 8, 9 and
// 10) and the limits sent at start-up.
//
// Most options ask one field per installed sample axis, read from the
// controller's installed-axes mask: X only below 32, X, Y and the wheel from
// 64, else X and Y (/LIMITS two fields per axis).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "instrument/gc_services.h"
#include "shell/params.h"

namespace drav {

// The handler of the verb GONIOMETER: 12 options, 13 with /ENCODERS when
// TEKO$SERVICE translates to a non-blank text; the last qualifier given in
// table order runs once, else the option menu "GONIOMETER" until Exit.
StatusCode GONIOMETER_MENU(std::int32_t& mode);

// /UPDATE: the observed positions of the asked axes (texts F8.3 for model
// code 4, else F7.2) told to the controller.  Nothing is recorded.
StatusCode GONIOMETER_UPDATE(std::int32_t command_mode);
// GC_UPDATE with the positions; with a motorized stage the ninth value
// (offline) or the controller's answer to GC_UPDATE_DIST (online) becomes
// the configured distance and the status line is redrawn.
StatusCode GONIOMETER_SET_POSITIONS(std::int32_t command_mode, const GcVector& positions);
// /LIMITS: the software stop limits (online first read from the controller,
// F7.2), sent to the controller; "GONIOMETER /LIMITS" recorded.
StatusCode GONIOMETER_LIMITS(std::int32_t command_mode);
// Start-up: the first time the built-in limits (X and Y 1.0 to 20.4, the
// wheel 0 to 0); then the six limits sent, every other entry zero.
StatusCode GONIOMETER_LIMITS_APPLY();
// /SPEEDS: the slew speeds of X, Y and the wheel (at most 1000.0, or the
// controller's maxima and read-only with controller type 2); every other
// axis 0.5.  "GONIOMETER /SPEEDS" recorded.
StatusCode GONIOMETER_SPEEDS(std::int32_t command_mode);
// /ZERO: drive X and Y to the base positions of the manual box settings;
// the script line and the log lines are written even after a failed drive.
StatusCode GONIOMETER_ZERO(std::int32_t command_mode);
// /HOMEAXIS: home one axis (1043 for model codes 0 and 1 or without an open
// connection); recorded after a good homing only.
StatusCode GONIOMETER_HOMEAXIS(std::int32_t command_mode);
// /ENCODERS: encoder zero offsets (always starting from zero); one audit
// record per asked non-zero offset.  1043 for model codes 0 and 1.
StatusCode GONIOMETER_ENCODERS(std::int32_t command_mode);

// Configuration records 8 (6 texts; older 4 and 2), 9 (3; 2, 1) and 10 (3;
// 2, 1).  Each returns the status of its last record call.
StatusCode GONIOMETER_LIMITS_SAVE_DEFAULTS();
StatusCode GONIOMETER_LIMITS_LOAD_DEFAULTS();
StatusCode GONIOMETER_SPEEDS_SAVE_DEFAULTS();
StatusCode GONIOMETER_SPEEDS_LOAD_DEFAULTS();
StatusCode GONIOMETER_UPDATE_SAVE_DEFAULTS();
StatusCode GONIOMETER_UPDATE_LOAD_DEFAULTS();

// The parameter blocks as last used: /UPDATE ($1 X, $2 Y, $3 wheel),
// /LIMITS ($1 X high, $2 X low, $3 Y high, $4 Y low, $5 wheel high, $6
// wheel low), /SPEEDS, /HOMEAXIS ($1 axis, $2 velocity) and /ENCODERS.
ParamTable<3>& gonio_update_params();
ParamTable<6>& gonio_limits_params();
ParamTable<3>& gonio_speeds_params();
ParamTable<2>& gonio_homeaxis_params();
ParamTable<3>& gonio_encoders_params();
// Everything of this module back to its start (tests).
void gonio_menu_reset();

// Write the script line text (when the recording is on) and, when log output
// is wanted, the three log lines: "!" and 52 "=", a date line, text.  The
// script write's status (0 when the recording is off).
StatusCode gonio_record_and_log(TextIn text);

}  // namespace drav
