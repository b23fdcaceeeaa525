// Fiducial spot indexing.
#include "corrections/spa_spots.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "corrections/flood_build.h"
#include "corrections/flood_files.h"
#include "corrections/spa_lib.h"
#include "display/display_frame.h"
#include "frames/detector_names.h"
#include "frames/fra_layout.h"
#include "frames/fra_scale.h"
#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "shell/cmd_support.h"
#include "support/rounding.h"

namespace drav {

namespace {

// Leaves room for sums of held values in 32 bits: 2 x box + h with box at this limit is 2^29 +
// 2^27 = 671088640.
constexpr std::int32_t kHeld = 1 << 28;
constexpr std::int32_t kLinearWeights = 1;
constexpr std::int32_t kRecentrePasses = 2;
// Significance from which a traced hole steers the next prediction.
constexpr float kSteering = 3.0F;

constexpr std::size_t uz(std::int64_t v) { return static_cast<std::size_t>(v); }

// The floor of 1 keeps a box with little or no noise from dividing by almost 0: net 5 with noise
// 0.2 gives 5, not 25.
float significance(const FraBoxStats& r) { return r.net / std::max(r.noise, 1.0F); }

// Share of a trace's step within which a centroid must stand from where its
// hole was looked for, and by which a renewed step may differ from the
// step the trace began with (each component).
constexpr float kReach = 0.25F;

// Where the spot arrays of a trace go, and optionally where each hole was
// looked for.
struct TraceOut {
    std::span<float, kSpaSpotCount> x, y, i;
    // trace tests looked_x alone before writing both, so the two are set together or not at all.
    float* looked_x = nullptr;  // kSpaSpotCount each, or none
    float* looked_y = nullptr;
};

// The detector's active area in the frame: the multiwire's round window is
// the disc inscribed in its channel square, moved into the frame by the
// flood table's window (the ZOOM item); other detectors use the whole
// frame (radius 0).
struct ActiveDisc {
    double x = 0.0, y = 0.0, radius = 0.0;
    // Every pixel of the box x1..x2, y1..y2 inside (pixel centres).
    bool holds(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) const {
        if (radius <= 0.0) return true;
        const double r2 = radius * radius;
        // The four corners are enough: a disc is convex, so a box whose corners lie inside lies
        // inside whole. A corner exactly on the rim counts as inside.
        for (const double px : {static_cast<double>(x1), static_cast<double>(x2)})
            for (const double py : {static_cast<double>(y1), static_cast<double>(y2)})
                if ((px - x) * (px - x) + (py - y) * (py - y) > r2) return false;
        return true;
    }
};

ActiveDisc active_disc(std::int32_t code, std::int32_t n, const std::array<float, 3>& zoom) {
    ActiveDisc d;
    if (code != kDetCodeQueltar) return d;
    // The value is clamped while still a float, because converting one beyond the integer range is
    // undefined; a value that is not finite gives channel 0.
    const auto offset = [](float v) {
        return std::isfinite(v) ? std::clamp(static_cast<std::int32_t>(std::trunc(
                                                 std::clamp(v, 0.0F, 16383.0F))),
                                             0, kFloodChannels - 1)
                                : 0;
    };
    const std::int32_t mag =
        std::isfinite(zoom[2]) ? std::clamp(spa_nearest(zoom[2]), 1, 32) : 1;
    const FloodWindow wx = flood_window(kFloodChannels, offset(zoom[0]), mag, false);
    const FloodWindow wy = flood_window(kFloodChannels, offset(zoom[1]), mag, true);
    // Pixel centres stand at whole numbers, so the middle of 512 pixels (0..511) is 255.5.
    const double middle = n / 2.0 - 0.5;
    d.x = flood_window_place(middle, n, kFloodChannels, wx);
    d.y = flood_window_place(middle, n, kFloodChannels, wy);
    // The full window (width kFloodChannels) gives n / 2; a window half as wide shows the disc
    // twice as large, radius n. The x window's width serves both axes.
    d.radius = n / 2.0 * kFloodChannels / wx.width;
    return d;
}

// Follow count holes (SPA_TRACE_SPOTS over an image set).  A hole counts
// (significance above 0) only when its box lies inside the frame and the
// active area, and its centroid within kReach of the step from where it was
// looked for: a centroid farther away belongs to a neighbour or to nothing,
// and the hole is left out (standing where it was looked for) rather than
// filed onto that neighbour.  Only such a hole steers, and a renewed step
// stays within kReach of the first one.
void trace(float x, float y, std::int32_t box, float dx, float dy, std::int32_t stride,
           std::int32_t count, std::int32_t n, const FraImageSet& image, float slope, float offset,
           const ActiveDisc& disc, const TraceOut& out, std::int32_t start) {
    // The box measured is 2h pixels wide, so an odd side loses one: 15 gives h = 7, from xi - 7 to
    // xi + 6.
    const std::int32_t h = box / 2;
    std::int32_t xi = spa_nearest(x);
    std::int32_t yi = spa_nearest(y);
    const float first_dx = dx;
    const float first_dy = dy;
    // Taken from the first step and not renewed with dx and dy, so the tolerance cannot grow along
    // the trace. A first step of (0, 16) gives 4: dx then stays within -4..4 and dy within 12..20.
    const float reach = kReach * std::hypot(dx, dy);
    const auto held = [reach](float v, float first) { return std::clamp(v, first - reach, first + reach); };
    float prev_x = 0.0F;
    float prev_y = 0.0F;
    for (std::int32_t q = 1; q <= count; ++q) {
        // Worked in 64 bits, so a large count or stride cannot overflow before the range test
        // below; a negative stride files the holes backwards.
        const std::int64_t k = start + std::int64_t{q - 1} * stride;
        std::int32_t x1 = xi - h, y1 = yi - h, x2 = xi + h - 1, y2 = yi + h - 1;
        FraBoxStats res;
        FRA_REFINE_CENTROID(x1, y1, x2, y2, n, image, slope, offset, kLinearWeights,
                            kRecentrePasses, res);
        float cx = res.centroid_x;
        float cy = res.centroid_y;
        float r = significance(res);
        // Tests the box as predicted, from xi and yi, not where re-centring took it. With n = 512
        // and h = 8, xi may run from 7 to 504, that is boxes -1..14 to 496..511.
        if (xi < h - 1 || xi > n - h || yi < h - 1 || yi > n - h ||
            !disc.holds(xi - h, yi - h, xi + h - 1, yi + h - 1))
            r = 0.0F;
        // All three become 0 together, so the next test takes the hole as not measured. A single
        // NaN left in would fail the comparisons there and reach the spot arrays.
        if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r)) cx = cy = r = 0.0F;
        const bool far = std::hypot(cx - static_cast<float>(xi), cy - static_cast<float>(yi)) > reach;
        if ((cx == 0.0F && cy == 0.0F && r == 0.0F) || (far && r > 0.0F)) {
            cx = static_cast<float>(xi);
            cy = static_cast<float>(yi);
            r = 0.0F;
        }
        // A hole outside the arrays is only not stored; it still steers the holes after it.
        if (k >= 0 && k < kSpaSpotCount) {
            out.x[uz(k)] = cx;
            out.y[uz(k)] = cy;
            out.i[uz(k)] = r;
            if (out.looked_x != nullptr) {
                out.looked_x[k] = static_cast<float>(xi);
                out.looked_y[k] = static_cast<float>(yi);
            }
        }
        // The first hole cannot steer, as prev_x and prev_y hold no hole yet. (px - prev_x) / 2 is
        // the mean of the step just measured and the old one: prev_x 100, cx 117 and dx 16 give px
        // = 133 and a new dx of 16.5.
        if (r >= kSteering && q > 1) {
            const float px = cx + dx;
            const float py = cy + dy;
            xi = spa_nearest(px);
            yi = spa_nearest(py);
            dx = held((px - prev_x) / 2.0F, first_dx);
            dy = held((py - prev_y) / 2.0F, first_dy);
        } else {
            // A weak hole moves the box on from the box's own centre with the step unchanged, so a
            // centroid made of noise cannot pull the trace aside.
            xi = spa_nearest(static_cast<double>(xi) + dx);
            yi = spa_nearest(static_cast<double>(yi) + dy);
        }
        // Kept for weak and left-out holes too; after a left-out one the next step is measured
        // from where it was looked for.
        prev_x = cx;
        prev_y = cy;
    }
}

