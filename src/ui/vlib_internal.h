// Shared helpers of the drawing layer's own sources.
#pragma once

#include <algorithm>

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
// Called after a primitive changed (or may have changed) pixels inside r:
// the window copies r (cut to the clip region) again.
inline void v_touched(PixelRect r) {
    DisplayDevice& d = display_device();
    ++d.pixels_generation;
    d.changed = rect_union(d.changed, rect_intersect(r, v_clip()));
}
// The same for a primitive anywhere inside the clip region.
inline void v_touched() { v_touched(v_clip()); }
// The same for the box of corners x0, y0 .. x1, y1 (either order, both
// included) widened by margin on every side.
inline void v_touched_box(long long x0, long long y0, long long x1, long long y1, int margin) {
    const long long lo_x = std::min(x0, x1) - margin, hi_x = std::max(x0, x1) + margin;
    const long long lo_y = std::min(y0, y1) - margin, hi_y = std::max(y0, y1) + margin;
    // Held to +-2^29, so that a width or height (at most 2^30 + 1) fits.
    const auto held = [](long long v) { return std::clamp<long long>(v, -(1LL << 29), 1LL << 29); };
    v_touched({static_cast<int>(held(lo_x)), static_cast<int>(held(lo_y)),
               static_cast<int>(held(hi_x) - held(lo_x) + 1), static_cast<int>(held(hi_y) - held(lo_y) + 1)});
}

}  // namespace drav
