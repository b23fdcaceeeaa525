// The plotting layer: PlotState, conversions, polylines, texts, nice numbers,
// ticks, tick labels and the two complete plot routines with their axes.
#include "ui/plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "support/mth.h"
#include "support/rounding.h"
#include "support/str.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

PlotState g_plot;
PlotPolylineSink g_sink = nullptr;
PlotTextSink g_text_sink = nullptr;
bool g_text_backed = false;

// The two polyline routines each keep one chunk of 16-bit points.
using ChunkBuffer = std::array<std::int16_t, 2 * kPlotChunkPoints>;
ChunkBuffer g_pairs_chunk{};
ChunkBuffer g_curve_chunk{};

void send_chunk(std::span<const std::int16_t> list, std::int32_t n) {
    if (g_sink != nullptr)
        g_sink(list, n);
    else
        V_POLYLINE(list, n);
}

// A real pixel value held to the 16-bit range, then rounded (halves away
// from zero).  Not a number counts as 0.
std::int32_t to_pixel(float real) { return round_int(real, -32768.0, 32767.0); }

// Rounded without the 16-bit clamp (the texts); held to 32 bits.
std::int32_t to_int(float real) {
    if (std::isnan(real)) return 0;
    const double r = std::round(static_cast<double>(real));
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(r, lo, hi));
}

std::int32_t pixel_x(float u) { return to_pixel(g_plot.scale_x * u + g_plot.offset_x); }
std::int32_t pixel_y(float v) { return to_pixel(g_plot.scale_y * v + g_plot.offset_y); }

// x + d in 64 bits, held to 32 bits.
std::int32_t add_held(std::int32_t x, long long d) {
    const long long r = static_cast<long long>(x) + d;
    return static_cast<std::int32_t>(std::clamp<long long>(r, std::numeric_limits<std::int32_t>::min(),
                                                           std::numeric_limits<std::int32_t>::max()));
}

// Converts point i (0-based) of n into the chunk buffer; full chunks go out
// with their last point carried over as the first of the next.
template <typename PointAt>
void draw_polyline(ChunkBuffer& chunk, std::int32_t n, PointAt point_at) {
    if (n <= 0) return;
    std::int32_t count = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (count == kPlotChunkPoints) {
            send_chunk(chunk, count);
            chunk[0] = chunk[2 * (count - 1)];
            chunk[1] = chunk[2 * (count - 1) + 1];
            count = 1;
        }
        point_at(i, x, y);
        chunk[static_cast<std::size_t>(2 * count)] = static_cast<std::int16_t>(x);
        chunk[static_cast<std::size_t>(2 * count + 1)] = static_cast<std::int16_t>(y);
        ++count;
    }
    send_chunk(chunk, count);
    g_plot.pen_x = x;
    g_plot.pen_y = y;
}

// ---- Labels and small helpers ---------------------------------------------------------------

// A tick label: the trimmed number, left-justified in a 16-character field.
struct Label {
    FixedText<16> text;
    int length = 0;
};

// How the labels of one axis are written: the tick spacing (a value within
// a thousandth of it from 0 is 0) and the decimals of the exponent form,
// -1 for the form of PLT_FORMAT_NUMBER.
struct LabelForm {
    float step = 0.0F;
    int digits = -1;
};

Label make_label(float value, const LabelForm& form = {}) {
    Label l;
    if (std::fabs(value) < 1e-3F * std::fabs(form.step)) value = 0.0F;
    if (form.digits < 0 || value == 0.0F) {
        PLT_FORMAT_NUMBER(value, l.text.span(), 1);
    } else {
        std::array<char, 32> buf{};
        std::snprintf(buf.data(), buf.size(), "%.*E", form.digits, static_cast<double>(value));
        text_set(l.text.span(), buf.data());
    }
    STR_LEFT_JUSTIFY(l.text.span());
    l.length = STR_LEN_NONBLANK(l.text.view());
    return l;
}

// The form of the labels of ticks first, first + step, ... (count of them):
// that of PLT_FORMAT_NUMBER while it tells every tick from its neighbours,
// else the exponent form with the fewest decimals that does, so that no two
// labels side by side read the same.
LabelForm axis_form(float first, float step, std::int32_t count) {
    LabelForm form{step, -1};
    if (!(std::fabs(step) > 0.0F) || !std::isfinite(step) || !std::isfinite(first)) return form;
    const std::int32_t n = std::clamp(count, 0, kPlotMaxTicks);
    const auto distinct = [&]() {
        Label before = make_label(first, form);
        for (std::int32_t k = 1; k < n; ++k) {
            Label next = make_label(first + static_cast<float>(k) * step, form);
            if (next.text.view() == before.text.view()) return false;
            before = next;
        }
        return true;
    };
    for (; form.digits <= 6; ++form.digits)
        if (distinct()) return form;
    form.digits = 6;
    return form;
}

