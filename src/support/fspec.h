// File names.
//
// A file name is a fixed-length, blank-padded text written Windows-style
// (drive or logical-name device, backslashes), of up to seven components:
//
//   0 node, with its "::"              HOST::
//   1 device, with its ":"             C:, SYSDATA:, DRAV$FRAMES:
//   2 directory, with its separators   \data\run1\  or  [run1]
//   3 name                             sample01
//   4 extension, with its "."          .raw
//   5 version, with its ";"            ;2        (at the end only)
//   6 root, ending in ".]"             [top.]    (before a directory in "[ ]")
//
// A file name that holds "/" or "\" is a path: either character ends a
// directory, "[" and "]" in it are characters of its names, and only a
// version (";" and digits alone at its end) is split off.  Any other file
// name that holds "[" or "]" or ends in a version is read with its
// directory between "[" and "]", a root such as [top.] before it; the
// rest are read as paths.  A template is a file name whose present
// components name the components to copy ("A:" the device, "B.C" name and
// extension, "A::[B]C.D;E" everything but device and root ...).  Wildcards
// are "*" and "?".
//
// Everything here is text work; only FSPEC_TRANSLATE_DEVICE,
// FSPEC_DIRECTORY, FSPEC_TRANSLATE_DIR and FSPEC_IS_DIRECTORY consult
// logical names.  Components are never cut inside the routines: only the
// caller's result field limits a result.
//
// A one-letter device ("D:") is a drive.  Drives are not translated through
// logical names here or by IOPEN_DEV: the path layer (os/path.h)
// maps them, so that D:\frames\a.mfrm with D set to /mnt/d/ opens
// /mnt/d/frames/a.mfrm.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/text.h"

