// The 3-D viewing library: matrix state and stacks, projections and views,
// the device mapping, drawing and the traces.
#include "ui/v3lib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/mth.h"
#include "v3_fixture.h"

namespace drav {
namespace {

using testing::ConsoleCapture;
using testing_support::near_matrix;
using testing_support::V3Test;

// Checks the matrix state, projections, device mapping, drawing and trace output of the 3-D
// library. The library works on one shared state, so a test sets a mode and matrices, calls an
// operation and reads the result back through GETMAT, v3_state() or the captured console. Expected
// matrices come from the small helpers here, which treat a matrix as 16 floats stored column by
// column: row i and column j count from 1, so (1,4) is element 12. Drawing is mostly checked by
// taking a snapshot, clearing the window, drawing the same thing with 2-D calls on mapped points
// and comparing pixels.
constexpr std::size_t at(int i, int j) { return static_cast<std::size_t>(4 * (j - 1) + (i - 1)); }

// Points are columns, so the product a x b applies b first and then a. The expected M in the tests
// is mul(P, V) for that reason: viewing, then projection.
V3Matrix mul(const V3Matrix& a, const V3Matrix& b) {
    V3Matrix c{};
    MTH_SQMAT_MUL(a, b, 4, c);
    return c;
}
// The offsets go into column 4, elements 12 to 14, where they are added to a point with w = 1.
V3Matrix translation(float x, float y, float z) {
    V3Matrix t = V3State::identity();
    t[at(1, 4)] = x;
    t[at(2, 4)] = y;
    t[at(3, 4)] = z;
    return t;
}
V3Matrix rotation(std::array<float, 3> axis, float angle) {
    std::array<float, 9> r3{};
    StatusCode s = 0;
    MTH_ROTATION_MATRIX(axis, angle, r3, s);
    V3Matrix r = V3State::identity();
    // The 3 x 3 result is also stored by columns, but with a stride of 3, so it cannot be copied
    // as one block: (1,2) moves from index 3 to index 4. Row 4 and column 4 stay those of the
    // identity.
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) r[at(i, j)] = r3[static_cast<std::size_t>(3 * (j - 1) + i - 1)];
    return r;
}
// A matrix whose every element tells k apart.
V3Matrix marked(float k) {
    V3Matrix m{};
    // marked(2) runs from 2.00 to 2.15, so matrices with different whole k share no element, and a
    // mixed-up or transposed copy fails an exact comparison.
    for (std::size_t e = 0; e < 16; ++e) m[e] = k + 0.01f * static_cast<float>(e);
    return m;
}
V3Matrix view(float d, float az, float inc, float twist) {
    V3Matrix m{};
    V3_VIEW_MATRIX(d, az, inc, twist, m);
    return m;
}

// Splits at CR LF and drops one leading CR from a piece, so "\rA\r\n\r\n" gives "A" and an empty
// line. A last piece without CR LF is kept: end becomes the text size, and pos then passes it and
// ends the loop.
std::vector<std::string> console_lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line[0] == '\r') line.erase(0, 1);
        out.push_back(line);
        pos = end + 2;
    }
    return out;
}

// ---- Matrix state ---------------------------------------------------------------

TEST_F(V3Test, SetAndGetWorkOnTheMatrixOfTheMode) {
    const V3Matrix p = marked(1), v = marked(2), m = marked(3);
    SETMODE(1);
    SETMAT(p);
    SETMODE(2);
    SETMAT(v);
    // A reference to the live state, so the checks further down see the changes made after this
    // line.
    const V3State& s = v3_state();
    EXPECT_EQ(s.P, p);
    EXPECT_EQ(s.V, v);
    EXPECT_EQ(s.M, mul(p, v)) << "combined after every change";
    SETMODE(0);
    SETMAT(m);
    EXPECT_EQ(s.M, m) << "mode 0 writes M directly";
    EXPECT_EQ(s.P, p);

    for (std::int32_t mode : {0, 1, 2}) {
        SETMODE(mode);
        // Filled with a matrix used nowhere else, so a GETMAT that writes nothing cannot pass by
        // accident.
        V3Matrix got = marked(9);
        GETMAT(got);
        EXPECT_EQ(got, mode == 0 ? m : mode == 1 ? p : v) << mode;
    }
    // Another mode is stored but the operations do nothing.
    SETMODE(7);
    EXPECT_EQ(V3_GET_MODE(), 7);
    V3Matrix got = marked(9);
    GETMAT(got);
    EXPECT_EQ(got, marked(9));
    // Neither call may reach P, V or M in mode 7; the comparisons below are with the values set
    // earlier.
    SETMAT(marked(5));
    MULMAT(marked(5), 1);
    EXPECT_EQ(s.P, p);
    EXPECT_EQ(s.V, v);
    EXPECT_EQ(s.M, m);
}

