// The remote-control link to the local instrument service.
#pragma once

#include "support/err.h"
#include "ui/vlib.h"

namespace drav {

// Open the link and have its incoming text reported to the main window.
// Called once when the main window has been created; the program runs on
// without the link when it cannot be opened.
// Not built yet: returns kNotAvailableYet.
StatusCode net_connect(WindowHandle main_window);

}  // namespace drav
