// The measured instrument lineshape at a given two-theta, built from the
// calibration profiles of a profile file (patterns/profile_file.h) for the
// peak fitter and the manual peak editor (the model: patterns/peak_model.h).
//
// The caller's buffer holds 512 values: 1..256 the lineshape valid at the
// two-theta last asked for, 257..512 the next profile above it.  The upper
// half belongs to the lineshape state, which lives from one call to the
// next: a caller that brings its own buffer asks for two-theta 0 first.
// Each profile is scaled by the curve's step (RawTrace) / the profile step,
// so that the lineshape sums to one per curve step.
//
// Two-theta below 0 uses the profiles mirrored about point 128 (value k takes
// value 256 - k, value 256 becomes 0) with their two-theta negated, walked
// from the last profile down.  Asking for a two-theta below the previous one
// starts the walk again from the first profile, so the result is always the
// lineshape valid at that two-theta.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "support/err.h"
#include "support/text.h"

namespace drav {

constexpr std::int32_t kPeakLineshapeBuffer = 512;
constexpr float kPeakNoProfileAbove = 200.0F;  // T1 when no profile lies above

// The lineshape state (one instance).
struct PeakLineshapeState {
    float t0 = 0.0F;                   // two-theta the lineshape is valid at; 0 nothing loaded
    float t1 = kPeakNoProfileAbove;    // two-theta of the profile in the buffer's upper half
    std::int32_t number = 0;           // its profile number
    std::int32_t count = 0;            // profiles in the file
    float upper_fwhm = 0.0F;           // FWHM and position shift of the upper profile
    float upper_shift = 0.0F;
    float fwhm = 0.0F;                 // FWHM and position shift of the lineshape
    float shift = 0.0F;
    float step = 0.0F;                 // step of the last profile read
};

PeakLineshapeState& peak_lineshape_state();

// While one is alive, the profiles read from a file are kept and read from
// memory when the same file name and number are asked for again: for a
// caller that fits many peaks in a row from one file (CALIBRATE's sectors)
// and does not change the file meanwhile.  The store goes with the last
// hold.
class PeakProfileHold {
public:
    PeakProfileHold();
    ~PeakProfileHold();
    PeakProfileHold(const PeakProfileHold&) = delete;
    PeakProfileHold& operator=(const PeakProfileHold&) = delete;
};
// Nothing loaded (tests).
void peak_lineshape_reset();

// The lineshape valid at two-theta t from the profile file (default spec
// "*.pro"): t = 0 only resets the state.  Out: the profile step, the FWHM
// and position shift (the profile's spare value) at t, both in degrees,
// blended linearly between the two profiles around t like the values (the
// first profile below the lowest, the last above the highest), and the
// support: first = 1 + the last point <= 128 whose value is <= 0 (1 when
// none), last = the first point >= 129 whose value is <= 0, minus 1 (256
// when none).  A profile that cannot be read returns its status (and resets
// the state); one whose point count is not 256 or whose step is not positive
// gives -1, "Invalid PROFILE file".
StatusCode PEAKS_INSTRUMENT_PROFILE(float t, TextIn file, float& profile_step, float& fwhm,
                                    float& shift, std::span<float, kPeakLineshapeBuffer> buffer,
                                    std::int32_t& first, std::int32_t& last);

}  // namespace drav
