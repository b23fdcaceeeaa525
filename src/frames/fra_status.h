// Status codes and texts of the frame file library (facility kFacFra, 1103).
#pragma once

#include "support/err.h"
#include "support/text.h"

namespace drav {

// Codes of facility kFacFra.
constexpr int kFraParvenWord32 = 1;
constexpr int kFraHeaderBufferSmall = 2;
constexpr int kFraUnknownFormat = 3;
constexpr int kFraNegativeOverflows = 4;
constexpr int kFraArrayTooSmall = 5;
constexpr int kFraCompressedTooSmall = 6;
constexpr int kFraDataAtEnd = 7;
constexpr int kFraBadOverflowOffset = 8;
constexpr int kFraScratchTooSmall = 9;
constexpr int kFraIndexNotOpen = 10;
constexpr int kFraIndexBadEntry = 11;
constexpr int kFraIndexEof = 12;
constexpr int kFraNoNextName = 13;
constexpr int kFraNoPrevName = 14;
constexpr int kFraNoConvergence = 15;
constexpr int kFraBadPixelBytes = 16;
constexpr int kFraTooManyPoints = 17;
constexpr int kFraOverflowMissing = 18;
constexpr int kFraExp16TooLarge = 19;
constexpr int kFraSizeMismatch = 20;
constexpr int kFraCombineNot32 = 21;
constexpr int kFraSubtractOldFrame = 22;
constexpr int kFraNoNextRunName = 23;
constexpr int kFraNoPrevRunName = 24;
// A run or frame number with more digits than its part of a frame name holds.
constexpr int kFraNumberTooLong = 25;
// A frame name longer than the longest the program opens (never cut).
constexpr int kFraNameTooLong = 26;

// facility kFacFra * 65536 + code.
StatusCode fra_status(int code);

// The text of a status of facility kFacFra (60 characters hold every text):
// status 0 leaves text unchanged; another facility gives a blank text; codes
// 1-26 give their texts; any other code gives "FRA_LIB error #" and the whole
// status word right-aligned in 10 characters.
void FRA_ERROR_TEXT(StatusCode status, TextOut text);

}  // namespace drav
