// Building the spatial correction tables from indexed fiducial spots.
//
// The holes of the plate lie on a perfect square grid: hole (i, j) has the
// nominal position (half + (i - 32) S, half + (j - 32) S), half = N div 2,
// S the hole pitch in pixels of the table's frame size N.  The build
// completes short hole rows by extrapolation, resamples the measured raw
// positions as tension splines of the nominal ones, first along the hole
// rows and then along the grid columns, onto the 56 x 56 grid (the inverse
// tables, corrected -> raw), inverts them point by point by Newton's method
// (the forward tables, raw -> corrected) and writes the two table listings.
//
// Inverse x(r, k) is the raw x of the ideal position (x_k, y_r) and inverse
// y(r, k) the raw y of (x_k + 1, y_r + 1), x_k and y_r the grid positions:
// the one-pixel shift of y puts the centre hole of the corrected image at
// (half, half) in the header's coordinates, whose y runs the other way.
//
// The build works on a copy of the installed tables; the four tables, the
// built flag, the title and the grid are installed together only when the
// whole build, listings included, succeeds.
#pragma once

#include <cstdint>
#include <span>

#include "corrections/spa_index_file.h"
#include "corrections/spa_lib.h"
#include "support/err.h"
#include "support/text.h"

namespace drav {

// Build and install the tables from the spot arrays ((i, j) is a spot when
// I(i, j) >= threshold and its position is finite); supplied spots are added
// to the arrays.  distance in cm (0 or less: 12.0); listing units 1 (inverse
// tables, "Spatial calibration -> raw for " title) and 2 (forward tables,
// "Spatial calibration <- raw for " title), negative for none; detector code
// as SPA_DETTYPE_FROM_HEADER gives it.  Statuses: 0; -1 with "Load CCD frame
// first." for a CCD while the pixel scale is still 47.5 and 2.0; code 6 when
// a resampling fails (a hole row with a single spot, a single hole row, no
// spot at all) or a table comes out not finite; a listing's write status.
// Every failure leaves the installed tables, built flag and title as they
// were.  The first argument is not used.
void SPA_BUILD_TABLES(std::int32_t unused, TextIn title, TextIn flood, float distance,
                      float threshold, std::int32_t unit1, std::int32_t unit2,
                      std::span<float, kSpaSpotCount> x_spots,
                      std::span<float, kSpaSpotCount> y_spots,
                      std::span<float, kSpaSpotCount> i_spots, std::int32_t code,
                      StatusCode& status);

// Supply hole (32 + a, 32 + b) from the spots of its row and its column:
// when each has more than 3, least-squares parabolas through the row's
// (nominal x, Y) and the column's (nominal y, X) give its Y and X, and its I
// becomes threshold + 0.001.  Otherwise (or when a fit is singular) nothing
// changes.  t is the table size; offsets outside -31..31 change nothing.
void SPA_EXTRAPOLATE_SPOT(std::int32_t a, std::int32_t b, float spacing, float threshold,
                          std::span<float, kSpaSpotCount> x_spots,
                          std::span<float, kSpaSpotCount> y_spots,
                          std::span<float, kSpaSpotCount> i_spots, std::int32_t t);

// The corrected position (u, v) whose raw position through the inverse
// tables of `tables` is (x, y): Newton's method from (x, y) with one-pixel
// forward differences, done within 0.025 pixel.  More than 10 steps: code 5,
// (u, v) the last iterate.  A Jacobian determinant below 0.05 in size takes
// one step by the error and ends; a step reaching the bounds (-256..768 for
// t below 1024, -512..1536 below 2048, else -1024..3072) clamps both into
// them and ends.  Status 0 otherwise.
void SPA_INVERT_POINT(float x, float y, std::int32_t t, const SpatialCorrectionTables& tables,
                      float& u, float& v, StatusCode& status);

}  // namespace drav
