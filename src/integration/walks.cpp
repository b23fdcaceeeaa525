// The walks' frame tiles and angle maps, the sums' result and the single-point
// pieces; each family of walks has a file of its own (walk_*.cpp).
#include "integration/walks.h"

#include "integration/walk_common.h"

namespace drav {

using namespace walk_detail;

void walk_set_pixel_observer(WalkPixelObserver observer) { g_observer = observer; }
WalkPixelObserver walk_pixel_observer() { return g_observer; }
// On a processor without the wide vectors the flag stays off whatever is asked, so the return
// value can differ from use.
bool walk_use_wide_lanes(bool use) {
    g_wide_lanes = use && has_wide_lanes();
    return g_wide_lanes;
}

bool WalkTiles::make(const FraImageSet& image, std::int32_t nrows, std::int32_t ncols, std::int32_t threads) {
    // Cleared first and set again only at the end, so ready() is false after either early return,
    // even when values_ already holds part of a layout.
    tiles_per_row_ = 0;
    // Only a size the image holds (a frame's pixels are bounded).
    const std::int64_t bytes = image.npixelb == 4 ? 4 : image.npixelb == 2 ? 2 : 1;
    if (nrows <= 0 || ncols <= 0 ||
        static_cast<std::int64_t>(nrows) * ncols >
            static_cast<std::int64_t>(image.pixels.size()) / bytes) {
        return false;
    }
    const std::int64_t across = tiles_across(ncols);
    // Rounded up to whole tiles: a frame of 10 rows by 13 columns takes 3 tiles down and 4 across,
    // 192 values.
    const std::int64_t down = (static_cast<std::int64_t>(nrows) + 3) / 4;
    values_.resize(static_cast<std::size_t>(across * down * 16));
    std::int32_t* v = values_.data();
    const ActiveAreaTest area;
    const bool four = image.npixelb == 4 &&
                      static_cast<std::int64_t>(image.pixels.size() / 4) >=
                          static_cast<std::int64_t>(nrows) * ncols;
    // Bands of 64 rows on the threads, each writing its own tiles.
    constexpr std::int64_t kBand = 64;
    // Counts the padding rows of the last tiles too, as they must be filled with kUnusable. For
    // 130 frame rows this is 132, walked in the bands 0..63, 64..127 and 128..131. The band height
    // must stay a multiple of 4, or two threads would write the same tile.
    const std::int64_t rows = down * 4;
    std::atomic<bool> marker{false};
    worker_run(static_cast<std::int32_t>((rows + kBand - 1) / kBand), threads, [&](std::int32_t band) {
        if (!lay_rows(image, nrows, ncols, area, four, v, across, band * kBand,
                      std::min(rows, (band + 1) * kBand)))
            marker.store(true, std::memory_order_relaxed);
    });
    if (marker.load()) return false;
    // Splits a pixel's place into a row part and a column part that a walk can look up and add.
    // With 4 tiles across, pixel (6, 5) is at 68 + 18 = 86: tile 5 begins at 80, and its second
    // row and third column add 4 + 2.
    row_offsets_.resize(static_cast<std::size_t>(nrows));
    column_offsets_.resize(static_cast<std::size_t>(ncols));
    for (std::int64_t y = 0; y < nrows; ++y) row_offsets_[static_cast<std::size_t>(y)] = tile_row_offset(y, across);
    for (std::int64_t x = 0; x < ncols; ++x) column_offsets_[static_cast<std::size_t>(x)] = tile_column_offset(x);
    tiles_per_row_ = across;
    return true;
}

// Rows y0..y1-1 of the tiles (whole rows of tiles): false when a usable
// pixel holds the marker.  A tile whose 16 pixels are all usable 4-byte
// counts is written whole, past the caches (the layout is written once and
// read later by the walks, so its memory need not be read first); any other
// pixel by pixel.
bool WalkTiles::lay_rows(const FraImageSet& image, std::int32_t nrows, std::int32_t ncols,
                         const ActiveAreaTest& area, bool four, std::int32_t* v, std::int64_t across,
                         std::int64_t y0, std::int64_t y1) {
    bool fine = true;
    for (std::int64_t top = y0; top < y1 && fine; top += 4) {
        std::int32_t* tiles = v + tile_row_offset(top, across);
        // Each row's usable span lo..hi-1 (empty below the frame), its mask
        // and its counts; the columns all four rows have in their spans.
        std::int64_t lo[4], hi[4];
        const std::uint8_t* mask[4] = {};
        const std::byte* counts[4] = {};
        std::int64_t all_lo = 0, all_hi = across * 4;
        for (std::int64_t r = 0; r < 4; ++r) {
            const std::int64_t y = top + r;
            lo[r] = hi[r] = 0;
            // A row below the frame keeps an empty span, which brings all_hi down to 0 and sends
            // this whole row of tiles through the pixel-by-pixel path.
            if (y < nrows) area.row_span(y, lo[r], hi[r]);
            // Cut to the frame's width, then lo is pulled down to hi, so a span beyond the right
            // edge becomes empty and its mask and counts are never read.
            hi[r] = std::min<std::int64_t>(hi[r], ncols);
            lo[r] = std::min(lo[r], hi[r]);
            if (hi[r] > lo[r]) {
                mask[r] = area.mask_row(y);
                if (four) counts[r] = image.pixels.data() + y * ncols * 4;
            }
            all_lo = std::max(all_lo, lo[r]);
            all_hi = std::min(all_hi, hi[r]);
        }
        const __m128i marker = _mm_set1_epi32(kUnusable);
        for (std::int64_t tx = 0; tx < across && fine; ++tx) {
            const std::int64_t x0 = tx * 4;
            std::int32_t* tile = tiles + tx * 16;
            // Only a tile lying inside the spans of all four rows may be read in blocks of four;
            // this also guarantees that mask and counts are set for each row.
            if (four && x0 >= all_lo && x0 + 4 <= all_hi) {
                __m128i c[4];
                std::uint32_t masked = 0;
                int marked = 0;
                for (std::int64_t r = 0; r < 4; ++r) {
                    std::uint32_t m;
                    std::memcpy(&m, mask[r] + x0, 4);
                    masked |= m;
                    c[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts[r] + x0 * 4));
                    marked |= _mm_movemask_epi8(_mm_cmpeq_epi32(c[r], marker));
                }
                // Bit 0 of a mask byte excludes its pixel, and the constant tests that bit in four
                // pixels at once. A tile with a masked pixel or a marker value falls through to
                // the loop below, which can tell a marker under the mask (harmless) from one in a
                // usable pixel (a failure).
                if ((masked & 0x01010101U) == 0 && marked == 0) {
                    // The streaming store needs an address aligned to 16 bytes. Each tile row is 4
                    // values of 4 bytes, so this holds as long as the buffer itself starts on such
                    // a boundary.
                    for (std::int64_t r = 0; r < 4; ++r)
                        _mm_stream_si128(reinterpret_cast<__m128i*>(tile + r * 4), c[r]);
                    continue;
                }
            }
            for (std::int64_t r = 0; r < 4 && fine; ++r)
                for (std::int64_t x = x0; x < x0 + 4; ++x) {
                    // Pixels outside the span or under the mask keep this value, and so does the
                    // padding past the frame's edges.
                    std::int32_t c = kUnusable;
                    if (x >= lo[r] && x < hi[r] && (mask[r][x] & 1) == 0) {
                        if (counts[r] != nullptr) {
                            std::memcpy(&c, counts[r] + x * 4, 4);
                        } else {
                            c = FRA_GET_PIXEL(static_cast<std::int32_t>(x), static_cast<std::int32_t>(top + r),
                                              ncols, image);
                        }
                        // A usable pixel with the marker's value.
                        if (c == kUnusable) fine = false;
                    }
                    tile[r * 4 + (x - x0)] = c;
                }
        }
    }
    // Streaming stores are weakly ordered: the fence puts them ahead of whatever this thread
    // stores next, so another thread told that the band is done does not find old tile values.
    _mm_sfence();
    return fine;
}

