// INTEGRATE /PIXEL: a straight strip of the frame in memory, laid at any
// angle, turned into the curve in memory (intensity against the position
// along the strip, x-axis kind 257; integration/strip_sum.h computes it).
// The strip is typed in a form or placed with the mouse on the displayed
// frame; the command stores it back into its form after every run, writes
// a statistics block to the log and records "INTEGRATE /PIXEL".
//
// Y values (form, read-outs, log, integration record) count rows from the
// bottom of the frame; image rows count from the top: r0 = NROWS - 1 - Y.
// The strip reads neither the pixel mask nor the test octagon and leaves
// both as they are.
//
// Also what INTEGRATE /PIXEL and /RECTANGLE share: the frame items they
// read, the plot over the frame and the outline drawing.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "display/cursors_cmd.h"
#include "frames/fra_pixels.h"
#include "frames/hdr.h"
#include "integration/walks.h"
#include "shell/params.h"
#include "support/text.h"

namespace drav {

// ---- The command --------------------------------------------------------------------

// The five entries $1 X origin, $2 Y origin, $3 Length, $4 Width (the
// half-width), $5 Angle, kept for the program run.
struct IntegratePixelParams {
    ParamTable<5> table;
    IntegratePixelParams();
};
IntegratePixelParams& integrate_pixel_params();
// The built-in entries again (tests).
void integrate_pixel_reset();

// The command; interactive unless $1 came with the command line.
StatusCode INTEGRATE_PIXEL(std::int32_t command_mode);

// Configuration record 44: the five value texts and two blank ones.  A
// record of six texts is accepted, and the entries then get their built-in
// values back.
StatusCode INTEGRATE_PIXEL_SAVE_DEFAULTS();
StatusCode INTEGRATE_PIXEL_LOAD_DEFAULTS();

// Show the strip (x0, y from the bottom, length, half-width, theta) on the
// displayed frame, let the user change it when interactive, and integrate
// it.  Once the strip has been shown its values come back as the selection
// left them, whatever the status.  1030 unless a display slot 1..5 is
// current; 1029 when the user quits or breaks.
StatusCode INTEGRATE_PIXEL_SELECT(std::int32_t& x0, std::int32_t& y, std::int32_t& length,
                                  std::int32_t& half_width, float& theta,
                                  std::span<const std::int32_t> image, HeaderIn header,
                                  bool interactive);

// The integration into the curve in memory, with the plot over the frame:
// r0 the image row of the origin; the image of nrows x ncols pixels of
// npixelb bytes with its noverfl overflow entries after them; counts scaled
// as count x scale + offset.  0, or 1029 after a break (the curve cleared).
StatusCode INTEGRATE_PIXEL_SUM(std::int32_t x0, std::int32_t r0, std::int32_t length,
                               std::int32_t half_width, float theta,
                               std::span<const std::byte> image, std::int32_t nrows,
                               std::int32_t ncols, std::int32_t npixelb, std::int32_t noverfl,
                               float scale, float offset);

// The four corners (integration/strip_sum.h) in display units of a frame of
// n rows: each coordinate x 512 / n, truncated.
void INTEGRATE_PIXEL_CORNERS(std::int32_t x0, std::int32_t r0, std::int32_t length,
                             std::int32_t half_width, float theta, std::int32_t n,
                             std::array<std::int32_t, 4>& columns,
                             std::array<std::int32_t, 4>& rows);

// Lines corner 1 to 2, 2 to 3, 3 to 4 and 4 to 1 in the current drawing mode
// and colour (each corner drawn once, so XOR drawing twice restores).
void INTEGRATE_PIXEL_DRAW(const std::array<std::int32_t, 4>& columns,
                          const std::array<std::int32_t, 4>& rows);

// ---- Shared by the strip and the rectangle -------------------------------------------

// The frame items both read: NROWS, NCOLS, NPIXELB, NOVERFL, ZOOM (3 reals,
// read and not used) and LINEAR (scale, offset).  The first failing read is
// returned; sizes outside 1..2048 or a pixel width other than 1, 2 or 4 are
// refused.
struct IntegrateFrameItems {
    std::int32_t nrows = 0;
    std::int32_t ncols = 0;
    std::int32_t npixelb = 4;
    std::int32_t noverfl = 0;
    std::array<float, 2> linear{1.0F, 0.0F};
};
StatusCode integrate_read_frame_items(HeaderIn header, IntegrateFrameItems& items);

// The walk frame over an image of nrows x ncols pixels of npixelb bytes with
// its noverfl overflow entries after them, its overflow index built once.
struct IntegrateFrameView {
    OverflowIndex index;
    WalkFrame frame;
    IntegrateFrameView(std::span<const std::byte> image, std::int32_t nrows, std::int32_t ncols,
                       std::int32_t npixelb, std::int32_t noverfl, float scale, float offset);
    IntegrateFrameView(const IntegrateFrameView&) = delete;
    IntegrateFrameView& operator=(const IntegrateFrameView&) = delete;
};

// The curve in memory completed: x from x_first to x_last in steps of 1,
// the axis kind, the presence flag and RAW_UPDATE_RANGE.
void integrate_complete_curve(std::int32_t kind, float x_first, float x_last);

// "Frame: " and the 80-character name of the frame in the current display
// slot (held to 1..5).
std::string integrate_frame_source();

// The n points of the curve in memory drawn over the frame in the overlay
// planes of the current window, box 0, 200, 512, 312: x from x_first to
// x_last, y from minimum to max(maximum, minimum + 1).
void integrate_plot_over_frame(std::int32_t n, float x_first, float x_last, float minimum,
                               float maximum, TextIn x_title, TextIn y_title);

// The start of a selection: the stage of the current slot (1030 unless
// 1..5; the pointer confined when interactive) and the frame items.
StatusCode integrate_select_begin(bool interactive, HeaderIn header, CursorStage& stage,
                                  IntegrateFrameItems& items);

// The next event of a selection (EV_KEYPAD_CURSOR from the pointer's
// position; x, y receive the pointer in client coordinates), then the break
// test: true when a break is pending.
bool integrate_next_event(std::int32_t& type, std::int32_t& code, std::int32_t& x,
                          std::int32_t& y);

// The overlay planes of the current viewport (w x h) cleared after a failed
// integration; on a display without a hardware palette the frame is drawn
// again instead.
void integrate_clear_overlay(std::int32_t w, std::int32_t h);

// The event loop of the conic and slice selections.  edit tells whether a
// value follows the pointer.  A button up with an odd code (ENTER, left)
// ends a running edit (end_edit) or else integrates and ends the loop with
// integrate's status; an even code (ESC, other buttons) undoes a running
// edit (restore) or else quits (quit) with 1029; a pending break quits at
// once.  Pointer motion during an edit goes to follow (client coordinates),
// every key to key.
struct IntegrateEditLoop {
    std::function<StatusCode()> integrate;
    std::function<void()> end_edit;
    std::function<void()> restore;
    std::function<void()> quit;
    std::function<void(std::int32_t code)> key;
    std::function<void(std::int32_t x, std::int32_t y)> follow;
};
StatusCode integrate_edit_loop(const std::int32_t& edit, const IntegrateEditLoop& loop);

// The XOR cross (half-size 8) that marks the pointer of an edit in the
// selections, in client coordinates of the current viewport.
struct IntegrateEditCross {
    std::int32_t x = 0, y = 0;
    bool shown = false;
    // Take the cross away where it is shown, then draw it at x, y.
    void show_at(std::int32_t at_x, std::int32_t at_y);
    // Take the cross away (nothing when it is not shown).
    void remove();
};

// A whole number as a form text: the value and a point ("46." for 46).
std::string integrate_whole_text(std::int32_t value);

}  // namespace drav
