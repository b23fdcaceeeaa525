// Pixel access, spot statistics and frame arithmetic of the frame library.
#include "frames/fra_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "frames/fra_layout.h"
#include "frames/fra_read.h"
#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "support/console_sink.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/rounding.h"
#include "support/str.h"
#include "support/worker_pool.h"

namespace drav {

namespace {

// Counts are read out of packed frame images, and statistics, lists and combined frames are built
// from them. A packed pixel below its marker is the count itself; a marker sends the reader to the
// overflow table, by a scan or through a sorted index. Routines that visit many pixels wrap the
// image in IndexedImage once and then read through raw_count or a row decoder. Spot statistics
// take a background from edge pixels first and then accumulate the interior against it. Frame
// arithmetic checks both headers and arrays, overwrites frame 1 with the result and finally
// updates its header.
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

std::int32_t saturate(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, kInt32Min, kInt32Max));
}

// A real held to the 32-bit range, truncated toward zero (NaN gives 0).
std::int32_t trunc_to_int(double v) {
    if (!(v == v)) return 0;
    // The bounds are tested before the cast because converting a double outside the 32-bit range
    // is undefined in C++.
    if (v >= 2147483647.0) return kInt32Max;
    if (v <= -2147483648.0) return kInt32Min;
    return static_cast<std::int32_t>(v);
}

// Takes the smaller of the header's count and the whole entries present, so a table cut short is
// read only as far as it goes.
std::size_t table_entries(std::span<const std::byte> table, std::int32_t noverfl) {
    if (noverfl <= 0) return 0;
    return std::min<std::size_t>(static_cast<std::size_t>(noverfl),
                                 table.size() / static_cast<std::size_t>(kOverflowEntryBytes));
}

std::int32_t marker_of(std::int32_t npixelb) { return npixelb < 2 ? 255 : 65535; }

// The count behind a marker: through the index when there is one, else the
// first matching entry of the table; the marker itself when none matches.
bool lookup(const FraImageSet& image, std::int32_t pixel_index, std::int32_t& count) {
    // With an index this is a binary search; without one the scan below costs up to NOVERFL steps
    // for each marked pixel. On a miss both leave count as the caller set it.
    if (image.index != nullptr) return image.index->find(pixel_index, count);
    const std::size_t n = table_entries(image.table, image.noverfl);
    for (std::size_t i = 0; i < n; ++i) {
        const OverflowEntry e = overflow_entry_get(image.table, i);
        if (e.index == pixel_index) {
            count = e.count;
            return true;
        }
    }
    return false;
}

// The raw count of pixel index i; the caller keeps i inside the image.
std::int32_t raw_count(const FraImageSet& image, std::int64_t i) {
    const auto* p = image.pixels.data();
    switch (image.npixelb) {
        // Four-byte pixels are signed and hold their full count, so the table is not consulted for
        // them.
        case 4: {
            std::int32_t v;
            std::memcpy(&v, p + i * 4, 4);
            return v;
        }
        case 2: {
            std::uint16_t v;
            std::memcpy(&v, p + i * 2, 2);
            if (v < kPack16Marker) return v;
            // Starting from the marker is what makes an unmatched pixel return the marker, since
            // lookup leaves count alone on a miss.
            std::int32_t count = v;
            lookup(image, static_cast<std::int32_t>(i), count);
            return count;
        }
        // Any width other than 2 or 4 is read as one byte, the same rule that pixel_capacity uses;
        // the two must agree or the bounds check would not fit the reads.
        default: {
            const auto v = static_cast<std::uint8_t>(p[i]);
            if (v < kPack8Marker) return v;
            std::int32_t count = v;
            lookup(image, static_cast<std::int32_t>(i), count);
            return count;
        }
    }
}

// The number of whole pixels in the array itself, whatever size the header claims; callers test an
// index against it before raw_count.
std::int64_t pixel_capacity(const FraImageSet& image) {
    const std::int32_t b = image.npixelb == 4 ? 4 : image.npixelb == 2 ? 2 : 1;
    return static_cast<std::int64_t>(image.pixels.size()) / b;
}

// An image set with an overflow index of its own when it needs one and has
// none: the routines that visit many pixels use it.
struct IndexedImage {
    // The set holds spans and a pointer, not copies, so the caller's pixels and table must outlive
    // this object.
    FraImageSet set;
    OverflowIndex own;
    explicit IndexedImage(const FraImageSet& image) : set(image) {
        // An index passed in by the caller is reused, which lets nested calls share one. Four-byte
        // images and empty tables have no use for one.
        if (set.index == nullptr && set.npixelb != 4 && set.noverfl > 0) {
            own = OverflowIndex(set.table, set.noverfl);
            set.index = &own;
        }
    }
    // A copy's set.index would still point at the own member of the source object, so copying is
    // ruled out.
    IndexedImage(const IndexedImage&) = delete;
    IndexedImage& operator=(const IndexedImage&) = delete;
};

// The value of pixel (x, y) of an N x N image, or 0 outside the array.
std::int32_t count_at(const FraImageSet& image, std::int32_t x, std::int32_t y,
                      std::int32_t size) {
    // Only the position in the array is tested, so x and y must already lie in the frame: with
    // size 10, x = -1 and y = 1 would give index 9, the end of the row before.
    const std::int64_t i = std::int64_t{y} * size + x;
    if (i < 0 || i >= pixel_capacity(image)) return 0;
    return raw_count(image, i);
}

// Scales in single precision and then cuts toward zero: with slope 0.5 and offset 0, a count of 7
// gives 3 and -7 gives -3.
std::int32_t convert(std::int32_t count, float slope, float offset) {
    return trunc_to_int(static_cast<double>(static_cast<float>(count) * slope + offset));
}

// The background of a set of edge values: at most two passes of clipping at
// 3 sigma above the mean, the second only after a first pass that counted
// more than 10 values.
struct Background {
    float mean = 0.0F;
    // The square root of the accepted sum divided by their number, which is the uncertainty of the
    // mean when counts follow counting statistics.
    float s = 0.0F;
};

template <typename ForEachEdge>
Background edge_background(ForEachEdge&& for_each_edge) {
    Background b;
    // So large a start value makes the first threshold 3E30, above any 32-bit count, and the first
    // pass accepts every value.
    float sigma = 1.0E30F;
    for (int pass = 0; pass < 2; ++pass) {
        // Eleven values of 10 and one of 200 give a first mean of 25.83 and a sigma of 5.08. The
        // threshold becomes 41.08, the 200 drops out, and the second pass ends with mean 10 and s
        // = sqrt(110) / 11 = 0.95.
        const float threshold = 3.0F * sigma + b.mean;
        std::int64_t k = 0;
        std::int64_t sum = 0;
        for_each_edge([&](std::int32_t v) {
            if (static_cast<float>(v) <= threshold) {
                ++k;
                sum += v;
            }
        });
        // An outline wholly outside the frame supplies no values; the zero background avoids a
        // division by zero.
        if (k == 0) {
            b.mean = 0.0F;
            b.s = 0.0F;
            break;
        }
        const double s_total = static_cast<double>(sum);
        b.s = static_cast<float>((s_total < 0.0 ? 0.0 : std::sqrt(s_total)) / static_cast<double>(k));
        b.mean = static_cast<float>(s_total / static_cast<double>(k));
        // Sigma is the square root of the mean, as for counted events; a negative mean, possible
        // with a negative offset, has no root and gets 0.
        sigma = b.mean < 0.0F ? 0.0F : std::sqrt(b.mean);
        if (k <= 10) break;
    }
    return b;
}

