#include "ui/conics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "support/mth.h"
#include "ui/viewport.h"
#include "ui/vlib.h"
#include "ui/vlib_internal.h"

namespace drav {

namespace {

ConicPointList g_points;

// The clip rectangle in drawing coordinates of the current viewport: the
// region the drawing layer really clips to, so that the stop tests never cut
// a visible part of a curve.
struct ClipBounds {
    long long left = 0;
    long long top = 0;
    long long right = -1;
    long long bottom = -1;
    bool empty() const { return right < left || bottom < top; }
    // The curve has left the rectangle above and below.
    bool passed(std::int32_t y, long long j) const { return y - j < top && y + j > bottom; }
};

ClipBounds clip_bounds() {
    const PixelRect r = v_clip();
    ClipBounds c;
    if (r.empty()) return c;
    long long ox = 0, oy = 0;
    const ViewportCurrent& vp = viewport_current();
    if (vp.number != 0) {
        ox = vp.rect.x;
        oy = vp.rect.y;
    }
    c.left = r.x - ox;
    c.top = r.y - oy;
    c.right = c.left + r.w - 1;
    c.bottom = c.top + r.h - 1;
    return c;
}

bool dashed_style() { return V_GET_LINE_STYLE() != -1; }

// A step of a dashed pass is drawn when bit 1 of its counter is clear.
bool step_drawn(bool dashed, long long step) { return !dashed || (step & 2) == 0; }

// Offsets of the line-width loop: -(w/2) .. -(w/2) + w - 1.
struct WidthOffsets {
    int first = 0;
    int count = 1;
};
WidthOffsets width_offsets() {
    const int w = std::max(1, V_GET_LINE_WIDTH());
    return {-(w / 2), w};
}

// A size plus an offset, when it is still a 32-bit value.
bool offset_size(std::int32_t size, int k, std::int32_t& out) {
    const long long v = static_cast<long long>(size) + k;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

// The decision terms A^2, 2A^2, B^2, 2B^2 of the real-valued passes, divided
// by a power of ten that grows with the curve's size.  The decision values
// are kept in double precision: single precision drifts by pixels along
// curves of some ten thousand pixels and loses curves ten times larger.
struct ScaledTerms {
    double a2 = 0;
    double a2x2 = 0;
    double b2 = 0;
    double b2x2 = 0;
};

ScaledTerms scaled_terms(std::int32_t a, std::int32_t b) {
    const double A = std::fabs(static_cast<double>(a));
    const double B = static_cast<double>(b);
    const double A2 = A * A;
    const double B2 = B * B;
    const double M = (A > B ? A2 : B2) * A2 * B2 / (A2 + B2);
    int k = 0;
    if (M > 0.0 && std::isfinite(M)) {
        const double e = std::trunc(std::log10(M) - 9.33193 + 1.5);
        k = e > 0.0 ? static_cast<int>(e) : 0;
    }
    const double scale = std::pow(10.0, k);
    return {A2 / scale, 2.0 * A2 / scale, B2 / scale, 2.0 * B2 / scale};
}

}  // namespace

ConicPointList& conic_point_list() { return g_points; }
void conic_point_list_reset() { g_points = ConicPointList{}; }

// ---- Point appends ------------------------------------------------------------------

void DRAW_POINTS_FLUSH() {
    if (g_points.count > 0) {
        const std::span<const std::int16_t> xy(g_points.xy.data(),
                                               2 * static_cast<std::size_t>(g_points.count));
        if (g_points.observer) g_points.observer(xy, g_points.count);
        if (g_points.through_mode)
            v_points_through_mode(xy, g_points.count);
        else
            v_points(xy, g_points.count);
    }
    g_points.count = 0;
}

void DRAW_POINT_ADD(long long x, long long y) {
    if (x <= -kConicCoordLimit || x >= kConicCoordLimit || y <= -kConicCoordLimit ||
        y >= kConicCoordLimit)
        return;
    const std::size_t at = 2 * static_cast<std::size_t>(g_points.count);
    g_points.xy[at] = static_cast<std::int16_t>(x);
    g_points.xy[at + 1] = static_cast<std::int16_t>(y);
    ++g_points.count;
    if (g_points.count + 4 > kConicPoints) DRAW_POINTS_FLUSH();
}

void DRAW_POINTS_SYM4(std::int32_t x, std::int32_t y, long long i, long long j) {
    if (i != 0) {
        DRAW_POINT_ADD(x + i, y + j);
        if (j != 0) DRAW_POINT_ADD(x + i, y - j);
    }
    DRAW_POINTS_SYM2(x, y, i, j);
}

void DRAW_POINTS_SYM2(std::int32_t x, std::int32_t y, long long i, long long j) {
    DRAW_POINT_ADD(x - i, y + j);
    if (j != 0) DRAW_POINT_ADD(x - i, y - j);
}

bool DRAW_ARC_CONTAINS(long long du, long long dv, float angle1, float angle2) {
    float theta = MTH_ATAN2D(static_cast<float>(du), static_cast<float>(dv));
    if (theta < angle1) theta += 360.0f;
    if (theta > angle2) theta -= 360.0f;
    return angle1 <= theta && theta <= angle2;
}

void DRAW_ARC_POINTS(std::int32_t x, std::int32_t y, long long i, long long j, float angle1,
                     float angle2) {
    // An arc from -180 or below to 180 or above holds every angle (an
    // angle below angle1 or above angle2 comes back inside by a turn).
    const bool whole_turn = angle1 <= -180.0f && angle2 >= 180.0f;
    auto add = [&](long long du, long long dv) {
        if (whole_turn || DRAW_ARC_CONTAINS(du, dv, angle1, angle2)) DRAW_POINT_ADD(x + du, y + dv);
    };
    if (i == 0) {
        add(0, j);
        add(0, -j);
    } else if (j == 0) {
        add(i, 0);
        add(-i, 0);
    } else {
        add(i, j);
        add(-i, j);
        add(i, -j);
        add(-i, -j);
    }
}

// ---- The passes ---------------------------------------------------------------------

void DRAW_ELLIPSE_PASS(std::int32_t x, std::int32_t y, std::int32_t a, std::int32_t b) {
    if (a <= 0 || b <= 0) return;
    const ClipBounds clip = clip_bounds();
    if (clip.empty()) return;
    const bool dashed = dashed_style();
    const ScaledTerms t = scaled_terms(a, b);

    long long i = a, j = 0, step = 0;
    const double fa = static_cast<double>(a);
    double dx = 0.0;
    double dy = t.b2x2 * fa;
    double d1 = t.a2 - t.b2 * fa + t.b2 / 4.0;
    double d2 = t.a2 / 4.0 - t.b2x2 * fa + t.b2;
    auto draw = [&] {
        if (step_drawn(dashed, step)) DRAW_POINTS_SYM4(x, y, i, j);
        ++step;
    };

    bool stopped = false;
    // Region 1: j steps up from the rightmost point.
    for (;;) {
        if (i < 0) {  // only reachable through rounding of the decision values
            stopped = true;
            break;
        }
        draw();
        if (d2 > 0.0) break;
        ++j;
        if (clip.passed(y, j)) {
            stopped = true;
            break;
        }
        dx += t.a2x2;
        if (d1 <= 0.0) {
            d1 += dx + t.a2;
            d2 += dx;
        } else {
            dy -= t.b2x2;
            --i;
            d1 += dx - dy + t.a2;
            d2 += dx - dy + t.b2;
        }
    }
    // Region 2: i steps down to the top point.
    while (!stopped) {
        dy -= t.b2x2;
        --i;
        if (i < 0) break;
        if (d2 <= 0.0) {
            ++j;
            if (clip.passed(y, j)) break;
            dx += t.a2x2;
            d2 += dx;
        }
        d2 = d2 - dy + t.b2;
        draw();
    }
    DRAW_POINTS_FLUSH();
}

void DRAW_ARC_PASS(std::int32_t x, std::int32_t y, std::int32_t a, std::int32_t b, float angle1,
                   float angle2) {
    if (a <= 0 || b <= 0 || a > kConicArcAxisLimit || b > kConicArcAxisLimit) return;
    const bool dashed = dashed_style();
    // 64-bit: 2 a^2 b stays below 2^62 for semi-axes up to 2^20.
    const long long a2 = static_cast<long long>(a) * a;
    const long long b2 = static_cast<long long>(b) * b;
    long long i = 0, j = b, step = 0;
    long long dx = 0;
    long long dy = 2 * a2 * b;
    long long d = a2 / 4 + b2 - a2 * b;
    auto draw = [&] {
        if (step_drawn(dashed, step)) DRAW_ARC_POINTS(x, y, i, j, angle1, angle2);
        ++step;
    };

    while (dx < dy) {  // region 1: i steps right from the top point
        draw();
        if (d > 0) {
            --j;
            dy -= 2 * a2;
            d -= dy;
        }
        ++i;
        dx += 2 * b2;
        d += b2 + dx;
    }
    d += ((3 * (a2 - b2)) / 2 - (dx + dy)) / 2;
    while (j >= 0) {  // region 2: j steps down to the rightmost point
        draw();
        if (d < 0) {
            ++i;
            dx += 2 * b2;
            d += dx;
        }
        --j;
        dy -= 2 * a2;
        d += a2 - dy;
    }
    DRAW_POINTS_FLUSH();
}

void DRAW_PARABOLA_PASS(std::int32_t x, std::int32_t y, std::int32_t p) {
    const ClipBounds clip = clip_bounds();
    if (clip.empty()) return;
    const bool dashed = dashed_style();
    const long long P = std::llabs(static_cast<long long>(p));
    const long long s = p > 0 ? 1 : -1;
    long long i = 0, j = 0, e = 0;
    long long g = 1 - P / 2;
    long long h = P >= 1 ? 1 - P : 0;  // 0.25 - P truncated towards zero
    // The branch runs towards +s in x and never comes back.
    auto beyond = [&] {
        const long long px = x - i;
        return s > 0 ? px > clip.right : px < clip.left;
    };
    long long step = 1;
    auto draw = [&] {
        if (step_drawn(dashed, step)) DRAW_POINTS_SYM2(x, y, i, j);
        ++step;
    };

    if (!beyond()) {
        DRAW_POINTS_SYM2(x, y, i, j);  // the vertex, outside the dash pattern
        bool stopped = false;
        while (h <= 0) {  // region 1: j steps
            ++j;
            if (clip.passed(y, j)) {
                stopped = true;
                break;
            }
            e += 2;
            if (g <= 0) {
                g += e + 1;
                h += e;
            } else {
                i -= s;
                g += e - P + 1;
                h += e - P;
            }
            if (beyond()) {
                stopped = true;
                break;
            }
            draw();
        }
        while (!stopped) {  // region 2: i steps
            i -= s;
            if (h <= 0) {
                ++j;
                if (clip.passed(y, j)) break;
                e += 2;
                h += e;
            }
            h -= P;
            if (beyond()) break;
            draw();
        }
    }
    DRAW_POINTS_FLUSH();
}

void DRAW_HYPERBOLA_PASS(std::int32_t x, std::int32_t y, std::int32_t a, std::int32_t b) {
    if (a == 0) {
        std::int32_t cx, cy, cw, ch;
        V_GET_CLIP(cx, cy, cw, ch);
        V_LINE(x, 0, x, ch);
        return;
    }
    const ClipBounds clip = clip_bounds();
    if (clip.empty()) return;
    const bool dashed = dashed_style();
    const ScaledTerms t = scaled_terms(a, b);
    const long long s = a > 0 ? 1 : -1;
    long long i = a, j = 0;
    long long n = std::llabs(static_cast<long long>(a));
    const double A = static_cast<double>(n);
    double d1 = A * t.b2 - t.a2 + t.b2 / 4.0;
    double d2 = A * t.b2x2 + t.b2 - t.a2 / 4.0;
    // The branch runs towards -s in x and never comes back.
    auto beyond = [&] {
        const long long px = x - i;
        return s > 0 ? px < clip.left : px > clip.right;
    };
    long long step = 1;
    auto draw = [&] {
        if (step_drawn(dashed, step)) DRAW_POINTS_SYM2(x, y, i, j);
        ++step;
    };

    if (!beyond()) {
        DRAW_POINTS_SYM2(x, y, i, j);  // the vertex, outside the dash pattern
        bool stopped = false;
        while (d2 >= 0.0) {  // region 1: j steps
            ++j;
            if (clip.passed(y, j)) {
                stopped = true;
                break;
            }
            const double tj = t.a2x2 * static_cast<double>(j);
            if (d1 >= 0.0) {
                d1 = d1 - t.a2 - tj;
                d2 = d2 - tj;
            } else {
                i += s;
                ++n;
                const double bn = t.b2x2 * static_cast<double>(n);
                d1 = d1 + bn - t.a2 - tj;
                d2 = d2 + bn - tj + t.b2;
            }
            if (beyond()) {
                stopped = true;
                break;
            }
            draw();
        }
        while (!stopped) {  // region 2: i steps
            i += s;
            ++n;
            const double bn = t.b2x2 * static_cast<double>(n);
            if (d2 >= 0.0) {
                ++j;
                if (clip.passed(y, j)) break;
                d2 = d2 + bn - t.a2x2 * static_cast<double>(j) + t.b2;
            } else {
                d2 = d2 + bn + t.b2;
            }
            if (beyond()) break;
            draw();
        }
    }
    DRAW_POINTS_FLUSH();
}

// ---- The curves -----------------------------------------------------------------------

void DRAW_ELLIPSE(std::int32_t x, std::int32_t y, std::int32_t a, std::int32_t b) {
    const WidthOffsets w = width_offsets();
    for (int k = w.first; k < w.first + w.count; ++k) {
        std::int32_t ak, bk;
        if (!offset_size(a, k, ak) || !offset_size(b, k, bk) || ak <= 0 || bk <= 0) continue;
        DRAW_ELLIPSE_PASS(x, y, ak, bk);
    }
}

void DRAW_ELLIPSE_ARC(std::int32_t x, std::int32_t y, std::int32_t a, std::int32_t b,
                      float angle1, float angle2) {
    const WidthOffsets w = width_offsets();
    for (int k = w.first; k < w.first + w.count; ++k) {
        std::int32_t ak, bk;
        if (!offset_size(a, k, ak) || !offset_size(b, k, bk) || ak <= 0 || bk <= 0) continue;
        DRAW_ARC_PASS(x, y, ak, bk, angle1, angle2);
    }
}

void DRAW_PARABOLA(std::int32_t x, std::int32_t y, std::int32_t p) {
    const WidthOffsets w = width_offsets();
    for (int k = w.first; k < w.first + w.count; ++k) {
        std::int32_t pk;
        if (offset_size(p, k, pk)) DRAW_PARABOLA_PASS(x, y, pk);
    }
}

void DRAW_HYPERBOLA(std::int32_t x, std::int32_t y, std::int32_t a, std::int32_t b) {
    if (a == 0) {  // degenerate: one vertical line (the pen gives its width)
        DRAW_HYPERBOLA_PASS(x, y, 0, b);
        return;
    }
    const WidthOffsets w = width_offsets();
    for (int k = w.first; k < w.first + w.count; ++k) {
        std::int32_t ak, bk;
        if (offset_size(a, k, ak) && offset_size(b, k, bk)) DRAW_HYPERBOLA_PASS(x, y, ak, bk);
    }
}

}  // namespace drav