// The first strip across the frame (rows when across_rows, else columns)
// whose significance exceeds threshold: its centroid across the strip.
std::optional<float> centre_strip(bool across_rows, const SpaSearchBox& g, std::int32_t n,
                                  const FraImageSet& image, float slope, float offset,
                                  float threshold) {
    // Searches outwards from the centre in steps of h, half a strip, so neighbouring strips
    // overlap and a line of holes cut by one strip's edge lies well inside the next. With c = 256
    // and h = 8: 248..263, 256..271, 240..255 and so on.
    for (std::int32_t r = 1; r <= g.steps; ++r) {
        for (const std::int32_t sign : {1, -1}) {
            // The first step has offset 0, so the other sign would measure the same strip again.
            if (r == 1 && sign < 0) break;
            const std::int32_t o = sign * (r - 1) * g.h;
            const std::int32_t a = g.c + o - g.h;
            const std::int32_t b = g.c + o + g.h - 1;
            FraBoxStats res;
            if (across_rows)
                FRA_BOX_CENTROID(g.first, a, g.last, b, n, image, slope, offset, kLinearWeights,
                                 res);
            else
                FRA_BOX_CENTROID(a, g.first, b, g.last, n, image, slope, offset, kLinearWeights,
                                 res);
            const float at = across_rows ? res.centroid_y : res.centroid_x;
            // A strip that fails or has no finite centroid is passed over; it does not end the
            // search.
            if (res.status == 0 && significance(res) > threshold && std::isfinite(at)) return at;
        }
    }
    return std::nullopt;
}

}  // namespace

