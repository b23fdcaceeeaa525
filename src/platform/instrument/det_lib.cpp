/*
 * Answers detector calls from the shared simulated state. Calls go through world(), which runs
 * sim_update() first; the PDC calls share one chain of checks, from open to answering to detector
 * type, and the first that fails gives the status.
 */
#include "platform/instrument/det_lib.h"

namespace drav {

namespace {

constexpr SimStatusText kTexts[] = {
    {kDetNoAnswer, "Detector does not answer"},
    {kDetNotOpen, "Detector library is not open"},
    {kDetNoPdc, "This detector has no PDC"},
    {kDetPdcManual, "Can't set up PDC.  It's set to MANUAL."},
    {kDetTimeout, "Detector timed out"},
    {kDetReadFailed, "Detector image read-out failed"},
    {kDetBadSize, "Bad frame size or buffer"},
    {kDetFloodRefused, "This detector takes no flood table"},
    {kDetRateBreak, "Rate meter interrupted twice"},
};

// Facility in the high part, code in the low 16 bits: 1150 * 65536 + 2 = 75366402 for "not open".
StatusCode own(int code) { return kFacSimDetector * 65536 + code; }

SimInstrument& world() {
    sim_update();
    return sim_instrument();
}

// Status of a call that needs the detector.
StatusCode hardware(const SimInstrument& s) {
    if (!s.detector_open) return own(kDetNotOpen);
    if (s.detector_dropped) return own(kDetNoAnswer);
    return 0;
}

StatusCode pdc_check() {
    const SimInstrument& s = world();
    if (const StatusCode status = hardware(s); status != 0) return status;
    if (s.detector_type != kDetectorMultiwire) return own(kDetNoPdc);
    return 0;
}

}  // namespace

StatusCode det_open() {
    SimInstrument& s = world();
    // A failed open leaves the open and dropped flags as they were.
    if (s.detector_open_fails) return own(kDetNoAnswer);
    s.detector_open = true;
    s.detector_dropped = false;
    return 0;
}

void det_callbacks(DetMessageRoutine routine) { world().message = routine; }

std::int32_t det_get_detector_type() { return world().detector_type; }

StatusCode det_pdc_status(std::array<std::int32_t, 5>& values) {
    const StatusCode status = pdc_check();
    // The caller's values change only on success. The state is read directly, since pdc_check()
    // has just updated it.
    if (status == 0) values = sim_instrument().pdc;
    return status;
}

StatusCode det_pdc_reset() {
    const StatusCode status = pdc_check();
    if (status == 0) ++sim_instrument().pdc_resets;
    return status;
}

void det_get_error_text(StatusCode status, char* buffer, std::int32_t length) {
    sim_status_text("DETECTOR", kFacSimDetector, kTexts, status, buffer, length);
}

}  // namespace drav
