// VESTRAL-AT V2 files: reading a range, writing or appending one.
#include "patterns/raw_at2.h"

#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "patterns/raw_plus.h"
#include "support/console_sink.h"
#include "support/str.h"

namespace drav {

namespace {

// File header.
constexpr std::size_t kFileBytes = 256;
// Byte offsets into the 256-byte header. The fields are packed: the wavelengths start at 190,
// directly after the 2 anode characters, where a plain struct would pad to 192. They are therefore
// reached through the record's accessors and not through a struct laid over the bytes.
constexpr std::size_t kRangeCount = 4;
constexpr std::size_t kSample = 8, kSampleSize = 32;
constexpr std::size_t kComment = 40, kCommentSize = 128;
constexpr std::size_t kDate = 168, kDateSize = 12;
constexpr std::size_t kTime = 180, kTimeSize = 8;
constexpr std::size_t kAnode = 188, kAnodeSize = 2;
constexpr std::size_t kAlpha1 = 190, kAlpha2 = 194, kRatio = 198;
constexpr std::size_t kInstrumentFlag = 202;
constexpr std::size_t kBeta = 206;

// Range header.
constexpr std::int64_t kRangeBytes = 60;
namespace v2 {
// Offsets into the fixed 60 bytes of a range header. kLength holds the whole header length, 60
// plus the extension records, and must stay in front of kPoints because walk reads just these two
// 16-bit values.
constexpr std::size_t kLength = 0, kPoints = 2, kScanCode = 4, kScanFlag = 6;
constexpr std::size_t kStepTime = 8, kStep = 12;
constexpr std::size_t kTwoTheta = 16, kTheta = 20, kChi = 24, kPhi = 28, kX = 32, kY = 36;
constexpr std::size_t kSlit1 = 40, kSlit2 = 42, kMono = 44, kTemperature = 46, kRotation = 58;
}  // namespace v2

using FileRecord = RawRecord<kFileBytes>;
using RangeRecord = RawRecord<60>;

// The order matters: the index plus 1 is the month number, in both directions of the date
// conversion.
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The six starts: RAW 1.01 offset and V2 offset.
constexpr std::array<std::pair<std::size_t, std::size_t>, 6> kStarts = {{
    {raw_range::kTwoThetaStart, v2::kTwoTheta},
    {raw_range::kThetaStart, v2::kTheta},
    {raw_range::kChiStart, v2::kChi},
    {raw_range::kPhiStart, v2::kPhi},
    {raw_range::kXStart, v2::kX},
    {raw_range::kYStart, v2::kY},
}};

StatusCode invalid() { return raw_status(kRawInvalidFormat); }
StatusCode not_found() { return raw_status(kRawRangeNotFound); }


// Positions count from 1, as in "mm/dd/yy": 1-2 the month, 4-5 the day, 7-8 the year. A NUL
// becomes a blank, so that no NUL gets into the text built from it.
char date_char(const RawFileHeader& h, std::size_t i) {  // i from 1
    const char c = h.at(raw_file::kDate + i - 1);
    return c == '\0' ? ' ' : c;
}

// "dd-Mmm-19yy " from "mm/dd/yy".
std::string v2_date(const RawFileHeader& h) {
    // The template is filled in place, so its length stays at the 12 characters of the field.
    // "03/15/97" gives "15-Mar-1997 ".
    std::string d = "dd-Mmm-19yy ";
    d[0] = date_char(h, 4);
    d[1] = date_char(h, 5);
    const char m1 = date_char(h, 1), m2 = date_char(h, 2);
    if (std::isdigit(static_cast<unsigned char>(m1)) && std::isdigit(static_cast<unsigned char>(m2))) {
        const int month = (m1 - '0') * 10 + (m2 - '0');
        // A month outside 1 to 12 leaves "Mmm" standing, which raw_date later reads as month "00".
        if (month >= 1 && month <= 12) d.replace(3, 3, kMonths[static_cast<std::size_t>(month - 1)]);
    }
    const char y1 = date_char(h, 7);
    // Two-digit years from 00 to 59 are taken as 20yy, 60 to 99 as 19yy: "04" becomes 2004 and
    // "60" becomes 1960.
    if (y1 < '6') d.replace(7, 2, "20");
    d[9] = y1;
    d[10] = date_char(h, 8);
    return d;
}

// "mm/dd/yy" from "dd-Mmm-yyyy ".
std::string raw_date(const FileRecord& r) {
    // "00" stays when the name matches no month. The match ignores case, so "MAR" and "Mar" both
    // give "03".
    std::string month = "00";
    const std::string name{r.at(kDate + 3), r.at(kDate + 4), r.at(kDate + 5)};
    for (std::size_t m = 0; m < kMonths.size(); ++m) {
        if (STR_COMPARE_NOCASE(name, kMonths[m], 3) == 0) {
            month = {static_cast<char>('0' + (m + 1) / 10), static_cast<char>('0' + (m + 1) % 10)};
            break;
        }
    }
    // Offsets 9 and 10 are the last two digits of the year. The century is dropped, since the RAW
    // 1.01 date has no room for it.
    return month + "/" + std::string{r.at(kDate), r.at(kDate + 1)} + "/" +
           std::string{r.at(kDate + 9), r.at(kDate + 10)};
}

// Types 0 and 1 share code 10, for which scan_type_of returns 0, so type 1 comes back as 0. Type 8
// and unknown types are stored as code 1 and come back as type 2.
std::int16_t scan_code_of(std::int32_t scan_type) {
    switch (scan_type) {
        case 0:
        case 1: return 10;
        case 2: return 1;
        case 3: return 2;
        case 4: return 3;
        case 5: return 4;
        case 6: return 5;
        case 7: return 6;
        case 8:
            console_write("WARNING: Z-axis scan converted to 2theta-axis scan\n");
            return 1;
        case 129: return 8;
        case 130: return 9;
        default:
            console_write("WARNING: unknown-axis scan converted to 2theta-axis scan\n");
            return 1;
    }
}

std::int32_t scan_type_of(std::int16_t code) {
    switch (code) {
        case 1: return 2;
        case 2: return 3;
        case 3: return 4;
        case 4: return 5;
        case 5: return 6;
        case 6: return 7;
        case 8: return 129;
        case 9: return 130;
        default: return 0;
    }
}

bool begins_nocase(const std::string& text, std::string_view word) {
    // The length is tested first, so a text shorter than the word never counts as a match.
    return text.size() >= word.size() && STR_COMPARE_NOCASE(text, word, static_cast<int>(word.size())) == 0;
}

// The offset of range `ranges + 1`: the walk over the first `ranges` ranges.
StatusCode walk(FileHandle handle, std::int64_t ranges, std::int64_t& position, std::int64_t& count) {
    std::int64_t size = 0;
    if (const StatusCode st = raw_file_size(handle, size); st != 0) return st;
    // Range 1 follows the 256-byte file header. A range with a plain 60-byte header and 1000
    // points takes 60 + 4000 bytes, so the next one starts at 256 + 4060 = 4316.
    position = static_cast<std::int64_t>(kFileBytes);
    if (position > size) return not_found();
    for (std::int64_t i = 0; i < ranges; ++i) {
        if (position + 4 > size) return not_found();
        RawRecord<4> tag;
        if (const StatusCode st = raw_seek(handle, position); st != 0) return st;
        if (const StatusCode st = raw_read_bytes(handle, tag.span(), count); st != 0) return st;
        const std::int64_t length = tag.i16(0), points = tag.i16(2);
        // This check keeps the walk moving forward: a length below 60 or a negative point count
        // could leave the position in place or move it back.
        if (length < kRangeBytes || points < 0) return raw_damaged("range header unreadable");
        position += length + 4 * points;
        // Landing exactly on the end is accepted, since an appended range starts there;
        // raw_seek_at2_range tests for it separately.
        if (position > size) return not_found();
    }
    return 0;
}

}  // namespace

// ---- Shared conversions ----

float raw_at_f32(double v) {
    // Converting a finite double beyond the float range is undefined in C++, so the infinity is
    // chosen by hand: 1e39 gives plus infinity. NaN and infinities go through the cast unchanged.
    if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())
        return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// The AT files mark an unknown start with -1000000, RAW 1.01 with kRawUnknownReal. raw_at_start_in
// is the inverse, and the two must use the same marker.
float raw_at_start_out(double start) {
    return start == static_cast<double>(kRawUnknownReal) ? -1000000.0F : raw_at_f32(start);
}

double raw_at_start_in(float start) {
    return start == -1000000.0F ? static_cast<double>(kRawUnknownReal) : static_cast<double>(start);
}

std::int16_t raw_at_int16(double value) {
    if (std::isnan(value)) return 0;
    const double t = std::trunc(value);
    if (t <= INT16_MIN) return INT16_MIN;
    if (t >= INT16_MAX) return INT16_MAX;
    return static_cast<std::int16_t>(t);
}

std::string raw_at_blanked(const RawFileHeader& header, std::size_t offset, std::size_t field_size,
                           std::size_t size) {
    // The whole field is read, so that its ASCII form is never cut inside an
    // escape; set_text cuts the form again between escapes.
    std::string s = header.text(offset, field_size);
    // Pads but does not cut: a longer field is returned whole and set_text shortens it to the
    // target field.
    if (s.size() < size) s.resize(size, ' ');
    return s;
}

std::string raw_at_trimmed(std::string_view field) {
    // Blanks and NULs are removed from the end only; a field of nothing but these gives an empty
    // string.
    std::size_t n = field.size();
    while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == '\0')) --n;
    return std::string(field.substr(0, n));
}