namespace drav {

constexpr int kFspecNode = 0;
constexpr int kFspecDevice = 1;
constexpr int kFspecDirectory = 2;
constexpr int kFspecName = 3;
constexpr int kFspecExtension = 4;
constexpr int kFspecVersion = 5;
constexpr int kFspecRoot = 6;

// part receives component `which` (0-6) of the file name, blank when the file
// name has none or which is outside 0-6.  A file name that is no path and
// holds "[" or "]", or ends in a version, is read by FSPEC_COMPONENT_LONG.
void FSPEC_COMPONENT(TextIn fname, int which, TextOut part);
// The same, always reading the directory between "[" and "]".
void FSPEC_COMPONENT_LONG(TextIn fname, int which, TextOut part);

// result = file name completed from dflt: for node, device, root, directory,
// name, extension and version in this order, file name's component when it has
// one, else dflt's, unless that is blank, holds a wildcard, or is the root
// while file name has a device.  Each part goes after the last non-blank
// character of result (STR_APPEND).
void FSPEC_MERGE(TextIn fname, TextIn dflt, TextOut result);

// 1 when text holds "*" or "?", else 0.
int FSPEC_HAS_WILDCARD(TextIn text);

// result = file name's components 0-5 that the template has (and that hold no
// wildcard in the template), in order; the device brings file name's root with
// it.
void FSPEC_EXTRACT(TextIn fname, TextIn tmpl, TextOut result);

// Fit the file name into width characters: the whole file name, else its
// directory, name and extension, else its name and extension, else its name;
// result receives the first min(length, width) characters (at least one) of the
// first that fits, or of the name when none does.
void FSPEC_SHORTEN(TextIn fname, TextOut result, int width);

// The longest file name the program takes, typed, in a script, in a form
// or from the chooser: the longest full name the file-opening layer accepts
// once its logical names are translated (256 characters).  Header lines and
// form fields that hold a file name are this wide; a longer name is refused
// with this limit in the message, never cut.
constexpr std::size_t kFileNameText = 256;
using FileNameText = FixedText<kFileNameText>;

// A file name in a field of width characters: the whole name when it fits,
// else its directory, name and extension, its name and extension, or its
// name, whichever fits first (FSPEC_SHORTEN).
std::string file_name_shown(std::string_view name, std::size_t width);

// "NAME: 262 characters, longer than the 256 a file name may have" for a
// file name longer than kFileNameText characters, NAME the whole name with
// its middle given up for "..." beyond 80 characters; empty when it fits.
std::string file_name_refusal(std::string_view name);
// A path in at most width characters: as it stands when it fits, else its
// start and its end with "..." between.
std::string path_shown_middle(std::string_view path, std::size_t width);

// A command's refusal of a file name too long to open: 0 when it fits, else
// kFileNameTooLong with file_name_refusal as the error's detail text and as
// the status's words, so that the report is that refusal alone.
constexpr StatusCode kFileNameTooLong = 2043;
StatusCode file_name_refuse_long(std::string_view name);

// The refusal of a spec that names no file to write (os_spec_names_no_file):
// "DIR: a file name is needed", DIR the spec up to its name (the spec itself
// when it has no directory), shortened to width.
inline constexpr std::string_view kFileNameNeededWords = "a file name is needed";
std::string file_name_needed(std::string_view spec, std::size_t width);

// A message of width characters that names a file and then says something
// of it: the name shortened (file_name_shown) so that what is said shows
// whole.
std::string file_name_said(std::string_view name, std::string_view said, std::size_t width);

// device receives the device component of the translation (LNM_TRANSLATE)
// of file name's device and root, colon included; a device that is no logical
// name gives itself; blank when file name has no device.
void FSPEC_TRANSLATE_DEVICE(TextIn fname, TextOut device);

// The directory that file name names: the device's translation cut before its
// last separator, then file name's directory without its trailing separator (a
// "\" between them when that directory holds no separator).  The file name's
// directory is added to the device's.
void FSPEC_DIRECTORY(TextIn fname, TextOut path);

// path receives file name completed by IOPEN_TRANSLATE with a blank default
// and, unless it holds a wildcard or is blank, a "\" after its last non-blank
// character when that is neither "/" nor "\" and the field has room.
void FSPEC_TRANSLATE_DIR(TextIn fname, TextOut path);

// 1 when file name, completed by IOPEN_TRANSLATE with a blank default in a
// 132-character field, ends in ":", "/" or "\", else 0.
int FSPEC_IS_DIRECTORY(TextIn fname);

// result = name without its extension, followed by extension (given with
// its ".").  The extension is found scanning back from the last non-blank
// character: a "." marks it; "\", "/" or "]" first means none.  When no "."
// is found, or it is the first character, name is cut before its first ";".
void FSPEC_SET_EXT(TextIn name, TextIn extension, TextOut result);

// name unchanged when its name part (after its last "]", "/" or "\") holds a
// ".", else FSPEC_SET_EXT(name, extension).
void FSPEC_DEFAULT_EXT(TextIn name, TextIn extension, TextOut result);

// A file name as the program reads it, in words for a report: one ending
// in a version number names it ("version 1 of /data/w.mfrm" for
// "/data/w.mfrm;1"), any other is itself.
std::string fspec_name_words(TextIn fname);

// The separator to put between two parts of a name being built: "\" when
// the parts already separate with "\" and never with "/" (a name written in
// the Windows form stays in it), else "/", this platform's, so that a name
// the program builds from its own paths never mixes the two.
char fspec_separator_for(TextIn name);

// A name that mixes "/" and "\" (built by older runs from this platform's
// paths) gets "/" throughout; a name in one form stays as it is.
void fspec_unmix_separators(TextOut name);

// letter (one character) = "N", the code of the system the program runs on.
void SYS_OS_TYPE(TextOut letter);

// True for a drive: one letter and ":".
bool fspec_is_drive(TextIn device);

// Translate a device (with its root) through logical names: without its
// trailing colon first, then with it; a drive is left as it is.  status 0 when
// either translated; otherwise -1 and value receives the device as given
// (LNM_TRANSLATE). IOPEN_DEV, FSPEC_TRANSLATE_DEVICE and FSPEC_DIRECTORY share
// it, so that a device means the same logical name everywhere.
void fspec_translate_device_name(TextIn device, TextOut value, StatusCode& status);

}  // namespace drav
