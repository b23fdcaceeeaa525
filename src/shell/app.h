// The program's console file and title.
#pragma once

#include "support/text.h"

namespace drav {

// The program title, blank-padded to the field: window captions, message-box
// captions, file headers and logs.  Placeholder until start-up is built:
// gives "DRAV".
void APP_TITLE(TextOut title);

// The logical name under which a directory or setting such as "FRAMES:" or
// "CALIB:" is looked up: "DRAV$" and name (for "FRAMES:" DRAV$FRAMES:),
// status 0, when that name has a translation; else "TEKO$" and name, status
// 0, when that one has; else the DRAV$ form and status -1.  The result is the
// name, never its translation.
void APP_LOGICAL_NAME(TextIn name, TextOut result, StatusCode& status);

// Close the console file "stdout.txt" (output unit 6), deleting it when it
// is empty.  Not built yet: does nothing.
void APP_CLOSE_STDOUT();

}  // namespace drav
