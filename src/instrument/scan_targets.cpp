// SCAN /MULTITARGETS: one still frame at each target of the target list,
// with the radial-integration program told before and after each frame; the
// whole-series disk check and the target position check.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "shell/param_record.h"
#include "settings/system_config.h"
#include "display/real_time.h"
#include "instrument/rad_listener.h"
#include "instrument/rad_services.h"
#include "instrument/scan_cmd.h"
#include "instrument/scan_lines.h"
#include "instrument/scan_pause.h"
#include "instrument/scan_series.h"
#include "instrument/target_list.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/slam.h"
#include "support/dirs.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/rounding.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/errtext.h"

namespace drav {

namespace {

// Numbering starts at 1 and must follow the row order of the form: seven shared rows first, then
// kOwnRows from kStartRun on. Moving a row without moving its name here makes the command read
// another field.
enum TargetField : std::size_t {
    kJob = 1, kTitle, kSample, kSampleNumber, kDisplay, kRealTime, kClear, kStartRun, kEndRun,
    kX, kY, kTime, kRun, kFrameNo, kSequence,
};
// Turns a field number into an array index, so kX, which is 10, addresses element 9.
constexpr std::size_t at(std::size_t field) { return field - 1; }
// Fields 1-9 are asked; the others are filled per target.
constexpr std::int32_t kAskedFields = 9;
// The command-mode bit a listener's command line may carry.
constexpr std::int32_t kListenerModeBit = 256;

// After the rows SCAN /MULTIRUN shares.
constexpr std::array<ParamRow, kMultiTargetsFields - detail::kScanFrameRows> kOwnRows{{
    {"/STARTRUN", "Sequence # of starting run",
     "Sequence# (e.g.,line# on EditRuns form) of 1st run to take", "1", kParamReal,
     kParamRequired, 1.0F,
     512.0F},
    {"/ENDRUN", "Sequence # of ending run",
     "Sequence# (e.g.,line# on EditRuns form) of last run to take", "512", kParamReal,
     kParamRequired, 1.0F,
     32767.0F},
    {"/X", "X", "Enter the starting X in mm", "0.0", kParamReal, 0, -99.0F, 99.0F},
    {"/Y", "Y", "Enter the starting Y in mm", "0.0", kParamReal, 0, -99.0F, 99.0F},
    {"/SCANTIME", "Seconds/frame", "Enter counting time in seconds for this frame", "1:00",
     kParamTime, 0, 0.05F, 65535.0F},
    {"/RUN", "Run #", "Enter data set # (base 10 or 36 -- see CONFIGURE form)", "0", kParamText, 0,
     0.0F, 0.0F},
    {"/FRAMENO", "Frame #", "Enter starting frame # (base 10 or 36; see CONFIGURE form)", "000",
     kParamText, 0, 0.0F, 0.0F},
    {"$3", "Interrupted Run# to resume", "Run (line) # to resume (0 if no run in progress)", "0",
     kParamReal, 0, 0.0F, 50.0F},
}};

// One table serves the setters, the defaults, the prompt and the collecting loop, so what one of
// them writes the next one sees.
ParamTable<kMultiTargetsFields>& form() { return scan_forms().targets; }

// The number is derived again from the stored text, so text and number of a field cannot drift
// apart.
void set_text(std::size_t field, TextIn text) {
    form().values[at(field)].set(text);
    form().numbers[at(field)] = param_initial_number(form().values[at(field)].view());
}

// Takes the number separately, so the value keeps its full precision while the text shows a
// rounded form.
void set_number(std::size_t field, const std::string& text, float number) {
    form().values[at(field)].set(text);
    form().numbers[at(field)] = number;
}

// One target as the collection reads it.
struct Target {
    // Counts from 1; line_fault subtracts 1 to index the list.
    std::int32_t line = 0;
    FixedText<4> run;
    // Also serves as the series' in/out frame number, so after a collection it holds the next
    // frame's number, not this one's.
    FixedText<40> number;
    float seconds = 0.0F;
};

// What is wrong with the number columns of a target line (X, Y, time, RSW)
// that cannot be read, in words ("its Y \"abc\" (columns 20-27) is not a
// number"); "" when they read.  The parser itself takes whatever it can.
std::string line_fault(std::int32_t line_number) {
    // The line is copied under the lock and examined after its release, so the mutex is not held
    // while messages are built.
    FixedText<kTargetLineLength> line;
    {
        std::lock_guard<std::mutex> lock(target_list_mutex());
        line = target_list().lines[static_cast<std::size_t>(line_number - 1)];
    }
    const TextIn l = line.view();
    const auto refused = [](std::string_view what, std::string_view text, int from, int to) {
        // Leading blanks are skipped by hand and an all-blank field is shown as empty quotes.
        const std::size_t first = text.find_first_not_of(' ');
        const std::string_view shown = first == std::string_view::npos ? std::string_view{} : text_trim(text.substr(first));
        return "its " + std::string(what) + " \"" + std::string(shown) + "\" (columns " + std::to_string(from) + "-" +
               std::to_string(to) + ") is not a number";
    };
    // Scratch only: the checks ask whether a column reads, and the value is dropped.
    float v = 0.0F;
    // A line that ends before its Y was cut: its Y would read as 0 and
    // the line be taken for a position outside the limits.
    const std::string_view held = text_trim(l);
    // A line trimmed to 15 characters has begun its X but lacks Y, so it is reported as ending at
    // column 15. From 20 characters on, the column checks below decide.
    if (held.size() >= 12 && held.size() < 20)
        return "it ends at column " + std::to_string(held.size()) + ", before its Y (columns 20-27)";
    for (const auto& [what, from, to] : {std::tuple{"X", 12, 19}, std::tuple{"Y", 20, 27}, std::tuple{"RSW", 41, 48}}) {
        const TextIn text = detail::scan_columns(l, from, to);
        // The finite test is separate because a field may convert without error and still give an
        // infinity or NaN, which no axis can be driven to.
        if (detail::scan_read_fixed(text, 3, v) != 0 || !std::isfinite(v)) return refused(what, text, from, to);
    }
    const TextIn columns = detail::scan_columns(l, 28, 39);
    const std::string_view time = text_trim(columns);
    const std::size_t first = time.find_first_not_of(' ');
    // A blank time is no fault; only text that is present has to read.
    if (first == std::string_view::npos) return {};
    const std::string_view t = time.substr(first);
    // A plain number is tried first, then the time notation; either is enough, provided the result
    // is finite.
    if ((str_real_value(t, v) || fsectime_value(v, t)) && std::isfinite(v)) return {};
    return refused("time", columns, 28, 39);
}

// Targets first..last before anything moves: each line readable, each
// frame name buildable and distinct.  The read position is left anywhere.
StatusCode check_targets_named(TextIn job, std::int32_t first, std::int32_t last) {
    std::vector<detail::ScanNamedLine> lines;
    // A missing first line is not reported here; the command searches for it again afterwards and
    // words that error itself.
    if (SCAN_FIND_TARGET_LINE(first) != 0) return 0;
    for (std::int32_t k = first; k <= last; ++k) {
        Target t;
        AxisVector ignored{};
        // Running out of lines is normal: with 3 targets and an end run of 512, the loop stops at
        // the fourth read and checks the three.
        if (SCAN_PARSE_TARGET_LINE(t.line, t.run.span(), t.number.span(), ignored, t.seconds) != 0)
            break;
        if (const std::string fault = line_fault(t.line); !fault.empty()) {
            CMD_SET_ERROR("EditTargets line " + std::to_string(t.line) + " (the target list of SCAN /EDITTARGETS): " +
                          fault);
            return -1;
        }
        lines.push_back({t.line, t.run.str(), t.number.str()});
    }
    // Names are checked together after the loop because a duplicate shows only when the lines are
    // compared with each other.
    return detail::scan_check_frame_names(job, lines, "EditTargets");
}

}  // namespace

namespace detail {
// Places the shared rows at the front and this command's own rows directly behind them, the order
// the TargetField numbers rely on.
void scan_targets_form_fill(ParamTable<kMultiTargetsFields>& t) {
    std::array<ParamRow, kMultiTargetsFields> rows{};
    const auto shared = scan_frame_rows();
    std::copy(shared.begin(), shared.end(), rows.begin());
    std::copy(kOwnRows.begin(), kOwnRows.end(), rows.begin() + kScanFrameRows);
    param_table_fill(t, rows);
}
}  // namespace detail

void SCAN_MULTITARGETS_SET_JOBNAME(TextIn name) { set_text(kJob, name); }
void SCAN_MULTITARGETS_SET_TITLE(TextIn title) { set_text(kTitle, title); }
void SCAN_MULTITARGETS_SET_SAMPLE(TextIn sample) { set_text(kSample, sample); }

StatusCode SCAN_MULTITARGETS_SAVE_DEFAULTS() { return cfg_save_param_table(form()); }
StatusCode SCAN_MULTITARGETS_LOAD_DEFAULTS() { return cfg_load_param_table(form()); }

// ---- Checks ---------------------------------------------------------------------------

std::int64_t scan_frame_kb(std::int32_t size) {
    // Widened before squaring, since a 32-bit product would overflow for sizes above 46340.
    const std::int64_t n = size;
    // Adding 1023 rounds up to whole kilobytes: size 1024 gives 1048576 + 73216 = 1121792 bytes,
    // or 1095.5, which becomes 1096.
    return (n * n + 73216 + 1023) / 1024;
}

// A negative free figure skips the question, and a need equal to the free space passes. Otherwise
// the user's answer becomes the status, and the command stops on any value but 0.
StatusCode scan_ask_disk_space(std::int64_t need, std::int64_t free) {
    if (free < 0 || need <= free) return 0;
    const std::string question = "Warning: insufficient disk space for entire frame series.\r\n (Need: " +
                                 std::to_string(need) + " Have: " + std::to_string(free) +
                                 " kbytes)  Continue? ";
    StatusCode answer = 0;
    MSG_ASK_YES_NO(question.substr(0, 132), answer);
    return answer;
}

void SCAN_CHECK_DISK_SPACE(TextIn job_name, std::int32_t frame_count, StatusCode& status) {
    FixedText<kFileNameText + 16> merged;
    FSPEC_MERGE(text_trim(job_name), system_config().frames_directory.view(), merged.span());
    FixedText<kFileNameText + 16> directory;
    FSPEC_EXTRACT(merged.view(), "A:\\B\\", directory.span());
    std::int32_t free = 0;
    FILE_DISK_FREE_KB(text_trim(directory.view()), free);
    // The 64-bit frame size makes the product 64-bit too: 512 frames of 1096 KB need 561152. A
    // count of zero or less gives no positive need and so asks nothing.
    status = scan_ask_disk_space(frame_count * scan_frame_kb(system_config().frame_size), free);
}

// Reads targets in list order from first until the list ends or a line lies past last, and stops
// at the first one outside the limits. It overwrites positions with each target and moves the
// shared read position, so the caller must set both again before collecting.
void SCAN_CHECK_TARGETS(std::int32_t first, std::int32_t last, AxisVector& positions,
                        std::int32_t /*scan_axis*/, float /*step*/, std::int32_t /*frame_count*/,
                        StatusCode& status) {
    status = 0;
    if (SCAN_FIND_TARGET_LINE(first) != 0) return;
    for (;;) {
        Target t;
        if (SCAN_PARSE_TARGET_LINE(t.line, t.run.span(), t.number.span(), positions, t.seconds) != 0 ||
            t.line > last)
            return;
        GcVector place{};
        GC_GET_ANGLES(place);
        // The present angles are read first so that places the target vector does not cover keep
        // their real values.
        std::copy_n(positions.begin(), std::min(positions.size(), place.size()), place.begin());
        // A step of 0 and a count of 1 reduce the series test to this single position.
        const std::string outside = gonio_series_outside(place, 4, 0.0F, 1);
        if (outside.empty()) continue;
        status = -1;
        CMD_SET_ERROR(detail::scan_line_outside("EditTargets", t.line, t.run.view(), outside));
        return;
    }
}

// ---- The command ----------------------------------------------------------------------

StatusCode SCAN_MULTITARGETS(std::int32_t& mode_word) {
    // The listener's command line passes the refusal and runs in the mode
    // the rest of the word gives.
    const bool from_listener = (mode_word & kListenerModeBit) != 0 || slam_command_from_listener();
    // The listener bit is removed so that the calls below get only the ordinary mode.
    const std::int32_t mode = mode_word & ~kListenerModeBit;
    if (SCAN_ACCEPTING_TARGETS() && !from_listener) return kRadListBusy;
    const RadApplyDefer hold_listener;  // the target list stays as read

    ParamTable<kMultiTargetsFields>& t = form();
    StatusCode status = detail::scan_check_detector(mode, true);
    if (status != 0) return status;

    CMD_FRAME_PATTERN("DRAV$FRAMES:");
    ParamBlock block = t.block_with_whole_names();
    block.n = kAskedFields;
    block.check = real_time_check(at(kRealTime), at(kDisplay));
    // The runs offered are ones the target list holds.
    detail::ScanOffered<kMultiTargetsFields> offered(t);
    // Counted after the hold above is in place, so the range offered matches the list that is
    // collected.
    const std::int32_t targets_held = SCAN_COUNT_TARGETS();
    offered.run(at(kStartRun), targets_held);
    offered.run(at(kEndRun), targets_held);
    offered.apply(block);
    CMD_GET_PARAMS(mode, block, status);
    if (status != 0) return status;

    status = detail::scan_check_flood();
    if (status != 0) return status;

    // The form keeps floats; the bounds of 2.0e9 either way stay inside the 32-bit range, so the
    // conversion cannot overflow.
    const std::int32_t first = round_int(t.numbers[at(kStartRun)], -2.0e9, 2.0e9);
    const std::int32_t last = round_int(t.numbers[at(kEndRun)], -2.0e9, 2.0e9);
    GcVector now{};
    GC_GET_ANGLES(now);
    AxisVector positions{};
    std::copy_n(now.begin(), positions.size(), positions.begin());
    const std::string job = param_text(t, at(kJob));

    // The end run may exceed the list: with 3 targets, first 1 and last 512, the count is 3, not
    // 512.
    SCAN_CHECK_DISK_SPACE(job, std::min(SCAN_COUNT_TARGETS(), last) - first + 1, status);
    if (status != 0) return status;
    SCAN_CHECK_TARGETS(first, last, positions, 0, 0.0F, 1, status);
    if (status != 0) return status;

    if (SCAN_FIND_TARGET_LINE(1) != 0) {
        CMD_SET_ERROR("No runs in EditTargets array");
        return -1;
    }
    status = check_targets_named(job, first, last);
    if (status != 0) return status;
    // This search also rewinds: the checks have moved the read position, and the loop below reads
    // on from wherever it stands.
    if (SCAN_FIND_TARGET_LINE(first) != 0) {
        CMD_SET_ERROR("# Runs in EditTargets array < starting Run#: the target list (SCAN /EDITTARGETS) has no run " +
                      std::to_string(first));
        return -1;
    }

    // Copies, so the views handed to the series stay unchanged even if a setter alters the form
    // while the window procedure runs nested.
    const FixedText<80> title = t.values[at(kTitle)];
    const FixedText<80> sample = t.values[at(kSample)];
    const std::int32_t sample_number = round_int(t.numbers[at(kSampleNumber)], -2.0e9, 2.0e9);
    const std::int32_t white = round_int(t.numbers[at(kDisplay)], -2.0e9, 2.0e9);
    // Real-time display needs the display itself: with a display value of 0 the result is 0
    // whatever the real-time field says.
    const std::int32_t real_time = white != 0 && round_int(t.numbers[at(kRealTime)], -2.0e9, 2.0e9) != 0 ? 1 : 0;
    const std::int32_t pre_clear = round_int(t.numbers[at(kClear)], -2.0e9, 2.0e9);

    // Comes after every check, so a refused command does not reach the save, and before the first
    // frame, so a failed save collects nothing.
    status = detail::scan_save_configuration();
    if (status != 0) return status;

    // Not limited to the targets held; the failed read in the loop ends a shorter list. A last
    // below first gives zero or less, and the command returns 0 without a frame.
    const std::int32_t targets = last - first + 1;
    for (std::int32_t k = 1; k <= targets; ++k) {
        // Read afresh for each target because the previous frame moved the axes; the target line
        // is then laid over the present angles.
        GC_GET_ANGLES(now);
        std::copy_n(now.begin(), positions.size(), positions.begin());
        Target target;
        if (SCAN_PARSE_TARGET_LINE(target.line, target.run.span(), target.number.span(), positions,
                                   target.seconds) != 0) {
            // After at least one frame, the end of the list is handed to the shared ending with
            // the number of targets done, k - 1. Only a failure on the first read is an error
            // here.
            if (k > 1) return detail::scan_list_ended("target", k - 1);
            CMD_SET_ERROR("No more runs in EditTargets array");
            return -1;
        }
        // With first 3, the second pass gives 3 + 2 - 1 = 4.
        const std::int32_t sequence = first + k - 1;
        // The form is filled before the collection because the script record below takes its
        // values from here, after the series may have changed positions and the frame number.
        set_number(kX, detail::scan_left_fixed(positions[4], 8, 3), positions[4]);
        set_number(kY, detail::scan_left_fixed(positions[5], 8, 3), positions[5]);
        set_number(kTime, detail::scan_left_fixed(target.seconds, 8, 3), target.seconds);
        // Run and frame number may be base 36, so only their text counts and the number is set to
        // 0.
        set_number(kRun, std::string(text_trim(target.run.view())), 0.0F);
        set_number(kFrameNo, std::string(text_trim(target.number.view())), 0.0F);
        set_number(kSequence, std::to_string(sequence), static_cast<float>(sequence));

        RAD_SEND_TARGET_START(positions[4], positions[5]);
        // Saved now because the series writes positions back through its reference.
        const float rsw = positions[7];
        // The series takes the count by reference and writes it back, so it needs a variable, set
        // anew for each target.
        std::int32_t one = 1;
        // The header names X, the stage axis the target list moves.
        status = SCAN_COLLECT_SERIES(mode, title.view(), sample.view(), sample_number, one, positions,
                                     detail::kScanX, 0.0F, target.seconds, job, target.run.view(),
                                     target.number.span(), white, real_time, pre_clear,
                                     k == 1 ? 1 : 0);
        // Sent before the status is examined, so each start message gets its end even when the
        // frame failed.
        RAD_SEND_TARGET_END();
        if (status != 0) return status;
        // A break found here ends the command with status 0, before this frame is written to the
        // script.
        if (CMD_CHECK_INTERRUPT() != 0) return 0;

        if (LOG_SCRIPT_IS_ON()) {
            const auto value = [&t](std::size_t field) { return t.values[at(field)].str(); };
            // Each finished target is recorded as a single run of its own, so a replay does not
            // depend on the target list.
            detail::scan_record_singlerun({
                {"$1", "1"},
                {"/START", value(kX)},
                {"/WIDTH", "0.0"},
                {"/SCANTIME", value(kTime)},
                {"/TITLE", value(kTitle)},
                {"/SAMPLE", value(kSample)},
                {"/NUMSAMPLE", value(kSampleNumber)},
                {"/NAME", job},
                {"/RUN", value(kRun)},
                {"/FRAMENO", value(kFrameNo)},
                {"/DISPLAY", value(kDisplay)},
                {"/REALTIME", value(kRealTime)},
                {"/CLEAR", value(kClear)},
                {"/YVAL", value(kY)},
                // A replay takes this target's Y, RSW angle and scan axis.
                {"/FIXED", value(kY)},
                {"/RSW", detail::scan_left_fixed(rsw, 8, 3)},
                {"/AXIS", "X"},
            });
        }
        // The pause is honoured between targets only; after the last one requested there is
        // nothing left to hold back.
        if (k < targets) {
            status = SCAN_WAIT_IF_PAUSED();
            if (status != 0) return status;
        }
    }
    return status;
}

}  // namespace drav
