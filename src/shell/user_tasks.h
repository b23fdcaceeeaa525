// User tasks: the site's own commands from "usertask.ini".
#pragma once

#include <cstdint>
#include <span>

#include "support/text.h"

namespace drav {

// Give the menu entries of the first count tasks their labels and help
// lines from the user-task file; returns the status of choosing the system
// data logical name.  Placeholder until user tasks are built: changes
// nothing and returns kNotAvailableYet.
StatusCode USER_READ_MENU(std::int32_t count, std::span<FixedText<40>> labels,
                          std::span<FixedText<80>> helps);

}  // namespace drav