// The interior sums of the statistics.
struct Accumulator {
    // Used only to weight the centroid; the total stays raw, and finish subtracts the unrounded
    // background from it.
    std::int32_t b = 0;  // rounded background
    std::int32_t weight_mode = 1;
    std::int64_t total = 0;
    std::int64_t pixels = 0;
    // Starting at 0 means that an area with only negative values reports a peak of 0.
    std::int32_t peak = 0;
    double weight_sum = 0.0;
    double x_sum = 0.0;
    double y_sum = 0.0;

    void add(std::int32_t x, std::int32_t y, std::int32_t v) {
        ++pixels;
        total += v;
        peak = std::max(peak, v);
        // Pixels at or below the background add to the total but not to the centroid. With
        // background 10 a value of 15 weighs 5, or 25 when weight_mode is above 1, which draws the
        // centroid towards the strong pixels.
        const double d = static_cast<double>(v) - b;
        if (d > 0.0) {
            const double w = weight_mode > 1 ? d * d : d;
            weight_sum += w;
            x_sum += x * w;
            y_sum += y * w;
        }
    }
};

// Store the results of an accumulation over m pixels with background bg.
void finish(const Accumulator& a, const Background& bg, double m, float fallback_x,
            float fallback_y, FraBoxStats& r) {
    r.total = saturate(a.total);
    r.peak = a.peak;
    r.background = bg.mean;
    // The variance is the total, taken as counted events, plus m times the square of s. For a
    // total of 1000 over 25 pixels with mean 10 and s 1, the noise is sqrt(1025) = 32.0 and the
    // net is 750.
    const double n2 = static_cast<double>(a.total) + m * bg.s * bg.s;
    r.noise = static_cast<float>(n2 < 0.0 ? 0.0 : std::sqrt(n2));
    r.net = static_cast<float>(static_cast<double>(a.total) - m * bg.mean);
    r.weight_sum = static_cast<float>(a.weight_sum);
    // When no pixel rises above the rounded background there is no weight to divide by, and the
    // caller's centre stands in for the centroid.
    if (a.weight_sum > 0.0) {
        r.centroid_x = static_cast<float>(a.x_sum / a.weight_sum);
        r.centroid_y = static_cast<float>(a.y_sum / a.weight_sum);
    } else {
        r.centroid_x = fallback_x;
        r.centroid_y = fallback_y;
    }
}

// x on the line from (xa, ya) to (xb, yb) at row y, rounded.
std::int32_t line_at(std::int32_t xa, std::int32_t ya, std::int32_t xb, std::int32_t yb,
                     std::int32_t y) {
    // A level side has no single x for its row, and the division below would be by zero, so its
    // first end is returned. On the line from (0, 0) to (4, 8), row 2 gives x = 1.
    if (yb == ya) return xa;
    return round_int(static_cast<float>(xa) +
                static_cast<float>(xb - xa) * static_cast<float>(y - ya) /
                    static_cast<float>(yb - ya));
}

// Each point of the outline of the rotated box inside the frame, each corner
// once: the sides 0-1, 1-2, 2-3, 3-0, each without its end point.
template <typename Visit>
void rotated_outline(std::span<const std::int32_t, 4> cx, std::span<const std::int32_t, 4> cy,
                     std::int32_t size, Visit&& visit) {
    for (int side = 0; side < 4; ++side) {
        const int a = side;
        const int b = (side + 1) % 4;
        const std::int32_t xa = cx[static_cast<std::size_t>(a)], ya = cy[static_cast<std::size_t>(a)];
        const std::int32_t xb = cx[static_cast<std::size_t>(b)], yb = cy[static_cast<std::size_t>(b)];
        // The differences are taken in 64 bits, since corners far apart could exceed the 32-bit
        // range.
        const std::int64_t dx = std::abs(std::int64_t{xb} - xa);
        const std::int64_t dy = std::abs(std::int64_t{yb} - ya);
        if (dx == 0 && dy == 0) {
            if (xa >= 0 && xa < size && ya >= 0 && ya < size) visit(xa, ya);
            continue;
        }
        // Stepping along the longer axis leaves no gaps in the outline: the side from (0, 0) to
        // (6, 3) takes six steps in x, and at x = 4 its y is 2.
        const bool by_rows = dy >= dx;
        const std::int64_t steps = by_rows ? dy : dx;
        const std::int32_t dir = by_rows ? (yb > ya ? 1 : -1) : (xb > xa ? 1 : -1);
        // The loop stops one step short of the end point, because the next side starts there.
        for (std::int64_t k = 0; k < steps; ++k) {
            std::int32_t x, y;
            if (by_rows) {
                y = static_cast<std::int32_t>(ya + dir * k);
                // Steps outside the frame are dropped before the other coordinate is worked out,
                // so corners may lie beyond the frame.
                if (y < 0 || y >= size) continue;
                x = line_at(xa, ya, xb, yb, y);
            } else {
                x = static_cast<std::int32_t>(xa + dir * k);
                if (x < 0 || x >= size) continue;
                // The same interpolation with the two axes exchanged: it yields y for a given x.
                y = line_at(ya, xa, yb, xb, x);
            }
            if (x < 0 || x >= size || y < 0 || y >= size) continue;
            visit(x, y);
        }
    }
}

// The interior of the rotated box, row by row.
template <typename Visit>
void rotated_interior(std::span<const std::int32_t, 4> cx, std::span<const std::int32_t, 4> cy,
                      std::int32_t size, Visit&& visit) {
    // The row range relies on the corner order: corner 1 is the top and corner 3 the bottom, with
    // 0 on the left chain and 2 on the right. A box whose corner 3 lies above corner 1 has no
    // interior rows.
    const std::int32_t top = std::max(cy[1], 0);
    const std::int32_t bottom = std::min(cy[3], size - 1);
    // A side lying along the row (an upright box's top) spans its whole
    // width there: the left chain takes its smaller x, the right its larger.
    auto end = [](std::int32_t xa, std::int32_t ya, std::int32_t xb, std::int32_t yb,
                  std::int32_t y, bool leftmost) {
        if (ya == yb) return leftmost ? std::min(xa, xb) : std::max(xa, xb);
        return line_at(xa, ya, xb, yb, y);
    };
    for (std::int32_t y = top; y <= bottom; ++y) {
        // Each chain changes sides at its middle corner. For corners (0, 5), (5, 0), (10, 5), (5,
        // 10), row 2 runs from x = 3 on side 1-0 to x = 7 on side 1-2.
        const std::int32_t left = y <= cy[0] ? end(cx[1], cy[1], cx[0], cy[0], y, true)
                                             : end(cx[0], cy[0], cx[3], cy[3], y, true);
        const std::int32_t right = y <= cy[2] ? end(cx[1], cy[1], cx[2], cy[2], y, false)
                                              : end(cx[2], cy[2], cx[3], cy[3], y, false);
        // Clipping comes after the ends are computed, so a box partly outside keeps its true
        // slope; a row wholly outside gives x0 above x1 and visits nothing.
        const std::int32_t x0 = std::max(left, 0);
        const std::int32_t x1 = std::min(right, size - 1);
        for (std::int32_t x = x0; x <= x1; ++x) visit(x, y);
    }
}

