// Replacing a file by another in one step: the way files that are rewritten
// (frame files) are put in place once they are completely written.
#pragma once

#include "support/text.h"

namespace drav {

// Move the file that the completed spec from names (looked up as an existing
// entry) to the name that the completed spec to names, replacing a file of
// that name at once.  The new name keeps the case given; an existing file
// whose name differs from it only in case is removed afterwards, as a new
// file of that name would replace it.  Returns 0 or a Windows error number
// (5 when either names a device or the target is a directory, 17 across file
// systems); on failure nothing has changed.
int os_replace_file(TextIn from, TextIn to);

}  // namespace drav
