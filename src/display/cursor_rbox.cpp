/*
 * Supplies the turned box cursor: a box whose height runs along the line from a rotation centre to
 * the box's middle, with its width across that line. The centre is worked out from the frame's
 * beam geometry and the current slot, in display pixels, and kept in g_centre, which the drawing
 * reads; it must be set before the box is drawn. Corner and fill routines share one corner order:
 * 0 left, 1 top, 2 right, 3 bottom. Tracking and command handling are those of the box cursor,
 * called with BoxShape::turned.
 */
#include "display/cursor_rbox.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "settings/cfgstore.h"
#include "frames/conic_geometry.h"
#include "frames/beam_geometry.h"
#include "display/display_state.h"
#include "frames/hdr_catalogue.h"
#include "ui/vlib.h"

namespace drav {

namespace {

CursorsBoxResults g_results;
CursorsRboxCentre g_centre;

}  // namespace

CursorsRboxParams::CursorsRboxParams() {
    // The box's built-in block with its own labels for the centre.
    const CursorsBoxParams box;
    // Copied from a freshly built block, so values changed in the box cursor's own block do not
    // come over.
    table = box.table;
    table.labels[0].set("X-Center");
    table.labels[1].set("Y-Center");
}

// Made at the first use, not during static initialisation.
CursorsRboxParams& cursors_rbox_params() {
    static CursorsRboxParams params;
    return params;
}
CursorsBoxResults& cursors_rbox_results() { return g_results; }

void CURSORS_RBOX_SET_CENTRE(std::int32_t xr, std::int32_t yr) { g_centre = {xr, yr}; }
CursorsRboxCentre cursors_rbox_centre() { return g_centre; }

// Clears the centre as well, so it has to be set again before the next drawing.
void cursors_rbox_reset() {
    cursors_rbox_params() = CursorsRboxParams{};
    g_results = CursorsBoxResults{};
    g_centre = CursorsRboxCentre{};
}

StatusCode cursors_rbox_rotation_centre(HeaderIn header, std::int32_t nrows, float first_angle) {
    std::array<float, 2> centre{};
    std::array<float, 1> distance_cm{};
    StatusCode status = 0;
    // Both header entries are required. On any failure the function returns before the centre is
    // stored, so the previous one stays in force.
    HDR_GET_NUM(header, kHdrCenter, std::span<float>(centre), status);
    if (status == 0) HDR_GET_NUM(header, kHdrDistanc, std::span<float>(distance_cm), status);
    if (status != 0) return status;
    float distance = 0.0F;
    status = cursor_beam_geometry(header, nrows, centre, distance_cm[0], first_angle, distance);
    if (status != 0) return status;
    // The primary beam's column; the first angle is not folded here.
    const double alpha = std::fabs(static_cast<double>(first_angle));
    std::int32_t beam_x = conic_nint(centre[0]);
    // At a first angle of 30 degrees, distance 1000 and centre column 512, the beam column is 512
    // + 577.35, rounded to 1089. Angles near 0 need no shift, and near 90 the tangent grows
    // without bound, so both are left out.
    if ((alpha > 0.001 && alpha < 89.9) || alpha > 90.1)
        beam_x = conic_nint(centre[0] + std::tan(first_angle * M_PI / 180.0) * distance);
    const std::int32_t beam_y = conic_nint(centre[1]);
    const std::int32_t slot = std::clamp(display_state().current_slot, 1, kDisplaySlots);
    const DisplaySlot& s = display_slots().slot[static_cast<std::size_t>(slot - 1)];
    const double m = s.magnification;
    // Frame pixels to display pixels: beam column 256 with origin 100 at magnification 2 gives
    // 312.
    std::int32_t xr = conic_int((beam_x - static_cast<double>(s.origin_column)) * m);
    std::int32_t yr = conic_int((beam_y - static_cast<double>(s.origin_row)) * m);
    if (std::fabs(alpha - 90.0) <= 0.1) {
        // Near 90 degrees there is no finite centre. A yr of -1 makes CURSORS_RBOX_CORNERS lay the
        // box flat, and xr carries only the sign of the angle.
        xr = static_cast<std::int32_t>(CONIC_SIGN(first_angle));
        yr = -1;
    }
    CURSORS_RBOX_SET_CENTRE(xr, yr);
    return 0;
}

void CURSORS_RBOX_CORNERS(std::span<std::int32_t, 4> x, std::span<std::int32_t, 4> y,
                          std::int32_t cx, std::int32_t cy, std::int32_t w, std::int32_t h,
                          std::int32_t xr, std::int32_t yr) {
    // Also catches a box lying on the centre itself, where the distance divided by below would be
    // zero. The halves are integer halves, so widths 4 and 5 give the same corners.
    if (cx == xr) {  // upright
        x[0] = cx - w / 2, x[1] = cx + w / 2, x[2] = cx + w / 2, x[3] = cx - w / 2;
        y[0] = cy - h / 2, y[1] = cy - h / 2, y[2] = cy + h / 2, y[3] = cy + h / 2;
        return;
    }
    if (yr == -1 || cy == yr) {  // lying
        x[0] = cx - h / 2, x[1] = cx + h / 2, x[2] = cx + h / 2, x[3] = cx - h / 2;
        y[0] = cy - w / 2, y[1] = cy - w / 2, y[2] = cy + w / 2, y[3] = cy + w / 2;
        return;
    }
    const double dx = static_cast<double>(cx) - xr;
    const double dy = static_cast<double>(cy) - yr;
    // Twice the distance, so the products below are half extents. Centre (0, 0), box at (30, 40),
    // w 20 and h 10 give L = 100, hx 3, hy 4, wx 6, wy 8 and corners (19, 42), (35, 30), (41, 38),
    // (25, 50).
    const double L = 2.0 * std::sqrt(dx * dx + dy * dy);
    const double hx = std::fabs(h * dx / L), hy = std::fabs(h * dy / L);
    const double wx = std::fabs(w * dx / L), wy = std::fabs(w * dy / L);
    const double A = cx - hx, B = cx + hx, C = cy - hy, E = cy + hy;
    x[0] = conic_nint(A - wy);
    x[2] = conic_nint(B + wy);
    y[1] = conic_nint(C - wx);
    y[3] = conic_nint(E + wx);
    // The sign tells which end of the box holds the leftmost corner; dy cannot be zero here, as
    // the flat case has returned.
    if (dx / dy > 0.0) {
        x[1] = conic_nint(A + wy);
        x[3] = conic_nint(B - wy);
        y[0] = conic_nint(C + wx);
        y[2] = conic_nint(E - wx);
    } else {
        x[1] = conic_nint(B - wy);
        x[3] = conic_nint(A + wy);
        y[0] = conic_nint(E - wx);
        y[2] = conic_nint(C + wx);
    }
}

void CURSORS_DRAW_RBOX(std::int32_t& x, std::int32_t& y, std::int32_t& width,
                       std::int32_t& height) {
    std::array<std::int32_t, 4> cx{}, cy{};
    CURSORS_RBOX_CORNERS(cx, cy, x, y, width, height, g_centre.x, g_centre.y);
    for (std::size_t k = 0; k < 4; ++k)
        V_LINE(cx[k], cy[k], cx[(k + 1) % 4], cy[(k + 1) % 4]);
    // A point replaces its pixel whatever the mode; drawn through the mode
    // the corners go again with the next XOR drawing.
    std::array<std::int16_t, 8> points{};
    for (std::size_t k = 0; k < 4; ++k) {
        // Limited before narrowing, as a corner far off the display would otherwise wrap: 40000
        // becomes 32767.
        points[2 * k] = static_cast<std::int16_t>(std::clamp(cx[k], -32768, 32767));
        points[2 * k + 1] = static_cast<std::int16_t>(std::clamp(cy[k], -32768, 32767));
    }
    v_points_through_mode(points, 4);
}

void CURSORS_RBOX_FILL(std::span<const std::int32_t, 4> x, std::span<const std::int32_t, 4> y,
                       std::int32_t value, std::span<std::int32_t> image, std::int32_t ncols,
                       std::int32_t nrows) {
    if (ncols < 1 || nrows < 1) return;
    // Corners 1..4 of the description at 0..3.
    const double x1 = x[0], x2 = x[1], x3 = x[2], x4 = x[3];
    const double y1 = y[0], y2 = y[1], y3 = y[2], y4 = y[3];
    // Relies on corner 1 being the top and corner 3 the bottom; rows off the frame are cut away
    // here.
    const std::int32_t top = std::max(y[1], 0);
    const std::int32_t bottom = std::min(y[3], nrows - 1);
    for (std::int32_t row = top; row <= bottom; ++row) {
        const double r = row;
        std::int64_t left = x[0];
        // The left side bends at corner 0 and the right side at corner 2. Being strictly above or
        // below the bend means that edge has height, so no division is by zero. With the corners
        // (19, 42), (35, 30), (41, 38), (25, 50), row 34 runs from column 30 to 38.
        if (r < y1)
            left = x[1] + std::int64_t{conic_nint((r - y2) * (x2 - x1) / (y2 - y1))};
        else if (r > y1)
            left = x[0] + std::int64_t{conic_nint((r - y1) * (x4 - x1) / (y4 - y1))};
        std::int64_t right = x[2];
        if (r < y3)
            right = x[1] + std::int64_t{conic_nint((r - y2) * (x2 - x3) / (y2 - y3))};
        else if (r > y3)
            right = x[2] + std::int64_t{conic_nint((r - y3) * (x4 - x3) / (y4 - y3))};
        // Only the columns of the frame: a row never runs on into the next.
        left = std::max<std::int64_t>(left, 0);
        right = std::min<std::int64_t>(right, ncols - 1);
        for (std::int64_t col = left; col <= right; ++col) {
            const std::size_t i = static_cast<std::size_t>(row) * static_cast<std::size_t>(ncols) +
                                  static_cast<std::size_t>(col);
            // Keeps the write inside an image shorter than ncols times nrows.
            if (i < image.size()) image[i] = value;
        }
    }
}

StatusCode CURSORS_RBOX_TRACK(std::int32_t command_mode, std::int32_t& x, std::int32_t& y,
                              std::int32_t& width, std::int32_t& height,
                              std::span<std::int32_t> image, HeaderIn header,
                              CursorsBoxResults& r, std::int32_t interactive,
                              std::int32_t line_weight, std::int32_t no_erase, float delay) {
    return cursor_box_track(BoxShape::turned, command_mode, x, y, width, height, image, header,
                            r, interactive, line_weight, no_erase, delay);
}

StatusCode CURSORS_RBOX(std::int32_t command_mode) {
    // Passes this cursor's own table and results, so a run does not disturb those of the upright
    // box.
    return cursor_box_command(BoxShape::turned, command_mode, cursors_rbox_params().table,
                              g_results, "!> RBOX Statistics:  ", "CURSORS /RBOX");
}

StatusCode CURSORS_RBOX_SAVE_DEFAULTS() { return cfg_save_param_table(cursors_rbox_params().table); }

StatusCode CURSORS_RBOX_LOAD_DEFAULTS() { return cfg_load_param_table(cursors_rbox_params().table); }

}  // namespace drav