// Serves both rotated-box routines: the outline gives the background, then the interior is summed,
// and the interior includes pixels that also lie on the outline.
void rotated_stats(std::span<const std::int32_t, 4> cx, std::span<const std::int32_t, 4> cy,
                   std::int32_t size, const FraImageSet& image_in, float slope, float offset,
                   std::int32_t weight_mode, bool with_background, FraBoxStats& r) {
    r = FraBoxStats{};
    // Built once here, because the outline and the interior both look up counts in it.
    const IndexedImage indexed(image_in);
    const FraImageSet& image = indexed.set;
    Background bg;
    if (with_background) {
        bg = edge_background([&](auto&& take) {
            rotated_outline(cx, cy, size, [&](std::int32_t x, std::int32_t y) {
                take(convert(count_at(image, x, y, size), slope, offset));
            });
        });
    }
    Accumulator a;
    a.b = round_int(bg.mean);
    a.weight_mode = weight_mode;
    rotated_interior(cx, cy, size, [&](std::int32_t x, std::int32_t y) {
        a.add(x, y, convert(count_at(image, x, y, size), slope, offset));
    });
    // A box with no pixel in the frame gets status -1 and otherwise the initial results, which
    // also keeps the mean from dividing by zero.
    if (a.pixels == 0) {
        r.status = -1;
        return;
    }
    const double m = static_cast<double>(a.pixels);
    // Corners 0 and 2 are opposite, so the midpoint between them is the centre of the box.
    finish(a, bg, m, (static_cast<float>(cx[0]) + static_cast<float>(cx[2])) * 0.5F,
           (static_cast<float>(cy[0]) + static_cast<float>(cy[2])) * 0.5F, r);
    // Without a background, finish would report the total itself as net and its root as noise;
    // both are cleared because no background was measured.
    if (!with_background) {
        r.net = 0.0F;
        r.noise = 0.0F;
    }
    r.mean = static_cast<float>(static_cast<double>(a.total) / m);
}

void threshold_list(const FraImageSet& image_in, std::int32_t nrows, std::int32_t ncols,
                    std::int32_t threshold, std::span<std::int32_t> xs, std::span<std::int32_t> ys,
                    std::span<std::int32_t> counts, std::int32_t& n, StatusCode& status) {
    n = 0;
    status = 0;
    // Without this test raw_count would read an unsupported width as single bytes.
    if (image_in.npixelb != 1 && image_in.npixelb != 2 && image_in.npixelb != 4) {
        status = fra_status(kFraBadPixelBytes);
        return;
    }
    const IndexedImage indexed(image_in);
    const FraImageSet& image = indexed.set;
    // The three lists are filled in step, so the shortest one sets the limit.
    const std::size_t room = std::min({xs.size(), ys.size(), counts.size()});
    // Zero or negative sides give no pixels, which also keeps the division by ncols below from
    // being reached with 0.
    const std::int64_t pixels =
        std::min(std::int64_t{std::max(nrows, 0)} * std::max(ncols, 0), pixel_capacity(image));
    std::size_t k = 0;
    for (std::int64_t i = 0; i < pixels; ++i) {
        const std::int32_t v = raw_count(image, i);
        if (v < threshold) continue;
        // The status is set only when a further pixel qualifies, so a list filled exactly is still
        // a success. The points already stored stay valid and n counts them.
        if (k >= room) {
            status = fra_status(kFraTooManyPoints);
            break;
        }
        // Pixels are stored row by row: with 10 columns, index 23 is x = 3, y = 2.
        xs[k] = static_cast<std::int32_t>(i % ncols);
        ys[k] = static_cast<std::int32_t>(i / ncols);
        counts[k] = v;
        ++k;
    }
    n = static_cast<std::int32_t>(k);
}

}  // namespace

// ---- Overflow index ---------------------------------------------------------------

OverflowIndex::OverflowIndex(std::span<const std::byte> table, std::int32_t noverfl) {
    // Copies the entries out of the table, so the index does not depend on the table's bytes once
    // it is built.
    const std::size_t n = table_entries(table, noverfl);
    entries_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const OverflowEntry e = overflow_entry_get(table, i);
        entries_.emplace_back(e.index, e.count);
    }
    // Stable: among entries of one index the first in table order comes first.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

// The search lands on the first entry that is not below the index. Together with the stable sort,
// duplicates give the same count as a scan of the table would.
bool OverflowIndex::find(std::int32_t pixel_index, std::int32_t& count) const {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), pixel_index,
                                     [](const auto& e, std::int32_t v) { return e.first < v; });
    if (it == entries_.end() || it->first != pixel_index) return false;
    count = it->second;
    return true;
}

FraImageSet fra_image_set(std::span<const std::byte> image, std::int32_t nrows,
                          std::int32_t ncols, std::int32_t npixelb, std::int32_t noverfl) {
    FraImageSet s;
    s.npixelb = npixelb;
    s.noverfl = noverfl;
    const std::int64_t bytes =
        std::int64_t{std::max(nrows, 0)} * std::max(ncols, 0) * std::max(npixelb, 0);
    // When the image is shorter than its sides ask for, the pixels take all of it and the table is
    // empty. A 10 x 10 image of 2-byte pixels has its table from byte 200 on.
    const auto cut = static_cast<std::size_t>(std::min<std::int64_t>(bytes, static_cast<std::int64_t>(image.size())));
    s.pixels = image.first(cut);
    s.table = image.subspan(cut);
    return s;
}

// ---- Single pixels ----------------------------------------------------------------

std::int32_t FRA_PIXEL32(std::span<const std::byte> array, std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(array.size() / 4)) return 0;
    std::int32_t v;
    std::memcpy(&v, array.data() + index * 4, 4);
    return v;
}

// Returns the stored 16 bits as they are: a marker comes back as a marker, since no table is
// consulted here.
std::int32_t FRA_PIXEL16(std::span<const std::byte> array, std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(array.size() / 2)) return 0;
    std::uint16_t v;
    std::memcpy(&v, array.data() + index * 2, 2);
    return v;
}

// Like count_at, this tests only the position in the array, so a caller that may leave the frame
// must test x and y itself, as FRA_GET_WINDOW does. Without an index in the image, each marked
// pixel costs a scan of the table.
std::int32_t FRA_GET_PIXEL(std::int32_t x, std::int32_t y, std::int32_t ncols,
                           const FraImageSet& image) {
    const std::int64_t i = std::int64_t{y} * ncols + x;
    if (i < 0 || i >= pixel_capacity(image)) return 0;
    return raw_count(image, i);
}

namespace {

// Pixels first .. first + n - 1 of a 1- or 2-byte image, all inside it.
template <typename Pixel>
void widen_packed(const FraImageSet& image, std::int64_t first, std::int32_t* out, std::int64_t n) {
    constexpr std::int32_t marker = sizeof(Pixel) == 1 ? kPack8Marker : kPack16Marker;
    const std::byte* p = image.pixels.data() + first * static_cast<std::int64_t>(sizeof(Pixel));
    for (std::int64_t k = 0; k < n; ++k) {
        Pixel v;
        std::memcpy(&v, p + k * static_cast<std::int64_t>(sizeof(Pixel)), sizeof(Pixel));
        std::int32_t count = v;
        // The table is keyed by the index in the whole image, hence first + k and not k; an
        // unmatched marker stays in count.
        if (count >= marker) lookup(image, static_cast<std::int32_t>(first + k), count);
        out[k] = count;
    }
}

}  // namespace

