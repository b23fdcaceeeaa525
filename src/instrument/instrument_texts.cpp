/*
 * Turns a library status into operator text for the detector layer and the radial-integration
 * link. Both functions leave the text alone on status 0 and otherwise overwrite it. The detector
 * text comes from the detector library through the raw buffer, while the link's texts sit in a
 * table here.
 */
#include "instrument/instrument_texts.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "sim/det_lib.h"
#include "sim/sim_instrument.h"
#include "support/err.h"

namespace drav {

void DET_ERROR_TEXT(StatusCode status, TextOut text) {
    if (status == 0) return;
    text_blank(text);
    det_get_error_text(status, text.data(), static_cast<std::int32_t>(text.size()));
    sim_text_end(text);
}

void RAD_ERROR_TEXT(StatusCode status, TextOut text) {
    static constexpr std::array<std::string_view, 7> kTexts = {
        "Timeout while connecting to veldrony program",
        "Could not create pipe to veldrony program",
        "Could not create event (veldrony program)",
        "Client not responing (veldrony program)",
        "Pipe read error from veldrony program",
        "Cannot edit list while veldrony program is updating list",
        "User abort in veldrony program",
    };
    if (status == 0) return;
    int code = 0;
    int facility = 0;
    ERR_DECODE(status, 0, code, facility);
    if (facility != kFacRad) {
        text_blank(text);
        return;
    }
    // Codes count from 1 and the table from 0, so code 6 takes kTexts[5], the "Cannot edit list"
    // text.
    if (code >= 1 && code <= static_cast<int>(kTexts.size())) {
        text_set(text, kTexts[static_cast<std::size_t>(code - 1)]);
        return;
    }
    char buf[40];
    const int n = std::snprintf(buf, sizeof buf, "RAD_LIB error #%10d", static_cast<int>(status));
    text_set(text, std::string_view(buf, static_cast<std::size_t>(n)));
}

}  // namespace drav
