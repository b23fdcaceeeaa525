#include "instrument/instrument_texts.h"

#include "platform/instrument/det_lib.h"
#include "platform/instrument/sim_instrument.h"
#include "platform/instrument/tc_lib.h"

namespace drav {

void DET_ERROR_TEXT(StatusCode status, TextOut text) {
    if (status == 0) return;
    text_blank(text);
    det_get_error_text(status, text.data(), static_cast<std::int32_t>(text.size()));
    sim_text_end(text);
}

void RAD_ERROR_TEXT(StatusCode status, TextOut text) {
    if (status != 0) text_blank(text);
}

void TEMP_ERROR_TEXT(StatusCode status, TextOut text) {
    if (status == 0) return;
    text_blank(text);
    tc_get_error_text(status, text.data(), static_cast<std::int32_t>(text.size()));
    sim_text_end(text);
}

}  // namespace drav
