// The header items of a test frame with a known beam geometry: ANGLES (the
// swing, the others 0), CENTER (x, y counted from the bottom row), DISTANC
// (cm), a Cu wavelength, no zoom, unit scale, unwarped, and with bitmask no
// pixel mask ("$NULL"; without, no BITMASK item at all).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <span>

#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"

namespace drav::test {

inline void put_beam_header(HeaderBuffer& h, float swing, std::array<float, 2> centre, float distance_cm,
                            bool bitmask = true) {
    StatusCode st = 0;
    const std::array<float, 4> angles{swing, 0.0F, 0.0F, 0.0F};
    HDR_PUT_NUM(h, kHdrAngles, std::span<const float>(angles), st);
    HDR_PUT_NUM(h, kHdrCenter, std::span<const float>(centre), st);
    const std::array<float, 1> distance{distance_cm};
    HDR_PUT_NUM(h, kHdrDistanc, std::span<const float>(distance), st);
    const std::array<float, 3> lambda{1.54184F, 1.54056F, 1.54439F};
    HDR_PUT_NUM(h, kHdrWavelen3, std::span<const float>(lambda), st);
    const std::array<float, 3> zoom{0.0F, 0.0F, 1.0F};
    HDR_PUT_NUM(h, kHdrZoom, std::span<const float>(zoom), st);
    const std::array<float, 2> linear{1.0F, 0.0F};
    HDR_PUT_NUM(h, kHdrLinear, std::span<const float>(linear), st);
    HDR_PUT_TEXT(h, kHdrType, "UNWARPED", 0, st);
    if (bitmask) HDR_PUT_TEXT(h, kHdrBitmask, "$NULL", 0, st);
    ASSERT_EQ(st, 0);
}

}  // namespace drav::test
