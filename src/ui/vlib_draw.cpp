// Drawing primitives: points, lines, shapes, image blocks, read-back, the
// masked clear and the clip rectangle.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/err.h"
#include "ui/primitives.h"
#include "ui/viewport.h"
#include "ui/vlib.h"
#include "ui/vlib_internal.h"

namespace drav {

namespace {

// Single image rows are collected here and drawn as one block.
constexpr std::size_t kBatchBytes = 65536;
struct RowBatch {
    std::array<std::uint8_t, kBatchBytes> rows{};
    std::int32_t count = 0;
    std::int32_t x = 0;  // window position and width of the first row
    std::int32_t y = 0;
    std::int32_t w = 0;
};
RowBatch g_batch;

Framebuffer& fb() { return display_device().surface; }
bool drawable() { return display_device().created; }

// Copy under a restricted mask ORs the colour in; colour 0, which would add
// nothing, erases the masked planes of the pen's pixels instead (a curve
// drawn into a graph plane is taken out by drawing it again in colour 0).
std::uint8_t pen_planes(const DrawingState& s) {
    const bool erase = s.mode == 0 && s.pen_op == RasterOp::kOr && s.colour == 0;
    return erase ? static_cast<std::uint8_t>(s.V_wmask & 0xFF) : std::uint8_t{0xFF};
}

PenPainter make_painter() {
    const DrawingState& s = drawing_state();
    return PenPainter(fb(), v_clip(), s.pen_op, v_pixel_value(s.colour),
                      PenShape{s.line_style != -1, std::max(1, s.line_width)}, pen_planes(s));
}

// The pixels a pen may reach beyond the points it is drawn through.
int pen_margin() { return std::max(1, drawing_state().line_width) + 1; }

// The box of the points a primitive went through.
struct PointBox {
    long long x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool any = false;
    void add(PixelPoint p) {
        x0 = any ? std::min(x0, p.x) : p.x;
        y0 = any ? std::min(y0, p.y) : p.y;
        x1 = any ? std::max(x1, p.x) : p.x;
        y1 = any ? std::max(y1, p.y) : p.y;
        any = true;
    }
    void touched(int margin) const {
        if (any) v_touched_box(x0, y0, x1, y1, margin);
    }
};

PixelPoint to_window(std::int32_t x, std::int32_t y) {
    std::int32_t X, Y, W, H;
    V_TO_WINDOW(x, y, 0, 0, X, Y, W, H);
    return {X, Y};
}

// Rows padded to a multiple of 4 bytes.
std::size_t padded(std::int32_t w) { return (static_cast<std::size_t>(w) + 3) & ~std::size_t{3}; }

// Colour indices to pixel values: index + 64, at most 255.  Eight bytes at a
// time: the low seven bits of each byte plus 64 cannot carry into the next
// byte; the top bit is put back with XOR, and bytes of 192 and more (where
// the add overflows) become 255.
void convert_row(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kTop = 0x8080808080808080ULL;
    constexpr std::uint64_t kAdd = 0x4040404040404040ULL;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, src + i, 8);
        std::uint64_t r = ((x & kLow7) + kAdd) ^ (x & kTop);
        std::uint64_t over = x & (x << 1) & kTop;  // bits 7 and 6 both set
        r |= (over >> 7) * 0xFF;
        std::memcpy(dst + i, &r, 8);
    }
    for (; i < n; ++i) dst[i] = v_pixel_value(src[i]);
}

// An image block drawn under the image mask replaces the image planes and
// keeps the others: ORed in, each drawing would add its levels' bits to
// those of the last one (a live display that grows would show counts 2 and
// 3, or 4 to 7, in one colour).
bool image_planes_only() {
    const DrawingState& s = drawing_state();
    return s.mode == 0 && s.V_wmask == V_IMAGE_MASK();
}

void put_image_planes(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    constexpr auto keep = static_cast<std::uint8_t>(~V_IMAGE_MASK() & 0xFF);
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = static_cast<std::uint8_t>((dst[i] & keep) | (src[i] & ~keep));
}

