/*
 * Keeps the main window's pixels in memory and draws filled rectangles and pixel blocks into them.
 * fb_fill, fb_clear_overlay and fb_blit first cut their rectangle with rect_intersect; the row
 * loops behind them check no bounds and rely on that cut. The raster operation is chosen once per
 * call and compiled into its own loop as a template argument. Marks live beside the pixels in the
 * same object and share their index, so they are sized by begin_marks after create has set the
 * picture size.
 */
#include "ui/framebuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace drav {

// Edges are summed in 64 bits and the size is capped at INT32_MAX: one-pixel rectangles at x =
// -2000000000 and x = 2000000000 span more than an int holds.
PixelRect rect_union(PixelRect a, PixelRect b) {
    if (a.empty()) return b.empty() ? PixelRect{} : b;
    if (b.empty()) return a;
    const long long x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const long long x1 = std::max<long long>(static_cast<long long>(a.x) + a.w, static_cast<long long>(b.x) + b.w);
    const long long y1 = std::max<long long>(static_cast<long long>(a.y) + a.h, static_cast<long long>(b.y) + b.h);
    return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(std::min<long long>(x1 - x0, INT32_MAX)),
            static_cast<int>(std::min<long long>(y1 - y0, INT32_MAX))};
}

PixelRect rect_intersect(PixelRect a, PixelRect b) {
    if (a.empty() || b.empty()) return {};
    // 64-bit edges: a rectangle may come from caller values near the int range.
    long long x0 = std::max<long long>(a.x, b.x);
    long long y0 = std::max<long long>(a.y, b.y);
    long long x1 = std::min<long long>(static_cast<long long>(a.x) + a.w, static_cast<long long>(b.x) + b.w);
    long long y1 = std::min<long long>(static_cast<long long>(a.y) + a.h, static_cast<long long>(b.y) + b.h);
    // Rectangles that only touch share no pixel: x 0..9 and x 10..14 give x0 = x1 = 10, hence the
    // empty result.
    if (x1 <= x0 || y1 <= y0) return {};
    return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
            static_cast<int>(y1 - y0)};
}

// The old picture goes first, and the size is stored only once the pixels exist, so a failure
// leaves 0 x 0. A side of 0 is accepted and returns true.
bool Framebuffer::create(int w, int h, std::uint8_t fill) {
    release();
    if (w < 0 || h < 0 || w > kMaxSide || h > kMaxSide) return false;
    try {
        px_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill);
    } catch (const std::bad_alloc&) {
        px_.clear();
        return false;
    }
    w_ = w;
    h_ = h;
    return true;
}

void Framebuffer::release() {
    w_ = 0;
    h_ = 0;
    // Swapping with a temporary gives the memory back; clear() would keep the capacity.
    std::vector<std::uint8_t>().swap(px_);
    std::vector<std::uint32_t>().swap(marks_);
    mark_generation_ = 0;
}

// Starting a primitive raises the generation instead of clearing the marks, so the cost doesn't
// grow with the picture. 0 stands for "never marked", which is why a wrap restarts at 1.
void Framebuffer::begin_marks() {
    if (marks_.size() != px_.size()) {
        marks_.assign(px_.size(), 0);
        mark_generation_ = 0;
    }
    if (++mark_generation_ == 0) {  // wrapped: forget every old mark
        std::fill(marks_.begin(), marks_.end(), 0);
        mark_generation_ = 1;
    }
}

// The caller must have called begin_marks since the last create and must pass a position inside
// the picture; neither is checked here.
bool Framebuffer::mark(int x, int y) {
    std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x);
    if (marks_[i] == mark_generation_) return false;
    marks_[i] = mark_generation_;
    return true;
}

