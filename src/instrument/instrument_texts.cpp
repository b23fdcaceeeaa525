#include "instrument/instrument_texts.h"

#include "platform/instrument/det_lib.h"
#include "platform/instrument/sim_instrument.h"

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

}  // namespace drav
