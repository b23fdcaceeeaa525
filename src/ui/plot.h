// The plotting layer: one current plot (a pixel rectangle of the current
// viewport and a linear mapping of a data range onto it), pen moves, lines,
// polylines and texts in data units, nice tick spacings, tick labels, and two
// complete plot routines: PLT_XY_PLOT for (x, y) pairs and PLT_CURVE_PLOT for
// a curve sampled at equal x steps.
//
// A data point (u, v) lies at pixel (scale x * u + offset x, scale y * v +
// offset y) of the current viewport (y downwards).  Point conversion clamps
// the real pixel value to -32768..32767 and rounds it to the nearest integer,
// halves away from zero; a value that is not a number counts as 0.
//
// Plots leave PlotState at the new plot (area = the plot rectangle), so that
// callers can draw over it afterwards in the same data units.  The plot and
// axes routines bracket their drawing with V_PUSH/V_POP.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "support/text.h"

namespace drav {

// The one current plot of the process.
struct PlotState {
    std::int32_t pen_x = 0;
    std::int32_t pen_y = 0;
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t top = 0;
    std::int32_t bottom = 0;
    float scale_x = 0.0F;
    float offset_x = 0.0F;
    float scale_y = 0.0F;
    float offset_y = 0.0F;
};

PlotState& plot_state();

// Points per drawing call of the polyline routines; a longer line goes out
// in chunks, each starting with the last point of the chunk before.
constexpr std::int32_t kPlotChunkPoints = 2048;

// Most ticks an axis routine draws on one axis (a guard for ranges that the
// single-precision tick arithmetic cannot divide).
constexpr std::int32_t kPlotMaxTicks = 1000;

// Where the polyline routines hand their chunks: V_POLYLINE, unless a test
// records them.  Returns the previous sink; nullptr puts V_POLYLINE back.
using PlotPolylineSink = void (*)(std::span<const std::int16_t> list, std::int32_t n);
PlotPolylineSink plt_set_polyline_sink(PlotPolylineSink sink);

// Where PLT_TEXT also hands its texts (the axis labels among them) with
// their place in data units, unless nullptr; returns the previous sink
// (tests).
using PlotTextSink = void (*)(float u, float v, TextIn text);
PlotTextSink plt_set_text_sink(PlotTextSink sink);

// While on, PLT_TEXT draws every text on a dark backing (V_TEXT_BACKED),
// as a plot drawn in the overlay over the frame needs; returns the previous
// setting.
bool plt_set_text_backing(bool on);

// PlotState to zero and the polyline sink to V_POLYLINE (tests).
void plot_reset();

// ---- Area, range and pen -------------------------------------------------------------

// left = x, top = y, right = x + w - 1 (x + 1 when that is not greater than
// x), bottom likewise; V_SET_CLIP(x, y, w, h); the pen to (x, y).  The scale
// is kept.
void PLT_SET_AREA(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
// Map x1 to the left edge, x2 to the right, y1 to the bottom and y2 to the
// top; a width or height not greater than 0 counts as 1.
void PLT_SET_RANGE(float x1, float y1, float x2, float y2);
// left, top, right - left + 1, bottom - top + 1.
void PLT_GET_AREA(std::int32_t& x, std::int32_t& y, std::int32_t& w, std::int32_t& h);
void PLT_GET_SCALE(float& scale_x, float& scale_y, float& offset_x, float& offset_y);
// The data values at the left, bottom, right and top edges.
void PLT_GET_RANGE(float& x1, float& y1, float& x2, float& y2);

void PLT_MOVE(float u, float v);
// V_LINE from the pen to (u, v); the pen moves there.
void PLT_DRAW(float u, float v);
// Polyline through the first n points of pairs (u1, v1, u2, v2 ...); only
// the pairs the array holds are used.  The pen is left at the last point.
void PLT_POLYLINE_PAIRS(std::span<const float> pairs, std::int32_t n);
// Polyline through (u_first + (i - 1) * u_step, values[i - 1]), i = 1..n.
void PLT_POLYLINE(float u_first, float u_step, std::span<const float> values, std::int32_t n);

// ---- Texts ---------------------------------------------------------------------------

// The text at (u, v) with the justification codes of V_TEXT; mode > 0 opaque,
// 0 V_TEXT, < 0 transparent.  The position is rounded, not clamped.
void PLT_TEXT(float u, float v, TextIn text, std::int32_t hjust, std::int32_t vjust,
              std::int32_t mode);
// With w, h the text's size in pixels: w / |scale x|, h / |scale x|,
// h / |scale y|, w / |scale y|.
void PLT_TEXT_SIZE(TextIn text, float& w_x, float& h_x, float& h_y, float& w_y);

// ---- Ticks and labels ------------------------------------------------------------------

// value rounded to 1, 2, 5 or 10 times a power of ten with the sign of value:
// mode 1 rounds the mantissa up, mode 0 and below down, mode 2 and above to
// the nearer in logarithm (the lower on a tie); 0 gives 0.  A value that is
// not finite is given back unchanged.
void PLT_NICE_NUMBER(float value, std::int32_t mode, float& result);
// Tick step (nice, mode 2, else mode 1) for n intervals of lo..hi, the range
// widened to the enclosing multiples of the step (ends within 1 % of a step
// past a multiple stay) and the number of intervals in it.
void PLT_TICKS(float lo, float hi, std::int32_t n, float& out_lo, float& out_hi,
               std::int32_t& out_n, float& step);
// The value as a tick label, right-aligned in the first 7 characters of text
// (the rest blank): F7.4, F7.3, F7.2, F7.1, I7, 1PE7.1 or (negative) 1PE7.0
// by size.  trim != 0 removes the insignificant zeros of the fixed-point
// forms.  A value that prints as zero has no sign.
void PLT_FORMAT_NUMBER(float value, TextOut text, std::int32_t trim);

// ---- Complete plots ---------------------------------------------------------------------

// The plot of n (x, y) pairs into the pixel area x, y, w, h of the current
// viewport.  A range whose maximum is not greater than its minimum is found
// from the data (y starts at 0 when its smallest value is at least 0 and at
// most 0.2 of its largest).  curve_width <= 0: no line; marker: its first
// character at every point, no markers when it is empty or starts with NUL;
// keep != 0: into the rectangle and scale of the current plot, no new axes.
void PLT_XY_PLOT(std::span<const float> pairs, std::int32_t x, std::int32_t y, std::int32_t w,
                 std::int32_t h, std::int32_t n, float x_min, float y_min, float x_max,
                 float y_max, TextIn x_title, TextIn y_title, std::int32_t frame_width,
                 std::int32_t curve_width, std::int32_t curve_style, std::int32_t grid_style,
                 std::int32_t ticks, TextIn marker, std::int32_t keep);
// The axes of PLT_XY_PLOT: nx, ny tick intervals of x1..x2, y1..y2, labels,
// corner values, titles; grid_style 0 tick marks, else a grid in that style.
void PLT_XY_AXES(float x1, float y1, float x2, float y2, std::int32_t nx, std::int32_t ny,
                 TextIn x_title, TextIn y_title, std::int32_t grid_style);
// The plot of a curve of n values, value i at x_first + (i - 1) * x_step
// (x_last is the x of the last value).  compact != 0: narrow margins, no y
// labels.
void PLT_CURVE_PLOT(std::span<const float> values, std::int32_t n, float x_first, float x_last,
                    float x_step, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                    float x_min, float y_min, float x_max, float y_max, TextIn x_title,
                    TextIn y_title, std::int32_t frame_width, std::int32_t curve_width,
                    std::int32_t curve_style, std::int32_t grid_style, std::int32_t ticks,
                    TextIn marker, std::int32_t keep, std::int32_t compact);
// The axes of PLT_CURVE_PLOT: ticks at the multiples of the steps inside the
// range.
void PLT_CURVE_AXES(float x_min, float y_min, float x_max, float y_max, float x_step, float y_step,
                    TextIn x_title, TextIn y_title, std::int32_t grid_style, std::int32_t compact);

}  // namespace drav
