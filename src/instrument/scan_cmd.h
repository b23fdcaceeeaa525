// SCAN: the option menu, SCAN /SINGLERUN (frames at uniform steps of the X
// or Y sample position), SCAN /MULTIRUN (one frame per run-list line), the
// run and target list editors, the forms' callbacks and their
// configuration records (11 and 13).  Every collection runs through
// SCAN_COLLECT_SERIES (instrument/scan_series.h).
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "shell/params.h"
#include "support/text.h"

namespace drav {

constexpr std::size_t kSingleRunFields = 20;
constexpr std::size_t kMultiRunFields = 11;

// The two forms' values: the defaults of the next form and what records 11
// and 13 keep.
struct ScanForms {
    ParamTable<kSingleRunFields> single;
    ParamTable<kMultiRunFields> multi;
    ScanForms();
};
ScanForms& scan_forms();
// The built-in defaults (tests).
void scan_forms_reset();

// The verb's handler: the option of the last option qualifier (in the
// menu's order) runs once; without one the menu "SCAN".
StatusCode SCAN_MENU(std::int32_t& mode);
StatusCode SCAN_SINGLERUN(std::int32_t& mode);
StatusCode SCAN_MULTIRUN(std::int32_t& mode);
// The list editors: 0, or 1029 when cancelled.  SCAN /EDITTARGETS refuses
// while target lists are being accepted (RAD_LIB code 6).
StatusCode SCAN_EDITRUNS(std::int32_t& mode);
StatusCode SCAN_EDITTARGETS(std::int32_t& mode);

// The X positions of the run-list lines first..last (by line number)
// against the travel limits: the first line outside them is reported
// ("WARNING: Probable collision ...", ENTER goes on: 0, ESC: 1029).
void SCAN_CHECK_RUNS(std::int32_t first, std::int32_t last, StatusCode& status);

// Field callbacks of the SCAN /SINGLERUN form ("@" positions, name parts
// cut to the frame-name rules and the example name rebuilt) and of the
// SCAN /MULTIRUN form (sets refresh to 0); the scan-axis choices.
void SCAN_FORM_CHANGED(TextOut field_text, TextOut values, std::span<float> numbers,
                       std::int32_t n, std::int32_t field, std::int32_t& refresh);
void SCAN_FORM_NOOP(TextOut field_text, TextOut values, std::span<float> numbers, std::int32_t n,
                    std::int32_t field, std::int32_t& refresh);
std::int32_t SCAN_AXIS_CHOICES();

// PROJECT's defaults: the job name or title of a form (80 characters).
void SCAN_SINGLERUN_SET_JOBNAME(TextIn name);
void SCAN_SINGLERUN_SET_TITLE(TextIn title);
void SCAN_MULTIRUN_SET_JOBNAME(TextIn name);
void SCAN_MULTIRUN_SET_TITLE(TextIn title);

// Record 11 (20 texts; older layouts of 18, 14 and 13 are converted) and
// record 13 (11 texts; 10 gives an RSW of "0.0").
StatusCode SCAN_SINGLERUN_SAVE_DEFAULTS();
StatusCode SCAN_SINGLERUN_LOAD_DEFAULTS();
StatusCode SCAN_MULTIRUN_SAVE_DEFAULTS();
StatusCode SCAN_MULTIRUN_LOAD_DEFAULTS();

// Options built later: kNotAvailableYet.  (SCAN_ACCEPTTARGETS is in
// instrument/rad_listener.h.)
StatusCode SCAN_VELDRONY(std::int32_t& mode);
StatusCode SCAN_MULTITARGETS(std::int32_t& mode);

}  // namespace drav
