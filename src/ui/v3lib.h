// The 3-D viewing library: projection and viewing matrices with their
// stacks, orthographic and perspective projections, viewing matrices from a
// viewpoint (distance and three angles), the 3-D viewport, and points,
// lines, polylines, filled polygons and text drawn through the 2-D
// primitives into the current viewport.
//
// Matrices are 16 floats stored by columns: element (i, j), i, j = 1..4, at
// position 4 (j - 1) + i (1-based), as in the numerical library.  A point
// (x, y, z) is the column (x, y, z, 1); A B is MTH_SQMAT_MUL(A, B), so B acts
// first.  Angles are in degrees.  Point arguments are three floats, a point
// list of n points 3 n consecutive floats (only the points the list holds
// are used).
//
// Device mapping of a transformed point (x', y', z', w'): with w = w', or
// 1e-6 when w' < 1e-6,
//   sx = x0 + width/2 + round((x'/w) (width/2 - 1))
//   sy = H - 1 - (y0 + height/2 + round((y'/w) (height/2 - 1)))
// (integer halves; round halves away from zero; results held to the 32-bit
// range): pixels of the current viewport, y'/w = 1 the top row of the 3-D
// viewport.
//
// At debug level 5 and more the matrix and view operations trace to the
// console.  Nothing allocates: the work buffers live in V3State.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "support/text.h"

namespace drav {

using V3Matrix = std::array<float, 16>;

constexpr int kV3StackDepth = 12;
constexpr int kV3PolylineRun = 256;  // device pairs per V_POLYLINE call
constexpr int kV3PolygonPoints = 360;
constexpr int kV3MaxSegments = 60;
constexpr int kV3MinSegments = 4;
constexpr int kV3RotationArrowPoints = 28;
constexpr int kV3TraceLevel = 5;

struct V3Viewport {
    std::int32_t x0 = 0;
    std::int32_t width = 0;
    std::int32_t y0 = 0;  // bottom offset, counted upwards from the bottom row
    std::int32_t height = 0;
};

struct V3State {
    V3Matrix P = identity();  // projection
    V3Matrix V = identity();  // viewing
    V3Matrix M = identity();  // combined: P V after every change of P or V
    // 0 combined, 1 projection, 2 viewing; other values make the matrix
    // operations do nothing.
    std::int32_t mode = 0;
    std::array<V3Matrix, kV3StackDepth> projection_stack{};
    std::int32_t projection_depth = 0;
    std::array<V3Matrix, kV3StackDepth> viewing_stack{};
    std::int32_t viewing_depth = 0;
    V3Matrix B = identity();  // V before the last SETVIEW
    V3Matrix F = identity();  // V as the last SETVIEW or CHGVIEW left it
    V3Viewport viewport;      // the 3-D viewport in pixels of the current viewport
    std::int32_t H = 0;       // height of the viewport, to turn rows upside down
    std::array<V3Viewport, kV3StackDepth> viewport_stack{};
    std::int32_t viewport_depth = 0;
    std::int32_t segments = kV3MaxSegments;  // of a full circle, 4..60

    // Work buffers.
    std::array<std::int16_t, 2 * kV3PolylineRun> run{};
    std::array<std::int16_t, 2 * kV3PolygonPoints> polygon{};
    std::array<float, 3 * (kV3MaxSegments + 1)> circle{};
    std::array<float, 3 * kV3RotationArrowPoints> arrow{};

