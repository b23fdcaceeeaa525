/*
 * Computes the chi angle of a detector point from a geometry kept in g_chi.
 * INTEGRATE_SET_CHI_GEOMETRY must run first, since the point and pixel functions read only what it
 * stored.
 */
#include "frames/chi_geometry.h"

#include <cmath>

#include "frames/conic_geometry.h"
#include "support/mth.h"

namespace drav {

namespace {

ChiGeometry g_chi;


}  // namespace

ChiGeometry& chi_geometry() { return g_chi; }
void chi_geometry_reset() { g_chi = ChiGeometry{}; }

void INTEGRATE_SET_CHI_GEOMETRY(std::int32_t x0, std::int32_t /*y0*/, std::array<float, 2> centre,
                                const std::array<float, 4>& angles, float distance) {
    g_chi.beam_column = x0;
    g_chi.centre_x = centre[0];
    g_chi.centre_y = centre[1];
    g_chi.distance = distance;
    float swing = angles[0];
    // Folds by one turn at most: 270 becomes -90.
    if (swing < -180.0F) swing += 360.0F;
    if (swing > 180.0F) swing -= 360.0F;
    g_chi.swing = swing;
    g_chi.swing_magnitude = std::fabs(swing);
}

float INTEGRATE_POINT_CHI(float x, float y) {
    const float m = g_chi.swing_magnitude;
    const double dy = static_cast<double>(y) - g_chi.centre_y;
    double u = 0.0;
    // u is the horizontal component, chosen by swing. Near 0 it is the plain offset from the
    // centre and near 180 its mirror image. Near 90 the cosine vanishes, so the signed distance
    // replaces the offset and x no longer matters.
    if (m <= 0.001F) {
        u = static_cast<double>(x) - g_chi.centre_x;
    } else if (m <= 89.9F || (m > 90.1F && m < 179.999F)) {
        u = (static_cast<double>(x) - g_chi.beam_column) * conic_cos_deg(m);
    } else if (m <= 90.1F) {
        u = -static_cast<double>(CONIC_SIGN(g_chi.swing)) * g_chi.distance;
    } else {
        u = static_cast<double>(g_chi.centre_x) - x;
    }
    return static_cast<float>(MTH_ATAN2D_DBL(u, dy));
}

float INTEGRATE_PIXEL_CHI(std::int32_t x, std::int32_t y) {
    return INTEGRATE_POINT_CHI(static_cast<float>(x), static_cast<float>(y));
}

}  // namespace drav