// The label length of the upper end of the y axis in the margin rules: one
// character counts as three ("1.0").
int upper_label_length(float value, const LabelForm& form = {}) {
    const int n = make_label(value, form).length;
    return n == 1 ? 3 : n;
}

bool contains_any(TextIn text, std::string_view set) {
    const auto n = static_cast<std::size_t>(STR_LEN_NONBLANK(text));
    return text.substr(0, n).find_first_of(set) != TextIn::npos;
}

// True when q, rounded, is a multiple of m.
bool major_at(float q, double m) {
    if (!std::isfinite(q)) return false;
    return std::fmod(std::round(static_cast<double>(q)), m) == 0.0;
}

// Automatic range of values: smallest and largest (not-a-number skipped).
void data_range(float& lo, float& hi, std::span<const float> data, std::size_t first,
                std::size_t stride, std::size_t count) {
    lo = 1e30F;
    hi = -1e30F;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = data[first + i * stride];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
}

// The y rule: start at 0 when the smallest value is at least 0 and at most
// a fifth of the largest; then widen a range without width to 2.
void y_zero_and_widen(float& lo, float& hi) {
    const float r = hi == 0.0F ? 1.0F : std::fabs(lo / hi);
    if (r <= 0.2F && lo >= 0.0F) lo = 0.0F;
    if (!(hi > lo)) {
        lo = lo - 1.0F;
        hi = lo + 2.0F;
    }
}

void widen(float& lo, float& hi) {
    if (!(hi > lo)) {
        lo = lo - 1.0F;
        hi = lo + 2.0F;
    }
}

struct Cell {
    std::int32_t w = 0;
    std::int32_t h = 0;
};
Cell pixel_cell() {
    Cell c;
    std::int32_t d = 0;
    V_TEXT_EXTENT("M", c.w, c.h, d);
    return c;
}

struct DataCell {
    float w = 0.0F;  // width of "M" in x units
    float h = 0.0F;  // height of "M" in y units
};
DataCell data_cell() {
    DataCell c;
    float hx = 0.0F;
    float wy = 0.0F;
    PLT_TEXT_SIZE("M", c.w, hx, c.h, wy);
    return c;
}

struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
};

// The plot rectangle inside the area after the margins.
Rect inner_rect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t left,
                std::int32_t right, std::int32_t top) {
    return {add_held(x, left), add_held(y, top), add_held(w, -static_cast<long long>(left) - right),
            add_held(h, -2LL * top)};
}

// Point markers: the first character of marker, centred, transparent.  An
// empty marker or a NUL first character draws none; a blank draws nothing.
template <typename PointAt>
void draw_markers(TextIn marker, std::size_t count, PointAt point_at) {
    if (marker.empty() || marker[0] == '\0' || marker[0] == ' ') return;
    const TextIn one = marker.substr(0, 1);
    for (std::size_t i = 0; i < count; ++i) {
        float u = 0.0F;
        float v = 0.0F;
        point_at(i, u, v);
        PLT_TEXT(u, v, one, 0, 0, -1);
    }
}

void draw_frame(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, const Rect& plot,
                std::int32_t frame_width) {
    V_SET_LINE_STYLE(-1, frame_width);
    V_SET_CLIP(x, y, w, h);
    V_RECT(plot.x, plot.y, plot.w, plot.h);
}

// A y title written one character per row, right-aligned at x, centred on
// the middle of y1..y2.
void vertical_title(TextIn title, float x, float y1, float y2, float chy) {
    const int n = STR_LEN_NONBLANK(title);
    const float top = (y1 + y2) / 2.0F + static_cast<float>(n + 1) * chy / 2.0F - chy;
    for (int k = 0; k < n; ++k)
        PLT_TEXT(x, top - static_cast<float>(k) * chy, title.substr(static_cast<std::size_t>(k), 1),
                 1, 0, 0);
}

// Tick marks of one tick: with a grid the whole line across, else a mark
// inwards from each side.
void x_tick(float x, float y1, float y2, bool grid, float length) {
    if (grid) {
        PLT_MOVE(x, y1);
        PLT_DRAW(x, y2);
        return;
    }
    PLT_MOVE(x, y1);
    PLT_DRAW(x, y1 + length);
    PLT_MOVE(x, y2);
    PLT_DRAW(x, y2 - length);
}

void y_tick(float y, float x1, float x2, bool grid, float length) {
    if (grid) {
        PLT_MOVE(x1, y);
        PLT_DRAW(x2, y);
        return;
    }
    PLT_MOVE(x1, y);
    PLT_DRAW(x1 + length, y);
    PLT_MOVE(x2, y);
    PLT_DRAW(x2 - length, y);
}

