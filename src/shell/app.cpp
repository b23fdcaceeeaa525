#include "shell/app.h"

#include <string>

#include "support/lnm.h"

namespace drav {

namespace {

// A name given with its colon ("DRAV$FRAMES:") is looked up without it
// first, since a shell cannot set a name holding ":".
bool has_translation(const std::string& name) {
    FixedText<256> value;
    StatusCode status = -1;
    if (!name.empty() && name.back() == ':') {
        LNM_TRANSLATE(name.substr(0, name.size() - 1), value.span(), status);
        if (status == 0) return true;
    }
    LNM_TRANSLATE(name, value.span(), status);
    return status == 0;
}

}  // namespace

void APP_CLOSE_STDOUT() {}

void APP_TITLE(TextOut title) { text_set(title, "DRAV"); }

void APP_LOGICAL_NAME(TextIn name, TextOut result, StatusCode& status) {
    const std::string own = "DRAV$" + std::string(text_trim(name));
    if (has_translation(own)) {
        text_set(result, own);
        status = 0;
        return;
    }
    const std::string teko = "TEKO$" + std::string(text_trim(name));
    if (has_translation(teko)) {
        text_set(result, teko);
        status = 0;
        return;
    }
    text_set(result, own);
    status = -1;
}

}  // namespace drav