void fra_get_row(std::int32_t y, std::int32_t x_lo, std::int32_t ncols, const FraImageSet& image,
                 std::span<std::int32_t> out) {
    // The first position may be negative or past the end; lo and hi below cut the request to the
    // array.
    const std::int64_t first = std::int64_t{y} * ncols + x_lo;
    const std::int64_t n = static_cast<std::int64_t>(out.size());
    // The part of the row inside the array; 0 before and after it.
    const std::int64_t lo = std::clamp<std::int64_t>(-first, 0, n);
    // For an array of 100 pixels in rows of 10, y = 9 and x_lo = 5 give first = 95. A request for
    // 10 counts then has lo = 0 and hi = 5: five counts are read and the last five are 0.
    const std::int64_t hi = std::clamp<std::int64_t>(pixel_capacity(image) - first, lo, n);
    std::fill(out.begin(), out.begin() + lo, 0);
    std::fill(out.begin() + hi, out.end(), 0);
    // Leaving here avoids forming a pointer outside the pixels when no part of the request lies in
    // the array.
    if (hi == lo) return;
    std::int32_t* into = out.data() + lo;
    switch (image.npixelb) {
        case 4:
            std::memcpy(into, image.pixels.data() + (first + lo) * 4, static_cast<std::size_t>(hi - lo) * 4);
            break;
        case 2: widen_packed<std::uint16_t>(image, first + lo, into, hi - lo); break;
        default: widen_packed<std::uint8_t>(image, first + lo, into, hi - lo); break;
    }
}

std::int32_t FRA_FIND_OVERFLOW(std::int32_t pixel_index, std::span<const std::byte> table,
                               std::int32_t noverfl, std::int32_t npixelb, StatusCode& status) {
    // The set has no pixels and is given no index, so lookup scans the table and returns the first
    // match.
    FraImageSet s;
    s.table = table;
    s.noverfl = noverfl;
    std::int32_t count = 0;
    if (lookup(s, pixel_index, count)) {
        status = 0;
        return count;
    }
    status = fra_status(kFraOverflowMissing);
    // The marker is returned along with the status, so a caller that goes on has the value the
    // packed pixel itself holds.
    return marker_of(npixelb);
}

void FRA_INTERPOLATE(std::span<const float> x, std::span<const float> y, std::int32_t n,
                     std::int32_t size, const FraImageSet& image_in,
                     std::span<std::int32_t> results) {
    const IndexedImage indexed(image_in);
    const FraImageSet& image = indexed.set;
    // The count is held to the shortest of the three arrays; a negative n does nothing.
    const std::size_t count = std::min({static_cast<std::size_t>(std::max(n, 0)), x.size(),
                                        y.size(), results.size()});
    for (std::size_t k = 0; k < count; ++k) {
        const float fxp = x[k];
        const float fyp = y[k];
        // Set first, so that each of the skips below leaves a 0 for its point.
        results[k] = 0;
        if (!(fxp >= 0.0F) || !(fyp >= 0.0F)) continue;  // negative or NaN
        // Large values must be caught before the casts below, which are undefined for a float
        // beyond the 32-bit range.
        if (fxp > static_cast<float>(size) || fyp > static_cast<float>(size)) continue;
        const auto ix = static_cast<std::int32_t>(fxp);
        const auto iy = static_cast<std::int32_t>(fyp);
        // The four pixels used include the right and lower neighbours, so points from size - 1
        // onwards have no full set and give 0.
        if (ix > size - 2 || iy > size - 2) continue;
        const std::int32_t p00 = count_at(image, ix, iy, size);
        const std::int32_t p01 = count_at(image, ix + 1, iy, size);
        const std::int32_t p10 = count_at(image, ix, iy + 1, size);
        const std::int32_t p11 = count_at(image, ix + 1, iy + 1, size);
        const float fx = fxp - static_cast<float>(ix);
        const float fy = fyp - static_cast<float>(iy);
        // Interpolates along x in both rows and then along y. With 10 and 20 above 30 and 40, fx =
        // 0.5 and fy = 0.2, the rows give 15 and 35 and the result is 15 x 0.8 + 35 x 0.2 = 19.
        const float top = static_cast<float>(p00) * (1.0F - fx) + static_cast<float>(p01) * fx;
        const float bottom = static_cast<float>(p10) * (1.0F - fx) + static_cast<float>(p11) * fx;
        results[k] = round_int(top * (1.0F - fy) + bottom * fy);
    }
}

void FRA_GET_WINDOW(std::int32_t x, std::int32_t y, std::int32_t size, const FraImageSet& image_in,
                    std::span<std::int32_t> window, std::int32_t w, std::int32_t h) {
    if (w <= 0 || h <= 0) return;
    const IndexedImage indexed(image_in);
    const FraImageSet& image = indexed.set;
    // An odd width is centred on x: w = 5 at x = 10 covers 8 to 12. An even width has one more
    // pixel before the centre than after it: w = 4 covers 8 to 11.
    const std::int64_t x0 = std::int64_t{x} - w / 2;
    const std::int64_t y0 = std::int64_t{y} - h / 2;
    for (std::int64_t r = 0; r < h; ++r) {
        for (std::int64_t c = 0; c < w; ++c) {
            const std::size_t k = static_cast<std::size_t>(r * w + c);
            // A window array smaller than w x h ends the copy early; what has been written by then
            // is complete.
            if (k >= window.size()) return;
            const std::int64_t px = x0 + c;
            const std::int64_t py = y0 + r;
            // Each coordinate is tested on its own, because a position left of the frame would
            // otherwise read the end of the row above.
            window[k] = (px < 0 || py < 0 || px >= size || py >= size)
                            ? 0
                            : FRA_GET_PIXEL(static_cast<std::int32_t>(px),
                                            static_cast<std::int32_t>(py), size, image);
        }
    }
}

// ---- Spot statistics ------------------------------------------------------------

void FRA_BOX_CENTROID(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                      std::int32_t size, const FraImageSet& image_in, float slope, float offset,
                      std::int32_t weight_mode, FraBoxStats& r) {
    r = FraBoxStats{};
    // The corners are passed by value, so the clipping stays inside this call and the caller's box
    // keeps its size.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, size - 1);
    y2 = std::min(y2, size - 1);
    // Reached when the box lies wholly outside the frame or its corners are given in the wrong
    // order.
    if (x2 < x1 || y2 < y1) {
        r.status = -1;
        return;
    }
    const IndexedImage indexed(image_in);
    const FraImageSet& image = indexed.set;
    auto value = [&](std::int32_t x, std::int32_t y) {
        return convert(count_at(image, x, y, size), slope, offset);
    };
    // The edge is taken from the clipped box, each pixel once: both full rows, then the columns
    // without their corners. A 5 x 4 box gives 5 + 5 + 2 x 2 = 14 values. The tests on y2 and x2
    // keep a box one pixel high or wide from being counted twice.
    const Background bg = edge_background([&](auto&& take) {
        for (std::int32_t x = x1; x <= x2; ++x) take(value(x, y1));
        if (y2 != y1)
            for (std::int32_t x = x1; x <= x2; ++x) take(value(x, y2));
        for (std::int32_t y = y1 + 1; y < y2; ++y) {
            take(value(x1, y));
            if (x2 != x1) take(value(x2, y));
        }
    });
    Accumulator a;
    a.b = round_int(bg.mean);
    a.weight_mode = weight_mode;
    for (std::int32_t y = y1; y <= y2; ++y)
        for (std::int32_t x = x1; x <= x2; ++x) a.add(x, y, value(x, y));
    // After clipping every pixel of the box is in the frame, so its area equals the number of
    // pixels added.
    const double m = static_cast<double>(x2 - x1 + 1) * static_cast<double>(y2 - y1 + 1);
    finish(a, bg, m, static_cast<float>(x1 + x2) * 0.5F, static_cast<float>(y1 + y2) * 0.5F, r);
}

