// The real-time display of a collection in slot 1: the frame being counted
// is drawn as it grows, with contrast 0..white.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "support/text.h"

namespace drav {

// The contrast of a live display about to start on 0..white, with the colour
// bar for 0..white.  The display shows its counts from 0 (the lowest colour)
// to white (the highest), whatever stretch an earlier display had (so that
// the same counts get the same colours at every frame size), unless the
// slot showed 0..white (old_lower..old_upper) under the contrast the keys of
// the live display before set on that scale (the frame before of a series):
// that contrast stays.
void real_time_contrast(std::int32_t old_lower, std::int32_t old_upper, std::int32_t white);

// Slot 1 holds a size x size frame named name, drawn whole from its first
// pixel at 512 / size, with contrast limits 0..white.
void real_time_slot(std::int32_t size, std::int32_t white, TextIn name);

// A contrast key of the live display: slot 1 shows 0..white and the
// CONTRAST limits become lower..upper before the palette is stretched
// between them, so that the stretch, the colour bar and every display after
// the collection agree on what the limits are.
void real_time_live_limits(std::int32_t white, std::int32_t lower, std::int32_t upper);
// No contrast of the keys is remembered (tests).
void real_time_reset();

// A collection form's realtime entry ("Y") with its display maximum (counts
// shown as white; 0 is no display): a live display asked for with 0 would
// show nothing, and is refused in these words ("" when the two agree).
std::string real_time_refusal(TextIn realtime, float display_maximum);
// The same as the whole-form check of a parameter block (ParamBlock::check)
// whose 0-based entries realtime and display hold them.
std::function<std::string(std::span<const FixedText<80>>, std::span<const float>)>
real_time_check(std::size_t realtime, std::size_t display);

}  // namespace drav
