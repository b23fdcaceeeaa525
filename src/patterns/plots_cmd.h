// PLOTS: the curve in memory or a 1-D file plotted against the scattering
// vector with a choice of axis transforms (/PLOT), zoomed (/ZOOM), fitted
// with a straight line (/LEASTSQ), a line subtracted (/SUBTRACT), smoothed
// (/SMOOTH), exported as text (/EXPORT), its baseline removed (/BASELINE)
// and written (/WRITE).  The plotted pairs are the record PlotsCurve
// (patterns/plots_curve.h); only the first 500 points of a curve are
// plotted.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "patterns/plots_curve.h"
#include "shell/params.h"
#include "support/text.h"

namespace drav {

// How the points of a curve beyond the plotted ones are reached (the
// notice of a long curve, which the status line holds whole).
inline constexpr std::string_view kPlotsRestText = "integrate a narrower range or a larger step";

// The forms: /PLOT (record 56), /ZOOM (57), /LEASTSQ (58); /SUBTRACT and
// /SMOOTH are kept for the run only; /EXPORT is not kept.
using PlotsPlotParams = ParamTable<9>;
using PlotsZoomParams = ParamTable<5>;
using PlotsLeastsqParams = ParamTable<2>;
using PlotsSubtractParams = ParamTable<2>;
using PlotsSmoothParams = ParamTable<1>;
using PlotsExportParams = ParamTable<1>;
PlotsPlotParams& plots_plot_params();
PlotsZoomParams& plots_zoom_params();
PlotsLeastsqParams& plots_leastsq_params();
PlotsSubtractParams& plots_subtract_params();
PlotsSmoothParams& plots_smooth_params();
PlotsExportParams& plots_export_params();
// Forms, menu default and PlotsCurve as at the start (tests).
void plots_cmd_reset();

// The verb.
StatusCode PLOTS_MENU(std::int32_t& mode);

StatusCode PLOTS_PLOT(std::int32_t command_mode, std::int32_t& x_scale, std::int32_t& y_scale,
                      char& symbol, std::span<float> pairs, std::int32_t& count);
void PLOTS_PLOT_GET_CONSTANTS(float& alpha, float& beta, float& gamma);
// name: "$DATA" followed by a blank (any case) for the curve in memory, else
// a 1-D file.  An average wavelength that is not above 0 ends with -1 after
// the header panel: plot and pairs unchanged.
StatusCode PLOTS_BUILD_CURVE(std::int32_t command_mode, TextIn name, std::int32_t range,
                             std::int32_t quadrant, std::int32_t x_scale, std::int32_t y_scale,
                             char symbol, std::span<float> pairs, std::int32_t& count,
                             float alpha, float beta, float gamma);
StatusCode PLOTS_DRAW_CURVE(std::int32_t command_mode, std::int32_t window,
                            std::span<const float> pairs, float x_min, float x_max, float y_min,
                            float y_max, std::int32_t x_scale, std::int32_t y_scale, char symbol,
                            std::int32_t count);

// REDRAW on the plots screen: the last plot drawn again from its pairs and
// limits (and the curve's header panel); true when it drew, false when the
// pairs are not those of the curve in memory (the screen then shows the
// curve itself, as after /BASELINE).
bool PLOTS_REDRAW(std::int32_t command_mode);

StatusCode PLOTS_ZOOM(std::int32_t command_mode, PlotsCurve& curve);
StatusCode PLOTS_ZOOM_MOUSE(std::int32_t command_mode, float& x_low, float& x_high, float& y_low,
                            float& y_high, std::int32_t interactive, std::int32_t& restore,
                            std::span<const float> pairs, std::int32_t count,
                            std::int32_t x_scale, std::int32_t y_scale, char symbol);
StatusCode PLOTS_LEASTSQ(std::int32_t command_mode, PlotsCurve& curve);
StatusCode PLOTS_LEASTSQ_FIT(std::int32_t command_mode, std::int32_t x_scale, std::int32_t y_scale,
                             char symbol, std::span<const float> pairs, std::int32_t count,
                             std::int32_t interactive, float& x_low, float& x_high, float& slope,
                             float& slope_error, float& intercept, float& intercept_error,
                             float& correlation);
StatusCode PLOTS_SUBTRACT(std::int32_t command_mode, PlotsCurve& curve);
StatusCode PLOTS_SUBTRACT_LINE(std::int32_t command_mode, std::int32_t x_scale,
                               std::int32_t y_scale, char symbol, std::span<float> pairs,
                               std::int32_t count, float slope, float intercept);
StatusCode PLOTS_SMOOTH(std::int32_t command_mode, PlotsCurve& curve);
StatusCode PLOTS_EXPORT(std::int32_t command_mode, std::int32_t x_scale, std::int32_t y_scale,
                        char symbol, std::span<const float> pairs, std::int32_t count);

// The form's choice lists.
std::int32_t PLOTS_PLOT_CHOICES();
std::int32_t PLOTS_SMOOTH_CHOICES();

// The unit-error standard errors of a straight-line fit to points (x, y)
// scaled to the scatter of the points about the line: times
// sqrt(chi-squared / (n - 2)); 0 for two points or fewer.
void plots_scatter_errors(std::span<const float> x, std::span<const float> y, float& slope_error,
                          float& intercept_error);

// The /LEASTSQ block of the log, without the "!> " date line's clock (tests).
std::vector<std::string> plots_leastsq_log_lines(TextIn source, TextIn date, TextIn time,
                                                 float x_low, float x_high, float slope,
                                                 float slope_error, float intercept,
                                                 float intercept_error, float correlation);

StatusCode PLOTS_PLOT_SAVE_DEFAULTS();
StatusCode PLOTS_PLOT_LOAD_DEFAULTS();
StatusCode PLOTS_ZOOM_SAVE_DEFAULTS();
StatusCode PLOTS_ZOOM_LOAD_DEFAULTS();
StatusCode PLOTS_LEASTSQ_SAVE_DEFAULTS();
StatusCode PLOTS_LEASTSQ_LOAD_DEFAULTS();
StatusCode PLOTS_SUBTRACT_SAVE_DEFAULTS();
StatusCode PLOTS_SUBTRACT_LOAD_DEFAULTS();
StatusCode PLOTS_SMOOTH_SAVE_DEFAULTS();
StatusCode PLOTS_SMOOTH_LOAD_DEFAULTS();

}  // namespace drav
