// The conic-region integration by pixel walks for the normalisations 0 to
// 3: INTEGRATE_CHI_SUM (one curve point per 2-theta step, the walk along
// the constant-2-theta conic between the two chi edges) and
// INTEGRATE_2THETA_SUM (one point per chi step, the walk along the line of
// constant chi between the two 2-theta conics, or a sampling of the frame
// on a 2-theta grid when TEKO$VINTERBAD is defined).  Each fills the curve
// in memory, plots it over the frame and returns 0, 1029 or the status of a
// failing header read.
//
// The caller fills ConicGeometry and the chi and 2-theta geometry and
// makes the active area current first.  Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "support/text.h"

namespace drav {

// The region and the frame the workers integrate: image holds the pixels
// (npixelb bytes each, row 0 the top row) and the overflow table after them.
struct ConicRegion {
    float two_theta_begin = 0.0F;
    float two_theta_end = 0.0F;
    float chi_begin = 0.0F;
    float chi_end = 0.0F;
    float step = 0.0F;
    std::int32_t mode = 1;
    std::span<const std::byte> image;
    std::int32_t nrows = 0;
    std::int32_t ncols = 0;
    std::int32_t npixelb = 4;
    std::int32_t noverfl = 0;
    std::array<float, 2> linear{1.0F, 0.0F};
    float swing = 0.0F;  // |swing|
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::array<float, 2> centre{};  // column, row from the top
    float distance = 0.0F;          // pixels
};

// Points of a stepped range: n0 = NINT(begin / step) and the count
// min(n1, n0 + 16383) - n0 + 1 (at least 1; a step that is not positive
// gives the one point n0 = 0).
struct StepRange {
    std::int32_t n0 = 0;
    std::int32_t count = 1;
    bool cut = false;  // the range held more points than a curve takes
};
StepRange integrate_step_range(float begin, float end, float step);

// The points (or bins) of a chi curve that make one turn at most: the
// whole steps in 360 degrees (at least 1).  The point a turn from the
// first looks along the same line, the bin a turn on takes the same
// pixels: a longer curve would count them twice.  (Not held to the points
// a curve takes.)
std::int32_t integrate_turn_points(float step);
// The end of a chi range of bins from begin held to one turn: end, or the
// last of integrate_turn_points bins when the range takes more.
float integrate_turn_end(float begin, float end, float step);

// The break check before each point and the question after a late break;
// they start as CMD_CHECK_INTERRUPT and MSG_PRESS_ENTER, tests replace them.
// threads: the threads of the chi-mode walks (0 every core); the curve is
// the same on any number.
struct IntegrateSumServices {
    std::function<std::int32_t()> check_interrupt;
    std::function<void(TextIn message, StatusCode& status)> press_enter;
    std::int32_t threads = 0;
};
IntegrateSumServices& integrate_sum_services();
void integrate_sum_services_reset();

// The break test before curve point i (from 0): 0 go on; 1 stop, keeping the
// i points finished (a break after 10 or more points, answered with ENTER);
// 1029 give up (a break before 10 points, or answered with ESC: the curve
// cleared).
StatusCode integrate_break_before(std::int32_t i);

StatusCode INTEGRATE_CHI_SUM(const ConicRegion& region);

// While one is alive, a non-interactive region selection and the
// integrations draw nothing: no outline, no readouts, no plotted curve, no
// "Integrating..." on the status line (the curve itself, its records and
// the statistics are made as always).  For a
// caller that integrates many small regions in a row and clears the screen
// after them (CALIBRATE's ring sectors).
class IntegrateDrawingHold {
public:
    IntegrateDrawingHold();
    ~IntegrateDrawingHold();
    IntegrateDrawingHold(const IntegrateDrawingHold&) = delete;
    IntegrateDrawingHold& operator=(const IntegrateDrawingHold&) = delete;
};
bool integrate_drawing_held();

// The mask painted over the frame of screen area 1 painted again after the
// overlay planes were cleared for a plot over it; area 1 selected again.
void integrate_keep_mask();

// The plot of a conic-integration curve of n points over the frame (box 0,
// 200, 512, 312 of screen area 1, overlay planes) and the completion of the
// curve: x range, axis kind, presence, RAW_UPDATE_RANGE and the source text.
void integrate_plot_curve(std::int32_t n, float x_start, float x_end, float step, float minimum,
                          float maximum, TextIn x_title);
void integrate_complete_curve(std::int32_t kind, float x_start, float x_end, float step);
// A curve cut at the point limit: the notice "Curve cut at N points: ..."
// kept for the command to show when it ends (integrate_take_cut_notice);
// a curve that was not cut clears it.
void integrate_note_cut(bool cut, std::int32_t n, float x_end);
// Cut the first n points of the curve in memory to those from its first to
// its last point with data (-1.0 is none), moved to the front with their
// companion values: n becomes the points kept, lead the points cut before
// the first; returns the points cut at both ends.  A curve without data
// stays whole.
std::int32_t integrate_cut_to_data(std::int32_t& n, std::int32_t& lead);
// After integrate_note_cut: a curve cut to its data (cut points) adds
// "Curve cut to W: it covers A to B degrees" to the notice, W what left the
// points without data: "the active area (octagon)" (an octagon configured
// smaller than the frame), "(mask)", "(octagon, mask)", or "the frame's
// pixels".
void integrate_note_covered(std::int32_t cut, float x_start, float x_end);
std::string integrate_take_cut_notice();
StatusCode INTEGRATE_2THETA_SUM(const ConicRegion& region);

// The walk of one conic point between its end points (x1, y1) and (x2, y2):
// kind 0 the line, 1 and 2 the ellipse arc lo..hi (a large ellipse beyond
// a = 512), 3 the parabola, 4 the hyperbola; a zero semi-axis of kinds 1, 2
// and 4 counts as 1; another kind gives previous.
struct WalkFrame;
float integrate_walk_conic(std::int32_t kind, std::int32_t h, std::int32_t k, std::int32_t a,
                           std::int32_t b, float lo, float hi, std::int32_t x1, std::int32_t y1,
                           std::int32_t x2, std::int32_t y2, const WalkFrame& frame,
                           std::int32_t mode, float previous);

// The points of a curve: value(i) for i = 0 .. count - 1 into RawTrace, each
// after the break test (integrate_break_before), with the running extrema
// (maximum from 0, minimum from 1e38).  Returns 1029 (give up) or 0 with n
// the number of finished points.
StatusCode integrate_run_points(std::int32_t count, const std::function<float(std::int32_t)>& value,
                                std::int32_t& n, float& minimum, float& maximum);

}  // namespace drav
