/*
 * Answers controller calls by reading and writing the shared simulated state. Calls that need an
 * open controller pass through require_open(), which fills in the caller's status; the others work
 * whether it is open or closed. gcopen() must therefore succeed before a reset, an update or a
 * generator call has effect.
 */
#include "platform/instrument/gc_lib.h"

#include "support/err.h"

namespace drav {

namespace {

// Facility 1101 and code 102 give 1101 * 65536 + 102 = 72155238.
StatusCode own(int code) { return kFacSimController * 65536 + code; }

// Status of a call that needs the open controller.
bool require_open(StatusCode& status) {
    // Status is written in both cases, so a caller may return at once on false and need not set 0
    // on success.
    status = sim_instrument().controller_open ? 0 : own(kGcNotOpen);
    return status == 0;
}

}  // namespace

void gcopen(StatusCode& status) {
    SimInstrument& s = sim_instrument();
    // A failed open does not close a controller that is already open.
    if (s.controller_open_fails) {
        status = own(kGcNoAnswer);
        return;
    }
    s.controller_open = true;
    status = 0;
}

void gcclose(StatusCode& status) {
    sim_instrument().controller_open = false;
    status = 0;
}

std::int32_t gc_is_open() { return sim_instrument().controller_open ? 1 : 0; }

void gcsetport(std::int32_t port, StatusCode& status) {
    sim_instrument().controller_port = port;
    status = 0;
}

void gcset_goniometer(std::int32_t code) { sim_instrument().goniometer_model = code; }

std::int32_t gcget_goniometer() { return sim_instrument().goniometer_model; }

void gcreset(StatusCode& status) {
    if (!require_open(status)) return;
    SimInstrument& s = sim_instrument();
    s.shutter = 0;
    ++s.resets;
}

void gcflush() { ++sim_instrument().flushes; }

void gcshut_status(std::int32_t& state, float& second) {
    state = sim_instrument().shutter;
    second = 0.0F;
}

void gcreada(GcVector& positions, StatusCode& status) {
    positions = sim_instrument().positions;
    // The result is dropped on purpose: the positions are already copied, and only the status
    // tells whether the controller was open.
    require_open(status);
}

void gcupdate(const GcVector& positions, const GcVector& /*second*/, StatusCode& status) {
    if (!require_open(status)) return;
    SimInstrument& s = sim_instrument();
    s.positions = positions;
    // Accepted positions settle the pending update, so gc_needupdate() gives 0 from here on; while
    // closed, neither field changes.
    s.needs_update = false;
}

void gc_needupdate(std::int32_t& flag) { flag = sim_instrument().needs_update ? -1 : 0; }

void gcset_generator(float kv, float ma, StatusCode& status) {
    if (!require_open(status)) return;
    SimInstrument& s = sim_instrument();
    s.kv = kv;
    s.ma = ma;
}

void gcget_generator(float& kv, float& ma, StatusCode& status) {
    // While closed, kv and ma keep the caller's values, so check the status before using them.
    if (!require_open(status)) return;
    kv = sim_instrument().kv;
    ma = sim_instrument().ma;
}

void gcsetaxes(std::int32_t mask, std::int32_t second) {
    SimInstrument& s = sim_instrument();
    s.axes_mask = mask;
    s.axes_second = second;
}

std::int32_t gcgetaxes() { return sim_instrument().axes_mask; }

void gcgetfulllimits(GcVector& low, GcVector& high) {
    low = sim_instrument().full_low;
    high = sim_instrument().full_high;
}

std::int32_t gcget_controller_type() { return sim_instrument().controller_type; }

std::int32_t gcget_detector_type() { return sim_instrument().controller_detector_type; }

void gcgetdistance(float& distance, float& second) {
    // Index 8 is the ninth element, after the eight axes; 12.0 by default.
    distance = sim_instrument().positions[8];
    second = 0.0F;
}

void gcget_error_text(StatusCode status, char* buffer, std::int32_t length) {
    // Compares whole status words, so a bare code 101 or a status of another facility matches
    // neither branch.
    if (status == own(kGcNoAnswer)) {
        sim_write_text("Goniometer controller does not answer", buffer, length);
    } else if (status == own(kGcNotOpen)) {
        sim_write_text("Goniometer controller is not open", buffer, length);
    }
}

}  // namespace drav
