// The goniometer and generator controller layer: every call of the program
// into the controller library goes through one GC_ routine here.
//
// Wrapper rule: unless its comment says "always", a routine does nothing
// while the no-goniometer flag of RunModeFlags is set (no instrument
// connection): its status is 0 (or its documented default) and the library
// is not called.  The queries of what the library holds and the port, model
// and axis setters ask the library always.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "sim/gc_lib.h"
#include "sim/sim_instrument.h"
#include "support/err.h"

namespace drav {

// Eight axis positions: 2-Theta, Omega, Phi, Chi, X, Y, Z, Aux (degrees; mm
// for X, Y, Z).  Vectors exchanged with the library (GcVector) hold these
// eight and the sample-to-detector distance.
using AxisVector = std::array<float, 8>;

struct GonioSettings {
    std::int32_t model_code = 4;  // 0-6; below 4 positions show 2 decimals, else 3
    std::array<float, 4> manual{};  // manual control-box settings
    // The wheel (Aux) starts at the drive form's own speed, 60 deg/min: at
    // the 0.5 of the other axes a quarter turn would take three hours.
    std::array<float, 8> speeds{0.5F, 0.5F, 0.5F, 0.5F, 120.0F, 120.0F, 0.5F, 60.0F};
};
GonioSettings& gonio_settings();

// What the layer keeps: the fixed-axes pair that replaces 2-Theta and Omega
// in every position read.
struct GcLayerState {
    std::array<float, 2> fixed_axes{0.0F, 0.0F};
};
GcLayerState& gc_layer_state();

// GonioSettings and the layer's state back to their start (tests).
void gc_services_reset();

// Open the controller (always).  After a good open: STANDBY_CONFIGURE with
// the configured idle time and flag; in menu mode, when the generator reads
// at least 5 kV and no more than the standby kV and mA, the question "Set
// generator to user settings: xxx kv xxx ma" (preferred values; yes sets
// them and stops the standby timer), else a 5 s wait and a flush of the
// control box; then the callbacks are registered and their result is the
// status.
void GC_OPEN(StatusCode& status);
// At exit: while the main window is open and in menu mode, when the
// generator runs above its standby settings, ask "Set generator to standby
// settings: xxx kv xxx ma" and on yes set them and stop the standby timer;
// then close the controller.  Status: the generator setting's (or the
// timer's) when that failed, else the controller's.
void GC_CLOSE(StatusCode& status);
std::int32_t GC_IS_OPEN();
// Read the shutter state, reset the controller, read the generator; with the
// shutter open before and a good read, arm the standby timer with the kept
// values (its result is the status when the reset succeeded).
void GC_RESET(StatusCode& status);
void GC_SOFT_RESET(StatusCode& status);
void GC_OVERRIDE(std::int32_t value);
// 0 (close): arm the standby timer with SystemConfig's standby kV and mA when
// the generator can be read; -9999: nothing more; any other state stops the
// timer.  The timer's results do not reach the caller.
void GC_SHUTTER(std::int32_t state, StatusCode& status);
// The shutter state word (not 0 open; value 2 attenuator in) and the
// controller's second value; 0 and 0.0 without connection.
void GC_SHUTTER_STATUS(std::int32_t& state, float& second);
void GC_INSERT_ATTENUATOR(StatusCode& status);
void GC_ATTENUATOR_STATUS(std::int32_t& state);
void GC_ENABLE_DETECTOR(StatusCode& status);
void GC_DISABLE_DETECTOR(StatusCode& status);
void GC_CHECK_LIMITS(const GcVector& positions, std::int32_t code, StatusCode& status);
void GC_GET_LIMITS(GcVector& low, GcVector& high);
void GC_SET_LIMITS(const GcVector& low, const GcVector& high);
void GC_FLUSH();
// result -1 when no box event is waiting (and without connection).
void GC_POLL(std::int32_t& result);
// A drive whose mode has bit 4 (value 16) stops the standby timer first.
void GC_DRIVE_SCAN(const GcVector& positions, std::int32_t a, std::int32_t b,
                   const GcAxisValues& speeds, std::int32_t c, std::int32_t mode,
                   StatusCode& status);
void GC_QUEUE_DRIVE_SCAN(const GcVector& positions, std::int32_t a, std::int32_t b,
                         const GcAxisValues& speeds, std::int32_t c, std::int32_t mode,
                         StatusCode& status);
void GC_QUEUE_FLUSH(StatusCode& status);
void GC_DRIVE_SCAN_WAIT(std::int32_t a, std::int32_t& b, std::int32_t c, StatusCode& status);
void GC_WAIT_ANY_KEY(std::int32_t value);
// Any key stops the drives now (GC_WAIT_ANY_KEY with a value other than 0).
bool gc_any_key_stops();
// While it lives, the wait of a drive that GC_WAIT_ANY_KEY did not make one
// that any key stops is stopped by ESC (the key its status line names): the
// wait ends with the controller's "Drive stopped by a key", the ESC is used
// up, and what else is typed meanwhile stays for the command line.  Where
// any key stops the drives already, it changes nothing.
class GcEscapeStops {
public:
    GcEscapeStops();
    ~GcEscapeStops();
    GcEscapeStops(const GcEscapeStops&) = delete;
    GcEscapeStops& operator=(const GcEscapeStops&) = delete;

private:
    bool on_;
};
void GC_LASER(std::int32_t on, StatusCode& status);
void GC_LASER_STATUS(std::int32_t& state, float& second);
void GC_ENCODERS(const GcAxisValues& offsets, StatusCode& status);
// The library's status; 0 without connection.
StatusCode GC_MANUAL_MODE(const GcManualRatios& ratios, const GcAxisValues& speeds);
StatusCode GC_HOME_AXIS(std::int32_t axis, float velocity);
// Always.
void GC_SET_PORT(std::int32_t port, StatusCode& status);
void GC_SET_GONIO_MODEL(std::int32_t code);
std::int32_t GC_GONIO_MODEL();
void GC_SET_AXES(std::int32_t mask, std::int32_t second);
std::int32_t GC_GET_AXES();
// Declare the axes the program drives (mask, with second mask 3) together
// with the Z and Aux axes (bits 64 and 128) the library reports installed,
// so that an instrument's sample wheel stays drivable.
void gc_declare_axes(std::int32_t mask);
// A command that acts on the goniometer controller in a run without one
// (the start-up connected none): -1 with the words that say the command did
// nothing and why; 0 when the controller is there.
StatusCode gc_refuse_offline(std::string_view command);
std::int32_t GC_CONTROLLER_TYPE();
std::int32_t GC_DETECTOR_TYPE();
void GC_GET_FULL_LIMITS(GcVector& low, GcVector& high);
void GC_GET_MAX_SPEEDS(GcAxisValues& speeds);
// Always: the distance in cm and the library's status (not 0: the distance
// is not known).
void GC_GET_DISTANCE(float& distance, StatusCode& status);
void GC_UPDATE_DIST(float distance, float& new_distance, StatusCode& status);
// 0 whenever TEKO$SERVICE has no translation; else 1 without connection, or
// the library's answer.
std::int32_t GC_STAGE_MOTORIZED();
// Always: the present positions, 2-Theta and Omega replaced by the
// fixed-axes pair.
void GC_READ_ANGLES(GcVector& positions, StatusCode& status);
void GC_GET_ANGLES(GcVector& positions);
// Always: the positions of the axes the program does not drive (from the
// configuration), handed to the library; the first two (2-Theta and Omega)
// are remembered as the fixed-axes pair.
void GC_SET_FIXED_AXES(const GcVector& positions);
// Tell the controller the positions.
void GC_UPDATE(const GcVector& positions, const GcVector& second, StatusCode& status);
// flag true (-1) when the positions must be updated or homed first; 0
// without connection.
void GC_NEEDS_UPDATE(std::int32_t& flag);
// kV, mA := the current values of SystemConfig, then the generator's present
// values when the library can be asked (status as the caller set it without
// connection).
void GC_GET_GENERATOR(float& kv, float& ma, StatusCode& status);
// The generator library's "adjusted" answer (facility 1101, code 63): the
// setting was taken with the current lowered at the tube's power limit.
constexpr StatusCode kGeneratorAdjusted = 1101 * 65536 + 63;

// With connection the generator is set and the standby timer stopped (its
// result is the status when the setting succeeded); current kV and mA :=
// the values the generator took (the arguments, or with the current lowered
// after kGeneratorAdjusted), unchanged when it refused the setting.
// Without connection current kV and mA := the arguments and the status is
// left as the caller set it.
void GC_SET_GENERATOR(float kv, float ma, StatusCode& status);

// Whether the first two angles are held as a theta1/theta2 pair (nothing
// sets it: always false), and the 2-Theta and Omega of such a pair:
// 2-Theta = theta1 + theta2 modulo 360, Omega = theta1.
bool GC_THETA_PAIR_MODE();
void GC_FROM_THETA_PAIR(float theta1, float theta2, float& two_theta, float& omega);

// The number of controller-library calls running now (a callback runs
// inside one): the standby timer fires only at 0.
std::int32_t gc_library_depth();

// The callback routines registered with the library.
std::int32_t GC_CB_CHECK_INTERRUPT();
void GC_CB_SET_INTERRUPT(std::int32_t value);
void GC_CB_PUMP();
std::int32_t GC_CB_ZERO();
std::int32_t GC_CB_ZERO1(std::int32_t value);

// The goniometer model table: 13 names (at most 8 characters) and codes.
struct GonioModel {
    std::string_view name;
    std::int32_t code;
};
extern const std::array<GonioModel, 13> kGonioModels;

// Start-up: model code 4, or the code of the first table name that
// TEKO$ADMODEL (32 characters) begins with, case ignored; handed to the
// library; manual settings 0.0, speeds of axes 1-4 0.5, X and Y 120.0.
void APP_SET_GONIO_MODEL();
// Start-up probe that drops sample axes that do not move (Y, then X); the
// positions are driven back.  Status 0, or a failed first position read's.
void APP_PROBE_AXES(StatusCode& status);

// The text of a status of the goniometer and generator controller library;
// a blank text for any other status (always).
void GC_ERROR_TEXT(StatusCode status, TextOut text);

}  // namespace drav