void corner_values(float x1, float y1, float x2, float y2, float cwx, float chy, bool y_values,
                   const LabelForm& xf, const LabelForm& yf) {
    PLT_TEXT(x1, y1 - 0.5F * chy, make_label(x1, xf).text, -1, 1, 1);
    if (y_values) {
        PLT_TEXT(x1 - cwx, y1, make_label(y1, yf).text, 1, 0, 1);
        PLT_TEXT(x1 - cwx, y2, make_label(y2, yf).text, 1, 0, 1);
    }
    PLT_TEXT(x2, y1 - 0.5F * chy, make_label(x2, xf).text, 1, 1, 1);
}

// The multiples of step inside lo..hi: the first and how many (at most
// kPlotMaxTicks).
struct TickRun {
    float first = 0.0F;
    std::int32_t count = 0;
};
TickRun tick_run(float lo, float hi, float step) {
    TickRun run;
    if (!(step > 0.0F) || !std::isfinite(step) || !std::isfinite(lo) || !std::isfinite(hi))
        return run;
    run.first = std::trunc(lo / step) * step;
    if (run.first < lo) run.first += step;
    while (run.count < kPlotMaxTicks && run.first + static_cast<float>(run.count) * step <= hi)
        ++run.count;
    return run;
}

// The longest y label of ticks first, first + step, ... (count of them),
// and of the upper end in the margin rules: the right-hand labels must fit.
int widest_y_label(float first, float step, std::int32_t count, float upper) {
    const LabelForm form = axis_form(first, step, count);
    int widest = upper_label_length(upper, form);
    for (std::int32_t k = 0; k < std::clamp(count, 0, kPlotMaxTicks); ++k)
        widest = std::max(widest, make_label(first + static_cast<float>(k) * step, form).length);
    return widest;
}

// Labels at every tick would touch where a label and its gap need more
// than a tick step: then only the ticks at the multiples of m steps carry
// one, m the least of 1, 2, 5, 10, 20, 50 ... for which `need` (in the
// axis' units) fits, so that the labels keep to round values.
long long label_every(float step, float need) {
    const double a = std::fabs(static_cast<double>(step));
    if (!(a > 0.0) || !std::isfinite(a) || !(need > 0.0F) || !std::isfinite(need)) return 1;
    for (long long decade = 1; decade <= 1000000000LL; decade *= 10)
        for (const long long f : {1LL, 2LL, 5LL})
            if (static_cast<double>(f * decade) * a >= static_cast<double>(need)) return f * decade;
    return 1000000000LL;
}

// Whether the tick at value t of a run by step is one of every m-th.
bool labelled_tick(float t, float step, long long m) {
    if (m <= 1) return true;
    const double q = std::round(static_cast<double>(t) / static_cast<double>(step));
    return std::isfinite(q) && std::fmod(q, static_cast<double>(m)) == 0.0;
}

// The longest label of ticks first, first + step, ... (count of them).
int widest_label(float first, float step, std::int32_t count, const LabelForm& form) {
    int widest = 0;
    for (std::int32_t k = 0; k < std::clamp(count, 0, kPlotMaxTicks); ++k)
        widest = std::max(widest, make_label(first + static_cast<float>(k) * step, form).length);
    return widest;
}

// Index of a real quotient, held to a safe integer range; not a number
// gives `fallback`.
long long index_of(double q, long long fallback) {
    if (std::isnan(q)) return fallback;
    return static_cast<long long>(std::round(std::clamp(q, -1e15, 1e15)));
}

}  // namespace

PlotState& plot_state() { return g_plot; }

PlotPolylineSink plt_set_polyline_sink(PlotPolylineSink sink) {
    std::swap(g_sink, sink);
    return sink;
}

PlotTextSink plt_set_text_sink(PlotTextSink sink) {
    std::swap(g_text_sink, sink);
    return sink;
}

bool plt_set_text_backing(bool on) {
    std::swap(g_text_backed, on);
    return on;
}

void plot_reset() {
    g_plot = PlotState{};
    g_sink = nullptr;
    g_text_sink = nullptr;
    g_text_backed = false;
}

// ---- Area, range and pen -------------------------------------------------------------------------

void PLT_SET_AREA(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    g_plot.left = x;
    g_plot.top = y;
    g_plot.right = add_held(x, static_cast<long long>(w) - 1);
    if (g_plot.right <= x) g_plot.right = add_held(x, 1);
    g_plot.bottom = add_held(y, static_cast<long long>(h) - 1);
    if (g_plot.bottom <= y) g_plot.bottom = add_held(y, 1);
    V_SET_CLIP(x, y, w, h);
    g_plot.pen_x = x;
    g_plot.pen_y = y;
}

