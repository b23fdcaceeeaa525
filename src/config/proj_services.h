// Services of the project database used outside the configuration.
#pragma once

#include <cstdint>

#include "support/text.h"

namespace drav {

// The text of a status of facility 1153 (PROJ_LIB); a blank text for any
// other facility; status 0 leaves the text untouched.  Placeholder until the
// project database is built: leaves the text blank, so the error-text chain
// goes on.
void PROJ_ERROR_TEXT(StatusCode status, TextOut text);

// ---- Used by start-up; placeholders until the project database and the
// PROJECT command are built (each changes nothing and fails with
// kNotAvailableYet, so start-up falls back to the configuration files). ----

// Look a project up by name (lookup not 0) or let the operator choose one
// (lookup 0); allow_current -1 lets the current project be chosen.  spec
// receives the project's configuration file (256 characters), is_current -1
// when it is the current project.
StatusCode PROJECT_SELECT(std::int32_t lookup, std::int32_t allow_current, TextOut name,
                          TextOut spec, std::int32_t& is_current);
// The current project's configuration file spec (256 characters).
void PROJ_GET_CURRENT(TextOut spec, StatusCode& status);
// Make the project current and read its configuration; name is not used.
StatusCode PROJ_SWITCH(TextIn name, TextIn spec);
// The PROJECT /NEW form; mode + 256 is its start-up variant.
StatusCode PROJECT_NEW(std::int32_t mode);
// Remove database entries whose directory or configuration file has gone.
StatusCode PROJ_PURGE_ORPHANS();

}  // namespace drav
