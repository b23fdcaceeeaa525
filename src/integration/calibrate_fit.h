// The automatic refinement of CALIBRATE: from the geometry in hand it
// measures where the standard's rings lie on the frame and refines the
// detector distance and beam centre by linear least squares, in two stages:
// a ring-sector fit of the innermost closed ring (distance and centre), then
// a slice through the direct beam fitted on both sides (distance only).
//
// Main thread only (it integrates into the curve in memory and uses the
// peak table and the display).
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "frames/hdr.h"
#include "support/text.h"

namespace drav {

// two_theta: the selected rings of the standard in file order (degrees);
// ellipse_rings: how many of them are closed conics on the detector;
// ring_count: how many entries of two_theta are used (at most its size).
// distance (cm), x and y (frame pixels, y counted from the bottom row as
// CENTER counts it) are in and out; angle (detector swing, degrees) and
// delta_angle are only read.  image is FrameImage (read with the header's
// NPIXELB and NOVERFL); the header's DETPAR item is written.
//
// Returns 0 after a run (also when a stage was skipped with its message),
// the status of a failing header read or write (at once), of a failing or
// interrupted integration, or 1029 for ESC at a fitting error.  Distance, x
// and y keep the values of the last completed stage; a stage whose result
// is not finite or leaves the form's ranges (distance 2.5 to 999 cm, beam
// centre 0 to NROWS - 1) is not applied.
StatusCode CALIBRATE_FIT(std::span<const float> two_theta, std::int32_t ellipse_rings,
                         std::int32_t ring_count, float& distance, float angle, float& x, float& y,
                         std::span<const std::int32_t> image, HeaderOut header, float delta_angle);

// What the fit shows: the messages that wait for ENTER (status 0) or ESC
// (nonzero), and the plot of the slice curve from y_min to y_max.  They
// start as MSG_PRESS_ENTER and the plot over the frame; tests replace them.
struct CalibrateFitServices {
    std::function<void(TextIn message, StatusCode& status)> press_enter;
    std::function<void(float y_min, float y_max)> plot;
};
CalibrateFitServices& calibrate_fit_services();
void calibrate_fit_services_reset();

}  // namespace drav
