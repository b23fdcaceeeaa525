// The circle and vector cursors of CURSORS.
//
// CURSORS /CIRCLE: a circle of radius R (frame pixels) whose centre follows
// the pointer; the panel shows the counts and pixel under the centre, the
// 2-theta, d-spacing and layer spacing of a ring of that radius on a detector
// square to the beam, and the spindle and arc angles of the centre.
// CURSORS /VECTOR: a segment from an origin to an end point; the panel shows
// the counts at both ends, the three positions, the length, the angle between
// the scattering directions of the ends, its d-spacing and the direction chi.
//
// Neither supports a pole-figure frame (TYPE beginning "POLE FIG", any case):
// the cursor is refused with 1048, nothing drawn and no log block written.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "frames/hdr.h"
#include "shell/params.h"
#include "support/text.h"

namespace drav {

// "Pole image frames are not supported".
constexpr StatusCode kPoleFramesNotSupported = 1048;

// TYPE begins with "POLE FIG" (8 characters, any case).
bool cursor_is_pole_figure(TextIn type);

// ---- The circle ----------------------------------------------------------------------

// $1 $2 the centre (y from the bottom row), $3 the radius, /DELAY, /NOERASE.
struct CursorsCircleParams {
    ParamTable<5> table;
    CursorsCircleParams();
};
CursorsCircleParams& cursors_circle_params();

struct CursorsCircleResults {
    std::int32_t counts = 0;
    float dx = 0.0F, dy = 0.0F;  // offsets of the centre from the primary beam
    float two_theta = 0.0F;      // of the radius
    float d_spacing = 0.0F;
    float spindle = 0.0F;
    float parallel_arc = 0.0F;
    float perpendicular_arc = 0.0F;
    float layer = 0.0F;
};
CursorsCircleResults& cursors_circle_results();

StatusCode CURSORS_CIRCLE(std::int32_t command_mode);

// The circle at x, y with radius r (frame pixels, y from the bottom row;
// in-out) over the frame in image/header; results into res.
StatusCode CURSORS_CIRCLE_TRACK(std::int32_t command_mode, std::int32_t& x, std::int32_t& y,
                                std::int32_t& r, std::span<const std::int32_t> image,
                                HeaderIn header, CursorsCircleResults& res,
                                std::int32_t interactive, std::int32_t line_weight,
                                std::int32_t no_erase, float delay);
// 1048, nothing done.
StatusCode CURSORS_CIRCLE_POLE_TRACK(std::int32_t command_mode, std::int32_t& x,
                                     std::int32_t& y, std::int32_t& r,
                                     std::span<const std::int32_t> image, HeaderIn header,
                                     CursorsCircleResults& res, std::int32_t interactive,
                                     std::int32_t line_weight, std::int32_t no_erase,
                                     float delay);

// The ellipse of radii rx, ry about (x, y) and a cross of arms min(rx, 8).
void CURSORS_DRAW_CROSSHAIR(std::int32_t& x, std::int32_t& y, std::int32_t& rx,
                            std::int32_t& ry);

// Configuration record 17: the five texts with their numbers.
StatusCode CURSORS_CIRCLE_SAVE_DEFAULTS();
StatusCode CURSORS_CIRCLE_LOAD_DEFAULTS();

// ---- The vector ----------------------------------------------------------------------

// $1 $2 the origin (y from the bottom row), $3 $4 the extent (DY upward),
// /DELAY, /NOERASE.
struct CursorsVectorParams {
    ParamTable<6> table;
    CursorsVectorParams();
};
CursorsVectorParams& cursors_vector_params();

// Positions in frame pixels, rows from the top.
struct CursorsVectorResults {
    std::int32_t origin_counts = 0;
    std::int32_t end_counts = 0;
    float length = 0.0F;  // frame pixels
    float angle = 0.0F;   // between the scattering directions of the ends
    float d_spacing = 0.0F;
    float chi = 0.0F;
    std::int32_t ox = 0, oy = 0, ex = 0, ey = 0, mx = 0, my = 0;
};
CursorsVectorResults& cursors_vector_results();

StatusCode CURSORS_VECTOR(std::int32_t command_mode);

// The vector from x, y with extent dx, dy (frame pixels, y from the bottom
// row, dy upward; in-out).
StatusCode CURSORS_VECTOR_TRACK(std::int32_t command_mode, std::int32_t& x, std::int32_t& y,
                                std::int32_t& dx, std::int32_t& dy,
                                std::span<const std::int32_t> image, HeaderIn header,
                                CursorsVectorResults& res, std::int32_t interactive,
                                std::int32_t line_weight, std::int32_t no_erase, float delay);
// 1048, nothing done.
StatusCode CURSORS_VECTOR_POLE_TRACK(std::int32_t command_mode, std::int32_t& x,
                                     std::int32_t& y, std::int32_t& dx, std::int32_t& dy,
                                     std::span<const std::int32_t> image, HeaderIn header,
                                     CursorsVectorResults& res, std::int32_t interactive,
                                     std::int32_t line_weight, std::int32_t no_erase,
                                     float delay);

// A bar across the origin, the segment to (x + dx, y + dy) and a bar across
// its end (display pixels).
void CURSORS_DRAW_ARROW(std::int32_t& x, std::int32_t& y, std::int32_t& dx, std::int32_t& dy);

// Configuration record 19: the six texts with their numbers.
StatusCode CURSORS_VECTOR_SAVE_DEFAULTS();
StatusCode CURSORS_VECTOR_LOAD_DEFAULTS();

// Built-in blocks and results (tests).
void cursors_circle_vector_reset();

}  // namespace drav
