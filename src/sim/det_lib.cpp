/*
 * Answers detector calls from one shared simulated instrument, which is brought up to the present
 * when a call comes in. Calls that need the detector then stop if it is not open or has dropped
 * out, check their sizes, and only afterwards touch the image, the flood tables or the PDC values.
 * Timed, flood-field and rate-meter runs go through one start routine; det_get_status follows the
 * run to its end, and the read calls fetch the image or the projections. A timed collection needs
 * an image of its own size in place beforehand.
 */
#include "sim/det_lib.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/sim_detector.h"

namespace drav {

namespace {

// Entries hold the bare code; own() adds the facility. A code returned here but absent from the
// table gets only the numbered fallback text.
constexpr SimStatusText kTexts[] = {
    {kDetNoAnswer, "Detector does not answer"},
    {kDetNotOpen, "Detector library is not open"},
    {kDetNoPdc, "This detector has no PDC"},
    {kDetPdcManual, "Can't set up PDC. It's set to MANUAL."},
    {kDetTimeout, "Detector timed out"},
    {kDetReadFailed, "Detector image read-out failed"},
    {kDetBadSize, "Bad frame size or buffer"},
    {kDetFloodRefused, "This detector takes no flood table"},
    {kDetRateBreak, "Rate meter interrupted twice"},
    {kDetBadPdc, "Bad PDC setting"},
};

// The facility fills the high 16 bits and the code the low 16: facility 1150 with code 10 gives
// 75366410.
StatusCode own(int code) { return kFacSimDetector * 65536 + code; }

SimInstrument& world() {
    sim_update();
    return sim_instrument();
}

// Status of a call that needs the detector.
StatusCode hardware(const SimInstrument& s) {
    // Not open is tested first, so a closed library says so even while the dropped flag is set.
    if (!s.detector_open) return own(kDetNotOpen);
    if (s.detector_dropped) return own(kDetNoAnswer);
    return 0;
}

// This also updates the world, so the PDC calls can go on with sim_instrument() and act on the
// same moment that was checked.
StatusCode pdc_check() {
    const SimInstrument& s = world();
    if (const StatusCode status = hardware(s); status != 0) return status;
    if (s.detector_type != kDetectorMultiwire) return own(kDetNoPdc);
    return 0;
}

// A PDC change: refused while the PDC is set to manual.
StatusCode pdc_change() {
    if (const StatusCode status = pdc_check(); status != 0) return status;
    if (sim_instrument().pdc[4] == 0) return own(kDetPdcManual);
    return 0;
}

// Must be tested before pixels() is used: the product is unsigned, so a size of -1 would wrap
// round to 1 pixel and pass a buffer check.
bool size_good(std::int32_t size) { return size >= 1 && size <= kSimFrameMax; }

std::size_t pixels(std::int32_t size) { return static_cast<std::size_t>(size) * size; }

std::size_t table_entries() { return 2 * static_cast<std::size_t>(kSimChannels); }

// The world up to date, when the detector answers.
StatusCode answering(SimInstrument*& out) {
    SimInstrument& s = world();
    out = &s;
    return hardware(s);
}

// A timed collection adds to the image in place and is refused when that has another size. A flood
// field instead replaces an image of another size with zeros, and on one of the same size it keeps
// the earlier counts. A rate-meter reading is started whatever the image size.
StatusCode start(SimCollectionKind kind, std::int32_t count_limit, float seconds,
                 std::int32_t size) {
    SimInstrument* s = nullptr;
    if (const StatusCode status = answering(s); status != 0) return status;
    if (!size_good(size) || !std::isfinite(seconds)) return own(kDetBadSize);
    if (kind == SimCollectionKind::kCollect && s->image_size != size) return own(kDetBadSize);
    if (kind == SimCollectionKind::kFlood && s->image_size != size) {
        s->image.assign(pixels(size), 0);
        s->image_size = size;
    }
    sim_detector_start(*s, kind, count_limit, seconds, size);
    return 0;
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647.
std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// A failed open leaves both flags as they were; a successful one also clears a drop-out.
StatusCode det_open() {
    SimInstrument& s = world();
    if (s.detector_open_fails) return own(kDetNoAnswer);
    s.detector_open = true;
    s.detector_dropped = false;
    return 0;
}

void det_callbacks(DetMessageRoutine routine) { world().message = routine; }

std::int32_t det_get_detector_type() { return world().detector_type; }

StatusCode det_update_floodfieldtables(std::span<const std::int32_t> table) {
    SimInstrument* s = nullptr;
    if (const StatusCode status = answering(s); status != 0) return status;
    if (s->detector_type != kDetectorMultiwire) return own(kDetFloodRefused);
    // A longer table is accepted, but just the first X and Y entries are copied.
    if (table.size() < table_entries()) return own(kDetBadSize);
    s->tables.assign(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(table_entries()));
    return 0;
}

StatusCode det_update_frameimagebuffer(std::span<const std::int32_t> image, std::int32_t size) {
    SimInstrument* s = nullptr;
    if (const StatusCode status = answering(s); status != 0) return status;
    if (!size_good(size) || image.size() < pixels(size)) return own(kDetBadSize);
    s->image.assign(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(pixels(size)));
    // Image and size change together; the start and read calls compare against this size.
    s->image_size = size;
    return 0;
}

StatusCode det_start_collect(std::int32_t count_limit, float seconds, std::int32_t size,
                             std::int32_t /*scan_flag*/) {
    return start(SimCollectionKind::kCollect, count_limit, seconds, size);
}

StatusCode det_get_status(std::int32_t& overflow, std::int32_t& counts, std::int32_t& on_time,
                          std::int32_t& flags, float& elapsed) {
    SimInstrument& s = world();
    SimCollection& c = s.collection;
    // Before any collection the answer is 0 with zeroed outputs, even when the detector is not
    // open, because this test precedes the hardware check.
    if (c.kind == SimCollectionKind::kNone) {
        overflow = counts = on_time = flags = 0;
        elapsed = 0.0F;
        return 0;
    }
    if (const StatusCode status = hardware(s); status != 0) return status;
    // det_request_abort merely leaves a mark; the run is stopped here, at the next status call.
    if (c.running && c.abort_requested) {
        c.running = false;
        c.waited = 0.0;
    }
    // A finished run is caught up before its counts are taken below.
    if (!c.running) sim_detector_catch_up(s);

    const std::int64_t total = c.running ? std::llround(c.expected * s.scene.kept) : c.counts;
    double late = 0.0;  // share of the events within the read-out latency of another
    // Chance that another event falls within the latency, from the mean rate. If rate times
    // latency is 0.1, late is 0.095, and of 10000 counts 9048 are on time. The elapsed test avoids
    // dividing by zero.
    if (!c.ccd && c.elapsed > 0.0)
        late = 1.0 - std::exp(-c.expected / c.elapsed * kSimReadoutLatency);
    overflow = c.overflow;
    counts = clamp32(total);
    on_time = clamp32(total - std::llround(static_cast<double>(total) * late));
    // Overwrites both counts with -1 for unknown; overflow and elapsed stay valid.
    if (s.counts_unknown || (c.ccd && c.kind != SimCollectionKind::kRatemeter)) counts = on_time = -1;
    flags = !c.running && s.series_end ? 2 : 0;
    elapsed = static_cast<float>(c.elapsed);
    if (c.running) return 1;
    // With the timeout fault a finished run still answers 1 until the waiting time is used up,
    // then gives the timeout status. An aborted run skips this and ends with 0.
    if (s.detector_timeout && !c.abort_requested) {
        // The end never comes; the library gives up a few seconds later.
        return c.waited < kSimTimeoutSeconds ? 1 : own(kDetTimeout);
    }
    return 0;
}

StatusCode det_request_abort() {
    SimInstrument* s = nullptr;
    if (const StatusCode status = answering(s); status != 0) return status;
    s->collection.abort_requested = true;
    return 0;
}

StatusCode det_read_frameimagebuffer(std::span<std::int32_t> image, std::int32_t size) {
    SimInstrument* s = nullptr;
    if (const StatusCode status = answering(s); status != 0) return status;
    // The size must equal that of the library's image, not just fit the buffer, since the whole
    // image is copied below.
    if (!size_good(size) || image.size() < pixels(size) || s->image_size != size)
        return own(kDetBadSize);
    if (s->detector_read_fails) return own(kDetReadFailed);
    // A rate-meter reading leaves the image alone, so there is nothing to catch up.
    if (s->collection.kind != SimCollectionKind::kRatemeter) sim_detector_catch_up(*s);
    std::copy(s->image.begin(), s->image.end(), image.begin());
    return 0;
}

// The size is kept, so a collection of the same size can follow without a new image.
StatusCode det_clear_frameimagebuffer() {
    SimInstrument* s = nullptr;
    if (const StatusCode status = answering(s); status != 0) return status;
    std::fill(s->image.begin(), s->image.end(), 0);
    return 0;
}

StatusCode det_start_floodfield(std::int32_t count_limit, float seconds, std::int32_t size) {
    return start(SimCollectionKind::kFlood, count_limit, seconds, size);
}

StatusCode det_read_floodfieldtables(std::span<std::int32_t> table) {
    SimInstrument* s = nullptr;
    if (const StatusCode status = answering(s); status != 0) return status;
    // Decided before the table's size is looked at, so a CCD caller may pass a span of any length.
    if (s->detector_type != kDetectorMultiwire) return 0;
    if (table.size() < table_entries()) return own(kDetBadSize);
    if (s->collection.kind == SimCollectionKind::kFlood) sim_detector_catch_up(*s);
    // Entries beyond the stored projections become 0, so the required part of the table is filled
    // even before a flood field was taken.
    for (std::size_t i = 0; i < table_entries(); ++i)
        table[i] = i < s->projections.size() ? clamp32(s->projections[i]) : 0;
    return 0;
}

StatusCode det_start_ratemeter(std::int32_t count_limit, float seconds, std::int32_t size,
                               std::int32_t /*scan_flag*/) {
    return start(SimCollectionKind::kRatemeter, count_limit, seconds, size);
}

StatusCode det_pdc_status(std::array<std::int32_t, 5>& values) {
    const StatusCode status = pdc_check();
    if (status == 0) values = sim_instrument().pdc;
    return status;
}

StatusCode det_pdc_setup(std::int32_t x_source, std::int32_t y_source, std::int32_t bias) {
    if (const StatusCode status = pdc_change(); status != 0) return status;
    // All three values are checked before one is stored, so a bad value changes nothing. From 0,
    // 2, 0 the call (-1, 3, 1) gives 0, 3, 1.
    if (x_source < -1 || x_source > 3 || y_source < -1 || y_source > 3 || bias < -1)
        return own(kDetBadPdc);
    std::array<std::int32_t, 5>& pdc = sim_instrument().pdc;
    if (x_source != -1) pdc[0] = x_source;
    if (y_source != -1) pdc[1] = y_source;
    if (bias != -1) pdc[2] = bias;
    return 0;
}

StatusCode det_pdc_reset() {
    if (const StatusCode status = pdc_change(); status != 0) return status;
    SimInstrument& s = sim_instrument();
    // High voltage and remote control, entries 3 and 4, are left as they are.
    s.pdc[0] = 0;
    s.pdc[1] = 2;
    s.pdc[2] = 0;
    ++s.pdc_resets;
    return 0;
}

void det_get_error_text(StatusCode status, char* buffer, std::int32_t length) {
    sim_status_text("DETECTOR", kFacSimDetector, kTexts, status, buffer, length);
}

}  // namespace drav