void PLT_SET_RANGE(float x1, float y1, float x2, float y2) {
    float dx = x2 - x1;
    float dy = y2 - y1;
    if (!(dx > 0.0F)) dx = 1.0F;
    if (!(dy > 0.0F)) dy = 1.0F;
    g_plot.scale_x = static_cast<float>(g_plot.right - g_plot.left) / dx;
    g_plot.offset_x = static_cast<float>(g_plot.left) - g_plot.scale_x * x1;
    g_plot.scale_y = static_cast<float>(g_plot.top - g_plot.bottom) / dy;
    g_plot.offset_y = static_cast<float>(g_plot.bottom) - g_plot.scale_y * y1;
}

void PLT_GET_AREA(std::int32_t& x, std::int32_t& y, std::int32_t& w, std::int32_t& h) {
    x = g_plot.left;
    y = g_plot.top;
    w = add_held(g_plot.right, 1LL - g_plot.left);
    h = add_held(g_plot.bottom, 1LL - g_plot.top);
}

void PLT_GET_SCALE(float& scale_x, float& scale_y, float& offset_x, float& offset_y) {
    scale_x = g_plot.scale_x;
    scale_y = g_plot.scale_y;
    offset_x = g_plot.offset_x;
    offset_y = g_plot.offset_y;
}

void PLT_GET_RANGE(float& x1, float& y1, float& x2, float& y2) {
    x1 = (static_cast<float>(g_plot.left) - g_plot.offset_x) / g_plot.scale_x;
    y2 = (static_cast<float>(g_plot.top) - g_plot.offset_y) / g_plot.scale_y;
    x2 = x1 + static_cast<float>(g_plot.right - g_plot.left) / g_plot.scale_x;
    y1 = y2 + static_cast<float>(g_plot.bottom - g_plot.top) / g_plot.scale_y;
}

void PLT_MOVE(float u, float v) {
    g_plot.pen_x = pixel_x(u);
    g_plot.pen_y = pixel_y(v);
}

void PLT_DRAW(float u, float v) {
    const std::int32_t x = pixel_x(u);
    const std::int32_t y = pixel_y(v);
    V_LINE(g_plot.pen_x, g_plot.pen_y, x, y);
    g_plot.pen_x = x;
    g_plot.pen_y = y;
}

void PLT_POLYLINE_PAIRS(std::span<const float> pairs, std::int32_t n) {
    const auto held = static_cast<std::int32_t>(
        std::min<std::size_t>(pairs.size() / 2, static_cast<std::size_t>(INT32_MAX)));
    const float* p = pairs.data();
    draw_polyline(g_pairs_chunk, std::min(n, held),
                  [p](std::int32_t i, std::int32_t& x, std::int32_t& y) {
                      x = pixel_x(p[2 * static_cast<std::size_t>(i)]);
                      y = pixel_y(p[2 * static_cast<std::size_t>(i) + 1]);
                  });
}

void PLT_POLYLINE(float u_first, float u_step, std::span<const float> values, std::int32_t n) {
    const auto held = static_cast<std::int32_t>(
        std::min<std::size_t>(values.size(), static_cast<std::size_t>(INT32_MAX)));
    const float* v = values.data();
    draw_polyline(g_curve_chunk, std::min(n, held),
                  [=](std::int32_t i, std::int32_t& x, std::int32_t& y) {
                      x = pixel_x(u_first + static_cast<float>(i) * u_step);
                      y = pixel_y(v[static_cast<std::size_t>(i)]);
                  });
}

// ---- Texts ---------------------------------------------------------------------------------------

void PLT_TEXT(float u, float v, TextIn text, std::int32_t hjust, std::int32_t vjust,
              std::int32_t mode) {
    const std::int32_t x = to_int(g_plot.scale_x * u + g_plot.offset_x);
    const std::int32_t y = to_int(g_plot.scale_y * v + g_plot.offset_y);
    if (g_text_sink != nullptr) g_text_sink(u, v, text);
    if (g_text_backed)
        V_TEXT_BACKED(x, y, text, hjust, vjust);
    else if (mode > 0)
        V_TEXT_OPAQUE(x, y, text, hjust, vjust);
    else if (mode == 0)
        V_TEXT(x, y, text, hjust, vjust);
    else
        V_TEXT_TRANSPARENT(x, y, text, hjust, vjust);
}

void PLT_TEXT_SIZE(TextIn text, float& w_x, float& h_x, float& h_y, float& w_y) {
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::int32_t d = 0;
    V_TEXT_EXTENT(text, w, h, d);
    const float ax = std::fabs(g_plot.scale_x);
    const float ay = std::fabs(g_plot.scale_y);
    w_x = static_cast<float>(w) / ax;
    h_x = static_cast<float>(h) / ax;
    h_y = static_cast<float>(h) / ay;
    w_y = static_cast<float>(w) / ay;
}

// ---- Ticks and labels ------------------------------------------------------------------------------

