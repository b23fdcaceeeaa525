// Axis drives: the one routine through which the program moves the
// goniometer axes (GC_DRIVE_AXES), and the GONIOMETER /DRIVE option that
// moves the sample stage (X, Y and the reference sample wheel) to typed
// positions, with its configuration record (record 7).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "instrument/gc_services.h"
#include "shell/params.h"

namespace drav {

// Drive all eight axes to target and wait: speeds from GonioSettings, the
// positions read first (a failure returns its status); with model codes 4-6
// every axis 0.0002 < |target - current| < 0.0015 away is first driven alone,
// axis by axis; then the full drive.  Any failure returns at once.  The first
// argument is not used.
StatusCode GC_DRIVE_AXES(std::int32_t command_mode, const AxisVector& target);

// GC_DRIVE_AXES with any key stopping it: "Driving -- Press any key to
// stop..." on the status line while it runs (the drive's own notice takes
// its place once the drive has started), then "Drive completed..." and a
// blank status line; a drive a key stopped is said with where the axes
// stand (gonio_note_key_stop).
StatusCode gonio_drive_with_messages(std::int32_t command_mode, const AxisVector& target);

// GONIOMETER /DRIVE: X (installed-axes mask below 32), X and Y (32-63) or X,
// Y and the wheel (64 or more) through the typed form, each starting from
// the axis's present position, then the drive with "Driving -- Press any
// key to stop..." on the status line; "GONIOMETER /DRIVE" is recorded after
// a good drive.  A command that gives X and Y alone leaves the wheel where
// it is.  Returns the drive's status.
StatusCode GONIOMETER_DRIVE(std::int32_t command_mode);

// A drive or homing that a key or the break flag stopped (status: the
// controller's "Drive stopped by a key" or "Drive interrupted") is said with
// where the sample axes stand (X, Y and the wheel, as many as
// gonio_axis_fields gives), in place of the status's own text; any other
// status is left alone.
void gonio_note_key_stop(StatusCode status);

// A wait for a ramp (the generator's, the temperature's): ENTER, ESC or the
// left mouse button end it, as does the break (Ctrl+C); the ramp itself goes
// on.  What else is typed (a line with its ENTER too) waits for the command
// line, and a remote command for the command reader.
enum class RampWaitKey { none, ended, interrupted };
RampWaitKey gonio_ramp_wait_key();
// The keys, as the wait's status line names them.
inline constexpr std::string_view kRampWaitKeys = "ENTER, ESC, Ctrl+C or left mouse button ends the wait";
// The status line of a ramp wait: "WHAT -- KEYS...  WHERE".
std::string gonio_ramp_wait_line(std::string_view what, std::string_view where);
// A ramp wait ended by the operator: what it waited for, where the ramp
// stood and that it goes on ("Generator wait ended at 26 kV 11 mA (40 kV
// 20 mA asked): the ramp goes on").  Ended by a key, the words are the
// command's notice; by the break, they are noted as the words of
// kInterruptedByUser, which is returned (else 0): in a script or an
// unattended run the break flag stays set to stop it, at the screen the
// flag is cleared and the words stay as the notice.
StatusCode gonio_ramp_wait_ended(RampWaitKey how, std::string_view words);
inline constexpr StatusCode kDriveStoppedByKey = kFacSimController * 65536 + kGcKey;
inline constexpr StatusCode kDriveInterrupted = kFacSimController * 65536 + kGcBreak;
// The status of a drive that a key or the break flag stopped.
constexpr bool gonio_drive_stopped(StatusCode status) {
    return status == kDriveStoppedByKey || status == kDriveInterrupted;
}

// The number of sample-axis fields the axis forms show for the declared-axes
// mask: 1 (X) below 32, 3 (X, Y and the wheel) from 64, else 2 (X and Y).
std::int32_t gonio_axis_fields(std::int32_t mask);

// Flags and control kinds of the sample-axis fields of a form, per_axis
// entries for each of X, Y and the wheel in that order, for the declared-
// axes mask.  Every field is required (not blank).  X is asked when the
// command does not give it, Y too when it is declared, the wheel never: a
// command may stop after the X and Y values, and the wheel keeps the value
// the form starts from (its present position or setting).  A Y or wheel
// that the form shows but the mask does not declare (an X-only stage with a
// wheel) is shown read-only (32 added to its kind).
void gonio_axis_field_flags(std::int32_t mask, std::size_t per_axis, std::span<std::int32_t> flags,
                            std::span<std::int32_t> kinds);

// The status line of a drive from `from` to `to`: every axis that moves
// with its target (one alone with its rate: the speed asked, held to the
// axis's maximum; the maximum where no speed is asked) and the time of the
// one that takes longest, with the key that stops it; empty when every
// axis arrives within a second.
std::string gonio_drive_notice(const GcVector& from, const GcVector& to,
                               const GcAxisValues& speeds, const GcAxisValues& maxima);

// A series of frames that would leave the software limits, found before
// anything moves: frame 1 at `first`, frame k (of frames) moved by (k-1) *
// step along axis (0-based, as GcVector; step 0 or frames 1: one place).
// The words name the first frame outside and its position with the limits
// ("Frame 3 of 3: X 31.500 asked; its software limits are 5.000 to
// 30.000"), "" when every frame stands within them (or none are known).
std::string gonio_series_outside(const GcVector& first, std::size_t axis, float step, std::int32_t frames);

// The detail of a drive refused at the software limits: the first axis
// that moves (more than 0.0005 from its present position) to a value
// outside its limits (an equal pair sets none), e.g. "X 25.000 asked; its
// software limits are 1.000 to 20.400"; empty when none does.
std::string gonio_limits_detail(const GcVector& target, const GcVector& from, const GcVector& low,
                                const GcVector& high);

// Where each axis may be driven: its travel (GC_GET_FULL_LIMITS), narrowed
// to its software limits (GC_GET_LIMITS) where they are set (an equal pair
// sets none) and leave room in it.  Without an instrument connection
// nothing is driven and no limits are known: all zero.
void gonio_drive_limits(GcVector& low, GcVector& high);

// text := value written Fw.d (width, decimals), left-justified.
void gonio_fixed_text(FixedText<80>& text, float value, int width, int decimals);

// Read a module's record in the first of its layouts that reads: counts[0]
// texts (CFG_READ_RECORD), then each older count (CFG_REREAD_RECORD).  The
// count read, 0 when none did; status is the last read's.
std::int32_t gonio_read_layouts(std::span<FixedText<80>> texts, std::span<float> numbers,
                                std::span<const std::int32_t> counts, StatusCode& status);

// The parameters of /DRIVE ($1 X, $2 Y, $3 wheel) as last used.
ParamTable<3>& gonio_drive_params();
void gonio_drive_reset();

// Configuration record 7: the three texts; older layouts of 2 texts (the
// wheel "0.0") and 1 text (Y and the wheel "0.0").
StatusCode GONIOMETER_DRIVE_SAVE_DEFAULTS();
StatusCode GONIOMETER_DRIVE_LOAD_DEFAULTS();

}  // namespace drav
