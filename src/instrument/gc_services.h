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

#include "platform/instrument/sim_instrument.h"
#include "support/err.h"

namespace drav {

// Eight axis positions: 2-Theta, Omega, Phi, Chi, X, Y, Z, Aux (degrees; mm
// for X, Y, Z).  Vectors exchanged with the library (GcVector) hold these
// eight and the sample-to-detector distance.
using AxisVector = std::array<float, 8>;

struct GonioSettings {
    std::int32_t model_code = 4;  // 0-6; below 4 positions show 2 decimals, else 3
    std::array<float, 4> manual{};  // manual control-box settings
    std::array<float, 8> speeds{0.5F, 0.5F, 0.5F, 0.5F, 120.0F, 2.0F, 0.5F, 0.5F};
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

// Open the controller (always).  Status 0 or the library's status.
void GC_OPEN(StatusCode& status);
// At exit: while the main window is open and in menu mode, when the
// generator runs above its standby settings, ask "Set generator to standby
// settings: xxx kv xxx ma" and on yes set them; then close the controller.
// Status: the generator setting's when it failed, else the controller's.
void GC_CLOSE(StatusCode& status);
// Read the shutter state, then reset the controller.
void GC_RESET(StatusCode& status);
void GC_FLUSH();
// The shutter state word (not 0 open; value 2 attenuator in) and the
// controller's second value; 0 and 0.0 without connection.
void GC_SHUTTER_STATUS(std::int32_t& state, float& second);
// Always.
void GC_SET_PORT(std::int32_t port, StatusCode& status);
void GC_SET_GONIO_MODEL(std::int32_t code);
std::int32_t GC_GONIO_MODEL();
void GC_SET_AXES(std::int32_t mask, std::int32_t second);
std::int32_t GC_GET_AXES();
std::int32_t GC_CONTROLLER_TYPE();
std::int32_t GC_DETECTOR_TYPE();
void GC_GET_FULL_LIMITS(GcVector& low, GcVector& high);
// Always: the present positions, 2-Theta and Omega replaced by the
// fixed-axes pair.
void GC_READ_ANGLES(GcVector& positions, StatusCode& status);
// Always: the positions of the axes the program does not drive (from the
// configuration); the first two (2-Theta and Omega) become the fixed-axes
// pair.  The simulated controller has no use for them, so only the layer
// keeps them.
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

// The temperature controller's serial port (always).
void TEMP_SET_PORT(std::int32_t port, StatusCode& status);

// Start-up: the goniometer model from TEKO$ADMODEL, handed to the library,
// and the speed defaults.  Until the model table is built no name matches,
// so the model is 4 (the model of an undefined TEKO$ADMODEL).
void APP_SET_GONIO_MODEL();
// Start-up probe that drops sample axes that do not move.  Placeholder
// until axis drives are built: status kNotAvailableYet, nothing probed.
void APP_PROBE_AXES(StatusCode& status);
// Send the stored software limits to the controller.  Placeholder until the
// GONIOMETER command is built: returns kNotAvailableYet.
StatusCode GONIOMETER_LIMITS_APPLY();

// The text of a status of the goniometer and generator controller library;
// a blank text for any other status (always).
void GC_ERROR_TEXT(StatusCode status, TextOut text);

}  // namespace drav