void PLT_NICE_NUMBER(float value, std::int32_t mode, float& result) {
    if (value == 0.0F) {
        result = 0.0F;
        return;
    }
    if (!std::isfinite(value)) {
        result = value;
        return;
    }
    const float L = std::log10(std::fabs(value));
    int e = static_cast<int>(L);  // toward zero; |L| < 46 for any finite float
    if (L < 0.0F) e -= 1;
    const float f = L - static_cast<float>(e);

    constexpr std::array<float, 4> kFraction = {0.0F, 0.30103F, 0.69897F, 1.0F};
    constexpr std::array<int, 4> kMantissa = {1, 2, 5, 10};
    int mantissa = 1;
    for (std::size_t k = 0; k + 1 < kFraction.size(); ++k) {
        const float t1 = kFraction[k];
        const float t2 = kFraction[k + 1];
        if (std::fabs(t1 - f) <= 0.001F) {
            mantissa = kMantissa[k];
            break;
        }
        if (std::fabs(t2 - f) <= 0.001F) {
            mantissa = kMantissa[k + 1];
            break;
        }
        if (t1 <= f && f <= t2) {
            if (mode == 1)
                mantissa = kMantissa[k + 1];
            else if (mode < 1)
                mantissa = kMantissa[k];
            else
                mantissa = (f - t1 <= t2 - f) ? kMantissa[k] : kMantissa[k + 1];
            break;
        }
    }
    const double magnitude = static_cast<double>(mantissa) * std::pow(10.0, e);
    result = static_cast<float>(value < 0.0F ? -magnitude : magnitude);
}

void PLT_TICKS(float lo, float hi, std::int32_t n, float& out_lo, float& out_hi,
               std::int32_t& out_n, float& step) {
    out_lo = lo;
    out_hi = hi;
    out_n = n;
    const std::int32_t k = std::max(n, 1);
    const float raw = (hi - lo) / static_cast<float>(k);
    PLT_NICE_NUMBER(raw, 2, step);
    if (step == 0.0F) PLT_NICE_NUMBER(raw, 1, step);
    out_lo = MTH_ROUND_TO_STEP(lo - 0.49F * step, step);
    out_hi = MTH_ROUND_TO_STEP(hi + 0.49F * step, step);
    if (step != 0.0F) {
        const float q = std::round((out_hi - out_lo) / step);
        if (std::isfinite(q) && std::fabs(q) <= 2.0e9F) out_n = static_cast<std::int32_t>(q);
    }
}

void PLT_FORMAT_NUMBER(float value, TextOut text, std::int32_t trim) {
    std::array<char, 64> buf{};
    const float a = std::fabs(value);
    const auto v = static_cast<double>(value);
    int decimals = -1;  // fixed-point forms only
    if (!std::isfinite(value)) {
        std::snprintf(buf.data(), buf.size(), "*******");
    } else if (a > 0.0F && static_cast<double>(a) * 1e4 < 0.5) {
        // Four decimals would show nothing of it.
        std::snprintf(buf.data(), buf.size(), value >= 0.0F ? "%7.1E" : "%#7.0E", v);
    } else if (a <= 0.09999F) {
        decimals = 4;
    } else if (a <= 99.999F) {
        decimals = 3;
    } else if (a <= 999.99F) {
        decimals = 2;
    } else if (a <= 9999.9F) {
        decimals = 1;
    } else if (a <= 9999999.0F && value >= -999999.0F) {
        std::snprintf(buf.data(), buf.size(), "%7.0f", std::round(v));
    } else if (value >= 0.0F) {
        std::snprintf(buf.data(), buf.size(), "%7.1E", v);
    } else {
        std::snprintf(buf.data(), buf.size(), "%#7.0E", v);
    }
    if (decimals >= 0) std::snprintf(buf.data(), buf.size(), "%7.*f", decimals, v);

    std::string_view written(buf.data());
    std::array<char, 7> field{};
    if (written.size() > field.size()) {
        field.fill('*');
    } else {
        std::copy(written.begin(), written.end(), field.begin());
    }
    // A value that prints as zero carries no sign.
    if (decimals >= 0 && std::all_of(field.begin(), field.end(),
                                      [](char c) { return c == ' ' || c == '-' || c == '0' || c == '.'; })) {
        std::replace(field.begin(), field.end(), '-', ' ');
    }
    if (trim != 0 && decimals >= 0) {
        for (int i = 6; i >= 0; --i) {
            const auto k = static_cast<std::size_t>(i);
            if (field[k] == '0') {
                field[k] = ' ';
                continue;
            }
            if (field[k] == '.') {
                field[k] = ' ';
                if (i > 0 && field[k - 1] == ' ') field[k - 1] = '0';
            }
            break;
        }
    }
    text_set(text, std::string_view(field.data(), field.size()));
}

