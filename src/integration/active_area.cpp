#include "integration/active_area.h"

#include <algorithm>
#include <array>
#include <span>

#include "settings/correction_state.h"
#include "corrections/mask_cmd.h"
#include "corrections/mask_file.h"
#include "corrections/mask_store.h"
#include "display/display_state.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "shell/cmd_support.h"
#include "support/scratch_buffer.h"
#include "support/str.h"
#include "support/text.h"

namespace drav {

namespace {
constexpr StatusCode kNoFrameLoaded = 1025;
}  // namespace

std::array<std::int32_t, 8> integrate_default_octagon(std::int32_t nrows, std::int32_t ncols) {
    const std::int32_t m = std::max({1023, nrows - 1, ncols - 1});
    return {0, 0, 0, m, m, 2 * m, m, m};
}

StatusCode integrate_need_frame() {
    if (frame_memory().frame_invalid == 0) return 0;
    CMD_SET_ERROR("No frame loaded");
    return kNoFrameLoaded;
}

namespace {

// A load of the frame's mask whose failure nobody reports (the integration
// goes on with the mask in memory) leaves the detail text as it was: a
// later failure of the command is not said of the mask file.
void load_frame_mask(std::string_view name, HeaderOut header) {
    const PendingErrorText before = pending_error_text();
    std::int32_t nx = 0, ny = 0;
    if (MSK_LOAD_FILE(1, name, header, nx, ny, scratch_buffer_bytes()) != 0) CMD_SET_ERROR(before.view());
}

// The frame's BITMASK ("$NULL" when missing) against the current slot's
// mask name.
struct FrameMaskName {
    FixedText<132> name;
    bool missing = false;
    bool same = false;       // the slot's mask, case ignored
    bool in_memory = false;  // "$MASK": the mask in memory itself
    bool slot_has_none = false;
    FrameMaskName() {
        StatusCode status = 0;
        HDR_GET_TEXT(FrameHeader, kHdrBitmask, name.span(), 0, status);
        missing = status != 0;
        if (missing) name.set("$NULL");
        const std::string_view wanted = text_trim(name.view());
        const std::int32_t slot = std::clamp(display_state().current_slot, 1, kDisplaySlots);
        const std::string_view loaded = text_trim(slot_mask_name(slot).view());
        same = wanted.size() == loaded.size() &&
               STR_COMPARE_NOCASE(wanted, loaded, static_cast<int>(wanted.size())) == 0;
        in_memory = wanted.size() == 5 && STR_COMPARE_NOCASE(wanted, "$MASK", 5) == 0;
        slot_has_none = loaded.empty();
    }
    std::string_view wanted() const { return text_trim(name.view()); }
};

// The frame's OCTMASK becomes the test octagon; without it the whole frame,
// however large (at least the 1024 x 1024 square).
void use_frame_octagon() {
    std::array<std::int32_t, 8> limits{};
    StatusCode status = 0;
    HDR_GET_NUM(FrameHeader, kHdrOctmask, limits, status);
    if (status != 0) {
        std::array<std::int32_t, 1> nrows{}, ncols{};
        StatusCode size_status = 0;
        HDR_GET_NUM(FrameHeader, kHdrNrows, nrows, size_status);
        HDR_GET_NUM(FrameHeader, kHdrNcols, ncols, size_status);
        limits = integrate_default_octagon(std::clamp(nrows[0], 0, 1 << 20), std::clamp(ncols[0], 0, 1 << 20));
    }
    active_octagon().test = limits;
}

}  // namespace

void INTEGRATE_LOAD_ACTIVE_AREA() {
    const FrameMaskName m;
    // The frame's own mask is (re)loaded when it is the slot's or when the
    // frame names none; a frame naming another mask keeps the one in memory.
    // A slot with no mask yet (blank name, as at start-up) has nothing in
    // memory to keep: the frame's mask is loaded too.
    if ((m.missing || m.same || m.slot_has_none) && !m.in_memory) {
        // The load writes BITMASK and the edit octagon into the frame's
        // OCTMASK, so the octagon read below is the edit octagon (the whole
        // frame after a mask file, the configured one after "$NULL").  This
        // order is intended.
        // An octagon MASK /OCTAGON set on this frame takes effect here: a
        // frame still holding it in OCTMASK keeps it with its "$NULL" mask.
        std::array<std::int32_t, 8> own{};
        StatusCode own_status = 0;
        HDR_GET_NUM(FrameHeader, kHdrOctmask, own, own_status);
        const ActiveOctagon& octagon = active_octagon();
        const bool edited = own_status == 0 && octagon.frame_edited && own == octagon.frame_edit;
        load_frame_mask(m.wanted(), FrameHeader);
        if (edited && msk_is_null_name(m.wanted()))
            HDR_PUT_NUM(FrameHeader, kHdrOctmask, std::span<const std::int32_t>(own), own_status);
    }
    use_frame_octagon();
}

void integrate_load_filter_area() {
    const FrameMaskName m;
    std::array<std::int32_t, 1> ncols{}, nrows{};
    StatusCode size_status = 0;
    HDR_GET_NUM(FrameHeader, kHdrNcols, ncols, size_status);
    if (size_status == 0) HDR_GET_NUM(FrameHeader, kHdrNrows, nrows, size_status);
    const bool fits = size_status == 0 && active_pixel_mask().nx == ncols[0] &&
                      active_pixel_mask().ny == nrows[0];
    // "$MASK" is the mask in memory.  Otherwise the frame's mask is loaded
    // unless it is already the one of the slot and has the frame's size.
    if (!m.in_memory && (m.missing || !m.same || !fits)) {
        HeaderBuffer scratch = FrameHeader;  // the load writes BITMASK and OCTMASK
        load_frame_mask(m.wanted(), scratch);
    }
    use_frame_octagon();
}

ActiveAreaCut active_area_cut() {
    ActiveAreaCut cut;
    std::array<std::int32_t, 1> nrows{}, ncols{};
    StatusCode st = 0;
    HDR_GET_NUM(FrameHeader, kHdrNrows, nrows, st);
    if (st == 0) HDR_GET_NUM(FrameHeader, kHdrNcols, ncols, st);
    if (st != 0) return cut;
    const std::int64_t ny = std::clamp(nrows[0], 0, 1 << 20), nx = std::clamp(ncols[0], 0, 1 << 20);
    const std::array<std::int32_t, 8> whole = integrate_default_octagon(static_cast<std::int32_t>(ny),
                                                                        static_cast<std::int32_t>(nx));
    const std::array<std::int32_t, 8>& test = active_octagon().test;
    // The columns of row y inside an octagon (strict limits), as lo..hi;
    // none when lo > hi.
    const auto columns = [nx](const std::array<std::int32_t, 8>& o, std::int64_t y, std::int64_t& lo,
                              std::int64_t& hi) {
        lo = std::max<std::int64_t>({std::int64_t{o[0]} + 1, std::int64_t{o[1]} - y + 1, y - o[7] + 1, 0});
        hi = std::min<std::int64_t>({std::int64_t{o[4]} - 1, std::int64_t{o[5]} - y - 1, std::int64_t{o[3]} + y - 1,
                                     nx - 1});
        if (!(o[2] < y && y < o[6])) lo = hi + 1;
    };
    for (std::int64_t y = 0; y < ny && !cut.octagon; ++y) {
        std::int64_t wlo = 0, whi = 0, tlo = 0, thi = 0;
        columns(whole, y, wlo, whi);
        if (wlo > whi) continue;
        columns(test, y, tlo, thi);
        cut.octagon = tlo > wlo || thi < whi;
    }
    const ActivePixelMask& m = active_pixel_mask();
    if (m.nx == nx && m.ny == ny && msk_pixel_count(m.nx, m.ny) <= kMaskCapacity) {
        const auto n = static_cast<std::size_t>(nx * ny);
        cut.mask = std::any_of(m.bytes.begin(), m.bytes.begin() + static_cast<std::ptrdiff_t>(n),
                               [](std::uint8_t b) { return (b & 1) != 0; });
    }
    return cut;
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

void ActiveAreaTest::row_flags(std::int64_t y, std::int64_t x_lo, std::span<std::uint8_t> flags) const {
    std::int64_t lo = 0, hi = 0;
    row_span(y, lo, hi);
    const std::int64_t n = static_cast<std::int64_t>(flags.size());
    // Columns lo..hi-1 as offsets into flags, held to 0..n.
    const std::int64_t from = std::clamp<std::int64_t>(lo - x_lo, 0, n);
    const std::int64_t to = std::clamp<std::int64_t>(hi - x_lo, from, n);
    std::fill(flags.begin(), flags.begin() + from, std::uint8_t{0});
    if (from < to) {
        const std::uint8_t* mask = mask_row(y);
        for (std::int64_t i = from; i < to; ++i)
            flags[static_cast<std::size_t>(i)] = (mask[x_lo + i] & 1) == 0 ? 1 : 0;
    }
    std::fill(flags.begin() + to, flags.end(), std::uint8_t{0});
}

bool INTEGRATE_PIXEL_ACTIVE(std::int32_t x, std::int32_t y) {
    return ActiveAreaTest().active(x, y);
}

}  // namespace drav
