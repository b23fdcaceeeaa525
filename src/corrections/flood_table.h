// The flood-field correction in force (FloodCorrection, corrections/
// correction_state.h): installing one from its file, its configuration
// record, and collecting and building new ones.
//
// Files live in the calibration directory of SystemConfig: the multiwire
// table file and the CCD correction frame (*._fl), the raw flood frame
// (*._ff) and the projection file (*._pj) (corrections/flood_files.h).
// Detector type 1 is the multiwire detector (X and Y tables of byte
// offsets), 2 and above CCD detectors (size x size factors); below 1 no
// table is read.
//
// A correction is installed only when it is complete: loads read into a
// table of their own, and the collections and builds write into the work
// table (flood_work_table), which flood_install_work copies in with name,
// offsets, magnification and size together.  So a failed load, collection
// or build leaves the correction in force as it was, byte for byte.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "settings/correction_state.h"
#include "corrections/flood_files.h"
#include "frames/hdr.h"
#include "instrument/addreq_flood.h"
#include "support/fspec.h"
#include "support/text.h"

namespace drav {

constexpr float kFloodVersionMultiwire = 3.1F;
constexpr float kFloodVersionCcd = -1.0F;

// What the flood routines call of other subsystems.  They start as the
// program's routines; tests replace them.
struct FloodServices {
    std::function<std::int32_t()> detector_type;  // GC_DETECTOR_TYPE
    // ADDREQ_FLOOD.
    std::function<StatusCode(std::int32_t mode, std::span<std::int32_t> image, HeaderOut header,
                             std::span<std::int32_t> buffer, float seconds, std::int32_t counts,
                             std::int32_t pre_clear, std::int32_t test_pattern,
                             std::int32_t real_time, std::int32_t white, float reset_seconds,
                             AddStartRoutine routine)>
        collect;
    std::function<void(StatusCode status, TextIn text)> report;  // MSG_REPORT_ERROR
    std::function<void()> status_line;                           // PANEL_STATUS_LINE
    std::function<void(int& year, int& month, int& day)> today;  // TIME_TODAY
};
FloodServices& flood_services();

// The table version of the configuration record: 3.1 multiwire pair, -1.0
// CCD table, 0 before any record was read; equal within 0.05.
float& flood_table_version();
// A correction's file name with room for an extension after the longest
// name a user may give; a name that does not fit kFileNameText once
// completed is refused ("NAME: longer than 256 characters", 2043), never cut.
using FloodFileText = FixedText<kFileNameText + 8>;
// name with its extension set to ext (given with its "."), FSPEC_SET_EXT.
FloodFileText flood_file_name(TextIn name, std::string_view ext);

// The remembered FLOOD /LOAD value (whole), which "$DEFAULT" is resolved into.
FileNameText& flood_load_value();
// Version 0, the program's services, "normal._fl" (tests).
void flood_table_reset();

// The work table of collections and builds (allocated on first use, kept).
std::span<std::int32_t, kFloodTableSize> flood_work_table();
// Install the first entries of the work table with the correction's name,
// offsets, magnification and size (multiwire: 32768 entries; CCD: size x
// size).  Sizes outside 1..2048 are refused (-1, nothing changed).
StatusCode flood_install_work(TextIn name, std::int32_t x_offset, std::int32_t y_offset,
                              std::int32_t magnification, std::int32_t size,
                              std::int32_t detector_type);

// The identity of the detector type in force for the configured frame size
// (multiwire: the linear map; CCD: 1024 over size x size); name "LINEAR",
// offsets 0, magnification 1.
void flood_set_linear(std::int32_t detector_type);

// The default name of a new correction: "ssss_ddd._fl" (multiwire: size
// and distance rounded) or "ssss_yyyy-mm-dd._fl" (today's date).
std::string flood_default_name(std::int32_t detector_type);

// The loading step of FLOOD /LOAD: value "$DEFAULT" (first 8 characters,
// any case) is resolved (multiwire: the default name; CCD: the newest file
// "ssss_????-??-??._fl" of the calibration directory, else today's name)
// and written back into value; "._fl" is added when the name has none; the
// file is installed for the detector type.  After an install: the name,
// the status line, "FLOOD /LOAD" recorded, audit Info "Flood > Load".  A
// failed CCD install is reported ("... Using previous flood.").  Failures
// set PendingErrorText.  The status line is cleared at the end.
StatusCode flood_install_file(std::int32_t mode, std::span<char> value);

// Install the default correction ("$DEFAULT") without prompting.
StatusCode FLOOD_LOAD_TABLE(std::int32_t mode);

// The configuration record: 6 texts (name, version, x offset, y offset,
// magnification, size), then for version 3.1 the 32 raw records of the X and
// Y tables.
StatusCode FLOOD_SAVE_CONFIG();
StatusCode FLOOD_LOAD_CONFIG();

// Sets its argument to 0 (the engine's start routine for flood collections).
void FLOOD_NO_ACTION(StatusCode& status);

// CCD: collect a flood frame into image/header with table as the engine's
// flood buffer, save it as <file>._ff ("Flood Frame"; its failure does not
// stop the build) and build <file>._fl into table (FLOOD_BUILD_IMAGE).  A
// frame too weak for a table (flood_frame_counts_refusal) is refused (-1,
// the refusal as detail text) before anything is written.
StatusCode FLOOD_COLLECT_FRAME(std::int32_t mode, std::span<std::int32_t> image, HeaderOut header,
                               std::span<std::int32_t> table, float seconds, std::int32_t counts,
                               std::int32_t real_time, std::int32_t white, TextIn file,
                               std::int32_t x_offset, std::int32_t y_offset,
                               std::int32_t magnification, AddStartRoutine routine);

// Multiwire: collect the projections, write <file>._pj (end channels copied
// from their neighbours), then FLOOD_BUILD_TABLE into table for <file>._fl.
// Projections too weak for a table (flood_counts_refusal) are refused (-1,
// the refusal as detail text) before anything is written.

// A table of size pixels a side shares each projection's counts among its
// pixels: it needs kFloodCountsPerPixel counts a pixel (10 % counting
// precision) in each projection.  Empty when both hold enough, else
// "Too few flood counts for the table: <needed> needed in each projection,
// <seen> seen" (seen: the weaker projection's sum).
constexpr std::int32_t kFloodCountsPerPixel = 100;
std::string flood_counts_refusal(std::span<const std::int32_t, kFloodPairEntries> projections,
                                 std::int32_t size);

// The same for a CCD flood frame (image, size x size 4-byte counts) whose
// counts stand on baseline (the third value of NEXP): it needs
// kFloodCountsPerPixel counts a pixel above the baseline, over the frame.
// Empty when it holds enough, else "Too few flood counts for the table:
// <needed> needed in the frame above its baseline, <seen> seen".
std::string flood_frame_counts_refusal(std::span<const std::int32_t> image, std::int32_t size,
                                       std::int32_t baseline);

// The count limit a flood collection needs for its table, on a detector of
// type (1 multiwire, 2 and up CCD) with frames of size pixels a side: a
// multiwire's frame counts every event in both projections, so the need of
// each; a CCD's count stands above a baseline the limit's count does not
// quite leave out, so the need in the frame with a tenth more.  0 for no
// size.
std::int64_t flood_count_limit_needed(std::int32_t type, std::int32_t size);

StatusCode FLOOD_COLLECT_PROJECTIONS(std::int32_t mode, std::span<std::int32_t> image,
                                     HeaderOut header, std::span<std::int32_t> table,
                                     float seconds, std::int32_t counts, std::int32_t real_time,
                                     std::int32_t white, TextIn file, std::int32_t x_offset,
                                     std::int32_t y_offset, std::int32_t magnification,
                                     AddStartRoutine routine,
                                     std::span<std::int32_t, kFloodPairEntries> projections);

// CCD factors of the size x size counts of image into table, saved as the
// correction frame file; an image of 1 or 2 bytes a pixel (NPIXELB of
// header) is first widened in place (image then the 16 MB frame memory).
// Saved as the
// correction frame file ("Flood Correction", TYPE "FLOOD TABLE", then TYPE
// "FLOOD" again) with header.  "No good pixels; No image?" (-1) when no
// pixel is above 0.  Distance, offsets and magnification are not used.
void FLOOD_BUILD_IMAGE(std::int32_t mode, TextIn file, std::span<std::int32_t> image,
                       std::int32_t size, float distance, std::int32_t x_offset,
                       std::int32_t y_offset, std::int32_t magnification,
                       std::span<std::int32_t> table, HeaderOut header, StatusCode& status);

// Multiwire tables from the projections (channels must be 16384) into the
// first 32768 entries of table, the table file written, then converted to
// byte offsets.
void FLOOD_BUILD_TABLE(TextIn file, std::span<const std::int32_t> projections,
                       std::int32_t channels, std::int32_t size, double distance,
                       std::int32_t x_offset, std::int32_t y_offset, std::int32_t magnification,
                       std::span<std::int32_t> table, StatusCode& status);

// Read the projection file (default extension "._pj", calibration
// directory) into counts; failures set PendingErrorText.
StatusCode FLOOD_READ_PROJECTIONS(TextIn file, std::span<std::int32_t, kFloodPairEntries> counts);

// The distance from the sample to the multiwire detector's plane in
// channels: (distance (cm) + CMTOGRID) x PIXPERCM x 16384 / 512, with the
// multiwire's pixel scale (2.0 cm, 47.5 pixels per cm of a 512 frame).
double flood_distance_channels(float distance_cm);

}  // namespace drav
