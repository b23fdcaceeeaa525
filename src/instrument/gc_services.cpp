#include "instrument/gc_services.h"

#include "config/system_config.h"

namespace drav {

void GC_SHUTTER_STATUS(std::int32_t& state, float& second) {
    state = 0;
    second = 0.0F;
}

void GC_CLOSE(StatusCode& status) { status = kNotAvailableYet; }

void GC_ERROR_TEXT(StatusCode /*status*/, TextOut text) { text_blank(text); }

void GC_READ_ANGLES(GcVector& positions, StatusCode& status) {
    positions.fill(0.0F);
    status = kNotAvailableYet;
}

void GC_GET_GENERATOR(float& kv, float& ma, StatusCode& status) {
    kv = system_config().current_kv;
    ma = system_config().current_ma;
    status = kNotAvailableYet;
}

void GC_SET_FIXED_AXES(const GcVector& /*positions*/) {}

}  // namespace drav
