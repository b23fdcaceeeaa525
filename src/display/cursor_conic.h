// Drawing the constant-2-theta conic over the displayed frame, and the conic
// cursor CURSORS /CONIC: the conic through the pointer with the counts, the
// pixel, 2-theta, the d-spacing, the wavelength and chi of the pointer
// position, and a statistics block in the log.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "frames/hdr.h"
#include "shell/params.h"
#include "support/text.h"

namespace drav {

// Draw the conic (kind, cx, cy, a, b: frame pixels of conic_from_two_theta)
// over the current slot (its origin and magnification from DisplaySlots)
// and the hollow cross at the pointer (x, y; display pixels), in the current
// colour, line style and drawing mode.  Kind 0 is the vertical line through
// the pointer; other kinds than 0-4 draw no curve.  The pointer pixel itself
// is left alone.
void CONIC_DRAW(std::int32_t kind, std::int32_t cx, std::int32_t cy, std::int32_t x,
                std::int32_t y, std::int32_t a, std::int32_t b);

using ConicDrawRoutine = void (*)(std::int32_t kind, std::int32_t cx, std::int32_t cy,
                                  std::int32_t x, std::int32_t y, std::int32_t a,
                                  std::int32_t b);

// first not 0: XOR mode; otherwise draw the saved seven values again (which
// erases them).  Then draw the new values and save them.  first is left for
// the caller to clear.
void CONIC_XOR_REDRAW(std::int32_t first, std::int32_t kind, std::int32_t cx, std::int32_t cy,
                      std::int32_t x, std::int32_t y, std::int32_t a, std::int32_t b,
                      ConicDrawRoutine draw);

// The parameter block: $1 $2 the position (y from the bottom row), /DELAY,
// /NOERASE.
struct CursorsConicParams {
    ParamTable<4> table;
    CursorsConicParams();
};
CursorsConicParams& cursors_conic_params();

// The results of the last tracking that reached the read-out.
struct CursorsConicResults {
    std::int32_t counts = 0;
    float two_theta = 0.0F;
    float d_spacing = 0.0F;
    float chi = 0.0F;
};
CursorsConicResults& cursors_conic_results();

// Built-in block, results and saved conic (tests).
void cursors_conic_reset();

StatusCode CURSORS_CONIC(std::int32_t command_mode);

// The cursor at x, y (frame pixels, y from the bottom row; in-out).
StatusCode CURSORS_CONIC_TRACK(std::int32_t command_mode, std::int32_t& x, std::int32_t& y,
                               std::span<const std::int32_t> image, HeaderIn header,
                               std::int32_t& counts, float& two_theta, float& d_spacing,
                               std::int32_t interactive, float& chi, std::int32_t line_weight,
                               std::int32_t no_erase, float delay);

// Configuration record 20: the four texts with their numbers.
StatusCode CURSORS_CONIC_SAVE_DEFAULTS();
StatusCode CURSORS_CONIC_LOAD_DEFAULTS();

}  // namespace drav
