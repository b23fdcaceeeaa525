// Viewports, the current viewport and the drawing-state stack.
//
// A viewport is a rectangle of the main window's client area with its own
// origin.  The table holds 64 of them, numbered 1 to 64; the first one opened
// creates the main window and covers its whole client area.  Drawing
// coordinates are pixels relative to the current viewport, x to the right and
// y downwards from its top-left corner; selecting a viewport also clips to
// it.  A viewport may carry a title, drawn as a framed box with a title bar,
// and may save the pixels underneath and give them back when it is closed.
//
// Titled viewport geometry: for an outer box starting at X, Y around content
// of W x H, the outer box is (X, Y, W+4, H+23) and the content (X+2, Y+21, W,
// H).
//
// V_PUSH and V_POP bracket drawing so that it leaves colours, mode, mask,
// line and text attributes and the current viewport as it found them.  The
// stack holds 16 states.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "support/text.h"
#include "ui/framebuffer.h"
#include "ui/vlib.h"

namespace drav {

// ---- Current viewport and conversions ------------------------------------------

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

// ---- The viewport table -----------------------------------------------------------

constexpr std::int32_t kViewportSlots = 64;
constexpr std::int32_t kStateStackDepth = 16;

struct Viewport {
    std::int32_t inuse = 0;      // 0 free, 1 in use
    PixelRect rect;              // content rectangle, window pixels
    FixedText<80> title;
    std::int32_t background = 0;
    bool framed = false;         // drawn with the title frame (closing takes the outer box)
    PixelRect saved;             // the rectangle whose pixels the save buffer holds
};

// One saved drawing state: the attributes and the current viewport.
struct SavedDrawingState {
    DrawingState state;
    std::int32_t viewport = 0;
};

// Four values of a rubber-band shape, given by reference to its drawing
// routine (such as a line or rectangle wrapper).
using RubberBandDraw = void (*)(std::int32_t& a, std::int32_t& b, std::int32_t& c,
                                std::int32_t& d);

struct ViewportTable {
    std::array<Viewport, kViewportSlots> slots{};  // slot n is slots[n - 1]
    std::array<SavedDrawingState, kStateStackDepth> stack{};
    std::int32_t depth = 0;                        // states saved
    std::array<std::int32_t, 4> rubber_band{};     // the shape drawn last
    std::int32_t scan_frame_flag = 0;
};

ViewportTable& viewport_table();
// Reset the table, the stack, the rubber band, the scan-frame flag and the
// current viewport (tests).
void viewport_reset();

// Open a viewport in the first free slot; returns its number, or -1 when all
// slots are in use or the main window cannot be created.  The first call
// creates the main window: x, y is then the screen position of its outer
// corner and w x h its client size; TEKO$NOSTORE is read and accepted (the
// framebuffer is kept in any case).  Later calls place the rectangle relative
// to the current viewport.  A title that is not blank draws the framed box
// with a title bar (x, y is then the outer corner, w x h the content size).
// The pixels underneath (the outer box, or the content of an untitled
// viewport) are saved into savebuffer when savesize, and the buffer, hold
// them; give the same buffer and size to V_CLOSE.
std::int32_t V_OPEN(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                    std::int32_t background, TextIn title, std::span<std::uint8_t> savebuffer,
                    std::int32_t savesize);
// Close a viewport: status 0, or -1 for a number outside 1..64 or a free slot
// (nothing else happens), or -1 when slot 1 is not open (the slot is still
// freed).  Its area (the outer box of a titled viewport) is given back from
// savebuffer when savesize holds it, else cleared with colour 0 (the
// background colour stays 0).
void V_CLOSE(std::int32_t viewport, std::span<const std::uint8_t> savebuffer,
             std::int32_t savesize, StatusCode& status);
// Make a viewport current and clip to its content (0 means 1): status 0, or
// -1 for a slot that is not in use (nothing changes).
void V_SELECT(std::int32_t viewport, StatusCode& status);
// Select a viewport in use and clear its content with V_CLEAR (current
// background, current mask); nothing for 0 or a free slot.
void V_CLEAR_VIEWPORT(std::int32_t viewport);
// Describe a viewport (negative: the current one; 0 means 1).  Defaults:
// inuse 0, x = y = 0, the screen size less the window frame, background 0,
// depth 8, fixed 32, title blank; a slot in use gives its own rectangle,
// background and title.
void V_INQUIRE(std::int32_t viewport, std::int32_t& inuse, std::int32_t& x, std::int32_t& y,
               std::int32_t& w, std::int32_t& h, std::int32_t& background, std::int32_t& depth,
               std::int32_t& fixed, TextOut title);
// The current viewport number.
std::int32_t V_GET_VIEWPORT();
// Outer box of a titled viewport's content rectangle: (x-2, y-21, w+4, h+23).
void V_FRAME_RECT(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                  std::int32_t& ox, std::int32_t& oy, std::int32_t& ow, std::int32_t& oh);

// Save the drawing state (at most 16; one more prints "V_LIB stack overflow
// !!!!!!!!!!!!" and saves nothing); posts the wake-up message.
void V_PUSH();
// Restore the state saved last: its viewport is selected (the clip becomes
// the whole viewport), then colour, background, line style and width, mode,
// text size and write mask.  Nothing is restored from an empty stack.  Then
// posts the wake-up message and pumps the window messages.
void V_POP();
// Post the wake-up message and pump the window messages.
void V_FLUSH();

// ---- Graph planes -------------------------------------------------------------------
// In the plot screens each bit of the image mask is a graph plane: plane 1
// has colour value 1, plane 2 value 2, plane n+2 value 2^(n+1); its write
// mask is the matching set bit of V_IMAGE_MASK.

std::int32_t V_GRAPH_COLOR_1();
std::int32_t V_GRAPH_COLOR_2();
// 2^(n+1); 0 when n+1 is negative or 32 and more.
std::int32_t V_GRAPH_COLOR_N(std::int32_t n);
std::int32_t V_GRAPH_MASK_1();
std::int32_t V_GRAPH_MASK_2();
// The (n+2)-th lowest set bit of V_IMAGE_MASK among bits 0..7; 256 when it
// has fewer set bits.
std::int32_t V_GRAPH_MASK_N(std::int32_t n);

// ---- Small routines ----------------------------------------------------------------

// Rubber band: first not 0 sets XOR mode; otherwise the shape drawn last is
// drawn again (erasing it).  Then draw(a, b, c, d) and remember the four
// values.  The caller restores the mode (usually by V_POP).
void V_RUBBER_BAND(std::int32_t first, std::int32_t& a, std::int32_t& b, std::int32_t& c,
                   std::int32_t& d, RubberBandDraw draw);
// V_LINE(x, y-hy+1, x, y+hy-1), then V_LINE(x-hx+1, y, x+hx-1, y).
void V_CROSS(std::int32_t x, std::int32_t y, std::int32_t hx, std::int32_t hy);
// m = 2^n (0 when |n| >= 32, 1 >> -n for negative n); list receives 0, 1, 2
// ... for min(256, m) entries (as many as it holds); maxindex = 255; returns
// -2 when n > 256, else 0.
std::int32_t V_COLOR_LIST(std::int32_t n, std::int32_t ignored, std::span<std::int32_t> list,
                          std::int32_t& maxindex);
// Store value in the scan-frame flag (initially 0); returns the previous one.
std::int32_t SET_SCAN_FRAME_FLAG(std::int32_t value);

}  // namespace drav
