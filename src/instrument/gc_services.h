// Goniometer controller services used by the screen and the configuration.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "support/err.h"

namespace drav {

// Eight axis positions: 2-Theta, Omega, Phi, Chi, X, Y, Z, Aux (degrees; mm
// for X, Y, Z).  Vectors exchanged with the controller library (GcVector)
// hold these eight and the sample-to-detector distance.
using AxisVector = std::array<float, 8>;
constexpr std::size_t kGcVectorLength = 9;
using GcVector = std::array<float, kGcVectorLength>;

// The shutter state word (not 0 while the shutter is open; bit 2 attenuator
// in) and the controller's second value.  Placeholder until the goniometer
// layer is built: 0 and 0.0, as without instrument connection.
void GC_SHUTTER_STATUS(std::int32_t& state, float& second);

// At exit: offer the generator's standby settings (while the display is open
// and in menu mode), then close the controller; status is the controller's.
// Placeholder until the goniometer layer is built: status kNotAvailableYet.
void GC_CLOSE(StatusCode& status);

// The text of a status of the goniometer and generator controller library;
// a blank text for any other status.  Placeholder until the goniometer layer
// is built: leaves the text blank, so the error-text chain goes on.
void GC_ERROR_TEXT(StatusCode status, TextOut text);

// The present axis positions, 2-Theta and Omega replaced by the fixed-axes
// pair.  Placeholder until the goniometer layer is built: every position
// 0.0, status kNotAvailableYet.
void GC_READ_ANGLES(GcVector& positions, StatusCode& status);

// kV and mA := the current generator values of SystemConfig, then the
// generator's present values.  Placeholder until the goniometer layer is
// built: the current values of SystemConfig, status kNotAvailableYet.
void GC_GET_GENERATOR(float& kv, float& ma, StatusCode& status);

// The positions of the axes the program does not drive; the controller keeps
// the first two (2-Theta and Omega) as the fixed-axes pair.  Placeholder
// until the goniometer layer is built: does nothing.
void GC_SET_FIXED_AXES(const GcVector& positions);

}  // namespace drav
