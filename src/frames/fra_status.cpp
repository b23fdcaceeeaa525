// Status texts of the frame file library.
#include "frames/fra_status.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace drav {

namespace {

// The position in this table is the code less one, so the order must follow the kFra constants:
// index 0 is kFraParvenWord32 (1) and index 25 is kFraNameTooLong (26). A new code needs its text
// at the end and a larger array size, which also sets the upper bound in FRA_ERROR_TEXT.
constexpr std::array<std::string_view, 26> kFraTexts = {
    "Attempt to write a 32-bit frame in PARVEN format",
    "Buffer too small to read header data",
    "Unrecognized Halvex frame format",
    "Frame header indicates negative # of overflows",
    "Frame array too small for frame + overflow table",
    "Compressed image array too small for compressed image",
    "Read data where network end-of-file expected",
    "Bad offset in overflow table",
    "Scratch array too small for overflow table",
    "Attempt to read unopened frame index file",
    "Can't interpret frame index name or index entry #",
    "End-of-file encountered in frame index",
    "No next frame name in this series",
    "No previous frame name in this series",
    "No convergence in refinement of centroid position",
    "# bytes per pixel is not 1, 2 or 4",
    "Too many points over threshold (try higher threshold)",
    "Overflow table entry missing for pixel w/ max value",
    "Frame input to FRA_EXP16 won't fit in 16 bits",
    "# rows, columns don't match in images to be combined",
    "Primary frame for linear combination must be 4 bytes/pix",
    "Cannot subtract MIRL frame",
    "No next run frame name in this series",
    "No previous run frame name in this series",
    "Run or frame number too long for its place in frame name",
    "Frame name longer than 256 characters",
};

}  // namespace

StatusCode fra_status(int code) { return ERR_STATUS(code, kFacFra); }

void FRA_ERROR_TEXT(StatusCode status, TextOut text) {
    if (status == 0) return;
    int code = 0;
    int facility = 0;
    ERR_DECODE(status, 0, code, facility);
    // A status of another facility overwrites the text with blanks, so an old message in the
    // caller's field does not pass for this one.
    if (facility != kFacFra) {
        text_blank(text);
        return;
    }
    // The range is tested before the subtraction and the cast, since code 0 would otherwise become
    // a huge index.
    if (code >= 1 && code <= static_cast<int>(kFraTexts.size())) {
        text_set(text, kFraTexts[static_cast<std::size_t>(code - 1)]);
        return;
    }
    char buf[40];
    // The fixed words take 15 characters and an int at most 11, so the 40 bytes hold the whole
    // text and n is its true length.
    int n = std::snprintf(buf, sizeof buf, "FRA_LIB error #%10d", static_cast<int>(status));
    text_set(text, std::string_view(buf, static_cast<std::size_t>(n)));
}

}  // namespace drav
