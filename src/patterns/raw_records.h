// The records of a RAW 1.01 file as the curve in memory keeps them: the file
// header (712 bytes), a range header (304 bytes) and the supplementary record
// of an integrated curve (72 bytes).
//
// Each record is its bytes as they stand in the file, little-endian, read and
// written field by field at the offsets below, so that writing a record is a
// plain copy and reserved bytes read from a file go back out unchanged.
//
// The tables of scan types and x-axis kinds are here too: every 1-D format
// reader and writer uses the one table of where a range keeps its x start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/text.h"

namespace drav {

// A record of N bytes with little-endian accessors.
template <std::size_t N>
struct RawRecord {
    static constexpr std::size_t kSize = N;
    std::array<std::byte, N> bytes{};

    std::int16_t i16(std::size_t offset) const;
    std::int32_t i32(std::size_t offset) const;
    float f32(std::size_t offset) const;
    double f64(std::size_t offset) const;
    void set_i16(std::size_t offset, std::int16_t value);
    void set_i32(std::size_t offset, std::int32_t value);
    void set_f32(std::size_t offset, float value);
    void set_f64(std::size_t offset, double value);
    // The fields hold ASCII only: a text is stored in its ASCII form
    // (str_ascii_form, support/str.h) and read back from it.
    // The text of a field of `size` bytes up to its first zero byte.
    std::string text(std::size_t offset, std::size_t size) const;
    // The ASCII form of value in at most `size` characters into the field,
    // the rest zero.
    void set_text(std::size_t offset, std::size_t size, std::string_view value);
    void zero(std::size_t offset, std::size_t size);
    char at(std::size_t offset) const { return static_cast<char>(bytes[offset]); }
    void put(std::size_t offset, char c) { bytes[offset] = static_cast<std::byte>(c); }
    std::span<std::byte> span() { return bytes; }
    std::span<const std::byte> span() const { return bytes; }
    void clear() { bytes.fill(std::byte{0}); }
    bool operator==(const RawRecord&) const = default;
};

struct RawFileHeader : RawRecord<712> {};
struct RawRangeHeader : RawRecord<304> {};
struct RawSupplementRecord : RawRecord<72> {};

// The unknown value of codes and reals.
constexpr std::int32_t kRawUnknown = 9999;
constexpr float kRawUnknownReal = 9999.0F;
// The most points a range of the curve holds.
constexpr std::int32_t kRawMaxPoints = 16384;

// File header fields (offset; size for texts).
namespace raw_file {
constexpr std::size_t kMagic = 0, kMagicSize = 8;
constexpr std::size_t kFileStatus = 8;
constexpr std::size_t kRangeCount = 12;
constexpr std::size_t kDate = 16, kDateSize = 10;
constexpr std::size_t kTime = 26, kTimeSize = 10;
constexpr std::size_t kUser = 36, kUserSize = 72;
constexpr std::size_t kSite = 108, kSiteSize = 218;
constexpr std::size_t kSiteNameSize = 72;  // the site name; the source text follows
constexpr std::size_t kSource = 180, kSourceSize = 145;
constexpr std::size_t kTitle = 326, kTitleSize = 60;
constexpr std::size_t kComment = 386, kCommentSize = 160;
constexpr std::size_t kInstrument = 548;
constexpr std::size_t kStage = 552;
constexpr std::size_t kReserved556 = 556;
constexpr std::size_t kDetectorSystem = 560;
constexpr std::size_t kDistance = 564;
constexpr std::size_t kReservedReal568 = 568, kReservedReal572 = 572;
constexpr std::size_t kReserved576 = 576;
constexpr std::size_t kMonochromator = 580;
constexpr std::size_t kReservedReal584 = 584, kReservedReal588 = 588;
constexpr std::size_t kReserved592 = 592, kReserved596 = 596, kReserved600 = 600;
constexpr std::size_t kReserved604 = 604;
constexpr std::size_t kAnode = 608, kAnodeSize = 4;
constexpr std::size_t kAnodeCompareSize = 8;  // anode and the reserved word after it
constexpr std::size_t kAlphaAverage = 616, kAlpha1 = 624, kAlpha2 = 632, kBeta = 640;
constexpr std::size_t kAlphaRatio = 648;
constexpr std::size_t kUnit = 656, kUnitSize = 4;
constexpr std::size_t kExposure = 664;
}  // namespace raw_file

// Range header fields.
namespace raw_range {
constexpr std::size_t kHeaderLength = 0;
constexpr std::size_t kPointCount = 4;
constexpr std::size_t kThetaStart = 8, kTwoThetaStart = 16, kChiStart = 24, kPhiStart = 32;
constexpr std::size_t kXStart = 40, kYStart = 48, kZStart = 56;
constexpr std::size_t kSlit1Width = 64, kSlit1Kind = 72, kSlit2Width = 80, kSlit2Kind = 88;
constexpr std::size_t kSlitKindSize = 8;
constexpr std::size_t kDetectorCode = 96;
constexpr std::size_t kExtension1 = 100, kExtension2 = 104, kExtension3 = 108,
                      kExtension4 = 112;
constexpr std::size_t kExtensionCode = 116;
constexpr std::size_t kReservedReal128 = 128, kReservedReal132 = 132;
constexpr std::size_t kMonochromator = 136, kMonochromatorSize = 8;
constexpr std::size_t kAuxStart = 144, kReservedStart = 152, kScan12Start = 160;
constexpr std::size_t kScanFlag = 168;
constexpr std::size_t kStep = 176;
constexpr std::size_t kStepTime = 192;
constexpr std::size_t kScanType = 196;
constexpr std::size_t kExtension5 = 200, kReservedReal204 = 204;
constexpr std::size_t kSampleRotation = 208;
constexpr std::size_t kTemperature = 212, kTemperatureRate = 216, kTemperatureHold = 220;
constexpr std::size_t kVoltage = 224, kCurrent = 228;
constexpr std::size_t kWavelength = 240;
constexpr std::size_t kBytesPerPoint = 252;
constexpr std::size_t kSupplementLength = 256;
}  // namespace raw_range

// Supplementary record fields.
namespace raw_supp {
constexpr std::size_t kType = 0, kLength = 4;
constexpr std::size_t kLimit1 = 16, kLimit2 = 20, kLimit3 = 24, kLimit4 = 28;
constexpr std::size_t kMethod = 32;
constexpr std::size_t kProgram = 36, kProgramSize = 20;
constexpr std::size_t kExtra = 56;
constexpr std::int32_t kRecordType = 200;
}  // namespace raw_supp

// A range as a reader holds it until the whole range was read and checked:
// readers fill a copy and hand it over only then, so a damaged file leaves
// the caller's records (the curve in memory) as they were.
struct RawRangeCopy {
    RawFileHeader file;
    RawRangeHeader range;
    RawSupplementRecord supplement;
    std::vector<float> points;
};
// Copy into the caller's records: the points, then zeros to the end of
// intensities (which must hold the points).
void raw_take_range(const RawRangeCopy& copy, RawFileHeader& file, RawRangeHeader& range,
                    std::span<float> intensities, RawSupplementRecord& supplement);

// Zero the record and put the initial values of a RAW 1.01 file header and
// range header into it.
void raw_init_file_header(RawFileHeader& header);
void raw_init_range_header(RawRangeHeader& header);

// The range-header field that holds x start for a scan type: 3 theta, 4 chi,
// 5 phi, 6 X, 7 Y, 8 Z, 9 the auxiliary axis, every other type (11 and 12
// among them) the 2-theta start.
std::size_t raw_x_start_offset(std::int32_t scan_type);
// The x-axis kind a scan type read from a file gives.
std::int32_t raw_kind_of_scan_type(std::int32_t scan_type);
// The scan type an x-axis kind is written with; false for a kind that has
// none (the range keeps its scan type and no x start is stored).
bool raw_scan_type_of_kind(std::int32_t kind, std::int32_t& scan_type);

// 0 when a range described by header a may be appended to a file with
// header b.  Non-zero when the magics differ; 0 when both instrument codes,
// or both stage codes, are known (not 9999) and differ (headers converted
// from the older layouts carry codes 0 and 1 and so accept this program's
// curves); otherwise non-zero when the anode and the word after it differ.
std::int32_t RAW_COMPARE_HEADERS(const RawFileHeader& a, const RawFileHeader& b);

// The header's title: up to its first zero byte, blank-padded.
FixedText<60> raw_title(const RawFileHeader& header);

}  // namespace drav
