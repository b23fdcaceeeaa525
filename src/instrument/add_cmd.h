// ADD: one still exposure into the frame in memory.  The operator gives the
// exposure seconds, the count limit and the display options; ADD checks the
// set-up, prepares the header and the display, opens the shutter and enables
// the detector, runs the collection engine (instrument/add_engine.h),
// disables the detector and closes the shutter, records the command and
// shows the result.
//
// Mode word: 0 the verb in menu mode, 1 the verb in command mode, 2 the
// manual control box, 3 DETECTOR /ADD (linear flood table and bar graph).
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "shell/params.h"
#include "support/err.h"

namespace drav {

constexpr std::size_t kAddEntries = 11;
// The shown slot (entry 9) and its two sources, 0-based.
constexpr std::size_t kAddShownSlot = 8;
constexpr std::size_t kAddBarTime = 9;
constexpr std::size_t kAddSlam = 10;

struct AddSettings {
    ParamTable<kAddEntries> table;
    std::array<std::int32_t, kAddEntries> controls{};  // form control per entry
    float bar_seconds = 0.0F;                          // mode 3's bar-graph hold time
    AddSettings();
};
AddSettings& add_settings();
void add_settings_reset();

// The verb (and its other callers).  mode is set to 1 when the auto-script
// is queued.
StatusCode DETECTOR_ADD(std::int32_t& mode);
// "Warning: no flood-field correction. Continue? " (the answer's status).
// A running script is asked once: its answer, yes or no, holds for the rest
// of that run, for ADD and SCAN alike.  At the prompt every command asks.
StatusCode ask_no_flood_correction();
// The form's choice lists; returns 0.
std::int32_t ADD_CHOICES();
// Configuration record: the 11 value texts.
StatusCode ADD_SAVE_DEFAULTS();
StatusCode ADD_LOAD_DEFAULTS();

}  // namespace drav
