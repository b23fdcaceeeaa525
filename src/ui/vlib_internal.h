// Shared helpers of the drawing layer's own sources.
#pragma once

#include "ui/vlib.h"

namespace drav {

// Rebuild the pen from colour, line style, line width and mode.
void v_rebuild_pen();
// Empty the row batch of V_PUT_IMAGE without drawing it.
void row_batch_reset();
// Make the next V_ALLOC_PALETTE fail as if memory were short (tests).
void v_fail_palette_alloc_for_test(bool fail);

// True when the logical name translates (16 characters) to a number whose
// nearest integer is not 0.
bool v_logical_flag(TextIn name);

// The clip region cut to the framebuffer.
inline PixelRect v_clip() {
    return rect_intersect(drawing_state().clip_region, display_device().surface.bounds());
}
// Called after a primitive changed (or may have changed) pixels.
inline void v_touched() { ++display_device().pixels_generation; }

}  // namespace drav