void raw_at_common_codes(RawFileHeader& h, std::int32_t instrument) {
    using namespace raw_file;
    h.set_i32(kFileStatus, 1);
    h.set_i32(kInstrument, instrument);
    for (std::size_t off : {kStage, kReserved556, kDetectorSystem}) h.set_i32(off, 0);
    // Reads kAlpha2 from the header being built, so callers must have set it before. An alpha-2 of
    // 0 gives code 1, any other value 0.
    h.set_i32(kMonochromator, h.f64(raw_file::kAlpha2) == 0.0 ? 1 : 0);
    h.set_text(kUnit, kUnitSize, "A");
}

// ---- Slits ----

std::int16_t raw_at2_slit_code(std::string_view kind, double width) {
    // At most 4 characters take part, the length of the longest word compared. A shorter word must
    // be followed by a blank, a NUL or the end, so "V20 " matches V20 but "V201" does not.
    const std::string k(kind.substr(0, std::min<std::size_t>(kind.size(), 4)));
    auto is = [&](std::string_view word) {
        return k.size() >= word.size() && STR_COMPARE_NOCASE(k, word, static_cast<int>(word.size())) == 0 &&
               (k.size() == word.size() || k[word.size()] == ' ' || k[word.size()] == '\0');
    };
    if (is("n.c.")) return INT16_MIN;
    if (is("V20")) return 32767;
    if (is("V6")) return 32766;
    if (is("Unkn")) return 0;
    // A width of 0 or less has a logarithm of minus infinity (or none): the
    // lowest code, as the clamping gives it.
    if (is("fix")) return width <= 0.0 ? INT16_MIN : raw_at_int16(std::log(10.0 * width) / std::log(1.01));
    return 0;
}

