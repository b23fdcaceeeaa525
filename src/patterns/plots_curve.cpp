// PLOTS arithmetic: axis transforms, labels, smoothing, export lines.
#include "patterns/plots_curve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <numeric>

#include "patterns/raw_trace.h"

namespace drav {

namespace {

// Turns a curve of intensities against angle into plotted (x, y) pairs and back, and smooths and
// prints such data. Control starts with the symbol: it fixes the k factor, the factor turns each
// angle into k, and the scale codes turn k and intensity into x and y. Logarithms share one floor,
// so a value that had no logarithm can later be recognised in the pairs and left out of limits,
// counts and filtered copies. The smoothing works on plain values and needs none of this. Apart
// from the single stored curve, the functions work only on their arguments.
constexpr double kFloor = 1e-10;
// Bounds both smoothing paths and sizes their fixed arrays of weights, window and tail values, so
// a half width must be clamped to it before it is used as an index.
constexpr std::int32_t kMaxHalf = 12;  // width 25

PlotsCurve g_curve;

// Zero, negative and tiny values all land on ln(1e-10), about -23.026, instead of giving -infinity
// or NaN; plots_pair_floored recognises them by that exact value.
double log_floor(double v) { return std::log(std::max(v, kFloor)); }

// Points on each side of the centre. An even width rounds down: 6 gives 2, a five-point window.
// Widths under 5 also give 2, and those above 25 give 12.
std::int32_t half_width(std::int32_t width) {
    return std::clamp((width - 1) / 2, 2, kMaxHalf);
}

}  // namespace

PlotsCurve& plots_curve() { return g_curve; }
// Assigns into the same object, so references handed out earlier by plots_curve() stay valid and
// see the cleared curve.
void plots_curve_reset() { g_curve = PlotsCurve{}; }

// A result of 0 means the kind has no symbol of its own, and plots_own_axis(0) is then false
// unless one of the constants is 0.
char plots_own_axis_symbol(std::int32_t axis_kind) {
    if (axis_kind == 4 || axis_kind == kRawKindChi) return kPlotsChiSymbol;
    if (raw_x_in_pixels(axis_kind)) return kPlotsPixelSymbol;
    return 0;
}

bool plots_own_axis(char symbol) {
    return symbol == kPlotsChiSymbol || symbol == kPlotsPixelSymbol || symbol == kPlotsDegreesSymbol;
}

// Returns 0 as a marker for axes that are not scattering angles; plots_k_of then passes x through
// unchanged. Otherwise the wavelength must not be 0, since it divides.
double plots_k_factor(char symbol, double wavelength) {
    if (plots_own_axis(symbol)) return 0.0;
    return symbol == 's' ? 2.0 / wavelength : 4.0 * std::numbers::pi / wavelength;
}

// x is two-theta in degrees, so pi/360 both halves it and converts it to radians. With wavelength
// 1 and a symbol other than 's', 60 degrees gives 4 pi * sin(30 degrees) = 6.283.
double plots_k_of(double k_factor, double x) {
    return k_factor == 0.0 ? x : k_factor * std::sin(x * std::numbers::pi / 360.0);
}

double plots_scale_x(std::int32_t code, double k, const PlotsConstants& c) {
    switch (code) {
        case 1: return k * k;
        case 2: return k * k * k * k;
        case 3: return log_floor(k);
        case 4: return std::pow(k, c.alpha);
        default: return k;
    }
}

// For the logarithmic codes the floor applies to the whole product, so k = 0 floors the point even
// when the intensity is good. Code 8 can give NaN for a negative intensity with a fractional
// gamma; plots_make_pairs catches that.
double plots_scale_y(std::int32_t code, double k, double i, const PlotsConstants& c) {
    switch (code) {
        case 1: return log_floor(i);
        case 2: return k * i;
        case 3: return k * k * i;
        case 4: return k * k * k * k * i;
        case 5: return log_floor(k * i);
        case 6: return log_floor(k * k * i);
        case 7: return log_floor(k * k * k * i);
        case 8: return std::pow(k, c.beta) * std::pow(i, c.gamma);
        default: return i;
    }
}

// Needs the same k and constants that made y, and a k other than 0 for the codes that divide by
// it. For code 6 with k = 2 and I = 10, y is ln(40) = 3.689 and exp(y) / 4 gives 10 again. A
// floored value does not come back: code 1 returns 1e-10 for it.
double plots_invert_y(std::int32_t code, double k, double y, const PlotsConstants& c) {
    switch (code) {
        case 1: return std::exp(y);
        case 2: return y / k;
        case 3: return y / (k * k);
        case 4: return y / (k * k * k * k);
        case 5: return std::exp(y) / k;
        case 6: return std::exp(y) / (k * k);
        case 7: return std::exp(y) / (k * k * k);
        case 8: return std::pow(y / std::pow(k, c.beta), 1.0 / c.gamma);
        default: return y;
    }
}

// Undoes the x scale first, then the sine. With code 1, x = 39.48 and a factor of 4 pi, k is
// 6.283, the sine 0.5 and the result 60 degrees. A k_factor of 0 gives 0, not x.
double plots_two_theta_of_x(std::int32_t code, double x, double k_factor, const PlotsConstants& c) {
    double k = x;
    switch (code) {
        case 1: k = std::sqrt(std::max(x, 0.0)); break;
        case 2: k = std::sqrt(std::sqrt(std::max(x, 0.0))); break;
        case 3: k = std::exp(x); break;
        case 4: k = c.alpha == 0.0 ? 0.0 : std::pow(std::max(x, 0.0), 1.0 / c.alpha); break;
        default: break;
    }
    // Rounding or a zoom limit can push k past the factor, where asin would give NaN; clamping
    // makes such a k come out as 180 degrees.
    const double s = k_factor == 0.0 ? 0.0 : std::clamp(k / k_factor, -1.0, 1.0);
    const double tt = 2.0 * std::asin(s) * 180.0 / std::numbers::pi;
    return std::isfinite(tt) ? tt : 0.0;
}

void plots_make_pairs(float x_start, float x_step, std::span<const float> intensities,
                      std::int32_t n, double k_factor, std::int32_t x_code, std::int32_t y_code,
                      const PlotsConstants& c, std::span<float> pairs,
                      std::array<float, 4>& limits) {
    // Each point takes two floats, so the count is cut to what both the intensities and half the
    // pair buffer can hold; a negative n becomes 0.
    n = std::clamp<std::int32_t>(n, 0, static_cast<std::int32_t>(
                                           std::min(intensities.size(), pairs.size() / 2)));
    bool x_seen = false, y_seen = false;
    // These limits stand when no point qualifies, so the axes still have a width above zero.
    limits = {0.0F, 1.0F, 0.0F, 1.0F};
    const auto widen = [](bool& seen, float v, float& lo, float& hi) {
        if (!seen) {
            lo = hi = v;
            seen = true;
        } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    };
    for (std::int32_t i = 0; i < n; ++i) {
        // Multiplying by the index instead of adding the step repeatedly keeps rounding errors
        // from building up along the curve.
        const double two_theta = static_cast<double>(x_start) + i * static_cast<double>(x_step);
        const double k = plots_k_of(k_factor, two_theta);
        const double in = intensities[static_cast<std::size_t>(i)];
        const auto x = static_cast<float>(plots_scale_x(x_code, k, c));
        const auto y = static_cast<float>(plots_scale_y(y_code, k, in, c));
        const auto at = static_cast<std::size_t>(2 * i);
        // Every point keeps its slot, so pair i still belongs to intensity i. A value that is not
        // finite is stored as 0 but must not widen the limits.
        pairs[at] = std::isfinite(x) ? x : 0.0F;
        pairs[at + 1] = std::isfinite(y) ? y : 0.0F;
        // The floor test reads the stored pair, so it has to follow the two assignments. Without
        // it one zero intensity would stretch a logarithmic axis down to -23.
        if (!std::isfinite(x) || !std::isfinite(y) ||
            plots_pair_floored(x_code, y_code, pairs, static_cast<std::size_t>(i)))
            continue;
        widen(x_seen, x, limits[0], limits[1]);
        widen(y_seen, y, limits[2], limits[3]);
    }
}

// Builds the labels from the symbol and the codes: 's' with x code 1 and y code 5 gives "s^2" and
// "ln(sI)". An unknown code leaves its label empty.
void PLOTS_AXIS_LABELS(std::int32_t x_code, std::int32_t y_code, char symbol, TextOut x_label,
                       TextOut y_label) {
    const std::string l(1, symbol);
    std::string x, y;
    // On these axes the x code is ignored and the y label only tells code 1 from the rest, because
    // powers of k have no meaning there.
    if (plots_own_axis(symbol)) {
        text_set(x_label, symbol == kPlotsChiSymbol     ? std::string_view("Chi (deg)")
                          : symbol == kPlotsPixelSymbol ? raw_x_unit(kRawKindStrip)
                                                        : raw_x_unit(kRawKindChi));
        text_set(y_label, y_code == 1 ? "ln(I)" : "I");
        return;
    }
    switch (x_code) {
        case 0: x = l; break;
        case 1: x = l + "^2"; break;
        case 2: x = l + "^4"; break;
        case 3: x = "ln(" + l + ")"; break;
        case 4: x = l + "^a"; break;
        default: break;
    }
    switch (y_code) {
        case 0: y = "I"; break;
        case 1: y = "ln(I)"; break;
        case 2: y = l + "I"; break;
        case 3: y = l + "^2I"; break;
        case 4: y = l + "^4I"; break;
        case 5: y = "ln(" + l + "I)"; break;
        case 6: y = "ln(" + l + "^2I)"; break;
        case 7: y = "ln(" + l + "^3I)"; break;
        case 8: y = l + "^bI^g"; break;
        default: break;
    }
    text_set(x_label, x);
    text_set(y_label, y);
}

// Smooths y in place with a quadratic Savitzky-Golay filter. Fewer than 3 points are left as they
// are.
void SMOOTH_SAVGOL_CURVE(std::int32_t width, std::int32_t n, std::span<float> y) {
    n = std::clamp<std::int32_t>(n, 0, static_cast<std::int32_t>(std::min<std::size_t>(y.size(), 1u << 30)));
    if (n < 3) return;
    // The reflection at the start reads up to y[m], so m may not exceed n - 1. With n at least 3,
    // m is still at least 2, which the combined first pass relies on.
    const std::int32_t m = std::min(half_width(width), n - 1);
    const auto um = static_cast<std::size_t>(m);
    std::array<double, kMaxHalf + 1> w{};
    double norm = 0.0;
    for (std::int32_t j = 0; j <= m; ++j) {
        // For m = 2 the weights are 17, 12 and -3, and the norm is 17 + 2 * 12 - 2 * 3 = 35.
        // Weights for j above 0 count twice because they serve both sides.
        w[static_cast<std::size_t>(j)] = 3.0 * m * m + 3.0 * m - 1.0 - 5.0 * j * j;
        norm += (j == 0 ? 1.0 : 2.0) * w[static_cast<std::size_t>(j)];
    }
    for (double& v : w) v /= norm;
    // The curve goes in blocks through a window of its unsmoothed values:
    // points b - m .. b + kBlock + m - 1 of the block starting at b, the
    // reflected ends taken from the first value and the last m + 1 (kept
    // before they are overwritten).  Each block is smoothed as m + 1 passes
    // over fixed-size arrays, which the compiler turns into vector code.
    constexpr std::size_t kBlock = 256;
    std::array<double, kBlock + 2 * kMaxHalf> window{};
    std::array<double, kBlock> sum{};
    // Needed when the last block is short: with n = 257 it holds one point, whose reflected
    // neighbours come from values that the first block has already overwritten.
    std::array<double, kMaxHalf + 1> tail{};
    for (std::int32_t j = 0; j <= m; ++j)
        tail[static_cast<std::size_t>(j)] = y[static_cast<std::size_t>(n - 1 - j)];
    const double first = y[0];
    // Reflects through the end point rather than mirroring, so a straight line continues with its
    // slope: values 0, 1, 2 are preceded by -1. Reading y directly is sound because p is always
    // ahead of what has been written.
    const auto original = [&](std::int32_t p) -> double {
        if (p < 0) return 2.0 * first - y[static_cast<std::size_t>(-p)];
        if (p > n - 1) return 2.0 * tail[0] - tail[static_cast<std::size_t>(p - (n - 1))];
        return y[static_cast<std::size_t>(p)];
    };
    const auto block = static_cast<std::int32_t>(kBlock);
    // The first block's window, its first 2m values included.
    for (std::int32_t p = -m; p < m; ++p) window[static_cast<std::size_t>(p + m)] = original(p);
    for (std::int32_t b = 0; b < n; b += block) {
        const std::int32_t count = std::min(block, n - b);
        // Values b + m .. b + count + m - 1 after the 2m already there
        // (whole blocks inside the curve copied straight).
        const bool whole = count == block && b + m + block <= n;
        // A full block may still need reflected values: with n = 520 and m = 12, the block at 256
        // would read up to 523 and so takes the slower path.
        if (whole) {
            const float* from = y.data() + b + m;
            for (std::size_t k = 0; k < kBlock; ++k) window[2 * um + k] = from[k];
        } else {
            for (std::int32_t k = 0; k < count; ++k)
                window[2 * um + static_cast<std::size_t>(k)] = original(b + m + k);
        }
        // m is at least 2: the centre and the first pair in one pass.
        const double* c = window.data() + um;
        const double* before = c - 1;
        const double* after = c + 1;
        // The passes always run over the full block, even when fewer points remain; the surplus
        // sums come from leftover window values and must not be stored.
        for (std::size_t k = 0; k < kBlock; ++k) sum[k] = w[0] * c[k] + w[1] * (before[k] + after[k]);
        for (std::size_t j = 2; j <= um; ++j) {
            const double wj = w[j];
            const double* lo = c - j;
            const double* hi = c + j;
            for (std::size_t k = 0; k < kBlock; ++k) sum[k] += wj * (lo[k] + hi[k]);
        }
        if (count == block) {
            float* to = y.data() + b;
            for (std::size_t k = 0; k < kBlock; ++k) to[k] = static_cast<float>(sum[k]);
        } else {
            // Only the last block can be short, so just its count sums are stored and the window
            // needs no shifting afterwards.
            for (std::int32_t k = 0; k < count; ++k)
                y[static_cast<std::size_t>(b + k)] = static_cast<float>(sum[static_cast<std::size_t>(k)]);
        }
        // The next block starts with the last 2m values of this window.
        if (count == block)
            std::copy_n(window.begin() + static_cast<std::ptrdiff_t>(kBlock), 2 * um, window.begin());
    }
}

// Gives the centre and one side of a symmetric filter in lowest integer terms: kind 1 smooths, any
// other kind gives the second derivative. For width 5 the latter starts as -6, -3, 6 with norm 42
// / 2 = 21 and reduces to -2, -1, 2 over 7. c must have room for m + 1 entries.
void savgol_coefficients(std::int32_t width, std::int32_t kind, std::span<std::int64_t> c,
                         std::int64_t& norm) {
    // An even width rounds up to the next odd one, so 6 becomes 7.
    std::int32_t odd = 2 * (width / 2) + 1;
    if (odd < 5) odd = 5;
    const std::int64_t m = std::min<std::int32_t>((odd - 1) / 2, kMaxHalf);
    std::int64_t divisor = 0;
    norm = 0;
    for (std::int64_t j = 0; j <= m && static_cast<std::size_t>(j) < c.size(); ++j) {
        const std::int64_t v = kind == 1 ? 3 * m * m + 3 * m - 1 - 5 * j * j : 3 * j * j - m * (m + 1);
        c[static_cast<std::size_t>(j)] = v;
        divisor = std::gcd(divisor, v);
        norm += kind == 1 ? (j == 0 ? v : 2 * v) : 2 * v * j * j;
    }
    // The second derivative is 2 a2: half the sum of c_j j^2 over the window.
    if (kind != 1) norm /= 2;
    // Including the norm in the common divisor keeps its division exact and the ratio of weights
    // to norm unchanged.
    divisor = std::gcd(divisor, norm);
    if (divisor > 1) {
        for (std::int64_t j = 0; j <= m && static_cast<std::size_t>(j) < c.size(); ++j)
            c[static_cast<std::size_t>(j)] /= divisor;
        norm /= divisor;
    }
}

// Evaluates the filter at one point, element m of the window. The second derivative is per squared
// point spacing: the values 4, 1, 0, 1, 4 give 14 / 7 = 2.
void SMOOTH_SAVGOL_APPLY(std::span<const float> window, float& result, std::int32_t width,
                         std::int32_t kind) {
    std::array<std::int64_t, kMaxHalf + 1> c{};
    std::int64_t norm = 1;
    savgol_coefficients(width, kind, c, norm);
    // Must round and cap the width exactly as savgol_coefficients does, or the weights would be
    // centred on the wrong element.
    std::int32_t odd = 2 * (width / 2) + 1;
    if (odd < 5) odd = 5;
    const std::size_t m = static_cast<std::size_t>(std::min<std::int32_t>((odd - 1) / 2, kMaxHalf));
    if (window.size() < 2 * m + 1 || norm == 0) {
        result = 0.0F;
        return;
    }
    double s = static_cast<double>(c[0]) * window[m];
    for (std::size_t j = 1; j <= m; ++j)
        s += static_cast<double>(c[j]) * (static_cast<double>(window[m - j]) + window[m + j]);
    result = static_cast<float>(s / static_cast<double>(norm));
}

bool plots_pair_floored(std::int32_t x_code, std::int32_t y_code, std::span<const float> pairs,
                        std::size_t i) {
    if (2 * i + 1 >= pairs.size()) return false;
    const bool x_log = x_code == 3;
    const bool y_log = y_code == 1 || (y_code >= 5 && y_code <= 7);
    // Goes through the same function and float conversion as the stored values, which is what
    // makes the exact comparison below reliable.
    const auto floor = static_cast<float>(log_floor(0.0));
    return (x_log && pairs[2 * i] == floor) || (y_log && pairs[2 * i + 1] == floor);
}

std::int32_t plots_floored_points(std::int32_t x_code, std::int32_t y_code,
                                  std::span<const float> pairs, std::int32_t count) {
    count = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(pairs.size() / 2));
    std::int32_t n = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
        if (plots_pair_floored(x_code, y_code, pairs, i)) ++n;
    return n;
}