void FRA_REFINE_CENTROID(std::int32_t& x1, std::int32_t& y1, std::int32_t& x2, std::int32_t& y2,
                         std::int32_t size, const FraImageSet& image_in, float slope, float offset,
                         std::int32_t weight_mode, std::int32_t pass_limit, FraBoxStats& r) {
    // Built once for all passes: FRA_BOX_CENTROID finds the index already set and does not sort
    // the table again.
    const IndexedImage indexed(image_in);
    // The size is fixed before the loop, so the box moves without shrinking when it crosses the
    // frame's border.
    const std::int32_t w = x2 - x1 + 1;
    const std::int32_t h = y2 - y1 + 1;
    // A start far outside any frame keeps the first pass from counting as converged, so at least
    // two passes are needed.
    float px = -9999.0F;
    float py = -9999.0F;
    for (std::int32_t pass = 0;; ++pass) {
        FRA_BOX_CENTROID(x1, y1, x2, y2, size, indexed.set, slope, offset, weight_mode, r);
        if (r.status != 0) break;
        // Converged when both coordinates moved by less than one pixel. The test stands before the
        // box is moved, so the results belong to the corners handed back.
        if (std::fabs(r.centroid_x - px) < 1.0F && std::fabs(r.centroid_y - py) < 1.0F) break;
        // The box is moved at most pass_limit times; a limit of 0 measures once and reports no
        // convergence. The results of the last pass stay in r beside the status.
        if (pass >= pass_limit) {
            r.status = fra_status(kFraNoConvergence);
            break;
        }
        px = r.centroid_x;
        py = r.centroid_y;
        // Centres the box on the new centroid: with w = 5 and a centroid at 50.2, x1 is 47.7
        // rounded to 48 and x2 is 52.
        x1 = round_int(r.centroid_x - static_cast<float>(w) * 0.5F);
        y1 = round_int(r.centroid_y - static_cast<float>(h) * 0.5F);
        x2 = x1 + w - 1;
        y2 = y1 + h - 1;
    }
    char line[200];
    // The result line is written whatever ended the loop, with the status as its last column.
    // snprintf returns the length it wanted, so the length written is held to what the buffer
    // contains.
    const int n = std::snprintf(line, sizeof line,
                                " %11d %14.7G %14.7G %14.7G %14.7G %14.7G %14.7G %11d %11d\r\n",
                                static_cast<int>(r.total), static_cast<double>(r.net),
                                static_cast<double>(r.background), static_cast<double>(r.noise),
                                static_cast<double>(r.centroid_x), static_cast<double>(r.centroid_y),
                                static_cast<double>(r.weight_sum), static_cast<int>(r.peak),
                                static_cast<int>(r.status));
    if (n > 0)
        console_write(std::string_view(line, std::min<std::size_t>(static_cast<std::size_t>(n),
                                                                   sizeof line - 1)));
}

// The corners must follow the order rotated_interior relies on: left, top, right, bottom.
void FRA_BOX_STATS(std::span<const std::int32_t, 4> corner_x,
                   std::span<const std::int32_t, 4> corner_y, std::int32_t size,
                   const FraImageSet& image, float slope, float offset, std::int32_t weight_mode,
                   FraBoxStats& results) {
    rotated_stats(corner_x, corner_y, size, image, slope, offset, weight_mode, true, results);
}

// No background is taken here, so every pixel with a positive value weighs in the centroid, and
// net and noise are 0.
void FRA_BOX_STATS_2(std::span<const std::int32_t, 4> corner_x,
                     std::span<const std::int32_t, 4> corner_y, std::int32_t size,
                     const FraImageSet& image, float slope, float offset,
                     std::int32_t weight_mode, FraBoxStats& results) {
    rotated_stats(corner_x, corner_y, size, image, slope, offset, weight_mode, false, results);
}

void FRA_WINDOW_STATS(float cx, float cy, float radius, std::int32_t size,
                      const FraImageSet& image_in, float slope, float offset,
                      std::int32_t weight_mode, FraBoxStats& r) {
    r = FraBoxStats{};
    // Written as a negated comparison so that a NaN radius is refused together with a negative
    // one.
    if (!(radius >= 0.0F) || !std::isfinite(cx) || !std::isfinite(cy)) {
        r.status = -1;
        return;
    }
    const IndexedImage indexed(image_in);
    const FraImageSet& image = indexed.set;
    const std::int32_t ir = round_int(radius);
    // The rectangle around the disc, held to the frame before any conversion
    // to an integer (a far centre or a huge radius cannot overflow).
    const auto limit = [&](double v) {
        return static_cast<std::int64_t>(std::clamp(v, -1.0, static_cast<double>(size)));
    };
    const double rd = radius;
    // The rectangle is a pixel wider than the disc because the edge ring reaches beyond the
    // radius: at radius 3 a pixel at distance 3.4 still rounds to 3 and belongs to the ring.
    const std::int64_t xa = std::max<std::int64_t>(0, limit(std::floor(cx - rd) - 1.0));
    const std::int64_t xb = std::min<std::int64_t>(size - 1, limit(std::ceil(cx + rd) + 1.0));
    const std::int64_t ya = std::max<std::int64_t>(0, limit(std::floor(cy - rd) - 1.0));
    const std::int64_t yb = std::min<std::int64_t>(size - 1, limit(std::ceil(cy + rd) + 1.0));
    auto distance = [&](std::int64_t x, std::int64_t y) {
        const float dx = static_cast<float>(x) - cx;
        const float dy = static_cast<float>(y) - cy;
        return std::sqrt(dx * dx + dy * dy);
    };
    auto value = [&](std::int64_t x, std::int64_t y) {
        return convert(count_at(image, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), size),
                       slope, offset);
    };
    // The background comes from a ring about one pixel wide, the pixels whose rounded distance
    // equals the rounded radius; some of them lie inside the disc and are summed there as well.
    const Background bg = edge_background([&](auto&& take) {
        for (std::int64_t y = ya; y <= yb; ++y)
            for (std::int64_t x = xa; x <= xb; ++x)
                if (round_int(distance(x, y)) == ir) take(value(x, y));
    });
    Accumulator a;
    a.b = round_int(bg.mean);
    a.weight_mode = weight_mode;
    for (std::int64_t y = ya; y <= yb; ++y)
        for (std::int64_t x = xa; x <= xb; ++x)
            if (distance(x, y) <= radius)
                a.add(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), value(x, y));
    // A small disc between pixel centres can be empty: with centre (10.5, 10.5) and radius 0.3 the
    // nearest pixel is 0.71 away.
    if (a.pixels == 0) {
        r.status = -1;
        return;
    }
    const double m = static_cast<double>(a.pixels);
    finish(a, bg, m, cx, cy, r);
    r.mean = static_cast<float>(static_cast<double>(a.total) / m);
}

// ---- Threshold lists -----------------------------------------------------------------

void FRA_THRESHOLD_LIST(const FraImageSet& image, std::int32_t nrows, std::int32_t ncols,
                        std::int32_t threshold, std::span<std::int32_t> xs,
                        std::span<std::int32_t> ys, std::span<std::int32_t> counts,
                        std::int32_t& n, StatusCode& status) {
    threshold_list(image, nrows, ncols, threshold, xs, ys, counts, n, status);
}

void FRA_THRESHOLD_LIST32(std::span<const std::byte> pixels, std::int32_t nrows,
                          std::int32_t ncols, std::int32_t threshold, std::span<std::int32_t> xs,
                          std::span<std::int32_t> ys, std::span<std::int32_t> counts,
                          std::int32_t& n, StatusCode& status) {
    FraImageSet s;
    s.pixels = pixels;
    // With four-byte pixels the counts are complete, so no table is needed.
    s.npixelb = 4;
    threshold_list(s, nrows, ncols, threshold, xs, ys, counts, n, status);
}

