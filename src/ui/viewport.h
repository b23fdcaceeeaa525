// The current viewport as the drawing primitives see it, and the two
// coordinate conversions.
//
// Drawing coordinates are pixels relative to the current viewport, x to the
// right and y downwards from its top-left corner.  ViewportCurrent holds the
// number and content rectangle of the current viewport (in window pixels);
// the viewport table keeps it up to date whenever a viewport becomes
// current.
#pragma once

#include <cstdint>

#include "ui/framebuffer.h"

namespace drav {

struct ViewportCurrent {
    std::int32_t number = 0;       // 0 before any viewport is current
    PixelRect rect;                // content rectangle of the current viewport
    bool window_not_created = true;
};

ViewportCurrent& viewport_current();
void viewport_current_reset();

// Make viewport `number` (content rectangle `rect`, window pixels) current
// for the conversions below; 0 makes none current.
void v_set_current_viewport(std::int32_t number, PixelRect rect);

// Point conversion: X = x + origin x, Y = y + origin y of the current
// viewport (unchanged when none is current); W = w, H = h.
void V_TO_WINDOW(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t& X,
                 std::int32_t& Y, std::int32_t& W, std::int32_t& H);

// Rectangle conversion: against the current viewport's content rectangle
// (vx, vy, vw, vh), or 0, 0 and the screen size when none is current:
// X0 = x + vx, Y0 = y + vy; W = min(w, vx + vw - X0), H likewise, each at
// least 0; X and Y are X0 and Y0 held inside the viewport.  A rectangle
// starting left of or above the viewport is moved to its edge; its size is
// cut only at the right and bottom.
void V_CLIP_TO_VIEWPORT(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                        std::int32_t& X, std::int32_t& Y, std::int32_t& W, std::int32_t& H);

// Mark the window as not created, so that the next viewport opened creates
// it again.  Returns 0.
std::int32_t v_mark_closed();

}  // namespace drav