// The special codes must be tested before the general case, as 32766 and 32767 would otherwise be
// taken for exponents. Both outputs are set on every path; the width stays 0 for the kinds Unkn,
// V6 and V20.
void raw_at2_slit_from_code(std::int16_t code, double& width, std::string& kind) {
    width = 0.0;
    if (code == 0) {
        kind = "Unkn";
    } else if (code == 32766) {
        kind = "V6";
    } else if (code == 32767) {
        kind = "V20";
    } else if (code < 0) {
        kind = "n.c.";
        width = 9999.0;
    } else {
        kind = "fix";
        width = std::pow(1.01, code) * 0.1;
    }
}

// ---- The layer below ----

FileHandle raw_open_at2(TextIn name, std::int32_t mode, StatusCode& status) {
    return raw_open_file(name, mode, kRawAtV2Magic, status);
}

StatusCode raw_write_at2_file_header(FileHandle handle, const RawFileHeader& h, std::int64_t& count) {
    // The fields are set one by one from the RAW 1.01 header. The range count written here is
    // provisional, as raw_at_write patches it once the points are in the file.
    auto r = std::make_unique<FileRecord>();
    r->set_text(0, 4, "RAW2");
    r->set_i32(kRangeCount, h.i32(raw_file::kRangeCount));
    r->set_text(kSample, kSampleSize, raw_at_blanked(h, raw_file::kTitle, raw_file::kTitleSize, kSampleSize));
    r->set_text(kComment, kCommentSize, raw_at_blanked(h, raw_file::kComment, raw_file::kCommentSize, kCommentSize));
    r->set_text(kDate, kDateSize, v2_date(h));
    // Time and anode are copied character by character, without the blank filling that title and
    // comment get.
    for (std::size_t i = 0; i < kTimeSize; ++i) r->put(kTime + i, h.at(raw_file::kTime + i));
    for (std::size_t i = 0; i < kAnodeSize; ++i) r->put(kAnode + i, h.at(raw_file::kAnode + i));
    r->set_f32(kAlpha1, raw_at_f32(h.f64(raw_file::kAlpha1)));
    r->set_f32(kAlpha2, raw_at_f32(h.f64(raw_file::kAlpha2)));
    r->set_f32(kRatio, raw_at_f32(h.f64(raw_file::kAlphaRatio)));
    // The flag is -1 for instrument 1 and 0 for any other; the reader accepts just -1 as set.
    r->set_i16(kInstrumentFlag, h.i32(raw_file::kInstrument) == 1 ? -1 : 0);
    r->set_f32(kBeta, raw_at_f32(h.f64(raw_file::kBeta)));
    return raw_write_bytes(handle, r->span(), count);
}

