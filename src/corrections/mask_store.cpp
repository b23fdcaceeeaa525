/*
 * Keeps the one active pixel mask of the process and the mask names of the display slots, and
 * converts between a byte per pixel and packed bits. Creating and loading share store, which
 * builds the pixels block by block, writes only blocks that differ and counts a change only if
 * something did. Single-pixel edits, direct edits and resets advance the same counter. MSK_CREATE
 * compares that counter with the value it noted last time to skip work on a mask that is still all
 * active.
 */
#include "corrections/mask_store.h"

#include <algorithm>
#include <cstring>

#include "support/huge_buffer.h"

namespace drav {

namespace {

// Mapped at the first use: a process that never touches the mask neither
// maps nor scans its 4 MB.
ActivePixelMask& mask_storage() {
    // The reference is bound once, so each caller works on the same mask. Zeroed memory already is
    // a valid mask: size 0 x 0, every byte active.
    static ActivePixelMask& m = whole_run_zeroed<ActivePixelMask>();
    return m;
}

SlotMaskNames g_names;

// The process-wide count of mask changes.
std::uint64_t g_changes = 0;

// Counting up before storing makes the first change 1, which leaves 0 free to mean "none" in
// g_all_active_at.
void count_change(ActivePixelMask& m) { m.change_count = ++g_changes; }

// The change count at which MSK_CREATE last left the mask all active (0:
// none since).
std::uint64_t g_all_active_at = 0;

// Set the size; the pixels to fill and the status of a size beyond the
// capacity.
std::int64_t set_size(std::int32_t nx, std::int32_t ny, StatusCode& status) {
    ActivePixelMask& m = mask_storage();
    const std::int64_t n = msk_pixel_count(nx, ny);
    m.nx = std::max(nx, 0);
    m.ny = std::max(ny, 0);
    status = 0;
    // Too large a size still lets the caller fill the whole capacity, but a height of 0 makes the
    // mask count as empty. For example, 4096 x 2048 gives ny = 0, status 1 and 4 194 304 pixels to
    // fill.
    if (n > kMaskCapacity) {
        m.ny = 0;
        status = 1;
        return kMaskCapacity;
    }
    return n;
}

bool inside(const ActivePixelMask& m, std::int32_t x, std::int32_t y) {
    // set_size never leaves a size beyond the capacity, but code holding the reference from
    // active_pixel_mask_edit can set one; the last test keeps the index inside bytes even then.
    return x >= 0 && y >= 0 && x < m.nx && y < m.ny && msk_pixel_count(m.nx, m.ny) <= kMaskCapacity;
}

// Set the size and the first pixels (as many as the size holds, at most the
// capacity), fill(at, out) giving the bytes of pixels at .. at + out.size()
// - 1; the change is counted only when the size or a byte changes.
template <typename Fill>
StatusCode store(std::int32_t nx, std::int32_t ny, Fill&& fill) {
    ActivePixelMask& m = mask_storage();
    // Noted before set_size overwrites them, since a new size alone counts as a change even when
    // no byte differs.
    const std::int32_t old_nx = m.nx, old_ny = m.ny;
    StatusCode status = 0;
    const std::int64_t n = set_size(nx, ny, status);
    bool changed = m.nx != old_nx || m.ny != old_ny;
    // The length must stay a multiple of 8, because MSK_FROM_BITS finds the first packed byte of a
    // block as at / 8.
    std::array<std::uint8_t, 4096> block;
    for (std::int64_t at = 0; at < n; at += static_cast<std::int64_t>(block.size())) {
        // The last block may be short: 5000 pixels are handled as 4096 and then 904.
        const auto length = static_cast<std::size_t>(std::min<std::int64_t>(n - at, block.size()));
        fill(at, std::span<std::uint8_t>(block).first(length));
        std::uint8_t* to = m.bytes.data() + at;
        if (std::memcmp(to, block.data(), length) != 0) {
            std::memcpy(to, block.data(), length);
            changed = true;
        }
    }
    if (changed) count_change(m);
    return status;
}

void put_pixel(std::int32_t x, std::int32_t y, std::uint8_t value) {
    ActivePixelMask& m = mask_storage();
    if (!inside(m, x, y)) return;
    std::uint8_t& b = m.bytes[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * static_cast<std::size_t>(m.nx)];
    // Compares the whole byte, not only bit 0: setting a pixel whose byte is 1 stores 255 and
    // counts as a change, though it was inactive before.
    if (b == value) return;
    b = value;
    count_change(m);
}

}  // namespace

const ActivePixelMask& active_pixel_mask() { return mask_storage(); }

ActivePixelMask& active_pixel_mask_edit() {
    ActivePixelMask& m = mask_storage();
    // Counted when the reference is handed out, not when it is written through. Fetch it anew for
    // each edit: a later write through a kept reference goes uncounted, and MSK_CREATE could then
    // take the mask for all active.
    count_change(m);
    return m;
}

void active_pixel_mask_reset() {
    ActivePixelMask& m = mask_storage();
    m.nx = 0;
    m.ny = 0;
    zero_pages(m.bytes.data(), m.bytes.size());
    // The counter moves on instead of returning to 0, so the empty mask cannot share a number with
    // an earlier one.
    count_change(m);
}

bool mask_has_inactive_pixels() {
    const ActivePixelMask& m = mask_storage();
    // Only pixels within the present size are looked at; bytes beyond it may be left from a larger
    // mask.
    const std::int64_t n = std::min<std::int64_t>(msk_pixel_count(m.nx, m.ny), kMaskCapacity);
    return std::any_of(m.bytes.begin(), m.bytes.begin() + n,
                       [](std::uint8_t b) { return (b & 1) != 0; });
}

SlotMaskNames& slot_mask_names() { return g_names; }
void slot_mask_names_reset() { g_names = SlotMaskNames{}; }

FixedText<80>& slot_mask_name(std::int32_t slot) {
    return g_names.names[static_cast<std::size_t>(std::clamp(slot, 1, 5) - 1)];
}

std::int64_t msk_pixel_count(std::int32_t nx, std::int32_t ny) {
    if (nx <= 0 || ny <= 0) return 0;
    // Widened before the multiplication, since the product of two 32-bit sizes can overflow.
    return static_cast<std::int64_t>(nx) * ny;
}

void msk_pack_bits(std::span<const std::uint8_t> bytes, std::int64_t n,
                   std::span<std::uint8_t> packed) {
    n = std::min<std::int64_t>(n, static_cast<std::int64_t>(bytes.size()));
    const std::int64_t whole =
        std::min<std::int64_t>(n / 8, static_cast<std::int64_t>(packed.size()));
    const std::uint8_t* b = bytes.data();
    for (std::int64_t k = 0; k < whole; ++k) {
        const std::uint8_t* p = b + 8 * k;
        // Only bit 0 of each byte counts: 255 and 1 both pack to 1, while 2 packs to 0.
        packed[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(
            (p[0] & 1) | (p[1] & 1) << 1 | (p[2] & 1) << 2 | (p[3] & 1) << 3 | (p[4] & 1) << 4 |
            (p[5] & 1) << 5 | (p[6] & 1) << 6 | (p[7] & 1) << 7);
    }
    // Pixels left over after the whole bytes share one more byte, if packed has room. For n = 13,
    // pixels 8 to 12 go to bits 0 to 4 of byte 1 and its upper three bits are 0.
    if (n % 8 != 0 && n / 8 < static_cast<std::int64_t>(packed.size())) {
        std::uint8_t last = 0;
        for (std::int64_t i = 8 * (n / 8); i < n; ++i)
            last = static_cast<std::uint8_t>(last | (b[i] & 1) << (i % 8));
        packed[static_cast<std::size_t>(n / 8)] = last;
    }
}

void msk_unpack_bits(std::span<const std::uint8_t> packed, std::int64_t n,
                     std::span<std::uint8_t> bytes) {
    n = std::min<std::int64_t>(n, static_cast<std::int64_t>(bytes.size()));
    // For n = 20 and two packed bytes, 16 pixels come from the bits and the last 4 are set active
    // below.
    const std::int64_t covered =
        std::min<std::int64_t>(n, 8 * static_cast<std::int64_t>(packed.size()));
    std::uint8_t* b = bytes.data();
    for (std::int64_t i = 0; i < covered; ++i)
        b[i] = (packed[static_cast<std::size_t>(i / 8)] >> (i % 8) & 1) != 0 ? kMaskInactive
                                                                             : kMaskActive;
    if (covered < n) std::memset(b + covered, kMaskActive, static_cast<std::size_t>(n - covered));
}

StatusCode MSK_CREATE(std::int32_t nx, std::int32_t ny) {
    // A mask this call made all active and nothing changed since (every
    // change counts): nothing to store or compare again.
    ActivePixelMask& m = mask_storage();
    if (g_all_active_at != 0 && g_all_active_at == m.change_count && m.nx == std::max(nx, 0) &&
        msk_pixel_count(nx, ny) <= kMaskCapacity && m.ny == std::max(ny, 0))
        return 0;
    const StatusCode status = store(nx, ny, [](std::int64_t, std::span<std::uint8_t> out) {
        std::fill(out.begin(), out.end(), kMaskActive);
    });
    // Right even when store counted nothing: the mask was all active already, so its present count
    // marks that state. After a failure 0 forces a full pass next time.
    g_all_active_at = status == 0 ? m.change_count : 0;
    return status;
}

StatusCode MSK_FROM_BITS(std::int32_t nx, std::int32_t ny, std::span<const std::uint8_t> packed) {
    // Blocks start at multiples of 8 pixels: at / 8 is their first packed byte.
    return store(nx, ny, [packed](std::int64_t at, std::span<std::uint8_t> out) {
        const auto first = static_cast<std::size_t>(at / 8);
        // Past the end of packed an empty span is passed, since subspan must not start beyond the
        // end; msk_unpack_bits then makes the whole block active.
        msk_unpack_bits(first < packed.size() ? packed.subspan(first) : std::span<const std::uint8_t>(),
                        static_cast<std::int64_t>(out.size()), out);
    });
}

StatusCode MSK_FROM_BYTES(std::int32_t nx, std::int32_t ny, std::span<const std::uint8_t> bytes) {
    return store(nx, ny, [bytes](std::int64_t at, std::span<std::uint8_t> out) {
        const auto from = static_cast<std::size_t>(at);
        // Testing from first keeps the unsigned subtraction from wrapping round when the input
        // ends before this block.
        const std::size_t copied = from < bytes.size() ? std::min(out.size(), bytes.size() - from) : 0;
        if (copied > 0) std::memcpy(out.data(), bytes.data() + from, copied);
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(copied), out.end(), std::uint8_t{0});
    });
}

void MSK_TO_BITS(std::int32_t& nx, std::int32_t& ny, std::span<std::uint8_t> packed) {
    const ActivePixelMask& m = mask_storage();
    nx = m.nx;
    ny = m.ny;
    // nx and ny report the full size even if packed was too small for all the bits, so the caller
    // has to provide the room.
    msk_pack_bits(m.bytes, std::min<std::int64_t>(msk_pixel_count(nx, ny), kMaskCapacity), packed);
}

void MSK_COPY_OUT(std::int32_t& nx, std::int32_t& ny, std::span<std::uint8_t> out) {
    const ActivePixelMask& m = mask_storage();
    nx = m.nx;
    ny = m.ny;
    const std::int64_t n = std::min<std::int64_t>(msk_pixel_count(nx, ny), kMaskCapacity);
    const auto copied =
        static_cast<std::size_t>(std::min<std::int64_t>(n, static_cast<std::int64_t>(out.size())));
    // Skipped for an empty mask or an empty out, whose data pointer may be null.
    if (copied > 0) std::memcpy(out.data(), m.bytes.data(), copied);
}

std::int32_t MSK_TEST_PIXEL(std::int32_t x, std::int32_t y) {
    const ActivePixelMask& m = mask_storage();
    // Neighbours past the border can be tested without a range check, as they simply count as
    // inactive.
    if (!inside(m, x, y)) return 1;
    return m.bytes[static_cast<std::size_t>(x) +
                   static_cast<std::size_t>(y) * static_cast<std::size_t>(m.nx)] &
           1;
}

void MSK_SET_PIXEL(std::int32_t x, std::int32_t y) { put_pixel(x, y, kMaskInactive); }

void MSK_CLEAR_PIXEL(std::int32_t x, std::int32_t y) { put_pixel(x, y, kMaskActive); }

}  // namespace drav
