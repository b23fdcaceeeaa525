// Applying the configuration form values, and the configuration pair of the
// CONFIGURE module.
//
// CONFIGURE_APPLY turns the form values (settings/system_config.h) into
// SystemConfig and hands the settings to the other modules;
// CONFIGURE_SAVE_DEFAULTS and CONFIGURE_LOAD_DEFAULTS are the module's
// configuration pair.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "instrument/gc_services.h"
#include "settings/system_config.h"
#include "shell/cmd_support.h"
#include "shell/params.h"
#include "support/text.h"

namespace drav {

// ---- Services of other modules ---------------------------------------------------

// The routines of other subsystems that saving, applying and the colour
// settings call.  They start as the program's own routines; tests replace
// them.
struct ConfigureServices {
    std::function<void(GcVector& positions, StatusCode& status)> read_angles;  // GC_READ_ANGLES
    std::function<void(const GcVector& positions)> set_fixed_axes;           // GC_SET_FIXED_AXES
    std::function<void(float& kv, float& ma, StatusCode& status)> get_generator;  // GC_GET_GENERATOR
    std::function<StatusCode(std::int32_t idle_seconds, std::int32_t exclude)>
        standby_configure;  // STANDBY_CONFIGURE
    std::function<void(std::int32_t mode, ParamBlock& block, ParamFieldRoutine routine,
                       StatusCode& status)>
        get_params_cb;  // CMD_GET_PARAMS_CB
    std::function<void(TextIn verb, std::int32_t n, std::span<const FixedText<16>> names,
                       std::span<const FixedText<80>> values, std::span<const std::int32_t> flags)>
        record_command;  // CMD_RECORD_COMMAND
};
ConfigureServices& configure_services();
// The program's own routines again (tests).
void configure_services_reset();

// ---- Operations -------------------------------------------------------------------

// The configuration pair of the CONFIGURE module.  Saving first refreshes
// the distance (field 45), the beam centre (19, 20), the four goniometer
// angles (41-44, when they can be read) and the frame size (21) from the
// present state, then writes texts 1-45 and texts 46-54 as two records; both
// are written, the result is the first failure.  Loading reads the two
// records, or the older layouts (a first record of 43 texts; a single record
// of 35 texts), into the form values and applies them; when the records
// cannot be read the form values stay as they were and are still applied.
// The result is the read's failure, else 0: once the records were read, a
// failure of applying them (the colour table) is reported, not returned.
StatusCode CONFIGURE_SAVE_DEFAULTS();
StatusCode CONFIGURE_LOAD_DEFAULTS();

// Apply the form values to SystemConfig and the other modules: user, site
// and calibration directory (a directory that does not exist is replaced,
// with a report, by the translation of the calibration directory's logical
// name, else by the current directory), wavelengths in angstrom, generator
// settings and standby timer, filter, frame-name rules, frame size and beam
// centre, the fixed goniometer angles, the colour table and the colours.  A
// generator that does not run at the preferred settings is reported, never
// changed.  Every report goes through the message layer, so nothing waits
// on the keyboard.  Returns the status of applying the colours (or of the
// screen redraw where there is no hardware palette).
StatusCode CONFIGURE_APPLY();

// ---- Steps that CONFIGURE's forms share with applying --------------------------------

// A number in fixed point (Fw.d) of width columns, asterisks when it does
// not fit, left-justified.
std::string config_fixed_text(double value, int width, int decimals);
// An integer (Iw), asterisks when it does not fit, left-justified.
std::string config_integer_text(std::int32_t value, int width);
// True when a units text begins with "nm" (any case): wavelengths in
// nanometres.
bool configure_units_nm(TextIn units);
// The generator steps of applying: preferred and standby settings, idle time
// (number 36 rounded, times 60) and working-hours exclusion (field 37 exactly
// "N") from the form into SystemConfig; the standby timer configured; the
// generator read and, when it runs at other settings than the preferred
// ones, the warning shown (nothing is sent to the generator).
void configure_apply_generator(const ConfigureForm& form);

}  // namespace drav
