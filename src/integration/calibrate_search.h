// The coarse search and the closing check of CALIBRATE's automatic fit, for
// a detector that faces the beam (no swing): the standard's rings are then
// circles about the beam centre of radius D tan(2-theta).
//
// The search finds the beam centre first, as the point about which the
// frame's radial profile is sharpest (rings smeared by a wrong centre lose
// their contrast), on a grid of candidates from coarse cells to fine, and
// then the distance, as the one at which the standard's rings fall on the
// peaks of the profile about that centre.  It needs no ring to be fitted and
// takes the refinement's start from tens of pixels and a tenth of the
// distance away to within about a pixel.
//
// The check takes the refined geometry and asks of the profile about its
// centre whether each of the standard's rings that stands clear of the
// frame's counting noise has its peak where the geometry puts it.
//
// Positions are frame pixels: column, row counted from the top; distances
// in pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "frames/hdr.h"
#include "integration/calibrate_assign.h"
#include "support/err.h"

namespace drav {

// The frame's counts on its active area (the caller has loaded it), -1 on
// pixels outside it.
struct CalibrateFrame {
    std::int32_t nrows = 0, ncols = 0;
    std::vector<float> counts;
};
// The frame in memory (image with the header's NROWS, NCOLS, NPIXELB and
// NOVERFL); a header item that cannot be read gives its status.
StatusCode calibrate_frame_read(std::span<const std::int32_t> image, HeaderIn header, CalibrateFrame& out);

// How far the search looks: the centre up to centre_range pixels along each
// axis, the distance up to distance_share of itself either way.  width: the
// rings' expected FWHM in pixels.
struct CalibrateSearchRange {
    double centre_range = 28.0;
    double distance_share = 0.12;
    double width = 4.0;
};

// From the start (cx, cy, d), the centre and distance of the sharpest ring
// pattern of the standard's 2-theta (degrees) within the range.  false
// (the values untouched) when the frame shows no ring contrast at all.
bool calibrate_search(const CalibrateFrame& frame, std::span<const float> two_theta,
                      const CalibrateSearchRange& range, double& cx, double& cy, double& d);

// What the check saw: the rings of the list inside the frame whose peak
// stands clear of the noise, and of them those whose peak lies within a
// pixel (or a fifth of its window) of where the geometry puts it; the
// frame's own rings, as strong as a quarter of those on the list's rings,
// that lie between or inside the list's rings and on none of them; and,
// when the list's intensities are known, the list's rings strong enough to
// stand out by far that show no peak at all.  The last two are what a
// distance at a multiple or a fraction of the true one leaves.
struct CalibrateRingCheck {
    std::int32_t seen = 0;
    std::int32_t on_peak = 0;
    std::int32_t between = 0;
    std::int32_t missing = 0;
    // Most rings seen sit on their peaks (at least three quarters, and
    // one); and besides, no strong ring of the frame lies off the list's
    // rings and no strong ring of the list is missing.
    bool on_rings() const { return on_peak >= 1 && 4 * on_peak >= 3 * seen; }
    bool passed() const { return on_rings() && between == 0 && missing == 0; }
};
// The radius (pixels) at which a ring of the geometry's distance crosses
// the pixel at (dx, dy) from the centre: D tan(2-theta) of the pixel.
// Empty: the detector faces the beam, the radius is hypot(dx, dy).
using CalibrateRadius = std::function<double(double dx, double dy)>;
// two_theta and intensity (relative, same order; empty: not known) of the
// list; width: the rings' expected FWHM in pixels.  A ring sits on its peak
// when the peak lies within a pixel or `share` of the window searched about
// the ring (a fifth by default; half asks only whether a refinement
// started from the geometry finds each ring in its window).  hidden: lines
// of the standard left out of the list behind a beam stop; a ring of the
// frame within 2 pixels of one is theirs, not one between the list's.
// A peak stands clear when it stands 5 errors above its sides, the error
// from the scatter of the pixels beside it (read noise and all), at least
// their counting noise.
CalibrateRingCheck calibrate_check_rings(const CalibrateFrame& frame, std::span<const float> two_theta,
                                         std::span<const float> intensity, double width, double cx, double cy,
                                         double d, const CalibrateRadius& radius = {}, double share = 0.2,
                                         std::span<const float> hidden = {});

// Whether the frame's profile about (cx, cy) shows any ring at all, at any
// radius: a peak standing clear of the counting noise above the profile on
// either side of it (width: the rings' expected FWHM in pixels).  A frame
// of which it is false holds nothing a calibration could find.
bool calibrate_shows_rings(const CalibrateFrame& frame, double width, double cx, double cy);

// What the frame's profile about (cx, cy) shows for the ring assignment
// (integration/calibrate_assign.h): the shadow, where the profile reads
// less than half its median level (or holds no pixels) from the beam
// outwards; the radius out to which it holds pixels; and every peak beyond
// the shadow standing clear of the noise (width: the rings' expected FWHM
// in pixels; next to the shadow a peak's inner side is the lit pixels
// between them).
CalibrateSight calibrate_sight(const CalibrateFrame& frame, double width, double cx, double cy);

}  // namespace drav