TEST_F(V3Test, MulmatMultipliesOnEitherSide) {
    // A turn about z and a shift with x and y parts do not commute, so a product taken on the
    // wrong side gives a different matrix and is noticed.
    const V3Matrix a = rotation({0, 0, 1}, 30), c0 = translation(1, 2, 3);
    struct Row {
        std::int32_t mode, flag;
    };
    for (const Row r : {Row{1, 1}, Row{1, 0}, Row{2, 1}, Row{2, 0}, Row{0, 1}, Row{0, 0}}) {
        v3_reset();
        SETMODE(r.mode);
        SETMAT(c0);
        const V3Matrix before_m = v3_state().M;
        MULMAT(a, r.flag);
        // A nonzero flag puts the argument on the left, where it acts after the current matrix;
        // flag 0 puts it on the right, where it acts on the points first.
        const V3Matrix want = r.flag != 0 ? mul(a, c0) : mul(c0, a);
        V3Matrix got{};
        GETMAT(got);
        EXPECT_TRUE(near_matrix(got, want)) << r.mode << "/" << r.flag;
        if (r.mode != 0) {
            // Changing P or V has to recombine M as well, or later drawing would use the old
            // product.
            EXPECT_TRUE(near_matrix(v3_state().M, mul(v3_state().P, v3_state().V)));
        } else {
            EXPECT_NE(v3_state().M, before_m);
            EXPECT_EQ(v3_state().V, V3State::identity()) << "mode 0 leaves V";
        }
    }
}

TEST_F(V3Test, TranslateMovesTheOrigin) {
    SETMODE(2);
    // P is still the identity after the reset, so M equals V and the image of the origin is column
    // 4 of V.
    V3_TRANSLATE(1, 2, 3, 0);
    float x, y, z, w;
    V3_TRANSFORM_POINT(std::array<float, 3>{0, 0, 0}, x, y, z, w);
    EXPECT_EQ((std::array<float, 4>{x, y, z, w}), (std::array<float, 4>{1, 2, 3, 1}));
}

TEST_F(V3Test, RotateActsBeforeOrTurnsTheLinearPartAndKeepsTheTranslation) {
    const V3Matrix l = rotation({1, 0, 0}, 90);
    V3Matrix start = l;
    start[at(1, 4)] = 4;
    start[at(2, 4)] = 5;
    start[at(3, 4)] = 6;
    const V3Matrix rz = rotation({0, 0, 1}, 90);

    SETMODE(2);
    SETMAT(start);
    // The axis of length 2 must give the same turn as a unit axis. Flag 0 multiplies the rotation
    // onto the right of the whole matrix.
    V3_ROTATE(90.04f, std::array<float, 3>{0, 0, 2}, 0);  // rounded to 90.0
    EXPECT_TRUE(near_matrix(v3_state().V, mul(start, rz)));

    SETMAT(start);
    V3_ROTATE(90, std::array<float, 3>{0, 0, 1}, 1);
    // With flag 1 the rotation multiplies the linear part alone from the left. A full product rz x
    // start would turn the offset (4, 5, 6) too, so the expected matrix gets it put back by hand.
    V3Matrix want = mul(rz, l);
    want[at(1, 4)] = 4;
    want[at(2, 4)] = 5;
    want[at(3, 4)] = 6;
    EXPECT_TRUE(near_matrix(v3_state().V, want));
    EXPECT_EQ(V3_GET_MODE(), 2);

    // A zero axis turns nothing.
    SETMAT(start);
    V3_ROTATE(45, std::array<float, 3>{0, 0, 0}, 0);
    EXPECT_TRUE(near_matrix(v3_state().V, start));
}

