// The peak region search: the stretches of the curve in memory that rise
// significantly above a running background become the fit regions of the
// peak table.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "patterns/peak_output.h"
#include "patterns/peak_table.h"
#include "support/err.h"

namespace drav {

// The curve a search scans: intensities Y(1..points), point p at two-theta
// x_start + (p - 1) x step.
struct PeakSearchCurve {
    std::span<const float> y;
    std::int32_t points = 0;
    float x_start = 0.0F;
    float step = 0.0F;
    bool pixels = false;  // x counts pixels (said so in the output)
};

// How far a search went: from and to the x it scanned, and whether it
// stopped there before its end limit (at the start of a region beyond the
// most the table holds).
struct PeakSearchReach {
    float from = 0.0F;
    float to = 0.0F;
    bool stopped = false;
};

// The pending error text of a search whose every rise above the background
// was dropped as narrower than 0.8 x the FWHM.
constexpr std::string_view kPeakRegionsTooNarrow =
    "***** No regions found ***** every rise was narrower than 0.8 x FWHM: try a smaller FWHM";

// The search over a curve into the table (its regions; peak count 0).
// Returns -1 with the pending error text "***** No regions found ***** try
// changing BKGDSIG" (table unchanged) when no region is found, also for a
// zero or non-finite step or limits off the curve, or kPeakRegionsTooNarrow
// when stretches rose above the background but all were too narrow;
// otherwise the status of the last output line appended (0 when none).
// A search that meets more regions than the table holds stops there and
// says where in the output text; reach (when given) receives how far it
// went.
StatusCode peaks_find_regions(const PeakSearchCurve& curve, float fwhm, float significance,
                              PeaksOutputText& text, std::int32_t verbose, float begin, float end,
                              PeakTable& table, PeakSearchReach* reach = nullptr);

// The search over the curve in memory into the process-wide table; without
// a curve -1 and the pending error text "No curve in memory".
StatusCode PEAKS_FIND_REGIONS(std::int32_t command_mode, float fwhm, float significance,
                              PeaksOutputText& text, std::int32_t verbose, float begin, float end);

// How far the last search went: PEAKS_FIND_REGIONS sets it; a caller that
// runs another search step begins it at the limits it asked for.
PeakSearchReach& peak_search_reach();
void peak_search_reach_begin(float begin, float end);

}  // namespace drav