// ---- PLT_XY_PLOT and its axes ------------------------------------------------------------------

void PLT_XY_PLOT(std::span<const float> pairs, std::int32_t x, std::int32_t y, std::int32_t w,
                 std::int32_t h, std::int32_t n, float x_min, float y_min, float x_max,
                 float y_max, TextIn x_title, TextIn y_title, std::int32_t frame_width,
                 std::int32_t curve_width, std::int32_t curve_style, std::int32_t grid_style,
                 std::int32_t ticks, TextIn marker, std::int32_t keep) {
    V_PUSH();
    const std::size_t count =
        n > 0 ? std::min(pairs.size() / 2, static_cast<std::size_t>(n)) : std::size_t{0};

    // Ranges.
    if (!(y_max > y_min)) {
        data_range(y_min, y_max, pairs, 1, 2, count);
        y_zero_and_widen(y_min, y_max);
    }
    if (!(x_max > x_min)) {
        data_range(x_min, x_max, pairs, 0, 2, count);
        widen(x_min, x_max);
    }
    float x_lo = 0.0F, x_hi = 0.0F, y_lo = 0.0F, y_hi = 0.0F, x_step = 0.0F, y_step = 0.0F;
    std::int32_t nx = 0, ny = 0;
    PLT_TICKS(x_min, x_max, ticks, x_lo, x_hi, nx, x_step);
    PLT_TICKS(y_min, y_max, ticks, y_lo, y_hi, ny, y_step);

    // Margins from the label and title sizes.
    const Cell cell = pixel_cell();
    const std::int32_t ky = std::clamp(ny, 1, kPlotMaxTicks);
    const int L = widest_y_label(y_lo, (y_hi - y_lo) / static_cast<float>(ky), ky + 1, y_hi);
    const std::int32_t right = (L + 1) * cell.w;
    const auto top = static_cast<std::int32_t>(2.5F * static_cast<float>(cell.h));
    const int title_length = STR_LEN_NONBLANK(y_title);
    const bool horizontal = contains_any(y_title, "-(^") || title_length <= 3 ||
                            static_cast<long long>(title_length) * cell.h >
                                static_cast<long long>(h) - 3LL * top;
    std::int32_t left = 0;
    if (horizontal)
        left = std::max((L + 1) * cell.w, (title_length + 1) * cell.w);
    else
        left = static_cast<std::int32_t>(
            std::max(static_cast<float>((L + 1) * cell.w), 2.5F * static_cast<float>(cell.w)) +
            0.5F * static_cast<float>(cell.w));
    Rect plot = inner_rect(x, y, w, h, left, right, top);

    if (keep == 0) {
        PLT_SET_AREA(plot.x, plot.y, plot.w, plot.h);
        PLT_SET_RANGE(x_lo, y_lo, x_hi, y_hi);
        PLT_SET_AREA(x, y, w, h);
        PLT_XY_AXES(x_lo, y_lo, x_hi, y_hi, nx, ny, x_title, y_title, grid_style);
        PLT_SET_AREA(plot.x, plot.y, plot.w, plot.h);
    } else {
        PLT_GET_AREA(plot.x, plot.y, plot.w, plot.h);
    }

    if (curve_width > 0) {
        V_SET_LINE_STYLE(curve_style, curve_width);
        PLT_POLYLINE_PAIRS(pairs, static_cast<std::int32_t>(count));
    }
    draw_markers(marker, count, [&pairs](std::size_t i, float& u, float& v) {
        u = pairs[2 * i];
        v = pairs[2 * i + 1];
    });
    draw_frame(x, y, w, h, plot, frame_width);
    V_POP();
}

