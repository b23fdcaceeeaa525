// The controller's manual control box (GONIOMETER /MANUAL), the attenuator,
// alignment laser and shutter toggles (also the verb SHUTTER), the routines
// that send the manual-box settings (used again by ADD and RATEMETER when
// they run from the box) and the manual settings record (record 6).
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "instrument/gc_services.h"
#include "shell/params.h"

namespace drav {

// One fast:slow speed ratio per axis of AxisVector.
using ManualSettings = std::array<std::int32_t, 8>;

// Program statuses of the manual box.
constexpr StatusCode kGonioCollision = 1026;         // "Goniometer in collision!"
constexpr StatusCode kGonioBadButtons = 1027;        // "Bad control panel button combination"
constexpr StatusCode kGonioNeedsUpdate = 1028;       // "Use UPDATE command to update angles first"

// The prompt line of the manual box loop (80 characters with the padding).
constexpr std::string_view kManualPrompt =
    "Manual Mode. Esc=Exit, S=Shutter, T=Atten, A=Add, C=Count";

// /MANUAL: asks the ratio only (base X and Y come from record 6), puts the
// base positions into the manual settings of GonioSettings (3 base Y, 4 base
// X, 1 and 2 zero), runs the loop with the ratio (nearest integer) on every
// axis and, when it ends with 0, checks the positions against the limits
// (GC_CHECK_LIMITS code 0), whose status is the result.
StatusCode GONIOMETER_MANUAL(std::int32_t command_mode);
// The manual-box loop: 1028 when the controller needs its positions updated
// (nothing sent); box events keep the shutter, laser and attenuator in step
// and check the buttons (the 101st bad combination in a row gives 1027; a
// collision 1026); keys Esc or 7 end, T, S, L toggle, A and C run ADD (mode
// 2) or RATEMETER (mode 3).  Every way out resets the controller (its status
// when the loop's is 0) and clears the status line.
StatusCode GONIOMETER_MANUAL_LOOP(std::int32_t command_mode, const ManualSettings& settings);
// GC_MANUAL_MODE with settings and the drive speeds of GonioSettings; the
// settings become the accepted ones only when the controller accepts.
StatusCode GONIOMETER_MANUAL_SEND(const ManualSettings& settings);
// The accepted settings (eight times 14 at start); returns 0.
StatusCode GONIOMETER_MANUAL_SETTINGS(ManualSettings& settings);
// The accepted settings sent again; status := the send's.
void GONIOMETER_MANUAL_RESEND(StatusCode& status);

// The toggles.  "On" is any non-zero state word; on sends 0, else 1.
// /ATTENUATOR: in: the shutter closed; out: inserted.  /SHUTTER through
// GC_SHUTTER.  Both write the script line and the log lines also after a
// failed device call; /LASER returns a failure at once.
StatusCode GONIOMETER_ATTENUATOR(std::int32_t command_mode);
StatusCode GONIOMETER_LASER(std::int32_t command_mode);
// Also the handler of the verb SHUTTER (the command-mode word).
StatusCode GONIOMETER_SHUTTER(std::int32_t& mode);

// Configuration record 6: the ratio, base X and base Y (F8.2); the older
// layout of 2 texts gives base Y "0.00".
StatusCode GONIOMETER_MANUAL_SAVE_DEFAULTS();
StatusCode GONIOMETER_MANUAL_LOAD_DEFAULTS();

// What the loop calls that other modules own: the key poll (UI_INKEY) and
// the collection and rate meter run from the box (DETECTOR_ADD with mode 2,
// RATEMETER_COMMAND with mode 3).  Tests replace them.
struct GonioManualServices {
    std::function<std::int32_t()> inkey;
    std::function<StatusCode(std::int32_t& mode)> add;
    std::function<StatusCode(std::int32_t& mode)> ratemeter;
};
GonioManualServices& gonio_manual_services();

// The /MANUAL block ($1 ratio, $2 base X, $3 base Y) as last used.
ParamTable<3>& gonio_manual_params();
// Everything of this module back to its start (tests).
void gonio_manual_reset();

}  // namespace drav
