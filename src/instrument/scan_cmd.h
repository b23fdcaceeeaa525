// SCAN: the option menu, SCAN /SINGLERUN (frames at uniform steps of the X
// or Y sample position), SCAN /MULTIRUN (one frame per run-list line), SCAN
// /MULTITARGETS (one frame per target-list line, scan_targets.cpp), SCAN
// /VELDRONY (the scanned-sample raster, scan_veldrony.cpp), the run and
// target list editors, the forms' callbacks and their configuration records
// (11, 13, 61 and 62).  Every collection runs through SCAN_COLLECT_SERIES
// (instrument/scan_series.h).
//
// Main thread only.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "instrument/gc_services.h"
#include "instrument/gonio_drive.h"
#include "shell/params.h"
#include "support/text.h"

namespace drav {

constexpr std::size_t kSingleRunFields = 20;
constexpr std::size_t kMultiRunFields = 11;
constexpr std::size_t kMultiTargetsFields = 15;  // 1-9 asked, 10-15 the last target's
constexpr std::size_t kVeldronyFields = 16;      // 1-15 on the form, 16 stored only

// The forms' values: the defaults of the next form and what records 11, 13,
// 62 and 61 keep.
struct ScanForms {
    ParamTable<kSingleRunFields> single;
    ParamTable<kMultiRunFields> multi;
    ParamTable<kMultiTargetsFields> targets;
    ParamTable<kVeldronyFields> veldrony;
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
// Their line checks (ui/editor.h): the validator's normalised line, or its
// refusal; a refused line with fewer items than a row needs is a row still
// being typed (kEdLineIncomplete), checked again once it is complete.
void scan_run_list_check(std::int32_t line, TextIn before, TextIn edited, TextOut keep,
                         TextOut message, std::int32_t& reject);
void scan_target_list_check(std::int32_t line, TextIn before, TextIn edited, TextOut keep,
                            TextOut message, std::int32_t& reject);

// The places of the run-list lines first..last (by line number: X from the
// line, the other axes from positions) against the software limits, before
// anything moves: the first line outside them refuses the scan (status -1)
// in words naming the line, the position and the limits ("EditRuns line 3
// (run 3): X 150.000 asked; its software limits are 0.000 to 100.000:
// nothing moved").
void SCAN_CHECK_RUNS(std::int32_t first, std::int32_t last, const AxisVector& positions, StatusCode& status);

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
// The project's sample name into the three collection forms (SINGLERUN,
// MULTIRUN, MULTITARGETS); a blank name changes nothing.
void SCAN_SET_SAMPLE(TextIn sample);

// Record 11 (20 texts; older layouts of 18, 14 and 13 are converted) and
// record 13 (11 texts; 10 gives an RSW of "0.0").
StatusCode SCAN_SINGLERUN_SAVE_DEFAULTS();
StatusCode SCAN_SINGLERUN_LOAD_DEFAULTS();
StatusCode SCAN_MULTIRUN_SAVE_DEFAULTS();
StatusCode SCAN_MULTIRUN_LOAD_DEFAULTS();

// ---- SCAN /MULTITARGETS ------------------------------------------------------------

// One frame at each target-list line first..last (/STARTRUN, /ENDRUN), with
// a start and an end notice to the radial-integration program around each.
// Refused (RAD_LIB code 6) while target lists are accepted, unless the
// command line came from the listener (slam_command_from_listener, or the
// mode word's bit 256, which is removed).  Before anything moves, a target
// line whose X, Y, time or RSW cannot be read, a frame name that cannot be
// built and two targets of one name end the command (-1, pending text).
// SCAN_ACCEPTTARGETS is in instrument/rad_listener.h.
StatusCode SCAN_MULTITARGETS(std::int32_t& mode);
void SCAN_MULTITARGETS_SET_JOBNAME(TextIn name);
void SCAN_MULTITARGETS_SET_TITLE(TextIn title);
void SCAN_MULTITARGETS_SET_SAMPLE(TextIn sample);
// Record 62: the 15 texts (no older layout; a failed read keeps the values).
StatusCode SCAN_MULTITARGETS_SAVE_DEFAULTS();
StatusCode SCAN_MULTITARGETS_LOAD_DEFAULTS();

// The whole-series disk check of frame_count frames of the job: 0 when the
// free space of the frames disk is unknown or enough, else the answer to
// "Warning: insufficient disk space ..." (0 yes, 1029 no).
void SCAN_CHECK_DISK_SPACE(TextIn job_name, std::int32_t frame_count, StatusCode& status);
// Kilobytes of one frame of size x size pixels on disk.
std::int64_t scan_frame_kb(std::int32_t size);
// The question for need kilobytes against free ones (free < 0: unknown).
StatusCode scan_ask_disk_space(std::int64_t need, std::int64_t free);
// The positions of target lines first..last (positions accumulate from line
// to line) against the software limits, before anything moves: the first
// line outside them refuses the scan (status -1) in words as
// SCAN_CHECK_RUNS says them ("EditTargets line 7 (run 7): ...").
void SCAN_CHECK_TARGETS(std::int32_t first, std::int32_t last, AxisVector& positions,
                        std::int32_t scan_axis, float step, std::int32_t frame_count,
                        StatusCode& status);

// ---- SCAN /VELDRONY --------------------------------------------------------------------

StatusCode SCAN_VELDRONY(std::int32_t& mode);
// The raster (see scan_veldrony.cpp): background frame, grid, settings and
// names to the radial-integration program, one rate-meter reading per grid
// point on a serpentine path, the end notice, the second background frame,
// then target lists are accepted.  Increments are signed.  diode is not
// used (the area detector is read).
StatusCode SCAN_VELDRONY_COLLECT(std::int32_t command_mode, TextIn job_name, float x_begin,
                                 float x_end, float x_step, float y_begin, float y_end,
                                 float y_step, float seconds, TextIn background_title,
                                 float background_x, float background_y,
                                 float background_seconds, float rsw, std::int32_t diode);
// The message of a missing radial-integration program: its name and where
// it was looked for (DRAV$SYSTEM: and full_name, the completed file name).
std::string scan_veldrony_missing_text(TextIn full_name);
// Record 61: 16 texts; the older 14-text layout (first text blank) is
// converted, its RSW "0.000".
StatusCode SCAN_VELDRONY_SAVE_DEFAULTS();
StatusCode SCAN_VELDRONY_LOAD_DEFAULTS();

// ---- Steps the SCAN options share ------------------------------------------------------

namespace detail {

// The scan-axis numbers of the sample stage (the header's AXIS).
constexpr std::int32_t kScanX = 5;
constexpr std::int32_t kScanY = 6;
// The frame size against the flood table, then (menu mode; for the
// multiwire detector only unless any_detector) the PDC and bias questions.
StatusCode scan_check_detector(std::int32_t mode, bool any_detector);
// The flood-field warning: 0 to go on, else the answer's status.
StatusCode scan_check_flood();
// The whole configuration saved ("Configuration file" on failure).
StatusCode scan_save_configuration();
// Fw.d without its leading blanks; a wider field when it does not fit.
std::string scan_left_fixed(float value, int width, int decimals);

// A list line a collection names its frames from.
struct ScanNamedLine {
    std::int32_t line = 0;
    std::string run;
    std::string number;
};
// The names of the lines (list "EditRuns" or "EditTargets"): a name that
// cannot be built, or two lines of one name, set the pending error text
// and give -1.
StatusCode scan_check_frame_names(TextIn job, const std::vector<ScanNamedLine>& lines,
                                  std::string_view list);
// The first seven rows SCAN /MULTIRUN and /MULTITARGETS share (job name,
// title, sample name and number, display, real time, pre-clear).
constexpr std::size_t kScanFrameRows = 7;
std::span<const ParamRow, kScanFrameRows> scan_frame_rows();
// The built-in SCAN /MULTITARGETS and /VELDRONY forms.
void scan_targets_form_fill(ParamTable<kMultiTargetsFields>& t);
void scan_veldrony_form_fill(ParamTable<kVeldronyFields>& t);
// The limits a SCAN form offers its untyped values within (ParamBlock's
// offered limits): the form's own, narrowed for the entries that hold an
// axis position to where that axis may be driven (gonio_drive_limits) and
// for the entries that number runs of a list to the runs it holds.
template <std::size_t N>
struct ScanOffered {
    std::array<float, N> low{};
    std::array<float, N> high{};
    GcVector drive_low{};
    GcVector drive_high{};
    explicit ScanOffered(const ParamTable<N>& t);
    // Entry (0-based) holds a position of axis (0-based, as GcVector).
    void position(std::size_t entry, std::size_t axis) {
        if (!(drive_low[axis] < drive_high[axis])) return;  // no limits known
        low[entry] = drive_low[axis];
        high[entry] = drive_high[axis];
    }
    // Entry numbers one of the runs a list holds (at least 1 offered).
    void run(std::size_t entry, std::int32_t runs) { high[entry] = static_cast<float>(std::max(runs, 1)); }
    void apply(ParamBlock& b) const {
        b.offered_minima = low;
        b.offered_maxima = high;
    }
};
template <std::size_t N>
ScanOffered<N>::ScanOffered(const ParamTable<N>& t) : low(t.minima), high(t.maxima) {
    gonio_drive_limits(drive_low, drive_high);
}
// The runs the run list holds (its non-blank lines).
std::int32_t scan_count_runs();
// The refusal of a list line whose place is outside the software limits
// (outside as gonio_series_outside says it).
std::string scan_line_outside(std::string_view list, std::int32_t line, TextIn run, std::string_view outside);
// Record a collected run as "SCAN /SINGLERUN" with these items.
void scan_record_singlerun(const std::vector<std::pair<std::string_view, std::string>>& items);
// The end of a run or target list reached after `collected` frames: a normal
// end, "End of the <kind> list: <n> frame(s) collected" on the status line
// and in the log; 0.
StatusCode scan_list_ended(std::string_view kind, std::int32_t collected);
}  // namespace detail

}  // namespace drav
