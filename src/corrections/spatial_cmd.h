// The SPATIAL verb: its option menu, installing a spot-file correction
// (/LOAD), resetting to none (/LINEAR), unwarping frames from disk or memory
// (/UNWARP), making a new correction from a fiducial-plate frame collected
// now (/NEW) or in memory (/PROCESS), and the configuration records of the
// correction's tables and of the options' defaults.
//
// The tables in force and SpatialCorrection always belong together: a new
// correction is described only when its tables were built (and, for /NEW,
// its plate frame saved); any failure before puts back the tables, built
// flag and table size that were in force.  The spot index file and the two
// table listings are written beside their targets and renamed over them
// only when indexing and building succeeded, so a failure leaves the
// earlier files of that name.
//
// A /LOAD that fails or is abandoned changes neither the tables, the built
// flag, the table size nor SpatialCorrection; only the remembered /LOAD
// value keeps the name "$DEFAULT" resolved to.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "corrections/spa_index_file.h"
#include "frames/hdr.h"
#include "instrument/addreq_flood.h"
#include "shell/params.h"
#include "support/err.h"
#include "support/text.h"

namespace drav {

// What the module asks of the program, replaceable by tests: the key wait
// of the corrupt-table report and the console line after it; the questions
// and warnings of /NEW and /PROCESS (MSG_ASK_YES_NO, MSG_PRESS_ENTER: 0 go
// on, else the status to end with); the goniometer's 2-theta and omega
// (GC_GET_ANGLES); the collection (ADDREQ into FrameImage and FrameHeader
// with the flood correction); the drawing of an index file
// (GRAPH_PLOT_FILE, line: where reading stopped).
struct SpatialServices {
    std::function<void(TextIn text)> wait_for_key;
    std::function<void(TextIn text)> console;
    std::function<StatusCode(TextIn question)> ask;
    std::function<StatusCode(TextIn message)> press_enter;
    std::function<void(float& two_theta, float& omega)> angles;
    std::function<StatusCode(std::int32_t mode, float seconds, std::int32_t counts,
                             std::int32_t real_time, std::int32_t& white, AddStartRoutine hook)>
        collect;
    std::function<StatusCode(std::int32_t mode, TextIn file, std::int32_t& line)> plot;
    // The sample-to-detector distance (cm) the detector stands at: the
    // goniometer library's when it reports one, else the configured one.
    std::function<float()> distance;
};

SpatialServices& spatial_services();

struct SpatialParams {
    ParamTable<1> load;
    ParamTable<7> unwarp;
    ParamTable<8> make;     // /NEW
    ParamTable<3> process;  // /PROCESS
};
SpatialParams& spatial_params();
// Built-in defaults, program services and option menu (tests).
void spatial_cmd_reset();

StatusCode SPATIAL_MENU(std::int32_t& mode);
StatusCode SPATIAL_LOAD(std::int32_t mode);
// The /LOAD value becomes "$DEFAULT", then the loading steps without a form.
StatusCode SPATIAL_LOAD_TABLE(std::int32_t mode);
// Reset to no correction ("LINEAR"); in menu mode after a question (no:
// nothing changed).  Returns 0.
StatusCode SPATIAL_LINEAR(std::int32_t mode);
StatusCode SPATIAL_UNWARP(std::int32_t mode);

// Collect a fiducial-plate frame and make a new correction from it.
StatusCode SPATIAL_NEW(std::int32_t mode);
// Make a new correction from the fiducial-plate frame in memory.
StatusCode SPATIAL_PROCESS(std::int32_t mode);
// Index the spots of the plate frame (image as stored, header) into the spot
// arrays, build and install the tables, and write base._ix, base._it and
// base._if in the calibration directory.  Any failure leaves the tables,
// built flag, table size and the earlier files as they were.  The first and
// last arguments are not used.
StatusCode SPATIAL_INDEX_AND_BUILD(std::int32_t ignored, std::span<const std::byte> image,
                                   HeaderIn header, std::span<float, kSpaSpotCount> x_spots,
                                   std::span<float, kSpaSpotCount> y_spots,
                                   std::span<float, kSpaSpotCount> i_spots, TextIn flood,
                                   TextIn base, TextIn directory, float threshold,
                                   std::int32_t raw_threshold);
// The choice lists of the /NEW form (WINPRM_ADD_CHOICE); returns 0.
std::int32_t SPATIAL_NEW_CHOICES();
// The start routine /NEW hands to the collection: value := 0.
void SPATIAL_NEW_COLLECT_HOOK(StatusCode& value);

// The tables record: 9 texts, then 13 raw records of the four tables
// (little-endian float32).  Reads also 8 texts (detector "QUELTAR") and
// 3969-entry tables (cut to 56 x 56).  Version outside 2.95..6.05, entries
// other than 3136 or 3969 or texts 6 and 8 outside the 32-bit range: 1033
// (the raw run passed over when its length is known).  A value out of
// -size..2 size or not finite: the corrupt-table report, status 0, nothing
// installed.
StatusCode SPATIAL_SAVE_CONFIG();
StatusCode SPATIAL_LOAD_CONFIG();
StatusCode SPATIAL_LOAD_SAVE_DEFAULTS();
StatusCode SPATIAL_LOAD_LOAD_DEFAULTS();
// Five texts; an older record of 7 gives the beam-centre default its
// seventh text and the PARVEN default "N".
StatusCode SPATIAL_UNWARP_SAVE_DEFAULTS();
StatusCode SPATIAL_UNWARP_LOAD_DEFAULTS();
// Eight texts, exactly.
StatusCode SPATIAL_NEW_SAVE_DEFAULTS();
StatusCode SPATIAL_NEW_LOAD_DEFAULTS();
// Three texts; a record that cannot be read as three is read again as two.
StatusCode SPATIAL_PROCESS_SAVE_DEFAULTS();
StatusCode SPATIAL_PROCESS_LOAD_DEFAULTS();

// A number as the tables record writes it: 7 significant digits, fixed-point
// for magnitudes from 0.1 to below 10^7, else exponent form with one digit
// before the point, no blanks around.
std::string spatial_number_text(float v);

}  // namespace drav
