// Building the spatial correction tables.
#include "corrections/spa_build.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "corrections/spa_spots.h"
#include "frames/detector_names.h"
#include "frames/fra_scale.h"
#include "shell/cmd_support.h"
#include "support/mth.h"

namespace drav {

namespace {

constexpr std::size_t uz(std::int64_t v) { return static_cast<std::size_t>(v); }
// Index of hole (i, j), both counted from 1, i running fastest. SPA_READ_INDEX_FILE fills the spot
// arrays in this layout, so the two formulas must stay alike.
constexpr std::size_t spot_at(std::int32_t i, std::int32_t j) {
    return uz((j - 1) * kSpaSpotSide + i - 1);
}

constexpr float kTension = 1.0F;
constexpr float kNewtonTolerance = 0.025F;
constexpr int kNewtonSteps = 10;
constexpr float kFlatDeterminant = 0.05F;

bool is_spot(std::span<const float, kSpaSpotCount> x, std::span<const float, kSpaSpotCount> y,
             std::span<const float, kSpaSpotCount> v, std::size_t k, float threshold) {
    return v[k] >= threshold && std::isfinite(x[k]) && std::isfinite(y[k]);
}

bool all_finite(const SpaTable& t) {
    return std::all_of(t.begin(), t.end(), [](float v) { return std::isfinite(v); });
}

// Value of the least-squares parabola through (u, w) at p; false when the
// fit fails.
bool parabola_at(const std::vector<float>& u, const std::vector<float>& w, float p, float& out) {
    std::array<float, 3> c{};
    std::array<float, 9> work{};
    float chi = 0.0F;
    StatusCode st = 0;
    MTH_POLY_FIT(u, w, static_cast<int>(u.size()), 3, c, chi, work, st);
    if (st != 0) return false;
    const double q = p;
    const double value = c[0] + c[1] * q + c[2] * q * q;
    if (!std::isfinite(value)) return false;
    out = static_cast<float>(value);
    return true;
}

}  // namespace

// Predicts the hole from the two lines that cross in it: the row gives Y as a function of nominal
// x, the column X as a function of nominal y. Both fits must succeed before anything is stored, so
// a hole never gets one new coordinate without the other.
void SPA_EXTRAPOLATE_SPOT(std::int32_t a, std::int32_t b, float spacing, float threshold,
                          std::span<float, kSpaSpotCount> x_spots,
                          std::span<float, kSpaSpotCount> y_spots,
                          std::span<float, kSpaSpotCount> i_spots, std::int32_t t) {
    if (a < -31 || a > 31 || b < -31 || b > 31) return;
    const float half = static_cast<float>(t / 2);
    std::vector<float> ru, ry, cv, cx;
    for (std::int32_t o = -31; o <= 31; ++o) {
        const std::size_t r = spot_at(32 + o, 32 + b);
        if (is_spot(x_spots, y_spots, i_spots, r, threshold)) {
            ru.push_back(half + static_cast<float>(o) * spacing);
            ry.push_back(y_spots[r]);
        }
        const std::size_t c = spot_at(32 + a, 32 + o);
        if (is_spot(x_spots, y_spots, i_spots, c, threshold)) {
            cv.push_back(half + static_cast<float>(o) * spacing);
            cx.push_back(x_spots[c]);
        }
    }
    if (ru.size() <= 3 || cv.size() <= 3) return;
    float y = 0.0F, x = 0.0F;
    if (!parabola_at(ru, ry, half + static_cast<float>(a) * spacing, y)) return;
    if (!parabola_at(cv, cx, half + static_cast<float>(b) * spacing, x)) return;
    const std::size_t k = spot_at(32 + a, 32 + b);
    x_spots[k] = x;
    y_spots[k] = y;
    // The value now passes is_spot, so the hole serves as input to later fits and to the splines.
    // The excess matters to the marker loop of SPA_WRITE_TABLE_FILE, which asks for strictly more
    // than the threshold.
    i_spots[k] = threshold + 0.001F;
}

// Each pass maps the guess (u, v) through the inverse tables and compares the result with (x, y).
// If the map were a pure shift, px = u + 3, the first error would be -3, the Jacobian the unit
// matrix, and the second pass would find no error.
void SPA_INVERT_POINT(float x, float y, std::int32_t t, const SpatialCorrectionTables& tables,
                      float& u, float& v, StatusCode& status) {
    const float lo = t < 1024 ? -256.0F : t < 2048 ? -512.0F : -1024.0F;
    const float hi = t < 1024 ? 768.0F : t < 2048 ? 1536.0F : 3072.0F;
    u = x;
    v = y;
    for (int steps = 0;;) {
        float px = 0.0F, py = 0.0F;
        spa_inverse_through(tables, u, v, px, py);
        const float ex = x - px;
        const float ey = y - py;
        if (std::fabs(ex) < kNewtonTolerance && std::fabs(ey) < kNewtonTolerance) {
            status = 0;
            return;
        }
        // Convergence is tested before the count, so up to ten corrections are made and the result
        // of the tenth is still tested. The count also ends the loop when a NaN appears, since the
        // other exits compare false with it.
        if (++steps > kNewtonSteps) {
            status = spa_status(kSpaNoConvergence);
            return;
        }
        float ux = 0.0F, uy = 0.0F, vx = 0.0F, vy = 0.0F;
        spa_inverse_through(tables, u + 1.0F, v, ux, uy);
        spa_inverse_through(tables, u, v + 1.0F, vx, vy);
        const float a = ux - px, c = uy - py, b = vx - px, d = vy - py;
        const float det = a * d - b * c;
        if (std::fabs(det) < kFlatDeterminant) {
            u += ex;
            v += ey;
            status = 0;
            return;
        }
        // Cramer's rule for a du + b dv = ex and c du + d dv = ey. The differences were taken over
        // one pixel, so they serve as derivatives without a division.
        u += (d * ex - b * ey) / det;
        v += (a * ey - c * ex) / det;
        if (u <= lo || u >= hi || v <= lo || v >= hi) {
            u = std::clamp(u, lo, hi);
            v = std::clamp(v, lo, hi);
            status = 0;
            return;
        }
    }
}

// Works on the copy named work: completes the hole rows, splines along rows and then columns,
// lists the inverse tables, inverts them and lists the forward ones. An early return drops the
// copy, but holes already supplied stay in the caller's arrays and a listing already written stays
// written.
void SPA_BUILD_TABLES(std::int32_t /*unused*/, TextIn title, TextIn flood, float distance,
                      float threshold, std::int32_t unit1, std::int32_t unit2,
                      std::span<float, kSpaSpotCount> x_spots,
                      std::span<float, kSpaSpotCount> y_spots,
                      std::span<float, kSpaSpotCount> i_spots, std::int32_t code,
                      StatusCode& status) {
    SpatialCorrectionTables work = spa_tables();
    const std::int32_t t = work.table_size;
    const float half = static_cast<float>(t / 2);
    const float s = static_cast<float>(t) / 512.0F;
    // For a 512 table the 56 nodes run from -20 to 530, for a 1024 table from -40 to 1060, so the
    // grid overlaps the frame on all sides.
    work.grid_origin = -20.0F * s;
    work.grid_step = 10.0F * s;
    work.title.set(title);

    const SpaPlate plate = spa_plate_of_code(code, distance);
    if (code == kDetCodeCcd) {
        float p = 0.0F, a = 0.0F;
        FRA_GET_PIXEL_SCALE(p, a);
        if (std::fabs(p - 47.5F) < 0.01F && std::fabs(a - 2.0F) < 0.01F) {
            CMD_SET_ERROR("Load CCD frame first.");
            status = -1;
            return;
        }
    }
    const float S = plate.spacing * s;
    const auto spot = [&](std::int32_t i, std::int32_t j) {
        return is_spot(x_spots, y_spots, i_spots, spot_at(i, j), threshold);
    };

    // Completing rows: j = 32, 33, 31, 34, 30, ..., 63, 1.
    std::int32_t lo = 0, hi = 0;
    // Going outwards from the centre row lets the holes supplied in one row lengthen the columns
    // that the next rows fit.
    for (std::int32_t visit = 0; visit < kSpaSpotSide; ++visit) {
        const std::int32_t off = visit == 0 ? 0 : (visit % 2 == 1 ? (visit + 1) / 2 : -(visit / 2));
        const std::int32_t j = 32 + off;
        std::int32_t first = 99, last = -99;
        for (std::int32_t i = 1; i <= kSpaSpotSide; ++i)
            if (spot(i, j)) {
                first = std::min(first, i - 32);
                last = std::max(last, i - 32);
            }
        const bool any = first <= last;
        if (j == 32) {
            // The centre row must span at least five holes; otherwise no row is completed and the
            // build goes on with the measured spots alone. Its ends set the range for all rows,
            // one hole wider on each side: spots from -12 to 13 give lo = -13 and hi = 14.
            if (!any || last - first < 4) break;
            lo = std::clamp(first - 1, -31, 31);
            hi = std::clamp(last + 1, -31, 31);
        }
        if (!any) continue;
        // Holes nearest the row's ends come first, so each one supplied feeds the fit of the next.
        // With lo = -13 and hi = 14, a row from -10 to 8 is offered -11 to -13 and 9 to 14.
        for (std::int32_t o = 0; o <= 31; ++o) {
            if (lo <= -o && -o < first)
                SPA_EXTRAPOLATE_SPOT(-o, off, S, threshold, x_spots, y_spots, i_spots, t);
            if (last < o && o <= hi)
                SPA_EXTRAPOLATE_SPOT(o, off, S, threshold, x_spots, y_spots, i_spots, t);
        }
    }

    // Stage A along the hole rows, stage B along the grid columns.
    constexpr std::int32_t G = kSpaGridSide;
    std::vector<float> wx(uz(kSpaSpotSide * G)), wy(uz(kSpaSpotSide * G));
    std::vector<std::int32_t> rows;
    std::vector<float> nominal, px, py, scratch(uz(8 * (kSpaSpotSide + 2)));
    StatusCode st = 0;
    const auto failed = [&] {
        status = spa_status(kSpaSplineFailed);
    };
    for (std::int32_t j = 1; j <= kSpaSpotSide; ++j) {
        nominal.clear();
        px.clear();
        py.clear();
        for (std::int32_t i = 1; i <= kSpaSpotSide; ++i) {
            if (!spot(i, j)) continue;
            nominal.push_back(half + static_cast<float>(i - 32) * S);
            px.push_back(x_spots[spot_at(i, j)]);
            py.push_back(y_spots[spot_at(i, j)]);
        }
        // A row without spots stays out of rows, so the column stage never reads its zeros in wx
        // and wy.
        if (nominal.empty()) continue;
        const int n = static_cast<int>(nominal.size());
        const std::span<float> row_x(wx.data() + uz((j - 1) * G), uz(G));
        const std::span<float> row_y(wy.data() + uz((j - 1) * G), uz(G));
        MTH_TSPLINE_RESAMPLE_EXT(nominal, px, n, kTension, work.grid_origin, work.grid_step, G, 1,
                                 row_x, scratch, st);
        if (st != 0) return failed();
        // Moving the knots down by one samples the y spline one pixel further on: the knot at 256
        // becomes 255, so grid position 255 gets the value measured for 256. The x resampling
        // needs the unmoved knots and must come first.
        for (float& v : nominal) v -= 1.0F;
        MTH_TSPLINE_RESAMPLE_EXT(nominal, py, n, kTension, work.grid_origin, work.grid_step, G, 1,
                                 row_y, scratch, st);
        if (st != 0) return failed();
        rows.push_back(j);
    }
    if (rows.empty()) return failed();
    for (std::int32_t k = 1; k <= G; ++k) {
        nominal.clear();
        px.clear();
        py.clear();
        for (const std::int32_t j : rows) {
            nominal.push_back(half + static_cast<float>(j - 32) * S);
            px.push_back(wx[uz((j - 1) * G + k - 1)]);
            py.push_back(wy[uz((j - 1) * G + k - 1)]);
        }
        const int n = static_cast<int>(nominal.size());
        // Starting at k - 1 with stride G writes one table column: entry (r - 1) * G + k - 1 for
        // grid row r.
        MTH_TSPLINE_RESAMPLE_EXT(nominal, px, n, kTension, work.grid_origin, work.grid_step, G, G,
                                 std::span<float>(work.inverse_x).subspan(uz(k - 1)), scratch, st);
        if (st != 0) return failed();
        for (float& v : nominal) v -= 1.0F;
        MTH_TSPLINE_RESAMPLE_EXT(nominal, py, n, kTension, work.grid_origin, work.grid_step, G, G,
                                 std::span<float>(work.inverse_y).subspan(uz(k - 1)), scratch, st);
        if (st != 0) return failed();
    }
    if (!all_finite(work.inverse_x) || !all_finite(work.inverse_y)) return failed();

    const std::string name(text_trim(work.title.view()));
    SPA_WRITE_TABLE_FILE(unit1, plate.name, "Spatial calibration -> raw for " + name, flood,
                         work.dark_name, plate.distance, S, x_spots, y_spots, i_spots, threshold,
                         work.inverse_x, work.inverse_y, G, false, status);
    if (status != 0) return;

    for (std::int32_t r = 1; r <= G; ++r)
        for (std::int32_t k = 1; k <= G; ++k) {
            const float x = work.grid_origin + static_cast<float>(k - 1) * work.grid_step;
            const float y = work.grid_origin + static_cast<float>(r - 1) * work.grid_step;
            const std::size_t e = uz((r - 1) * G + k - 1);
            // st is not tested here: a point without convergence keeps its last iterate, and only
            // a value that is not finite stops the build.
            SPA_INVERT_POINT(x, y, t, work, work.forward_x[e], work.forward_y[e], st);
        }
    if (!all_finite(work.forward_x) || !all_finite(work.forward_y)) return failed();

    SPA_WRITE_TABLE_FILE(unit2, plate.name, "Spatial calibration <- raw for " + name, flood,
                         work.dark_name, plate.distance, S, x_spots, y_spots, i_spots, threshold,
                         work.forward_x, work.forward_y, G, false, status);
    if (status != 0) return;
    work.built = true;
    // The single write to the shared tables, made after both listings have succeeded.
    spa_tables() = work;
    status = 0;
}

}  // namespace drav
