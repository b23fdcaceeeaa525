// The spatial correction library.
#include "corrections/spa_lib.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "frames/detector_names.h"
#include "frames/hdr_catalogue.h"

namespace drav {

namespace {

// The one set of tables shared by the whole library: each mapping below reads it except
// spa_inverse_through, which takes its own set. The built flag alone decides between table lookup
// and identity, whatever the entries hold.
SpatialCorrectionTables g_tables;

// The texts of codes 1-12 (64-character cells).
constexpr std::array<std::string_view, 12> kSpaTexts = {
    "1st line of spatial spot index file must start w/ \"!INDEX\"",
    "Row or column # out of bounds in spatial index file record",
    "Correction tables must be built first",
    "Not enough points with I/sigma > 0",
    "No convergence in inverse spatial correction table lookup",
    "Can't perform spline fit -- too few significant points",
    "!DISTANCE(cm)= line not found in spatial spot index file",
    "Insufficient space to return tables in user array",
    "Incorrect number of points in input table array",
    "Frame size does not match spatial correction size",
    "Center hole spot intensity too weak (check pixels/cm?)",
    "This program does not support MOSAIC spatial tables",
};

// Picks the table pair in interpolate; both directions are sampled on the same grid, so nothing
// else in the lookup differs.
enum class Direction { forward, inverse };

// Index arithmetic is done in signed 64-bit and converted only here; a negative value would turn
// into a huge index, so callers pass values from 0 up.
constexpr std::size_t uz(std::int64_t v) { return static_cast<std::size_t>(v); }

// Origin and step of the grid from the current table size.
void derive_grid(SpatialCorrectionTables& t) {
    // s is 1, 2 or 4 for the sizes SPA_SET_TABLE_SIZE can set. At 1024 the grid starts at -40 with
    // step 20, so 56 points reach 1060.
    const float s = static_cast<float>(t.table_size) / 512.0F;
    t.grid_origin = -20.0F * s;
    t.grid_step = 10.0F * s;
}

// The cell of an index coordinate: clamped to 1..55, then truncated (a NaN
// coordinate takes cell 1).
int cell_of(float u) {
    // The upper limit is 55, not 56, because interpolate also reads the entry at cell + 1. The
    // clamp comes before the conversion since a float too large for int has no defined result. The
    // comparison is written so that NaN falls to the 1 branch.
    const float c = u >= 1.0F ? (u <= 55.0F ? u : 55.0F) : 1.0F;
    return static_cast<int>(c);
}

// Table entry (r, k), both from 1.
float entry(const SpaTable& table, int r, int k) {
    // Row-major from 1: (1, 1) is element 0, (2, 1) element 56 and (56, 56) element 3135, the last
    // one.
    return table[uz(static_cast<std::int64_t>(r - 1) * kSpaGridSide + (k - 1))];
}

// One position through the tables of a direction on the grid of origin
// and step.
void interpolate(const SpatialCorrectionTables& t, Direction dir, float origin, float step,
                 float x, float y, float& x_out, float& y_out) {
    // Both output coordinates come from the same cell and fractions, so a direction's x and y
    // tables must be built on the same grid.
    const SpaTable& tx = dir == Direction::forward ? t.forward_x : t.inverse_x;
    const SpaTable& ty = dir == Direction::forward ? t.forward_y : t.inverse_y;
    // Rows follow y and columns follow x, hence u from y and v from x. For size 512, x = 5 gives v
    // = (5 + 20) / 10 + 1 = 3.5, so k = 3 and fx = 0.5, halfway between the grid points at 0 and
    // 10.
    const float u = (y - origin) / step + 1.0F;
    const float v = (x - origin) / step + 1.0F;
    const int r = cell_of(u);
    const int k = cell_of(v);
    // The fractions come from the unclamped coordinates, which is what extrapolates outside the
    // grid. For size 512, x = 540 gives v = 57, k = 55 and fx = 2, so a row yields 2 x entry 56 -
    // entry 55.
    const float fy = u - static_cast<float>(r);
    const float fx = v - static_cast<float>(k);
    const auto blend = [&](const SpaTable& table) {
        // Blend along x in the two neighbouring rows first, then between the rows along y.
        const float a = fx * entry(table, r, k + 1) + (1.0F - fx) * entry(table, r, k);
        const float c = fx * entry(table, r + 1, k + 1) + (1.0F - fx) * entry(table, r + 1, k);
        return fy * c + (1.0F - fy) * a;
    };
    x_out = blend(tx);
    y_out = blend(ty);
}

// The number of grid elements both arrays have room for.
std::int64_t grid_room(std::int32_t nx, std::int32_t ny, std::size_t x_room, std::size_t y_room) {
    // Without this test two negative counts would give a positive product. The product is formed
    // in 64 bits because nx x ny can exceed 32 bits.
    if (nx <= 0 || ny <= 0) return 0;
    const std::int64_t wanted = static_cast<std::int64_t>(nx) * ny;
    return std::min<std::int64_t>(wanted, static_cast<std::int64_t>(std::min(x_room, y_room)));
}

// The common path of the point and grid mappings. Not built, the outputs still receive the
// unmapped positions together with code 3, so a caller may ignore the status and use them.
void map_grid(Direction dir, float x0, float y0, float dx, float dy, std::int32_t nx,
              std::int32_t ny, std::span<float> x_out, std::span<float> y_out,
              StatusCode& status) {
    SpatialCorrectionTables& t = g_tables;
    if (!t.built) {
        SPA_GRID_POSITIONS(x0, y0, dx, dy, nx, ny, x_out, y_out);
        status = spa_status(kSpaNotBuilt);
        return;
    }
    // SPA_SET_TABLE_SIZE leaves the stored origin and step alone, so they are refreshed before
    // each use; skipping this would read the tables on the grid of an earlier size.
    derive_grid(t);
    status = 0;
    const std::int64_t room = grid_room(nx, ny, x_out.size(), y_out.size());
    std::int64_t i = 0;
    // The loops stop at room, so short arrays are filled in grid order and may end within a row;
    // the status stays 0 then.
    for (std::int32_t b = 0; b < ny && i < room; ++b) {
        const float y = y0 + static_cast<float>(b) * dy;
        float x = x0;
        for (std::int32_t a = 0; a < nx && i < room; ++a, ++i) {
            interpolate(t, dir, t.grid_origin, t.grid_step, x, y, x_out[uz(i)], y_out[uz(i)]);
            // x is summed step by step while y is a product, exactly as in SPA_GRID_POSITIONS, so
            // the mapped positions are those the identity would return, down to the rounding.
            x += dx;
        }
    }
}

}  // namespace

void spa_inverse_through(const SpatialCorrectionTables& tables, float x, float y, float& x_out,
                         float& y_out) {
    // Computes the grid locally because the set is const and its stored origin and step may not
    // match its table size. The built flag is not looked at.
    const float s = static_cast<float>(tables.table_size) / 512.0F;
    interpolate(tables, Direction::inverse, -20.0F * s, 10.0F * s, x, y, x_out, y_out);
}

namespace {

// A single point is a 1 x 1 grid with zero steps, its outputs wrapped as one-element spans, so
// points and grids share the same arithmetic and status.
void map_one(Direction dir, float x, float y, float& x_out, float& y_out, StatusCode& status) {
    map_grid(dir, x, y, 0.0F, 0.0F, 1, 1, std::span<float>(&x_out, 1),
             std::span<float>(&y_out, 1), status);
}

// A position of a frame of size n through the tables, converting sizes.
void map_sized(Direction dir, float x, float y, std::int32_t n, float& x_out, float& y_out,
               StatusCode& status) {
    // Tested before any conversion so that the unbuilt case returns the input exactly, without
    // rounding from scaling there and back.
    if (!g_tables.built) {
        x_out = x;
        y_out = y;
        status = spa_status(kSpaNotBuilt);
        return;
    }
    const std::int32_t t = g_tables.table_size;
    // A size of 0 or less on either side means no conversion, which also keeps the ratio below
    // from dividing by zero or going negative.
    if (t <= 0 || n <= 0 || n == t) {
        map_one(dir, x, y, x_out, y_out, status);
        return;
    }
    // p' = (p + 0.5) x ratio - 0.5 both ways.
    const float r = n > t ? static_cast<float>(n) / static_cast<float>(t)
                          : static_cast<float>(t) / static_cast<float>(n);
    // r is the larger size over the smaller, so it is above 1, and h is the half-pixel shift left
    // after scaling. Frame 1024 on tables of 512: r = 2, h = 0.25, p = 1 becomes 0.5 - 0.25 =
    // 0.25, and (0.25 + 0.25) x 2 returns 1.
    const float h = 0.5F - 0.5F / r;
    if (n > t) {
        map_one(dir, x / r - h, y / r - h, x_out, y_out, status);
        x_out = (x_out + h) * r;
        y_out = (y_out + h) * r;
    } else {
        // The table is the larger frame here, so the two steps swap: with r = 2, p = 1 becomes (1
        // + 0.25) x 2 = 2.5, and 2.5 / 2 - 0.25 returns 1.
        map_one(dir, (x + h) * r, (y + h) * r, x_out, y_out, status);
        x_out = x_out / r - h;
        y_out = y_out / r - h;
    }
}

// Every array holds a whole table.
template <typename... Arrays>
bool hold_tables(const Arrays&... arrays) {
    // Larger arrays pass as well; the callers then touch only the first 3136 entries.
    return ((arrays.size() >= uz(kSpaTableLength)) && ...);
}

// The view's origins in pixels of a frame of size n (1..16384).
void view_origin(std::span<const float, 3> view, std::int32_t n, float& ox, float& oy) {
    // Integer division, so n must be checked first: 0 would divide by zero and n above 16384 would
    // make k 0. For n = 512, k = 32 and a view origin of 320.7 becomes 320 / 32 = 10 pixels.
    const float k = static_cast<float>(16384 / n);
    ox = std::trunc(view[0]) / k;
    oy = std::trunc(view[1]) / k;
}

// Goes from display to frame coordinates, through map_sized, and back with the same view. The size
// test comes first, so a bad n reports code 10 even when no tables are built.
void map_display(Direction dir, float dx, float dy, std::int32_t n,
                 std::span<const float, 3> view, float& x_out, float& y_out,
                 StatusCode& status) {
    if (n < 1 || n > 16384) {
        x_out = dx;
        y_out = dy;
        status = spa_status(kSpaSizeMismatch);
        return;
    }
    if (!g_tables.built) {
        x_out = dx;
        y_out = dy;
        status = spa_status(kSpaNotBuilt);
        return;
    }
    float ox = 0.0F;
    float oy = 0.0F;
    view_origin(view, n, ox, oy);
    const float m = view[2];
    const float top = static_cast<float>(n - 1);
    const float x = dx / m + ox;
    // The view's y origin is counted from the last row, so y is flipped, scaled and flipped back.
    // With n = 512, m = 2 and oy = 0, dy = 501 gives 511 - 10 / 2 = 506.
    const float y = top - ((top - dy) / m + oy);
    float xm = 0.0F;
    float ym = 0.0F;
    map_sized(dir, x, y, n, xm, ym, status);
    x_out = (xm - ox) * m;
    // Exact reverse of the step above; both must change together, or an identity table would no
    // longer return the display position it was given.
    y_out = top - ((top - ym) - oy) * m;
}

// The grid form of map_display with the table size as frame size, so no size conversion is needed.
// Unlike there, missing tables take precedence over a bad size in the status.
void map_row(Direction dir, float x0, float y0, float dx, float dy, std::int32_t nx,
             std::int32_t ny, std::span<const float, 3> view, std::span<float> x_out,
             std::span<float> y_out, StatusCode& status) {
    const std::int32_t t = g_tables.table_size;
    if (!g_tables.built || t < 1 || t > 16384) {
        SPA_GRID_POSITIONS(x0, y0, dx, dy, nx, ny, x_out, y_out);
        status = spa_status(g_tables.built ? kSpaSizeMismatch : kSpaNotBuilt);
        return;
    }
    const float m = view[2];
    if (m == 0.0F) {  // no view: frame coordinates as they are
        map_grid(dir, x0, y0, dx, dy, nx, ny, x_out, y_out, status);
        return;
    }
    float ox = 0.0F;
    float oy = 0.0F;
    view_origin(view, t, ox, oy);
    const float top = static_cast<float>(t - 1);
    // Only the start point needs the origins and the flip. The steps are just divided by m, and dy
    // keeps its sign because the two flips cancel.
    map_grid(dir, x0 / m + ox, top - ((top - y0) / m + oy), dx / m, dy / m, nx, ny, x_out, y_out,
             status);
    // Converts back exactly the elements map_grid wrote; both take their limit from grid_room.
    const std::int64_t room = grid_room(nx, ny, x_out.size(), y_out.size());
    for (std::int64_t i = 0; i < room; ++i) {
        x_out[uz(i)] = (x_out[uz(i)] - ox) * m;
        y_out[uz(i)] = top - ((top - y_out[uz(i)]) - oy) * m;
    }
}

}  // namespace

// Hands out the live tables, so changes made through the reference act on the next mapping.
SpatialCorrectionTables& spa_tables() { return g_tables; }
// Assigns into the same object, so references from spa_tables stay valid.
void spa_tables_reset() { g_tables = SpatialCorrectionTables{}; }

StatusCode spa_status(int code) { return ERR_STATUS(code, kFacSpa); }

void SPA_ERROR_TEXT(StatusCode status, TextOut text) {
    if (status == 0) return;
    int code = 0;
    int facility = 0;
    // Codes are numbered per facility, so the facility is compared before the code is used as an
    // index.
    ERR_DECODE(status, 0, code, facility);
    if (facility != kFacSpa) {
        text_blank(text);
        return;
    }
    if (code >= 1 && code <= static_cast<int>(kSpaTexts.size())) {
        text_set(text, kSpaTexts[static_cast<std::size_t>(code - 1)]);
        return;
    }
    // 15 characters of text plus at most 11 for the number fit the buffer, so n is the true length
    // of the text.
    char buf[40];
    const int n = std::snprintf(buf, sizeof buf, "SPA_LIB error #%10d", code);
    text_set(text, std::string_view(buf, static_cast<std::size_t>(n)));
}

// ---- Size, flag and table access -------------------------------------------------------

std::int32_t SPA_SET_TABLE_SIZE(std::int32_t n) {
    const std::int32_t previous = g_tables.table_size;
    // The sizes this sets map to themselves, so passing a returned one back restores it. Built
    // tables stay in use but are then read on the new grid: going from 512 to 1024 doubles the
    // position each entry stands for.
    g_tables.table_size = n < 1024 ? 512 : n < 2048 ? 1024 : 2048;
    return previous;
}

std::int32_t SPA_TABLE_SIZE() { return g_tables.table_size; }

void SPA_TABLE_LENGTH(std::int32_t& n) { n = kSpaTableLength; }

// All four arrays have the same type, so swapping inverse and forward would go unnoticed by the
// compiler. n is set even on failure, which tells the caller the length needed.
void SPA_GET_TABLES(std::int32_t capacity, std::int32_t& n, std::span<float> inverse_x,
                    std::span<float> inverse_y, std::span<float> forward_x,
                    std::span<float> forward_y, StatusCode& status) {
    n = kSpaTableLength;
    const std::size_t length = uz(kSpaTableLength);
    if (capacity != kSpaTableLength || !hold_tables(inverse_x, inverse_y, forward_x, forward_y)) {
        status = spa_status(kSpaNoRoomForTables);
        return;
    }
    SpatialCorrectionTables& t = g_tables;
    if (t.built) {
        std::copy(t.inverse_x.begin(), t.inverse_x.end(), inverse_x.begin());
        std::copy(t.inverse_y.begin(), t.inverse_y.end(), inverse_y.begin());
        std::copy(t.forward_x.begin(), t.forward_x.end(), forward_x.begin());
        std::copy(t.forward_y.begin(), t.forward_y.end(), forward_y.begin());
    } else {
        // Without tables both pairs receive the grid positions and the status is 0, not code 3.
        // For size 512, entry (r, k) of an x table is -20 + (k - 1) x 10.
        derive_grid(t);
        for (const auto& [x, y] : {std::pair{inverse_x, inverse_y}, std::pair{forward_x, forward_y}})
            SPA_GRID_POSITIONS(t.grid_origin, t.grid_origin, t.grid_step, t.grid_step,
                               kSpaGridSide, kSpaGridSide, x.first(length), y.first(length));
    }
    status = 0;
}

void puttables(std::int32_t n, std::int32_t& n2, std::span<const float> inverse_x,
               std::span<const float> inverse_y, std::span<const float> forward_x,
               std::span<const float> forward_y, StatusCode& status) {
    n2 = kSpaTableLength;
    const std::size_t length = uz(kSpaTableLength);
    // Checked before the first copy, so a refused call leaves the old set whole.
    if (n != kSpaTableLength || !hold_tables(inverse_x, inverse_y, forward_x, forward_y)) {
        status = spa_status(kSpaWrongTableLength);
        return;
    }
    // Neither the table size nor the title is changed here; the size must be set to the one the
    // new tables refer to, or they are read on the wrong grid.
    SpatialCorrectionTables& t = g_tables;
    std::copy_n(inverse_x.begin(), length, t.inverse_x.begin());
    std::copy_n(inverse_y.begin(), length, t.inverse_y.begin());
    std::copy_n(forward_x.begin(), length, t.forward_x.begin());
    std::copy_n(forward_y.begin(), length, t.forward_y.begin());
    t.built = true;
    status = 0;
}

// Sets the flag without checking the entries. The start values are zeros, with which every finite
// position would map to (0, 0), so the tables must be filled first.
void SPA_MARK_BUILT() { g_tables.built = true; }
// As the contents stay, SPA_MARK_BUILT brings the same correction back.
void SPA_MARK_LINEAR() { g_tables.built = false; }
void SPA_TABLE_TITLE(TextOut title) { text_set(title, g_tables.title.view()); }
void SPA_SET_HOLE_SPACING(float value) { g_tables.hole_spacing = value; }
void SPA_GET_HOLE_SPACING(float& value) { value = g_tables.hole_spacing; }

// ---- Mapping through the tables ----------------------------------------------------------

void SPA_GRID_POSITIONS(float x0, float y0, float dx, float dy, std::int32_t nx, std::int32_t ny,
                        std::span<float> x, std::span<float> y) {
    // With nx = 4, ny = 3 and room for 10 elements, two full rows and the first two positions of
    // the third are written.
    const std::int64_t room = grid_room(nx, ny, x.size(), y.size());
    std::int64_t i = 0;
    for (std::int32_t b = 0; b < ny && i < room; ++b) {
        const float yb = y0 + static_cast<float>(b) * dy;
        float xa = x0;
        for (std::int32_t a = 0; a < nx && i < room; ++a, ++i) {
            x[uz(i)] = xa;
            y[uz(i)] = yb;
            xa += dx;
        }
    }
}

void SPA_FORWARD_POINT(float x, float y, float& x_out, float& y_out, StatusCode& status) {
    map_one(Direction::forward, x, y, x_out, y_out, status);
}

void SPA_FORWARD_GRID(float x0, float y0, float dx, float dy, std::int32_t nx, std::int32_t ny,
                      std::span<float> x_out, std::span<float> y_out, StatusCode& status) {
    map_grid(Direction::forward, x0, y0, dx, dy, nx, ny, x_out, y_out, status);
}

void SPA_INVERSE_POINT(float x, float y, float& x_out, float& y_out, StatusCode& status) {
    map_one(Direction::inverse, x, y, x_out, y_out, status);
}

void SPA_INVERSE_GRID(float x0, float y0, float dx, float dy, std::int32_t nx, std::int32_t ny,
                      std::span<float> x_out, std::span<float> y_out, StatusCode& status) {
    map_grid(Direction::inverse, x0, y0, dx, dy, nx, ny, x_out, y_out, status);
}

void SPA_MAP_POINT(float x, float y, std::int32_t n, float& x_out, float& y_out,
                   StatusCode& status) {
    map_sized(Direction::forward, x, y, n, x_out, y_out, status);
}

void SPA_UNMAP_POINT(float x, float y, std::int32_t n, float& x_out, float& y_out,
                     StatusCode& status) {
    map_sized(Direction::inverse, x, y, n, x_out, y_out, status);
}

void SPA_MAP_DISPLAY_POINT(float dx, float dy, std::int32_t n, std::span<const float, 3> view,
                           float& x_out, float& y_out, StatusCode& status) {
    map_display(Direction::forward, dx, dy, n, view, x_out, y_out, status);
}

void SPA_UNMAP_DISPLAY_POINT(float dx, float dy, std::int32_t n, std::span<const float, 3> view,
                             float& x_out, float& y_out, StatusCode& status) {
    map_display(Direction::inverse, dx, dy, n, view, x_out, y_out, status);
}

void SPA_MAP_ROW(float x0, float y0, float dx, float dy, std::int32_t nx, std::int32_t ny,
                 std::span<const float, 3> view, std::span<float> x_out, std::span<float> y_out,
                 StatusCode& status) {
    map_row(Direction::forward, x0, y0, dx, dy, nx, ny, view, x_out, y_out, status);
}

void SPA_UNMAP_ROW(float x0, float y0, float dx, float dy, std::int32_t nx, std::int32_t ny,
                   std::span<const float, 3> view, std::span<float> x_out,
                   std::span<float> y_out, StatusCode& status) {
    map_row(Direction::inverse, x0, y0, dx, dy, nx, ny, view, x_out, y_out, status);
}

// ---- Detector codes ---------------------------------------------------------------------

std::int32_t SPA_DETTYPE_FROM_NAME(TextIn name) { return detector_code_of_name(name); }

// The lookup status stays local: a header whose item can't be read still gets a code, that of the
// default text.
std::int32_t SPA_DETTYPE_FROM_HEADER(HeaderIn header) {
    FixedText<80> text;
    StatusCode status = 0;
    HDR_GET_TEXT(header, kHdrDettype, text.span(), 0, status);
    if (status != 0) text.set("MULTIWIRE");
    return detector_code_of_dettype(text.view());
}

}  // namespace drav