StatusCode raw_read_at2_file_header(FileHandle handle, RawFileHeader& h, std::int64_t& count) {
    auto r = std::make_unique<FileRecord>();
    if (const StatusCode st = raw_read_bytes(handle, r->span(), count); st != 0) return st;
    raw_init_file_header(h);
    h.set_i32(raw_file::kRangeCount, r->i32(kRangeCount));
    h.set_text(raw_file::kTitle, raw_file::kTitleSize, raw_at_trimmed(r->text(kSample, kSampleSize)));
    h.set_text(raw_file::kDate, raw_file::kDateSize, raw_date(*r));
    h.set_text(raw_file::kTime, raw_file::kTimeSize, r->text(kTime, kTimeSize));
    std::string comment = raw_at_trimmed(r->text(kComment, kCommentSize));
    // Puts a full stop between the old comment and the note: "Quartz" and "Quartz." both continue
    // as "Quartz. Converted ...". An empty comment becomes the note alone.
    if (!comment.empty()) comment += comment.back() == '.' ? " " : ". ";
    h.set_text(raw_file::kComment, raw_file::kCommentSize, comment + "Converted VESTRAL-AT V2 file");
    h.set_text(raw_file::kAnode, raw_file::kAnodeSize, r->text(kAnode, 2));
    const double a1 = r->f32(kAlpha1), a2 = r->f32(kAlpha2), ratio = r->f32(kRatio);
    double average = a1;
    // Mean weighted by the intensity ratio: 1.54056 and 1.54439 with ratio 0.5 give about 1.54184.
    // Without an alpha-2, or with a ratio of -1, which would divide by zero, the mean is alpha-1.
    if (a2 != 0.0 && ratio + 1.0 != 0.0) average = (ratio * a2 + a1) / (ratio + 1.0);
    h.set_f64(raw_file::kAlphaAverage, average);
    h.set_f64(raw_file::kAlpha1, a1);
    h.set_f64(raw_file::kAlpha2, a2);
    h.set_f64(raw_file::kBeta, r->f32(kBeta));
    h.set_f64(raw_file::kAlphaRatio, ratio);
    raw_at_common_codes(h, r->i16(kInstrumentFlag) == -1 ? 1 : 0);
    return 0;
}

