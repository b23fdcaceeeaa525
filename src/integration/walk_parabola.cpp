// The parabola walk. (integration/walks.h)
#include "integration/walk_common.h"

namespace drav {

using namespace walk_detail;

// Works in offsets from the vertex on y^2 = P xp, row by row while the curve is steep, then column
// by column. The signs of d1 and d2, each y^2 - P xp at a midpoint between candidate pixels,
// choose the step. For P = 4 the points (xp, y) run (0, 0), (0, 1), (1, 2), (2, 3), (3, 3), (4,
// 4).
float INTEGRATE_WALK_PARABOLA(std::int32_t h32, std::int32_t k32, std::int32_t p32,
                              std::int32_t /*x1*/, std::int32_t y1, std::int32_t /*x2*/,
                              std::int32_t y2, const WalkFrame& frame, std::int32_t mode) {
    const std::int64_t h = h32;
    const std::int64_t P = std::llabs(static_cast<std::int64_t>(p32));
    const double diagonal = diagonal_weight(mode);
    const std::int64_t s = p32 > 0 ? 1 : -1;
    RowWalk walk(frame, mode, k32, y1, y2, s);
    std::int64_t xp = 0, y = 0;
    auto column = [&] { return h + s * xp; };
    walk.start(column());
    std::int64_t d1 = 1 - P / 2;
    // trunc(0.25 - P) for P >= 0.
    std::int64_t d2 = P == 0 ? 0 : 1 - P;
    // Holds 2y throughout, so both decision values are kept up by additions alone.
    std::int64_t t = 0;
    walk.visit(column(), y);
    while (d2 <= 0) {
        y += 1;
        t += 2;
        double w = 0.5;
        if (d1 <= 0) {
            d1 += t + 1;
            d2 += t;
        } else {
            xp += 1;
            w = diagonal;
            d1 += t - P + 1;
            d2 += t - P;
        }
        if (walk.step(column(), y, w)) return walk.sums.result(mode);
        walk.visit(column(), y);
    }
    for (;;) {
        xp += 1;
        double w = 0.5;
        if (d2 <= 0) {
            y += 1;
            w = diagonal;
            t += 2;
            d2 += t;
        }
        // The column has moved on, so d2 again stands for the midpoint (xp + 1, y + 1/2).
        d2 -= P;
        if (walk.step(column(), y, w)) break;
        walk.visit(column(), y);
    }
    return walk.sums.result(mode);
}

}  // namespace drav
