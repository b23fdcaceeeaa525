/*
 * Fits the limits and prompts of form entries to the size of the frame described by a header. Each
 * listed entry gets the last valid position on its axis as maximum, and the same number is written
 * into its prompt. An unknown size leaves everything as it was.
 */
#include "display/frame_positions.h"

#include <algorithm>

#include "frames/fra_layout.h"

namespace drav {

std::string frame_range_prompt(std::string_view prompt, std::int32_t last) {
    std::string text(prompt);
    const std::size_t open = text.rfind('(');
    if (open == std::string::npos) return text;
    const std::size_t to = text.find(" to ", open);
    const std::size_t close = text.find(')', open);
    // A " to " after the closing bracket is ordinary text, not a range, so the prompt stays as it
    // is.
    if (to == std::string::npos || close == std::string::npos || to > close) return text;
    text.replace(to + 4, close - (to + 4), std::to_string(last));
    return text;
}

void frame_position_limits(HeaderIn header, std::span<float> minima, std::span<float> maxima,
                           std::span<FixedText<80>> prompts, std::initializer_list<FramePosition> entries) {
    std::int32_t nrows = 0, ncols = 0;
    if (fra_get_size(header, nrows, ncols) != 0 || nrows < 1 || ncols < 1) return;
    for (const FramePosition& p : entries) {
        if (p.entry >= maxima.size()) continue;
        // For half, a frame of 512 columns and 400 rows gives 400 / 2 - 1 = 199.
        const std::int32_t last = p.axis == FrameAxis::columns ? ncols - 1
                                  : p.axis == FrameAxis::rows  ? nrows - 1
                                                               : std::min(ncols, nrows) / 2 - 1;
        if (last < 0) continue;
        maxima[p.entry] = static_cast<float>(last);
        // Only a negative minimum is mirrored; a minimum of 0 or more stays.
        if (p.entry < minima.size() && minima[p.entry] < 0.0F) minima[p.entry] = -static_cast<float>(last);
        if (p.entry < prompts.size())
            prompts[p.entry].set(frame_range_prompt(text_trim(prompts[p.entry].view()), last));
    }
}

}  // namespace drav