TEST_F(V3Test, MatrixStacksHoldTwelveAndReportTheThirteenth) {
    struct Row {
        std::int32_t mode;
        const char* overflow;
    };
    for (const Row r : {Row{1, "\rPMATRIX stack overflow in V3LIB!\r\n"},
                        Row{2, "\rVMATRIX stack overflow in V3LIB!\r\n"}}) {
        v3_reset();
        SETMODE(r.mode);
        ConsoleCapture console;
        // Pushes 1 to 12 fill the stack. The 13th is refused with one message, and the capture
        // starts before the loop so that an early message would show as well.
        for (int k = 1; k <= 13; ++k) {
            SETMAT(marked(static_cast<float>(k)));
            PUSHMAT();
        }
        EXPECT_EQ(console.text(), r.overflow) << "debug level 0 too";
        // Replaces the current matrix, so the first pop must really bring back marked(12) and
        // cannot pass on what was left there.
        SETMAT(marked(99));
        for (int k = 12; k >= 1; --k) {
            POPMAT();
            V3Matrix got{};
            GETMAT(got);
            ASSERT_EQ(got, marked(static_cast<float>(k))) << r.mode;
            // A pop changes P or V, so M has to be recombined here just as after SETMAT.
            EXPECT_EQ(v3_state().M, mul(v3_state().P, v3_state().V));
        }
        POPMAT();  // the 13th changes nothing
        V3Matrix got{};
        GETMAT(got);
        // Popping the empty stack leaves the result of the last good pop, marked(1), in place.
        EXPECT_EQ(got, marked(1));
    }
    // Mode 0 and other modes have no stack.
    for (std::int32_t mode : {0, 3}) {
        v3_reset();
        SETMODE(mode);
        PUSHMAT();
        // Both depths start at 0 and cannot be negative in this sequence, so a sum of 0 shows that
        // neither stack took an entry.
        EXPECT_EQ(v3_state().projection_depth + v3_state().viewing_depth, 0);
    }
    // The two stacks are separate.
    v3_reset();
    SETMODE(1);
    PUSHMAT();
    SETMODE(2);
    // The stack of V is empty, and this pop must not take the entry that mode 1 pushed.
    POPMAT();
    EXPECT_EQ(v3_state().projection_depth, 1);
}

// ---- Projections and views ------------------------------------------------------------

TEST_F(V3Test, PerspectiveAndOrthographicArguments) {
    struct Row {
        float fov, aspect, n, f;
        bool accepted;
    };
    // Accepted are angles above 0 up to 180, positive aspects, and even a negative near distance.
    // Refused are an angle of 0, below 0 or above 180, an aspect of 0 or less, a far distance of
    // 0, and equal distances, which would divide by zero.
    const Row persp[] = {
        {180, 1, 1, 10, true},   {90, 2, 1, 10, true},  {1, 1, -1, 1, true},
        {0, 1, 1, 10, false},    {-30, 1, 1, 10, false}, {181, 1, 1, 10, false},
        {60, 0, 1, 10, false},   {60, -1, 1, 10, false}, {60, 1, 1, 0, false},
        {60, 1, 2, 2, false},
    };
    for (const Row& r : persp) {
        v3_reset();
        PERSP(r.fov, r.aspect, r.n, r.f);
        const V3State& s = v3_state();
        // A refused call leaves the state as the reset made it, so P still being the identity and
        // H still being 0 tell refusal from acceptance.
        EXPECT_EQ(s.P != V3State::identity(), r.accepted) << r.fov << " " << r.aspect << " " << r.f;
        EXPECT_EQ(s.H, r.accepted ? kH : 0);
    }
    v3_reset();
    PERSP(90, 2, 1, 10);
    V3Matrix want{};
    want[at(1, 1)] = 0.5f;
    want[at(2, 2)] = 1;
    // These are (f + n) / (n - f) and 2fn / (n - f) for n = 1, f = 10. A point at z = -1 gets z' =
    // 11/9 - 20/9 = -1 with w' = 1, and one at z = -10 gets z' = 10 with w' = 10, so the near and
    // far planes land on -1 and 1.
    want[at(3, 3)] = 11.0f / -9.0f;
    want[at(3, 4)] = 20.0f / -9.0f;
    want[at(4, 3)] = -1;
    EXPECT_TRUE(near_matrix(v3_state().P, want));
    PERSP(180, 1, 1, 10);
    EXPECT_NEAR(v3_state().P[at(2, 2)], 0.0f, 1e-6f) << "cot 90 = 0";

    // In each row one pair of limits is equal, which would divide by a zero width, height or
    // depth; P and H must stay untouched.
    const float ortho[][6] = {{1, 1, -1, 1, -1, 1}, {-1, 1, 2, 2, -1, 1}, {-1, 1, -1, 1, 3, 3}};
    for (const auto& o : ortho) {
        v3_reset();
        ORTHO(o[0], o[1], o[2], o[3], o[4], o[5]);
        EXPECT_EQ(v3_state().P, V3State::identity());
        EXPECT_EQ(v3_state().H, 0);
    }
    // V gets a translation first, and the mode stays 2, to show that ORTHO writes P whatever the
    // mode and then combines it with the existing V.
    SETMODE(2);
    V3_TRANSLATE(0, 0, -3, 0);
    ORTHO(-2, 2, -1, 1, 1, 5);
    V3Matrix o{};
    o[at(1, 1)] = 0.5f;
    o[at(2, 2)] = 1;
    // -2 / (5 - 1) = -0.5 and -(5 + 1) / (5 - 1) = -1.5, so z = -1 maps to 0.5 - 1.5 = -1 and z =
    // -5 maps to 2.5 - 1.5 = 1.
    o[at(3, 3)] = -0.5f;
    o[at(3, 4)] = -1.5f;
    o[at(4, 4)] = 1;
    EXPECT_TRUE(near_matrix(v3_state().P, o));
    EXPECT_TRUE(near_matrix(v3_state().M, mul(o, translation(0, 0, -3))));
}

