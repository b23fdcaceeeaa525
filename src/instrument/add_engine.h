// The frame collection engine: collects detector counts into the frame in
// memory.  It clears the frame (or widens a kept one to 4-byte pixels),
// burns the test pattern in, cuts the exposure into sub-exposures, runs each
// through the detector layer (DETCOL, or DETCOL_FLOOD for the first one of a
// flood-field collection), keeps the bar-graph profile, and finally adds the
// collection's totals to the header's collection items and records the end
// angles, the corrections and the geometry.  One body serves the three
// entries (addreq_flood.h holds the flood-field entry).
//
// The frame memory is marked valid only on success.  A failing sub-exposure
// or header access ends the call with its status and writes no header item.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "settings/correction_state.h"
#include "frames/hdr.h"
#include "instrument/addreq_flood.h"
#include "support/err.h"

namespace drav {

// Start routine of the later sub-exposures and of ADD: status := 0.
void ADD_NO_CALLBACK(StatusCode& status);

// Normal collection into image (FrameImage) and header with the flood
// correction flood: T seconds at most, count_limit counts at most; pre_clear
// clears the frame first; test_pattern burns the test pattern in (and is
// DETCOL's overlay flags); real_time and white (its absolute value; 0 no
// live display; the contrast keys change it) the live display; S the reset
// interval (0 one exposure).  start runs just before the first collection.
StatusCode ADDREQ(std::int32_t mode, std::span<std::int32_t> image, HeaderOut header,
                  FloodCorrection& flood, float T, std::int32_t count_limit,
                  std::int32_t pre_clear, std::int32_t test_pattern, std::int32_t real_time,
                  std::int32_t& white, float S, AddStartRoutine start);
// The same with a linear flood table installed for the call (its X and Y
// tables are saved in this module and restored on every path) and the
// bar-graph profile, drawn and held for B seconds after each sub-exposure
// and written to "bargraph.dat" when B > 0.
StatusCode ADDREQ_LINEAR(std::int32_t mode, std::span<std::int32_t> image, HeaderOut header,
                         FloodCorrection& flood, float T, std::int32_t count_limit,
                         std::int32_t pre_clear, std::int32_t test_pattern,
                         std::int32_t real_time, std::int32_t& white, float S, float B,
                         AddStartRoutine start);

// ---- The engine's arithmetic (also for tests) ----------------------------------------------

// The sub-exposures of T seconds with reset interval S: n turns at most of
// sub seconds each (S 0: one of T).
struct SubExposures {
    std::int32_t n = 1;
    float sub = 0.0F;
};
SubExposures add_sub_exposures(float T, float S);

// A collection beyond the detector's linear range, from the library's own
// figures: of its counts, those not on time (within the read-out latency of
// another event) are more than kAddLinearLateShare.  Then "Count rate <r>
// Mcps beyond the detector's linear range: <p> % of events late", else empty
// (also for unknown counts, -1, or no time).
constexpr double kAddLinearLateShare = 0.01;
std::string add_rate_warning(std::int32_t counts, std::int32_t on_time, float seconds);

// The notice of a collection the count limit ended after the given seconds.
std::string add_count_limit_notice(std::int32_t count_limit, float seconds);

// The frame in memory as a collection without pre-clear adds onto it, said
// before the collection starts: "NAME (70 s counted)" from its header's
// FILENAM and CUMULAT, "the frame collected last, not saved (70 s counted)"
// when it has no file name.
std::string add_onto_frame_text(HeaderIn header);

// The linear multiwire tables for frames of n x n pixels: with q = 16384 /
// max(n, 512), X[i] = 4 (i / q) and Y[i] = 4 n (i / q), i / q held to n - 1.
void add_linear_tables(std::span<std::int32_t> table, std::int32_t n);

// Mark pixel (row, column) of the image (row length ncols): p := factor x
// max(p, 8).  Pixels outside nrows x ncols are left alone.
void add_mark_pixel(std::span<std::int32_t> image, std::int32_t nrows, std::int32_t ncols,
                    std::int64_t row, std::int64_t column, std::int32_t factor);
// Plot (x, y) of a circle about (row r0, column c) with its mirror images,
// only where x and y are below nrows / 2.
void ADD_PATTERN_POINTS(std::span<std::int32_t> image, std::int32_t nrows, std::int32_t ncols,
                        std::int32_t r0, std::int32_t c, std::int64_t x, std::int64_t y);
// The midpoint circle of radius rho about (row r0, column c), in 64-bit
// arithmetic.
void ADD_PATTERN_ELLIPSE(std::span<std::int32_t> image, std::int32_t nrows, std::int32_t ncols,
                         std::int32_t r0, std::int32_t c, std::int64_t rho);
// The whole test pattern burnt into image: the two circles, eight rows,
// eight columns, the diagonals and the flood table's figure (table: the X
// and Y tables, byte offsets of 32-bit pixels).
void add_test_pattern(std::span<std::int32_t> image, std::int32_t nrows, std::int32_t ncols,
                      std::span<const std::int32_t> table);
// The bar-graph profile of image into rows: per column the centroid row of
// the first third of the rows (columns paired for frames above 512).
void add_bar_profile(std::span<const std::int32_t> image, std::int32_t nrows,
                     std::int32_t ncols, std::span<std::int32_t> rows);

}  // namespace drav
