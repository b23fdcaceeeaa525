/*
 * Derives the beam centre and the sample-to-detector distance in pixels of a frame that may be
 * zoomed. Corrections are added while the centre row still counts from the bottom; the row is then
 * flipped, as ZOOM_TRANSFORM expects it from the top.
 */
#include "frames/beam_geometry.h"

#include <cmath>

#include "frames/fra_scale.h"
#include "frames/hdr_catalogue.h"

namespace drav {

StatusCode cursor_beam_geometry(HeaderIn header, std::int32_t nrows,
                                std::array<float, 2>& centre, float& distance_cm,
                                float& first_angle, float& distance) {
    std::array<float, 6> detpar{};
    StatusCode optional = 0;
    HDR_GET_NUM(header, kHdrDetpar, std::span<float>(detpar), optional);
    // When DETPAR cannot be read, the values passed in stay uncorrected and no error is returned.
    if (optional == 0) {
        centre[0] += detpar[0];
        centre[1] += detpar[1];
        distance_cm += detpar[2];
        first_angle += detpar[3];
    }
    centre[1] = static_cast<float>(nrows - 1) - centre[1];
    distance = static_cast<float>(nrows) * FRA_DIST_TO_PIXELS(distance_cm) / 512.0F;
    std::array<float, 3> zoom{};
    StatusCode status = 0;
    HDR_GET_NUM(header, kHdrZoom, std::span<float>(zoom), status);
    if (status != 0) return status;
    ZOOM_TRANSFORM(centre, distance, zoom, nrows);
    return 0;
}

void ZOOM_TRANSFORM(std::span<float, 2> point, float& length, std::span<const float, 3> zoom,
                    std::int32_t size) {
    if (size < 1 || size > 16384) return;  // no whole pixels per zoom unit
    // Zoom units per pixel. For size 512 this is 32, so an x origin of 4096 is pixel 128, and at
    // magnification 2 x = 200 becomes (200 - 128) * 2 = 144.
    const float c = static_cast<float>(16384 / size);
    const float ox = std::trunc(zoom[0]);
    const float oy = std::trunc(zoom[1]);
    const float mag = zoom[2];
    const float top = static_cast<float>(size - 1);
    point[0] = (point[0] - ox / c) * mag;
    const float t = top - point[1];
    point[1] = top - (t - oy / c) * mag;
    length *= mag;
}

}  // namespace drav