void draw_batch() {
    if (g_batch.count > 0 && g_batch.w > 0) {
        std::size_t stride = padded(g_batch.w);
        if (image_planes_only()) {
            const PixelRect r = rect_intersect(
                rect_intersect({g_batch.x, g_batch.y, g_batch.w, g_batch.count}, v_clip()),
                fb().bounds());
            for (int row = r.y; row < r.y + r.h; ++row)
                put_image_planes(fb().row(row) + r.x,
                                 g_batch.rows.data() +
                                     static_cast<std::size_t>(row - g_batch.y) * stride +
                                     static_cast<std::size_t>(r.x - g_batch.x),
                                 static_cast<std::size_t>(std::max(r.w, 0)));
        } else {
            fb_blit(fb(), v_clip(), g_batch.x, g_batch.y,
                    std::span<const std::uint8_t>(g_batch.rows.data(),
                                                  stride * static_cast<std::size_t>(g_batch.count)),
                    static_cast<int>(stride), g_batch.w, g_batch.count, drawing_state().blt_op);
        }
        v_touched({g_batch.x, g_batch.y, g_batch.w, g_batch.count});
    }
    g_batch.count = 0;
}

// Block of colour indices, rows `stride` bytes apart, drawn at X, Y.
void draw_index_block(std::span<const std::uint8_t> data, std::size_t stride, std::int32_t X,
                      std::int32_t Y, std::int32_t W, std::int32_t H) {
    // Converted row by row into a staging row, then transferred.
    PixelRect r = rect_intersect(rect_intersect({X, Y, W, H}, v_clip()), fb().bounds());
    if (r.empty()) return;
    std::vector<std::uint8_t> staging(static_cast<std::size_t>(r.w));
    const RasterOp op = drawing_state().blt_op;
    const bool planes = image_planes_only();
    for (int row = r.y; row < r.y + r.h; ++row) {
        std::size_t offset = static_cast<std::size_t>(row - Y) * stride + static_cast<std::size_t>(r.x - X);
        std::uint8_t* dst = fb().row(row) + r.x;
        const std::uint8_t* src = data.data() + offset;
        if (op == RasterOp::kCopy) {
            convert_row(src, dst, static_cast<std::size_t>(r.w));
        } else if (planes) {
            convert_row(src, staging.data(), staging.size());
            put_image_planes(dst, staging.data(), staging.size());
        } else {
            convert_row(src, staging.data(), staging.size());
            for (int i = 0; i < r.w; ++i)
                dst[i] = raster_apply(op, dst[i], staging[static_cast<std::size_t>(i)]);
        }
    }
    v_touched(r);
}

void read_block(std::span<std::uint8_t> out, std::int32_t X, std::int32_t Y, std::int32_t W,
                std::int32_t H, bool bottom_up, std::size_t stride) {
    const Framebuffer& f = fb();
    for (std::int32_t r = 0; r < H; ++r) {
        std::size_t row_out = static_cast<std::size_t>(bottom_up ? H - 1 - r : r);
        std::size_t start = row_out * stride;
        if (start + stride > out.size()) continue;  // the caller's buffer ends here
        std::uint8_t* dst = out.data() + start;
        std::fill(dst, dst + stride, std::uint8_t{0});
        std::int32_t y = Y + r;
        if (y < 0 || y >= f.height()) continue;
        for (std::int32_t c = 0; c < W; ++c) {
            std::int32_t x = X + c;
            if (x >= 0 && x < f.width()) dst[c] = v_colour_index(f.at(x, y));
        }
    }
}

}  // namespace

void row_batch_reset() { g_batch.count = 0; }

// ---- Pen attributes and clip -----------------------------------------------------------

void V_SET_LINE_STYLE(std::int32_t style, std::int32_t width) {
    drawing_state().line_style = style;
    drawing_state().line_width = width;
    v_rebuild_pen();
}
std::int32_t V_GET_LINE_STYLE() { return drawing_state().line_style; }
std::int32_t V_GET_LINE_WIDTH() { return drawing_state().line_width; }

void V_SET_CLIP(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    DrawingState& s = drawing_state();
    s.clip_x = x;
    s.clip_y = y;
    s.clip_w = w;
    s.clip_h = h;
    std::int32_t X, Y, W, H;
    V_CLIP_TO_VIEWPORT(x, y, w, h, X, Y, W, H);
    s.clip_region = {X, Y, W, H};
}

void V_GET_CLIP(std::int32_t& x, std::int32_t& y, std::int32_t& w, std::int32_t& h) {
    const DrawingState& s = drawing_state();
    x = s.clip_x;
    y = s.clip_y;
    w = s.clip_w;
    h = s.clip_h;
}

void v_set_clip_window(PixelRect r) {
    DrawingState& s = drawing_state();
    s.clip_x = r.x;
    s.clip_y = r.y;
    s.clip_w = r.w;
    s.clip_h = r.h;
    s.clip_region = r;
}

// ---- Points, lines and shapes ------------------------------------------------------------

