// What the frame display and its cursors call of the floors above them: the
// spatial correction's map of a display position (the cursors show where a
// pixel lies once corrected), the flood correction of a frame shown with a
// flood, and the video snapshot of the displayed frame.  Each is a seam
// (support/seam.h) that the program's wiring (program/wiring.h) binds to the
// routine of the same name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frames/hdr.h"
#include "support/err.h"
#include "support/seam.h"
#include "support/text.h"

namespace drav {

// SPA_MAP_DISPLAY_POINT: a display position of a raw frame of size n shown
// with view (origins, magnification) -> the display position of its
// corrected place.
inline Seam<void(float dx, float dy, std::int32_t n, std::span<const float, 3> view, float& x_out,
                 float& y_out, StatusCode& status)>
    display_map_point_seam{"SPA_MAP_DISPLAY_POINT"};
// FLOOD_APPLY_FRAME: the frame divided by a flood frame.
inline Seam<void(std::span<std::byte> frame_image, HeaderOut frame_header,
                 std::span<const std::byte> flood_image, HeaderIn flood_header, StatusCode& status)>
    display_flood_apply_seam{"FLOOD_APPLY_FRAME"};
// VID_SAVE_IMAGE: the video snapshot written to path.
inline Seam<void(TextIn path, StatusCode& status)> display_video_save_seam{"VID_SAVE_IMAGE"};
// integrate_load_filter_area and INTEGRATE_PIXEL_ACTIVE: the integrations'
// usable-pixel area, loaded and asked of one pixel (SMOOTH keeps to it).
inline Seam<void()> display_load_filter_area_seam{"integrate_load_filter_area"};
inline Seam<bool(std::int32_t x, std::int32_t y)> display_pixel_active_seam{"INTEGRATE_PIXEL_ACTIVE"};

}  // namespace drav
