// The manual peak and region editor (PEAKS /MANUAL) and its pieces: the
// cursor loop, the region and peak forms, the drawing of one peak with the measured
// lineshape, and the table rules the editor applies (component offsets,
// the intensity estimate of a new peak, the region and peak under the
// cursor, the tidying of the regions when the editor ends).
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <span>

#include "patterns/peak_table.h"
#include "support/err.h"
#include "support/text.h"

namespace drav {

// The editor on the plotted curve: a vertical cursor with its read-outs,
// the keys A (add), D (delete), M (modify), R (region), the option menu
// "PEAKS" on the left button; ENTER arrives as the left button, any other
// button or a break ends it.  At the end the regions without a peak are
// removed and overlapping ones merged.  -1 with "No curve in memory" when
// nothing is plotted; else the status of the last form or drawing (or of
// reading the lineshape, which ends it at once).
StatusCode PEAKS_MANUAL(std::int32_t command_mode);

// Component offsets for two-theta 10, 20, ..., 170 (rows 1..17): 0, the
// alpha-2 offset (less the split) and the K-beta offset, computed at the
// row's two-theta; offsets of absent components are 0.
using PeakOffsetTable = std::array<std::array<float, 3>, 17>;
void peaks_manual_offsets(float ka1, float ka2, float kbeta, std::int32_t components, float split,
                          PeakOffsetTable& table);
// The row (1..17) a peak at two-theta is drawn with.
std::int32_t peaks_manual_offset_row(float two_theta);

// Intensity of a new peak: (counts - b) x fwhm x step / (profile fwhm x
// lineshape maximum), b the region's background at the cursor; 0 when the
// counts are below b, the denominator is 0 or the result is not finite.  A region of zero width
// takes its left background.
float peaks_manual_intensity(const PeakTable& t, std::int32_t region, float cursor, float counts,
                             float fwhm, float step, float profile_fwhm, float lineshape_max);

// A peak's height above its background per unit of integrated intensity
// and FWHM: profile fwhm x lineshape maximum / step, so that height = area
// x this / fwhm (the relation the intensity of a new peak is worked out
// by); 0 when it is not known or not finite.
float peaks_manual_height_scale(float step, float profile_fwhm, float lineshape_max);

// The last region (1-based) whose background limits enclose two-theta
// (limits included), 0 for none; the peak (1-based) nearest to two-theta
// among the peaks strictly inside that region (the first on equal
// distances), 0 for none.
std::int32_t peaks_manual_region_at(const PeakTable& t, float two_theta);
std::int32_t peaks_manual_peak_at(const PeakTable& t, std::int32_t region, float two_theta);

// The end of the editor: regions without a peak strictly inside are removed,
// then a region whose first point lies before the last point of the one
// before is merged into it (last point, right two-theta, right background
// and right flag).
void peaks_manual_tidy(PeakTable& t);

// The region form "PEAKS /MANUAL region options".  region 0 makes a new
// region of +-3 fwhm around two_theta (clipped to the curve, regions kept in
// ascending order; -1 at 50 regions) and receives its number.  1029 when
// cancelled (a new region stays).
StatusCode PEAKS_REGION_FORM(std::int32_t command_mode, std::int32_t& region, float fwhm,
                             float two_theta);

// The position of a peak from the peak form: two-theta and d as typed
// (given: changed from what the form showed), the one given deciding the
// other at the wavelength, a 0 asking for it from the other; both given must
// be one position at the decimals the form shows (two-theta 3, d 5), and a
// two-theta worked out from d must lie within lowest .. highest.  A refusal
// in words leaves the peak as it was.
struct PeakPosition {
    float two_theta = 0.0F;
    float d = 0.0F;
    std::string refusal;
};
PeakPosition peaks_manual_position(float two_theta, bool two_theta_given, float d, bool d_given,
                                   float wavelength, float lowest, float highest);

// The peak form "PEAKS /MANUAL peak options" for peak index peak (1-based)
// of the table, two-theta limited to lowest .. highest; wavelength converts
// between d and two-theta.  The form shows the peak's height from its area
// and FWHM with height_scale (peaks_manual_height_scale; with 0 the height
// the table keeps for it); a height typed with the area left as it was
// gives the area.  1029 when cancelled (the peak unchanged).
StatusCode PEAKS_PEAK_FORM(std::int32_t command_mode, float lowest, float highest,
                           std::int32_t peak, float wavelength, float height_scale);

// Draw (draw nonzero) or erase peak `peak` of region `region` (both
// 1-based) over the region's background line on the plotted curve, in graph
// plane 2.  lineshape holds points 1..256; first .. last its support.
StatusCode PEAKS_DRAW_PEAKS(std::int32_t draw, std::int32_t region, std::int32_t peak,
                            std::int32_t components, std::span<const float, 3> offsets,
                            std::span<const float, 3> weights, std::span<const float> lineshape,
                            std::int32_t first, std::int32_t last, float profile_step,
                            float profile_fwhm);

}  // namespace drav
