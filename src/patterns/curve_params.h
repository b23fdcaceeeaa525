// Small helpers shared by the curve commands (INTEGRATE /WRITE, PEAKS
// /LOAD): their parameter blocks as configuration records, and the name
// tests on typed values.
#pragma once

#include <span>
#include <string_view>

#include "shell/param_record.h"
#include "settings/cfgstore.h"
#include "shell/params.h"
#include "support/str.h"
#include "support/text.h"

namespace drav::curve {

// The text without its leading and trailing blanks.
inline std::string_view trimmed(TextIn text) {
    std::string_view t = text_trim(text);
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    return t;
}

// Does the text begin with prefix, case ignored?
inline bool begins(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           STR_COMPARE_NOCASE(text, prefix, static_cast<int>(prefix.size())) == 0;
}

}  // namespace drav::curve
