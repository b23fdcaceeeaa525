// Helpers shared by the frame file tests: a header of a given size, frames of
// counts, and reading items back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "frames/fra_layout.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "frames/hdr_test_util.h"

namespace drav::test {

inline std::int32_t hdr_int(const HeaderBuffer& h, TextIn key) {
    std::int32_t v = -12345;
    EXPECT_EQ(fra_get_int(h, key, v), 0);
    return v;
}

inline void set_hdr_int(HeaderBuffer& h, TextIn key, std::int32_t v) {
    ASSERT_EQ(fra_put_int(h, key, v), 0);
}

inline std::array<float, 2> hdr_pair(const HeaderBuffer& h, TextIn key) {
    std::array<float, 2> v{-1.0f, -1.0f};
    StatusCode st = 0;
    HDR_GET_NUM(h, key, std::span<float>(v), st);
    EXPECT_EQ(st, 0);
    return v;
}

inline void set_hdr_pair(HeaderBuffer& h, TextIn key, float a, float b) {
    const float v[2] = {a, b};
    StatusCode st = 0;
    HDR_PUT_NUM(h, key, std::span<const float>(v), st);
    ASSERT_EQ(st, 0);
}

// A byte buffer holding 32-bit counts, with typed access.
struct Counts {
    std::vector<std::byte> bytes;

    explicit Counts(std::size_t capacity) : bytes(capacity, std::byte{0}) {}

    std::int32_t get(std::size_t i) const {
        std::int32_t v;
        std::memcpy(&v, bytes.data() + 4 * i, 4);
        return v;
    }
    void set(std::size_t i, std::int32_t v) { std::memcpy(bytes.data() + 4 * i, &v, 4); }
    std::span<std::byte> span() { return bytes; }
};

// Typed reads of packed pixels.
inline std::uint32_t packed_pixel(std::span<const std::byte> data, std::size_t i, int npixelb) {
    std::uint32_t v = 0;
    std::memcpy(&v, data.data() + i * static_cast<std::size_t>(npixelb),
                static_cast<std::size_t>(npixelb));
    return v;
}

// The frame tests start from a default header (the fixed world of
// FixedHdrSources) without TEKO$512MAXOVF.
class FrameFixture : public FixedHdrSources {
protected:
    void SetUp() override {
        FixedHdrSources::SetUp();
        env_.unset("TEKO$512MAXOVF");
        env_.unset("TEKO_512MAXOVF");
    }

    // A default header for an nrows x ncols frame of npixelb bytes.
    HeaderBuffer frame_header(std::int32_t nrows, std::int32_t ncols, std::int32_t npixelb,
                              std::int32_t noverfl = 0) {
        HeaderBuffer h = init_header("Test frame");
        set_hdr_int(h, kHdrNrows, nrows);
        set_hdr_int(h, kHdrNcols, ncols);
        set_hdr_int(h, kHdrNpixelb, npixelb);
        set_hdr_int(h, kHdrNoverfl, noverfl);
        return h;
    }
};

}  // namespace drav::test