namespace {

// op of a and b on eight pixels at once.
template <RasterOp Op>
std::uint64_t raster_apply8(std::uint64_t a, std::uint64_t b) {
    // XOR and AND carry nothing between bits, so eight pixels fit one word. OR must not come here:
    // pixel_or decides by each whole pixel value.
    if constexpr (Op == RasterOp::kXor) return a ^ b;
    if constexpr (Op == RasterOp::kAnd) return a & b;
    return b;
}

template <RasterOp Op>
void fill_rows(Framebuffer& fb, PixelRect r, std::uint8_t value) {
    // Repeats the value in all eight bytes: 0x0F becomes 0x0F0F0F0F0F0F0F0F.
    const std::uint64_t value8 = value * 0x0101010101010101ULL;
    const auto w = static_cast<std::size_t>(r.w);
    for (int y = r.y; y < r.y + r.h; ++y) {
        std::uint8_t* p = fb.row(y) + r.x;
        if constexpr (Op == RasterOp::kCopy) {
            std::memset(p, value, w);
        } else if constexpr (Op == RasterOp::kOr) {
            for (std::size_t i = 0; i < w; ++i) p[i] = pixel_or(p[i], value);
        } else {
            std::size_t i = 0;
            for (; i + 8 <= w; i += 8) {
                std::uint64_t v;
                // memcpy because p + i need not be aligned for a 64-bit access.
                std::memcpy(&v, p + i, 8);
                v = raster_apply8<Op>(v, value8);
                std::memcpy(p + i, &v, 8);
            }
            // The pixels left over: a width of 21 takes two words, then 5 single pixels.
            for (; i < w; ++i) p[i] = raster_apply(Op, p[i], value);
        }
    }
}

template <RasterOp Op>
void blit_rows(Framebuffer& fb, PixelRect r, const std::uint8_t* src, int src_stride) {
    for (int y = 0; y < r.h; ++y) {
        std::uint8_t* d = fb.row(r.y + y) + r.x;
        const std::uint8_t* s = src + static_cast<std::size_t>(y) * static_cast<std::size_t>(src_stride);
        if constexpr (Op == RasterOp::kCopy) {
            std::copy_n(s, r.w, d);
        } else {
            for (int i = 0; i < r.w; ++i) d[i] = raster_apply(Op, d[i], s[i]);
        }
    }
}

}  // namespace

void fb_fill(Framebuffer& fb, PixelRect r, RasterOp op, std::uint8_t value) {
    r = rect_intersect(r, fb.bounds());
    if (r.empty()) return;
    switch (op) {
        case RasterOp::kCopy: fill_rows<RasterOp::kCopy>(fb, r, value); break;
        case RasterOp::kXor: fill_rows<RasterOp::kXor>(fb, r, value); break;
        case RasterOp::kOr: fill_rows<RasterOp::kOr>(fb, r, value); break;
        case RasterOp::kAnd: fill_rows<RasterOp::kAnd>(fb, r, value); break;
    }
}

void fb_clear_overlay(Framebuffer& fb, PixelRect r) {
    r = rect_intersect(r, fb.bounds());
    // Blocks of a constant length, which the compiler clears many pixels at
    // a time, then the rest of the row.
    constexpr int kRun = 64;
    for (int y = r.y; y < r.y + r.h && !r.empty(); ++y) {
        std::uint8_t* p = fb.row(y) + r.x;
        int i = 0;
        // A width of 150 gives two runs of 64, then 22 single pixels.
        for (; i + kRun <= r.w; i += kRun)
            for (int k = 0; k < kRun; ++k) p[i + k] = pixel_clear_overlay(p[i + k]);
        for (; i < r.w; ++i) p[i] = pixel_clear_overlay(p[i]);
    }
}

void fb_blit(Framebuffer& fb, PixelRect clip, int x, int y, std::span<const std::uint8_t> src,
             int src_stride, int w, int h, RasterOp op) {
    // With w at least 1, this check also keeps the stride above 0 for the division below.
    if (w <= 0 || h <= 0 || src_stride < w) return;
    // Rows that src holds completely.
    std::size_t stride = static_cast<std::size_t>(src_stride);
    // The last row needs only w bytes, not a full stride: 42 bytes with w = 10 and stride 16 give
    // (42 - 10) / 16 + 1 = 3 rows.
    std::size_t rows = src.size() < static_cast<std::size_t>(w)
                           ? 0
                           : (src.size() - static_cast<std::size_t>(w)) / stride + 1;
    if (rows < static_cast<std::size_t>(h)) h = static_cast<int>(rows);
    PixelRect r = rect_intersect(rect_intersect({x, y, w, h}, clip), fb.bounds());
    if (r.empty()) return;
    // Skips the source rows and columns cut off at the top and left: with x = -3 and r.x = 0, each
    // row starts at its fourth pixel.
    const std::uint8_t* s = src.data() + static_cast<std::size_t>(r.y - y) * stride +
                            static_cast<std::size_t>(r.x - x);
    switch (op) {
        case RasterOp::kCopy: blit_rows<RasterOp::kCopy>(fb, r, s, src_stride); break;
        case RasterOp::kXor: blit_rows<RasterOp::kXor>(fb, r, s, src_stride); break;
        case RasterOp::kOr: blit_rows<RasterOp::kOr>(fb, r, s, src_stride); break;
        case RasterOp::kAnd: blit_rows<RasterOp::kAnd>(fb, r, s, src_stride); break;
    }
}

}  // namespace drav
