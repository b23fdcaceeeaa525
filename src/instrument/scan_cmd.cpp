/*
 * Runs the SCAN command: SCAN_MENU hands the chosen option to a handler, and the single-run and
 * run-list handlers fill a form, check it and pass the frames to SCAN_COLLECT_SERIES. The forms
 * live in g_forms between commands, are saved and loaded as configuration records, and are changed
 * by the setters for job, title and sample. Limits, flood correction and the configuration save
 * come before the collection, so a refusal there leaves the stage where it was. The run list has
 * one shared read position, which a pass over the list moves on, so SCAN_MULTIRUN finds its first
 * run again after its checks. The two list editors work on a copy and write it back when the user
 * accepts.
 */
#include "instrument/scan_cmd.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "settings/config_save.h"
#include "settings/cfgstore.h"
#include "settings/system_config.h"
#include "settings/correction_state.h"
#include "settings/run_modes.h"
#include "display/real_time.h"
#include "frames/franame.h"
#include "instrument/add_cmd.h"
#include "instrument/det_services.h"
#include "instrument/gc_services.h"
#include "instrument/rad_listener.h"
#include "instrument/run_list.h"
#include "instrument/scan_lines.h"
#include "instrument/scan_pause.h"
#include "instrument/scan_series.h"
#include "instrument/target_list.h"
#include "shell/cmd_support.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "shell/log.h"
#include "shell/slam.h"
#include "support/err.h"
#include "support/rounding.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/dlg_layout.h"
#include "ui/editor.h"
#include "ui/errtext.h"
#include "ui/option_menu.h"
#include "ui/panels.h"
#include "ui/plot.h"
#include "ui/screen_areas.h"
#include "ui/winprm.h"

