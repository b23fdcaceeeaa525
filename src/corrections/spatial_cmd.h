// The SPATIAL verb: its option menu, installing a spot-file correction
// (/LOAD), resetting to none (/LINEAR), unwarping frames from disk or memory
// (/UNWARP), and the configuration records of the correction's tables and
// of the /LOAD and /UNWARP defaults.  /NEW and /PROCESS are not built yet
// (1998).
//
// A /LOAD that fails or is abandoned changes neither the tables, the built
// flag, the table size nor SpatialCorrection; only the remembered /LOAD
// value keeps the name "$DEFAULT" resolved to.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "shell/params.h"
#include "support/err.h"
#include "support/text.h"

namespace drav {

// The option menu SPATIAL shows (UI_OPTION_MENU): viewport, title, labels,
// help lines, count, default option (updated); returns the option chosen
// (1 Exit, 2 New, 3 Load, 4 Linear, 5 Process, 6 Unwarp), 0 or less closed.
using SpatialOptionMenu = std::function<std::int32_t(
    std::int32_t viewport, TextIn title, std::span<const FixedText<32>> labels,
    std::span<const FixedText<64>> helps, std::int32_t n, std::int32_t& default_option)>;

// What the module asks of the program, replaceable by tests: the key wait
// of the corrupt-table report and the console line after it.
struct SpatialServices {
    std::function<void(TextIn text)> wait_for_key;
    std::function<void(TextIn text)> console;
};

SpatialServices& spatial_services();
SpatialOptionMenu& spatial_option_menu();

struct SpatialParams {
    ParamTable<1> load;
    ParamTable<7> unwarp;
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

// A number as the tables record writes it: 7 significant digits, fixed-point
// for magnitudes from 0.1 to below 10^7, else exponent form with one digit
// before the point, no blanks around.
std::string spatial_number_text(float v);

}  // namespace drav