std::int32_t spa_nearest(double v) {
    // NaN is taken out first, as it has no order against the bounds.
    return std::isnan(v) ? kHeld : round_int(v, -kHeld, kHeld);
}

SpaPlate spa_plate_of_code(std::int32_t code, float d) {
    SpaPlate p;
    p.distance = d <= 0.0F ? 12.0F : d;
    std::optional<DetectorPlate> plate = detector_plate(code);
    // The name is chosen while plate still tells whether the code has one of its own; after the
    // next line that can no longer be seen.
    p.name = plate ? detector_name_of_code(code) : detector_name_of_code(kDetCodeQueltar);
    if (!plate) plate = detector_plate(kDetCodeQueltar);
    FraPixelScale frame;
    FRA_GET_PIXEL_SCALE(frame.pixpercm, frame.cmtogrid);
    p.spacing = detector_plate_spacing(*plate, p.distance, frame);
    return p;
}

SpaSearchBox spa_search_box(std::int32_t code, float spacing, std::int32_t nrows,
                            std::int32_t ncols) {
    SpaSearchBox g;
    // The 1 keeps s above 0 for empty sizes. A 1024 frame has s = 2, and for the multiwire code
    // box 32, h 16, c 512, strips from 12 to 1011 and 5 steps.
    g.s = static_cast<float>(std::max({ncols, nrows, 1})) / 512.0F;
    g.step = spacing * g.s;
    g.box = spa_nearest(16.0F * g.s);
    if (code != kDetCodeQueltar) {
        const float f = g.s == 1.0F ? 0.9F : 0.75F;
        // Keeps the box narrower than the hole pitch, so it does not take in a neighbour: spacing
        // 12 at s = 1 gives nearest(10.8) = 11 instead of 16.
        g.box = std::min(g.box, spa_nearest(f * spacing * g.s));
    }
    // Makes h at least 1, which the division for steps needs.
    g.box = std::max(g.box, 2);
    g.h = g.box / 2;
    g.c = spa_nearest(256.0F * g.s);
    g.first = spa_nearest(6.0F * g.s);
    g.last = spa_nearest(506.0F * g.s) - 1;
    // Enough steps of h to go two box sides each way: box 16 and h 8 give 5, the farthest offset
    // being 4 x 8 = 32.
    g.steps = (2 * g.box + g.h) / g.h;
    return g;
}

