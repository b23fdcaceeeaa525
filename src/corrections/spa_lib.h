// The spatial correction library (SPA_LIB, facility 1105).
//
// The area detector images a regular pattern distorted.  The correction that
// undoes this is four tables sampling, on one regular 56 x 56 grid, the map
// from raw detector positions to corrected ("unwarped") positions (forward
// x and y) and back (inverse x and y), with the frame size N the tables
// refer to (512, 1024 or 2048) and a flag saying whether tables are built.
//
// Positions are REAL pixel coordinates of the frame's pixel array: x the
// column, y the row as stored, both from 0, the centre of pixel (i, j) at
// (i, j).  Table entry (r, k), r and k from 1, is element (r - 1) x 56 + k - 1
// of its table: r follows y, k follows x.  Grid index k stands for position
// origin + (k - 1) x step with origin = -20 s and step = 10 s, s = N / 512,
// derived from the current table size at every use (for 512: -20 to 530).
// The four tables always move in the order inverse x, inverse y, forward x,
// forward y.
//
// A position is mapped by a bilinear blend of its grid cell: the cell index
// is clamped to 1..55, the fractions are not, so positions beyond the grid
// extrapolate linearly from the edge cell.  Not built, every mapping is the
// identity and reports code 3 (kSpaNotBuilt), which callers that only want
// a position ignore.
//
// Main thread only: the tables are process-wide.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "frames/hdr.h"
#include "support/err.h"
#include "support/text.h"

