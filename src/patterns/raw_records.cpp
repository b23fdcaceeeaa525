// The RAW 1.01 records: little-endian field access, initial values and the
// scan-type tables.
#include "patterns/raw_records.h"

#include <algorithm>
#include <bit>

#include "support/str.h"

namespace drav {

namespace {

// Built up by shifts, so the result does not depend on the byte order of the host: bytes 30 01 00
// 00 (hex) give 0x130 = 304. The offset is not checked here; offset + 3 must lie inside b.
std::uint32_t get_u32(std::span<const std::byte> b, std::size_t offset) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= std::to_integer<std::uint32_t>(b[offset + i]) << (8 * i);
    return v;
}

// The low word comes first in the file, so the word at offset + 4 supplies bits 32 to 63. It is
// widened to 64 bits before the shift, since shifting a 32-bit value by 32 is undefined.
std::uint64_t get_u64(std::span<const std::byte> b, std::size_t offset) {
    return std::uint64_t{get_u32(b, offset)} | (std::uint64_t{get_u32(b, offset + 4)} << 32);
}

// The cast to a byte keeps just the low 8 bits of each shifted value, so no mask is needed. This
// is the exact inverse of get_u32.
void put_u32(std::span<std::byte> b, std::size_t offset, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[offset + i] = static_cast<std::byte>(v >> (8 * i));
}

void put_u64(std::span<std::byte> b, std::size_t offset, std::uint64_t v) {
    put_u32(b, offset, static_cast<std::uint32_t>(v));
    put_u32(b, offset + 4, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace

template <std::size_t N>
std::int16_t RawRecord<N>::i16(std::size_t offset) const {
    // The two bytes are joined as a value from 0 to 65535 and the cast brings back the sign: FF FF
    // becomes 65535, then -1.
    return static_cast<std::int16_t>(std::to_integer<std::uint16_t>(bytes[offset]) |
                                     (std::to_integer<std::uint16_t>(bytes[offset + 1]) << 8));
}
template <std::size_t N>
void RawRecord<N>::set_i16(std::size_t offset, std::int16_t value) {
    // Going through the unsigned type makes the right shift below bring in zeros, so a negative
    // value splits into its plain two bytes.
    const auto v = static_cast<std::uint16_t>(value);
    bytes[offset] = static_cast<std::byte>(v & 0xFF);
    bytes[offset + 1] = static_cast<std::byte>(v >> 8);
}
template <std::size_t N>
std::int32_t RawRecord<N>::i32(std::size_t offset) const {
    return static_cast<std::int32_t>(get_u32(bytes, offset));
}
template <std::size_t N>
float RawRecord<N>::f32(std::size_t offset) const {
    // The bits are reinterpreted, not converted as a number, so the pattern in the file is the
    // float itself.
    return std::bit_cast<float>(get_u32(bytes, offset));
}
template <std::size_t N>
double RawRecord<N>::f64(std::size_t offset) const {
    return std::bit_cast<double>(get_u64(bytes, offset));
}
template <std::size_t N>
void RawRecord<N>::set_i32(std::size_t offset, std::int32_t value) {
    put_u32(bytes, offset, static_cast<std::uint32_t>(value));
}
template <std::size_t N>
void RawRecord<N>::set_f32(std::size_t offset, float value) {
    put_u32(bytes, offset, std::bit_cast<std::uint32_t>(value));
}
template <std::size_t N>
void RawRecord<N>::set_f64(std::size_t offset, double value) {
    put_u64(bytes, offset, std::bit_cast<std::uint64_t>(value));
}
template <std::size_t N>
std::string RawRecord<N>::text(std::size_t offset, std::size_t size) const {
    std::string s;
    // The size test must come before the byte is read: a text that fills its field has no zero
    // byte after it, and the loop then ends at size without touching the next field.
    for (std::size_t i = 0; i < size && bytes[offset + i] != std::byte{0}; ++i) s += at(offset + i);
    return str_from_ascii_form(s);
}
template <std::size_t N>
void RawRecord<N>::set_text(std::size_t offset, std::size_t size, std::string_view value) {
    const std::string form = str_ascii_form(value, size);
    const std::size_t n = form.size();
    for (std::size_t i = 0; i < n; ++i) put(offset + i, form[i]);
    // Clearing the tail removes what a longer earlier text left behind. "RAW1.01" in the 8-byte
    // magic leaves one zero byte; a text of exactly size characters leaves none.
    zero(offset + n, size - n);
}
template <std::size_t N>
void RawRecord<N>::zero(std::size_t offset, std::size_t size) {
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), size, std::byte{0});
}

// The member templates are defined in this source file, so other sources can link only against the
// sizes instantiated here. A record of a new size needs its own line.
template struct RawRecord<712>;
template struct RawRecord<304>;
template struct RawRecord<72>;
template struct RawRecord<4>;
// The older binary layouts: V2 file header, V2 range header, V1 range header.
template struct RawRecord<256>;
template struct RawRecord<60>;
template struct RawRecord<156>;

void raw_take_range(const RawRangeCopy& copy, RawFileHeader& file, RawRangeHeader& range,
                    std::span<float> intensities, RawSupplementRecord& supplement) {
    file = copy.file;
    range = copy.range;
    supplement = copy.supplement;
    // The smaller length bounds the copy, so neither buffer is overrun. With 500 points and room
    // for 16384, the last 15884 values become 0. The point count in the range header is copied as
    // it stands and not fitted to n.
    const auto n = static_cast<std::ptrdiff_t>(std::min(copy.points.size(), intensities.size()));
    std::copy(copy.points.begin(), copy.points.begin() + n, intensities.begin());
    std::fill(intensities.begin() + n, intensities.end(), 0.0F);
}

void raw_init_file_header(RawFileHeader& h) {
    using namespace raw_file;
    // Clearing comes first because the lines below set only some fields; the range count, title,
    // comment, anode and wavelengths keep the zeros from here.
    h.clear();
    h.set_text(kMagic, kMagicSize, "RAW1.01");
    h.set_text(kDate, kDateSize, "00/00/00");
    h.set_text(kTime, kTimeSize, "00:00:00");
    h.set_text(kUser, kUserSize, "Unknown");
    // Only the 72-byte name part of the site field is written, so the source text that starts at
    // offset 180 stays zero.
    h.set_text(kSite, kSiteNameSize, "Unknown");
    for (std::size_t off : {kInstrument, kStage, kReserved556, kDetectorSystem, kReserved576,
                            kMonochromator, kReserved592, kReserved596, kReserved600, kReserved604})
        h.set_i32(off, kRawUnknown);
    for (std::size_t off : {kReservedReal568, kReservedReal572, kReservedReal584, kReservedReal588})
        h.set_f32(off, kRawUnknownReal);
    h.set_text(kUnit, kUnitSize, "A");
    h.set_f32(kExposure, -1.0F);
}

void raw_init_range_header(RawRangeHeader& h) {
    using namespace raw_range;
    // Fields not set below stay 0, among them the point count, the scan type, the wavelength and
    // the supplementary length, so a fresh header describes a range with no points and no
    // supplementary record.
    h.clear();
    h.set_i32(kHeaderLength, static_cast<std::int32_t>(RawRangeHeader::kSize));
    // These starts are 8-byte fields, so the unknown value is stored as a double here and not
    // through kRawUnknownReal.
    for (std::size_t off : {kThetaStart, kTwoThetaStart, kChiStart, kPhiStart, kXStart, kYStart, kZStart})
        h.set_f64(off, 9999.0);
    h.set_text(kSlit1Kind, kSlitKindSize, "Unkn");
    h.set_text(kSlit2Kind, kSlitKindSize, "Unkn");
    for (std::size_t off : {kDetectorCode, kExtensionCode, kScanFlag, kVoltage, kCurrent})
        h.set_i32(off, kRawUnknown);
    for (std::size_t off : {kExtension1, kExtension2, kExtension3, kExtension4, kReservedReal128,
                            kReservedReal132})
        h.set_f32(off, kRawUnknownReal);
    h.set_text(kMonochromator, kMonochromatorSize, "Unkn");
    h.set_f64(kStep, 0.1);
    h.set_f32(kStepTime, 1.0F);
    h.set_f32(kExtension5, -1.0F);
    h.set_f32(kTemperature, -1.0F);
    h.set_i32(kBytesPerPoint, 4);
}

std::size_t raw_x_start_offset(std::int32_t scan_type) {
    using namespace raw_range;
    switch (scan_type) {
        case 3: return kThetaStart;
        case 4: return kChiStart;
        case 5: return kPhiStart;
        case 6: return kXStart;
        case 7: return kYStart;
        case 8: return kZStart;
        case 9: return kAuxStart;
        // Every 2-theta curve, scan types 11 and 12 among them, keeps its
        // start where other software reads it: the 2-theta start.
        default: return kTwoThetaStart;
    }
}

// Several scan types share a kind, so reading and writing back may change the type: 129 gives kind
// 1, which is written as 2. Note the crossing of 4 and 5: chi (4) is kind 4, but phi (5) is kind
// 3.
std::int32_t raw_kind_of_scan_type(std::int32_t scan_type) {
    switch (scan_type) {
        case 0:
        case 1: return 18;
        case 2: return 1;
        case 3: return 2;
        case 4: return 4;
        case 5: return 3;
        case 6: return 5;
        case 7: return 6;
        case 8: return 7;
        case 9: return 8;
        case 12: return 19;
        case 13: return 20;
        case 129:
        case 130: return 1;
        // A strip or vector profile stays in pixels.
        case 257: return 257;
        default: return 0;  // 10, 11 and unknown types: 2-theta
    }
}

// Accepts kinds 16 and 17 too, which raw_kind_of_scan_type does not return; they are written as
// types 2 and 4. On false, scan_type is left untouched, so the caller's value survives.
bool raw_scan_type_of_kind(std::int32_t kind, std::int32_t& scan_type) {
    switch (kind) {
        case 0:
        case 1:
        case 16: scan_type = 2; return true;
        case 2: scan_type = 3; return true;
        case 3: scan_type = 5; return true;
        case 4:
        case 17: scan_type = 4; return true;
        case 5: scan_type = 6; return true;
        case 6: scan_type = 7; return true;
        case 7: scan_type = 8; return true;
        case 8: scan_type = 9; return true;
        case 18: scan_type = 0; return true;
        case 19: scan_type = 12; return true;
        case 20: scan_type = 13; return true;
        case 257: scan_type = 257; return true;
        default: return false;
    }
}

std::int32_t RAW_COMPARE_HEADERS(const RawFileHeader& a, const RawFileHeader& b) {
    using namespace raw_file;
    // Compares raw bytes, so in a text field the bytes after the terminating zero count as well.
    auto same = [&](std::size_t offset, std::size_t size) {
        return std::equal(a.bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                          a.bytes.begin() + static_cast<std::ptrdiff_t>(offset + size),
                          b.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    };
    // A code of 9999 in either header says nothing about the instrument, so it does not count as a
    // difference.
    auto known_and_differ = [&](std::size_t offset) {
        const std::int32_t x = a.i32(offset), y = b.i32(offset);
        return x != kRawUnknown && y != kRawUnknown && x != y;
    };
    if (!same(kMagic, kMagicSize)) return 1;
    if (known_and_differ(kInstrument)) return 0;
    if (known_and_differ(kStage)) return 0;
    // Reached only when neither pair of codes is known to differ. Bytes 608 to 615 must then match
    // exactly.
    return same(kAnode, kAnodeCompareSize) ? 0 : 1;
}

// A title that fills all 60 bytes has no terminating zero and is still taken whole, since text()
// stops at the field size.
FixedText<60> raw_title(const RawFileHeader& header) {
    return FixedText<60>(header.text(raw_file::kTitle, raw_file::kTitleSize));
}

}  // namespace drav
