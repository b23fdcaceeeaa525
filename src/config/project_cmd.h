// The PROJECT command: the option menu, the project selection and the
// options that pick or manage an existing project (/SWITCH, /LOAD, /BACKUP,
// /REMOVE, /DELETE, /MAKEDEF).  /NEW, /COPY and /EDIT are the project form
// (config/project_form.h).  Failures of the selection are statuses of the
// project facility (1153) with their detail in PendingErrorText.
// Main thread only.
#pragma once

#include <cstdint>

#include "support/err.h"
#include "support/text.h"

namespace drav {

// The verb's handler: the last option qualifier in table order runs once;
// without one the option menu "PROJECT" is shown until Exit.
StatusCode PROJECT_MENU(std::int32_t& mode);

// Pick a project: lookup 0 lets the operator choose in the "Select Project"
// list, any other value looks name up (blank: the current project).
// allow_current -1 lets the current project be chosen, 0 refuses it (code
// 11).  name (128) receives the chosen project's name, spec (256) its
// configuration file; is_current -1 when it is the current project.
// Codes: 1 no database name, 2 the database not readable, 5 no such
// project, 9 a name twice, 10 a spec twice, 12 no projects, 13 only one,
// 14 the directory missing, 15 the configuration file missing, 16 the
// directory's drive missing; 1029 the list cancelled.
StatusCode PROJECT_SELECT(std::int32_t lookup, std::int32_t allow_current, TextOut name,
                          TextOut spec, std::int32_t& is_current);

// The options; mode 0 menu mode, 1 command mode, where the options that pick
// a project take its name from "$1" (blank: the current project), except
// /SWITCH, which without a name ends with -1 and a text naming it.
StatusCode PROJECT_SWITCH(std::int32_t mode);
StatusCode PROJECT_LOAD(std::int32_t mode);
StatusCode PROJECT_BACKUP(std::int32_t mode);
StatusCode PROJECT_REMOVE(std::int32_t mode);
StatusCode PROJECT_DELETE(std::int32_t mode);
StatusCode PROJECT_MAKEDEF(std::int32_t mode);

// The /BACKUP values as at program start (tests).
void project_cmd_reset();

}  // namespace drav
