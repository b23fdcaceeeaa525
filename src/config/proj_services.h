// Services of the project database and the PROJECT command used outside
// the configuration: the database (config/proj_file.h, config/proj_lib.h)
// and the two PROJECT routines start-up calls.
#pragma once

#include <cstdint>

#include "config/proj_file.h"
#include "config/proj_lib.h"
#include "support/text.h"

namespace drav {

// ---- Placeholders until the PROJECT command is built (each changes nothing
// and fails with kNotAvailableYet, so start-up falls back to the
// configuration files). ----

// Look a project up by name (lookup not 0) or let the operator choose one
// (lookup 0); allow_current -1 lets the current project be chosen.  spec
// receives the project's configuration file (256 characters), is_current -1
// when it is the current project.
StatusCode PROJECT_SELECT(std::int32_t lookup, std::int32_t allow_current, TextOut name,
                          TextOut spec, std::int32_t& is_current);
// The PROJECT /NEW form; mode + 256 is its start-up variant.
StatusCode PROJECT_NEW(std::int32_t mode);

}  // namespace drav
