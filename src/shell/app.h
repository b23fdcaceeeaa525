// The program's console file and its title.
#pragma once

#include <string_view>

#include "support/text.h"

namespace drav {

// The program title, 20 characters.
inline constexpr std::string_view kAppTitle = "DRAV for WNT V4.1.16";

// Fill title with the program title, blank-padded (cut to a shorter field).
void APP_TITLE(TextOut title);

// Close the console file "stdout.txt" (output unit 6), deleting it when it
// is empty.  Not built yet: does nothing.
void APP_CLOSE_STDOUT();

}  // namespace drav
