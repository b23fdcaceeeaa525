/*
 * Draws the frame in memory as a surface over a disc, with pixel values giving both the height and
 * the line colours. SURFACE_CMD takes the parameters, has the frame read and widened, deals with a
 * frame not marked as smoothed, draws the colour bar and calls POLE_DRAW_3D. That routine builds a
 * flat mesh of rings, lifts its corners, sorts the polygons from far to near and paints them in
 * that order. The parameter block keeps its values from one command to the next. The eye position
 * is shared too, and must be set before polygons are compared.
 */
#include "display/surface_cmd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "settings/cfgstore.h"
#include "display/colour_table.h"
#include "display/display_frame.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "display/img_draw.h"
#include "display/smooth_cmd.h"
#include "display/surface_scale.h"
#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "shell/cmd_support.h"
#include "support/rounding.h"
#include "support/str.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/v3lib.h"
#include "ui/v3shapes.h"
#include "ui/vlib.h"

namespace drav {

namespace {

SurfaceParams g_params;
// Written by pole_set_eye and read by square_distance; it is file-level because the comparison
// takes only the two polygons.
std::array<float, 3> g_eye{};

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Measures to the first corner only, not to the middle of the polygon. The square root is left out
// because it would not change the order.
float square_distance(const SurfacePolygon& p) {
    const float dx = p[0] - g_eye[0], dy = p[1] - g_eye[1], dz = p[2] - g_eye[2];
    return dx * dx + dy * dy + dz * dz;
}

StatusCode header_int(TextIn key, std::int32_t& value) {
    StatusCode status = 0;
    HDR_GET_NUM(FrameHeader, key, std::span<std::int32_t>(&value, 1), status);
    return status;
}

}  // namespace

SurfaceParams::SurfaceParams() {
    // The order of the rows is fixed by SURFACE_CMD, which reads the numbers by index: 1 rotation,
    // 2 elevation, 3 coarseness, 4 log scale. The coarseness range of 1 to 20 gives rings of 360
    // down to 18 sides.
    param_table_fill(
        table,
        std::array<ParamRow, 5>{{
            {"$1", "Input file", "Enter input filename (or $FRAME)", "$frame", kParamInputFile,
             kParamAsk | kParamRequired, 0.0F, 0.0F},
            {"/ROTATION", "Rotation", "Enter rotation angle", "0", kParamReal, kParamRequired,
             -360.0F, 360.0F},
            {"/ELEVATION", "Elevation", "Enter elevation angle for viewing 3D plot", "30",
             kParamReal, kParamRequired, 0.0F, 90.0F},
            {"/COARSENESS", "Coarseness", "Enter coarseness", "5", kParamReal, kParamRequired,
             1.0F, 20.0F},
            {"/LOGSCALE", "Logscale", "Enter Y to display using a logscale", "N",
             kParamTextYesNo, 0, 0.0F, 0.0F},
        }});
}

SurfaceParams& surface_params() { return g_params; }
void surface_params_reset() { g_params = SurfaceParams{}; }

StatusCode SURFACE_SAVE_DEFAULTS() {
    StatusCode status = 0;
    // Only the texts are written. The record number 5 must stay the same as in
    // SURFACE_LOAD_DEFAULTS, which fills both the texts and the numbers.
    CFG_WRITE_RECORD(5, std::span<const FixedText<80>>(g_params.table.values), status);
    return status;
}

StatusCode SURFACE_LOAD_DEFAULTS() {
    StatusCode status = 0;
    CFG_READ_RECORD(5, std::span<FixedText<80>>(g_params.table.values),
                    std::span<float>(g_params.table.numbers), status);
    return status;
}

// Builds a flat disc in the plane y = 0, its radius half the shorter side of the frame. Each
// polygon holds five points of x, y, z, the fifth repeating the first to close the outline. The
// heights are filled in later by POLE_DRAW_3D. Returns false, with no polygons, when memory runs
// out.
bool surface_build_mesh(std::int32_t rows, std::int32_t cols, float coarseness, SurfaceMesh& mesh) {
    mesh = SurfaceMesh{};
    const std::int32_t side = std::min(rows, cols);
    mesh.radius = static_cast<float>(side) / 2.0F;
    // Coarseness is the angle in degrees of one polygon: 5 gives 360 / 5 = 72 sides and h = 36
    // radial steps. The limit of 360 is applied before the conversion, so a tiny coarseness cannot
    // overflow the integer.
    const double per_ring = coarseness > 0.0F ? 360.0 / static_cast<double>(coarseness) : 3.0;
    mesh.n = std::clamp(static_cast<std::int32_t>(std::min(per_ring, 360.0)), 3, 360);
    mesh.h = mesh.n / 2;
    const auto n = static_cast<std::size_t>(mesh.n);
    std::vector<float> old_ring, new_ring;
    try {
        // One ring more than h, to match the loop limit below. The old ring starts as all zeros,
        // the centre, so the quadrilaterals of the first ring collapse to triangles.
        mesh.polygons.assign(static_cast<std::size_t>(mesh.h + 1) * n, SurfacePolygon{});
        old_ring.assign(3 * n, 0.0F);
        new_ring.assign(3 * n, 0.0F);
    } catch (const std::bad_alloc&) {
        mesh.polygons.clear();
        return false;
    }
    const std::array<float, 3> centre{0.0F, 0.0F, 0.0F};
    const std::array<float, 3> normal{0.0F, 1.0F, 0.0F};
    // Ring k has the radius k R / h.  A running single-precision sum of R / h
    // passes R by rounding before the h-th ring and would lose the outer
    // ring, so each radius is computed from k.
    float r = mesh.radius / static_cast<float>(mesh.h);
    auto put = [](SurfacePolygon& p, int k, const std::vector<float>& ring, std::size_t j) {
        for (std::size_t d = 0; d < 3; ++d) p[static_cast<std::size_t>(3 * k) + d] = ring[3 * j + d];
    };
    // The radius test normally ends the loop after h rings. With a side of 0 every radius is 0,
    // and the ring count ends it after h + 1 rings, just what was allocated.
    while (r <= mesh.radius && mesh.rings <= mesh.h) {
        V3_CIRCLE_POINTS(centre, normal, r, new_ring, mesh.n);
        SurfacePolygon* ring_polygons =
            mesh.polygons.data() + static_cast<std::size_t>(mesh.rings) * n;
        for (std::size_t j = 0; j < n; ++j) {
            // Side 0 joins the last point of the ring to the first, which closes the ring.
            const std::size_t prev = j == 0 ? n - 1 : j - 1;
            const std::size_t here = j == 0 ? 0 : j;
            SurfacePolygon& p = ring_polygons[j];
            put(p, 0, old_ring, prev);
            put(p, 1, old_ring, here);
            put(p, 2, new_ring, here);
            put(p, 3, new_ring, prev);
            put(p, 4, old_ring, prev);
        }
        // The ring just built becomes the inner edge of the next one, so neighbouring rings share
        // their points exactly.
        std::swap(old_ring, new_ring);
        ++mesh.rings;
        r = static_cast<float>(mesh.rings + 1) * mesh.radius / static_cast<float>(mesh.h);
    }
    // Leaves out the outermost ring built: with 72 sides and 36 rings, 35 x 72 = 2520 polygons are
    // used. With a single ring nothing is drawn.
    mesh.used = std::max(mesh.rings - 1, 0) * mesh.n;
    return true;
}

// Puts the eye 16 radii from the origin, raised by the elevation in degrees: 0 is level with the
// disc, 90 straight above, and 30 gives y = 8 R and z = about 13.9 R. The distance matches the one
// given to CHGVIEW.
void pole_set_eye(float radius, float elevation) {
    const double e = static_cast<double>(elevation) * kDegree;
    g_eye = {0.0F, static_cast<float>(16.0 * radius * std::sin(e)),
             static_cast<float>(16.0 * radius * std::cos(e))};
}

// Negative when a is farther away than b, so an ascending sort puts the farthest polygon first.
std::int32_t pole_depth_compare(const SurfacePolygon& a, const SurfacePolygon& b) {
    const float da = square_distance(a), db = square_distance(b);
    if (da > db) return -1;
    if (da == db) return 0;
    return 1;
}

std::vector<SurfaceSegment> surface_edge_ramp(std::span<const float, 3> p1,
                                              std::span<const float, 3> p2, std::int32_t c1,
                                              std::int32_t c2) {
    const bool from_first = c1 < c2;
    const std::span<const float, 3> start = from_first ? p1 : p2;
    const std::span<const float, 3> end = from_first ? p2 : p1;
    const std::int32_t first_colour = std::min(c1, c2);
    // One segment per colour, both ends included, starting from the end with the lower colour.
    // Colours 6 and 3 give four segments coloured 3, 4, 5, 6 running from p2 to p1; equal colours
    // give a single segment.
    const std::int32_t m = std::abs(c1 - c2) + 1;
    std::vector<SurfaceSegment> out(static_cast<std::size_t>(m));
    for (std::int32_t k = 0; k < m; ++k) {
        SurfaceSegment& s = out[static_cast<std::size_t>(k)];
        const float t0 = static_cast<float>(k) / static_cast<float>(m);
        // The end fraction of one segment is the start fraction of the next, so the line has no
        // gaps, and the last one is m / m = 1.
        const float t1 = static_cast<float>(k + 1) / static_cast<float>(m);
        for (std::size_t d = 0; d < 3; ++d) {
            s.from[d] = start[d] + (end[d] - start[d]) * t0;
            s.to[d] = start[d] + (end[d] - start[d]) * t1;
        }
        s.colour = first_colour + k;
    }
    return out;
}

StatusCode POLE_DRAW_3D(std::span<const std::int32_t> image, std::int32_t rows, std::int32_t cols,
                        std::int32_t /*slot*/, float rotation, float elevation, std::int32_t lower,
                        std::int32_t upper, float coarseness, std::int32_t log) {
    SurfaceMesh mesh;
    if (!surface_build_mesh(rows, cols, coarseness, mesh)) return 1;
    std::vector<std::int32_t> colours;
    try {
        colours.assign(mesh.polygons.size() * 5, 0);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    const float R = mesh.radius;
    PERSP(7.5F, 1.0F, -16.0F * R, 16.0F * R);
    StatusCode status = 0;
    CHGVIEW(16.0F * R, 0.0F, -elevation, 0.0F, status);
    V3_TRANSLATE(0.0F, -R / 2.0F, 0.0F, 0);
    pole_set_eye(R, elevation);

    // The rotation is applied when a pixel is looked up, through c and s; the mesh itself is not
    // turned.
    const double turn = static_cast<double>(rotation) * kDegree;
    const auto c = static_cast<float>(std::cos(turn));
    const auto s = static_cast<float>(std::sin(turn));
    const SurfaceScale scale = surface_scale(R, lower, upper, log);
    const auto used = static_cast<std::size_t>(mesh.used);
    // Uses only x and z of a corner, so the value found stays the same after y has been replaced
    // by the height.
    auto value_at = [&](const SurfacePolygon& p, std::size_t e) {
        return surface_value_under(image, rows, cols, R, c, s, p[3 * e], p[3 * e + 2]);
    };
    for (std::size_t i = 0; i < used; ++i)
        for (std::size_t e = 0; e < 5; ++e)
            mesh.polygons[i][3 * e + 1] = scale.height(value_at(mesh.polygons[i], e));

    // Must follow the heights, since the distance to the eye depends on y.
    std::stable_sort(mesh.polygons.begin(),
                     mesh.polygons.begin() + static_cast<std::ptrdiff_t>(used),
                     [](const SurfacePolygon& a, const SurfacePolygon& b) {
                         return pole_depth_compare(a, b) < 0;
                     });
    // Looked up after the sort because colours are stored by polygon position; filled earlier,
    // they would belong to other polygons.
    for (std::size_t i = 0; i < used; ++i)
        for (std::size_t e = 0; e < 5; ++e)
            colours[5 * i + e] = scale.colour(value_at(mesh.polygons[i], e));

    for (std::size_t i = 0; i < used; ++i) {
        const SurfacePolygon& p = mesh.polygons[i];
        // The fill in colour 0 covers the lines of farther polygons already painted behind this
        // one, which is what hides the back of the surface. The outline goes on top afterwards.
        V_SET_COLOR(0);
        V3_FILL_POLYGON(p, 5);
        for (std::size_t e = 0; e < 4; ++e) {
            const std::span<const float, 3> a(p.data() + 3 * e, 3);
            const std::span<const float, 3> b(p.data() + 3 * (e + 1), 3);
            for (const SurfaceSegment& seg :
                 surface_edge_ramp(a, b, colours[5 * i + e], colours[5 * i + e + 1])) {
                const std::array<float, 6> line{seg.from[0], seg.from[1], seg.from[2],
                                                seg.to[0],   seg.to[1],   seg.to[2]};
                V_SET_COLOR(seg.colour);
                V3_POLYLINE(line, 2);
            }
        }
    }
    return 0;
}

StatusCode SURFACE_CMD(std::int32_t& command_mode) {
    ParamTable<5>& t = g_params.table;
    t.prompts[0].set("Enter input filename (or $FRAME)");
    CMD_FRAME_PATTERN("*.mpol");
    ParamBlock block = t.block_with_whole_names();
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;

    const float rotation = t.numbers[1];
    const float elevation = t.numbers[2];
    const float coarseness = t.numbers[3];
    const auto log = round_int(t.numbers[4]);
    DisplayState& ds = display_state();
    // Slots count from 1 and the limit arrays from 0, hence slot - 1 below.
    const std::int32_t slot = std::clamp(ds.current_slot, 1, kDisplaySlots);
    WIN_SELECT(slot, status);
    if (status != 0) return status;
    const auto si = static_cast<std::size_t>(slot - 1);
    const std::int32_t lower = ds.lower[si];
    const std::int32_t upper = ds.upper[si];

    const std::string name(text_trim(param_text(t, 0)));
    // Only the first six characters are compared, in any case, so the default "$frame" matches.
    // The length test keeps a shorter name from passing as the frame in memory.
    if (STR_COMPARE_NOCASE(text_trim(name), "$FRAME", 6) == 0 && text_trim(name).size() >= 6) {
        if (frame_memory().frame_invalid != 0) return kFrameMemoryInvalid;
    } else {
        CMD_SHOW_MESSAGE("Reading input frame ...");
        status = DISPLAY_FRAME(command_mode, name, 0, 0, 0, 256, 256, 1);
        if (status != 0) return status;
    }
    // The plot reads the image as 32-bit counts, so the pixels have to be widened first, whether
    // the frame was just read or already there.
    if ((status = expand_frame_memory()) != 0) return status;
    frame_memory().frame_invalid = 0;

    FixedText<80> type;
    HDR_GET_TEXT(FrameHeader, kHdrType, type.span(), 0, status);
    if (status != 0) return status;
    // The 3 x 3 filters append ", SMOOTHED" to TYPE, so a frame that went through them skips this
    // step. Otherwise mode 0 runs the box average, and other modes show a notice whose failure
    // ends the command.
    if (STR_INDEX_NOCASE(type.view(), "SMOOTHED") == 0) {
        if (command_mode == 0) {
            SMOOTH_CONVOLVE(command_mode);
        } else {
            display_frame_services().press_enter("Frame type is not SMOOTHED", status);
            if (status != 0) return status;
        }
    }

    FixedText<80> title;
    std::int32_t rows = 0, cols = 0, npixelb = 0, noverfl = 0;
    HDR_GET_TEXT(FrameHeader, kHdrTitle, title.span(), 0, status);
    if (status != 0) return status;
    if ((status = header_int(kHdrNrows, rows)) != 0) return status;
    if ((status = header_int(kHdrNcols, cols)) != 0) return status;
    if ((status = header_int(kHdrNpixelb, npixelb)) != 0) return status;
    if ((status = header_int(kHdrNoverfl, noverfl)) != 0) return status;
    // Checked before rows x cols is used as the length of the image view.
    if (rows < 1 || cols < 1 || rows > kFrameMaxSide || cols > kFrameMaxSide)
        return fra_status(kFraArrayTooSmall);

    WIN_SELECT(slot, status);
    if (status != 0) return status;
    V_PUSH();
    V_SET_BACKGROUND(V_COLOR_WINBG());
    V_CLEAR(0, 0, 9999, 9999);
    V_POP();
    CMD_SHOW_MESSAGE("Drawing 3D surface plot...");
    IMG_SET_LOG_SCALE(log);
    // The colour bar has its own status, so the plot is still drawn when the bar cannot be.
    StatusCode bar_status = 0;
    std::int32_t bar_viewport = 0;
    WIN_VIEWPORT(kWinColourScale, bar_viewport, bar_status);
    if (bar_status == 0) IMG_DRAW_COLOR_BAR_LOG(bar_viewport, lower, upper, bar_status, log);
    // The bar belongs to another viewport, so the image window is selected again before the plot.
    WIN_SELECT(slot, status);
    if (status != 0) return status;

    const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    status = POLE_DRAW_3D(std::span<const std::int32_t>(FrameImage.data(), n), rows, cols, slot,
                          rotation, elevation, lower, upper, coarseness, log);
    // Only a plot that succeeded goes into the script, with all five parameters.
    if (status == 0 && cmd_services().script_is_on())
        cmd_record_command_whole("SURFACE", 5, t.names, t.values, t.whole, t.flags);
    return status;
}

}  // namespace drav
