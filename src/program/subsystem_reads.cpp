/*
 * Joins the shell and the user interface to the trace, scan and standby routines by translating
 * between their types. The curve side reads the shared raw_trace() at each call, so a caller gets
 * the trace as it is at that moment.
 */
#include "program/subsystem_reads.h"

#include <string>

#include "instrument/gc_services.h"
#include "instrument/scan_pause.h"
#include "instrument/standby.h"
#include "patterns/curve_write.h"
#include "patterns/raw_records.h"
#include "patterns/raw_trace.h"
#include "support/fspec.h"

namespace drav {

namespace {

// The curve file's name and extension, or "temp.raw".
std::string curve_file_name(const RawTrace& trace) {
    FixedText<80> name, ext;
    FSPEC_COMPONENT(trace.source_name.view(), kFspecName, name.span());
    FSPEC_COMPONENT(trace.source_name.view(), kFspecExtension, ext.span());
    // The name alone decides: a source with an extension but no name also becomes "temp.raw".
    if (name.str().empty()) return "temp.raw";
    return name.str() + ext.str();
}

}  // namespace

SpawnCurve spawn_curve() {
    const RawTrace& trace = raw_trace();
    SpawnCurve curve;
    // Bit 0 alone counts: 3 means present, 2 does not. Without it the other members keep their
    // initial values.
    curve.present = (trace.present & 1) != 0;
    if (!curve.present) return curve;
    curve.file_name = curve_file_name(trace);
    curve.title = raw_title(trace.file_header);
    return curve;
}

StatusCode spawn_write_curve(std::int32_t command_mode, TextIn title, TextOut file, TextIn format,
                             std::int32_t append, float scale) {
    return RAW_WRITE_CURVE(command_mode, title, file, format, append, scale);
}

void remote_set_pause(RemotePause state) {
    switch (state) {
        case RemotePause::kRun: SCAN_SET_PAUSE(kPauseRun); break;
        case RemotePause::kBreak: SCAN_SET_PAUSE(kPauseBreak); break;
        case RemotePause::kPause: SCAN_SET_PAUSE(kPausePause); break;
    }
}

void command_loop_standby() {
    (void)standby_check();
    // Runs whatever standby_check returned, since that result is dropped.
    standby_acknowledge();
}

}  // namespace drav
