// The frame corrections BACKGROUND, TRANSMISSION and LPA.
//
// BACKGROUND subtracts the air scatter (and optionally the electronic
// background) from a sample frame, normalised by exposure time and sample
// transmission; the result stays in the frame memory and may be saved.
// TRANSMISSION computes a sample's transmission from the count rates of up
// to four frame headers and shows and logs it.  LPA multiplies one frame or
// a series of frames by the Lorentz, polarisation and absorption factor of a
// node grid (corrections/lpa_terms.h).
//
// Each verb keeps its parameter block for the whole run; the blocks are
// configuration records 55 (BACKGROUND, 6 values), 54 (TRANSMISSION, 5) and
// 35 (LPA, 6), read back only with the same count.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "frames/fra_pixels.h"
#include "shell/params.h"
#include "support/text.h"

namespace drav {

// "$1" sample, "$2" air, "$3" electronic, "/TRANSMISSION", "/K", "$4" output.
using BackgroundParams = ParamTable<6>;
// "$1" background + carbon, "$2" sample + carbon, "$3" sample, "$4"
// background, "/TRANSMISSION" (Tc).
using TransmissionParams = ParamTable<5>;
// "$1" first input, "$2" frame count, "$3" first output, "/MONOCHROMATOR",
// "/AIRMU", "/NOREVERSE".
using LpaParams = ParamTable<6>;

BackgroundParams& background_params();
TransmissionParams& transmission_params();
LpaParams& lpa_params();
// The built-in blocks and the program's services again (tests).
void frame_corrections_reset();

// The question the corrections ask (MSG_PRESS_ENTER: 0 go on, 1029 quit)
// and the warning they show until the operator has seen it
// (CMD_WAIT_FOR_KEY).  Start as the program's routines; tests replace them.
struct FrameCorrectionServices {
    std::function<void(TextIn message, StatusCode& status)> press_enter;
    std::function<void(TextIn message)> warn;
};
FrameCorrectionServices& frame_correction_services();

// ---- The verbs ----------------------------------------------------------------------

// command_mode: the word of RunModeFlags.
StatusCode BACKGROUND_CMD(std::int32_t& command_mode);
StatusCode TRANSMISSION_CMD(std::int32_t& command_mode);
StatusCode LPA_CMD(std::int32_t& command_mode);

// The frame memory := K (I_s / t_s - I_a / t_a) / T ..., see the verb,
// in one combination rounded half away from zero; negative differences are
// kept (the frame memory holds signed counts, and a save keeps them in
// 4-byte pixels).  All names are completed with the frames directory;
// sample "$FRAME" (any case) is the frame in memory (1025 when it holds
// none); electronic "$NULL" none; output "$NULL" saves nothing.  A frame
// without ELAPSDA, or with ELAPSDA <= 0, ends with -1 and a detail text
// naming it before the frame memory changes (for the sample) or before
// anything is combined.  1029 when a consistency question is declined
// (nothing saved).  K 0 (or less) stands for t_s x T: the result in counts
// of the sample's exposure.  TYPE is the sample's with ", BACKCORR".
StatusCode BACKGROUND_SUBTRACT(std::int32_t command_mode, TextIn sample, TextIn air,
                               TextIn electronic, float transmission, float k, TextIn output);

// Ts from the headers of the four frames (names completed with the frames
// directory; "$FRAME" the header of the frame in memory): with Isc, Ic, Is,
// Ia the rates NCOUNTS / ELAPSDA of $2, $1, $3, $4, Ts = Isc / Ic when $3 or
// $4 is "$NULL" or Tc <= 0 (method 1), else (Isc / Tc - Is) / (Ic / Tc - Ia)
// (method 2); the six values are shown in screen window 9.  A frame without
// a usable time, or a denominator of 0, ends with -1 and a detail text
// before anything is drawn.  TRANSMISSION reports a Ts outside
// 0 < Ts <= kTransmissionMax as a warning on the status line and in the log,
// and still shows and logs the value.
constexpr float kTransmissionMax = 1.05F;
// Why a frame named for TRANSMISSION takes no part in the result (method 1
// with the sample-only or background-only frame given, or both given with
// Tc <= 0); empty when every frame named is used.  TRANSMISSION says it as
// a notice.  TRANSMISSION_COMPUTE clears the read-out panel first, so that
// a refused run leaves no earlier result there.
std::string transmission_unused(TextIn sample, TextIn background, float tc);
StatusCode TRANSMISSION_COMPUTE(TextIn carbon_background, TextIn carbon_sample, TextIn sample,
                                TextIn background, float tc, float& ts, std::int32_t& method);

// Correct count frames from input on, writing output on (each name stepped
// with FRA_NEXT_NAME; "$null" stays "$null").  mono: monochromator 2-theta
// (degrees); air_mu per cm; no_reverse: R = 1.  Input "$FRAME" with a count
// above 1 is refused (-1), and so is a frame of fewer than 32 rows.  A
// failed save of a frame that is not the last is reported and the series
// goes on; the first failure is returned.
StatusCode LPA_CORRECT_FRAMES(std::int32_t command_mode, TextIn input, std::int32_t count,
                              TextIn output, float mono, float air_mu, std::int32_t no_reverse);

// Configuration records.
StatusCode BACKGROUND_SAVE_DEFAULTS();
StatusCode BACKGROUND_LOAD_DEFAULTS();
StatusCode TRANSMISSION_SAVE_DEFAULTS();
StatusCode TRANSMISSION_LOAD_DEFAULTS();
StatusCode LPA_SAVE_DEFAULTS();
StatusCode LPA_LOAD_DEFAULTS();

// ---- Pure parts ---------------------------------------------------------------------

// The transmission of method 1 (Isc / Ic) or 2; -1 when a denominator is 0
// or the result is not finite (ts then 0).
StatusCode transmission_value(double isc, double ic, double is, double ia, double tc,
                              std::int32_t method, double& ts);

// The factors of BACKGROUND's combination: of the sample (b), the air frame
// (a) and the electronic frame (e, 0 without one), so that
// b I_s + a I_a + e I_e = K (I_s / t_s - I_e / t_e) / T - K (I_a / t_a - I_e / t_e),
// K 0 (or below) standing for t_s T: the result in counts of the sample's exposure.
// Worked in double precision from the decimal values the single-precision
// arguments print as (0.7, not 0.699999988), so that a difference that
// ends in an exact half of a count is one, and rounds without bias.
struct BackgroundFactors {
    double a = 0.0, b = 0.0, e = 0.0;
};
BackgroundFactors background_factors(float ts, float ta, float te, float transmission, float k,
                                     bool electronic);

// The largest frame count LPA takes: NUMBASE^NUMCHARS - 1 when both are
// above 0 (held to 2147483647), else 999.
std::int32_t lpa_max_count();

}  // namespace drav
