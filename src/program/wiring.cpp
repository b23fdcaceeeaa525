#include "program/wiring.h"

#include "config/proj_file.h"
#include "corrections/spa_lib.h"
#include "frames/fra_status.h"
#include "frames/hdr.h"
#include "instrument/gc_services.h"
#include "instrument/instrument_texts.h"
#include "instrument/scan_pause.h"
#include "instrument/temperature_settings.h"
#include "instrument/vid_services.h"
#include "patterns/raw_trace.h"
#include "program/services.h"
#include "program/verb_table.h"
#include "shell/dispatch.h"
#include "shell/main_services.h"
#include "ui/errtext.h"
#include "ui/screen_areas.h"

namespace drav {

void program_bind() {
    // The error-text chain: its order is MSG_ERROR_TEXT's (ui/errtext.h).
    msg_bind_error_text(ErrorTextModule::kGc, GC_ERROR_TEXT);
    msg_bind_error_text(ErrorTextModule::kFra, FRA_ERROR_TEXT);
    msg_bind_error_text(ErrorTextModule::kHdr, HDR_ERROR_TEXT);
    msg_bind_error_text(ErrorTextModule::kSpa, SPA_ERROR_TEXT);
    msg_bind_error_text(ErrorTextModule::kDet, DET_ERROR_TEXT);
    msg_bind_error_text(ErrorTextModule::kRaw, RAW_ERROR_TEXT);
    msg_bind_error_text(ErrorTextModule::kProj, PROJ_ERROR_TEXT);
    msg_bind_error_text(ErrorTextModule::kRad, RAD_ERROR_TEXT);
    msg_bind_error_text(ErrorTextModule::kTemp, TEMP_ERROR_TEXT);
    msg_bind_error_text(ErrorTextModule::kVid, VID_ERROR_TEXT);

    msg_services_defaults_seam.bind(msg_services_defaults);
    main_services_defaults_seam.bind(main_services_defaults);
    screen_services_defaults_seam.bind(screen_services_defaults);

    dispatch_table_seam.bind(program_verb_table);
    dispatch_scan_accepting_seam.bind(SCAN_ACCEPTING_TARGETS);
}

}  // namespace drav
