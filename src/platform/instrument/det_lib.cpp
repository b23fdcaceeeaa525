#include "platform/instrument/det_lib.h"

namespace drav {

namespace {

StatusCode own(int code) { return kFacSimDetector * 65536 + code; }

StatusCode pdc_check() {
    const SimInstrument& s = sim_instrument();
    if (!s.detector_open) return own(kDetNotOpen);
    if (s.detector_type != kDetectorMultiwire) return own(kDetNoPdc);
    return 0;
}

}  // namespace

StatusCode det_open() {
    SimInstrument& s = sim_instrument();
    if (s.detector_open_fails) return own(kDetNoAnswer);
    s.detector_open = true;
    return 0;
}

void det_callbacks(DetMessageRoutine routine) { sim_instrument().message = routine; }

std::int32_t det_get_detector_type() { return sim_instrument().detector_type; }

StatusCode det_pdc_status(std::array<std::int32_t, 5>& values) {
    const StatusCode status = pdc_check();
    if (status == 0) values = sim_instrument().pdc;
    return status;
}

StatusCode det_pdc_reset() {
    const StatusCode status = pdc_check();
    if (status == 0) ++sim_instrument().pdc_resets;
    return status;
}

void det_get_error_text(StatusCode status, char* buffer, std::int32_t length) {
    if (status == own(kDetNoAnswer)) {
        sim_write_text("Detector does not answer", buffer, length);
    } else if (status == own(kDetNotOpen)) {
        sim_write_text("Detector library is not open", buffer, length);
    } else if (status == own(kDetNoPdc)) {
        sim_write_text("This detector has no PDC", buffer, length);
    }
}

}  // namespace drav
