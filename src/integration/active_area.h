// The active area of the frame in memory: the pixels the integrations and
// the smoothing filters may use (inside the test octagon and not masked).
//
// The load runs on the main thread; the test only reads the octagon and the
// mask, so the smoothing threads may call it while nothing loads.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "corrections/mask_store.h"
#include "support/text.h"

namespace drav {

// Make the active area of the frame in memory current.  The frame's BITMASK
// mask ("$NULL" when the item is missing) is loaded with MSK_LOAD_FILE when
// it is the current slot's mask, the slot has no mask name yet (blank) or
// the item is missing (a failing load is
// not reported; "$MASK", the mask in memory, is never loaded); a frame
// naming another mask keeps the mask in memory.  The load writes BITMASK
// and the edit octagon into the frame's header.  Then the frame's OCTMASK
// becomes the test octagon, or integrate_default_octagon without it.
void INTEGRATE_LOAD_ACTIVE_AREA();

// The smoothing filters' active area: the frame's BITMASK mask ("$NULL"
// when missing; "$MASK" keeps the mask in memory) is loaded on a copy of the
// header unless it is the slot's mask and the mask in memory has the
// frame's size, so the frame's BITMASK and OCTMASK stay; the frame's own
// OCTMASK is the test octagon (integrate_default_octagon without it).
void integrate_load_filter_area();

// 0 when the frame memory holds a frame; else 1025 ("Detector data not yet
// taken or overwritten") with the detail text "No frame loaded".
StatusCode integrate_need_frame();

// (0, 0, 0, M, M, 2M, M, M) with M = max(1023, nrows - 1, ncols - 1).
std::array<std::int32_t, 8> integrate_default_octagon(std::int32_t nrows, std::int32_t ncols);

// What of the frame in memory the active area leaves out: pixels the test
// octagon leaves out that integrate_default_octagon keeps (an octagon
// configured smaller than the frame), and masked pixels.
struct ActiveAreaCut {
    bool octagon = false;
    bool mask = false;
};
ActiveAreaCut active_area_cut();

// True when the pixel (x column, y row from the top) is usable: strictly
// inside the test octagon (xmin < x < xmax, ymin < y < ymax,
// (x+y)min < x + y < (x+y)max, x - y < (x-y)max, y - x < (y-x)max) and,
// asked only then, not masked (a pixel outside the mask store is masked).
bool INTEGRATE_PIXEL_ACTIVE(std::int32_t x, std::int32_t y);

// The same test with the octagon and the mask taken when it is made, for
// loops over many pixels while nothing loads or edits them.
class ActiveAreaTest {
public:
    ActiveAreaTest();
    // Order of OCTMASK: xmin, (x+y)min, ymin, (x-y)max, xmax, (x+y)max,
    // ymax, (y-x)max.  Sums in 64 bits: any int32 position is safe.
    bool active(std::int64_t x, std::int64_t y) const {
        const std::int64_t* o = octagon_;
        if (!(o[0] < x && x < o[4])) return false;
        if (!(o[2] < y && y < o[6])) return false;
        if (!(o[1] < x + y && x + y < o[5])) return false;
        if (!(x - y < o[3])) return false;
        if (!(y - x < o[7])) return false;
        if (!(x >= 0 && y >= 0 && x < nx_ && y < ny_)) return false;
        return (mask_[x + y * nx_] & 1) == 0;
    }
    // The columns lo..hi-1 of row y that lie inside the octagon and the mask
    // store (an empty span when hi <= lo): active(x, y) for those is the
    // mask's answer, for every other column false.
    void row_span(std::int64_t y, std::int64_t& lo, std::int64_t& hi) const;
    // The mask's bytes of a row of the mask store (bit 0 set: masked).
    const std::uint8_t* mask_row(std::int64_t y) const { return mask_ + y * nx_; }
    // flags[i] = 1 when pixel (x_lo + i, y) is active, else 0.
    void row_flags(std::int64_t y, std::int64_t x_lo, std::span<std::uint8_t> flags) const;

private:
    std::int64_t octagon_[8];
    const std::uint8_t* mask_;
    std::int64_t nx_ = 0;  // 0 x 0 when the mask's size is beyond its store
    std::int64_t ny_ = 0;
};

}  // namespace drav