float WalkSums::result(std::int32_t mode) const {
    // Also guards the divisions below. With s = 300 and w = 4 the modes 0, 1 and 2 give 300, 75
    // and 750.
    if (w <= 0.0) return -1.0F;
    if (mode == 0) return static_cast<float>(s);
    if (mode == 1) return static_cast<float>(s / w);
    return static_cast<float>(10.0 * s / w);
}

// This and the four wrappers below build a Pixels from the frame on each call and pass everything
// on, so the pieces can be called without knowing that type.
bool INTEGRATE_WALK_ADD_PIXEL(std::int32_t x, std::int32_t y, const WalkFrame& frame,
                              double& c) {
    return add_pixel(x, y, Pixels(frame), c);
}

bool INTEGRATE_WALK_IN_WINDOW(std::int64_t x, std::int64_t y, std::int64_t h, std::int64_t k,
                              float lo, float hi, const WalkFrame& frame) {
    double raw = 0.0;
    return in_window(x, y, h, k, lo, hi, Pixels(frame), raw);
}

void INTEGRATE_WALK_ADD_LEFT(std::int64_t h, std::int64_t k, std::int64_t x, std::int64_t y,
                             float lo, float hi, const WalkFrame& frame, double& c, double& n) {
    add_left(h, k, x, y, lo, hi, Pixels(frame), c, n);
}

void INTEGRATE_WALK_ADD_RIGHT(std::int64_t h, std::int64_t k, std::int64_t x, std::int64_t y,
                              float lo, float hi, const WalkFrame& frame, double& c, double& n) {
    add_right(h, k, x, y, lo, hi, Pixels(frame), c, n);
}

void INTEGRATE_WALK_ADD_ROWS(std::int64_t column, std::int64_t k, std::int64_t y, std::int64_t ylo,
                             std::int64_t yhi, const WalkFrame& frame, double& c, double& n) {
    add_rows(column, k, y, ylo, yhi, Pixels(frame), c, n);
}