namespace drav {

constexpr std::int32_t kSpaGridSide = 56;
// Entries of one table.
constexpr std::int32_t kSpaTableLength = kSpaGridSide * kSpaGridSide;

using SpaTable = std::array<float, kSpaTableLength>;

struct SpatialCorrectionTables {
    SpaTable forward_x{};  // corrected x of the raw position at grid point (r, k)
    SpaTable forward_y{};
    SpaTable inverse_x{};  // raw x of the corrected position at grid point (r, k)
    SpaTable inverse_y{};
    std::int32_t table_size = 512;  // frame size N of the tables
    bool built = false;
    float grid_origin = 0.0F;  // position of grid index 1 (derived from the size)
    float grid_step = 0.0F;    // grid spacing (derived from the size)
    float hole_spacing = 0.508F;
    FixedText<80> title;              // source of the tables, set by building
    FixedText<80> dark_name{"none"};  // dark-frame name of the table listings
};

SpatialCorrectionTables& spa_tables();
// Start values: nothing built, size 512, tables 0 (tests).
void spa_tables_reset();

// ---- Status codes of facility kFacSpa -------------------------------------------------

constexpr int kSpaNotIndexFile = 1;
constexpr int kSpaIndexOutOfBounds = 2;
constexpr int kSpaNotBuilt = 3;
constexpr int kSpaTooFewPoints = 4;
constexpr int kSpaNoConvergence = 5;
constexpr int kSpaSplineFailed = 6;
constexpr int kSpaNoDistance = 7;
constexpr int kSpaNoRoomForTables = 8;
constexpr int kSpaWrongTableLength = 9;
constexpr int kSpaSizeMismatch = 10;
constexpr int kSpaCentreTooWeak = 11;
constexpr int kSpaMosaicTables = 12;

// kFacSpa * 65536 + code.
StatusCode spa_status(int code);

// The text of a status of facility kFacSpa: 0 leaves text untouched; another
// facility gives a blank text (the error-text chain goes on); codes 1-12
// their 64-character texts; any other code "SPA_LIB error #" and the code
// right-justified in 10 characters.
void SPA_ERROR_TEXT(StatusCode status, TextOut text);

// ---- Size, flag and table access -------------------------------------------------------

// Set the table size to 512 for n below 1024, 1024 for n below 2048, else
// 2048; returns the previous size.  The tables are not touched.
std::int32_t SPA_SET_TABLE_SIZE(std::int32_t n);
std::int32_t SPA_TABLE_SIZE();
// n = 3136, the entries of one table.
void SPA_TABLE_LENGTH(std::int32_t& n);

// n = 3136.  capacity not 3136, or an array with room for fewer entries:
// code 8, nothing copied.  Built: the four tables copied out.  Not built:
// the identity (x tables the grid positions in x, y tables those in y).
void SPA_GET_TABLES(std::int32_t capacity, std::int32_t& n, std::span<float> inverse_x,
                    std::span<float> inverse_y, std::span<float> forward_x,
                    std::span<float> forward_y, StatusCode& status);
// n2 = 3136.  n not 3136, or an array shorter than that: code 9, nothing
// changed.  Otherwise the four tables copied in and marked built.
void puttables(std::int32_t n, std::int32_t& n2, std::span<const float> inverse_x,
               std::span<const float> inverse_y, std::span<const float> forward_x,
               std::span<const float> forward_y, StatusCode& status);

void SPA_MARK_BUILT();
// Tables no longer built; their contents stay.
void SPA_MARK_LINEAR();
// The 80-character title of the tables.
void SPA_TABLE_TITLE(TextOut title);
void SPA_SET_HOLE_SPACING(float value);
void SPA_GET_HOLE_SPACING(float& value);

// ---- Mapping through the tables ----------------------------------------------------------

// Element b x nx + a (a = 0..nx-1 fastest, b = 0..ny-1) becomes
// (x0 + a dx, y0 + b dy), each x the previous one plus dx in REAL
// arithmetic.  Only the elements both arrays have room for are written.
void SPA_GRID_POSITIONS(float x0, float y0, float dx, float dy, std::int32_t nx, std::int32_t ny,
                        std::span<float> x, std::span<float> y);

// Raw position (x, y) in the table's frame size -> corrected position.
void SPA_FORWARD_POINT(float x, float y, float& x_out, float& y_out, StatusCode& status);
// The grid of SPA_GRID_POSITIONS mapped in grid order.
void SPA_FORWARD_GRID(float x0, float y0, float dx, float dy, std::int32_t nx, std::int32_t ny,
                      std::span<float> x_out, std::span<float> y_out, StatusCode& status);
// Corrected position -> raw position (the inverse tables).
void SPA_INVERSE_POINT(float x, float y, float& x_out, float& y_out, StatusCode& status);
void SPA_INVERSE_GRID(float x0, float y0, float dx, float dy, std::int32_t nx, std::int32_t ny,
                      std::span<float> x_out, std::span<float> y_out, StatusCode& status);
// Corrected position -> raw position through the inverse tables of the
// given set, built or not, on the grid of its table size (building reads
// its new tables before they are installed).
void spa_inverse_through(const SpatialCorrectionTables& tables, float x, float y, float& x_out,
                         float& y_out);

// Raw position (x, y) of a frame of size n -> its corrected position in the
// same frame.  Sizes other than the table's are converted with
// p' = (p + 0.5) x ratio - 0.5, which keeps pixel centres on pixel centres;
// n of 0 or less is taken as the table's size.
void SPA_MAP_POINT(float x, float y, std::int32_t n, float& x_out, float& y_out,
                   StatusCode& status);
// The same through the inverse tables.
void SPA_UNMAP_POINT(float x, float y, std::int32_t n, float& x_out, float& y_out,
                     StatusCode& status);

// A display position (dx, dy) of a raw frame of size n shown with view
// (origin x, origin y in 1/16384 of the frame, magnification) -> the display
// position of its corrected place: k = 16384 div n, origins truncated and
// divided by k; frame x = dx / m + ox, frame y = (n - 1) - ((n - 1 - dy) / m
// + oy); mapped as SPA_MAP_POINT; and back.  n outside 1..16384: the
// position unchanged and code 10.
void SPA_MAP_DISPLAY_POINT(float dx, float dy, std::int32_t n, std::span<const float, 3> view,
                           float& x_out, float& y_out, StatusCode& status);
// The same through the inverse tables.
void SPA_UNMAP_DISPLAY_POINT(float dx, float dy, std::int32_t n, std::span<const float, 3> view,
                             float& x_out, float& y_out, StatusCode& status);

// An nx x ny grid of positions in display coordinates of the view (the
// table size standing for the frame size) mapped through the forward tables
// and returned in the same coordinates, in grid order (unwarping).  A view
// of magnification 0 leaves the coordinates as frame coordinates.
void SPA_MAP_ROW(float x0, float y0, float dx, float dy, std::int32_t nx, std::int32_t ny,
                 std::span<const float, 3> view, std::span<float> x_out, std::span<float> y_out,
                 StatusCode& status);
// The same through the inverse tables.
void SPA_UNMAP_ROW(float x0, float y0, float dx, float dy, std::int32_t nx, std::int32_t ny,
                   std::span<const float, 3> view, std::span<float> x_out,
                   std::span<float> y_out, StatusCode& status);

// ---- Detector codes ---------------------------------------------------------------------

// The code of a detector name (detector_code_of_name, frames/detector_names.h).
std::int32_t SPA_DETTYPE_FROM_NAME(TextIn name);
// The code of a frame from its DETTYPE item; a header without it reads as
// "MULTIWIRE" (detector_code_of_dettype).
std::int32_t SPA_DETTYPE_FROM_HEADER(HeaderIn header);

}  // namespace drav
