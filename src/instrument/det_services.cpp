#include "instrument/det_services.h"

#include "platform/instrument/det_lib.h"
#include "shell/cmd_support.h"
#include "support/str.h"

namespace drav {

namespace {

void show_message(TextIn text) { CMD_SHOW_MESSAGE(text); }

// The library's text of a failed call into text; -1 when it has one.
void library_failure(StatusCode& status, TextOut text) {
    if (status == 0) return;
    det_get_error_text(status, text.data(), static_cast<std::int32_t>(text.size()));
    sim_text_end(text);
    if (STR_LEN_NONBLANK({text.data(), text.size()}) > 0) status = -1;
}

}  // namespace

StatusCode DET_CONNECT() {
    const StatusCode status = det_open();
    if (status == 0) det_callbacks(show_message);
    return status;
}

std::int32_t DET_TYPE() { return det_get_detector_type(); }

void DET_RESET_PDC(TextOut text, StatusCode& status) {
    text_blank(text);
    status = det_pdc_reset();
    library_failure(status, text);
}

void DET_READ_PDC(std::array<std::int32_t, 5>& values, TextOut text, StatusCode& status) {
    text_blank(text);
    status = det_pdc_status(values);
    library_failure(status, text);
}

}  // namespace drav
