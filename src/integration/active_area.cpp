#include "integration/active_area.h"

#include <algorithm>
#include <array>

#include "corrections/correction_state.h"
#include "corrections/mask_cmd.h"
#include "corrections/mask_store.h"
#include "display/display_state.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "support/scratch_buffer.h"
#include "support/str.h"
#include "support/text.h"

namespace drav {

void INTEGRATE_LOAD_ACTIVE_AREA() {
    FixedText<132> name;
    StatusCode status = 0;
    HDR_GET_TEXT(FrameHeader, kHdrBitmask, name.span(), 0, status);
    const bool missing = status != 0;
    if (missing) name.set("$NULL");
    const std::string_view wanted = text_trim(name.view());
    const std::int32_t slot = std::clamp(display_state().current_slot, 1, kDisplaySlots);
    const std::string_view loaded = text_trim(slot_mask_name(slot).view());
    const bool same = wanted.size() == loaded.size() &&
                      STR_COMPARE_NOCASE(wanted, loaded, static_cast<int>(wanted.size())) == 0;
    std::array<std::int32_t, 1> ncols{}, nrows{};
    StatusCode size_status = 0;
    HDR_GET_NUM(FrameHeader, kHdrNcols, ncols, size_status);
    if (size_status == 0) HDR_GET_NUM(FrameHeader, kHdrNrows, nrows, size_status);
    const bool fits = size_status == 0 && active_pixel_mask().nx == ncols[0] &&
                      active_pixel_mask().ny == nrows[0];
    // "$MASK" is the mask in memory.  Otherwise the frame's mask is loaded
    // unless it is already the one of the slot and has the frame's size.
    const bool in_memory = STR_COMPARE_NOCASE(wanted, "$MASK", 5) == 0 && wanted.size() == 5;
    if (!in_memory && (missing || !same || !fits)) {
        HeaderBuffer scratch = FrameHeader;  // the load writes BITMASK and OCTMASK
        std::int32_t nx = 0, ny = 0;
        (void)MSK_LOAD_FILE(1, wanted, scratch, nx, ny, scratch_buffer_bytes());
    }
    std::array<std::int32_t, 8> limits{};
    status = 0;
    HDR_GET_NUM(FrameHeader, kHdrOctmask, limits, status);
    if (status != 0) limits = {0, 0, 0, 1023, 1023, 2046, 1023, 1023};
    active_octagon().test = limits;
}

ActiveAreaTest::ActiveAreaTest() : mask_(active_pixel_mask().bytes.data()) {
    const auto& o = active_octagon().test;
    for (std::size_t i = 0; i < 8; ++i) octagon_[i] = o[i];
    const ActivePixelMask& m = active_pixel_mask();
    if (msk_pixel_count(m.nx, m.ny) <= kMaskCapacity) {
        nx_ = m.nx;
        ny_ = m.ny;
    }
}

void ActiveAreaTest::row_span(std::int64_t y, std::int64_t& lo, std::int64_t& hi) const {
    const std::int64_t* o = octagon_;
    lo = 0;
    hi = 0;
    if (!(o[2] < y && y < o[6]) || y < 0 || y >= ny_) return;
    // o0 < x < o4, o1 - y < x < o5 - y, x < o3 + y, x > y - o7, 0 <= x < nx.
    lo = std::max({o[0] + 1, o[1] - y + 1, y - o[7] + 1, std::int64_t{0}});
    hi = std::min({o[4], o[5] - y, o[3] + y, nx_});
}

bool INTEGRATE_PIXEL_ACTIVE(std::int32_t x, std::int32_t y) {
    return ActiveAreaTest().active(x, y);
}

}  // namespace drav
