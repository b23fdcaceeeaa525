// The positions a form takes on the frame (a centre, a corner, a width)
// hold to the frame in hand: the range checked and the range its prompt
// names are the frame's columns or rows, not the largest frame's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "frames/hdr.h"
#include "support/text.h"

namespace drav {

// columns, rows, or half the shorter side (a radius about a point inside).
enum class FrameAxis { columns, rows, half };

// One entry of a form that is a position or length along an axis.
struct FramePosition {
    std::size_t entry;
    FrameAxis axis;
};

// The prompt with the upper end of its "(lo to ...)" range written as
// last ("frame size-1" or an earlier number replaced); unchanged when it
// names no such range.
std::string frame_range_prompt(std::string_view prompt, std::int32_t last);

// Brings each listed entry's maximum (and a negative minimum, an offset
// either way) to the last column or row of the frame whose header is given,
// and its prompt's range with it.  Without a frame of a known size
// (nothing loaded) the entries keep the limits they have.
void frame_position_limits(HeaderIn header, std::span<float> minima, std::span<float> maxima,
                           std::span<FixedText<80>> prompts, std::initializer_list<FramePosition> entries);

}  // namespace drav
