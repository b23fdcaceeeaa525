// The X-ray wavelengths of the target materials: the wavelength file
// WAVELENG.THS and the built-in table.
//
// WAVELENG.THS is a formatted text file.  Line 1: columns 26-27 hold the
// unit of the file, "nm" (any case) for nanometres, anything else for
// angstrom.  Line 2 is ignored.  Lines 3 to 12 (at most ten are read): the
// target name in columns 2-13, of which only the first two characters count
// (any case), then the mean, alpha-1, alpha-2 and beta wavelengths as texts
// in columns 14-25, 26-37, 38-49 and 50-61.  Column 1 is ignored.
//
// Main thread only.
#pragma once

#include <array>
#include <string>

#include "support/text.h"

namespace drav {

// The four wavelengths of a target, mean, alpha-1, alpha-2, beta: as texts
// and as numbers.
struct TargetWavelengths {
    std::array<std::string, 4> texts;
    std::array<float, 4> values{};
};

// Look the target up in the wavelength file named by spec.  True on a line
// whose target matches and whose four wavelengths read as numbers: texts as
// in the file (without blanks around them), values in angstrom (the file's
// values times 10 for a file in nanometres).  False when the file cannot be
// opened or read, no line of the first ten matches, or the matching line
// holds a wavelength that is no number.  refused (when given) receives what
// is wrong with a matching line that is of no use, with its line ("line 5:
// the alpha-2 wavelength \"1.5x\" is not a number"), else is cleared.
bool wavelength_file_find(TextIn spec, TextIn target, TargetWavelengths& found,
                          std::string* refused = nullptr);

// Look the target up in the built-in table (CU, MO, AG, FE, CR, CO, matched
// on the first two characters in any case): texts as the table writes them,
// values in angstrom.  False for a target without a row.
bool wavelength_builtin_find(TextIn target, TargetWavelengths& found);

}  // namespace drav