void PLT_XY_AXES(float x1, float y1, float x2, float y2, std::int32_t nx, std::int32_t ny,
                 TextIn x_title, TextIn y_title, std::int32_t grid_style) {
    V_PUSH();
    const bool grid = grid_style != 0;
    V_SET_LINE_STYLE(grid ? grid_style : -1, 1);
    const DataCell c = data_cell();
    const std::int32_t kx = std::clamp(nx, 1, kPlotMaxTicks);
    const std::int32_t ky = std::clamp(ny, 1, kPlotMaxTicks);
    const float dx = (x2 - x1) / static_cast<float>(kx);
    const float dy = (y2 - y1) / static_cast<float>(ky);
    const float ty = std::fabs(5.0F / g_plot.scale_y) + 0.01F * (y2 - y1);
    const float tx = std::fabs(5.0F / g_plot.scale_x) + 0.01F * (x2 - x1);

    const LabelForm xf = axis_form(x1, dx, kx + 1);
    const LabelForm yf = axis_form(y1, dy, ky + 1);
    // x ticks: every m-th is major; labels at round multiples of the step
    // that leave them whole and apart (two blanks between two).
    double m = std::round(static_cast<double>(dx)) == 5.0 ? 2.0 : 5.0;
    const int widest = widest_label(x1, dx, kx + 1, xf);
    const long long x_every = label_every(dx, static_cast<float>(widest + 2) * c.w);
    if (x_every == 2 && grid) m = 2.0;
    for (std::int32_t i = 0; i <= kx; ++i) {
        const float x = x1 + static_cast<float>(i) * dx;
        const bool major = major_at(x / dx, m);
        x_tick(x, y1, y2, grid, major ? 2.0F * ty : ty);
        if (labelled_tick(x, dx, x_every)) PLT_TEXT(x, y2 + 0.5F * c.h, make_label(x, xf).text, 0, -1, 1);
    }

    // y ticks: every fifth is major; labels half a line apart at least.
    const long long y_every = label_every(dy, 1.5F * c.h);
    for (std::int32_t i = 0; i <= ky; ++i) {
        const float y = y1 + static_cast<float>(i) * dy;
        const bool major = i % 5 == 0;
        y_tick(y, x1, x2, grid, major ? 2.0F * tx : tx);
        if (labelled_tick(y, dy, y_every)) PLT_TEXT(x2 + 0.5F * c.w, y, make_label(y, yf).text, -1, 0, 1);
    }

    V_SET_LINE_STYLE(-1, 1);
    corner_values(x1, y1, x2, y2, c.w, c.h, true, xf, yf);

    const int title_length = STR_LEN_NONBLANK(y_title);
    if (contains_any(y_title, "-(^") || title_length <= 3 ||
        static_cast<float>(title_length) * c.h > (y2 - y1) - 2.5F * c.h)
        PLT_TEXT(x1 - c.w, (y1 + y2) / 2.0F, y_title, 1, 0, 0);
    else
        vertical_title(y_title, x1 - 2.5F * c.w, y1, y2, c.h);
    PLT_TEXT((x1 + x2) / 2.0F, y1 - 1.25F * c.h, x_title, 0, 1, 0);
    V_POP();
}

// ---- PLT_CURVE_PLOT and its axes ----------------------------------------------------------------

void PLT_CURVE_PLOT(std::span<const float> values, std::int32_t n, float x_first, float x_last,
                    float x_step, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                    float x_min, float y_min, float x_max, float y_max, TextIn x_title,
                    TextIn y_title, std::int32_t frame_width, std::int32_t curve_width,
                    std::int32_t curve_style, std::int32_t grid_style, std::int32_t ticks,
                    TextIn marker, std::int32_t keep, std::int32_t compact) {
    V_PUSH();
    const auto held = static_cast<long long>(
        n > 0 ? std::min(values.size(), static_cast<std::size_t>(n)) : std::size_t{0});

    // x range and the values inside it.
    if (!(x_max > x_min)) {
        x_min = x_first;
        x_max = x_last;
        if (!(x_last > x_first)) {
            x_min = x_first - 1.0F;
            x_max = x_last + 2.0F;
        }
    }
    const double step = x_step;
    const long long i1 =
        std::max(1LL, index_of((static_cast<double>(x_min) - x_first) / step, 0) + 1);
    const long long i2 =
        std::min(held, index_of((static_cast<double>(x_max) - x_first) / step, held - 1) + 1);
    const std::size_t count = i2 >= i1 ? static_cast<std::size_t>(i2 - i1 + 1) : 0;
    const std::size_t first = static_cast<std::size_t>(i1 - 1);

    if (!(y_max > y_min)) {
        data_range(y_min, y_max, values, first, 1, count);
        y_zero_and_widen(y_min, y_max);
    }
    float lo = 0.0F, hi = 0.0F, x_tick_step = 0.0F, y_lo = 0.0F, y_hi = 0.0F, y_tick_step = 0.0F;
    std::int32_t intervals = 0;
    PLT_TICKS(x_min, x_max, ticks, lo, hi, intervals, x_tick_step);
    PLT_TICKS(y_min, y_max, ticks, y_lo, y_hi, intervals, y_tick_step);

    const Cell cell = pixel_cell();
    std::int32_t left = 0, right = 0, top = 0;
    if (compact == 0) {
        const TickRun yr = tick_run(y_min, y_max, y_tick_step);
        const LabelForm yf = axis_form(yr.first, y_tick_step, yr.count);
        const int L = std::max({make_label(y_lo, yf).length,
                                widest_y_label(yr.first, y_tick_step, yr.count, y_hi)});
        right = (L + 1) * cell.w;
        if (contains_any(y_title, "(")) {
            left = std::max((L + 1) * cell.w, (STR_LEN_NONBLANK(y_title) + 1) * cell.w);
        } else {
            const int exact = std::max(make_label(y_min, yf).length, make_label(y_max, yf).length);
            left = static_cast<std::int32_t>(
                static_cast<float>(cell.w) *
                (std::max(static_cast<float>(exact + 1), 2.5F) + 0.5F));
        }
        top = static_cast<std::int32_t>(2.5F * static_cast<float>(cell.h));
    } else {
        right = cell.w;
        left = static_cast<std::int32_t>(1.5F * static_cast<float>(cell.w));
        top = static_cast<std::int32_t>(1.5F * static_cast<float>(cell.h));
    }
    Rect plot = inner_rect(x, y, w, h, left, right, top);

    if (keep == 0) {
        PLT_SET_AREA(plot.x, plot.y, plot.w, plot.h);
        PLT_SET_RANGE(x_min, y_min, x_max, y_max);
        PLT_SET_AREA(x, y, w, h);
        PLT_CURVE_AXES(x_min, y_min, x_max, y_max, x_tick_step, y_tick_step, x_title, y_title,
                       grid_style, compact);
        PLT_SET_AREA(plot.x, plot.y, plot.w, plot.h);
    } else {
        PLT_GET_AREA(plot.x, plot.y, plot.w, plot.h);
    }

    const float u_first = x_first + static_cast<float>(first) * x_step;
    const std::span<const float> shown =
        count > 0 ? values.subspan(first, count) : std::span<const float>{};
    if (curve_width > 0 && count > 0) {
        V_SET_LINE_STYLE(curve_style, curve_width);
        PLT_POLYLINE(u_first, x_step, shown, static_cast<std::int32_t>(count));
    }
    draw_markers(marker, count, [&](std::size_t i, float& u, float& v) {
        u = u_first + static_cast<float>(i) * x_step;
        v = shown[i];
    });
    draw_frame(x, y, w, h, plot, frame_width);
    V_POP();
}

