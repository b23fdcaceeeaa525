// The automatic refinement of CALIBRATE: from the geometry in hand it
// measures where the standard's rings lie on the frame and refines the
// detector distance and beam centre by least squares, in rounds of two
// stages: a ring-sector fit of up to six closed rings whose windows lie on
// the frame, from the innermost outwards (distance and centre, all rings in
// one fit), and, when that stage cannot run, a slice through the direct
// beam fitted on both sides (distance only).
//
// A fitted peak is a measurement only when its net counts within one FWHM
// stand 5 standard errors above its fitted background (the counting error
// of a sector's bins; for the slice the scatter of the window's points away
// from the peak) and reach a quarter of the median of the same ring's other
// sectors (of the same ring's lines, for the slice).  Positions further
// from the fit than 4 robust deviations (median absolute deviation, at
// least 0.1 pixel) of their ring are left out and the fit repeated once; a
// ring of fewer than 4 sectors is left out.  Pixels outside the active
// area never enter a sector's curve (the bin integration skips them).
//
// For a detector facing the beam with the beam on the frame, a coarse
// search (integration/calibrate_search.h) first takes the start to within
// about a pixel of the rings, from tens of pixels and a tenth of the
// distance away, where the start's rings are not already near the frame's.
// Whatever stage gave the result, the refined rings must then sit on the
// frame's rings, with no strong ring of the frame between them and none of
// the standard's strong rings missing (a distance at a multiple or a
// fraction of the true one; the rounds run once more from half or twice
// the distance), or the run fails.  A sector whose peak cannot be fitted is left out
// and counted; a run asks at most once whether to go on, when fewer than
// two thirds of a round's sectors could be fitted.
//
// Main thread only (it integrates into the curve in memory and uses the
// peak table and the display).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frames/hdr.h"
#include "integration/calibrate_standard.h"
#include "support/text.h"

