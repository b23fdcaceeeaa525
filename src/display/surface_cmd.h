// The SURFACE verb and the 3-D surface view: the counts over the disc
// inscribed in a frame drawn as the heights of a polar mesh in perspective,
// seen from a chosen elevation and turned by a chosen rotation, hidden parts
// covered by painting from far to near.  Heights and colours are
// display/surface_scale.h.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "shell/params.h"
#include "support/err.h"

namespace drav {

// The verb.  command_mode: the word of RunModeFlags.
StatusCode SURFACE_CMD(std::int32_t& command_mode);

// The parameter block: "$1" the input file, /ROTATION, /ELEVATION,
// /COARSENESS, /LOGSCALE.
struct SurfaceParams {
    ParamTable<5> table;
    SurfaceParams();
};
SurfaceParams& surface_params();
// The built-in block (tests).
void surface_params_reset();

// Configuration pair: five texts.  No configuration driver calls them.
StatusCode SURFACE_SAVE_DEFAULTS();
StatusCode SURFACE_LOAD_DEFAULTS();

// One mesh polygon: five vertices (x, y, z), the last repeating the first.
using SurfacePolygon = std::array<float, 15>;

// The polar mesh of a rows x cols frame: S = min(rows, cols), R = S / 2,
// n = INT(360 / coarseness) points per ring, h = n / 2; the h rings of
// radius k R / h, each of n points
// (V3_CIRCLE_POINTS in the x-z plane, the last repeating the first); n
// polygons between each ring and the one inside it (ring 0 the centre).
// The polygons of the outermost ring are built but not used.
struct SurfaceMesh {
    std::int32_t n = 0;
    std::int32_t h = 0;
    float radius = 0.0F;
    std::int32_t rings = 0;  // rings built
    std::int32_t used = 0;   // (rings - 1) x n
    std::vector<SurfacePolygon> polygons;  // room for (h + 1) x n
};
// False when the heap cannot give the room.
bool surface_build_mesh(std::int32_t rows, std::int32_t cols, float coarseness, SurfaceMesh& mesh);

// The eye point of the depth order: (0, 16 R sin(elevation), 16 R cos(elevation)).
void pole_set_eye(float radius, float elevation);
// -1 when the first vertex of a is farther from the eye than that of b
// (squared distances), 0 when equal, 1 otherwise.
std::int32_t pole_depth_compare(const SurfacePolygon& a, const SurfacePolygon& b);

// One segment of an edge drawn as a colour ramp.
struct SurfaceSegment {
    std::array<float, 3> from{};
    std::array<float, 3> to{};
    std::int32_t colour = 0;
};
// The edge p1-p2 with colour indices c1, c2: m = |c1 - c2| + 1 segments of
// 1/m of the edge from the end of the smaller index (the second end when
// they are equal), coloured from that index upwards.
std::vector<SurfaceSegment> surface_edge_ramp(std::span<const float, 3> p1,
                                              std::span<const float, 3> p2, std::int32_t c1,
                                              std::int32_t c2);

// Draw image (32-bit counts, row-major) as a surface into the current
// viewport.  Returns 0, or 1 when the heap cannot give the room.
StatusCode POLE_DRAW_3D(std::span<const std::int32_t> image, std::int32_t rows, std::int32_t cols,
                        std::int32_t slot, float rotation, float elevation, std::int32_t lower,
                        std::int32_t upper, float coarseness, std::int32_t log);

}  // namespace drav
