// Numbered units and file opening.
//
// Text and record files are read and written on numbered units 1 to 99
// (support/recio.h does the transfers).  GETLUN hands the numbers out from 99
// downwards and reserves them; IOPEN_CLOSE closes a unit and gives its number
// back.  IOPEN completes a file spec (logical names, then a default spec) and
// opens it on a new unit.
//
// Names: a file spec that is a logical name as a whole is replaced by its
// translation and not completed.  Otherwise the devices of the spec and of
// the default spec are translated (IOPEN_DEV, repeated up to 16 times) and
// the spec is completed from the default (FSPEC_MERGE): a spec with its own
// directory keeps it and takes only the device from the translation.  Full
// names are at most 256 characters: IOPEN refuses a longer one (2043) rather
// than open it cut; IOPEN_TRANSLATE gives its first 256 characters.
//
// Status words: OLD (must exist), NEW (an existing file is deleted first),
// UNKNOWN (opened, or created when missing); UPDATE is opened as OLD and
// OVERWRITE as UNKNOWN.  Access SEQUENTIAL, DIRECT or APPEND; form FORMATTED,
// UNFORMATTED or BINARY; the record length (0 or less: 80) applies to DIRECT
// and APPEND.
//
// Statuses: run-time I/O statuses (ERR_IOSTAT): 2029 an OLD file that does
// not exist, 2043 a name that gives no path (a node, a drive or device
// without translation), 2009 no access, 2010 a NEW file that could not be
// replaced, 2045 an unknown status, access or form word; 2256 no free unit.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "support/text.h"

namespace drav {

// unit receives the highest number of 99..1 that is neither reserved nor
// open, which is then reserved; status 0.  256 and unit -1 when none is free.
StatusCode GETLUN(std::int32_t& unit);
// 0 and the reservation cleared for a reserved unit of 1-99; -2 for one that
// is not reserved; -1 outside 1-99.  The unit is not closed.
StatusCode GETLUN_FREE(std::int32_t unit);

// Open file, completed with dflt, on a unit from GETLUN: returns the unit, or
// -1 with iostat the failure status (the unit given back).  reserved is not
// used.
std::int32_t IOPEN(TextIn file, TextIn dflt, TextIn status, TextIn access, TextIn form,
                   std::int32_t recl, std::int32_t reserved, StatusCode& iostat);
// The same on a unit chosen by the caller; returns iostat.  A failed open
// leaves the unit's reservation as it was.
StatusCode IOPEN_UNIT(std::int32_t unit, TextIn file, TextIn dflt, TextIn status, TextIn access,
                      TextIn form, std::int32_t recl, std::int32_t reserved, StatusCode& iostat);
// fullname receives the name IOPEN would open (cut or blank-padded); opens
// nothing; returns 0.
std::int32_t IOPEN_TRANSLATE(TextIn file, TextIn dflt, TextOut fullname);
namespace detail {
// The name IOPEN_TRANSLATE gives, without trailing blanks and not cut at 256
// characters, so that a caller can refuse a name that does not fit rather
// than open a cut one.
void iopen_full_name(TextIn file, TextIn dflt, std::string& fullname);
}  // namespace detail
// One pass of device translation: result = spec, or spec's translation when
// spec as a whole is a logical name, or spec without its device and root
// completed from the translation of its device (without the colon, then
// with it), when it has one.
void IOPEN_DEV(TextIn spec, TextOut result);
// Close the unit, keeping the file; status through ERR_IOSTAT; when 0 the
// number is given back (GETLUN_FREE).  A failed close leaves it reserved.
void IOPEN_CLOSE(std::int32_t unit, StatusCode& status);

// Open the translated name on unit.  A status beginning with "NEW" first
// opens the file as UNKNOWN and closes it with deletion, so that an existing
// file is replaced.  The record length is passed unless access is
// SEQUENTIAL.  iostat through ERR_IOSTAT.  reserved and readonly are not
// used.
void FILE_OPEN_UNIT(std::int32_t unit, TextIn name, TextIn status, TextIn access, TextIn form,
                    std::int32_t recl, std::int32_t reserved, std::int32_t readonly,
                    StatusCode& iostat);
// For a SEQUENTIAL (or APPEND) unit that is not BINARY: end the file at the
// current position, everything written on disk, later writes continuing
// there.  Other units, and units not open, are left alone with status 0.
void FILE_TRUNCATE_UNIT(std::int32_t unit, StatusCode& status);
// Delete the file named by spec completed with dflt (opened OLD, DIRECT,
// BINARY, record length 1, then closed with deletion).  status: the open's
// status when it failed (nothing deleted), the close's when that failed,
// else 0.
void FILE_DELETE(TextIn spec, TextIn dflt, StatusCode& status);
// Delete the file named by a zero-terminated path, without logical names;
// 0 or a Windows error number (2 missing file, 3 missing directory, 5 a
// directory or a device).
StatusCode FILE_DELETE_PATH(const char* path);

// Remove leading blanks and tabs, then make every run of blanks one blank;
// returns the new length (STR_LEN_NONBLANK).
int STR_SQUEEZE_BLANKS(TextOut text);

// Close every unit and clear every reservation (for tests).
void iopen_reset();

}  // namespace drav
