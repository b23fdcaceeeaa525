// Shapes of the 3-D viewing library: points of circles and arcs in any
// plane, circles, arcs, arcs through three points, rectangles and isosceles
// triangles (outlined or filled), flat arrows turned towards the viewer,
// labelled arrows, rotation arrows round an axis and sphere outlines.  All
// are drawn with V3_POLYLINE, V3_FILL_POLYGON and V3_TEXT (ui/v3lib.h) in the
// current colour, line width and style.
//
// Points are three floats, point lists 3 n floats; angles in degrees.
// Circles and arcs lie in the plane through c normal to `normal`, with the
// axes e1 = (a, b, 0) (parallel to the xy plane) and e2 = (-b nz, a nz, s),
// where nz is the normal's z over its length L, s = sqrt(1 - nz^2),
// a = -normal_y / (L s) and b = normal_x / (L s); a normal within 0.999 of
// the z axis gives a = 1, b = 0, s = 0.
//
// The viewer direction g is the third row of the matrix GETMAT gives in the
// present mode (for the viewing matrix: the direction towards the viewer).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "support/text.h"

namespace drav {

// segments := n held to 4..60 (V3State::segments; circles and arcs are drawn
// with segments + 1 points).
void V3_SET_SEGMENTS(std::int32_t n);

// count points of the circle of radius r: point i at the angle
// i 360 / (count - 1) from e1 towards e2, the last equal to the first.  A
// normal of length 0 or count < 3: the first count points are set to 0.
// Only the points the list holds are written.
void V3_CIRCLE_POINTS(std::span<const float, 3> c, std::span<const float, 3> normal, float r,
                      std::span<float> list, std::int32_t count);
// Points of an arc from `start` to `end` degrees, counted from the direction
// of ref (its part perpendicular to the normal), in steps of at most
// 360 / (count - 1) degrees: produced = k + 1 points for k steps, or 0 when
// the span makes no whole step.  A normal of length 0 or count < 3: the
// first count points are set to 0 and produced is 0.  count is held to the
// points the list holds.
void V3_ARC_POINTS(std::span<const float, 3> c, std::span<const float, 3> normal,
                   std::span<const float, 3> ref, float start, float end, float r,
                   std::span<float> list, std::int32_t count, std::int32_t& produced);
// The circle and the arc with segments + 1 points, as polylines.
void V3_CIRCLE(std::span<const float, 3> c, std::span<const float, 3> normal, float r);
void V3_ARC(std::span<const float, 3> c, std::span<const float, 3> normal,
            std::span<const float, 3> ref, float start, float end, float r);
// The shorter arc of radius r round c from the direction of p1 to that of p2.
void V3_ARC_3P(std::span<const float, 3> c, std::span<const float, 3> p1,
               std::span<const float, 3> p2, float r);

// Rectangle round c with normal a, its length along b: outlined (fill 0) or
// filled.  Nothing when a or b is zero.
void V3_RECT_DRAW(std::span<const float, 3> c, std::span<const float, 3> a,
                  std::span<const float, 3> b, float width, float length, std::int32_t fill);
void V3_RECT(std::span<const float, 3> c, std::span<const float, 3> a, std::span<const float, 3> b,
             float width, float length);
void V3_RECT_FILL(std::span<const float, 3> c, std::span<const float, 3> a,
                  std::span<const float, 3> b, float width, float length);
// Isosceles triangle round c: tip c + (length/2) along b, base of `width`.
void V3_TRIANGLE_DRAW(std::span<const float, 3> c, std::span<const float, 3> a,
                      std::span<const float, 3> b, float width, float length, std::int32_t fill);
void V3_TRIANGLE(std::span<const float, 3> c, std::span<const float, 3> a,
                 std::span<const float, 3> b, float width, float length);
void V3_TRIANGLE_FILL(std::span<const float, 3> c, std::span<const float, 3> a,
                      std::span<const float, 3> b, float width, float length);

// Flat arrow from a to b facing the viewer: a filled shaft of width w up to
// 3 w short of b and a filled head 2 w wide and 3 w long.
void V3_ARROW(std::span<const float, 3> a, std::span<const float, 3> b, float w);
// The same, with text (when not blank) placed 2.5 w beyond the tip.
void V3_LABELLED_ARROW(std::span<const float, 3> a, std::span<const float, 3> b, float w,
                       TextIn text);
// A 270 degree arc of 28 points round the axis through c, with an arrowhead;
// the gap lies on the side away from the viewer.
void V3_ROTATION_ARROW(std::span<const float, 3> c, std::span<const float, 3> axis, float r);
// The outline of a sphere as the viewer sees it and its equator (the circle
// round c in the plane z = c_z): the front half in the present pen, the back
// half in colour (and, when width > 0, in that line style and width).
void V3_SPHERE_OUTLINE(std::span<const float, 3> c, float r, std::int32_t colour,
                       std::int32_t width, std::int32_t style);

}  // namespace drav
