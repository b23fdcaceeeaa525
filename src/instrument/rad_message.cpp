/*
 * Builds and reads the fixed-size message one byte at a time, so the layout does not depend on the
 * host's byte order or on structure padding. rad_message clears the buffer before filling it,
 * which supplies the text's closing NUL and the zeros in unused fields.
 */
#include "instrument/rad_message.h"

#include <cstring>

namespace drav {

namespace {

void put_u32(RadMessage& m, std::size_t at, std::uint32_t u) {
    // Lowest byte first: 288, or 0x120, is stored as 20 01 00 00 in hexadecimal.
    for (std::size_t i = 0; i < 4; ++i) m[at + i] = static_cast<char>((u >> (8 * i)) & 0xFFU);
}

std::uint32_t get_u32(const RadMessage& m, std::size_t at) {
    std::uint32_t u = 0;
    for (std::size_t i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(static_cast<unsigned char>(m[at + i])) << (8 * i);
    return u;
}

}  // namespace

bool rad_message(std::int32_t code, std::initializer_list<float> reals, std::int32_t extra,
                 std::string_view text, RadMessage& out) {
    out.fill('\0');
    // A seventh real would land on offset 28, the extra value. The added 1 is the NUL, so the
    // longest text is 255 bytes.
    if (reals.size() > 6 || text.size() + 1 > kRadTextRoom ||
        text.find('\0') != std::string_view::npos)
        return false;
    put_u32(out, 0, static_cast<std::uint32_t>(code));
    std::size_t at = 4;
    for (const float r : reals) {
        std::uint32_t u = 0;
        std::memcpy(&u, &r, sizeof u);
        put_u32(out, at, u);
        at += 4;
    }
    put_u32(out, 28, static_cast<std::uint32_t>(extra));
    std::memcpy(out.data() + kRadTextOffset, text.data(), text.size());
    return true;
}

std::int32_t rad_code(const RadMessage& m) { return static_cast<std::int32_t>(get_u32(m, 0)); }

float rad_real(const RadMessage& m, int index) {
    const std::uint32_t u = get_u32(m, 4 * static_cast<std::size_t>(index));
    float f = 0.0F;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

std::int32_t rad_extra(const RadMessage& m) { return static_cast<std::int32_t>(get_u32(m, 28)); }

std::string rad_slot_text(const RadMessage& m, std::size_t from, std::size_t to) {
    const char* begin = m.data() + kRadTextOffset + from;
    const char* end = m.data() + kRadTextOffset + to;
    // A slot filled to its end has no NUL; the whole slot is then the text.
    const char* nul = static_cast<const char*>(std::memchr(begin, '\0', static_cast<std::size_t>(end - begin)));
    return std::string(begin, nul ? nul : end);
}

}  // namespace drav