namespace drav {

namespace {

// ---- The forms ------------------------------------------------------------------------

// SCAN /SINGLERUN fields (1-based numbers as the form knows them).
enum SingleField : std::size_t {
    // Numbers 1, 9 and 13 are left out because those rows are the headings of the group boxes. The
    // numbers must follow the order of kSingleRows.
    kFrames = 2, kStart = 3, kWidth = 4, kScanTime = 5, kFixed = 6, kAxis = 7, kRsw = 8,
    kTitle = 10, kSample = 11, kSampleNumber = 12, kJob = 14, kRun = 15, kFrameNo = 16,
    kExample = 17, kDisplay = 18, kRealTime = 19, kClear = 20,
};
// SCAN /MULTIRUN fields.
enum MultiField : std::size_t {
    // The Y and wheel fields stand last so that SCAN_MULTIRUN can drop them by shortening the
    // form.
    kMJob = 1, kMTitle = 2, kMSample = 3, kMSampleNumber = 4, kMDisplay = 5, kMRealTime = 6,
    kMClear = 7, kMStartRun = 8, kMEndRun = 9, kMYval = 10, kMRsw = 11,
};

// Turns a 1-based field number into an array index; a field number used directly would reach the
// next field's slot.
constexpr std::size_t at(std::size_t field) { return field - 1; }

// The limits of the position, step and wheel rows are starting values: SCAN_SINGLERUN replaces
// them in the form with those of the stage when the stage reports a range.
const std::array<ParamRow, kSingleRunFields> kSingleRows{{
    {"", "Scan parameters", "", "", kParamText, 0, 0.0F, 0.0F},
    {"$1", "# Frames", "Enter the number of frames to collect", "1", kParamReal,
     kParamAsk | kParamRequired, 1.0F, 46655.0F},
    {"/START", "Start position^mm",
     "Enter the starting location on sample holder in mm (\"@\"=current setting)", "0.0",
     kParamReal, kParamRequired, 0.0F, 500.0F},
    {"/WIDTH", "Step size^mm", "Enter the distance to move sample holder between frames mm", "0.0",
     kParamReal, kParamRequired, -50.0F, 50.0F},
    {"/SCANTIME", "Seconds/frame", "Enter counting time in seconds for this frame", "1:00:00.00",
     kParamTime, kParamRequired, 0.05F, 65535.0F},
    {"/FIXED", "Fixed axis^mm", "Enter fixed Y position in mm", "0.0", kParamReal,
     kParamRequired, 0.0F, 500.0F},
    {"/AXIS", "Scan axis", "Enter axis to scan between frame images (X or Y)", "X", kParamText,
     kParamRequired, 5.0F, 6.0F},
    {"/RSW", "RSW^deg", "Enter RSW position in degrees", "0.0", kParamReal, kParamRequired,
     -360.0F, 360.0F},
    {"", "", "", "", kParamText, 0, 0.0F, 0.0F},
    {"/TITLE", "Title", "Enter title for output frames (80 characters max.)", "DRAV frame",
     kParamText, kParamAsk, 0.0F, 0.0F},
    {"/SAMPLE", "Sample name", "Enter sample name, to be stored in frame header", "Unknown",
     kParamText, kParamAsk, 0.0F, 0.0F},
    {"/NUMSAMPLE", "Sample number", "Enter sample number, to be stored in frame header", "0",
     kParamReal, kParamRequired, 0.0F, 999999.0F},
    {"", "Filename parameters", "", "", kParamText, 0, 0.0F, 0.0F},
    {"/NAME", "Job name", "Enter base name for frames", "NEWFRAM", kParamText,
     kParamRequired | kParamFileName, 0.0F, 0.0F},
    {"/RUN", "Run #", "Enter data set # (base 10 or 36 -- see CONFIGURE form)", "0", kParamText,
     kParamRequired, 0.0F, 0.0F},
    {"/FRAMENO", "Frame #", "Enter starting frame # (base 10 or 36; see CONFIGURE form)", "000",
     kParamText, kParamRequired, 0.0F, 0.0F},
    {"", "", "", "NEWFRAM0.000", kParamText, 0, 0.0F, 0.0F},
    {"/DISPLAY", "Max display counts", "0=no display, otherwise # counts corresponding to white",
     "16", kParamReal, kParamRequired, 0.0F, 65535.0F},
    {"/REALTIME", "Realtime display (Y/N)", "Enter Y for realtime display, N otherwise", "Y",
     kParamTextYesNo, 0, 0.0F, 0.0F},
    {"/CLEAR", "Pre-clear (Y/N)", "Enter Y to pre-clear data array, N otherwise", "Y",
     kParamTextYesNo, 0, 0.0F, 0.0F},
}};

// The leading rows are also given out by scan_frame_rows, so a new row that belongs to this form
// alone must come after them.
const std::array<ParamRow, kMultiRunFields> kMultiRows{{
    {"$1", "Job name", "Enter base name for frames", "NEWFRAM", kParamOutputFile,
     kParamAsk | kParamRequired, 0.0F, 0.0F},
    {"/TITLE", "Title", "Enter title for output frames (80 characters max.)", "Scan Frame",
     kParamText, kParamAsk, 0.0F, 0.0F},
    {"/SAMPLE", "Sample name", "Enter sample name, to be stored in frame header", "Corundum",
     kParamText, kParamAsk, 0.0F, 0.0F},
    {"/NUMSAMPLE", "Sample number", "Enter sample number, to be stored in frame header", "0",
     kParamReal, kParamRequired, 0.0F, 999999.0F},
    {"/DISPLAY", "Max display counts", "0=no display, otherwise # counts corresponding to white",
     "16", kParamReal, kParamRequired, 0.0F, 65535.0F},
    {"/REALTIME", "Realtime display (Y/N)", "Enter Y for realtime display, N otherwise", "Y",
     kParamTextYesNo, 0, 0.0F, 0.0F},
    {"/CLEAR", "Pre-clear (Y/N)", "Enter Y to pre-clear data array, N otherwise", "Y",
     kParamTextYesNo, 0, 0.0F, 0.0F},
    {"/STARTRUN", "Sequence # of starting run",
     "Sequence# (e.g.,line# on EditRuns form) of 1st run to take", "1", kParamReal,
     kParamRequired, 1.0F, static_cast<float>(kRunLines)},
    {"/ENDRUN", "Sequence # of ending run",
     "Sequence# (e.g.,line# on EditRuns form) of last run to take", "9999", kParamReal,
     kParamRequired, 1.0F, static_cast<float>(kRunLines)},
    {"/YVAL", "Fixed Y", "Enter fixed Y position in mm", "0.0", kParamReal, kParamRequired, 0.0F,
     360.0F},
    {"/RSW", "RefSampWheel", "Enter fixed RefSampWheel in deg", "0.0", kParamReal,
     kParamRequired, -360.0F, 360.0F},
}};

// The typed form of SCAN /SINGLERUN: groups, rows and widths.
constexpr std::int32_t kSingleFormStyle = 70;
// This table and the two below have one entry per field in the order of SingleField, so a field
// added to kSingleRows needs an entry in each. The row count starts again at 0 with field 9.
constexpr std::array<std::int32_t, kSingleRunFields> kSingleRowsOf{
    0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 5, 6, 7, 8, 9, 11, 12, 13};
constexpr std::array<std::int32_t, kSingleRunFields> kSingleWidths{
    0, 8, 8, 8, 10, 8, 5, 8, 0, 30, 30, 10, 0, 12, 5, 8, 0, 8, 0, 0};
// SCAN_SINGLERUN takes a copy of these and adds the read-only bit for axes the stage lacks.
constexpr std::array<std::int32_t, kSingleRunFields> kSingleStyles{
    kFormGroupBox, kFormEdit, kFormEdit,     kFormEdit,     kFormEdit, kFormEdit,
    kFormDropList, kFormEdit, kFormGroupBox, kFormEdit,     kFormEdit, kFormEdit,
    kFormGroupBox, kFormEdit, kFormEdit,     kFormEdit,     kFormReadOnly, kFormEdit,
    kFormCheckBox, kFormCheckBox};
// The fields of each group box (the kind of a group-box entry).
constexpr std::int32_t kScanGroup = 7;
// The counts must match the fields that follow each heading: 2 to 8 are seven, 10 to 12 are three
// and 14 to 17 are four. Fields 18 to 20 belong to no box.
constexpr std::int32_t kTitleGroup = 3;
constexpr std::int32_t kNameGroup = 4;
constexpr std::int32_t kReadOnlyStyleBit = 32;

using detail::kScanX;
// SCAN_PARSE_RUN_LINE and SCAN_PARSE_TARGET_LINE past the last line.
constexpr StatusCode kListEnd = -1;
using detail::kScanY;
// The declared-axes mask: Y is its bit 32 (an X stage with the wheel
// declares 64 or more without it); from 64 on the wheel is there.
constexpr std::int32_t kMaskY = 32;
constexpr std::int32_t kMaskRsw = 64;

// Objects of one file are initialised in the order they are defined, and the constructor reads the
// row tables, so this must stay below them.
ScanForms g_forms;

// The number of a value text as the configuration store reads it.
float number_of(TextIn text) {
    // Y counts as 1, which lets the yes/no fields be tested as numbers. A plain number is tried
    // next, then a time such as the 1:00:00.00 of /SCANTIME; a text that is none of these, N among
    // them, gives 0.
    const std::string_view t = text_trim(text);
    if (t == "Y" || t == "y") return 1.0F;
    float v = 0.0F;
    if (str_real_value(t, v) || fsectime_value(v, t)) return v;
    return 0.0F;
}

template <std::size_t N>
void set_value(ParamTable<N>& t, std::size_t field, TextIn text) {
    // The number is taken from the stored text and not from the argument, so it belongs to what
    // the slot really holds.
    t.values[at(field)].set(text);
    t.numbers[at(field)] = number_of(t.values[at(field)].view());
}


// Leading blanks are passed over, and a blank text is not Y, so an empty axis field means X.
bool begins_y(TextIn text) {
    const std::string_view t = text_trim(text);
    const std::size_t first = t.find_first_not_of(' ');
    return first != std::string_view::npos && (t[first] == 'Y' || t[first] == 'y');
}


std::string left_int(std::int32_t value) { return std::to_string(value); }

void rebuild_example(ParamTable<kSingleRunFields>& t) {
    // Built from the stored values and the full job name, then shortened to the 80 characters of
    // the field for showing.
    FixedText<kFileNameText + 16> name;
    StatusCode status = 0;
    FRA_BUILD_NAME(" ", " ", param_text(t, at(kJob)), t.values[at(kRun)].view(),
                   t.values[at(kFrameNo)].view(), name.span(), status);
    t.values[at(kExample)].set(file_name_shown(name.view(), FixedText<80>::size()));
}

// The example as the form opens on it: of the job name, run and frame
// number typed on the command line, the values remembered for the others.
void rebuild_example_as_typed(ParamTable<kSingleRunFields>& t) {
    // An item counts as typed when it is found and is not blank. Otherwise the remembered value
    // stands in, and for the job that is param_text, which can be longer than the 80-character
    // slot.
    auto part = [&t](std::size_t field) {
        FileNameText typed;
        float number = 0.0F;
        if (SLAM_GET_ITEM(t.names[at(field)].view(), typed.span(), number) != 0 &&
            !text_trim(typed.view()).empty())
            return std::string(text_trim(typed.view()));
        return field == kJob ? param_text(t, at(field)) : std::string(t.values[at(field)].view());
    };
    FixedText<kFileNameText + 16> name;
    StatusCode status = 0;
    FRA_BUILD_NAME(" ", " ", part(kJob), part(kRun), part(kFrameNo), name.span(), status);
    t.values[at(kExample)].set(file_name_shown(name.view(), FixedText<80>::size()));
}

// ---- The menu -----------------------------------------------------------------------------

enum ScanOption : std::int32_t {
    // The numbers start at 1 and follow the rows of kOptions, since the menu gives the handler the
    // option by number. A row added in one place must be added at the same place in the other.
    kOptExit = 1, kOptSingle, kOptMulti, kOptEditRuns, kOptVeldrony, kOptAccept,
    kOptEditTargets, kOptMultiTargets,
};

constexpr std::array<OptionMenuRow, 8> kOptions = {{
    {"", "Exit", "Return to master menu"},
    {"/SINGLERUN", "SingleRun", "Collect frames at uniform sample positions (constant step size)"},
    {"/MULTIRUN", "MultiRun", "Collect at various sample positions as set up in EditRuns form"},
    {"/EDITRUNS", "EditRuns", "Edit parameters for MULTIRUN scans"},
    {"/VELDRONY", "Veldrony", "Set up grid and collect a veldrony"},
    {"/ACCEPTTARGETS", "AcceptTargets", "Toggle mode to accept targets from veldrony program"},
    {"/EDITTARGETS", "EditTargets", "Edit parameters for MUTLITARGETS scans"},
    {"/MULTITARGETS", "MultiTargets", "Perform same scans on multiple targets on same sample"},
}};

OptionMenu& menu() {
    // Built on the first call and kept for the life of the program, so later calls get the same
    // menu.
    static OptionMenu m = option_menu_make("SCAN", kOptions);
    return m;
}

// ---- The list editors -----------------------------------------------------------------------

// A refused line with fewer items than a row needs is a row still being
// typed: the editor checks it again once it is complete.
void mark_incomplete(TextIn edited, std::string_view separators, std::size_t items,
                     std::int32_t& reject) {
    // Of a run line, which needs four items, "1 5" is refused as short and becomes incomplete
    // here. Four items with a bad number keep the validator's own code.
    if (reject != 0 && detail::scan_split_items(edited, separators).size() < items)
        reject = kEdLineIncomplete;
}

// The list editors' captions: how a row is added, since Enter ends them.
constexpr std::string_view kRunListTitle =
    "Collect MultiRun List (51 lines): Down adds a row, Enter is OK";
constexpr std::string_view kTargetListTitle =
    "SCAN MultiTargets List (512 lines): Down adds a row, Enter is OK";

// The editor on the header and the lines (flat, width each): 0 or 1029.
StatusCode edit_lines(TextIn title, TextIn header, std::vector<char>& text, std::size_t lines,
                      std::size_t width, EditLineCheck check) {
    // The buffer holds lines + 1 rows of width characters. Row 0 is for the header, which is
    // written here, so the caller's line i must start at i * width.
    StatusCode status = 0;
    std::int32_t viewport = 0;
    WIN_VIEWPORT(kWinMessageLine, viewport, status);
    if (status != 0) return status;
    WIN_SELECT(0, status);
    if (status != 0) return status;
    text_set(std::span<char>(text.data(), width), header);
    std::int32_t count = 1;
    for (std::size_t i = 1; i <= lines; ++i)
        if (!text_trim(TextIn(text.data() + i * width, width)).empty())
            count = static_cast<std::int32_t>(i);
    std::int32_t current = 0;
    constexpr std::int32_t kOneHeaderLine = 2;  // the editor's header code: lines before the text + 1
    const std::int32_t result =
        UI_EDIT_TEXT(viewport, title, text, static_cast<std::int32_t>(lines + 1),
                     static_cast<std::int32_t>(width), count, 20, kOneHeaderLine, current, 0, 0, {},
                     0, check, nullptr);
    // The edited text is in the caller's buffer in either case, so the caller must look at this
    // status before it copies the text back.
    return result == -1 ? kParamCancelled : 0;
}

}  // namespace

// ---- Steps the options share ---------------------------------------------------------

namespace detail {

// The status is 0 because asking for more lines than the list holds is an ordinary way to end, not
// a failure.
StatusCode scan_list_ended(std::string_view kind, std::int32_t collected) {
    const std::string text = "End of the " + std::string(kind) + " list: " +
                             std::to_string(collected) +
                             (collected == 1 ? " frame collected" : " frames collected");
    CMD_SHOW_NOTICE(text);
    return 0;
}

// An empty result from the narrow format means that the value did not fit, and it is then written
// 24 wide. So 65535 with width 7 and 2 decimals still gives 65535.00. The text 0.0 is left for a
// value that neither width can show.
std::string scan_left_fixed(float value, int width, int decimals) {
    std::string s = scan_fixed(value, width, decimals);
    if (s.empty()) s = scan_fixed(value, 24, decimals);
    const std::size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string("0.0") : s.substr(first);
}

StatusCode scan_check_detector(std::int32_t mode, bool any_detector) {
    // The detector frame and the flood table must have the same size. This is checked in every
    // mode, before the early return below.
    if (system_config().frame_size != flood_correction().size) {
        CMD_SET_ERROR(flood_size_mismatch(system_config().frame_size));
        return -1;
    }
    // The questions about the supply are put in mode 0, and there for detector type 1 unless the
    // caller asks for them with any_detector.
    if (mode != 0 || (!any_detector && GC_DETECTOR_TYPE() != 1)) return 0;
    std::array<std::int32_t, 5> pdc{};
    FixedText<80> text;
    StatusCode read = 0;
    DET_READ_PDC(pdc, text.span(), read);
    // A state that cannot be read is treated like one that is off: the user decides, and any
    // answer but yes stops the command.
    if (read != 0 || pdc[3] == 0) {
        StatusCode answer = 0;
        MSG_ASK_YES_NO("Warning: PDC or BIAS is off. Continue? ", answer);
        if (answer != 0) return -1;
    }
    // The state is read afresh because it may have been changed while the question was on the
    // screen. If this read fails, the second question is left out.
    read = 0;
    DET_READ_PDC(pdc, text.span(), read);
    if (read == 0 && pdc[2] != 0) {
        StatusCode answer = 0;
        MSG_ASK_YES_NO("Bias is set for Fe. Change to Cu? ", answer);
        // Refusing this change keeps the present setting and lets the scan go on, unlike refusing
        // the question above.
        if (answer == 0) {
            StatusCode status = 0;
            DET_SETUP_PDC(-1, -1, 0, text.span(), status);
            if (status != 0) {
                CMD_SET_ERROR(text.view());
                return -1;
            }
            PANEL_STATUS_LINE();
        }
    }
    return 0;
}

StatusCode scan_check_flood() {
    // The name is compared over its own length, at most six characters, so a blank name, "LIN" and
    // "LINEAR2" all count as linear while "FLOOD" does not. The question is put for a linear
    // correction at less than 50 cm.
    const TextIn name = flood_correction().name.view();
    const int n = std::min(STR_LEN_NONBLANK(name), 6);
    const bool linear = n == 0 || STR_COMPARE_NOCASE(name.substr(0, static_cast<std::size_t>(n)),
                                                     std::string_view("LINEAR").substr(0, static_cast<std::size_t>(n)),
                                                     n) == 0;
    if (!linear || system_config().distance_cm >= 50.0F) return 0;
    return ask_no_flood_correction();
}

StatusCode scan_save_configuration() {
    // Callers stop on a failure here, so no frame is taken when the configuration could not be
    // written.
    StatusCode status = 0;
    config_save_file(" ", " ", status);
    if (status != 0) CMD_SET_ERROR("Configuration file");
    return status;
}

StatusCode scan_check_frame_names(TextIn job, const std::vector<ScanNamedLine>& lines,
                                  std::string_view list) {
    // Names are compared pairwise as they are built, and the first fault ends the check, so its
    // message names the earliest line at which a fault shows.
    std::vector<std::pair<std::string, std::int32_t>> names;
    for (const ScanNamedLine& l : lines) {
        FixedText<kFileNameText + 16> name;
        StatusCode status = 0;
        FRA_BUILD_NAME(" ", " ", job, l.run, l.number, name.span(), status);
        if (status != 0) {
            // The line's run and frame number, the only parts it gives.
            CMD_SET_ERROR("Frame name of " + std::string(list) + " line " + std::to_string(l.line) +
                          " cannot be built: run \"" + l.run + "\" or frame number \"" + l.number +
                          "\" has more digits than its part of the name");
            return -1;
        }
        // The length rule applies to the full path with the frames directory, while the comparison
        // below uses the name without it, as the lines share one job.
        std::string whole;
        detail::iopen_full_name(text_trim(name.view()), system_config().frames_directory.view(),
                                whole);
        if (const StatusCode refused = file_name_refuse_long(whole); refused != 0) return refused;
        std::string n(text_trim(name.view()));
        // Upper case makes two names that differ in case alone count as the same file. The cast to
        // unsigned char is needed because toupper is undefined for negative values.
        std::transform(n.begin(), n.end(), n.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        for (const auto& [seen, line] : names)
            if (seen == n) {
                CMD_SET_ERROR(std::string(list) + " lines " + std::to_string(line) + " and " +
                              std::to_string(l.line) + " give the same frame name");
                return -1;
            }
        names.emplace_back(n, l.line);
    }
    return 0;
}

std::int32_t scan_count_runs() {
    // Blank lines are skipped just as SCAN_FIND_RUN_LINE skips them, so the result is the highest
    // run number that function can find.
    std::int32_t runs = 0;
    for (const auto& line : run_list().lines)
        if (!text_trim(line.view()).empty()) ++runs;
    return runs;
}

std::span<const ParamRow, kScanFrameRows> scan_frame_rows() {
    // The span points into the constant table, so it stays valid for the whole program.
    return std::span<const ParamRow, kMultiRunFields>(kMultiRows).first<kScanFrameRows>();
}

void scan_record_singlerun(const std::vector<std::pair<std::string_view, std::string>>& items) {
    // These five arrays run in step, one entry per item. The 80-character value is shortened for
    // showing, and the full text goes into whole when it would not fit.
    std::vector<FixedText<16>> names(items.size());
    std::vector<FixedText<80>> values(items.size());
    // A value longer than 80 characters (a job name) is recorded whole.
    std::vector<std::string> whole(items.size());
    // Each entry as the single run's block has it (a switch or a value).
    std::vector<std::int32_t> flags(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        names[i].set(items[i].first);
        values[i].set(file_name_shown(items[i].second, FixedText<80>::size()));
        if (items[i].second.size() > FixedText<80>::size()) whole[i] = items[i].second;
        // The flags come from the single-run row of the same name. A name without such a row, like
        // /YVAL, keeps 0.
        for (const ParamRow& r : kSingleRows)
            if (r.name == items[i].first) flags[i] = r.flags;
    }
    cmd_record_command_whole("SCAN /SINGLERUN", static_cast<std::int32_t>(items.size()), names,
                             values, whole, flags);
}

}  // namespace detail

// ---- Forms -------------------------------------------------------------------------------------

ScanForms::ScanForms() {
    param_table_fill(single, kSingleRows);
    param_table_fill(multi, kMultiRows);
    detail::scan_targets_form_fill(targets);
    detail::scan_veldrony_form_fill(veldrony);
    // The headings carry the number of fields in their box in the place of a value type.
    single.types[at(1)] = kScanGroup;
    single.types[at(9)] = kTitleGroup;
    single.types[at(13)] = kNameGroup;
    // The numbers are worked out from the default texts, so a yes/no default of Y already counts
    // as 1 before the form has been opened.
    for (std::size_t i = 0; i < kSingleRunFields; ++i) single.numbers[i] = number_of(single.values[i].view());
}

ScanForms& scan_forms() { return g_forms; }
void scan_forms_reset() { g_forms = ScanForms{}; }

void SCAN_SINGLERUN_SET_JOBNAME(TextIn name) { set_value(g_forms.single, kJob, name); }
void SCAN_SINGLERUN_SET_TITLE(TextIn title) { set_value(g_forms.single, kTitle, title); }
void SCAN_MULTIRUN_SET_JOBNAME(TextIn name) { set_value(g_forms.multi, kMJob, name); }
void SCAN_MULTIRUN_SET_TITLE(TextIn title) { set_value(g_forms.multi, kMTitle, title); }

void SCAN_SET_SAMPLE(TextIn sample) {
    // A blank sample leaves the names in the three forms as they are.
    if (text_trim(sample).empty()) return;
    set_value(g_forms.single, kSample, sample);
    set_value(g_forms.multi, kMSample, sample);
    SCAN_MULTITARGETS_SET_SAMPLE(sample);
}

std::int32_t SCAN_AXIS_CHOICES() {
    // The choices belong to the axis field's number, so they follow it if the fields are
    // renumbered. begins_y tells the two texts apart.
    WINPRM_ADD_CHOICE(static_cast<std::int32_t>(kAxis), "X");
    WINPRM_ADD_CHOICE(static_cast<std::int32_t>(kAxis), "Y");
    return 0;
}

void SCAN_FORM_NOOP(TextOut, TextOut, std::span<float>, std::int32_t, std::int32_t,
                    std::int32_t& refresh) {
    // For forms whose fields do not depend on one another: nothing is rewritten, so no redraw is
    // asked for.
    refresh = 0;
}

// Two things are done as a field changes: "@" in a position field becomes the present position of
// its axis, and a change to a name part is cut to its length and the example name built again.
// Other fields return at once with refresh untouched.
void SCAN_FORM_CHANGED(TextOut field_text, TextOut values, std::span<float> numbers,
                       std::int32_t n, std::int32_t field, std::int32_t& refresh) {
    constexpr std::size_t kField = 80;
    // The values are one flat text of 80 characters per field, so field 14 starts at 1040. A field
    // outside the form or the buffer gives an empty span, which the users of slot test before
    // reading.
    const auto slot = [&](std::size_t k) -> TextOut {
        const std::size_t from = (k - 1) * kField;
        if (k < 1 || static_cast<std::int32_t>(k) > n || from + kField > values.size()) return {};
        return values.subspan(from, kField);
    };
    const auto f = static_cast<std::size_t>(field);
    const std::string_view typed = text_trim(TextIn(field_text.data(), field_text.size()));
    const std::size_t first = typed.find_first_not_of(' ');
    if (f == kStart || f == kFixed) {
        if (first == std::string_view::npos || typed[first] != '@') return;
        const TextOut axis_text = slot(kAxis);
        const bool y = !axis_text.empty() && begins_y(TextIn(axis_text.data(), axis_text.size()));
        const bool scan_axis = f == kStart;
        // The start belongs to the scan axis and the fixed value to the other one. Scanning Y, "@"
        // in the start gives Y and in the fixed field X; scanning X it is the other way round.
        const std::int32_t axis = (y == scan_axis) ? kScanY : kScanX;
        text_set(field_text, detail::scan_axis_text(axis));
        return;
    }
    if (f != kJob && f != kRun && f != kFrameNo) return;
    int namechars = 0, runchars = 0, runbase = 10, numchars = 0, numbase = 10;
    FRA_GET_NAME_RULES(namechars, runchars, runbase, numchars, numbase);
    const int limit = f == kJob ? namechars : f == kRun ? runchars : numchars;
    const std::string_view from_first = first == std::string_view::npos ? std::string_view{} : typed.substr(first);
    // A job's name holds the rule's characters after its directory, which
    // is kept whole (as the frame names are built).
    std::size_t keep = static_cast<std::size_t>(std::max(limit, 0));
    // With a limit of 7, "data/SAMPLE12" has its separator at index 4, so 5 + 7 = 12 characters
    // stay: "data/SAMPLE1".
    if (const std::size_t sep = from_first.find_last_of("/\\]:");
        f == kJob && sep != std::string_view::npos)
        keep += sep + 1;
    const std::string cut(from_first.substr(0, keep));
    text_set(field_text, cut);
    // The field's own slot is brought up to date first, because the example below is built from
    // the slots.
    const TextOut own = slot(f);
    if (!own.empty()) text_set(own, file_name_shown(cut, own.size()));
    const TextOut job = slot(kJob);
    const TextOut run = slot(kRun);
    const TextOut number = slot(kFrameNo);
    const TextOut example = slot(kExample);
    if (job.empty() || run.empty() || number.empty() || example.empty()) return;
    FixedText<kFileNameText + 16> name;
    StatusCode status = 0;
    // While the job is being changed its cut text is used directly, since the slot may hold a
    // shortened form meant for showing.
    FRA_BUILD_NAME(" ", " ", f == kJob ? TextIn(cut) : TextIn(job.data(), job.size()),
                   TextIn(run.data(), run.size()), TextIn(number.data(), number.size()),
                   name.span(), status);
    text_set(example, file_name_shown(name.view(), example.size()));
    // The example is a text without a number. The refresh value then asks the form to show the
    // changed slots.
    if (numbers.size() >= at(kExample) + 1) numbers[at(kExample)] = 0.0F;
    refresh = -1;
}

// ---- Menu ------------------------------------------------------------------------------------------

StatusCode SCAN_MENU(std::int32_t& mode) {
    // Exit and an unknown number both fall to the default and return 0. The lambda holds mode by
    // reference, so a handler's change to it reaches the caller.
    return option_menu_run(menu(), [&mode](std::int32_t option) -> StatusCode {
        switch (option) {
            case kOptSingle: return SCAN_SINGLERUN(mode);
            case kOptMulti: return SCAN_MULTIRUN(mode);
            case kOptEditRuns: return SCAN_EDITRUNS(mode);
            case kOptVeldrony: return SCAN_VELDRONY(mode);
            case kOptAccept: return SCAN_ACCEPTTARGETS(mode);
            case kOptEditTargets: return SCAN_EDITTARGETS(mode);
            case kOptMultiTargets: return SCAN_MULTITARGETS(mode);
            default: return 0;
        }
    });
}

// ---- SCAN /SINGLERUN ---------------------------------------------------------------------------------

namespace {

// The frame positions of a single run as its form's values give them, from
// where the axes stand: the scan axis at the start, the other at the fixed
// value (when the stage has a Y axis), the wheel at its value (when it has
// one); the scan axis (0-based) in axis.
GcVector single_run_first(std::span<const FixedText<80>> values, std::span<const float> numbers,
                          std::int32_t mask, std::size_t& axis) {
    // Starts from the axes as read and overwrites those the form governs, so the limit check sees
    // the others where they stand.
    GcVector first{};
    StatusCode ignored = 0;
    GC_READ_ANGLES(first, ignored);
    const bool y_scan = (mask & kMaskY) != 0 && begins_y(values[at(kAxis)].view());
    // The axis constants count from 1 and the vector from 0. Without a Y axis the scan is along X
    // whatever the text says.
    axis = static_cast<std::size_t>((y_scan ? kScanY : kScanX) - 1);
    first[axis] = numbers[at(kStart)];
    if ((mask & kMaskY) != 0) first[static_cast<std::size_t>((y_scan ? kScanX : kScanY) - 1)] = numbers[at(kFixed)];
    if (mask >= kMaskRsw) first[7] = numbers[at(kRsw)];
    return first;
}

}  // namespace

StatusCode SCAN_SINGLERUN(std::int32_t& mode) {
    // A reference to the remembered form: what is set here stays for the next command and for the
    // saved record.
    ParamTable<kSingleRunFields>& t = g_forms.single;
    StatusCode status = detail::scan_check_detector(mode, false);
    if (status != 0) return status;

    GcVector low{};
    GcVector high{};
    GC_GET_FULL_LIMITS(low, high);
    // Start and fixed value share one range because the user may choose either axis. With X from 0
    // to 100 and Y from 10 to 150 both fields allow 0 to 150 and the step allows -140 to 140. The
    // exact test per axis is left to block.check.
    const float lowest = std::min(low[4], low[5]);
    const float highest = std::max(high[4], high[5]);
    if (highest > lowest) {
        const float travel = std::max(high[4] - low[4], high[5] - low[5]);
        for (const std::size_t f : {kStart, kFixed}) {
            t.minima[at(f)] = lowest;
            t.maxima[at(f)] = highest;
        }
        t.minima[at(kWidth)] = -travel;
        t.maxima[at(kWidth)] = travel;
    }
    // When both wheel limits are 0 the limits already in the form are kept.
    if (low[7] != 0.0F || high[7] != 0.0F) {
        t.minima[at(kRsw)] = low[7];
        t.maxima[at(kRsw)] = high[7];
    }
    std::array<std::int32_t, kSingleRunFields> styles = kSingleStyles;
    const std::int32_t mask = GC_GET_AXES();
    // Without a wheel the field is shown but cannot be edited, and its value is put to 0.0 so that
    // one remembered from before does not appear.
    if (mask < kMaskRsw) {
        styles[at(kRsw)] |= kReadOnlyStyleBit;
        set_value(t, kRsw, "0.0");
    }
    // Without a Y axis there is nothing to choose, so the fixed value is held at 0.0 and the axis
    // at X.
    if ((mask & kMaskY) == 0) {
        styles[at(kFixed)] |= kReadOnlyStyleBit;
        styles[at(kAxis)] |= kReadOnlyStyleBit;
        set_value(t, kFixed, "0.0");
        set_value(t, kAxis, "X");
    }
    rebuild_example_as_typed(t);
    CMD_FRAME_PATTERN("DRAV$FRAMES:");

    ParamBlock block = t.block_with_whole_names();
    // The whole run stands within the software limits, checked as the
    // values are taken, before anything moves.
    block.check = [real_time = real_time_check(at(kRealTime), at(kDisplay)), mask](
                      std::span<const FixedText<80>> values, std::span<const float> numbers) {
        // A complaint about the display settings is returned first, and without a goniometer the
        // limits are not tested. An empty text means that the values are accepted.
        std::string words = real_time(values, numbers);
        if (!words.empty() || (run_mode_flags().no_goniometer & 1) != 0) return words;
        std::size_t axis = 0;
        const GcVector first = single_run_first(values, numbers, mask, axis);
        // The whole series is tested, from the first frame by the step for the number of frames.
        // The rounding bounds of 2.0e9 lie inside the 32-bit range, so the count cannot overflow.
        words = gonio_series_outside(first, axis, numbers[at(kWidth)],
                                     round_int(numbers[at(kFrames)], -2.0e9, 2.0e9));
        return words.empty() ? words : words + ": the run would leave them";
    };
    // The positions offered are ones the stage may be driven to: a start
    // from which every frame of the run stands within them.
    detail::ScanOffered<kSingleRunFields> offered(t);
    // Which limits go with the start and which with the fixed value follows the axis remembered in
    // the form.
    const bool y_scan = begins_y(t.values[at(kAxis)].view());
    offered.position(at(kStart), y_scan ? kScanY - 1 : kScanX - 1);
    offered.position(at(kFixed), y_scan ? kScanX - 1 : kScanY - 1);
    offered.position(at(kRsw), 7);
    {
        const float frames = static_cast<float>(std::max(round_int(t.numbers[at(kFrames)], -2.0e9, 2.0e9), 1));
        // The last frame lies frames - 1 steps from the first. With limits 0 to 100, 11 frames and
        // a step of 5, the span is 50 and starts from 0 to 50 are offered; a step of -5 gives 50
        // to 100.
        const float span = (frames - 1.0F) * t.numbers[at(kWidth)];
        float& low_start = offered.low[at(kStart)];
        float& high_start = offered.high[at(kStart)];
        // A run longer than the whole travel fits nowhere, and narrowing would turn the range
        // upside down, so the range is then left as it is.
        if (std::isfinite(span) && low_start <= high_start - std::max(span, 0.0F) + std::min(span, 0.0F)) {
            if (span > 0.0F) high_start -= span;
            if (span < 0.0F) low_start -= span;
        }
    }
    offered.apply(block);
    const ParamLayout layout{kSingleRowsOf, styles, kSingleWidths, {}};
    CMD_GET_PARAMS_FORM_CB(mode, block, layout, kSingleFormStyle, SCAN_AXIS_CHOICES,
                           SCAN_FORM_CHANGED, status);
    if (status != 0) return status;
    // Set again after the form because values may have come in with the command for axes this
    // stage does not have.
    if (mask < kMaskRsw) set_value(t, kRsw, "0.0");
    if ((mask & kMaskY) == 0) {
        set_value(t, kFixed, "0.0");
        set_value(t, kAxis, "X");
    }
    rebuild_example(t);

    status = detail::scan_check_flood();
    if (status != 0) return status;

    GcVector now{};
    StatusCode ignored = 0;
    GC_READ_ANGLES(now, ignored);
    // Axes that the form does not name keep the position just read. The copy needs AxisVector to
    // be no longer than GcVector.
    AxisVector positions{};
    std::copy_n(now.begin(), positions.size(), positions.begin());
    const std::int32_t scan_axis = begins_y(t.values[at(kAxis)].view()) ? kScanY : kScanX;
    const std::int32_t other_axis = scan_axis == kScanY ? kScanX : kScanY;
    positions[static_cast<std::size_t>(scan_axis - 1)] = t.numbers[at(kStart)];
    positions[static_cast<std::size_t>(other_axis - 1)] = t.numbers[at(kFixed)];
    // On a stage without a wheel this is the 0.0 set above, not the reading.
    positions[7] = t.numbers[at(kRsw)];

    std::int32_t frame_count = round_int(t.numbers[at(kFrames)], -2.0e9, 2.0e9);
    const std::int32_t white = round_int(t.numbers[at(kDisplay)], -2.0e9, 2.0e9);
    // Real-time display needs a white level, so a level of 0 turns it off whatever the yes/no
    // field says.
    const std::int32_t real_time = white != 0 && round_int(t.numbers[at(kRealTime)], -2.0e9, 2.0e9) != 0 ? 1 : 0;
    const std::int32_t pre_clear = round_int(t.numbers[at(kClear)], -2.0e9, 2.0e9);
    // The first character alone is passed on as the run.
    const TextIn run_text = t.values[at(kRun)].view().substr(0, 1);
    // A copy of its own, because the series writes the frame number back through its span; the
    // form takes the result further down.
    FixedText<40> frame_number(t.values[at(kFrameNo)].view().substr(0, 40));

    // Saved after the form has been accepted and before the stage moves, so the record holds the
    // values this run was started with.
    status = detail::scan_save_configuration();
    if (status != 0) return status;

    // Kept for the script, which must repeat the run as it was started and not with the positions
    // and frame number put into the form after it.
    const std::array<FixedText<80>, kSingleRunFields> started = t.values;
    const std::array<std::string, kSingleRunFields> started_whole = t.whole;
    status = SCAN_COLLECT_SERIES(mode, t.values[at(kTitle)].view(), t.values[at(kSample)].view(),
                                 round_int(t.numbers[at(kSampleNumber)], -2.0e9, 2.0e9), frame_count, positions,
                                 scan_axis, t.numbers[at(kWidth)], t.numbers[at(kScanTime)],
                                 param_text(t, at(kJob)), run_text, frame_number.span(), white,
                                 real_time, pre_clear, 1);
    // A failed series is not recorded, and the form keeps its start values, so the run can be
    // asked for again.
    if (status != 0) return status;

    if (LOG_SCRIPT_IS_ON())
        cmd_record_command_whole("SCAN /SINGLERUN", static_cast<std::int32_t>(kSingleRunFields),
                                 t.names, started, started_whole, t.flags);

    // After a good run the form is moved on: start, fixed value and wheel are read from the stage,
    // and the frame number and count are what the series left. The next form so opens where this
    // run ended, and the example name follows the new frame number.
    GC_READ_ANGLES(now, status);
    if (status != 0) return status;
    set_value(t, kStart, detail::scan_left_fixed(now[static_cast<std::size_t>(scan_axis - 1)], 8, 3));
    set_value(t, kFixed, detail::scan_left_fixed(now[static_cast<std::size_t>(other_axis - 1)], 8, 3));
    set_value(t, kRsw, detail::scan_left_fixed(now[7], 8, 3));
    set_value(t, kFrameNo, frame_number.view());
    set_value(t, kFrames, left_int(frame_count));
    rebuild_example(t);
    return 0;
}

// ---- Run-list check and SCAN /MULTIRUN --------------------------------------------------------------

void SCAN_CHECK_RUNS(std::int32_t first, std::int32_t last, const AxisVector& positions, StatusCode& status) {
    // The status stays 0 when the first run is not in the list; the caller has to test for that
    // itself. The pass ends with the shared read position moved on.
    status = 0;
    if (SCAN_FIND_RUN_LINE(first) != 0) return;
    for (;;) {
        std::int32_t line = 0;
        FixedText<4> run;
        FixedText<40> number;
        float start = 0.0F;
        float seconds = 0.0F;
        if (SCAN_PARSE_RUN_LINE(line, run.span(), number.span(), start, seconds) == -1 ||
            line > last)
            return;
        // The present angles fill the axes that positions does not cover, then the run's start
        // replaces the scan axis at index 4.
        GcVector place{};
        GC_GET_ANGLES(place);
        std::copy(positions.begin(), positions.end(), place.begin());
        place[4] = start;
        // A run of the list is one frame, so it is tested as a series of one with a step of 0. The
        // first run outside ends the check and is the one reported.
        const std::string outside = gonio_series_outside(place, 4, 0.0F, 1);
        if (outside.empty()) continue;
        status = -1;
        CMD_SET_ERROR(detail::scan_line_outside("EditRuns", line, run.view(), outside));
        return;
    }
}

namespace detail {
std::string scan_line_outside(std::string_view list, std::int32_t line, TextIn run, std::string_view outside) {
    // The frame's count says nothing for a list line (one frame).
    const std::size_t after = outside.rfind("Frame ", 0) == 0 ? outside.find(": ") : std::string_view::npos;
    const std::string_view where = after == std::string_view::npos ? outside : outside.substr(after + 2);
    return std::string(list) + " line " + std::to_string(line) + " (run " + std::string(text_trim(run)) + "): " +
           std::string(where) + ": nothing moved";
}
}  // namespace detail

namespace {

// One run of the list as SCAN /MULTIRUN collects it.
struct Run {
    // The place of the line in the list, blank lines counted, so it can be higher than the run's
    // sequence number.
    std::int32_t line = 0;
    FixedText<4> run;
    FixedText<40> number;
    float start = 0.0F;
    float seconds = 0.0F;
};

// The names of runs first..last, before anything moves: a name that cannot
// be built, or two runs with the same name, refuse the command.
StatusCode check_run_names(TextIn job, std::int32_t first, std::int32_t last) {
    // The pass uses the shared read position and leaves it past the runs it has read.
    std::vector<detail::ScanNamedLine> lines;
    // A missing first run is not reported here, because SCAN_MULTIRUN looks for it again and has
    // its own message.
    if (SCAN_FIND_RUN_LINE(first) != 0) return 0;
    for (std::int32_t k = first; k <= last; ++k) {
        Run r;
        // The end of the list alone stops the loop. A line whose numbers do not read still has a
        // run and a frame number, which are what the name needs.
        if (SCAN_PARSE_RUN_LINE(r.line, r.run.span(), r.number.span(), r.start, r.seconds) == -1)
            break;
        lines.push_back({r.line, r.run.str(), r.number.str()});
    }
    return detail::scan_check_frame_names(job, lines, "EditRuns");
}

}  // namespace

StatusCode SCAN_MULTIRUN(std::int32_t& mode) {
    ParamTable<kMultiRunFields>& t = g_forms.multi;
    StatusCode status = detail::scan_check_detector(mode, false);
    if (status != 0) return status;

    GcVector low{};
    GcVector high{};
    GC_GET_FULL_LIMITS(low, high);
    // The limits are taken over when they form a range; otherwise the form keeps those it had.
    if (high[5] > low[5]) {
        t.minima[at(kMYval)] = low[5];
        t.maxima[at(kMYval)] = high[5];
    }
    if (low[7] != 0.0F || high[7] != 0.0F) {
        t.minima[at(kMRsw)] = low[7];
        t.maxima[at(kMRsw)] = high[7];
    }
    const std::int32_t mask = GC_GET_AXES();
    // The fields for Y and the wheel are the last two. A mask of 64 or more shows 11 fields, 32 to
    // 63 shows 10 and a lower one shows 9.
    const std::int32_t shown = mask >= kMaskRsw ? 11 : mask < kMaskY ? 9 : 10;
    CMD_FRAME_PATTERN("DRAV$FRAMES:");
    ParamBlock block = t.block_with_whole_names();
    block.n = shown;
    // The form checks the display settings alone. The starts come from the run list, so the limits
    // are tested by SCAN_CHECK_RUNS once the form is closed.
    block.check = real_time_check(at(kMRealTime), at(kMDisplay));
    // The positions offered are ones the stage may be driven to, the runs
    // ones the run list holds.
    detail::ScanOffered<kMultiRunFields> offered(t);
    offered.position(at(kMYval), kScanY - 1);
    offered.position(at(kMRsw), 7);
    // Both run fields are offered with the number of filled lines as their bound, not the 51 the
    // rows allow.
    const std::int32_t runs_held = detail::scan_count_runs();
    offered.run(at(kMStartRun), runs_held);
    offered.run(at(kMEndRun), runs_held);
    offered.apply(block);
    CMD_GET_PARAMS_CB(mode, block, SCAN_FORM_NOOP, status);
    if (status != 0) return status;

    status = detail::scan_check_flood();
    if (status != 0) return status;

    const std::int32_t first = round_int(t.numbers[at(kMStartRun)], -2.0e9, 2.0e9);
    const std::int32_t last = round_int(t.numbers[at(kMEndRun)], -2.0e9, 2.0e9);
    // Looking for run 1 tells an empty list from one that is too short, and the two cases have
    // different messages.
    status = SCAN_FIND_RUN_LINE(1);
    if (status != 0) {
        CMD_SET_ERROR("No runs in EditRuns array");
        return status;
    }
    const std::string job = param_text(t, at(kMJob));
    status = check_run_names(job, first, last);
    if (status != 0) return status;
    // Needed after the name check, which has moved the read position; it also finds out whether
    // the starting run exists.
    status = SCAN_FIND_RUN_LINE(first);
    if (status != 0) {
        CMD_SET_ERROR("# Runs in EditRuns array < starting Run#: the run list (SCAN /EDITRUNS) has no run " +
                      std::to_string(first));
        return status;
    }

    const std::int32_t white = round_int(t.numbers[at(kMDisplay)], -2.0e9, 2.0e9);
    const std::int32_t real_time = white != 0 && round_int(t.numbers[at(kMRealTime)], -2.0e9, 2.0e9) != 0 ? 1 : 0;
    const std::int32_t pre_clear = round_int(t.numbers[at(kMClear)], -2.0e9, 2.0e9);
    GcVector now{};
    GC_GET_ANGLES(now);
    AxisVector positions{};
    std::copy_n(now.begin(), positions.size(), positions.begin());
    // Unlike the single run, an axis the stage lacks keeps the angle just read.
    if (mask >= kMaskRsw) positions[7] = t.numbers[at(kMRsw)];
    if ((mask & kMaskY) != 0) positions[5] = t.numbers[at(kMYval)];
    // Every run's place stands within the software limits, checked before
    // anything moves.
    SCAN_CHECK_RUNS(first, last, positions, status);
    if (status != 0) return status;
    (void)SCAN_FIND_RUN_LINE(first);

    status = detail::scan_save_configuration();
    if (status != 0) return status;

    // The count is what the user asked for and may exceed the list. With three runs, first 2 and
    // last 51, two frames are taken and k = 3 meets the end. A last run below the first gives no
    // turn of the loop and a status of 0.
    const std::int32_t runs = last - first + 1;
    for (std::int32_t k = 1; k <= runs; ++k) {
        Run r;
        status = SCAN_PARSE_RUN_LINE(r.line, r.run.span(), r.number.span(), r.start, r.seconds);
        // From the second turn on, the end of the list is a normal finish with a notice of k - 1
        // frames. On the first turn it is treated as an error below.
        if (status == kListEnd && k > 1) return detail::scan_list_ended("run", k - 1);
        if (status != 0) {
            CMD_SET_ERROR("No more runs in EditRuns array");
            return status;
        }
        positions[4] = r.start;
        // The series changes the frame number through its span, and the script line needs the one
        // that was read.
        const FixedText<40> number_read = r.number;
        // The series takes the frame count by reference and may change it, so it is a variable set
        // anew for each run.
        std::int32_t one = 1;
        status = SCAN_COLLECT_SERIES(mode, t.values[at(kMTitle)].view(),
                                     t.values[at(kMSample)].view(),
                                     round_int(t.numbers[at(kMSampleNumber)], -2.0e9, 2.0e9), one, positions,
                                     kScanX, 0.0F, r.seconds, job, r.run.view(), r.number.span(), white,
                                     real_time, pre_clear, k == 1 ? 1 : 0);
        if (status != 0) return status;
        // An interrupt ends the list with 0, so it does not count as a failed command.
        if (CMD_CHECK_INTERRUPT() != 0) return 0;

        if (LOG_SCRIPT_IS_ON()) {
            // Each run goes into the script as a single run of one frame with a step of 0, so a
            // replay does not depend on what the run list holds by then.
            std::vector<std::pair<std::string_view, std::string>> items = {
                {"$1", "1"},
                {"/START", detail::scan_left_fixed(r.start, 7, 2)},
                {"/WIDTH", "0.0"},
                {"/SCANTIME", detail::scan_left_fixed(r.seconds, 7, 2)},
                {"/TITLE", t.values[at(kMTitle)].str()},
                {"/SAMPLE", t.values[at(kMSample)].str()},
                {"/NUMSAMPLE", t.values[at(kMSampleNumber)].str()},
                {"/NAME", job},
                {"/RUN", r.run.str()},
                {"/FRAMENO", number_read.str()},
                {"/DISPLAY", t.values[at(kMDisplay)].str()},
                {"/REALTIME", t.values[at(kMRealTime)].str()},
                {"/CLEAR", t.values[at(kMClear)].str()},
            };
            if ((mask & kMaskY) != 0) {
                items.emplace_back("/YVAL", t.values[at(kMYval)].str());
                // A replay takes the fixed value and scan axis of this run.
                items.emplace_back("/FIXED", t.values[at(kMYval)].str());
            }
            if (mask >= kMaskRsw) items.emplace_back("/RSW", t.values[at(kMRsw)].str());
            items.emplace_back("/AXIS", "X");
            detail::scan_record_singlerun(items);
        }
        // The pause is looked at between runs, so there is no waiting after the last one.
        if (k < runs) {
            status = SCAN_WAIT_IF_PAUSED();
            if (status != 0) return status;
        }
    }
    return status;
}

// ---- The list editors ------------------------------------------------------------------------------------

void scan_run_list_check(std::int32_t, TextIn, TextIn edited, TextOut keep, TextOut message,
                         std::int32_t& reject) {
    FixedText<kRunLineLength> normalised;
    // Text beyond 256 characters is not looked at.
    const TextIn line = edited.substr(0, std::min(edited.size(), std::size_t{256}));
    SCAN_CHECK_RUN_LINE(line, normalised.span(), message, reject);
    // The row is rewritten in the fixed layout once it is accepted; a refused one leaves keep
    // alone.
    if (reject == 0) text_set(keep, normalised.view());
    // Comes after the validator because it acts on its refusal. The separators and the four items
    // must agree with those of SCAN_CHECK_RUN_LINE.
    mark_incomplete(line, " ,", 4, reject);
}

void scan_target_list_check(std::int32_t, TextIn, TextIn edited, TextOut keep, TextOut message,
                            std::int32_t& reject) {
    FixedText<kTargetLineLength> normalised;
    SCAN_CHECK_TARGET_LINE(edited, normalised.span(), message, reject);
    if (reject == 0) text_set(keep, normalised.view());
    // A target line needs five items, and a tab separates them as well.
    mark_incomplete(edited, " ,\t", 5, reject);
}

StatusCode SCAN_EDITRUNS(std::int32_t& /*mode*/) {
    if (const StatusCode refused = cmd_takes_no_parameter("SCAN /EDITRUNS"); refused != 0) return refused;
    RunList& list = run_list();
    // One row more than the list has lines, 52 of 32 characters, since edit_lines writes the
    // header into row 0.
    std::vector<char> text((kRunLines + 1) * kRunLineLength, ' ');
    for (std::size_t i = 0; i < kRunLines; ++i)
        text_set(std::span<char>(text.data() + (i + 1) * kRunLineLength, kRunLineLength),
                 list.lines[i].view());
    const StatusCode status = edit_lines(kRunListTitle, kRunListHeader, text,
                                         kRunLines, kRunLineLength, scan_run_list_check);
    // A cancelled edit returns here, before the list has been touched.
    if (status != 0) return status;
    // The read position is not changed by an edit; SCAN_MULTIRUN finds its start again before it
    // reads.
    for (std::size_t i = 0; i < kRunLines; ++i)
        list.lines[i].set(TextIn(text.data() + (i + 1) * kRunLineLength, kRunLineLength));
    return 0;
}

StatusCode SCAN_EDITTARGETS(std::int32_t& /*mode*/) {
    if (const StatusCode refused = cmd_takes_no_parameter("SCAN /EDITTARGETS"); refused != 0) return refused;
    // Refused while targets are being accepted, since the copy written back at the end would
    // replace lines that had come in meanwhile.
    if (SCAN_ACCEPTING_TARGETS()) return ERR_STATUS(6, kFacRad);
    const RadApplyDefer hold_listener;  // the list is copied out and back in
    std::vector<char> text((kTargetLines + 1) * kTargetLineLength, ' ');
    {
        // The lock covers the copying and is released before the editor opens, so other threads do
        // not wait for the user. It is taken again to write the lines back.
        std::lock_guard<std::mutex> lock(target_list_mutex());
        const TargetList& list = target_list();
        for (std::size_t i = 0; i < kTargetLines; ++i)
            text_set(std::span<char>(text.data() + (i + 1) * kTargetLineLength, kTargetLineLength),
                     list.lines[i].view());
    }
    const StatusCode status = edit_lines(kTargetListTitle, kTargetListHeader, text, kTargetLines,
                                         kTargetLineLength, scan_target_list_check);
    if (status != 0) return status;
    std::lock_guard<std::mutex> lock(target_list_mutex());
    TargetList& list = target_list();
    for (std::size_t i = 0; i < kTargetLines; ++i)
        list.lines[i].set(TextIn(text.data() + (i + 1) * kTargetLineLength, kTargetLineLength));
    return 0;
}

// ---- Records -----------------------------------------------------------------------------------------------

namespace {
template <std::size_t N>
StatusCode save_values(const ParamTable<N>& t) {
    // The texts alone are written; the numbers can be worked out from them.
    StatusCode status = 0;
    CFG_WRITE_RECORD(static_cast<std::int32_t>(N), std::span<const FixedText<80>>(t.values), status);
    return status;
}
}  // namespace

StatusCode SCAN_SINGLERUN_SAVE_DEFAULTS() { return save_values(g_forms.single); }

StatusCode SCAN_SINGLERUN_LOAD_DEFAULTS() {
    ParamTable<kSingleRunFields>& t = g_forms.single;
    // The numbers of the read are not used, because in an older layout they would stand at other
    // fields. They are worked out from the texts at the end.
    std::array<float, kSingleRunFields> numbers{};
    StatusCode status = 0;
    CFG_READ_RECORD(static_cast<std::int32_t>(kSingleRunFields), std::span<FixedText<80>>(t.values),
                    numbers, status);
    if (status == kCfgParamMismatch) {
        // The 18-text layout lacks fields 8 and 9.
        constexpr std::size_t kOld = 18;
        std::array<FixedText<80>, kOld> old{};
        // Places 1 to 7 are the same in both layouts, and places 8 to 18 are now fields 10 to 20.
        // The present values go in first, so places an older record does not fill keep them.
        for (std::size_t j = 1; j <= kOld; ++j) old[j - 1] = t.values[at(j <= 7 ? j : j + 2)];
        CFG_REREAD_RECORD(static_cast<std::int32_t>(kOld), std::span<FixedText<80>>(old), numbers,
                          status);
        // The 14-text layout is tried first, then the 13-text one. The loop goes on only while the
        // sizes disagree, so a success or another failure ends it.
        for (const std::int32_t count : {14, 13}) {
            if (status != kCfgParamMismatch) break;
            // Entry i is the place in the 18-text layout of text i of the older record: the first
            // text goes to place 2 and the fourteenth to place 6. Places 1, 7, 11 and 15, which
            // are two headings, the axis and the example, are not in it.
            constexpr std::array<std::size_t, 14> kInto{2, 3, 4, 5, 8, 9, 10, 12, 13, 14, 16, 17, 18, 6};
            std::array<FixedText<80>, 14> older{};
            for (std::size_t i = 0; i < 14; ++i) older[i] = old[kInto[i] - 1];
            CFG_REREAD_RECORD(count, std::span<FixedText<80>>(older), numbers, status);
            if (status != 0) continue;
            // The shorter record has no fixed value, the fourteenth text, so it becomes 0.0.
            if (count == 13) older[13].set("0.0");
            for (std::size_t i = 0; i < 14; ++i) old[kInto[i] - 1] = older[i];
        }
        if (status == 0) {
            // The form is changed once one of the older layouts has been read. The wheel, which
            // they lack, becomes 0.0, and the heading in field 9 is blank.
            for (std::size_t j = 1; j <= kOld; ++j) t.values[at(j <= 7 ? j : j + 2)] = old[j - 1];
            t.values[at(8)].set("0.0");
            t.values[at(9)].clear();
        }
    }
    // After a failed read the numbers are left as they were.
    if (status == 0)
        for (std::size_t i = 0; i < kSingleRunFields; ++i)
            t.numbers[i] = number_of(t.values[i].view());
    return status;
}

StatusCode SCAN_MULTIRUN_SAVE_DEFAULTS() { return save_values(g_forms.multi); }

StatusCode SCAN_MULTIRUN_LOAD_DEFAULTS() {
    ParamTable<kMultiRunFields>& t = g_forms.multi;
    StatusCode status = 0;
    CFG_READ_RECORD(static_cast<std::int32_t>(kMultiRunFields), std::span<FixedText<80>>(t.values),
                    std::span<float>(t.numbers), status);
    if (status == kCfgParamMismatch) {
        // The older record lacks the wheel, which is the last field, so the first ten need no
        // shifting and the wheel is set to 0.0.
        CFG_REREAD_RECORD(static_cast<std::int32_t>(kMultiRunFields - 1),
                          std::span<FixedText<80>>(t.values).first(kMultiRunFields - 1),
                          std::span<float>(t.numbers), status);
        set_value(t, kMRsw, "0.0");
    }
    return status;
}

}  // namespace drav
