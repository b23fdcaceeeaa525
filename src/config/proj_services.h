// Services of the project database and the PROJECT command used outside
// the configuration: the database (config/proj_file.h, config/proj_lib.h)
// and the two PROJECT routines start-up calls (config/project_cmd.h,
// config/project_form.h).
#pragma once

#include <cstdint>

#include "config/proj_file.h"
#include "config/proj_lib.h"
#include "config/project_cmd.h"
#include "config/project_form.h"
#include "support/text.h"

namespace drav {

}  // namespace drav