void PLT_CURVE_AXES(float x_min, float y_min, float x_max, float y_max, float x_step, float y_step,
                    TextIn x_title, TextIn y_title, std::int32_t grid_style, std::int32_t compact) {
    V_PUSH();
    const bool grid = grid_style != 0;
    V_SET_LINE_STYLE(grid ? grid_style : -1, 1);
    const DataCell c = data_cell();
    const float ty = std::fabs(5.0F / g_plot.scale_y);
    const float tx = std::fabs(5.0F / g_plot.scale_x);

    // x ticks at the multiples of the step.
    const double mx = std::round(static_cast<double>(x_step)) == 5.0 ? 2.0 : 5.0;
    const TickRun xr = tick_run(x_min, x_max, x_step);
    const LabelForm xf = axis_form(xr.first, x_step, xr.count);
    // Labels at round multiples of the step that leave every one whole and
    // apart (two blanks between two).
    const int widest = widest_label(xr.first, x_step, xr.count, xf);
    const long long x_every = label_every(x_step, static_cast<float>(widest + 2) * c.w);
    for (std::int32_t k = 0; k < xr.count; ++k) {
        const float x = xr.first + static_cast<float>(k) * x_step;
        const bool major = major_at(x / x_step, mx);
        x_tick(x, y_min, y_max, grid, major ? 2.0F * ty : ty);
        if (labelled_tick(x, x_step, x_every))
            PLT_TEXT(x, y_max + 0.5F * c.h, make_label(x, xf).text, 0, -1, 1);
    }

    // y ticks likewise; labels half a line apart at least.
    const double my = std::round(static_cast<double>(y_step)) == 5.0 ? 2.0 : 5.0;
    const TickRun yr = tick_run(y_min, y_max, y_step);
    const LabelForm yf = axis_form(yr.first, y_step, yr.count);
    const long long y_every = label_every(y_step, 1.5F * c.h);
    for (std::int32_t k = 0; k < yr.count; ++k) {
        const float y = yr.first + static_cast<float>(k) * y_step;
        const bool major = major_at(y / y_step, my);
        y_tick(y, x_min, x_max, grid, major ? 2.0F * tx : tx);
        if (compact == 0 && labelled_tick(y, y_step, y_every))
            PLT_TEXT(x_max + 0.5F * c.w, y, make_label(y, yf).text, -1, 0, 1);
    }

    V_SET_LINE_STYLE(-1, 1);
    corner_values(x_min, y_min, x_max, y_max, c.w, c.h, compact == 0, xf, yf);

    if (contains_any(y_title, "("))
        PLT_TEXT(x_min - c.w, (y_min + y_max) / 2.0F, y_title, 1, 0, 0);
    else
        vertical_title(y_title, x_min - 2.5F * c.w, y_min, y_max, c.h);
    PLT_TEXT((x_min + x_max) / 2.0F, y_min - 0.5F * c.h, x_title, 0, 1, 0);
    V_POP();
}

}  // namespace drav
