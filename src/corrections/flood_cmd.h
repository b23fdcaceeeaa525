// The FLOOD verb: its option menu, collecting a new flood-field correction
// (/NEW), installing one from its file (/LOAD), rebuilding one from saved
// raw data (/REPROCESS) and removing the correction (/LINEAR), and the
// configuration records of the three forms.
//
// Detector type 1 is the multiwire detector; every type from 2 up is a CCD
// detector (collected with FLOOD_COLLECT_FRAME, its offset and
// magnification fields disabled and held at 0, 0, 1).  The correction in
// force changes only when a new one is complete: /NEW and /REPROCESS build
// into the work table (corrections/flood_table.h) and install it, with its
// name, offsets, magnification and size, as their last step; a failed,
// refused or interrupted command leaves it whole.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "instrument/gc_services.h"
#include "shell/params.h"
#include "support/err.h"

namespace drav {

constexpr std::size_t kFloodNewEntries = 9;
constexpr std::size_t kFloodReprocessEntries = 5;

// What the verb asks of other subsystems beyond the flood routines'
// FloodServices; tests replace them.
struct FloodCmdServices {
    // The PDC check for the "Fe" setting (DETECTOR_CHECK_BIAS).
    std::function<StatusCode(std::int32_t mode)> check_bias;
    // The goniometer angles, 2-theta and omega first (GC_GET_ANGLES).
    std::function<void(GcVector& angles)> get_angles;
};
FloodCmdServices& flood_cmd_services();

// The forms' values (/LOAD's value is flood_load_value()) and their form
// control codes (plus 32: disabled).
struct FloodParams {
    ParamTable<kFloodNewEntries> new_form;
    ParamTable<kFloodReprocessEntries> reprocess;
    std::array<std::int32_t, kFloodNewEntries> new_styles{};
    std::array<std::int32_t, kFloodReprocessEntries> reprocess_styles{};
};
FloodParams& flood_params();
// Built-in defaults, program services, menu position (tests).
void flood_cmd_reset();

// The verb's handler: a qualifier (/NEW, /LOAD, /REPROCESS, /LINEAR) runs
// its option once, else the option menu "FLOOD".
StatusCode FLOOD_MENU(std::int32_t& mode);
StatusCode FLOOD_NEW(std::int32_t mode);
StatusCode FLOOD_LOAD(std::int32_t mode);
StatusCode FLOOD_REPROCESS(std::int32_t mode);
// Reset to no correction ("LINEAR", the identity table of the detector type
// for the configured frame size); in menu mode after a question (no:
// nothing changed).  Always 0.
StatusCode FLOOD_LINEAR(std::int32_t mode);

// The choice lists of the /NEW and /REPROCESS forms; return 0.
std::int32_t FLOOD_NEW_CHOICES();
std::int32_t FLOOD_REPROCESS_CHOICES();

// The 2-theta below which a flood exposure may see the direct beam, for the
// distance in cm: 49.999 degrees, less from 14.5 cm on.
float flood_direct_beam_limit(float distance_cm);

// Configuration records: /NEW 9 texts, /LOAD 1, /REPROCESS 5; a record of
// another count is refused and the values kept.
StatusCode FLOOD_NEW_SAVE_DEFAULTS();
StatusCode FLOOD_NEW_LOAD_DEFAULTS();
StatusCode FLOOD_LOAD_SAVE_DEFAULTS();
StatusCode FLOOD_LOAD_LOAD_DEFAULTS();
StatusCode FLOOD_REPROCESS_SAVE_DEFAULTS();
StatusCode FLOOD_REPROCESS_LOAD_DEFAULTS();

}  // namespace drav
