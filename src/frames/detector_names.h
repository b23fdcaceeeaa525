// The detectors the program knows, in one place: what a new frame records
// for each goniometer detector type, how DETTYPE texts and detector names
// read as detector codes, the name of each code, and each detector's
// fiducial plate.
//
// Two numberings meet here.  The goniometer controller reports a detector
// type (GC_DETECTOR_TYPE); a new frame's header records it as a DETTYPE
// text with the pixel scale the frame is collected with.  The spatial
// correction works with detector codes read back from those texts and from
// detector names:
//
//   code  detector   DETTYPE read as the code      names read as the code
//    1    "QUELTAR"  first 3 "MUL", or no DETTYPE  first 2 "QU"
//    2    "KVB"      first 3 "KVB"                 "KV"
//    8    "CCD"      first 3 "CCD", and any other  "CC"
//    9    "ZOLT"     first 7 "CCD-LDI"             "ZO"
//   -1    none       first 11 "CCD-PXL-ARR"        any other, or blank
//
// (imported and mosaic frames are code -1, which the spatial correction
// refuses).  A frame's own DETTYPE text ("Multiwire", "ZOLT", "NONE") thus
// reads as code 1 or 8 whatever goniometer type wrote it; the name of a new
// spatial correction is therefore taken from its fiducial frame's code
// (detector_name_of_code), so that the frames of that detector match it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "frames/fra_scale.h"
#include "support/text.h"

namespace drav {

// ---- By goniometer detector type ------------------------------------------------------

struct DetectorTypeRow {
    std::string_view dettype;       // the DETTYPE text of a new frame
    FraPixelScale scale;            // its PIXPERCM and CMTOGRID
    std::string_view linear_name;   // the spatial correction's detector after /LINEAR
};

// The row of a goniometer detector type:
//   0      "NONE"       10.0, 0.0                  "QUELTAR"
//   2      "KVB"        1024/27, 5.592             "KVB"
//   9      "ZOLT"       40.0, 1.5                  "ZOLT"
//   8      "Multiwire"  47.5, 2.0                  "CCD"
//   other  "Multiwire"  47.5, 2.0                  "QUELTAR"
const DetectorTypeRow& detector_type_row(std::int32_t detector_type);

// The scale of a detector type (the row's scale): 0 (none) 10.0 and 0.0; 2
// (KVB) 1024/27 and 5.592; 9 (ZOLT) 40.0 and 1.5; any other type 47.5 and
// 2.0.
FraPixelScale fra_scale_of_detector(std::int32_t detector_type);

// The goniometer types whose DETTYPE text is not the multiwire default
// "Multiwire" (a new header writes the default first and rewrites it for
// these).
inline constexpr std::int32_t kDetectorTypesWithOwnText[] = {0, 2, 9};

// ---- By detector code ---------------------------------------------------------------------

// Detector codes of the spatial correction.
constexpr std::int32_t kDetCodeQueltar = 1;
constexpr std::int32_t kDetCodeKvb = 2;
constexpr std::int32_t kDetCodeCcd = 8;
constexpr std::int32_t kDetCodeZolt = 9;
constexpr std::int32_t kDetCodeRefused = -1;

// The code of a DETTYPE text (the item's 72 characters), compared ignoring
// case: 8 to begin with; the first 3 characters of "MULTIWIRE" give 1, of
// "KVB" 2, of "CCD" 8, the first 11 of "CCD-PXL-ARR" -1 and the first 7 of
// "CCD-LDI" 9, later matches overriding earlier ones.  A header without the
// item reads as "MULTIWIRE".
std::int32_t detector_code_of_dettype(TextIn dettype);

// The code of a detector name, comparing its first two characters
// (blank-padded) ignoring case with "QUELTAR" (1), "KVB" (2), "ZOLT" (9) and
// "CCD" (8); -1 when none matches (also a blank or one-letter name).
std::int32_t detector_code_of_name(TextIn name);

// Whether a detector code read from a spatial table or a frame is the
// configured goniometer detector type's: the type's own number, or the code
// that the DETTYPE text of the type's new frames reads as (a CCD of type 8
// writes "Multiwire", code 1, so its own tables and frames carry code 1).
bool detector_code_is_type(std::int32_t code, std::int32_t detector_type);

// The detector name of a code: "QUELTAR", "KVB", "CCD", "ZOLT"; "UNKNOWN"
// for any other code.
std::string_view detector_name_of_code(std::int32_t code);

// The fiducial plate of a detector code: the hole pitch in cm and the pixel
// scale it is seen with; frame_scale means the scale of the frame itself
// (FRA_GET_PIXEL_SCALE, which the display sets from the frame's DETTYPE).
// Codes 1, 2, 8 and 9 have a plate; other codes none.
struct DetectorPlate {
    float pitch_cm;
    FraPixelScale scale;
    bool frame_scale;
};
std::optional<DetectorPlate> detector_plate(std::int32_t code);

// The hole pitch in pixels of a 512 frame at sample-to-detector distance
// distance_cm (above 0): (CMTOGRID / D + 1) x pitch x PIXPERCM, with the
// plate's scale, or frame_scale for a plate seen at the frame's scale.
float detector_plate_spacing(const DetectorPlate& plate, float distance_cm,
                             const FraPixelScale& frame_scale);

}  // namespace drav