void FRA_THRESHOLD_LIST16(std::span<const std::byte> pixels, std::span<const std::byte> table,
                          std::int32_t noverfl, std::int32_t nrows, std::int32_t ncols,
                          std::int32_t threshold, std::span<std::int32_t> xs,
                          std::span<std::int32_t> ys, std::span<std::int32_t> counts,
                          std::int32_t& n, StatusCode& status) {
    // The pixels and their table come as separate arrays here, so the set is filled by hand and
    // not cut from one image by fra_image_set.
    FraImageSet s;
    s.pixels = pixels;
    s.table = table;
    s.noverfl = noverfl;
    s.npixelb = 2;
    threshold_list(s, nrows, ncols, threshold, xs, ys, counts, n, status);
}

// ---- Frame arithmetic ---------------------------------------------------------------

namespace {

struct CombineInfo {
    FrameGeometry g;
    // Slope and offset of the header's LINEAR item: a true count is stored count x slope + offset.
    std::array<float, 2> linear{1.0F, 0.0F};
};

StatusCode read_combine_info(HeaderIn header, CombineInfo& info) {
    StatusCode status = 0;
    // The sizes are taken as they stand and stop at the first failure; check_combine applies the
    // bounds that matter for combining.
    for (const auto& [key, value] :
         {std::pair{&kHdrNoverfl, &info.g.noverfl}, std::pair{&kHdrNrows, &info.g.nrows},
          std::pair{&kHdrNcols, &info.g.ncols}, std::pair{&kHdrNpixelb, &info.g.npixelb}}) {
        HDR_GET_NUM(header, *key, std::span<std::int32_t>(value, 1), status);
        if (status != 0) return status;
    }
    HDR_GET_NUM(header, kHdrLinear, std::span<float>(info.linear), status);
    return status;
}

bool is_pole_figure(HeaderIn header) {
    std::array<char, 80> type{};
    StatusCode status = 0;
    HDR_GET_TEXT(header, kHdrType, type, 0, status);
    // A header whose TYPE cannot be read is treated as an ordinary frame and does not fail the
    // combination.
    if (status != 0) return false;
    constexpr std::string_view kPole = "POLE FIGURE";
    // Only the first 11 characters are compared, without regard to case, so a TYPE with further
    // text after them still matches.
    return STR_COMPARE_NOCASE(std::string_view(type.data(), kPole.size()), kPole,
                              static_cast<int>(kPole.size())) == 0;
}

// The sizes and LINEAR of two frames to combine, checked: frame 1 of 4-byte
// pixels, both square and of one size, each array holding its image (and
// table).
StatusCode check_combine(std::span<const std::byte> image1, HeaderIn header1,
                         std::span<const std::byte> image2, HeaderIn header2, CombineInfo& c1,
                         CombineInfo& c2) {
    StatusCode status = read_combine_info(header1, c1);
    if (status != 0) return status;
    status = read_combine_info(header2, c2);
    if (status != 0) return status;
    // Frame 1 receives the result in place, so its pixels must be wide enough for combined counts
    // without a table.
    if (c1.g.npixelb != 4) return fra_status(kFraCombineNot32);
    if (c1.g.nrows != c1.g.ncols || c2.g.nrows != c2.g.ncols || c1.g.nrows != c2.g.nrows)
        return fra_status(kFraSizeMismatch);
    // The four sides are equal by now, so testing one of them bounds both frames.
    if (c1.g.nrows <= 0 || c1.g.nrows > kFrameMaxSide ||
        (c2.g.npixelb != 1 && c2.g.npixelb != 2 && c2.g.npixelb != 4))
        return fra_status(c2.g.npixelb != 1 && c2.g.npixelb != 2 && c2.g.npixelb != 4
                              ? kFraBadPixelBytes
                              : kFraArrayTooSmall);
    // Four-byte pixels need no overflow entries, so their NOVERFL is not added to the room asked
    // for.
    const std::int64_t noverfl2 = c2.g.npixelb == 4 ? 0 : std::max(c2.g.noverfl, 0);
    if (c1.g.pixels() * 4 > static_cast<std::int64_t>(image1.size()) ||
        c2.g.pixel_bytes() + noverfl2 * kOverflowEntryBytes >
            static_cast<std::int64_t>(image2.size()))
        return fra_status(kFraArrayTooSmall);
    return 0;
}

// LINEAR (1, 0) and NCOUNTS := sum (saturated) of a combined frame.
StatusCode put_combined_counts(HeaderOut header, std::int64_t sum) {
    StatusCode status = 0;
    // The slopes and offsets have already gone into the combined counts; keeping the old LINEAR
    // would apply them a second time.
    const std::array<float, 2> linear{1.0F, 0.0F};
    HDR_PUT_NUM(header, kHdrLinear, std::span<const float>(linear), status);
    if (status != 0) return status;
    return FRA_PUT_NCOUNTS(header, sum);
}

// The counts of n pixels from pixel index base on.
template <typename Packed, std::int32_t kMarker>
inline __attribute__((always_inline)) void decode_packed(const FraImageSet& image,
                                                         std::int64_t base, std::int32_t n,
                                                         std::int32_t* __restrict out) {
    const std::byte* p = image.pixels.data() + base * static_cast<std::int64_t>(sizeof(Packed));
    // The first loop copies and merely notes whether a marker occurred, with no table access, so
    // that it can be vectorised; markers are resolved separately afterwards.
    std::int32_t marked = 0;
    for (std::int32_t c = 0; c < n; ++c) {
        Packed v;
        std::memcpy(&v, p + c * static_cast<std::int64_t>(sizeof(Packed)), sizeof(Packed));
        out[c] = v;
        marked |= v >= kMarker ? 1 : 0;
    }
    // Most of the work is saved for a row without markers, which needs no second pass.
    if (marked == 0) return;
    // lookup writes straight into the row, and an unmatched pixel keeps its marker there.
    for (std::int32_t c = 0; c < n; ++c)
        if (out[c] >= kMarker) lookup(image, static_cast<std::int32_t>(base + c), out[c]);
}

// The row loops vectorised (they convert between int and double, which the
// default cost model leaves alone; the results are those of the plain
// loops), with wider vectors where the processor has them.  No fused
// multiply-add: a sum that ends in an exact half of a count must be one on
// every processor, so that it rounds to even and not by the product's
// rounding error.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define DRAV_COMBINE_VECTORS                                    \
    __attribute__((target_clones("avx512f", "avx2", "default"), \
                   optimize("vect-cost-model=dynamic", "fp-contract=off")))
#else
#define DRAV_COMBINE_VECTORS
#endif

// One row of FRA_COMBINE_SIGNED with Terms further frames: out := f1 x out
// + the sum of f[t] x term t (rows of n counts one after another) + k.
template <std::size_t Terms>
inline __attribute__((always_inline)) void combine_row(std::byte* __restrict out,
                                                       const std::int32_t* __restrict counts,
                                                       std::int32_t n, double f1,
                                                       const std::array<double, 4>& f, double k) {
    const double fa = f[0];
    const double fb = Terms > 1 ? f[1] : 0.0;
    for (std::int32_t c = 0; c < n; ++c) {
        std::int32_t p1;
        std::memcpy(&p1, out + static_cast<std::ptrdiff_t>(c) * 4, 4);
        // With a count of 100, f1 = 1, one term of 30 at weight -0.5 and k = 2, the result is 100
        // + 2 - 15 = 87.
        double v = p1 * f1 + k + counts[c] * fa;
        if constexpr (Terms > 1) v += counts[n + c] * fb;
        // The term count is fixed at compile time, so the forms with one or two terms contain no
        // inner loop.
        if constexpr (Terms > 2)
            for (std::size_t t = 2; t < Terms; ++t)
                v += counts[static_cast<std::size_t>(n) * t + static_cast<std::size_t>(c)] * f[t];
        // Unlike FRA_COMBINE there is no floor at 0 here, so a difference may be stored as a
        // negative count.
        const std::int32_t result = round_count_even(v);
        std::memcpy(out + static_cast<std::ptrdiff_t>(c) * 4, &result, 4);
    }
}

// combine_row is forced inline so that its loop is compiled within this function, once for each
// processor variant that the attribute lists.
DRAV_COMBINE_VECTORS void combine_row_1(std::byte* out, const std::int32_t* counts, std::int32_t n,
                                        double f1, const std::array<double, 4>& f, double k) {
    combine_row<1>(out, counts, n, f1, f, k);
}

DRAV_COMBINE_VECTORS void combine_row_2(std::byte* out, const std::int32_t* counts, std::int32_t n,
                                        double f1, const std::array<double, 4>& f, double k) {
    combine_row<2>(out, counts, n, f1, f, k);
}

// The sum of n 4-byte counts.
DRAV_COMBINE_VECTORS std::int64_t row_sum(const std::byte* row, std::int32_t n) {
    // The sum is kept in 64 bits, since a few large 32-bit counts would overflow a narrower one.
    std::int64_t sum = 0;
    for (std::int32_t c = 0; c < n; ++c) {
        std::int32_t v;
        std::memcpy(&v, row + static_cast<std::ptrdiff_t>(c) * 4, 4);
        sum += v;
    }
    return sum;
}

// Gives the 2-byte decoder its processor variants, in the same way as the row combiners.
DRAV_COMBINE_VECTORS void decode_row_16(const FraImageSet& image, std::int64_t base,
                                        std::int32_t n, std::int32_t* out) {
    decode_packed<std::uint16_t, kPack16Marker>(image, base, n, out);
}

DRAV_COMBINE_VECTORS void decode_row_8(const FraImageSet& image, std::int64_t base,
                                       std::int32_t n, std::int32_t* out) {
    decode_packed<std::uint8_t, kPack8Marker>(image, base, n, out);
}

// The counts of n pixels of a packed or 4-byte image from pixel index base on.
void decode_row(const FraImageSet& image, std::int64_t base, std::int32_t n, std::int32_t* out) {
    // The caller keeps base + n inside the image; no bounds are tested in the row decoders.
    switch (image.npixelb) {
        case 4:
            std::memcpy(out, image.pixels.data() + base * 4, static_cast<std::size_t>(n) * 4);
            return;
        case 2:
            decode_row_16(image, base, n, out);
            return;
        default:
            decode_row_8(image, base, n, out);
    }
}

// One row combined; its sum.
std::int64_t combine_row_of(std::size_t terms, std::byte* out, const std::int32_t* counts,
                            std::int32_t n, double f1, const std::array<double, 4>& f, double k) {
    // One or two terms go to the forms with processor variants. The default stands for four terms,
    // so the caller must keep the number between 1 and 4.
    switch (terms) {
        case 1: combine_row_1(out, counts, n, f1, f, k); break;
        case 2: combine_row_2(out, counts, n, f1, f, k); break;
        case 3: combine_row<3>(out, counts, n, f1, f, k); break;
        default: combine_row<4>(out, counts, n, f1, f, k); break;
    }
    // Summed from the row after it was stored, so the total agrees with the rounded counts in the
    // image.
    return row_sum(out, n);
}

// The packed image set of a checked frame 2.
FraImageSet combine_image_set(std::span<const std::byte> image, const CombineInfo& c) {
    return fra_image_set(image, c.g.nrows, c.g.ncols, c.g.npixelb,
                         c.g.npixelb == 4 ? 0 : std::max(c.g.noverfl, 0));
}

}  // namespace

