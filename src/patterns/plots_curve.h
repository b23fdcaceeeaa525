// The arithmetic of PLOTS: the record of the last plot (PlotsCurve), the
// scattering-vector axis transforms and their inverse, the axis labels, the
// Savitzky-Golay smoothing and the lines of the export file.  No screen,
// no files.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/text.h"

namespace drav {

// Only this many points of a curve are plotted.
constexpr std::int32_t kPlotsMaxPairs = 500;

struct PlotsCurve {
    std::int32_t x_scale = -1;  // 0 k, 1 k^2, 2 k^4, 3 ln k, 4 k^alpha; -1 before the first plot
    std::int32_t y_scale = 0;   // 0 I, 1 ln I, 2 kI, 3 k^2 I, 4 k^4 I, 5 ln kI, 6 ln k^2 I,
                                // 7 ln k^3 I, 8 k^beta I^gamma
    char symbol = 'k';          // "k", "S", "s" or "q"
    std::array<float, 2 * kPlotsMaxPairs> pairs{};  // x, y interleaved
    std::int32_t count = 0;
    float slope = 0.0F;         // the last straight line
    float intercept = 0.0F;
    std::uint32_t revision = 0; // the curve's revision the pairs were made from
};

PlotsCurve& plots_curve();
void plots_curve_reset();

// The three constants of the scales 4 (alpha) and 8 (beta, gamma).
struct PlotsConstants {
    double alpha = 1.0;
    double beta = 1.0;
    double gamma = 1.0;
};

// The symbols of a plot against the curve's own x, a curve that has no
// scattering vector: a chi curve (x label "Chi (deg)") and a strip or vector
// profile (x label "Pixels").
constexpr char kPlotsChiSymbol = 'c';
constexpr char kPlotsPixelSymbol = 'p';
// The symbol of a curve of two-theta plotted against its own x, in degrees,
// with its intensities: what the window shows after the baseline tool.
constexpr char kPlotsDegreesSymbol = 't';
// The symbol a curve of this axis kind is plotted with whatever symbol is
// asked, or 0 for a curve against two-theta: the chi symbol for the chi
// curve of an integration (axis kind 17) and a file's I(chi) curve (scan
// type 4, axis kind 4: "2th", the fixed 2-theta, in plot text); the pixel
// symbol for a strip or vector profile (kind 257).
char plots_own_axis_symbol(std::int32_t axis_kind);
// Whether a plot with this symbol is against the curve's own x.
bool plots_own_axis(char symbol);

// c of k = c sin(two-theta / 2): 2 / lambda for "s", 0 for a plot against
// the curve's own x, else 4 pi / lambda.
double plots_k_factor(char symbol, double wavelength);
// k of a point at x degrees: c sin(x / 2), or x itself when c is 0.
double plots_k_of(double k_factor, double x);
// The scaled x and y of a point (not necessarily finite).
double plots_scale_x(std::int32_t code, double k, const PlotsConstants& c);
double plots_scale_y(std::int32_t code, double k, double intensity, const PlotsConstants& c);
// The intensity whose scaled value is y (not necessarily finite).
double plots_invert_y(std::int32_t code, double k, double y, const PlotsConstants& c);

// The two-theta (degrees) whose scaled x under x code `code` is x: the
// inverse of plots_scale_x and of k = k_factor sin(two-theta / 2); 0 where
// there is none.
double plots_two_theta_of_x(std::int32_t code, double x, double k_factor, const PlotsConstants& c);

// The pairs of n points of a curve (two-theta x_start + i x_step, degrees):
// a value that is not finite is stored as 0 and left out of the limits
// (x min, x max, y min, y max), and so is a value without a logarithm
// (plots_pair_floored); limits 0..1 when no value counts.
void plots_make_pairs(float x_start, float x_step, std::span<const float> intensities,
                      std::int32_t n, double k_factor, std::int32_t x_code, std::int32_t y_code,
                      const PlotsConstants& c, std::span<float> pairs,
                      std::array<float, 4>& limits);

// The labels of the axes, 12 characters each.
void PLOTS_AXIS_LABELS(std::int32_t x_code, std::int32_t y_code, char symbol, TextOut x_label,
                       TextOut y_label);

// Quadratic Savitzky-Golay smoothing of y[0..n-1] in place, width a (made
// odd downwards, 5 to 25; at most 2 n - 1 so that the ends can be
// reflected); fewer than three points stay as they are.
void SMOOTH_SAVGOL_CURVE(std::int32_t width, std::int32_t n, std::span<float> y);
// One value from the window v[0 .. 2m] by the published Savitzky-Golay
// coefficients (width made odd, 5 to 25): kind 1 smoothing, any other kind
// the second derivative.
void SMOOTH_SAVGOL_APPLY(std::span<const float> window, float& result, std::int32_t width,
                         std::int32_t kind);
// The integer coefficients c0 .. cm and the normalisation of a width.
void savgol_coefficients(std::int32_t width, std::int32_t kind, std::span<std::int64_t> c,
                         std::int64_t& norm);

// Whether pair i stands at the floor of a logarithm (ln 1e-10, about
// -23.03): a point of a logarithmic scale (x code 3, y codes 1, 5, 6, 7)
// whose value is at or below 1e-10, that is, has no logarithm.  Such points
// are left out of the plot, its limits, the export and the straight line.
bool plots_pair_floored(std::int32_t x_code, std::int32_t y_code, std::span<const float> pairs,
                        std::size_t i);
// How many of the first count pairs stand at that floor.
std::int32_t plots_floored_points(std::int32_t x_code, std::int32_t y_code,
                                  std::span<const float> pairs, std::int32_t count);
// The first count pairs less those at the floor, in their order.
std::vector<float> plots_pairs_with_values(std::int32_t x_code, std::int32_t y_code,
                                           std::span<const float> pairs, std::int32_t count);

// The lines of the export file (without line ends or trailing blanks).
std::vector<std::string> plots_export_lines(std::string_view name, std::string_view date,
                                            std::string_view time, std::string_view x_label,
                                            std::string_view y_label,
                                            std::span<const float> pairs, std::int32_t count);

}  // namespace drav