void V_POINT_COLOR(std::int32_t x, std::int32_t y, std::int32_t colour, std::int32_t) {
    if (!drawable()) return;
    PixelPoint p = to_window(x, y);
    PixelRect clip = v_clip();
    if (!clip.contains(static_cast<int>(p.x), static_cast<int>(p.y))) return;
    // A point replaces the pixel whatever the mode and the mask.
    fb().row(static_cast<int>(p.y))[p.x] = v_pixel_value(colour);
    v_touched({static_cast<int>(p.x), static_cast<int>(p.y), 1, 1});
}

void V_POINT(std::int32_t x, std::int32_t y) { V_POINT_COLOR(x, y, drawing_state().colour, 0); }

void v_points(std::span<const std::int16_t> list, std::int32_t n) {
    std::size_t count = std::min<std::size_t>(n > 0 ? static_cast<std::size_t>(n) : 0, list.size() / 2);
    for (std::size_t i = 0; i < count; ++i) V_POINT(list[2 * i], list[2 * i + 1]);
}

void v_points_through_mode(std::span<const std::int16_t> list, std::int32_t n) {
    if (!drawable()) return;
    const std::size_t count =
        std::min<std::size_t>(n > 0 ? static_cast<std::size_t>(n) : 0, list.size() / 2);
    const DrawingState& s = drawing_state();
    PenPainter pen(fb(), v_clip(), s.pen_op, v_pixel_value(s.colour), PenShape{false, 1},
                   pen_planes(s));
    PointBox box;
    for (std::size_t i = 0; i < count; ++i) {
        const PixelPoint p = to_window(list[2 * i], list[2 * i + 1]);
        pen.point(p.x, p.y);
        box.add(p);
    }
    box.touched(1);
}

void V_LINE(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    if (!drawable()) return;
    PixelPoint a = to_window(x1, y1), b = to_window(x2, y2);
    PenPainter pen = make_painter();
    pen.line(a.x, a.y, b.x, b.y);
    v_touched_box(a.x, a.y, b.x, b.y, pen_margin());
}

void V_POLYLINE(std::span<const std::int16_t> list, std::int32_t n) {
    if (!drawable() || n <= 0) return;
    std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), list.size() / 2);
    if (count < 2) return;
    PenPainter pen = make_painter();
    PixelPoint prev = to_window(list[0], list[1]);
    PointBox box;
    box.add(prev);
    for (std::size_t i = 1; i < count; ++i) {
        PixelPoint p = to_window(list[2 * i], list[2 * i + 1]);
        pen.line(prev.x, prev.y, p.x, p.y);
        box.add(p);
        prev = p;
    }
    box.touched(pen_margin());
}

void V_RECT(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    if (!drawable()) return;
    std::int32_t X, Y, W, H;
    V_CLIP_TO_VIEWPORT(x, y, w, h, X, Y, W, H);
    const long long x0 = X, y0 = Y, x1 = static_cast<long long>(X) + W - 1,
                    y1 = static_cast<long long>(Y) + H - 1;
    PenPainter pen = make_painter();
    pen.line(x0, y0, x1, y0);
    pen.line(x1, y0, x1, y1);
    pen.line(x1, y1, x0, y1);
    pen.line(x0, y1, x0, y0);
    v_touched_box(x0, y0, x1, y1, pen_margin());
}

void V_ELLIPSE(std::int32_t x, std::int32_t y, std::int32_t rx, std::int32_t ry) {
    if (!drawable()) return;
    PixelPoint c = to_window(x, y);
    PenPainter pen = make_painter();
    pen.ellipse(c.x, c.y, rx, ry);
    const long long ax = std::abs(static_cast<long long>(rx)), ay = std::abs(static_cast<long long>(ry));
    v_touched_box(c.x - ax, c.y - ay, c.x + ax, c.y + ay, pen_margin());
}

void V_CIRCLE(std::int32_t x, std::int32_t y, std::int32_t r) { V_ELLIPSE(x, y, r, r); }

void V_FILL_POLYGON(std::span<const std::int16_t> list, std::int32_t n) {
    if (!drawable() || n <= 0) return;
    std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), list.size() / 2);
    std::vector<PixelPoint> pts(count);
    PointBox box;
    for (std::size_t i = 0; i < count; ++i) {
        PixelPoint p = to_window(list[2 * i], list[2 * i + 1]);
        pts[i] = {std::clamp<long long>(p.x, -32768, 32767), std::clamp<long long>(p.y, -32768, 32767)};
        box.add(pts[i]);
    }
    const DrawingState& s = drawing_state();
    fill_polygon(fb(), v_clip(), pts, s.pen_op, v_pixel_value(s.colour));
    box.touched(1);
}

