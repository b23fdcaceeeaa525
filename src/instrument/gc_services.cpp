#include "instrument/gc_services.h"

namespace drav {

void GC_SHUTTER_STATUS(std::int32_t& state, float& second) {
    state = 0;
    second = 0.0F;
}

void GC_CLOSE(StatusCode& status) { status = kNotAvailableYet; }

void GC_ERROR_TEXT(StatusCode /*status*/, TextOut text) { text_blank(text); }

}  // namespace drav
