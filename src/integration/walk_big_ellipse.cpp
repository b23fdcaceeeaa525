// The large-ellipse walk (real decision values). (integration/walks.h)
#include "integration/walk_common.h"

namespace drav {

using namespace walk_detail;

// A midpoint walk of half the ellipse, from one end of its horizontal axis towards the centre
// column, taking the rows k + y and k - y together. The first loop moves a row at a time while the
// curve is steep, the second a column at a time. Only the signs of d1 and d2 choose the steps.
float INTEGRATE_WALK_BIG_ELLIPSE(std::int32_t h32, std::int32_t k32, std::int32_t a32,
                                 std::int32_t b32, float lo, float hi, std::int32_t y1,
                                 std::int32_t y2, const WalkFrame& frame, std::int32_t mode) {
    const std::int64_t h = h32, k = k32;
    const double a = a32, b = b32;
    double A = a * a, B = b * b;
    const double diagonal = diagonal_weight(mode);
    // A and B shrink by the same factor, which keeps those signs: a = 1000 and b = 600 give v =
    // 2.65e11 and a scale of 1000, so A = 1000 and B = 360.
    const double v = (a32 > b32 ? A : B) * (A * B / (A + B));
    const double scale = decision_scale(v);
    A /= scale;
    B /= scale;
    const std::int64_t ylo = std::max<std::int64_t>(0, std::min(y1, y2) - std::int64_t{1});
    const std::int64_t yhi =
        std::min<std::int64_t>(frame.nrows - 1, std::max(y1, y2) + std::int64_t{1});
    // The end nearer the frame's middle column is walked, the right one on a tie; the other half
    // is left out.
    const std::int64_t m = frame.ncols / 2;
    std::int64_t column = h + a32;
    std::int64_t dir = -1;  // towards h
    if (std::llabs(m - (h + a32)) > std::llabs(m - (h - a32))) {
        column = h - a32;
        dir = 1;
    }
    const Pixels pixels(frame);
    WalkSums sums;
    WalkSide side;
    AngleSteps<ChiAngle> angles(ChiAngle{&frame});
    std::int64_t y = 0;
    if (mode == 3) {
        const double ref = chi_at(frame, column, k);
        side.weight = std::fabs(ref - chi_at(frame, column, k - 1));
        angles.start(column, k, ref);
    }
    auto visit = [&] {
        double c = 0.0, n = 0.0;
        double raw = 0.0;
        if (in_window(column, k + y, h, k, lo, hi, pixels, raw) && k + y >= ylo && k + y <= yhi)
            add_conic_point(column, k + y, raw, pixels, c, n);
        // At y = 0 both rows are the same pixel, which must count once.
        if (y != 0 && in_window(column, k - y, h, k, lo, hi, pixels, raw) && k - y >= ylo &&
            k - y <= yhi)
            add_conic_point(column, k - y, raw, pixels, c, n);
        if (mode == 3)
            angles.visit(side, sums, c, n);
        else
            side.visit(sums, c, n);
    };
    // Mode 3 takes its weight from the place reached, so column and y must be moved before this is
    // called.
    auto step = [&](double w) {
        if (mode == 3)
            angles.step(side, sums, column, k + y);
        else
            side.step(sums, w);
    };
    // Nothing can count once the column has passed the frame's edge in the
    // direction of the walk.
    auto past_frame = [&] { return dir < 0 ? column < 0 : column >= frame.ncols; };

    // d1 tests the point half a column in and one row on, d2 the point one column in and half a
    // row on; positive means outside the ellipse.
    double d1 = A - a * B + B / 4.0, d2 = A / 4.0 - 2.0 * a * B + B;
    double px = 0.0, py = 2.0 * a * B;
    bool region2 = false;
    for (;;) {
        visit();
        if (d2 > 0.0) {
            region2 = true;
            break;
        }
        y += 1;
        px += 2.0 * A;
        double w = 0.5;
        if (d1 > 0.0) {
            column += dir;
            py -= 2.0 * B;
            w = diagonal;
            d1 += px - py + A;
            d2 += px - py + B;
        } else {
            d1 += px + A;
            d2 += px;
        }
        step(w);
        // y only grows, so rows that have both left the band cannot come back.
        if (!(k - y >= ylo || k + y <= yhi) || past_frame()) return sums.result(mode);
    }
    while (region2) {
        py -= 2.0 * B;
        column += dir;
        double w = 0.5;
        if (d2 > 0.0) {
            d2 += B - py;
        } else {
            y += 1;
            w = diagonal;
            // The step out of the band still gives its weight to the last point, but the new place
            // is not visited.
            if (left_band(k, y, ylo, yhi)) {
                step(w);
                break;
            }
            px += 2.0 * A;
            d2 += px - py + B;
        }
        if ((column - h) * dir > 0) {
            // crossed the centre column: the last point takes this step's weight
            step(w);
            break;
        }
        step(w);
        if (past_frame()) break;
        visit();
    }
    return sums.result(mode);
}

}  // namespace drav