StatusCode fra_check_combine_sizes(std::string_view what1, std::string_view name1, HeaderIn header1,
                                   std::string_view what2, std::string_view name2, HeaderIn header2) {
    std::int32_t rows1 = 0, cols1 = 0, rows2 = 0, cols2 = 0;
    // Sizes that cannot be read give 0 as well, since there is nothing to compare; check_combine
    // reads the same items again and returns that failure.
    if (fra_get_size(header1, rows1, cols1) != 0 || fra_get_size(header2, rows2, cols2) != 0 ||
        (rows1 == rows2 && cols1 == cols2))
        return 0;
    // Names that leave no room for both sizes are shortened as file names
    // are, their ends kept.
    const auto said = [&](std::size_t width) {
        const auto frame = [width](std::string_view what, std::string_view name) {
            const std::string_view trimmed = text_trim(name);
            return std::string(what) + (trimmed.empty() ? "" : " " + file_name_shown(trimmed, width));
        };
        // Sizes are given as columns x rows, for example "is 512 x 512, ... 1024 x 1024".
        return frame(what1, name1) + " is " + std::to_string(cols1) + " x " + std::to_string(rows1) + ", " +
               frame(what2, name2) + " " + std::to_string(cols2) + " x " + std::to_string(rows2);
    };
    // The first try lets the names be long; only when the whole text exceeds the limit is it built
    // again with names held to a width of 36.
    std::string detail = said(kPendingDetailLength);
    if (detail.size() > kPendingDetailLength) detail = said(36);
    err_set_pending_detail(detail);
    return fra_status(kFraSizeMismatch);
}