    static constexpr V3Matrix identity() {
        return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    }
};

V3State& v3_state();
// Back to the start state (tests).
void v3_reset();

// ---- Matrix state -------------------------------------------------------------------

// mode := the argument, whatever its value.
void SETMODE(std::int32_t mode);
std::int32_t V3_GET_MODE();
// Mode 1: P := A; mode 2: V := A; then M := P V.  Mode 0: M := A.
void SETMAT(std::span<const float, 16> a);
// A := P, V or M for mode 1, 2 or 0; other modes leave A as it was.
void GETMAT(std::span<float, 16> a);
// Mode 1 or 2: save P or V on its stack; with 12 saved the console line
// "PMATRIX stack overflow in V3LIB!" or "VMATRIX stack overflow in V3LIB!"
// and nothing saved.
void PUSHMAT();
// Mode 1 or 2 with a saved matrix: P or V := the top one, M := P V.
void POPMAT();
// Mode 1 or 2: C := A C (flag != 0) or C A (flag = 0) for C = P or V, then
// M := P V.  Mode 0: the same on M.
void MULMAT(std::span<const float, 16> a, std::int32_t flag);
// MULMAT of the translation by (x, y, z).
void V3_TRANSLATE(float x, float y, float z, std::int32_t flag);
// Rotation by angle (rounded to 0.1 degree) about axis: flag = 0 acts before
// the present matrix; flag != 0 turns the linear part after it and keeps its
// translation.  A zero axis turns nothing.
void V3_ROTATE(float angle, std::span<const float, 3> axis, std::int32_t flag);

// ---- Projections and views --------------------------------------------------------

// Orthographic projection (nothing when n = f, l = r or b = t); the 3-D
// viewport becomes the whole current viewport and M := P V.
void ORTHO(float l, float r, float b, float t, float n, float f);
// Perspective projection, fov the full vertical angle (nothing unless
// 0 < fov/2 <= 90, n != f, aspect > 0 and f != 0); viewport and M as ORTHO.
void PERSP(float fov, float aspect, float n, float f);
// V := view matrix B, with B := V first; F := V.
void SETVIEW(float d, float azimuth, float inclination, float twist);
// Change the viewpoint, keeping what was done to V since the last view was
// set: V := X F^-1 N with X the present V and N the view matrix times B;
// F := V.  status: that of the inversion of F; when F cannot be inverted, V,
// M and F stay as they were.
void CHGVIEW(float d, float azimuth, float inclination, float twist, StatusCode& status);
// The angles of the present viewing matrix.
void GETVIEWPT(float& azimuth, float& inclination, float& twist);
// The viewing matrix of a viewpoint: the axes turned by the azimuth about z,
// the inclination about the new x and the twist about the new z (each
// rounded to 0.1 degree), the scene moved d along -z.
void V3_VIEW_MATRIX(float d, float azimuth, float inclination, float twist,
                    std::span<float, 16> a);

// ---- 3-D viewport ---------------------------------------------------------------------

void V3_VIEWPORT(std::int32_t left, std::int32_t right, std::int32_t bottom, std::int32_t top);
void V3_GET_VIEWPORT(std::int32_t& left, std::int32_t& right, std::int32_t& bottom,
                     std::int32_t& top);
// Save the 3-D viewport; with 12 saved the console line "Viewport stack
// overflow in V3LIB!" and nothing saved.
void V3_PUSH_VIEWPORT();
// Restore the one saved last; nothing when none is saved.
void V3_POP_VIEWPORT();

// ---- Transformation and mapping -----------------------------------------------------

// (x', y', z', w') := M (x, y, z, 1).
void V3_TRANSFORM_POINT(std::span<const float, 3> p, float& x, float& y, float& z, float& w);
// Device mapping (z' is not used).
void V3_TO_DEVICE(float x, float y, float z, float w, std::int32_t& sx, std::int32_t& sy);
// Transform and map, with no test of w'.
void V3_PROJECT_POINT(std::span<const float, 3> p, std::int32_t& sx, std::int32_t& sy);

// ---- Drawing (current colour, line style and mode of the 2-D layer) ------------------

// V_POINT at the mapped point when w' > 0.
void V3_POINT(std::span<const float, 3> p);
// V_LINE between the mapped points when both w' > 0.
void V3_LINE(std::span<const float, 3> p1, std::span<const float, 3> p2);
// Polyline through n points, broken at points with w' <= 0; drawn in runs of
// at most 256 pairs that share their end points.
void V3_POLYLINE(std::span<const float> list, std::int32_t n);
// Filled polygon through the first min(n, 360) points, none dropped.
void V3_FILL_POLYGON(std::span<const float> list, std::int32_t n);
// V_TEXT_TRANSPARENT at the mapped point with the given justification.
void V3_TEXT(float x, float y, float z, TextIn text, std::int32_t hjust, std::int32_t vjust);

}  // namespace drav
