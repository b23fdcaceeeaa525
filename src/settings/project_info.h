// The current project: its description and its name.
//
// One process-wide ProjectInfo describes the project in force.  The project
// form fills it, configuration record 60 carries its texts, new frame
// headers copy the sample description from it and the raster mode takes the
// working directory for its result file.  The project name is a separate
// process-wide text of 80 characters, "ylid000" at start-up; the project
// name routines (config/project_name.h) set it only when the name they build
// is valid.
// Main thread only.
#pragma once

#include <cstdint>

#include "support/text.h"

namespace drav {

struct ProjectInfo {
    FixedText<80> crystal_name;       // first part of the project name
    FixedText<80> crystal_number;     // second part; one beginning with "-" is left out of the name
    FixedText<80> title;
    FixedText<80> working_directory;  // ends in "\"; the process's current and frames directory
    FixedText<80> data_directory;     // always equal to the working directory
    std::int32_t backup_flag = 0;     // the form's /BACKUP box, 0 or 1
    FixedText<80> chemical_formula;   // this and the following: copied into new frame headers
    FixedText<80> morphology;
    FixedText<80> colour;
    FixedText<80> maximum_dimension;
    FixedText<80> intermediate_dimension;
    FixedText<80> minimum_dimension;
    FixedText<80> measured_density;
    FixedText<80> density_method;
};

// The process-wide record (all texts blank at start-up).
ProjectInfo& project_info();

// The project name, blank-padded to the caller's field.
void CRYST_GET_PROJNAME(TextOut name);
// Set the project name without any check (first 80 characters).
void CRYST_SET_PROJNAME(TextIn name);

// Back to the start-up state: blank record, project name "ylid000" (tests).
void project_info_reset();

}  // namespace drav