StatusCode raw_write_at2_range_header(FileHandle handle, const RawRangeHeader& h, std::int64_t& count) {
    using namespace raw_range;
    RangeRecord r;
    r.set_i16(v2::kPoints, raw_at_int16(h.i32(kPointCount)));
    r.set_i16(v2::kScanCode, scan_code_of(h.i32(kScanType)));
    // Keeps the low 16 bits instead of clamping: -1 survives as -1, while 65537 becomes 1.
    r.set_i16(v2::kScanFlag, static_cast<std::int16_t>(static_cast<std::uint16_t>(h.i32(raw_range::kScanFlag) & 0xFFFF)));
    r.set_f32(v2::kStepTime, h.f32(raw_range::kStepTime));
    r.set_f32(v2::kStep, raw_at_f32(h.f64(raw_range::kStep)));
    for (const auto& [from, to] : kStarts) r.set_f32(to, raw_at_start_out(h.f64(from)));
    r.set_i16(v2::kSlit1, raw_at2_slit_code(h.text(kSlit1Kind, kSlitKindSize), h.f64(kSlit1Width)));
    r.set_i16(v2::kSlit2, raw_at2_slit_code(h.text(kSlit2Kind, kSlitKindSize), h.f64(kSlit2Width)));
    const std::string mono = h.text(raw_range::kMonochromator, kMonochromatorSize);
    r.set_i16(v2::kMono, begins_nocase(mono, "In") ? 0 : (begins_nocase(mono, "Out") ? 1 : -1));
    r.set_i16(v2::kTemperature, raw_at_int16(h.f32(raw_range::kTemperature)));
    const float rotation = h.f32(kSampleRotation);
    // The speeds are stored as classes, and the extra 0.1 keeps a nominal value in its own class:
    // 15 gives 1, 30 gives 2, 60 gives 3. Values in between move up, so 45 is stored as 3 and read
    // back as 60.
    r.set_i16(v2::kRotation, rotation > 60.1F ? 4 : rotation > 30.1F ? 3 : rotation > 15.1F ? 2 : rotation > 0.1F ? 1 : 0);

    // The extension records.
    std::vector<std::byte> extensions;
    // Each extension is a 4-byte tag, type and body size, followed by the body. The size excludes
    // the tag, which the reader relies on when it counts down the remaining bytes.
    auto add = [&](std::int16_t type, std::span<const std::byte> body) {
        RawRecord<4> tag;
        tag.set_i16(0, type);
        tag.set_i16(2, static_cast<std::int16_t>(body.size()));
        extensions.insert(extensions.end(), tag.bytes.begin(), tag.bytes.end());
        extensions.insert(extensions.end(), body.begin(), body.end());
    };
    // One buffer serves all bodies. Each block sets its fields from byte 0 and passes on just the
    // bytes it has set, so nothing of an earlier body gets into a later one.
    RangeRecord body;
    if (h.f32(kExtension1) != kRawUnknownReal) {
        const double e3 = h.f32(kExtension3);
        body.set_i16(0, raw_at_int16(h.i32(kExtensionCode)));
        body.set_i16(2, raw_at_int16(h.f32(kExtension2)));
        body.set_i16(4, raw_at_int16(h.f32(kExtension1)));
        body.set_i16(6, raw_at_int16(e3 * 1000.0));
        // The fourth value is stored as its distance from the third, in thousandths: 0.5 and 0.8
        // give 500 and 300, and the reader adds them up to 0.8 again.
        body.set_i16(8, raw_at_int16((h.f32(kExtension4) - e3) * 1000.0));
        add(1, body.span().first(10));
    }
    if (h.i32(kVoltage) != kRawUnknown) {
        body.set_i16(0, raw_at_int16(h.i32(kVoltage)));
        body.set_i16(2, raw_at_int16(h.i32(kCurrent)));
        add(2, body.span().first(4));
    }
    // Zero, negative and NaN values all fail this comparison, and the record is then left out.
    if (h.f32(kExtension5) > 0.0F) {
        body.set_f32(0, h.f32(kExtension5));
        add(6, body.span().first(4));
    }
    // Can be set only now that the extensions are complete. With all three records they take 14 +
    // 8 + 8 bytes, so the length lies between 60 and 90 and fits the 16-bit field.
    r.set_i16(v2::kLength, static_cast<std::int16_t>(kRangeBytes + static_cast<std::int64_t>(extensions.size())));
    if (const StatusCode st = raw_write_bytes(handle, r.span(), count); st != 0) return st;
    return raw_write_bytes(handle, extensions, count);
}