void FRA_COMBINE(std::span<std::byte> image1, HeaderOut header1, std::span<const std::byte> image2,
                 HeaderIn header2, float weight2, float weight1, float constant,
                 StatusCode& status) {
    CombineInfo c1, c2;
    // The checks finish before anything is written, so a refused pair leaves frame 1 and its
    // header as they were.
    status = check_combine(image1, header1, image2, header2, c1, c2);
    if (status != 0) return;
    const std::int64_t pixels = c1.g.pixels();
    // The pole figure rule applies only when both frames are of that type; a mixed pair is
    // combined as ordinary frames.
    const bool pole = is_pole_figure(header1) && is_pole_figure(header2);
    const IndexedImage frame2(combine_image_set(image2, c2));
    // Slope and weight are merged once, so the loop works directly on stored counts.
    const double f1 = static_cast<double>(c1.linear[0] * weight1);
    const double f2 = static_cast<double>(c2.linear[0] * weight2);
    // The weights apply to the offsets too. With LINEAR (1, 5) at weight 1, LINEAR (2, 3) at
    // weight -1 and a constant of 10, k is 5 - 3 + 10 = 12 and f2 is -2.
    const double k = static_cast<double>(c1.linear[1] * weight1 + c2.linear[1] * weight2 + constant);
    std::int64_t sum = 0;
    std::byte* out = image1.data();
    for (std::int64_t i = 0; i < pixels; ++i) {
        std::int32_t p1;
        std::memcpy(&p1, out + i * 4, 4);
        const std::int32_t p2 = raw_count(frame2.set, i);
        std::int32_t result;
        if (pole) {
            double v;
            // In a pole figure 0 marks a point without data, and a measured value is stored one
            // higher. Where both frames lack data the result stays 0, whatever the constant.
            if (p1 == 0 && p2 == 0) {
                result = 0;
            } else {
                // A point present in one frame is taken from that frame alone, and one present in
                // both is averaged. With factors of 1 and k = 0, counts 11 and 21 give (10 + 20) x
                // 0.5 + 1 = 16, while 11 and 0 give 11.
                if (p2 == 0)
                    v = (p1 - 1.0) * f1 + 1.0 + k;
                else if (p1 == 0)
                    v = (p2 - 1.0) * f2 + 1.0 + k;
                else
                    v = ((p1 - 1.0) * f1 + (p2 - 1.0) * f2) * 0.5 + 1.0 + k;
                // The floor of 1 keeps a measured point from turning into 0, which would read as
                // no data.
                result = std::max(round_int(v), 1);
            }
        } else {
            const double v = p1 * f1 + p2 * f2 + k;
            // Ordinary frames are cut at 0, so a subtraction leaves no negative counts;
            // FRA_COMBINE_SIGNED keeps them.
            result = std::max(round_int(v), 0);
        }
        std::memcpy(out + i * 4, &result, 4);
        sum += result;
    }
    std::array<char, 80> type1{};
    std::array<char, 80> type2{};
    // A separate status is used for reading the two types, because a missing TYPE is replaced by
    // blanks and must not fail the call.
    StatusCode s = 0;
    HDR_GET_TEXT(header1, kHdrType, type1, 0, s);
    if (s != 0) text_blank(type1);
    HDR_GET_TEXT(header2, kHdrType, type2, 0, s);
    if (s != 0) text_blank(type2);
    // The source is the first argument and the text being extended the second: the new TYPE is
    // built as type 1, " & ", type 2 and " COMBINATION".
    STR_APPEND(" & ", type1);
    STR_APPEND(std::string_view(type2.data(), type2.size()), type1);
    STR_APPEND(" COMBINATION", type1);
    HDR_PUT_TEXT(header1, kHdrType, std::string_view(type1.data(), type1.size()), 0, status);
    // The pixels are already combined at this point, so a header failure does not bring the old
    // frame back.
    if (status != 0) return;
    status = put_combined_counts(header1, sum);
}

void FRA_COMBINE_SIGNED(std::span<std::byte> image1, HeaderOut header1, double weight1,
                        std::span<const FraCombineTerm> terms, double constant,
                        std::int32_t threads, StatusCode& status) {
    constexpr std::size_t kMaxTerms = 4;
    // The limit matches the four factors in f and the forms that combine_row_of can choose from.
    if (terms.empty() || terms.size() > kMaxTerms) {
        status = fra_status(kFraSizeMismatch);
        return;
    }
    CombineInfo c1;
    std::array<CombineInfo, kMaxTerms> ct;
    // IndexedImage can be neither copied nor moved, since its set may point into itself, so the
    // vector holds pointers and the objects stay in place as it grows.
    std::vector<std::unique_ptr<IndexedImage>> images;
    double k = 0.0;
    std::array<double, kMaxTerms> f{};
    for (std::size_t t = 0; t < terms.size(); ++t) {
        // Each term is checked against frame 1, and all of them before the first pixel is written,
        // so a bad last term leaves the image unchanged.
        status = check_combine(image1, header1, terms[t].image, terms[t].header, c1, ct[t]);
        if (status != 0) return;
        images.push_back(std::make_unique<IndexedImage>(combine_image_set(terms[t].image, ct[t])));
        // The product is formed in double precision, where FRA_COMBINE multiplies as float.
        f[t] = static_cast<double>(ct[t].linear[0]) * terms[t].weight;
        k += static_cast<double>(ct[t].linear[1]) * terms[t].weight;
    }
    const double f1 = static_cast<double>(c1.linear[0]) * weight1;
    k += static_cast<double>(c1.linear[1]) * weight1 + constant;

    // Rows in jobs; each job decodes its rows of every term into a row of
    // counts of its own, then combines: one pass over each frame.
    const std::int32_t ncols = c1.g.ncols;
    // A job covers about 65536 pixels: 512 columns give 128 rows a job and 4 jobs for 512 rows.
    // The lower limit of 1 holds for a row wider than that.
    const std::int32_t rows_per_job = std::max<std::int32_t>(1, 65536 / ncols);
    const std::int32_t jobs = (c1.g.nrows + rows_per_job - 1) / rows_per_job;
    // Each job writes its own element, so the sums need no lock.
    std::vector<std::int64_t> sums(static_cast<std::size_t>(jobs), 0);
    std::byte* out = image1.data();
    worker_run(jobs, threads, [&](std::int32_t job) {
        // The terms lie one after another, term t from t x ncols on, which is the arrangement
        // combine_row indexes.
        std::vector<std::int32_t> row(static_cast<std::size_t>(ncols) * terms.size());
        std::int64_t sum = 0;
        // The last job may have fewer rows than the others, so its end is held to the number of
        // rows.
        const std::int32_t r_end = std::min(c1.g.nrows, (job + 1) * rows_per_job);
        for (std::int32_t r = job * rows_per_job; r < r_end; ++r) {
            const std::int64_t base = static_cast<std::int64_t>(r) * ncols;
            for (std::size_t t = 0; t < terms.size(); ++t)
                decode_row(images[t]->set, base, ncols, row.data() + t * static_cast<std::size_t>(ncols));
            // Jobs cover separate rows of frame 1, so they can write their results in place at the
            // same time.
            sum += combine_row_of(terms.size(), out + base * 4, row.data(), ncols, f1, f, k);
        }
        sums[static_cast<std::size_t>(job)] = sum;
    });
    std::int64_t sum = 0;
    // Whole-number sums do not depend on order, so NCOUNTS is the same for any number of threads.
    for (const std::int64_t s : sums) sum += s;
    status = put_combined_counts(header1, sum);
}

void FRA_COMBINE_FILE(std::span<std::byte> image1, HeaderOut header1, std::int32_t handle,
                      HeaderOut header2, std::span<std::byte> work, float weight2, float weight1,
                      float constant, StatusCode& status) {
    // FRA_LAST_MAGIC takes no handle, so the call must come while the word it returns still
    // belongs to the file behind handle.
    if (fra_is_old_layout_word(FRA_LAST_MAGIC())) {
        status = fra_status(kFraSubtractOldFrame);
        return;
    }
    std::int32_t format = 0;
    status = fra_get_int(header2, kHdrFormat, format);
    if (status != 0) return;
    // Tested before the read, so a file of another format is refused without touching work.
    if (format != kFraNativeFormat) {
        status = fra_status(kFraUnknownFormat);
        return;
    }
    std::int32_t image_size = 0;
    // The read fills work with the pixels and their table and may change header2, so the
    // combination below uses the header as the read leaves it.
    FRA_READ_IMAGE(handle, work, header2, image_size, status);
    if (status != 0) return;
    FRA_COMBINE(image1, header1, work, header2, weight2, weight1, constant, status);
}

// Even 2048 x 2048 pixels at the 32-bit limit sum to about 2 to the power 53, well inside 64 bits.
std::int64_t fra_pixel_sum(std::span<const std::int32_t> pixels) {
    std::int64_t total = 0;
    for (const std::int32_t v : pixels) total += v;
    return total;
}

StatusCode FRA_PUT_NCOUNTS(HeaderOut header, std::int64_t total) {
    StatusCode status = 0;
    // The header item is a 32-bit integer, so a total of 3000000000 is stored as 2147483647 and
    // does not wrap to a negative number.
    const std::int32_t ncounts = saturate(total);
    HDR_PUT_NUM(header, kHdrNcounts, std::span<const std::int32_t>(&ncounts, 1), status);
    return status;
}

}  // namespace drav
