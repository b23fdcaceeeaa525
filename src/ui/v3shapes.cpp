/*
 * Turns circles, arcs, rectangles, triangles and arrows into lists of 3-D points and hands them to
 * the polyline, polygon and text routines of v3lib. Round shapes take their in-plane axes from
 * CircleFrame, flat ones their half sides from side_vectors. Shapes that face the viewer read the
 * matrix of the present mode through viewer(), so SETMODE decides which way they turn. Circles and
 * arcs share one buffer in V3State, so a list must be drawn before the next one is computed.
 */
#include "ui/v3shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "support/mth.h"
#include "support/str.h"
#include "ui/v3lib.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

using Vec3 = std::array<float, 3>;

Vec3 to_vec(std::span<const float, 3> p) { return {p[0], p[1], p[2]}; }
Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 scaled(const Vec3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float dot(const Vec3& a, const Vec3& b) { return MTH_VEC_DOT(a, b, 3); }
float length(const Vec3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
Vec3 cross(const Vec3& a, const Vec3& b) {
    Vec3 c{};
    MTH_VEC_CROSS(a, b, c);
    return c;
}

// The axes of a circle in the plane normal to `normal`.
struct CircleFrame {
    // Stays false for a normal of zero length; callers test it before using the axes.
    bool valid = false;
    float nz = 1.0f;
    float s = 0.0f;
    float a = 1.0f;
    float b = 0.0f;
    // e1 x e2 is the unit normal, so angles grow anticlockwise seen from the tip of the normal.
    Vec3 e1() const { return {a, b, 0.0f}; }
    Vec3 e2() const { return {-b * nz, a * nz, s}; }
    // The angle of direction w in the plane (0 along e1, 90 along e2); 0 when
    // w has no part in the plane.
    float angle_of(const Vec3& w) const {
        const float along1 = w[0] * a + w[1] * b;
        const float along2 = (w[1] * a - w[0] * b) * nz + w[2] * s;
        return MTH_ATAN2D(along2, along1);
    }
    Vec3 point(const Vec3& c, float r, float theta) const {
        const float rc = r * MTH_COSD(theta);
        const float rs = r * MTH_SIND(theta);
        return add(add(c, scaled(e1(), rc)), scaled(e2(), rs));
    }
};

// keep_nz: a normal near the z axis keeps the sign of its z (arcs about a
// normal along -z then run the other way round).
CircleFrame circle_frame(std::span<const float, 3> normal, bool keep_nz) {
    CircleFrame f;
    const Vec3 n = to_vec(normal);
    const float L = length(n);
    // The negated test refuses a NaN length as well as zero.
    if (!(L > 0.0f)) return f;
    f.valid = true;
    f.nz = n[2] / L;
    // Dividing by s needs a normal clearly off the z axis; at nz = 0.999, s is still about 0.045.
    if (std::fabs(f.nz) < 0.999f) {
        f.s = std::sqrt(1.0f - f.nz * f.nz);
        f.a = -n[1] / (L * f.s);
        f.b = n[0] / (L * f.s);
    } else {
        if (!keep_nz) f.nz = 1.0f;
        f.s = 0.0f;
        f.a = 1.0f;
        f.b = 0.0f;
    }
    return f;
}

// k counts points, not floats. Nothing is checked here, so the caller must have room for 3 k + 3
// floats.
void store(std::span<float> list, std::size_t k, const Vec3& p) {
    list[3 * k] = p[0];
    list[3 * k + 1] = p[1];
    list[3 * k + 2] = p[2];
}

// The first count points (as many as the list holds) set to 0.
void zero_points(std::span<float> list, std::int32_t count) {
    if (count <= 0) return;
    const std::size_t n = std::min(static_cast<std::size_t>(count), list.size() / 3);
    std::fill(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(3 * n), 0.0f);
}

// Clamped again because segments is an open field of V3State; the result, at most 61, is what the
// circle buffer holds.
std::int32_t circle_count() { return std::clamp(v3_state().segments, kV3MinSegments, kV3MaxSegments) + 1; }

// The matrix of the present mode and its third row, the viewer direction.
struct Viewer {
    V3Matrix G{};
    Vec3 g{};
    float length = 0.0f;
};
Viewer viewer() {
    Viewer v;
    // In a mode other than 0, 1 or 2 GETMAT leaves G zero, so length is 0 and callers that test it
    // draw nothing.
    GETMAT(v.G);
    v.g = {v.G[2], v.G[6], v.G[10]};
    v.length = drav::length(v.g);
    return v;
}

// The rectangle and triangle share their frame: S across, T along.
bool side_vectors(std::span<const float, 3> a, std::span<const float, 3> b, float width,
                  float length_, Vec3& S, Vec3& T) {
    Vec3 u{}, v{}, w{};
    StatusCode status = 0;
    MTH_ORTHONORMAL_FRAME(a, b, u, v, w, status);
    if (status != 0) return false;
    // v is normal to a and b, w is the part of b normal to a, so b need not be perpendicular to a.
    // S and T are half sides, added to and taken from the centre.
    S = scaled(v, width / 2.0f);
    T = scaled(w, length_ / 2.0f);
    return true;
}

// Shaft and head of an arrow from a to b of width w whose face has normal n;
// c1 and c2 are the centres of shaft and head.
void arrow_body(const Vec3& a, const Vec3& b, const Vec3& d, float L, const Vec3& n, float w,
                Vec3& c1, Vec3& c2) {
    // The shaft covers L - 3 w from a, so its centre lies 1.5 w before the middle. With L = 10 and
    // w = 1 it is centred at 3.5 and runs from 0 to 7; the head, centred at 8.5, runs from 7 to 10
    // with its tip on b.
    c1 = sub(scaled(add(a, b), 0.5f), scaled(d, 1.5f * w / L));
    V3_RECT_DRAW(c1, n, d, w, L - 3.0f * w, 1);
    c2 = add(c1, scaled(d, 0.5f));
    V3_TRIANGLE_DRAW(c2, n, d, 2.0f * w, 3.0f * w, 1);
}

}  // namespace

void V3_SET_SEGMENTS(std::int32_t n) { v3_state().segments = std::clamp(n, kV3MinSegments, kV3MaxSegments); }

void V3_CIRCLE_POINTS(std::span<const float, 3> c, std::span<const float, 3> normal, float r,
                      std::span<float> list, std::int32_t count) {
    // keep_nz can be false because the sense of turning does not show in a closed circle.
    const CircleFrame f = circle_frame(normal, false);
    if (!f.valid || count < 3) {
        zero_points(list, count);
        return;
    }
    const std::size_t n = std::min(static_cast<std::size_t>(count), list.size() / 3);
    // The step comes from count, not n, so a short list gets the first part of the circle at the
    // same spacing. 61 points give 6 degrees.
    const float step = 360.0f / static_cast<float>(count - 1);
    const Vec3 centre = to_vec(c);
    for (std::size_t i = 0; i < n; ++i) store(list, i, f.point(centre, r, static_cast<float>(i) * step));
}

void V3_ARC_POINTS(std::span<const float, 3> c, std::span<const float, 3> normal,
                   std::span<const float, 3> ref, float start, float end, float r,
                   std::span<float> list, std::int32_t count, std::int32_t& produced) {
    // Cut to the room in the list first, so the number of steps below follows the reduced count.
    count = static_cast<std::int32_t>(std::min<std::size_t>(count < 0 ? 0 : static_cast<std::size_t>(count),
                                                            list.size() / 3));
    const CircleFrame f = circle_frame(normal, true);
    if (!f.valid || count < 3) {
        zero_points(list, count);
        produced = 0;
        return;
    }
    Vec3 u{}, v{}, w{};
    StatusCode status = 0;
    MTH_ORTHONORMAL_FRAME(normal, ref, u, v, w, status);
    const float theta0 = f.angle_of(w) + start;
    // An end below the start goes on through 360: from 270 to 90 spans 180 degrees. Equal angles
    // give a full circle, not an empty arc.
    float span = MTH_MODULO(end - start, 360.0f);
    if (span < 0.0f) span += 360.0f;
    if (std::fabs(span) <= 1e-5f) span = 360.0f;
    // With count = 61, 90 degrees gives 15.249, cut to 15 steps, and a full turn 60.999, cut to
    // 60. A span of 5 degrees gives no step and no points.
    const float steps = std::trunc((span / 360.0f) * static_cast<float>(count) - 1.0f + 0.999f);
    const std::int32_t k = std::min(count - 1, static_cast<std::int32_t>(std::max(steps, 0.0f)));
    produced = k;
    if (k < 1) return;
    // Dividing the span by k puts the last point on the end angle whatever the truncation dropped.
    const float step = span / static_cast<float>(k);
    const Vec3 centre = to_vec(c);
    for (std::int32_t i = 0; i <= k; ++i)
        store(list, static_cast<std::size_t>(i), f.point(centre, r, theta0 + static_cast<float>(i) * step));
    produced = k + 1;
}

void V3_CIRCLE(std::span<const float, 3> c, std::span<const float, 3> normal, float r) {
    auto& buffer = v3_state().circle;
    const std::int32_t n = circle_count();
    V3_CIRCLE_POINTS(c, normal, r, buffer, n);
    V3_POLYLINE(buffer, n);
}

void V3_ARC(std::span<const float, 3> c, std::span<const float, 3> normal,
            std::span<const float, 3> ref, float start, float end, float r) {
    auto& buffer = v3_state().circle;
    std::int32_t produced = 0;
    V3_ARC_POINTS(c, normal, ref, start, end, r, buffer, circle_count(), produced);
    V3_POLYLINE(buffer, produced);
}

void V3_ARC_3P(std::span<const float, 3> c, std::span<const float, 3> p1,
               std::span<const float, 3> p2, float r) {
    const Vec3 centre = to_vec(c);
    const Vec3 ref = sub(to_vec(p1), centre);
    Vec3 u1 = ref;
    Vec3 u2 = sub(to_vec(p2), centre);
    MTH_VEC_NORMALIZE(u1, 3, 1, 1.0f);
    MTH_VEC_NORMALIZE(u2, 3, 1, 1.0f);
    // The order u1 x u2 makes positive angles run from p1 to p2, and the arctangent lies in 0 to
    // 180, which picks the shorter way. For p1 along +x and p2 along -y the normal is -z; arcs
    // keep that sign, so the arc reaches -y and not +y. A zero cross product yields no points.
    const Vec3 nrm = cross(u1, u2);
    const float span = MTH_ATAN2D(length(nrm), dot(u1, u2));
    auto& buffer = v3_state().circle;
    std::int32_t produced = 0;
    V3_ARC_POINTS(c, nrm, ref, 0.0f, span, r, buffer, circle_count(), produced);
    V3_POLYLINE(buffer, produced);
}

void V3_RECT_DRAW(std::span<const float, 3> c, std::span<const float, 3> a,
                  std::span<const float, 3> b, float width, float length_, std::int32_t fill) {
    Vec3 S{}, T{};
    if (!side_vectors(a, b, width, length_, S, T)) return;
    const Vec3 centre = to_vec(c);
    std::array<float, 15> corners{};
    // The corners follow the edge in order, since neighbours are joined; an outline needs the
    // first corner again to close.
    store(corners, 0, sub(add(centre, T), S));
    store(corners, 1, add(add(centre, T), S));
    store(corners, 2, add(sub(centre, T), S));
    store(corners, 3, sub(sub(centre, T), S));
    if (fill != 0) {
        V3_FILL_POLYGON(corners, 4);
    } else {
        store(corners, 4, sub(add(centre, T), S));
        V3_POLYLINE(corners, 5);
    }
}

void V3_RECT(std::span<const float, 3> c, std::span<const float, 3> a, std::span<const float, 3> b,
             float width, float length_) {
    V3_RECT_DRAW(c, a, b, width, length_, 0);
}

void V3_RECT_FILL(std::span<const float, 3> c, std::span<const float, 3> a,
                  std::span<const float, 3> b, float width, float length_) {
    V3_RECT_DRAW(c, a, b, width, length_, 1);
}

void V3_TRIANGLE_DRAW(std::span<const float, 3> c, std::span<const float, 3> a,
                      std::span<const float, 3> b, float width, float length_, std::int32_t fill) {
    Vec3 S{}, T{};
    if (!side_vectors(a, b, width, length_, S, T)) return;
    const Vec3 centre = to_vec(c);
    std::array<float, 12> corners{};
    // c is the middle of the height, not the centroid: tip and base lie length_ / 2 either side of
    // it.
    store(corners, 0, add(centre, T));
    store(corners, 1, add(sub(centre, T), S));
    store(corners, 2, sub(sub(centre, T), S));
    if (fill != 0) {
        V3_FILL_POLYGON(corners, 3);
    } else {
        store(corners, 3, add(centre, T));
        V3_POLYLINE(corners, 4);
    }
}

void V3_TRIANGLE(std::span<const float, 3> c, std::span<const float, 3> a,
                 std::span<const float, 3> b, float width, float length_) {
    V3_TRIANGLE_DRAW(c, a, b, width, length_, 0);
}

void V3_TRIANGLE_FILL(std::span<const float, 3> c, std::span<const float, 3> a,
                      std::span<const float, 3> b, float width, float length_) {
    V3_TRIANGLE_DRAW(c, a, b, width, length_, 1);
}

void V3_ARROW(std::span<const float, 3> a, std::span<const float, 3> b, float w) {
    const Viewer view = viewer();
    if (!(view.length > 1e-10f)) return;
    const Vec3 pa = to_vec(a), pb = to_vec(b);
    const Vec3 d = sub(pb, pa);
    const float L = length(d);
    // arrow_body divides by L, so an arrow of almost no length is dropped here.
    if (!(L > 1e-10f)) return;
    // The face towards the viewer; seen end-on, the face holds the second
    // column's direction instead.
    Vec3 n{};
    // 0.9 is the cosine of about 26 degrees. The double cross product is the part of g normal to d
    // and shrinks to nothing as d lines up with g, hence the other choice near that direction.
    if (std::fabs(dot(view.g, d)) > 0.9f * L * view.length)
        n = cross(d, Vec3{view.G[4], view.G[5], view.G[6]});
    else
        n = cross(cross(d, view.g), d);
    Vec3 c1{}, c2{};
    arrow_body(pa, pb, d, L, n, w, c1, c2);
}

void V3_LABELLED_ARROW(std::span<const float, 3> a, std::span<const float, 3> b, float w,
                       TextIn text) {
    const Viewer view = viewer();
    if (!(view.length > 1e-10f)) return;
    const Vec3 pa = to_vec(a), pb = to_vec(b);
    const Vec3 d = sub(pb, pa);
    const float L = length(d);
    if (!(L > 1e-10f)) return;
    Vec3 u{}, v{}, n{};
    StatusCode status = 0;
    // n is the part of the viewer direction normal to the arrow. Unlike V3_ARROW there is no
    // end-on substitute: if the frame fails, neither arrow nor text is drawn.
    MTH_ORTHONORMAL_FRAME(d, view.g, u, v, n, status);
    if (status != 0) return;
    Vec3 c1{}, c2{};
    arrow_body(pa, pb, d, L, n, w, c1, c2);
    std::int32_t sx1, sy1, sx2, sy2;
    V3_PROJECT_POINT(c1, sx1, sy1);
    V3_PROJECT_POINT(c2, sx2, sy2);
    if (STR_LEN_NONBLANK(text) == 0) return;
    // Device coordinates can span the whole 32-bit range, so the differences are taken in 64 bits.
    const long long dx = std::llabs(static_cast<long long>(sx2) - sx1);
    const long long dy = std::llabs(static_cast<long long>(sy2) - sy1);
    // A value of 1 needs the arrow to run clearly left or up on the screen, where rows grow
    // downwards. 30 pixels left and 100 up gives hjust -1, as 100 is not below 90, and vjust 1.
    const std::int32_t hjust = (dy < 3 * dx && sx2 < sx1) ? 1 : -1;
    const std::int32_t vjust = (dx < 3 * dy && sy2 < sy1) ? 1 : -1;
    // c2 lies 1.5 w before the tip, so 4 w further on is 2.5 w past it.
    const Vec3 at = add(c2, scaled(d, 4.0f * w / L));
    V3_TEXT(at[0], at[1], at[2], text, hjust, vjust);
}

void V3_ROTATION_ARROW(std::span<const float, 3> c, std::span<const float, 3> axis, float r) {
    const Viewer view = viewer();
    const CircleFrame f = circle_frame(axis, false);
    if (!f.valid) return;
    Vec3 u{}, v{}, w{};
    StatusCode status = 0;
    MTH_ORTHONORMAL_FRAME(axis, view.g, u, v, w, status);
    if (status != 0) return;
    // Centred on the point of the circle nearest the viewer.
    const float phi = f.angle_of(w);
    // 27 steps of 10 degrees run from phi - 135 to phi + 135, leaving 90 degrees open opposite
    // phi.
    auto& points = v3_state().arrow;
    const Vec3 centre = to_vec(c);
    for (int i = 0; i < kV3RotationArrowPoints; ++i)
        store(points, static_cast<std::size_t>(i),
              f.point(centre, r, phi - 135.0f + 10.0f * static_cast<float>(i)));
    V3_POLYLINE(points, kV3RotationArrowPoints);

    const std::size_t last = kV3RotationArrowPoints - 1;
    const Vec3 tip = {points[3 * last], points[3 * last + 1], points[3 * last + 2]};
    const Vec3 before = {points[3 * last - 3], points[3 * last - 2], points[3 * last - 1]};
    const Vec3 e = sub(tip, before);
    const float l = length(e);
    Vec3 k{};
    MTH_ORTHONORMAL_FRAME(e, view.g, u, v, k, status);
    // The head is centred on the last arc point and scaled by the last chord, about 0.17 r, so its
    // apex lies 1.5 chords beyond the arc.
    if (status == 0) V3_TRIANGLE_DRAW(tip, k, e, 2.0f * l, 3.0f * l, 1);
}

void V3_SPHERE_OUTLINE(std::span<const float, 3> c, float r, std::int32_t colour,
                       std::int32_t width, std::int32_t style) {
    const Viewer view = viewer();
    if (!(view.length > 0.0f)) return;
    auto& buffer = v3_state().circle;
    const std::int32_t n = circle_count();
    V3_CIRCLE_POINTS(c, view.g, r, buffer, n);
    V3_POLYLINE(buffer, n);

    const Vec3 up = {0.0f, 0.0f, 1.0f};
    std::int32_t produced = 0;
    V3_ARC_POINTS(c, up, view.g, -90.0f, 90.0f, r, buffer, n, produced);
    V3_POLYLINE(buffer, produced);

    // The front half is already drawn, so the pen change touches only the back half. V_POP also
    // reselects the saved viewport and pumps messages.
    V_PUSH();
    if (width > 0) V_SET_LINE_STYLE(style, width);
    V_SET_COLOR(colour);
    V3_ARC_POINTS(c, up, view.g, 90.0f, 270.0f, r, buffer, n, produced);
    V3_POLYLINE(buffer, produced);
    V_POP();
}

}  // namespace drav