StatusCode raw_read_at2_range_header(FileHandle handle, double alpha1, RawRangeHeader& h,
                                     std::int64_t& count) {
    using namespace raw_range;
    RangeRecord r;
    if (const StatusCode st = raw_read_bytes(handle, r.span(), count); st != 0) return st;
    const std::int32_t length = r.i16(v2::kLength), points = r.i16(v2::kPoints);
    // Checked before h is touched, so a header with a bad count or length leaves the caller's
    // record as it was.
    if (points < 0 || points > kRawMaxPoints) return raw_damaged("item point count unreadable");
    if (length < kRangeBytes) return raw_damaged("range header unreadable");

    raw_init_range_header(h);
    h.set_i32(kPointCount, points);
    for (const auto& [to, from] : kStarts) h.set_f64(to, raw_at_start_in(r.f32(from)));
    double width = 0.0;
    std::string kind;
    raw_at2_slit_from_code(r.i16(v2::kSlit1), width, kind);
    h.set_f64(kSlit1Width, width);
    h.set_text(kSlit1Kind, kSlitKindSize, kind);
    raw_at2_slit_from_code(r.i16(v2::kSlit2), width, kind);
    h.set_f64(kSlit2Width, width);
    h.set_text(kSlit2Kind, kSlitKindSize, kind);
    const std::int16_t code = r.i16(v2::kScanCode);
    // Codes 8 and 9 are the ones that scan_type_of turns into types 129 and 130; they also fix the
    // detector code.
    if (code == 8 || code == 9) h.set_i32(kDetectorCode, 5);
    const std::int16_t mono = r.i16(v2::kMono);
    if (mono == 0) h.set_text(raw_range::kMonochromator, kMonochromatorSize, "Out");
    if (mono == 1) h.set_text(raw_range::kMonochromator, kMonochromatorSize, "In");
    h.set_i32(raw_range::kScanFlag, r.i16(v2::kScanFlag));
    h.set_f64(raw_range::kStep, r.f32(v2::kStep));
    h.set_f32(raw_range::kStepTime, r.f32(v2::kStepTime));
    h.set_i32(kScanType, scan_type_of(code));
    constexpr std::array<float, 4> kRotations{15.0F, 30.0F, 60.0F, 120.0F};
    // Code 0 and codes outside 1 to 4 leave the rotation as raw_init_range_header set it; the test
    // also keeps the index inside the table.
    if (const std::int16_t rot = r.i16(v2::kRotation); rot >= 1 && rot <= 4)
        h.set_f32(kSampleRotation, kRotations[static_cast<std::size_t>(rot - 1)]);
    h.set_f32(raw_range::kTemperature, r.i16(v2::kTemperature));
    h.set_f64(kWavelength, alpha1);

    // The extension records, each inside the header.
    std::int64_t left = length - kRangeBytes;
    // The loop must use up the whole header, since the points are read from where it leaves the
    // file. For a length of 68, 8 bytes are left: 4 for the tag and 4 for the body.
    while (left > 0) {
        RawRecord<4> tag;
        if (left < 4) return invalid();
        if (const StatusCode st = raw_read_bytes(handle, tag.span(), count); st != 0) return st;
        left -= 4;
        const std::int16_t type = tag.i16(0), size = tag.i16(2);
        if (size < 0 || size > left) return invalid();
        std::vector<std::byte> bytes(static_cast<std::size_t>(size));
        if (const StatusCode st = raw_read_bytes(handle, bytes, count); st != 0) return st;
        left -= size;
        // The fewest bytes the type needs. A longer body is accepted and its surplus ignored;
        // unknown types need 0 and are passed over, their bytes having been read already.
        const std::size_t needed = type == 1 ? 10 : (type == 2 || type == 6) ? 4 : 0;
        if (bytes.size() < needed) return invalid();
        RangeRecord b;
        std::copy_n(bytes.begin(), needed, b.bytes.begin());
        if (type == 1) {
            h.set_i32(kExtensionCode, b.i16(0));
            h.set_f32(kExtension2, b.i16(2));
            h.set_f32(kExtension1, b.i16(4));
            h.set_f32(kExtension3, static_cast<float>(b.i16(6) * 0.001));
            // Adding the integers before scaling undoes the difference stored by the writer.
            h.set_f32(kExtension4, static_cast<float>((b.i16(8) + b.i16(6)) * 0.001));
        } else if (type == 2) {
            h.set_i32(kVoltage, b.i16(0));
            h.set_i32(kCurrent, b.i16(2));
        } else if (type == 6) {
            h.set_f32(kExtension5, b.f32(0));
        }
    }
    return 0;
}

