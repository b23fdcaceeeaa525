// GONIOMETER /GENERATOR: the high-voltage generator's kV and mA, with an
// optional wait until the generator has ramped to them.
#pragma once

#include <cstdint>

#include "shell/params.h"
#include "support/err.h"

namespace drav {

// The /GENERATOR option of the GONIOMETER menu.
StatusCode GONIOMETER_GENERATOR(std::int32_t command_mode);
// The form's choices: standby then preferred kV for field 1, standby then
// preferred mA for field 2, each F6.1 left-justified.  Returns 0.
std::int32_t GONIOMETER_GENERATOR_CHOICES();

// Before a collection opens the shutter: a generator at or below its standby
// settings (the start-up's test, on the values read or on the settings in
// force while it ramps) is set to the preferred settings,
// "Generator back to operating settings: <kV> kV <mA> mA" on the status line
// and in the log, and waited for as /GENERATOR /WAIT does (a key ends the
// wait and the collection goes on; the break flag gives 1029).  Nothing
// without connection or when the preferred settings are no higher.
StatusCode GENERATOR_TO_OPERATING();

// The form's values, kept for the run (tests).
ParamTable<3>& gonio_generator_params();
void gonio_generator_reset();

}  // namespace drav