void SPA_TRACE_SPOTS(float x, float y, std::int32_t box, float dx, float dy, std::int32_t stride,
                     std::int32_t count, std::int32_t n, std::span<const std::byte> image,
                     std::span<const std::byte> overflow, std::int32_t noverfl,
                     std::int32_t npixelb, std::span<const float, 2> linear,
                     std::span<float, kSpaSpotCount> x_spots,
                     std::span<float, kSpaSpotCount> y_spots,
                     std::span<float, kSpaSpotCount> i_spots, std::int32_t start,
                     StatusCode& status) {
    FraImageSet set;
    set.pixels = image;
    set.table = overflow;
    set.noverfl = noverfl;
    set.npixelb = npixelb;
    // set points to this local, so it must outlive the trace call. Pixels of 4 bytes get an index
    // of no entries.
    const OverflowIndex index(overflow, npixelb == 4 ? 0 : noverfl);
    set.index = &index;
    // The default disc has radius 0, so only the frame's edges limit the holes, and the predicted
    // places are not kept.
    trace(x, y, box, dx, dy, stride, count, n, set, linear[0], linear[1], ActiveDisc{},
          TraceOut{x_spots, y_spots, i_spots}, start);
    status = 0;
}

void SPA_INDEX_SPOTS(std::int32_t /*unused1*/, std::span<const std::byte> image, HeaderIn header,
                     float threshold, float /*unused5*/, std::int32_t unit,
                     std::span<float, kSpaSpotCount> x_spots,
                     std::span<float, kSpaSpotCount> y_spots,
                     std::span<float, kSpaSpotCount> i_spots, StatusCode& status) {
    // Cleared before the first header read, so an early return leaves zeros and not the spots of
    // an earlier frame.
    std::fill(x_spots.begin(), x_spots.end(), 0.0F);
    std::fill(y_spots.begin(), y_spots.end(), 0.0F);
    std::fill(i_spots.begin(), i_spots.end(), 0.0F);

    FixedText<80> name, flood;
    float distance = 0.0F;
    FrameGeometry geometry;
    std::array<float, 3> zoom{};
    std::array<float, 2> linear{};
    HDR_GET_TEXT(header, kHdrFilenam, name, 0, status);
    if (status != 0) return;
    if (text_trim(name.view()).empty()) {
        DISPLAY_GET_SERIES_NAME(name, status);
        if (status != 0) return;
    }
    HDR_GET_TEXT(header, kHdrCorrect, flood, 0, status);
    if (status != 0) return;
    HDR_GET_NUM(header, kHdrDistanc, std::span<float>(&distance, 1), status);
    if (status != 0) return;
    status = fra_get_geometry(header, geometry);
    if (status != 0) return;
    HDR_GET_NUM(header, kHdrZoom, std::span<float>(zoom), status);
    if (status != 0) return;
    HDR_GET_NUM(header, kHdrLinear, std::span<float>(linear), status);
    if (status != 0) return;
    // These names bind by position and must follow the member order of FrameGeometry.
    const auto [nrows, ncols, npixelb, noverfl] = geometry;

    const std::int32_t code = SPA_DETTYPE_FROM_HEADER(header);
    const SpaPlate plate = spa_plate_of_code(code, distance);
    const SpaSearchBox g = spa_search_box(code, plate.spacing, nrows, ncols);
    FraImageSet set = fra_image_set(image, nrows, ncols, npixelb, noverfl);
    const OverflowIndex index(set.table, npixelb == 4 ? 0 : noverfl);
    set.index = &index;
    const std::int32_t n = ncols;
    const float slope = linear[0];
    const float offset = linear[1];

    const std::optional<float> yc = centre_strip(true, g, n, set, slope, offset, threshold);
    if (!yc) return;
    const std::optional<float> xc = centre_strip(false, g, n, set, slope, offset, threshold);
    if (!xc) return;
    // Tested after the strip search, so a frame of this code without centre strips has already
    // returned with status 0.
    if (code == kDetCodeRefused) {
        CMD_SET_ERROR("Cannot handle imported frame types or MOSAIC frames");
        status = -1;
        return;
    }

    // Element of hole column i and row j, both from 1: (32, 32) is 31 x 63 + 31 = 1984, the middle
    // one of 3969.
    const auto at = [](std::int32_t i, std::int32_t j) { return (j - 1) * kSpaSpotSide + i - 1; };
    const float S = g.step;
    const ActiveDisc disc = active_disc(code, n, zoom);
    // Where the holes of the centre column were looked for: a row whose
    // centre hole is too weak to index is traced from there.
    std::vector<float> looked_x(kSpaSpotCount, 0.0F), looked_y(kSpaSpotCount, 0.0F);
    const TraceOut column{x_spots, y_spots, i_spots, looked_x.data(), looked_y.data()};
    const TraceOut row{x_spots, y_spots, i_spots};
    // Both halves of the centre column come before the rows, which start from its spots and
    // looked-for places. This half measures the centre hole and rows 33 to 63.
    trace(*xc, *yc, g.box, 0.0F, S, kSpaSpotSide, 32, n, set, slope, offset, disc, column,
          at(32, 32));
    // Starts one step off the centre, so the centre hole is not measured twice, and fills rows 31
    // down to 1.
    trace(*xc, *yc - S, g.box, 0.0F, -S, -kSpaSpotSide, 31, n, set, slope, offset, disc, column,
          at(32, 31));
    for (std::int32_t j = 1; j <= kSpaSpotSide; ++j) {
        const std::size_t c = uz(at(32, j));
        const bool spot = i_spots[c] >= threshold;
        const float x0 = spot ? x_spots[c] : looked_x[c];
        const float y0 = spot ? y_spots[c] : looked_y[c];
        // A row whose centre hole is weak and was looked for outside the frame is not traced; its
        // other elements stay 0.
        if (!spot && (x0 < 0.0F || y0 < 0.0F || x0 > n - 1.0F || y0 > n - 1.0F)) continue;
        // The two traces fill columns 33 to 63 and 31 down to 1, leaving the centre column as
        // traced above.
        trace(x0 + S, y0, g.box, S, 0.0F, 1, 31, n, set, slope, offset, disc, row, at(33, j));
        trace(x0 - S, y0, g.box, -S, 0.0F, -1, 31, n, set, slope, offset, disc, row, at(31, j));
    }

    // Changes state shared with the unwarping, which compares a frame's sides with the table size;
    // the early returns above leave it as it was.
    SPA_SET_TABLE_SIZE(ncols);
    status = 0;
    if (unit >= 0) {
        const std::string title = "Indexing of " + std::string(text_trim(name.view()));
        // A failed write gives its status, but the spot arrays stay filled.
        SPA_WRITE_TABLE_FILE(unit, plate.name, title, flood, "none", plate.distance, S, x_spots,
                             y_spots, i_spots, threshold, x_spots, y_spots, kSpaSpotSide, true,
                             status);
    }
}

void SPA_INDEX_SPOTS(std::int32_t unused1, std::span<const std::byte> image, HeaderIn header,
                     float threshold, std::int32_t unit, std::span<float, kSpaSpotCount> x_spots,
                     std::span<float, kSpaSpotCount> y_spots,
                     std::span<float, kSpaSpotCount> i_spots, StatusCode& status) {
    // Passes 0 for the argument the longer form ignores, so both forms give the same result.
    SPA_INDEX_SPOTS(unused1, image, header, threshold, 0.0F, unit, x_spots, y_spots, i_spots,
                    status);
}

}  // namespace drav