// Range n starts behind n - 1 others, so range 1 needs no steps of the walk. A position at the end
// of the file means that the file has fewer than n ranges.
StatusCode raw_seek_at2_range(FileHandle handle, std::int32_t n, std::int64_t& count) {
    if (n < 1) return not_found();
    std::int64_t position = 0, size = 0;
    if (const StatusCode st = walk(handle, n - 1, position, count); st != 0) return st;
    if (const StatusCode st = raw_file_size(handle, size); st != 0) return st;
    if (position >= size) return not_found();
    return raw_seek(handle, position);
}

StatusCode raw_patch_at2_range_count(FileHandle handle, std::int32_t range_count, std::int64_t& count) {
    std::int64_t end = 0;
    if (const StatusCode st = raw_position(handle, end); st != 0) return st;
    RawRecord<4> word;
    // V2 stores the count itself, not the number of further ranges as V1 does. The old position is
    // restored afterwards.
    word.set_i32(0, range_count);
    if (const StatusCode st = raw_seek(handle, kRangeCount); st != 0) return st;
    if (const StatusCode st = raw_write_bytes(handle, word.span(), count); st != 0) return st;
    return raw_seek(handle, end);
}

// ---- Reading and writing ----

StatusCode raw_at_read(const RawAtLayout& layout, TextIn name, std::int32_t range,
                       RawFileHeader& file_header, RawRangeHeader& range_header,
                       std::span<float> intensities) {
    StatusCode status = 0;
    const FileHandle handle = raw_open_file(name, kRawModeRead, layout.magics, status);
    if (handle < 0) return invalid();

    // Everything is read into a private copy first, and the caller's records and points are filled
    // from it only when the status is still 0 after closing. A failure halfway leaves them
    // untouched.
    auto copy = std::make_unique<RawRangeCopy>();
    std::int64_t count = 0;
    // The order is fixed: the range header reader needs alpha-1 from the file header, and the
    // points are read from where the range header ends. The first failure skips the remaining
    // steps, but the file is still closed.
    status = layout.read_file_header(handle, copy->file, count);
    if (status == 0) status = layout.seek_range(handle, range, count);
    if (status == 0)
        status = layout.read_range_header(handle, copy->file.f64(raw_file::kAlpha1), copy->range, count);
    if (status == 0) status = raw_read_range_points(handle, *copy, intensities.size(), count);
    raw_keep(status, raw_close(handle));
    RawSupplementRecord unused;
    if (status == 0) raw_take_range(*copy, file_header, range_header, intensities, unused);
    return status;
}

