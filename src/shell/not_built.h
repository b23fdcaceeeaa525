// The handlers of the verbs whose modules are not part of this build yet.
//
// Every verb of the grammar is dispatched (shell/dispatch.h).  The verbs
// below reach these stand-ins until the module that owns the verb replaces
// its handler: each returns kCommandNotBuilt, whose text says that the
// command is not available in this build, and changes nothing.  When a
// module is built, its handler moves to the module and leaves this file.
//
// Each handler receives the command-mode word of RunModeFlags.
#pragma once

#include <cstdint>

#include "support/err.h"

namespace drav {

}  // namespace drav
