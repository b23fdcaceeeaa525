// The project name built from the crystal name and number.
#include <string>

#include "config/project_name.h"
#include "frames/franame.h"
#include "support/err.h"
#include "support/str.h"

namespace drav {

void CRYST_PROJNAME(TextIn crystal_name, TextIn crystal_number, std::int32_t& length,
                    std::int32_t& limit, StatusCode& status) {
    FixedText<80> name(crystal_name);
    FixedText<80> number(crystal_number);
    STR_LEFT_JUSTIFY(name.span());
    STR_LEFT_JUSTIFY(number.span());
    // Only the first character is tested, so the left-justification must come first; otherwise "
    // -5" would pass as a number and put its minus sign into the name.
    if (number[0] == '-') number.clear();

    // Trailing blanks of the name are cut so that the number follows directly: "AB  " and "12"
    // give "AB12".
    std::string combined(name.view().substr(0, static_cast<std::size_t>(STR_LEN_NONBLANK(name.view()))));
    combined += number.view();
    length = STR_LEN_NONBLANK(combined);
    combined.resize(static_cast<std::size_t>(length));

    bool allowed = true;
    for (const char c : combined) {
        // The upper-case form serves the test only; the name is stored with its letters as typed.
        const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        allowed = allowed && ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_');
    }
    int namechars = 0;
    int runchars = 0;
    int runbase = 0;
    int numchars = 0;
    int numbase = 0;
    FRA_GET_NAME_RULES(namechars, runchars, runbase, numchars, numbase);
    // With four run characters the name may have 28. Length and limit are both set before the
    // refusal below, so a caller can still use them after status -2.
    limit = 32 - runchars;

    if (!allowed || length > limit) {
        status = -2;
        return;
    }
    FixedText<80> previous;
    CRYST_GET_PROJNAME(previous.span());
    if (DBG_LEVEL() >= 4)
        ERR_CONSOLE_LINE("CRYST_PROJNAME: " + previous.str() + " " + combined + " " +
                         std::to_string(status) + " " + std::to_string(length) + " " +
                         std::to_string(limit));
    CRYST_SET_PROJNAME(combined);
    status = 0;
}

}  // namespace drav