TEST_F(V3Test, ProjectionTakesTheCurrentViewport) {
    // Opens a second, smaller viewport and makes it the current one, which is what PERSP takes its
    // size from.
    ASSERT_EQ(V_OPEN(30, 40, 200, 100, 0, " ", {}, 0), 2);
    PERSP(60, 1, 1, 10);
    std::int32_t l, r, b, t;
    V3_GET_VIEWPORT(l, r, b, t);
    // The limits count from the viewport's own corner, so its place at (30, 40) does not appear:
    // 200 x 100 gives 0..199 and 0..99.
    EXPECT_EQ((std::array<std::int32_t, 4>{l, r, b, t}), (std::array<std::int32_t, 4>{0, 199, 0, 99}));
    EXPECT_EQ(v3_state().H, 100);
    // A later change of viewport does not reach it.
    StatusCode status = 0;
    V_SELECT(1, status);
    EXPECT_EQ(v3_state().H, 100);
}

TEST_F(V3Test, ChangedViewGivesItsAnglesBackAndKeepsLaterChanges) {
    // Starts at a value other than success, so CHGVIEW has to write the 0 itself.
    StatusCode status = -1;
    CHGVIEW(16, 30, 60, 10, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(V3_GET_MODE(), 0) << "the mode is restored";
    float az, inc, tw;
    GETVIEWPT(az, inc, tw);
    EXPECT_NEAR(az, 30, 1e-3);
    EXPECT_NEAR(inc, 60, 1e-3);
    EXPECT_NEAR(tw, 10, 1e-3);
    // A copy, taken to show that a repeated CHGVIEW replaces the view; multiplying a second view
    // on top would give another matrix.
    const V3Matrix v1 = v3_state().V;
    EXPECT_TRUE(near_matrix(v1, view(16, 30, 60, 10)));
    CHGVIEW(16, 30, 60, 10, status);
    EXPECT_TRUE(near_matrix(v3_state().V, v1)) << "the same view again changes nothing";

    // A change multiplied on after the view stays in front of the new one.
    SETMODE(2);
    const V3Matrix t = translation(0, -2, 0);
    // Flag 1 puts t on the left of V, so it acts after the view, as a shift on the screen would.
    MULMAT(t, 1);
    SETMODE(0);
    CHGVIEW(16, 40, 50, 0, status);
    EXPECT_EQ(status, 0);
    // The old view must be gone and t must survive, giving t x new view. The wider tolerance
    // leaves room for the rounding of the inverse and the extra products.
    EXPECT_TRUE(near_matrix(v3_state().V, mul(t, view(16, 40, 50, 0)), 1e-4f));
    EXPECT_TRUE(near_matrix(v3_state().M, mul(v3_state().P, v3_state().V)));
    // Nothing may be left on the stack of V after the call, or repeated view changes would fill
    // its twelve places.
    EXPECT_EQ(v3_state().viewing_depth, 0);
}

TEST_F(V3Test, ChangedViewWithASingularReferenceKeepsTheView) {
    SETMODE(2);
    SETMAT(V3Matrix{});  // V = 0
    SETVIEW(5, 10, 20, 30);  // F = view x 0 = 0: not invertible
    SETMODE(2);
    SETMAT(translation(1, 1, 1));
    // A copy and not a reference, because it must keep the values from before the failing call.
    const V3State before = v3_state();
    StatusCode status = 0;
    CHGVIEW(5, 40, 50, 60, status);
    // The singular status has to come back with V, M, F and the mode all as they were: a failed
    // change may not leave a half-built view.
    EXPECT_EQ(status, detail::mth_status(kMthSingular));
    EXPECT_EQ(v3_state().V, before.V);
    EXPECT_EQ(v3_state().M, before.M);
    EXPECT_EQ(v3_state().F, before.F);
    EXPECT_EQ(V3_GET_MODE(), 2);
}

TEST_F(V3Test, SetViewBuildsOnThePresentMatrix) {
    SETMODE(2);
    V3_TRANSLATE(1, 2, 3, 0);
    // Mode 1 is chosen on purpose: SETVIEW must still work on V and then put the caller's mode
    // back.
    SETMODE(1);
    SETVIEW(8, 20, 70, -15);
    EXPECT_EQ(V3_GET_MODE(), 1);
    const V3State& s = v3_state();
    // B keeps the V found on entry, and F keeps the view multiplied onto it. F is the matrix that
    // CHGVIEW later has to invert.
    EXPECT_EQ(s.B, translation(1, 2, 3));
    EXPECT_TRUE(near_matrix(s.V, mul(view(8, 20, 70, -15), translation(1, 2, 3))));
    EXPECT_EQ(s.F, s.V);
}

TEST_F(V3Test, ViewMatrixAndViewpointAngles) {
    // No angles: the scene moved d along -z.
    EXPECT_EQ(view(5, 0, 0, 0), translation(0, 0, -5));
    // Angles are rounded to 0.1 degree.
    EXPECT_EQ(view(5, 30.04f, 59.96f, 10.01f), view(5, 30, 60, 10));

    struct Row {
        float az, inc, tw;      // given
        float gaz, ginc, gtw;   // GETVIEWPT
    };
    // At inclination 0 azimuth and twist turn about the same axis, so their sum is all the matrix
    // holds: 30 and 10 come back as 40 and 0.
    const Row rows[] = {
        {30, 60, 10, 30, 60, 10},   {-120, 135, 45, -120, 135, 45}, {0, 90, 0, 0, 90, 0},
        {30, 0, 10, 40, 0, 0},       // looking along z: azimuth + twist
    };
    for (const Row& r : rows) {
        v3_reset();
        SETMODE(2);
        SETMAT(view(3, r.az, r.inc, r.tw));
        float az, inc, tw;
        GETVIEWPT(az, inc, tw);
        EXPECT_NEAR(az, r.gaz, 1e-3) << r.az << "," << r.inc << "," << r.tw;
        EXPECT_NEAR(inc, r.ginc, 1e-3);
        EXPECT_NEAR(tw, r.gtw, 1e-3);
        EXPECT_EQ(V3_GET_MODE(), 2);
    }
}

// ---- 3-D viewport and mapping ------------------------------------------------------------

TEST_F(V3Test, ViewportCornersAndStack) {
    // The limits are inclusive: 109 - 10 + 1 = 100 columns and 69 - 20 + 1 = 50 rows.
    V3_VIEWPORT(10, 109, 20, 69);
    EXPECT_EQ(v3_state().viewport.width, 100);
    EXPECT_EQ(v3_state().viewport.height, 50);
    std::int32_t l, r, b, t;
    V3_GET_VIEWPORT(l, r, b, t);
    EXPECT_EQ((std::array<std::int32_t, 4>{l, r, b, t}), (std::array<std::int32_t, 4>{10, 109, 20, 69}));

    ConsoleCapture console;
    for (int k = 1; k <= 13; ++k) {
        V3_VIEWPORT(k, k + 10, 0, 5);
        V3_PUSH_VIEWPORT();
    }
    EXPECT_EQ(console.text(), "\rViewport stack overflow in V3LIB!\r\n");
    // Overwrites the viewport of the refused 13th push, so the first pop has to restore number 12.
    V3_VIEWPORT(0, 0, 0, 0);
    for (int k = 12; k >= 1; --k) {
        V3_POP_VIEWPORT();
        V3_GET_VIEWPORT(l, r, b, t);
        ASSERT_EQ(l, k);
        ASSERT_EQ(r, k + 10);
    }
    // A pop from the empty stack keeps the viewport that number 1 left behind.
    V3_POP_VIEWPORT();
    V3_GET_VIEWPORT(l, r, b, t);
    EXPECT_EQ(l, 1);
}

TEST_F(V3Test, DeviceMappingOf640By480) {
    ORTHO(-1, 1, -1, 1, -1, 1);
    ASSERT_EQ(v3_state().H, 480);
    struct Row {
        float x, y, w;
        std::int32_t sx, sy;
    };
    const float big = 1e30f;
    // The centre column is 320 and the scale 319, so x' = 1 gives 639 and x' = -1 gives 1. The row
    // is 479 - (240 + 239 y'), so y' = 1 gives 0 and y' = -1 gives 478. The row with 2, 2, 2
    // checks the division by w'.
    const Row rows[] = {
        {0, 0, 1, 320, 239},      {1, 0, 1, 639, 239},     {-1, 0, 1, 1, 239},
        {0, 1, 1, 320, 0},        {0, -1, 1, 320, 478},    {2, 2, 2, 639, 0},
        {0.5f, 0, 1, 480, 239},   // 159.5 rounds away from zero
        {-0.5f, 0, 1, 160, 239},
        {1e-7f, 0, 0, 352, 239},  // w' 0 counts as 1e-6: 0.1 x 319 = 31.9
        {1e-7f, 0, -5, 352, 239},
        {big, -big, 0, INT32_MAX, INT32_MAX},  // held to the 32-bit range
        {-big, big, 1e-6f, INT32_MIN, INT32_MIN},
    };
    for (const Row& r : rows) {
        std::int32_t sx, sy;
        // The depth 123 enters none of the expected values: the position depends on x', y' and w'.
        V3_TO_DEVICE(r.x, r.y, 123, r.w, sx, sy);
        EXPECT_EQ(sx, r.sx) << r.x << "," << r.y << "/" << r.w;
        EXPECT_EQ(sy, r.sy) << r.x << "," << r.y << "/" << r.w;
    }
    // A 3-D viewport inside the window: rows counted from its bottom.
    V3_VIEWPORT(10, 109, 20, 69);
    std::int32_t sx, sy;
    V3_TO_DEVICE(1, 1, 0, 1, sx, sy);
    // Half of 100 is 50 and the scale is 49, so x' = 1 falls on the right edge, 109. The row 479 -
    // 69 = 410 still uses the window height 480 that ORTHO stored, not the height of the viewport.
    EXPECT_EQ(sx, 10 + 50 + 49);
    EXPECT_EQ(sy, 479 - (20 + 25 + 24));
}

// ---- Drawing ----------------------------------------------------------------------------------

// Device pairs of points through the present mapping.
std::vector<std::int16_t> device_pairs(const std::vector<float>& pts) {
    // Reads the list three floats at a time and leaves out an incomplete last point. The mapping
    // has to be the one used for the 3-D drawing, and the results must fit in 16 bits.
    std::vector<std::int16_t> out;
    for (std::size_t k = 0; k + 2 < pts.size(); k += 3) {
        std::int32_t sx, sy;
        V3_PROJECT_POINT(std::array<float, 3>{pts[k], pts[k + 1], pts[k + 2]}, sx, sy);
        out.push_back(static_cast<std::int16_t>(sx));
        out.push_back(static_cast<std::int16_t>(sy));
    }
    return out;
}

TEST_F(V3Test, LongPolylinesStayConnectedAcrossRuns) {
    use_screen();
    // 300 points on a spiral: drawn as runs of 256 and 45 pairs.
    std::vector<float> pts;
    for (int k = 0; k < 300; ++k) {
        // The radius grows from 0.1 to just under 0.9, so the spiral stays inside the window.
        const float a = 0.2f * static_cast<float>(k), r = 0.1f + 0.8f * static_cast<float>(k) / 300.0f;
        pts.insert(pts.end(), {r * std::cos(a), r * std::sin(a), 0.0f});
    }
    // 256 + 45 is 301 for 300 points: the last pair of the first run is repeated as the first of
    // the second. Without it the segment between the runs would be missing.
    V3_POLYLINE(pts, 300);
    const auto drawn = snapshot();
    clear_screen();
    const std::vector<std::int16_t> pairs = device_pairs(pts);
    V_POLYLINE(pairs, 300);
    EXPECT_EQ(drawn, snapshot());
}

TEST_F(V3Test, PolylinesBreakAtPointsBehindTheEye) {
    use_screen();
    // w' = z: points with z <= 0 lie behind the eye.
    V3Matrix m{};
    m[at(1, 1)] = 1;
    m[at(2, 2)] = 1;
    m[at(4, 3)] = 1;
    SETMAT(m);
    const float behind = 0, front = 1;
    // x and y are multiplied by z because the mapping divides by w' = z; a visible point then
    // lands at the x and y given. At z = 0 the point collapses to the origin.
    auto p = [](float x, float y, float z) { return std::vector<float>{x * z, y * z, z}; };
    auto cat = [](std::initializer_list<std::vector<float>> parts) {
        std::vector<float> out;
        for (const auto& v : parts) out.insert(out.end(), v.begin(), v.end());
        return out;
    };
    // A visible point between two behind the eye draws nothing; so does a
    // polyline all behind the eye.
    for (const auto& pts : {cat({p(-.5f, 0, behind), p(0, 0, front), p(.5f, 0, behind)}),
                            cat({p(-.5f, 0, -1), p(.5f, .5f, behind), p(.2f, .1f, -3)})}) {
        clear_screen();
        V3_POLYLINE(pts, 3);
        EXPECT_EQ(changed_pixels(), 0);
    }
    // Two visible pairs with a point behind the eye between them: two lines.
    const auto pts = cat({p(-.8f, -.5f, front), p(-.2f, .5f, front), p(0, 0, behind),
                          p(.2f, -.5f, front), p(.8f, .5f, front)});
    clear_screen();
    V3_POLYLINE(pts, 5);
    const auto drawn = snapshot();
    clear_screen();
    const std::vector<std::int16_t> pairs = device_pairs(pts);
    // Skips elements 4 and 5, the pair of the point behind the eye: the first line uses elements 0
    // to 3, the second 6 to 9.
    V_POLYLINE(std::span(pairs).first(4), 2);
    V_POLYLINE(std::span(pairs).subspan(6, 4), 2);
    EXPECT_EQ(drawn, snapshot());

    // Points and lines drop such points too; polygons and text keep them.
    clear_screen();
    V3_POINT(std::array<float, 3>{0, 0, 0});
    // One end in front and one behind: the whole line is dropped, not cut at the eye.
    V3_LINE(std::array<float, 3>{0, 0, 1}, std::array<float, 3>{0.5f, 0, -1});
    EXPECT_EQ(changed_pixels(), 0);
    V3_POINT(std::array<float, 3>{0, 0, 1});
    EXPECT_EQ(changed_pixels(), 1);
    EXPECT_NE(px(320, 239), v_pixel_value(0));
}

TEST_F(V3Test, FilledPolygonsUseTheFirst360Points) {
    use_screen();
    // 360 points of a circle, then 40 far to the side.
    std::vector<float> pts;
    for (int k = 0; k < 360; ++k) {
        const float a = static_cast<float>(k) * 3.14159265f / 180.0f;
        pts.insert(pts.end(), {0.5f * std::cos(a), 0.5f * std::sin(a), 0.0f});
    }
    // If these points were used, they would stretch the polygon towards the lower right corner and
    // the pictures would differ.
    for (int k = 0; k < 40; ++k) pts.insert(pts.end(), {0.9f, -0.9f + 0.01f * static_cast<float>(k), 0.0f});
    V3_FILL_POLYGON(pts, 400);
    const auto drawn = snapshot();
    // The circle maps to an ellipse with half axes of about 160 and 120 pixels, some 60,000 pixels
    // when filled; its outline alone stays below 1000.
    EXPECT_GT(changed_pixels(), 1000);
    clear_screen();
    const std::vector<std::int16_t> pairs = device_pairs(pts);
    V_FILL_POLYGON(pairs, 360);
    EXPECT_EQ(drawn, snapshot());
}

TEST_F(V3Test, TextAtTheMappedPoint) {
    use_screen();
    V3_TEXT(0.5f, 0.5f, 0, "AB", 1, -1);
    const auto drawn = snapshot();
    EXPECT_GT(changed_pixels(), 0);
    clear_screen();
    // 0.5 x 319 = 159.5 rounds to 160, giving column 480; 0.5 x 239 = 119.5 rounds to 120, giving
    // row 239 - 120 = 119.
    V_TEXT_TRANSPARENT(480, 119, "AB", 1, -1);
    EXPECT_EQ(drawn, snapshot());
}

// ---- Traces ------------------------------------------------------------------------------------

TEST_F(V3Test, TracesAtDebugLevelFive) {
    struct Row {
        int level;
        bool traced;
    };
    for (const Row r : {Row{4, false}, Row{5, true}, Row{9, true}}) {
        v3_reset();
        set_debug_level(r.level);
        SETMODE(2);
        // Capturing starts after SETMODE, so its trace is not among the lines compared.
        ConsoleCapture console;
        V3_TRANSLATE(1, 2, 3, 0);
        if (!r.traced) {
            EXPECT_EQ(console.text(), "");
            continue;
        }
        // Matrix rows start with blanks; the rest are labels and values.
        std::vector<std::string> labels;
        std::vector<std::vector<float>> rows;
        for (const std::string& line : console_lines(console.text())) {
            if (line.size() > 1 && line[0] == ' ') {
                std::istringstream in(line);
                std::vector<float> v(4);
                in >> v[0] >> v[1] >> v[2] >> v[3];
                rows.push_back(v);
            } else {
                labels.push_back(line);
            }
        }
        // V3_TRANSLATE reads the matrix, prints it, multiplies and reads it again. The four
        // matrices printed, after GETMAT, TRANSB4, GETMAT and TRANSAF, give the 16 rows checked
        // next.
        const std::vector<std::string> want = {
            "SETMODE: 2", "", "GETMAT:",  "SETMODE: 2", "", "TRANSB4:", "MULMAT: 2 0",
            "SETMODE: 2", "", "GETMAT:",  "SETMODE: 2", "", "TRANSAF:"};
        EXPECT_EQ(labels, want);
        ASSERT_EQ(rows.size(), 16u);
        // The last matrix printed is V after the translation, row by row.
        EXPECT_EQ(rows[12], (std::vector<float>{1, 0, 0, 1}));
        EXPECT_EQ(rows[13], (std::vector<float>{0, 1, 0, 2}));
        EXPECT_EQ(rows[14], (std::vector<float>{0, 0, 1, 3}));
        EXPECT_EQ(rows[15], (std::vector<float>{0, 0, 0, 1}));
        EXPECT_EQ(rows[4], (std::vector<float>{1, 0, 0, 0})) << "before";
    }
    set_debug_level(5);
    ConsoleCapture console;
    float az, inc, tw;
    GETVIEWPT(az, inc, tw);
    const auto lines = console_lines(console.text());
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 can match at the start alone, so this tests the prefix without fixing
    // the angles that follow.
    EXPECT_EQ(lines.back().rfind("GETVIEWPT: ", 0), 0u);
    console.clear();
    SETMODE(8);
    // Mode 8 has no matrix and nothing is multiplied, yet the call is still traced with its mode
    // and flag.
    MULMAT(V3State::identity(), 1);
    EXPECT_EQ(console_lines(console.text()), (std::vector<std::string>{"SETMODE: 8", "MULMAT: 8 1"}));
}

}  // namespace
}  // namespace drav
