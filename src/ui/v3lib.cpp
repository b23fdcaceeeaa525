/*
 * Keeps the matrices of a 3-D view and draws points, lines, polygons and text through them onto
 * the 2-D window layer. All routines share one state, g_v3, in which M is the product of the
 * projection P and the viewing matrix V. SETMODE selects the matrix that the load, read, multiply
 * and stack routines act on, while ORTHO and PERSP write P whatever the mode. A point is
 * multiplied by M, divided by w and scaled into the 3-D viewport to give a pixel. ORTHO and PERSP
 * also reset that viewport, so a call to V3_VIEWPORT belongs after them.
 */
#include "ui/v3lib.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "support/err.h"
#include "support/mth.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

V3State g_v3;

// Element (i, j), 1-based, of a matrix stored by columns.
constexpr std::size_t at(int i, int j) { return static_cast<std::size_t>(4 * (j - 1) + (i - 1)); }

// The result is built in a separate matrix, so a caller may assign it back to one of the operands,
// as MULMAT does.
V3Matrix product(const V3Matrix& a, const V3Matrix& b) {
    V3Matrix c{};
    MTH_SQMAT_MUL(a, b, 4, c);
    return c;
}

// Has to follow each change of P or V, since points are transformed by M alone. It overwrites
// whatever was loaded into M directly in mode 0.
void update_combined() { g_v3.M = product(g_v3.P, g_v3.V); }

// ---- Traces ----------------------------------------------------------------------

bool tracing() { return DBG_LEVEL() >= kV3TraceLevel; }

void trace_line(const char* text) { ERR_CONSOLE_LINE(text); }

void trace_matrix(const char* label, const V3Matrix& a) {
    if (!tracing()) return;
    ERR_CONSOLE_LINE(" ");
    ERR_CONSOLE_LINE(label);
    for (int i = 1; i <= 4; ++i) {
        char line[96];
        // Prints row by row from column storage. Seven digits with sign and exponent need at most
        // 13 characters, so the four fields stay at 15 each and the 60 characters fit in line.
        std::snprintf(line, sizeof line, "%15.7g%15.7g%15.7g%15.7g", static_cast<double>(a[at(i, 1)]),
                      static_cast<double>(a[at(i, 2)]), static_cast<double>(a[at(i, 3)]),
                      static_cast<double>(a[at(i, 4)]));
        ERR_CONSOLE_LINE(line);
    }
}

// A matrix of the state (mode 1: P, 2: V), copied under its own mode.
void trace_state(const char* label, std::int32_t which) {
    if (!tracing()) return;
    const std::int32_t saved = g_v3.mode;
    V3Matrix copy{};
    // SETMODE and GETMAT trace too, so their own output comes before the labelled matrix. The
    // caller's mode is put back before that matrix is printed.
    SETMODE(which);
    GETMAT(copy);
    SETMODE(saved);
    trace_matrix(label, copy);
}

// ---- Mapping -----------------------------------------------------------------------