void WalkAngleMap::keep(WalkAngle angle, std::vector<std::uint64_t> key, std::int32_t nrows,
                        std::int32_t ncols) {
    // The key is compared value by value together with the size, so any change in the geometry,
    // however small, causes a new fill.
    if (nrows == nrows_ && ncols == ncols_ && key == key_ && values_ != nullptr) return;
    // Forgets the old size before anything can return or fail, so holds() is false for every pixel
    // until a fill has finished.
    clear();
    if (nrows <= 0 || ncols <= 0 ||
        static_cast<std::int64_t>(nrows) * ncols > static_cast<std::int64_t>(kFrameImagePixels))
        return;
    // In tiles of 4 x 4 (the rows and columns past the frame's edges, in
    // its last tiles, hold 0).
    const std::int64_t across = WalkTiles::tiles_across(ncols);
    const std::size_t n = static_cast<std::size_t>(across * 16 * ((nrows + 3) / 4));
    // The buffer only grows; a smaller frame reuses the larger one and leaves its end untouched.
    if (n > capacity_) {
        // The new floats are uninitialised, which is enough because each chunk zeroes its own
        // tiles before writing angles.
        values_.reset(new float[n]);
        capacity_ = n;
    }
    float* values = values_.get();
    const std::int32_t chunks = (nrows + kBinRowsPerChunk - 1) / kBinRowsPerChunk;
    static_assert(kBinRowsPerChunk % 4 == 0, "a chunk fills whole tiles");
    std::atomic<bool> all_finite{true};
    bin_run_chunks(chunks, BinRun{}, [&](std::int32_t k, const BinRowGate&) {
        const std::int32_t first = k * kBinRowsPerChunk;
        const std::int32_t last = std::min(nrows, first + kBinRowsPerChunk);
        // Clears the chunk's whole tiles, padding included. The end is capped at n because the
        // last chunk may reach past the last row of tiles.
        std::fill(values + WalkTiles::tile_row_offset(first, across),
                  values + std::min<std::int64_t>(static_cast<std::int64_t>(n),
                                                  WalkTiles::tile_row_offset(first + kBinRowsPerChunk, across)),
                  0.0F);
        bool finite = true;
        for (std::int32_t y = first; y < last; ++y) {
            float* row = values + WalkTiles::tile_row_offset(y, across);
            for (std::int32_t x = 0; x < ncols; ++x) {
                const float a = angle == WalkAngle::kChi
                                    ? INTEGRATE_POINT_CHI(static_cast<float>(x), static_cast<float>(y))
                                    : INTEGRATE_PIXEL_2THETA(x, y);
                // Gathered in a local and reported at most once per chunk, so the threads do not
                // contend for the shared flag at each pixel.
                finite = finite && std::isfinite(a);
                row[WalkTiles::tile_column_offset(x)] = a;
            }
        }
        if (!finite) all_finite.store(false, std::memory_order_relaxed);
    });
    finite_ = all_finite.load();
    // Key and size are recorded only after the fill, which is what makes the map count as filled.
    key_ = std::move(key);
    nrows_ = nrows;
    ncols_ = ncols;
    across_ = across;
    ++fills_;
}

// Keeps the buffer and its capacity for the next fill. The finite flag and the fill count also
// stay as they were, so finite() speaks of the last fill and not of an empty map.
void WalkAngleMap::clear() {
    key_.clear();
    nrows_ = ncols_ = 0;
}

// One map per angle, built on the first call; the reference stays valid while a later keep()
// changes what the map holds.
WalkAngleMap& walk_angle_map(WalkAngle angle) {
    static WalkAngleMap maps[2];
    return maps[angle == WalkAngle::kChi ? 0 : 1];
}

const WalkAngleMap& walk_angles_for(WalkAngle angle, std::int32_t nrows, std::int32_t ncols) {
    // What each angle depends on.
    std::vector<std::uint64_t> key;
    // The key must name every geometry value the angle functions depend on. One left out could
    // change without a refill, and the walks would then weigh their steps by old angles.
    if (angle == WalkAngle::kChi) {
        const ChiGeometry& g = chi_geometry();
        bin_key_add(key, g.beam_column, g.centre_x, g.centre_y, g.distance, g.swing, g.swing_magnitude);
    } else {
        const TwoThetaGeometry& g = two_theta_geometry();
        const DetectorState& d = g.detector;
        bin_key_add(key, g.centre[0], g.centre[1], d.cos_alpha, d.sin_alpha, d.d_cos_alpha, d.d_sin_alpha,
                    d.lambda);
    }
    WalkAngleMap& map = walk_angle_map(angle);
    // A frame that keep() turns down leaves the map empty, so a caller should check of_size() or
    // holds() before reading angles.
    map.keep(angle, std::move(key), nrows, ncols);
    return map;
}

}  // namespace drav
