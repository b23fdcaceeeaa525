// The project name built from the crystal name and number, and the project
// lines of the status panel.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "settings/project_info.h"
#include "support/text.h"

namespace drav {

// Build the project name from the crystal name and number (leading blanks
// removed; a number beginning with "-" left out) and check it: every
// character, in upper case, A-Z, 0-9 or "_", and the combined length at most
// limit = 32 - RUNCHARS.  Valid (an empty name too): the project name
// becomes it, status 0, and at debug level 4 or more a console line
// "CRYST_PROJNAME: " with the previous and the new name, the caller's
// status, the length and the limit.  Otherwise status -2 and the name stays.
void CRYST_PROJNAME(TextIn crystal_name, TextIn crystal_number, std::int32_t& length,
                    std::int32_t& limit, StatusCode& status);

// Draw the three project lines of the status panel in screen area 9:
// "Project ", "WorkDev " and "WorkDir " with the project name and the device
// and directory of the working directory, each value fitted into 11
// characters and right-justified ("  (Default)" when empty).  Nothing is
// drawn when the area cannot be selected.  flag is not used.
void CRYST_SHOW_PROJECT(std::int32_t flag);
// The three lines CRYST_SHOW_PROJECT draws, 19 characters each.
std::array<std::string, 3> project_panel_lines();

}  // namespace drav
