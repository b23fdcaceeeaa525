// The PEAKS output text (the reports of the region search and the fit, shown
// in the window titled "PEAKS output"), the peak listing and the clearing of
// the peaks plot.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "support/err.h"
#include "support/text.h"

namespace drav {

// At most this many lines (the shared work area's worth of 80-character
// lines); a line past the bound is dropped.
inline constexpr std::size_t kPeaksOutputMaxLines = 105676;
// The status of a line dropped at the bound.
inline constexpr StatusCode kPeaksOutputFull = 8;  // ERROR_NOT_ENOUGH_MEMORY

struct PeaksOutputText {
    std::vector<FixedText<80>> lines;
};
PeaksOutputText& peaks_output();
void peaks_output_reset();

// Empty the output text.
void PEAKS_RESET_OUTPUT();
void PEAKS_RESET_OUTPUT(PeaksOutputText& text);
// Append the line blank-padded to 80 characters and write it to the log
// (undated); returns the log's status, or kPeaksOutputFull (line dropped).
StatusCode PEAKS_ADD_OUTPUT(TextIn line);
StatusCode PEAKS_ADD_OUTPUT(TextIn line, PeaksOutputText& text);
std::int32_t PEAKS_OUTPUT_COUNT();

// The listing lines of the peak table: a blank line, the header and one line
// per peak (80 characters each).
std::vector<FixedText<80>> peaks_view_lines();

// Show the lines in the text window "PEAKS output" (command mode: with the
// configured time-out); nothing for no lines.  Returns the status of reading
// the time-out.
StatusCode peaks_show_lines(std::int32_t command_mode, std::vector<FixedText<80>>& lines);

// Show the listing in the text window "PEAKS output" (command mode: with the
// configured time-out) and record "PEAK /VIEW".
StatusCode PEAKS_VIEW(std::int32_t command_mode);

// Clear the text screens, the curve, the peak table and screen quadrant q
// (0 the image area, 1-4 the quadrants, 5-6 the halves; below 0 none), each
// unless preserved (flags nonzero).  The quadrant is cleared under a write
// mask that spares graph plane 1 (the trace) and 2 (the fitted profiles)
// when they are preserved.  A quadrant above 6 gives 1024 after the records
// are cleared.
StatusCode PEAKS_CLEAR_DATA(std::int32_t command_mode, std::int32_t quadrant,
                            std::int32_t keep_curve, std::int32_t keep_trace,
                            std::int32_t keep_peaks, std::int32_t keep_profiles,
                            std::int32_t keep_text);

}  // namespace drav
