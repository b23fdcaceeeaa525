// Saving the whole configuration file from below the configuration module.
//
// The configuration file holds every module's pair in the order of the
// configuration module's table of pairs (config/cfgfile.h), so only that
// module can write it.  The modules below it that save the configuration as
// a step of their own (SCAN before collecting) reach CFG_SAVE_FILE through
// this seam, which the configuration module binds.  Calling it before it is
// bound aborts the program with a message naming the seam.
//
// Main thread only.
#pragma once

#include "support/text.h"

namespace drav {

using ConfigSaveFile = void (*)(TextIn file, TextIn dflt, StatusCode& status);

// Bind the routine that saves the configuration file (CFG_SAVE_FILE).
void config_save_file_bind(ConfigSaveFile routine);

// Save the whole configuration into file, completed with dflt, as
// CFG_SAVE_FILE does.
void config_save_file(TextIn file, TextIn dflt, StatusCode& status);

}  // namespace drav
