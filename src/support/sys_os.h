// The operating-system letter of the file-spec routines.
#pragma once

#include "support/text.h"

namespace drav {

// letter := "N", the code of the system the program runs on (the rest of the
// field blank).  Stand-in until the file-spec routines are built.
void SYS_OS_TYPE(TextOut letter);

}  // namespace drav
