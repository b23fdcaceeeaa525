// The program's console file.
#pragma once

namespace drav {

// Close the console file "stdout.txt" (output unit 6), deleting it when it
// is empty.  Not built yet: does nothing.
void APP_CLOSE_STDOUT();

}  // namespace drav
