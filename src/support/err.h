// Status words.
//
// A StatusCode is 0 for success; a module status is facility * 65536 + code;
// below 65536 lie Windows error numbers, 599 (end of file on a read), program
// codes (1024 and up) and run-time I/O errors (2000 + n).
#pragma once

#include "support/text.h"

namespace drav {

// Status of a service whose module is not built yet.  Placeholders return it
// until the module that provides the service replaces them; never success.
constexpr StatusCode kNotAvailableYet = 1999;

// Facilities of the modules that own status texts.
constexpr int kFacGonio = 1101;
constexpr int kFacHdr = 1102;
constexpr int kFacFra = 1103;
constexpr int kFacSpa = 1105;
constexpr int kFacMth = 1106;
constexpr int kFacDetector = 1150;
constexpr int kFacVid = 1151;
constexpr int kFacRaw = 1152;
constexpr int kFacProj = 1153;
constexpr int kFacRad = 1154;

// facility * 65536 + code (the code combined into the lower 16 bits); at debug
// level 1 or more the status is reported on the console.
StatusCode ERR_STATUS(int code, int facility);
// The same; severity and reserved are accepted and ignored.
StatusCode ERR_MAKE(int facility, int code, int severity, int reserved);
// facility = status >> 16 without sign, code = lower 16 bits, severity 2,
// reserved 0.
void ERR_SPLIT(StatusCode status, int& facility, int& code, int& severity, int& reserved);
// As ERR_SPLIT, then code -= base.
void ERR_DECODE(StatusCode status, int base, int& code, int& facility);

// Status word of a run-time I/O status: 0 -> 0, any negative value (end of
// file or end of record) -> 599, 1 to 999 -> 2000 + iostat, 1000 and more
// unchanged.  A failed numeric read is run-time error 64, so status 2064.
StatusCode ERR_IOSTAT(int iostat);
// 1 when the status is -1 (end of file of a line reader), else 0.
int ERR_IS_EOF(StatusCode status);

// Run-time I/O numbers used by the program's own record and text readers.
constexpr int kIoEndOfFile = -1;
constexpr int kIoFileNotFound = 29;
constexpr int kIoInputConversion = 64;

// The debug level (TEKO$DBGLEVEL, read once, default 0).
int DBG_LEVEL();
// Keep `level` as the debug level; returns the previous kept level, or -1
// when DBG_LEVEL has not been called yet.
int DBG_SET_LEVEL(int level);

// Console report of a status at debug level 1 or more.
void ERR_REPORT(StatusCode status, TextIn text);

}  // namespace drav
