// The frame the integration benchmarks run on: 2048 x 2048 pixels of counts
// 0..4999 spread by a multiplicative hash, the beam in the middle at a
// distance of 2048 pixels, swing 0, every pixel inside the mask and the
// active area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "settings/correction_state.h"
#include "corrections/mask_store.h"
#include "frames/conic_geometry.h"
#include "frames/chi_geometry.h"
#include "frames/integrate_geometry.h"
#include "integration/integrate_sum.h"

namespace bench_frame {

constexpr int kSide = 2048;
constexpr std::size_t kPixels = static_cast<std::size_t>(kSide) * kSide;
constexpr float kCentre = 1023.5F, kDistance = 2048.0F;

inline const std::vector<std::int32_t>& frame() {
    static const std::vector<std::int32_t> image = [] {
        std::vector<std::int32_t> v(kPixels);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<std::int32_t>((i * 2654435761u) % 5000);
        return v;
    }();
    return image;
}

// An empty mask and the whole frame as the active area.
inline void open_mask() {
    drav::MSK_CREATE(kSide, kSide);
    drav::active_octagon().test = drav::whole_frame_octagon(kSide);
}

// The conic geometry of the frame (lambda 1.5418) and the mask opened; a
// region of every chi from two_theta_begin to two_theta_end over the frame.
inline drav::ConicRegion whole_frame_region(float two_theta_begin, float two_theta_end) {
    drav::ConicGeometry& g = drav::conic_geometry();
    g.swing = 0.0F;
    g.distance = kDistance;
    g.centre_x = g.centre_y = kCentre;
    g.angles = {0.0F, 0.0F, 0.0F, 0.0F};
    drav::INTEGRATE_SET_CHI_GEOMETRY(1024, 1024, {kCentre, kCentre}, g.angles, kDistance);
    drav::INTEGRATE_SET_2THETA_GEOMETRY({kCentre, kCentre}, g.angles, kDistance, {1.5418F, 0.0F, 0.0F});
    open_mask();
    drav::ConicRegion r;
    r.two_theta_begin = two_theta_begin;
    r.two_theta_end = two_theta_end;
    r.chi_begin = -180.0F;
    r.chi_end = 180.0F;
    r.image = std::as_bytes(std::span(frame()));
    r.nrows = r.ncols = kSide;
    r.x0 = r.y0 = 1024;
    r.centre = {kCentre, kCentre};
    r.distance = kDistance;
    return r;
}

}  // namespace bench_frame