// ---- Image blocks ----------------------------------------------------------------------------

void V_PUT_IMAGE(std::span<const std::uint8_t> data, std::int32_t x, std::int32_t y, std::int32_t w,
                 std::int32_t h) {
    if (!drawable()) return;
    std::int32_t X, Y, W, H;
    V_CLIP_TO_VIEWPORT(x, y, w, h, X, Y, W, H);
    const std::size_t stride = w > 0 ? static_cast<std::size_t>(w) : 0;

    if (H == 0) {  // flush
        draw_batch();
        return;
    }
    // Rows the caller's data hold completely (row r at data + r * w, W bytes used).
    std::size_t rows = data.size() < static_cast<std::size_t>(W)
                           ? 0
                           : (stride == 0 ? static_cast<std::size_t>(H)
                                          : (data.size() - static_cast<std::size_t>(W)) / stride + 1);
    if (H > 1) {
        draw_index_block(data, stride, X, Y, W, static_cast<std::int32_t>(std::min<std::size_t>(rows, static_cast<std::size_t>(H))));
        return;
    }

    // One row: add it to the batch.
    if (rows == 0) return;
    if (g_batch.count == 0) {
        g_batch.x = X;
        g_batch.y = Y;
        g_batch.w = W;
    }
    const std::size_t pw = padded(g_batch.w);
    const std::size_t used = static_cast<std::size_t>(g_batch.count) * pw;
    if (pw <= kBatchBytes && used <= kBatchBytes - pw) {
        std::uint8_t* dst = g_batch.rows.data() + used;
        std::size_t n = std::min(static_cast<std::size_t>(W), static_cast<std::size_t>(g_batch.w));
        convert_row(data.data(), dst, n);
        // A row narrower than the batch is completed with colour 0.
        std::fill(dst + n, dst + pw, v_pixel_value(0));
        if (g_batch.count < INT32_MAX) ++g_batch.count;  // rows of width 0 never fill it
    }
    const std::size_t now = static_cast<std::size_t>(g_batch.count) * pw;
    if (pw <= kBatchBytes && now <= kBatchBytes - pw) return;  // room for another row
    draw_batch();
}

void V_GET_IMAGE(std::span<std::uint8_t> data, std::int32_t x, std::int32_t y, std::int32_t w,
                 std::int32_t h) {
    if (!drawable()) return;
    std::int32_t X, Y, W, H;
    V_CLIP_TO_VIEWPORT(x, y, w, h, X, Y, W, H);
    if (W <= 0 || H <= 0) return;
    read_block(data, X, Y, W, H, false, static_cast<std::size_t>(W));
}

void v_read_pixels(std::span<std::uint8_t> buffer, std::int32_t x, std::int32_t y, std::int32_t w,
                   std::int32_t h) {
    if (!drawable()) return;
    std::int32_t X, Y, W, H;
    V_CLIP_TO_VIEWPORT(x, y, w, h, X, Y, W, H);
    if (W <= 0 || H <= 0) return;
    read_block(buffer, X, Y, W, H, true, padded(W));
}

// ---- The masked clear -------------------------------------------------------------------------

void V_CLEAR(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    if (!drawable()) return;
    const std::int32_t mask = drawing_state().V_wmask;
    RasterOp op = RasterOp::kAnd;
    std::int32_t colour = 0;
    bool overlay = false;
    if (mask == V_OVERLAY_MASK()) {
        overlay = true;  // cleared: every pixel shows the level it covers
    } else if (mask == V_IMAGE_MASK()) {
        colour = 2 * ncolors;  // clears the image planes
    } else if (mask == 0) {
        return;
    } else if (mask == -1 || mask == 255) {
        op = RasterOp::kCopy;
        colour = drawing_state().background;
    } else if (mask >= 1 && mask <= 254) {
        colour = (255 - ncolors) & (255 - mask);
    } else {
        ERR_CONSOLE_LINE("V_CLEAR ** invalid V_wmask **");
        return;
    }
    std::int32_t X, Y, W, H;
    V_CLIP_TO_VIEWPORT(x, y, w, h, X, Y, W, H);
    const PixelRect r = rect_intersect({X, Y, W, H}, v_clip());
    if (overlay)
        fb_clear_overlay(fb(), r);
    else
        fb_fill(fb(), r, op, v_pixel_value(colour));
    v_touched({X, Y, W, H});
}

}  // namespace drav