StatusCode raw_at_write(const RawAtLayout& layout, TextIn name, std::int32_t append,
                        const RawFileHeader& file_header, const RawRangeHeader& range_header,
                        std::span<const float> intensities) {
    // Tested before the file is opened, so a header that does not fit the intensities given cannot
    // disturb an existing file.
    if (!raw_points_fit(range_header, intensities.size())) return invalid();
    RawFileWrite write;
    StatusCode status = raw_write_begin(name, append != 0, layout.magics, raw_status(kRawWrongFormat), write);
    if (status != 0) return status;

    const FileHandle handle = write.handle;
    std::int64_t count = 0;
    // A new file holds 1 range. For an append the variable is handed to raw_append_position
    // together with the stored count and the layout's walk.
    std::int32_t range_count = 1;
    if (write.appending) {
        auto existing = std::make_unique<RawFileHeader>();
        status = layout.read_file_header(handle, *existing, count);
        // The existing header has to be read before this comparison, and the comparison made
        // before anything is written, so that ranges of unlike measurements are not joined in one
        // file.
        if (status == 0 && RAW_COMPARE_HEADERS(file_header, *existing) != 0) status = raw_status(kRawIncompatible);
        if (status == 0)
            status = raw_append_position(handle, existing->i32(raw_file::kRangeCount), layout.walk, range_count,
                                         count);
    } else if (layout.write_file_header != nullptr) {
        status = layout.write_file_header(handle, file_header, count);
    }
    if (status == 0) status = layout.write_range_header(handle, file_header, range_header, count);
    if (status == 0)
        status = raw_write_points(handle, range_header.i32(raw_range::kPointCount), intensities, count);
    // Comes last, so that the count in the file takes in the new range only after its header and
    // points were written.
    if (status == 0) status = layout.patch_range_count(handle, range_count, count);
    // Every path after a successful raw_write_begin ends here, with the error if there was one, so
    // the write that was begun is also ended.
    return raw_write_end(write, status);
}

namespace {

const RawAtLayout kLayoutV2{
    kRawAtV2Magic,
    raw_read_at2_file_header,
    raw_seek_at2_range,
    raw_read_at2_range_header,
    raw_write_at2_file_header,
    [](FileHandle handle, const RawFileHeader&, const RawRangeHeader& range, std::int64_t& count) {
        // Adapts the signature: a V2 range header takes nothing from the file header, while the V1
        // one does, so the shared layout type passes both.
        return raw_write_at2_range_header(handle, range, count);
    },
    raw_patch_at2_range_count,
    walk,
};

}  // namespace

StatusCode RAW_READ_AT2(TextIn name, std::int32_t range, RawFileHeader& file_header,
                        RawRangeHeader& range_header, std::span<float> intensities) {
    return raw_at_read(kLayoutV2, name, range, file_header, range_header, intensities);
}

// The range count in file_header does not decide what the file ends up with, because raw_at_write
// patches in its own count: 1 for a new file.
StatusCode RAW_WRITE_AT2(TextIn name, std::int32_t append, const RawFileHeader& file_header,
                         const RawRangeHeader& range_header, std::span<const float> intensities) {
    return raw_at_write(kLayoutV2, name, append, file_header, range_header, intensities);
}

}  // namespace drav
