// The detectors the program knows.
#include "frames/detector_names.h"

#include <array>

#include "support/str.h"

namespace drav {

namespace {

constexpr DetectorTypeRow kNone{"NONE", {10.0F, 0.0F}, "QUELTAR"};
constexpr DetectorTypeRow kKvb{"KVB", {1024.0F / 27.0F, 5.592F}, "KVB"};
constexpr DetectorTypeRow kZolt{"ZOLT", {40.0F, 1.5F}, "ZOLT"};
// Differs from kMultiwire in linear_name alone; text and scale are the same.
constexpr DetectorTypeRow kCcd{"Multiwire", {47.5F, 2.0F}, "CCD"};
constexpr DetectorTypeRow kMultiwire{"Multiwire", {47.5F, 2.0F}, "QUELTAR"};

// The first n characters of text (blank-padded) equal those of word (n at
// most its length), ignoring case.
bool begins_with(TextIn text, std::string_view word, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        // Past its end the text reads as blanks, so "C" fails against the first two characters of
        // "CCD".
        const char c = i < text.size() ? text[i] : ' ';
        if (STR_UPCASE_CHAR(c) != STR_UPCASE_CHAR(word[i])) return false;
    }
    return true;
}

// One table serves both directions, name to code and code to name. kDetCodeRefused has no entry,
// so it reads back as "UNKNOWN".
struct CodeName {
    std::int32_t code;
    std::string_view name;
};
// In the order the names are compared; a later match overrides.
constexpr std::array<CodeName, 4> kCodeNames{{{kDetCodeQueltar, "QUELTAR"},
                                              {kDetCodeKvb, "KVB"},
                                              {kDetCodeZolt, "ZOLT"},
                                              {kDetCodeCcd, "CCD"}}};

}  // namespace

// ---- By goniometer detector type ------------------------------------------------------

const DetectorTypeRow& detector_type_row(std::int32_t detector_type) {
    switch (detector_type) {
        case 0: return kNone;
        case 2: return kKvb;
        case 8: return kCcd;
        case 9: return kZolt;
        default: return kMultiwire;
    }
}

FraPixelScale fra_scale_of_detector(std::int32_t detector_type) {
    return detector_type_row(detector_type).scale;
}

// ---- By detector code ---------------------------------------------------------------------

std::int32_t detector_code_of_dettype(TextIn dettype) {
    // compared may be shorter than word: "MULTIWIRE" is matched on "MUL" alone.
    struct Rule {
        std::string_view word;
        std::size_t compared;
        std::int32_t code;
    };
    // The order matters. "CCD-PXL-ARR" first matches the plain CCD rule (8) and is then overridden
    // with -1, so the longer CCD words must stay after the short one.
    static constexpr std::array<Rule, 5> kRules{{{"MULTIWIRE", 3, kDetCodeQueltar},
                                                 {"KVB", 3, kDetCodeKvb},
                                                 {"CCD-PXL", 3, kDetCodeCcd},
                                                 {"CCD-PXL-ARR", 11, kDetCodeRefused},
                                                 {"CCD-LDI", 7, kDetCodeZolt}}};
    std::int32_t code = kDetCodeCcd;
    for (const Rule& r : kRules)
        if (begins_with(dettype, r.word, r.compared)) code = r.code;
    return code;
}

// The table's names differ in their first two letters, so at most one entry can match; "ccd" gives
// 8.
std::int32_t detector_code_of_name(TextIn name) {
    std::int32_t code = kDetCodeRefused;
    for (const CodeName& c : kCodeNames)
        if (begins_with(name, c.name, 2)) code = c.code;
    return code;
}

// The second test goes through the type's own header text. Type 9 writes "ZOLT", which matches no
// rule and keeps the default 8, so type 9 accepts codes 9 and 8.
bool detector_code_is_type(std::int32_t code, std::int32_t detector_type) {
    return code == detector_type ||
           code == detector_code_of_dettype(detector_type_row(detector_type).dettype);
}

std::string_view detector_name_of_code(std::int32_t code) {
    for (const CodeName& c : kCodeNames)
        if (c.code == code) return c.name;
    return "UNKNOWN";
}

std::optional<DetectorPlate> detector_plate(std::int32_t code) {
    switch (code) {
        case kDetCodeQueltar: return DetectorPlate{0.508F, kMultiwire.scale, false};
        case kDetCodeKvb: return DetectorPlate{0.425F, {37.925926F, 5.592F}, false};
        // With frame_scale set, detector_plate_spacing ignores the scale stored here and uses the
        // caller's.
        case kDetCodeCcd: return DetectorPlate{0.254F, kMultiwire.scale, true};
        case kDetCodeZolt: return DetectorPlate{0.254F, kZolt.scale, false};
        default: return std::nullopt;
    }
}

// For code 1 at 10 cm this gives (2.0 / 10 + 1) x 0.508 x 47.5 = 28.96 pixels. The distance is a
// divisor, so it must not be 0.
float detector_plate_spacing(const DetectorPlate& plate, float distance_cm,
                             const FraPixelScale& frame_scale) {
    const FraPixelScale& s = plate.frame_scale ? frame_scale : plate.scale;
    return (s.cmtogrid / distance_cm + 1.0F) * plate.pitch_cm * s.pixpercm;
}

}  // namespace drav