// A pixel coordinate held to the 32-bit range (NaN counts as far away).
std::int32_t hold_pixel(double v) {
    // Written as a negated comparison so that NaN takes this branch as well; converting NaN or an
    // out-of-range double to an integer is undefined. At the other end, 3e9 becomes 2147483647.
    if (!(v > std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (v >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

std::int16_t hold16(std::int32_t v) {
    // The 2-D polyline and polygon calls take 16-bit coordinates. Holding 40000 at 32767 keeps the
    // point on its own side, where a bare cast would wrap it to -25536.
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
}

// The number of points a list holds of the n asked for.
std::size_t points_of(std::span<const float> list, std::int32_t n) {
    // A negative n would turn into a huge size_t below. A list of 7 floats holds 2 whole points,
    // so asking for 5 gives 2.
    if (n <= 0) return 0;
    return std::min(static_cast<std::size_t>(n), list.size() / 3);
}

// There is no range check: k has to be below the count that points_of returned for the same list.
std::span<const float, 3> point_at(std::span<const float> list, std::size_t k) {
    return std::span<const float, 3>(list.data() + 3 * k, 3);
}

// The 3-D viewport becomes the whole current viewport.
void viewport_from_current() {
    std::int32_t inuse, x, y, w, h, background, depth, fixed;
    FixedText<80> title;
    V_INQUIRE(-1, inuse, x, y, w, h, background, depth, fixed, title.span());
    g_v3.viewport = {0, w, 0, h};
    // H is the height V3_TO_DEVICE uses to turn y upside down. V3_VIEWPORT leaves it alone, so it
    // stays that of the viewport current at the last ORTHO or PERSP.
    g_v3.H = h;
}

}  // namespace

V3State& v3_state() { return g_v3; }
void v3_reset() { g_v3 = V3State{}; }

// ---- Matrix state -------------------------------------------------------------------

void SETMODE(std::int32_t mode) {
    // Mode 0 selects M, 1 selects P and 2 selects V. Any other value is stored as well, and the
    // matrix routines then change nothing.
    g_v3.mode = mode;
    if (tracing()) {
        char line[48];
        std::snprintf(line, sizeof line, "SETMODE: %d", static_cast<int>(mode));
        trace_line(line);
    }
}

std::int32_t V3_GET_MODE() { return g_v3.mode; }

void SETMAT(std::span<const float, 16> a) {
    switch (g_v3.mode) {
        // Returns before update_combined, which would replace the loaded M with P times V at once.
        // The loaded M lasts until P or V next changes.
        case 0: std::copy(a.begin(), a.end(), g_v3.M.begin()); return;
        case 1: std::copy(a.begin(), a.end(), g_v3.P.begin()); break;
        case 2: std::copy(a.begin(), a.end(), g_v3.V.begin()); break;
        default: return;
    }
    update_combined();
    trace_state("SETMAT:", 2);
}

void GETMAT(std::span<float, 16> a) {
    const V3Matrix* source = nullptr;
    switch (g_v3.mode) {
        case 0: source = &g_v3.M; break;
        case 1: source = &g_v3.P; break;
        case 2: source = &g_v3.V; break;
        default: break;
    }
    // In an unknown mode the caller's array is left untouched, which is why callers in this code
    // fill theirs first.
    if (source != nullptr) std::copy(source->begin(), source->end(), a.begin());
    if (tracing()) {
        V3Matrix copy;
        std::copy(a.begin(), a.end(), copy.begin());
        trace_matrix("GETMAT:", copy);
    }
}

// P and V have separate stacks, and M has none, so mode 0 does nothing. On a full stack the matrix
// is not saved and the depth stays as it was.
void PUSHMAT() {
    const bool projection = g_v3.mode == 1;
    if (!projection && g_v3.mode != 2) return;
    auto& stack = projection ? g_v3.projection_stack : g_v3.viewing_stack;
    std::int32_t& depth = projection ? g_v3.projection_depth : g_v3.viewing_depth;
    if (depth >= kV3StackDepth) {
        ERR_CONSOLE_LINE(projection ? "PMATRIX stack overflow in V3LIB!"
                                    : "VMATRIX stack overflow in V3LIB!");
        return;
    }
    const V3Matrix& m = projection ? g_v3.P : g_v3.V;
    stack[static_cast<std::size_t>(depth++)] = m;
    trace_matrix("PUSHMAT:", m);
}

void POPMAT() {
    const bool projection = g_v3.mode == 1;
    if (!projection && g_v3.mode != 2) return;
    auto& stack = projection ? g_v3.projection_stack : g_v3.viewing_stack;
    std::int32_t& depth = projection ? g_v3.projection_depth : g_v3.viewing_depth;
    if (depth <= 0) return;
    V3Matrix& m = projection ? g_v3.P : g_v3.V;
    // The depth is the index of the next free slot, so it is lowered before the read: at depth 2
    // the matrix comes from slot 1. An empty stack leaves the matrix as it is.
    m = stack[static_cast<std::size_t>(--depth)];
    update_combined();
    trace_matrix("POPMAT:", m);
}

// With flag 0 the product is C times A, so A acts on a point before the current matrix C;
// otherwise it is A times C and A acts after it.
void MULMAT(std::span<const float, 16> a, std::int32_t flag) {
    V3Matrix A;
    std::copy(a.begin(), a.end(), A.begin());
    V3Matrix* c = nullptr;
    switch (g_v3.mode) {
        case 0: c = &g_v3.M; break;
        case 1: c = &g_v3.P; break;
        case 2: c = &g_v3.V; break;
        default: break;
    }
    if (c != nullptr) {
        *c = flag != 0 ? product(A, *c) : product(*c, A);
        // In mode 0 the product is M itself, and recombining P and V would discard it.
        if (g_v3.mode != 0) update_combined();
    }
    if (tracing()) {
        char line[64];
        std::snprintf(line, sizeof line, "MULMAT: %d %d", static_cast<int>(g_v3.mode),
                      static_cast<int>(flag));
        trace_line(line);
    }
}

// The flag decides which axes the shift follows. If the current matrix scales by 2, a shift of 3
// in x moves the result by 6 with flag 0, but by 3 with any other flag.
void V3_TRANSLATE(float x, float y, float z, std::int32_t flag) {
    V3Matrix t = V3State::identity();
    t[at(1, 4)] = x;
    t[at(2, 4)] = y;
    t[at(3, 4)] = z;
    trace_state("TRANSB4:", 2);
    MULMAT(t, flag);
    trace_state("TRANSAF:", 2);
}

void V3_ROTATE(float angle, std::span<const float, 3> axis, std::int32_t flag) {
    // A zero axis leaves the 3 x 3 rotation as it was: no rotation.
    std::array<float, 9> r3 = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    StatusCode status = 0;
    // The angle is rounded to tenths of a degree first, so 12.34 turns by 12.3.
    MTH_ROTATION_MATRIX(axis, MTH_ROUND_TO_STEP(angle, 0.1f), r3, status);
    V3Matrix r = V3State::identity();
    // Widens columns of three to columns of four: element (1, 2) is at index 3 in r3 and at index
    // 4 in r.
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) r[at(i, j)] = r3[static_cast<std::size_t>(3 * (j - 1) + (i - 1))];
    trace_matrix("ROTATEM:", r);
    trace_state("ROTATB4:", 2);
    if (flag == 0) {
        MULMAT(r, 0);
    } else {
        // Turns about the current origin and keeps its place. The translation t is moved from g
        // into r, so a point p becomes R(Lp) + t, with L the 3 x 3 part of g. A plain MULMAT with
        // a nonzero flag would give R(Lp + t): with t = (0, 0, -10), a turn of 90 degrees about y
        // would swing the origin out to the side.
        V3Matrix g = V3State::identity();
        GETMAT(g);
        for (int i = 1; i <= 3; ++i) {
            r[at(i, 4)] = g[at(i, 4)];
            g[at(i, 4)] = 0.0f;
        }
        SETMAT(r);
        MULMAT(g, 0);
    }
    trace_state("ROTATAF:", 2);
}

// ---- Projections and views ------------------------------------------------------------

void ORTHO(float l, float r, float b, float t, float n, float f) {
    // Equal limits would divide by zero, so the call is dropped and P, M and the viewport stay as
    // they were.
    if (n == f || l == r || b == t) return;
    V3Matrix& p = g_v3.P;
    p.fill(0.0f);
    // Maps l to -1 and r to 1: for l = 0 and r = 10 the scale is 0.2 and the shift -1. The y row
    // does the same with b and t.
    p[at(1, 1)] = -2.0f / (l - r);
    p[at(1, 4)] = (l + r) / (l - r);
    p[at(2, 2)] = -2.0f / (b - t);
    p[at(2, 4)] = (b + t) / (b - t);
    p[at(3, 3)] = 2.0f / (n - f);
    p[at(3, 4)] = (n + f) / (n - f);
    p[at(4, 4)] = 1.0f;
    viewport_from_current();
    update_combined();
    trace_state("ORTHO:", 1);
}

void PERSP(float fov, float aspect, float n, float f) {
    const float h = fov / 2.0f;
    // The negated tests also turn away a NaN angle or aspect. fov is the full angle in degrees, so
    // its half may reach 90.
    if (!(h > 0.0f && h <= 90.0f) || n == f || !(aspect > 0.0f) || f == 0.0f) return;
    const float cot = MTH_COSD(h) / MTH_SIND(h);
    V3Matrix& p = g_v3.P;
    p.fill(0.0f);
    p[at(1, 1)] = cot / aspect;
    p[at(2, 2)] = cot;
    // With n = 1 and f = 3 these terms are -2 and -3, so z = -1 gives -1 and z = -3 gives 3 / 3 =
    // 1 after the division by w.
    p[at(3, 3)] = (n + f) / (n - f);
    p[at(3, 4)] = 2.0f * n * f / (n - f);
    // Makes w equal to -z, so points in front of the eye, at negative z, get a positive w. The
    // drawing routines test that sign.
    p[at(4, 3)] = -1.0f;
    viewport_from_current();
    update_combined();
    trace_state("PERSP:", 1);
}

// Builds a turn by -azimuth about z, then -inclination about x, then -twist about z, and last a
// shift by -d along z. With all angles 0 just the shift remains, which puts the origin d in front
// of the eye. It changes no shared state.
void V3_VIEW_MATRIX(float d, float azimuth, float inclination, float twist,
                    std::span<float, 16> a) {
    const float beta = MTH_ROUND_TO_STEP(azimuth, 0.1f);
    const float alpha = MTH_ROUND_TO_STEP(inclination, 0.1f);
    const float gamma = MTH_ROUND_TO_STEP(twist, 0.1f);
    const float sb = MTH_SIND(beta), cb = MTH_COSD(beta);
    const float sa = MTH_SIND(alpha), ca = MTH_COSD(alpha);
    const float sg = MTH_SIND(gamma), cg = MTH_COSD(gamma);
    std::fill(a.begin(), a.end(), 0.0f);
    a[at(1, 1)] = cb * cg - sb * sg * ca;
    a[at(1, 2)] = sb * cg + cb * sg * ca;
    a[at(1, 3)] = sa * sg;
    a[at(2, 1)] = -cb * sg - sb * cg * ca;
    a[at(2, 2)] = cb * cg * ca - sb * sg;
    a[at(2, 3)] = sa * cg;
    a[at(3, 1)] = sa * sb;
    a[at(3, 2)] = -sa * cb;
    a[at(3, 3)] = ca;
    a[at(3, 4)] = -d;
    a[at(4, 4)] = 1.0f;
}

void SETVIEW(float d, float azimuth, float inclination, float twist) {
    const std::int32_t saved = g_v3.mode;
    SETMODE(2);
    // The viewing matrix found here is kept as the base B, on which later CHGVIEW calls build
    // their views too. It must be read before SETMAT replaces V.
    GETMAT(g_v3.B);
    V3Matrix view{};
    V3_VIEW_MATRIX(d, azimuth, inclination, twist, view);
    SETMAT(product(view, g_v3.B));
    trace_state("SETVIEW:", 2);
    // F remembers V as this call left it, so that CHGVIEW can tell what was changed afterwards.
    g_v3.F = g_v3.V;
    SETMODE(saved);
}

void CHGVIEW(float d, float azimuth, float inclination, float twist, StatusCode& status) {
    const std::int32_t saved = g_v3.mode;
    SETMODE(2);
    V3Matrix x{};
    GETMAT(x);
    V3Matrix view{};
    V3_VIEW_MATRIX(d, azimuth, inclination, twist, view);
    const V3Matrix n = product(view, g_v3.B);
    // Inverted on a copy: a reference matrix that cannot be inverted keeps
    // F, V and M as they were.
    V3Matrix inverse = g_v3.F;
    float det = 0.0f;
    status = 0;
    MTH_SQMAT_INVERT(inverse, 4, det, status);
    if (status == 0) {
        // If V was multiplied on the left by some E since F was set, x is E times F, and x times
        // the inverse of F gives E back. The new view then becomes E times n. With no change in
        // between, E is the identity and V becomes n.
        g_v3.F = product(product(x, inverse), n);
        SETMAT(g_v3.F);
        trace_state("CHGVIEW:", 2);
    }
    SETMODE(saved);
}

void GETVIEWPT(float& azimuth, float& inclination, float& twist) {
    const std::int32_t saved = g_v3.mode;
    SETMODE(2);
    V3Matrix g{};
    GETMAT(g);
    SETMODE(saved);
    // Undoes V3_VIEW_MATRIX: rho is the size of the sine of the inclination. As it is never
    // negative, the inclination comes back between 0 and 180, and -30 is reported as 30 with
    // azimuth and twist each turned by 180.
    const float rho = std::sqrt(g[at(1, 3)] * g[at(1, 3)] + g[at(2, 3)] * g[at(2, 3)]);
    if (rho >= 1e-5f) {
        inclination = MTH_ATAN2D(rho, g[at(3, 3)]);
        twist = MTH_ATAN2D(g[at(1, 3)], g[at(2, 3)]);
        azimuth = MTH_ATAN2D(g[at(3, 1)], -g[at(3, 2)]);
    } else {
        // Looking straight along z, azimuth and twist turn about the same axis and cannot be told
        // apart. The whole turn goes to the azimuth: 20 and 10 at inclination 0 come back as 30
        // and 0.
        inclination = MTH_ATAN2D(0.0f, g[at(3, 3)]);
        twist = 0.0f;
        azimuth = MTH_ATAN2D(g[at(1, 2)], g[at(1, 1)]);
    }
    if (tracing()) {
        char line[96];
        std::snprintf(line, sizeof line, "GETVIEWPT: %15.7g%15.7g%15.7g", static_cast<double>(azimuth),
                      static_cast<double>(inclination), static_cast<double>(twist));
        trace_line(line);
    }
}

// ---- 3-D viewport ---------------------------------------------------------------------

void V3_VIEWPORT(std::int32_t left, std::int32_t right, std::int32_t bottom, std::int32_t top) {
    // The edges are inclusive, so 0 to 639 is stored as a width of 640. The differences are taken
    // in 64 bits because they can exceed the 32-bit range.
    g_v3.viewport = {left, static_cast<std::int32_t>(static_cast<std::int64_t>(right) - left + 1),
                     bottom, static_cast<std::int32_t>(static_cast<std::int64_t>(top) - bottom + 1)};
}

void V3_GET_VIEWPORT(std::int32_t& left, std::int32_t& right, std::int32_t& bottom,
                     std::int32_t& top) {
    const V3Viewport& v = g_v3.viewport;
    left = v.x0;
    right = static_cast<std::int32_t>(static_cast<std::int64_t>(v.x0) + v.width - 1);
    bottom = v.y0;
    top = static_cast<std::int32_t>(static_cast<std::int64_t>(v.y0) + v.height - 1);
}

void V3_PUSH_VIEWPORT() {
    if (g_v3.viewport_depth >= kV3StackDepth) {
        ERR_CONSOLE_LINE("Viewport stack overflow in V3LIB!");
        return;
    }
    // Just the rectangle is stacked. H is not part of it, so a pop does not bring back an earlier
    // H.
    g_v3.viewport_stack[static_cast<std::size_t>(g_v3.viewport_depth++)] = g_v3.viewport;
}

void V3_POP_VIEWPORT() {
    if (g_v3.viewport_depth <= 0) return;
    g_v3.viewport = g_v3.viewport_stack[static_cast<std::size_t>(--g_v3.viewport_depth)];
}

// ---- Transformation and mapping -----------------------------------------------------

void V3_TRANSFORM_POINT(std::span<const float, 3> p, float& x, float& y, float& z, float& w) {
    // The fourth component 1 lets the translations in column 4 take effect. w is handed back
    // undivided so that callers can test its sign first.
    const std::array<float, 4> in = {p[0], p[1], p[2], 1.0f};
    std::array<float, 4> out{};
    MTH_SQMAT_VEC_MUL(in, g_v3.M, 4, out);
    x = out[0];
    y = out[1];
    z = out[2];
    w = out[3];
}

void V3_TO_DEVICE(float x, float y, float, float w, std::int32_t& sx, std::int32_t& sy) {
    // Avoids a division by zero, and keeps a negative w from mirroring the point through the
    // centre.
    if (w < 1e-6f) w = 1e-6f;
    const V3Viewport& v = g_v3.viewport;
    // The products in single precision; the sums in double, then held to the
    // 32-bit range (points near the eye plane map far outside it).
    const float fx = (x / w) * (static_cast<float>(v.width) * 0.5f - 1.0f);
    // For a 640 x 480 viewport at 0, 0 with H = 480, x/w = 1 gives 320 + 319 = 639 and y/w = 1
    // gives 479 - (240 + 239) = 0. Device y grows downwards, hence the subtraction from H - 1.
    const float fy = (y / w) * (static_cast<float>(v.height) * 0.5f - 1.0f);
    sx = hold_pixel(static_cast<double>(v.x0) + v.width / 2 + std::round(static_cast<double>(fx)));
    sy = hold_pixel(static_cast<double>(g_v3.H) - 1.0 -
                    (static_cast<double>(v.y0) + v.height / 2 + std::round(static_cast<double>(fy))));
}

void V3_PROJECT_POINT(std::span<const float, 3> p, std::int32_t& sx, std::int32_t& sy) {
    float x, y, z, w;
    V3_TRANSFORM_POINT(p, x, y, z, w);
    V3_TO_DEVICE(x, y, z, w, sx, sy);
}

// ---- Drawing ------------------------------------------------------------------------------

void V3_POINT(std::span<const float, 3> p) {
    float x, y, z, w;
    V3_TRANSFORM_POINT(p, x, y, z, w);
    // A point at or behind the eye is not drawn, nor is one whose w is NaN.
    if (!(w > 0.0f)) return;
    std::int32_t sx, sy;
    V3_TO_DEVICE(x, y, z, w, sx, sy);
    V_POINT(sx, sy);
}

void V3_LINE(std::span<const float, 3> p1, std::span<const float, 3> p2) {
    float x1, y1, z1, w1, x2, y2, z2, w2;
    V3_TRANSFORM_POINT(p1, x1, y1, z1, w1);
    V3_TRANSFORM_POINT(p2, x2, y2, z2, w2);
    // The line is not clipped at the eye: if either end is at or behind it, the whole line is left
    // out.
    if (!(w1 > 0.0f && w2 > 0.0f)) return;
    std::int32_t sx1, sy1, sx2, sy2;
    V3_TO_DEVICE(x1, y1, z1, w1, sx1, sy1);
    V3_TO_DEVICE(x2, y2, z2, w2, sx2, sy2);
    V_LINE(sx1, sy1, sx2, sy2);
}

void V3_POLYLINE(std::span<const float> list, std::int32_t n) {
    const std::size_t count = points_of(list, n);
    auto& run = g_v3.run;
    std::int32_t pairs = 0;
    auto draw = [&] { V_POLYLINE(std::span<const std::int16_t>(run.data(), 2 * static_cast<std::size_t>(pairs)), pairs); };
    for (std::size_t k = 0; k < count; ++k) {
        float x, y, z, w;
        V3_TRANSFORM_POINT(point_at(list, k), x, y, z, w);
        if (w > 0.0f) {
            std::int32_t sx, sy;
            V3_TO_DEVICE(x, y, z, w, sx, sy);
            run[2 * static_cast<std::size_t>(pairs)] = hold16(sx);
            run[2 * static_cast<std::size_t>(pairs) + 1] = hold16(sy);
            ++pairs;
            // A full buffer is drawn and its last point carried over as the first of the next run,
            // so the line has no gap there.
            if (pairs == kV3PolylineRun) {
                draw();
                // The next run starts where this one ended.
                run[0] = run[2 * (kV3PolylineRun - 1)];
                run[1] = run[2 * (kV3PolylineRun - 1) + 1];
                pairs = 1;
            }
        } else {
            // A point at or behind the eye breaks the line. For visible, visible, hidden, visible,
            // one segment is drawn and the last point, alone in its run, is dropped.
            if (pairs >= 2) draw();
            pairs = 0;
        }
    }
    if (pairs >= 2) draw();
}

void V3_FILL_POLYGON(std::span<const float> list, std::int32_t n) {
    // Points beyond the buffer's size are ignored. Unlike a polyline, the outline is not split
    // into runs, as the fill needs its corners in one call.
    const std::size_t count = std::min<std::size_t>(points_of(list, n), kV3PolygonPoints);
    if (count == 0) return;
    auto& buffer = g_v3.polygon;
    for (std::size_t k = 0; k < count; ++k) {
        std::int32_t sx, sy;
        // Corners at or behind the eye are kept, so the corner count stays the same; the floor on
        // w in V3_TO_DEVICE still gives them a position.
        V3_PROJECT_POINT(point_at(list, k), sx, sy);
        buffer[2 * k] = hold16(sx);
        buffer[2 * k + 1] = hold16(sy);
    }
    V_FILL_POLYGON(std::span<const std::int16_t>(buffer.data(), 2 * count),
                   static_cast<std::int32_t>(count));
}

void V3_TEXT(float x, float y, float z, TextIn text, std::int32_t hjust, std::int32_t vjust) {
    const std::array<float, 3> p = {x, y, z};
    std::int32_t sx, sy;
    // Just the anchor point goes through the matrices; the text is then placed around that pixel
    // by hjust and vjust.
    V3_PROJECT_POINT(p, sx, sy);
    V_TEXT_TRANSPARENT(sx, sy, text, hjust, vjust);
}

}  // namespace drav
