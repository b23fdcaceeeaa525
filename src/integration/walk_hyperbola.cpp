// The hyperbola walk. (integration/walks.h)
#include "integration/walk_common.h"

namespace drav {

using namespace walk_detail;

// Traces a hyperbola by midpoint steps from its vertex, x = a and y = 0, feeding each place to the
// RowWalk. The first loop advances y every time, the second x, and the walk's sums are returned
// once step() reports true.
float INTEGRATE_WALK_HYPERBOLA(std::int32_t h32, std::int32_t k32, std::int32_t a32,
                               std::int32_t b32, std::int32_t /*x1*/, std::int32_t y1,
                               std::int32_t /*x2*/, std::int32_t y2, const WalkFrame& frame,
                               std::int32_t mode) {
    const std::int64_t h = h32;
    const double aa = std::fabs(static_cast<double>(a32)), b = b32;
    const double diagonal = diagonal_weight(mode);
    double A = aa * aa, B = b * b;
    const double v = (aa <= b ? B : A) * (A * B / (A + B));
    const double scale = decision_scale(v);
    // Both squares shrink by the same factor, and d1 and d2 are linear in them, so the signs that
    // steer the walk keep their meaning.
    A /= scale;
    B /= scale;
    // x counts from a by sign(a); the column h - x moves away from h.
    const std::int64_t sa = a32 > 0 ? 1 : -1;
    RowWalk walk(frame, mode, k32, y1, y2, -sa);
    std::int64_t x = a32, y = 0;
    auto column = [&] { return h - x; };
    walk.start(column());
    auto ax = [&] { return static_cast<double>(std::llabs(x)); };
    // With F = B*x*x - A*y*y - A*B, d1 is F at (|x| + 1/2, y + 1) and d2 is F at (|x| + 1, y +
    // 1/2). For a = 4, b = 3 and scale 1 they start at 22.25 and 77; the first step raises only y,
    // leaving -25.75 and 45, so the second is diagonal.
    double d1 = aa * B - A + B / 4.0, d2 = 2.0 * aa * B + B - A / 4.0;
    walk.visit(column(), y);
    while (d2 >= 0.0) {
        y += 1;
        double w = 0.5;
        if (d1 >= 0.0) {
            d1 -= A + 2.0 * A * y;
            d2 -= 2.0 * A * y;
        } else {
            x += sa;
            w = diagonal;
            d1 += 2.0 * B * ax() - A - 2.0 * A * y;
            d2 += 2.0 * B * ax() - 2.0 * A * y + B;
        }
        if (walk.step(column(), y, w)) return walk.sums.result(mode);
        walk.visit(column(), y);
    }
    for (;;) {
        // From here d2 alone decides: negative means the curve passes below the midpoint, so y
        // stays.
        x += sa;
        double w = 0.5;
        if (d2 < 0.0) {
            d2 += 2.0 * B * ax() + B;
        } else {
            y += 1;
            w = diagonal;
            d2 += 2.0 * B * ax() - 2.0 * A * y + B;
        }
        if (walk.step(column(), y, w)) break;
        walk.visit(column(), y);
    }
    return walk.sums.result(mode);
}

}  // namespace drav
