// The software framebuffer: one 8-bit pixel value per pixel of the main
// window's client area, rows top to bottom.  It is the backing store of the
// window; a repaint copies it through the 256-entry colour table.
//
// The raster operations combine pixel values (not colour indices) bit by bit.
// The kernels below take every input explicitly so that they can be tested on
// their own and used from any thread on disjoint framebuffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace drav {

enum class RasterOp : std::uint8_t { kCopy, kXor, kOr, kAnd };

// OR of two pixel values that keeps an overlay pixel one.  Pixel values
// 128..239 show the cursor colour; both overlay planes ORed onto image level
// 48..63 (or onto an overlay pixel) would reach 240..255, the named window
// colours and the fixed system colours.  There the lower overlay plane (64)
// is left out instead: the pixel stays in the cursor colour and its bits 0..5
// still hold the level under it.
inline std::uint8_t pixel_or(std::uint8_t dst, std::uint8_t src) {
    const auto overlay = [](std::uint8_t v) { return v >= 128 && v < 240; };
    const auto r = static_cast<std::uint8_t>(dst | src);
    return r >= 240 && (overlay(dst) || overlay(src)) ? static_cast<std::uint8_t>(r & ~64) : r;
}

// Pixel values 10..63 show black.  A level of 10 or more with both overlay
// planes clear is the dark backing of a text drawn over the image (see
// pixel_dark_backing); it holds the level as an overlay pixel does.
constexpr std::uint8_t kFirstBlackValue = 10;

// An overlay pixel (128..239) or a dark backing (below 64) back to the level
// it covers: value 64 + its bits 0..5.  Image pixels 64..127, and the window
// and system colours from 240 on (a caption drawn over the frame), are left
// as they are.
inline std::uint8_t pixel_clear_overlay(std::uint8_t v) {
    return v < 240 ? static_cast<std::uint8_t>((v & 63) | 64) : v;
}

// A pixel under the backing of a text over the image: an image or overlay
// pixel takes its level with both overlay planes clear, which shows black
// and which the overlay clear gives back; a level below 10 (whose value
// would show a system colour) shows the image instead.  Values below 64 and
// from 240 on are left as they are.
inline std::uint8_t pixel_dark_backing(std::uint8_t v) {
    if (v < 64 || v >= 240) return v;
    const auto level = static_cast<std::uint8_t>(v & 63);
    return level >= kFirstBlackValue ? level : static_cast<std::uint8_t>(level | 64);
}

inline std::uint8_t raster_apply(RasterOp op, std::uint8_t dst, std::uint8_t src) {
    switch (op) {
        case RasterOp::kCopy: return src;
        case RasterOp::kXor: return static_cast<std::uint8_t>(dst ^ src);
        case RasterOp::kOr: return pixel_or(dst, src);
        case RasterOp::kAnd: return static_cast<std::uint8_t>(dst & src);
    }
    return dst;
}

// A rectangle of window pixels; empty when w or h <= 0.
struct PixelRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    bool empty() const { return w <= 0 || h <= 0; }
    bool contains(int px, int py) const {
        return px >= x && py >= y && px - x < w && py - y < h;
    }
    bool operator==(const PixelRect&) const = default;
};

PixelRect rect_intersect(PixelRect a, PixelRect b);
// The smallest rectangle holding both (an empty one adds nothing).
PixelRect rect_union(PixelRect a, PixelRect b);

class Framebuffer {
public:
    // Largest width or height the framebuffer accepts.
    static constexpr int kMaxSide = 8192;

    // Make a w x h picture filled with `fill`.  false (and an empty picture)
    // when w or h is negative or above kMaxSide, or memory is short.
    bool create(int w, int h, std::uint8_t fill);
    void release();

    int width() const { return w_; }
    int height() const { return h_; }
    int stride() const { return w_; }
    PixelRect bounds() const { return {0, 0, w_, h_}; }

    std::span<const std::uint8_t> pixels() const { return px_; }
    std::span<std::uint8_t> pixels() { return px_; }
    std::uint8_t at(int x, int y) const {
        return px_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) +
                   static_cast<std::size_t>(x)];
    }
    std::uint8_t* row(int y) { return px_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w_); }
    const std::uint8_t* row(int y) const {
        return px_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w_);
    }

    // Per-primitive marks, so that an XOR primitive changes each pixel once
    // however often its pen passes over it.  begin_marks() starts a new
    // primitive; mark() is true the first time a pixel is marked in it.
    void begin_marks();
    bool mark(int x, int y);

private:
    int w_ = 0;
    int h_ = 0;
    std::vector<std::uint8_t> px_;
    std::vector<std::uint32_t> marks_;
    std::uint32_t mark_generation_ = 0;
};

// Apply op with `value` to every pixel of r (cut to the framebuffer).
void fb_fill(Framebuffer& fb, PixelRect r, RasterOp op, std::uint8_t value);
// Take the overlay planes out of every pixel of r (pixel_clear_overlay).
void fb_clear_overlay(Framebuffer& fb, PixelRect r);

// Transfer a block of pixel values, w x h, rows `src_stride` bytes apart, to
// (x, y) with op, changing only pixels inside clip (cut to the framebuffer).
// Only the rows that src holds completely are transferred.
void fb_blit(Framebuffer& fb, PixelRect clip, int x, int y, std::span<const std::uint8_t> src,
             int src_stride, int w, int h, RasterOp op);

}  // namespace drav
