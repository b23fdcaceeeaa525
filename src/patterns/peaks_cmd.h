// PEAKS: peak work on the curve in memory.  The option menu and its
// dispatcher, /CLEAR, /SAVE, /AUTO and /REFINE with their forms, and the fit
// run (region search, then the fit, then the report window).  The other
// options belong to their own modules (/LOAD, /SIMULATE, /PROFILE, /ZOOM,
// /VIEW, /MANUAL, /BASELINE, /POSTER).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "patterns/peak_output.h"
#include "shell/params.h"
#include "support/err.h"
#include "support/text.h"

namespace drav {

// The forms: /CLEAR (record 52), /SAVE (record 51) and /AUTO (record 50;
// /REFINE asks its last six entries).
using PeaksClearParams = ParamTable<6>;
using PeaksSaveParams = ParamTable<2>;
using PeaksAutoParams = ParamTable<11>;
PeaksClearParams& peaks_clear_params();
PeaksSaveParams& peaks_save_params();
PeaksAutoParams& peaks_auto_params();
// The forms' initial values and the menu's default option.
void peaks_cmd_reset();

// The two steps of the fit run that do the work; tests replace them.  By
// default PEAKS_FIND_REGIONS and PEAKS_FIT_REGIONS.
struct PeaksFitSteps {
    std::function<StatusCode(std::int32_t command_mode, float fwhm, float significance,
                             PeaksOutputText& text, std::int32_t verbose, float begin, float end)>
        find_regions;
    std::function<StatusCode(TextIn file, float fwhm, float significance, std::int32_t verbose,
                             std::int32_t graph, PeaksOutputText& text, float split,
                             std::int32_t wavelengths, float ratio, std::int32_t refine)>
        fit_regions;
};
PeaksFitSteps& peaks_fit_steps();
void peaks_fit_steps_reset();

// The verb: the option of the last qualifier present runs once; without
// one the option menu "PEAKS" comes until Exit.
StatusCode PEAKS_MENU(std::int32_t& mode);

StatusCode PEAKS_CLEAR(std::int32_t command_mode);
StatusCode PEAKS_SAVE(std::int32_t command_mode);
// /AUTO (refine 0) or /REFINE (refine 1).
StatusCode PEAKS_AUTO(std::int32_t command_mode, std::int32_t refine);

// The fit run: status line, output text emptied, fitted profiles cleared,
// the region search (not when refining), the fit, and in menu mode the
// report in the text window "PEAKS output".
StatusCode PEAKS_RUN_FIT(std::int32_t command_mode, std::int32_t unused, TextIn file,
                         float peak_significance, float background_significance, float fwhm,
                         std::int32_t verbose, std::int32_t graph, PeaksOutputText& text,
                         float split, std::int32_t wavelengths, float ratio, std::int32_t refine,
                         float begin, float end);

// The current calibration file, initial FWHM, number of wavelengths, alpha-2
// split and ratio of the /AUTO form.  Returns 0.
StatusCode PEAKS_PROFILE_FILE(TextOut file, float& fwhm, std::int32_t& wavelengths, float& split,
                              float& ratio);

StatusCode PEAKS_CLEAR_SAVE_DEFAULTS();
StatusCode PEAKS_CLEAR_LOAD_DEFAULTS();
StatusCode PEAKS_SAVE_SAVE_DEFAULTS();
StatusCode PEAKS_SAVE_LOAD_DEFAULTS();
StatusCode PEAKS_AUTO_SAVE_DEFAULTS();
StatusCode PEAKS_AUTO_LOAD_DEFAULTS();

}  // namespace drav
