// The program's console file and title.
#pragma once

#include "support/text.h"

namespace drav {

// The program title, blank-padded to the field: window captions, message-box
// captions, file headers and logs.  Placeholder until start-up is built:
// gives "DRAV".
void APP_TITLE(TextOut title);

// Close the console file "stdout.txt" (output unit 6), deleting it when it
// is empty.  Not built yet: does nothing.
void APP_CLOSE_STDOUT();

}  // namespace drav