// Drops a point whole if either coordinate is floored, so the result stays in x, y order with an
// even length. Its size / 2 is the new count, which may be 0.
std::vector<float> plots_pairs_with_values(std::int32_t x_code, std::int32_t y_code,
                                           std::span<const float> pairs, std::int32_t count) {
    count = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(pairs.size() / 2));
    std::vector<float> kept;
    kept.reserve(2 * static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        if (plots_pair_floored(x_code, y_code, pairs, i)) continue;
        kept.push_back(pairs[2 * i]);
        kept.push_back(pairs[2 * i + 1]);
    }
    return kept;
}

// Returns three heading lines, then one "x y" line per point. Floored points are written too, with
// their floor value.
std::vector<std::string> plots_export_lines(std::string_view name, std::string_view date,
                                            std::string_view time, std::string_view x_label,
                                            std::string_view y_label,
                                            std::span<const float> pairs, std::int32_t count) {
    const auto trail = [](std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    };
    std::vector<std::string> lines;
    count = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(pairs.size() / 2));
    lines.reserve(3 + static_cast<std::size_t>(count));
    lines.push_back(trail(std::string(name)));
    lines.push_back(trail(std::string(date) + "  " + std::string(time)));
    lines.push_back(trail(trail(std::string(x_label)) + " vs " + trail(std::string(y_label))));
    // Every value keeps at least 7 significant digits: fixed-point with at
    // least 6 decimals from 0.001 up to 1e7 (and for 0), else the exponent
    // form.
    const auto number = [](float f) {
        const double v = f;
        const double a = std::fabs(v);
        char buf[40];
        // Zero is handled here so that it prints as 0.000000 rather than in exponent form, and
        // infinities and NaN never reach the logarithm.
        if (v == 0.0 || !std::isfinite(v))
            std::snprintf(buf, sizeof buf, "%.6f", v);
        else if (a >= 1.0e-3 && a < 1.0e7)
            std::snprintf(buf, sizeof buf, "%.*f",
                          std::max(6, 6 - static_cast<int>(std::floor(std::log10(a)))), v);
        else
            std::snprintf(buf, sizeof buf, "%.7E", v);
        return std::string(buf);
    };
    // The decimals grow as the value shrinks: 0.00123 has a log10 floor of -3, so it gets 9
    // decimals and prints as 0.001230000, while 12345 keeps the minimum of 6.
    for (std::int32_t i = 0; i < count; ++i)
        lines.push_back(number(pairs[static_cast<std::size_t>(2 * i)]) + " " +
                        number(pairs[static_cast<std::size_t>(2 * i + 1)]));
    return lines;
}

}  // namespace drav