namespace drav {

// two_theta: the selected rings of the standard in file order (degrees);
// ellipse_rings: how many of them are closed conics on the detector;
// ring_count: how many entries of two_theta are used (at most its size).
// distance (cm), x and y (frame pixels, y counted from the bottom row as
// CENTER counts it) are in and out; angle (detector swing, degrees) and
// delta_angle are only read.  image is FrameImage (read with the header's
// NPIXELB and NOVERFL); the caller has loaded the active area.
//
// The half window, step and starting FWHM of the table are chosen once by
// the start distance; each line's window is narrowed to below its own
// 2-theta and half the spacing to the nearest other line (step and FWHM
// with it).  The rounds go on until the centre moves less than 0.05 pixel
// and the distance less than 0.02 %, at most 10; the header's DETPAR holds
// the working geometry throughout (the integrations read it) and the result
// at the end, its last two values 0.
//
// Without a readable peak profile (SYSTEM:profile.pro) the run ends at once
// with one message that names the file and says to make one with PEAKS
// /PROFILE /NEW ("No DRAV$SYSTEM:profile.pro: use PEAKS /PROFILE /NEW").
//
// delta_distance (cm) and delta_xy (pixels), the form's steps, widen the
// search: it looks 10 steps either way, at least 28 pixels and 12 % of the
// distance, at most 100 pixels and 50 %.
//
// intensities: the relative intensities of the two_theta list (empty: not
// known; then no ring is missed for its strength).  other_lines: the 2-theta
// of the standard's lines on the frame that are not in the list (fainter
// than the form's minimum): their rings are on the frame all the same, and
// no line's window reaches one of them either.  more_rings: what takes more
// rings, counting only the lines beyond the 2-theta it is given (a beam
// stop's reach, 0 for none): "/MININT=43 takes 2 rings", "/MININT=23 takes
// 1 ring beyond the stop"; said when a list of one ring fails or the
// list lies behind a beam stop (there only a minimum whose rings would fix
// their orders, fixes; none: "the rings beyond the stop are too few to fix
// their order at any /MININT: a smaller stop or a shorter distance shows
// more").
//
// Returns 0 when a stage gave its result (a stage that could not run shows
// its message first).  A failed run (no stage gave a result, ESC at a
// fitting error, a failed or interrupted integration, a header item that
// cannot be read or written, refined rings that do not lie on the frame's:
// "CALIBRATION ERROR - N of M rings on the data (S sectors): start closer or
// raise deltas", "... none of the standard's rings on the data", "... rings
// found between the standard's rings: the distance may be a multiple of the
// true one", "... the standard's strong rings are missing: the distance may
// be a fraction of the true one", "... the first ring seen may be order 2
// or 3: start closer" (a beam stop hides lines and the rings seen fit two
// assignments, integration/calibrate_assign.h); in place of the two before,
// where lines of the list lie behind a beam stop and no assignment of the
// rings seen fits, what was seen: "CALIBRATION ERROR - shadow to 62 px,
// rings at 74, 108, 146 px and 9 more: as order 2 (12.410 cm) the ring
// at 399 px lies on no line" (without "and 9 more" where the whole would
// not fit the pending error text), or with no order within reach "...: no
// order within 12 % of 14.800 cm: start closer or raise deltas, or the
// frame holds another standard" (the same words, without the shadow, where
// no stop hides a line but no order fits the rings seen: a foreign ring,
// another standard); two orders that a closer start cannot tell apart "...
// may be order 8 or 9: too few rings beyond the stop to fix the order; a
// smaller stop or a shorter distance shows more"; every line of the list behind the stop
// (at once, before any round): "CALIBRATION ERROR - orders 1, 2 of the
// list behind the beam stop (85 px); " and more_rings, for a list
// of one ring "CALIBRATION ERROR - one ring, d 58.380 A at 35.1 px: behind
// the beam stop (...); "; a list of one ring that gives no result:
// "CALIBRATION ERROR - one ring, d 58.380 A at 35.0 px: peaks in 3 of 32
// sectors, 4 needed; " and more_rings) puts DETPAR back
// as it found it, leaves
// distance, x and y alone and returns its status: -1 with the message shown
// and set as the pending error text, 1029 for ESC, else the failing
// routine's status.  A stage whose result is not finite or leaves the
// form's ranges (distance 2.5 to 999 cm, beam centre 0 to NROWS - 1) is not
// applied.
// The fit passes, behind a stop, whether the rings of a list would fix
// their orders (integration/calibrate_standard.h).
using CalibrateMoreRings = std::function<std::string(float beyond_two_theta, const CalibrateOrderFixed& fixes)>;
StatusCode CALIBRATE_FIT(std::span<const float> two_theta, std::int32_t ellipse_rings,
                         std::int32_t ring_count, float& distance, float angle, float& x, float& y,
                         std::span<const std::int32_t> image, HeaderOut header, float delta_angle,
                         float delta_distance = 0.05F, float delta_xy = 0.5F,
                         std::span<const float> intensities = {},
                         std::span<const float> other_lines = {}, const CalibrateMoreRings& more_rings = {});

// What the fit shows: the messages that wait for ENTER (status 0) or ESC
// (nonzero), the plot of the slice curve from y_min to y_max, and the
// question whether to go on (0 yes).  They start as MSG_PRESS_ENTER, the
// plot over the frame and MSG_ASK_YES_NO; tests replace them.
struct CalibrateFitServices {
    std::function<void(TextIn message, StatusCode& status)> press_enter;
    std::function<void(float y_min, float y_max)> plot;
    std::function<void(TextIn question, StatusCode& status)> ask_yes_no;
};
CalibrateFitServices& calibrate_fit_services();

// What the last round of the last run measured: per ring of the ring
// stage, then for the slice's lines (slice set, two_theta 0), the
// measurements used and those left out: no peak (none fitted, or not
// standing clear of its background by its counting error), faint (below a
// quarter of the median of the others) and off the ring (far from the fit
// of the others, by their median absolute deviation).
struct CalibrateRingReport {
    float two_theta = 0.0F;
    bool slice = false;
    std::int32_t used = 0;
    std::int32_t no_peak = 0;
    std::int32_t faint = 0;
    std::int32_t off_ring = 0;
    bool left_out = false;  // the ring: too few sectors used
};
const std::vector<CalibrateRingReport>& calibrate_fit_report();
// The report, short enough for the status line with the uncertainty after
// it: "Calibrated from R rings, S sectors" (the rings and sectors used), then
// ", U slice lines" when the slice ran; "Calibrated from U slice lines" when
// it alone gave the result.
std::string calibrate_fit_summary();
// Where a beam stop hid lines of the list and the rings seen named their
// orders (counted outwards among the standard's lines): every order on the
// frame once, the rings used and in brackets the others by why not, "2-5
// (1 behind the beam stop; 6-10 below /MININT)", "3-5 (1 behind the beam
// stop; 2 left out: no room for its window)" (or too few sectors, or too
// little of it on the frame); the summary then says "Calibrated from
// orders 2-5, S sectors".  Empty otherwise.
std::string calibrate_fit_orders();
void calibrate_fit_services_reset();

// How well the last run's result is known, from the scatter of the
// measured positions about the fitted rings: the standard error of the
// beam centre (pixels, both axes together; only when the ring sectors gave
// the centre) and of the distance (percent of itself).  A result known
// worse than kCalibrateCentreTolerance pixels or kCalibrateDistanceTolerance
// percent is shown with a warning.
//
// A result of more rings has the same floor for each radius: a bias
// common to all of them moves the distance unseen by their scatter, so
// kCalibrateRingFloor over the root of the sum of their squared radii
// joins the distance's error.
//
// A result that rests on one ring takes the distance from that ring's
// radius alone, and a radius measured on pixels is known no better than
// kCalibrateRingFloor pixels whatever its sectors' scatter says (the
// sectors of a ring of few pixels share pixels, and all of them the
// pixels' grid): that floor joins the scatter's errors, of the centre as it
// is and of the distance over the radius.  A ring so small that the floor
// alone leaves the distance beyond its tolerance (below 30 pixels) is a
// small ring: its result carries a warning of its own.
constexpr double kCalibrateCentreTolerance = 0.1;
constexpr double kCalibrateDistanceTolerance = 0.1;
constexpr double kCalibrateRingFloor = 0.03;
struct CalibrateUncertainty {
    bool known = false;   // a stage gave the result
    bool centre = false;  // the ring sectors gave the centre
    double centre_px = 0.0;
    double distance_percent = 0.0;
    // The one ring the result rests on: its d-spacing (A) and radius
    // (pixels); 0 when more rings (or the slice) gave it.
    double ring_d = 0.0;
    double ring_px = 0.0;
    bool uncertain() const {
        return known && (!(distance_percent <= kCalibrateDistanceTolerance) ||
                         (centre && !(centre_px <= kCalibrateCentreTolerance)));
    }
    // The distance's floor from the one ring's radius (percent).
    double ring_floor_percent() const { return ring_px > 0.0 ? 100.0 * kCalibrateRingFloor / ring_px : 0.0; }
    bool small_ring() const { return known && ring_floor_percent() > kCalibrateDistanceTolerance; }
};
const CalibrateUncertainty& calibrate_fit_uncertainty();
// The one ring in words: "one ring, d 58.380 A at 10.0 px".
std::string calibrate_one_ring_said(double d_spacing, double radius_px);

}  // namespace drav
