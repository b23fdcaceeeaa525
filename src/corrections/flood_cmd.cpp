// The FLOOD verb and the configuration records of its forms.
#include "corrections/flood_cmd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "shell/param_record.h"
#include "settings/system_config.h"
#include "settings/correction_state.h"
#include "corrections/flood_table.h"
#include "display/colour_table.h"
#include "display/contrast_cmd.h"
#include "display/display_frame.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "display/real_time.h"
#include "frames/fra_scale.h"
#include "frames/frame_cmds.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "instrument/hdr_from_config.h"
#include "instrument/det_live.h"
#include "instrument/detector_cmd.h"
#include "instrument/gonio_generator.h"
#include "instrument/standby.h"
#include "shell/audit.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "settings/run_modes.h"
#include "support/fspec.h"
#include "support/rounding.h"
#include "support/scratch_buffer.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/brk.h"
#include "ui/dlg_layout.h"
#include "ui/errtext.h"
#include "ui/option_menu.h"
#include "ui/panels.h"
#include "ui/screen_areas.h"
#include "ui/winprm.h"

namespace drav {

namespace {

// Detector type 1 goes through projections and channel tables; types of 2 and up take the CCD path
// through a flood image.
constexpr std::int32_t kMultiwire = 1;
constexpr std::int32_t kFormWidth = 50;
constexpr std::int32_t kDisabled = 32;
// Entries of the offsets and magnification: /NEW 5..7, /REPROCESS 2..4.
constexpr std::size_t kNewOffsets = 5;
constexpr std::size_t kReprocessOffsets = 2;

// FLOOD_NEW reads the answers by position: 0 seconds, 1 counts, 2 white level, 3 live display, 4
// file, 5 to 7 offsets and magnification, 8 shutter. Moving a row means changing those indices,
// kNewOffsets, the style and width arrays and the entry numbers in FLOOD_NEW_CHOICES.
const std::array<ParamRow, kFloodNewEntries> kNewRows = {{
    {"$1", "Max seconds", "Enter maximum # seconds to add", "15:00", kParamTime,
     kParamAsk | kParamRequired, 0.0F, 65535.0F},
    {"/COUNTS", "Max counts", "Enter maximum # counts to acquire", "10000000", kParamReal,
     kParamRequired, 0.0F, 1.0e37F},
    {"/DISPLAY", "Max display counts", "0=no display, otherwise # counts corresponding to white",
     "63", kParamReal, kParamRequired, -1.0e6F, 1.0e6F},
    {"/REALTIME", "Realtime display (Y/N)", "Check Y for realtime display, N otherwise", "Y",
     kParamTextYesNo, 0, 0.0F, 0.0F},
    {"/FILE", "Output filename", "Enter filename for output correction data (._fl)",
     "normal._fl", kParamOutputFile, kParamAsk, 0.0F, 0.0F},
    {"/XMIN", "Lower X", "Enter X to use as left of corrected frame (0-4095)", "0", kParamReal,
     kParamRequired, 0.0F, 4095.0F},
    {"/YMIN", "Lower Y", "Enter Y to use as bottom of corrected frame (0-4095)", "0", kParamReal,
     kParamRequired, 0.0F, 4095.0F},
    {"/MAG", "Magnification", "Enter magnification factor of correction table (1-32)", "1",
     kParamReal, kParamRequired, 1.0F, 32.0F},
    {"/SHUTTER", "Open && close shutter (Y/N)",
     "Check Y to open shutter before & close after; N otherwise", "N", kParamTextYesNo, 0, 0.0F,
     1.0F},
}};

// Read by position in FLOOD_REPROCESS: 0 input, 1 output, 2 to 4 offsets and magnification. The
// prompts of the first two are replaced at each call to suit the detector.
const std::array<ParamRow, kFloodReprocessEntries> kReprocessRows = {{
    {"$1", "Input projection filename", "Enter filename for input projection data (._pj)",
     "normal", kParamInputFile, kParamAsk | kParamRequired, 0.0F, 0.0F},
    {"$2", "Output correction filename", "Enter filename for output correction data (._fl)",
     "zoom", kParamOutputFile, kParamAsk | kParamRequired, 0.0F, 0.0F},
    {"/XMIN", "Lower X", "Enter X to use as left of corrected frame (0-16383)", "1024",
     kParamReal, kParamRequired, 0.0F, 16383.0F},
    {"/YMIN", "Lower Y", "Enter Y to use as bottom of corrected frame (0-16383)", "1024",
     kParamReal, kParamRequired, 0.0F, 16383.0F},
    {"/MAG", "Magnification", "Enter magnification factor of correction table (1-32)", "2",
     kParamReal, kParamRequired, 1.0F, 32.0F},
}};

const std::array<ParamRow, 1> kLoadRows = {{
    {"$1", "Input filename", "Enter name of flood-field table to load [._fl] (or $DEFAULT)",
     "normal._fl", kParamInputFile, kParamAsk | kParamRequired, 0.0F, 0.0F},
}};

constexpr std::string_view kMultiwireInputPrompt = "Enter filename for input projection data (._pj)";
constexpr std::string_view kMultiwireOutputPrompt =
    "Enter filename for output correction data (._fl)";
constexpr std::string_view kCcdInputPrompt = "Enter filename for input raw flood frame (._ff)";
constexpr std::string_view kCcdOutputPrompt =
    "Enter filename for output flood correction frame (._fl)";

// Parallel to kNewRows, one style per entry. These are the enabled styles from which
// set_offset_fields works out the ones shown.
constexpr std::array<std::int32_t, kFloodNewEntries> kNewStyles{
    kFormDropCombo, kFormDropCombo, kFormDropCombo, kFormCheckBox, kFormEdit,
    kFormDropCombo, kFormDropCombo, kFormDropCombo, kFormCheckBox};
constexpr std::array<std::int32_t, kFloodNewEntries> kNewRowsOfForm{0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr std::array<std::int32_t, kFloodNewEntries> kNewWidths{15, 15, 10, 0, 20, 10, 10, 10, 0};
constexpr std::array<std::int32_t, kFloodReprocessEntries> kReprocessStyles{
    kFormEdit, kFormEdit, kFormDropCombo, kFormDropCombo, kFormDropCombo};
constexpr std::array<std::int32_t, kFloodReprocessEntries> kReprocessRowsOfForm{0, 1, 2, 3, 4};
constexpr std::array<std::int32_t, kFloodReprocessEntries> kReprocessWidths{20, 20, 10, 10, 10};
constexpr std::array<std::int32_t, 1> kNaturalOrder{-1};

// The values follow the rows of kOptions counted from 1, so a row added or moved there needs the
// same change here and in run_option.
enum Option : std::int32_t { kExit = 1, kNew, kLoad, kReprocess, kLinearOption };
constexpr std::array<OptionMenuRow, 5> kOptions = {{
    {"", "Exit", "Return to master menu"},
    {"/NEW", "New", "Acquire data to generate new flood-field correction"},
    {"/LOAD", "Load", "Install a disk-resident flood-field correction table"},
    {"/REPROCESS", "Reprocess", "Generate new table from previous projection data (on disk)"},
    {"/LINEAR", "Linear", "Reset to linear table (i.e., no correction)"},
}};

FloodParams g_params;
// False until params() has filled the tables; clearing it makes the next params() call put the
// defaults back.
bool g_params_made = false;
// Filled together with g_params, so a function that uses it calls params() first.
ParamTable<1> g_load;

// The instrument calls of this verb sit behind replaceable functions; these are the ones that
// reach the real detector and goniometer.
FloodCmdServices program_services() {
    FloodCmdServices s;
    s.check_bias = [](std::int32_t mode) { return DETECTOR_CHECK_BIAS(mode, "Fe", 2); };
    s.get_angles = [](GcVector& angles) { GC_GET_ANGLES(angles); };
    return s;
}
FloodCmdServices g_services = program_services();

// Built on the first call and kept, so a default option set on it lasts until it is changed again.
OptionMenu& menu() {
    static OptionMenu m = option_menu_make("FLOOD", kOptions);
    return m;
}

// Fills all the tables once, on first use. Later calls return them as they stand, so the answers
// of one command are what the next one starts from.
FloodParams& params() {
    if (!g_params_made) {
        param_table_fill(g_params.new_form, kNewRows);
        param_table_fill(g_params.reprocess, kReprocessRows);
        g_params.new_styles = kNewStyles;
        g_params.reprocess_styles = kReprocessStyles;
        param_table_fill(g_load, kLoadRows);
        g_params_made = true;
    }
    return g_params;
}

TextIn calib_dir() { return system_config().calibration_directory.view(); }
std::int32_t detector_type() { return flood_services().detector_type(); }

bool is_yes(TextIn value) { return STR_COMPARE_NOCASE(text_trim(value), "Y", 1) == 0; }

// A number in Fw.d: asterisks when it does not fit.
std::string fixed(double v, int width, int decimals) {
    // With width 7 and 2 decimals, 5.0 gives three blanks and 5.00, while 12345.678 needs 8
    // characters and becomes seven asterisks.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
    std::string s(buf);
    if (static_cast<int>(s.size()) > width) s.assign(static_cast<std::size_t>(width), '*');
    return s;
}

// The offset fields of a CCD detector: shown disabled, held at 0, 0, 1.
template <std::size_t N>
void set_offset_fields(ParamTable<N>& t, std::array<std::int32_t, N>& styles,
                       const std::array<std::int32_t, N>& normal, std::size_t first, bool ccd) {
    // Entries first and first + 1 are the offsets and first + 2 is the magnification. For /NEW,
    // with first = 5, a CCD detector therefore gets 0 in entries 5 and 6 and 1 in entry 7.
    for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t i = first + k;
        // Computed from the normal style and not from the current one, so repeated calls do not
        // add kDisabled twice and a multiwire detector gets its fields enabled again.
        styles[i] = normal[i] + (ccd ? kDisabled : 0);
        if (!ccd) continue;
        // Text and number are both set: the text is what the form shows and what is recorded, the
        // number is what the command computes with.
        t.values[i].set(k == 2 ? "1" : "0");
        t.numbers[i] = k == 2 ? 1.0F : 0.0F;
    }
}

// The form step shared by /NEW and /REPROCESS. It works on t's own block, so the answers are
// afterwards found in t.values and t.numbers; on a nonzero status the callers stop before using
// them.
template <std::size_t N>
StatusCode take_form(std::int32_t mode, ParamTable<N>& t, const std::array<std::int32_t, N>& styles,
                     const std::array<std::int32_t, N>& rows,
                     const std::array<std::int32_t, N>& widths, ParamChoiceRoutine choices,
                     decltype(ParamBlock::check) check = {},
                     std::optional<std::array<float, N>> offered_low = std::nullopt) {
    ParamBlock block = t.block_with_whole_names();
    block.check = std::move(check);
    // Narrower lows for what the form offers untyped.
    if (offered_low) {
        // Only the offered range is narrowed; t.minima keeps its wider limit, and a typed value
        // that is too low is left to the check routine.
        block.offered_minima = *offered_low;
        block.offered_maxima = t.maxima;
    }
    const ParamLayout layout{rows, styles, widths, kNaturalOrder};
    StatusCode status = 0;
    CMD_GET_PARAMS_FORM_EX(mode, block, layout, kFormWidth, choices, CMD_NO_CHECK, status);
    return status;
}

// Called only after install() has returned 0, so a command that failed is not recorded as done.
template <std::size_t N>
void record(std::string_view verb, const ParamTable<N>& t) {
    cmd_record_command_whole(verb, static_cast<std::int32_t>(N), t.names, t.values, t.whole, t.flags);
}

// A status of 0 means go on; callers treat anything else as a refusal.
void ask(TextIn question, StatusCode& status) { MSG_ASK_YES_NO(question, status); }

// The direct-beam questions before an exposure with the shutter; 0 to go on.
StatusCode check_direct_beam() {
    GcVector angles{};
    g_services.get_angles(angles);
    // Brings angles into -180 to 180: 350 becomes -10, so a detector just on the other side of the
    // beam is also caught by the symmetric limit test.
    auto folded = [](float a) { return a > 180.0F ? a - 360.0F : a; };
    const float two_theta = folded(angles[0]);
    const float omega = folded(angles[1]);
    const float limit = flood_direct_beam_limit(system_config().distance_cm);
    StatusCode status = 0;
    if (-limit < two_theta && two_theta < limit) {
        ask("2T angle may be too low. Continue anyway?", status);
        if (status != 0) return status;
    }
    // On folded angles 359.8 and 0.1 compare as -0.2 and 0.1, which is 0.3 apart and raises no
    // question.
    if (std::fabs(two_theta - omega) >= 1.0F) {
        ask("2T and OM angles are not identical. Continue anyway?", status);
        if (status != 0) return status;
    }
    return 0;
}

// The real-time panel and display slot 1 for a collection of size x size
// counts shown up to white.
void prepare_real_time(std::int32_t size, std::int32_t white) {
    display_real_time_panel("Flood-field", FrameHeader, size);
    const DisplayState& ds = display_state();
    real_time_contrast(ds.lower[0], ds.upper[0], white);
    real_time_slot(size, white, "");
}

// Steps 7 to 13 of a new correction: prepare, collect and build into the
// work table, show.
struct Collection {
    // 1 for multiwire, 2 or more for CCD; chooses the collecting routine.
    std::int32_t type = 0;
    float seconds = 0.0F;
    std::int32_t counts = 0;
    std::int32_t white = 0;
    // 1 only when live display was asked for and the white level is not 0.
    std::int32_t real_time = 0;
    std::int32_t x_offset = 0, y_offset = 0, magnification = 1;
    bool shutter = false;
    FileNameText file;
};

// Runs one exposure from header set-up to closing down, leaving the new correction in the work
// table for install(). The frame in memory is replaced, and mode is passed on to the collecting
// and display routines.
StatusCode collect_new(std::int32_t mode, const Collection& c) {
    const SystemConfig& config = system_config();
    const std::int32_t size = config.frame_size;
    DisplayState& ds = display_state();
    // Set before anything is touched and cleared only after the collection and the closing down
    // have both succeeded, so an early return leaves the frame marked invalid.
    frame_memory().frame_invalid = 1;
    ds.current_slot = 1;
    StatusCode status = 0;
    // The generator is back at its operating settings before the header
    // records them.
    if (c.shutter && (status = GENERATOR_TO_OPERATING()) != 0) return status;
    FRA_SET_SCALE_FROM_DETECTOR();
    HDR_INIT_FROM_CONFIG(-1, FrameHeader, "Flood-field data", status);
    if (status != 0) {
        MSG_REPORT_ERROR(status, "-- creating new frame header");
        return status;
    }
    {
        // The status of these three entries is not looked at, so a failure here does not stop the
        // collection. NPIXELB is 4 because FrameImage holds 32-bit counts.
        StatusCode s = 0;
        const std::int32_t four = 4;
        HDR_PUT_TEXT(FrameHeader, kHdrType, "FLOOD", 0, s);
        HDR_PUT_NUM(FrameHeader, kHdrNpixelb, std::span<const std::int32_t>(&four, 1), s);
        HDR_PUT_NUM(FrameHeader, kHdrDistanc, std::span<const float>(&config.distance_cm, 1), s);
    }
    // The panel is this collection's, live display or not (never the one
    // an earlier command left).
    if (c.real_time != 0)
        prepare_real_time(size, c.white);
    else
        display_real_time_panel("Flood-field", FrameHeader, size);

    if (c.shutter) {
        StatusCode s = 0;
        GC_SHUTTER(9999, s);
        TIME_SLEEP(0.1F);
    } else {
        // An exposure without the shutter option ends standby here; STANDBY_START takes it up
        // again after the collection.
        STANDBY_STOP();
    }
    CMD_SHOW_MESSAGE(collect_message(c.type == kMultiwire ? "Collecting flood-field data..."
                                                          : "Collecting flood-field frame...",
                                     c.real_time));
    {
        StatusCode s = 0;
        WIN_SELECT(1, s);
    }
    // When bit 0 is set there is no goniometer to command, and the blocks below that enable and
    // disable the detector and open and close the shutter are skipped.
    const bool gonio = (run_mode_flags().no_goniometer & 1) == 0;
    if (gonio) {
        if (c.shutter) {
            GC_SHUTTER(1, status);
            if (status != 0) return status;
        }
        GC_ENABLE_DETECTOR(status);
        if (status != 0) return status;
    }

    const std::span<std::int32_t> image(FrameImage);
    const auto work = flood_work_table();
    // A collection error is held here and not returned at once, because the detector still has to
    // be disabled and the shutter closed or standby resumed.
    StatusCode collected = 0;
    if (c.type == kMultiwire) {
        // Kept on the heap because of its size. It is needed only during the call: the table built
        // from it goes to work.
        auto projections = std::make_unique<std::array<std::int32_t, kFloodPairEntries>>();
        collected = FLOOD_COLLECT_PROJECTIONS(mode, image, FrameHeader, work, c.seconds, c.counts,
                                              c.real_time, c.white, c.file.view(), c.x_offset,
                                              c.y_offset, c.magnification, FLOOD_NO_ACTION,
                                              *projections);
    } else if (c.type >= 2) {
        collected = FLOOD_COLLECT_FRAME(mode, image, FrameHeader, work, c.seconds, c.counts,
                                        c.real_time, c.white, c.file.view(), c.x_offset,
                                        c.y_offset, c.magnification, FLOOD_NO_ACTION);
    }
    CMD_SHOW_MESSAGE(" ");
    // Each closing step has its own status, so a failure to disable the detector does not keep the
    // shutter step from running.
    StatusCode disabled = 0, closed = 0;
    if (gonio) {
        GC_DISABLE_DETECTOR(disabled);
        if (c.shutter)
            GC_SHUTTER(0, closed);
        else
            closed = STANDBY_START(0.0F, 0.0F);
    }
    // The first failure in this order is returned, so an error of the collection is not hidden by
    // one from closing down.
    for (const StatusCode s : {collected, disabled, closed})
        if (s != 0) return s;

    frame_memory().frame_invalid = 0;
    // A pending break only leaves out the display; the function still returns 0 and the caller
    // goes on to install.
    if (c.type == kMultiwire && BRK_PENDING() == 0) {
        if (c.real_time != 0)
            DISPLAY_INFO_PANEL("Flood-field", kRealTimeDisplay, FrameHeader, 0, 0, 0, size, size,
                               1);
        else
            DISPLAY_FRAME(mode, "$FRAME", 0, 0, c.white, size / 2, size / 2, 1);
    }
    return 0;
}

// Install the work table under name with the form's offsets.
StatusCode install(TextIn name, std::int32_t x_offset, std::int32_t y_offset,
                   std::int32_t magnification, std::int32_t size, std::int32_t type) {
    // The status line is refreshed only when the install succeeded, so on failure it is not
    // redrawn for a table that was not taken over.
    const StatusCode status =
        flood_install_work(text_trim(name), x_offset, y_offset, magnification, size, type);
    if (status != 0) return status;
    flood_services().status_line();
    return 0;
}

// Maps a menu option to its command; kExit and unknown numbers do nothing and return 0.
StatusCode run_option(std::int32_t option, std::int32_t mode) {
    switch (option) {
        case kNew:
            return FLOOD_NEW(mode);
        case kLoad:
            return FLOOD_LOAD(mode);
        case kReprocess:
            return FLOOD_REPROCESS(mode);
        case kLinearOption:
            // The other options read their parameters through a form. This one has none, so stray
            // parameters are refused here, before the correction is reset.
            if (const StatusCode refused = cmd_takes_no_parameter("FLOOD /LINEAR"); refused != 0) return refused;
            return FLOOD_LINEAR(mode);
        default:
            return 0;
    }
}

}  // namespace

// Returns a reference, so a caller can replace single services; flood_cmd_reset() puts the
// program's own back.
FloodCmdServices& flood_cmd_services() { return g_services; }
FloodParams& flood_params() { return params(); }

void flood_cmd_reset() {
    // Clearing the flag first is what makes the params() call refill the tables; otherwise it
    // would return them unchanged.
    g_params_made = false;
    params();
    g_services = program_services();
    // Option 1 is Exit.
    menu().default_option = 1;
}

// Gives the 2-theta limit in degrees below which check_direct_beam asks before exposing. The
// nearer the detector, the wider the limit.
float flood_direct_beam_limit(float distance_cm) {
    constexpr std::array<std::pair<float, float>, 5> kSteps{
        {{34.5F, 14.999F}, {29.5F, 19.999F}, {24.5F, 29.999F}, {19.5F, 39.999F}, {14.5F, 44.999F}}};
    // The steps run from far to near and the first one reached wins, so they must stay in falling
    // order: 30.0 cm passes over 34.5 and takes 29.5, giving 19.999, while 14.0 cm matches none
    // and gets 49.999.
    for (const auto& [from, limit] : kSteps)
        if (distance_cm >= from) return limit;
    return 49.999F;
}

// Entries are numbered from 1 here, one more than their index in kNewRows: 1 is $1, 3 is /DISPLAY
// and 6 to 8 are the offsets and magnification. Only entries with a drop-down style get a list.
std::int32_t FLOOD_NEW_CHOICES() {
    for (const char* text : {"15:00", "30:00", "1:00:00", "12:00:00", "24:00:00"})
        WINPRM_ADD_CHOICE(1, text);
    for (const char* text : {"10000000", "100000000", "1000000000", "2147483647"})
        WINPRM_ADD_CHOICE(2, text);
    for (const char* text : {"7", "15", "31", "63", "127", "255", "511", "1023", "2047", "4095"})
        WINPRM_ADD_CHOICE(3, text);
    WINPRM_ADD_CHOICE(6, "0");
    WINPRM_ADD_CHOICE(7, "0");
    WINPRM_ADD_CHOICE(8, "1");
    return 0;
}

// Entries 3 to 5 are rows 2 to 4 of kReprocessRows, the two offsets and the magnification.
std::int32_t FLOOD_REPROCESS_CHOICES() {
    for (const char* text : {"0", "1024"}) WINPRM_ADD_CHOICE(3, text);
    for (const char* text : {"0", "1024"}) WINPRM_ADD_CHOICE(4, text);
    for (const char* text : {"1", "2"}) WINPRM_ADD_CHOICE(5, text);
    return 0;
}

StatusCode FLOOD_MENU(std::int32_t& mode) {
    // Copied so that the option handler holds the mode by value and not a reference to the
    // caller's variable.
    const std::int32_t m = mode;
    return option_menu_run(menu(), [m](std::int32_t option) { return run_option(option, m); });
}

// Bias, form, file name and, where asked, the angles are checked before collect_new starts the
// exposure. The table is installed, recorded and audited only after the collection has succeeded.
// Any nonzero status ends the command at that step.
StatusCode FLOOD_NEW(std::int32_t mode) {
    StatusCode status = g_services.check_bias(mode);
    if (status != 0) return status;
    const std::int32_t type = detector_type();
    const SystemConfig& config = system_config();
    const std::int32_t size = config.frame_size;
    FloodParams& p = params();
    ParamTable<kFloodNewEntries>& t = p.new_form;
    // Only mode 0, the one in which questions are asked, starts from the default name for this
    // detector; other modes keep the name already in the table.
    if (mode == 0) param_set_file_name(t, 4, flood_default_name(type));
    // The first of two calls: this one settles how the fields are shown, the one after the form
    // overrides what was typed.
    set_offset_fields(t, p.new_styles, kNewStyles, kNewOffsets, type >= 2);

    const std::string title = "FLOOD/NEW Options (" + std::to_string(size) + "x" +
                              std::to_string(size) + " frames)";
    CMD_SET_DIALOG_TITLE(title);
    CMD_FRAME_PATTERN(std::string(text_trim(calib_dir())) + "*._fl");
    // The count limit reaches what the table needs on this detector: the
    // form offers at least that, and a smaller one is refused before
    // anything is collected.
    const std::int64_t need = flood_count_limit_needed(type, size);
    // A copy, so that the limit for this detector and frame size does not stay behind in the table
    // that is kept between commands.
    std::array<float, kFloodNewEntries> offered_low = t.minima;
    offered_low[1] = std::max(offered_low[1], static_cast<float>(need));
    // An empty string accepts the form. The real-time check is asked first and its message wins;
    // the count is compared with need only when that check has nothing to say.
    const auto counts_check = [real_time = real_time_check(3, 2), need, size](
                                  std::span<const FixedText<80>> values, std::span<const float> numbers) {
        std::string words = real_time(values, numbers);
        if (!words.empty() || numbers.size() < 2 || !(static_cast<double>(numbers[1]) < static_cast<double>(need)))
            return words;
        return "Max counts (/COUNTS) " + std::string(text_trim(values[1].view())) +
               " is too few for the flood table of " + std::to_string(size) + "x" + std::to_string(size) +
               " frames on this detector: at least " + std::to_string(need) + " are needed";
    };
    status = take_form(mode, t, p.new_styles, kNewRowsOfForm, kNewWidths, FLOOD_NEW_CHOICES,
                       decltype(ParamBlock::check)(counts_check),
                       std::optional<std::array<float, kFloodNewEntries>>(offered_low));
    if (status != 0) return status;
    // Offsets typed on the command do not reach a CCD correction.
    set_offset_fields(t, p.new_styles, kNewStyles, kNewOffsets, type >= 2);
    // Justified in place because the same text is recorded later.
    STR_LEFT_JUSTIFY(t.values[4].span());

    if (mode == 0) {
        const std::string question =
            "CONFIGURE/EDIT Dist,Xc,Yc = " + fixed(config.distance_cm, 7, 2) + "," +
            fixed(config.beam_x, 6, 1) + "," +
            fixed(static_cast<double>(size - 1) - static_cast<double>(config.beam_y), 6, 1) +
            ". Is this correct? ";
        ask(question, status);
        if (status != 0) return status;
    }

    Collection c;
    c.type = type;
    c.seconds = t.numbers[0];
    // The field admits numbers up to 1.0e37, so the count is capped before it is made an integer;
    // 10000000 passes unchanged.
    c.counts = round_int(std::min(t.numbers[1], 2147483647.0F));
    c.white = round_int(t.numbers[2]);
    // White level 0 means no display and overrides a Y. The rounded level is tested, so 0.4 counts
    // as 0.
    c.real_time = is_yes(t.values[3].view()) && c.white != 0 ? 1 : 0;
    c.x_offset = round_int(t.numbers[5]);
    c.y_offset = round_int(t.numbers[6]);
    c.magnification = round_int(t.numbers[7]);
    c.shutter = round_int(t.numbers[8]) != 0;
    c.file.set(text_trim(param_text(t, 4)));
    // Refused before the collection rather than when its files are written.
    const FloodFileText table = flood_file_name(c.file.view(), "._fl");
    // The name with its extension serves only this length test; c.file goes on as it was given.
    if (const StatusCode refused = file_name_refuse_long(table.view()); refused != 0) return refused;

    // The angle questions need someone to answer them, so they are asked only in mode 0, and only
    // when the shutter will be opened.
    if (c.shutter && mode == 0) {
        status = check_direct_beam();
        if (status != 0) return status;
    }
    status = collect_new(mode, c);
    if (status != 0) return status;

    // The offsets and magnification must be the ones given to the collection, since the work table
    // was built with them.
    status = install(c.file.view(), c.x_offset, c.y_offset, c.magnification, size, type);
    if (status != 0) return status;
    record("FLOOD /NEW", t);
    AUDIT_LOG("Flood > New: New flood correction: " + std::string(c.file.view()));
    return 0;
}

StatusCode FLOOD_LOAD(std::int32_t mode) {
    // Called for its side effect: it makes sure g_load is filled before a name is put into it.
    params();
    // The name lives in flood_load_value(), which is shared outside this command. The form is
    // loaded from it before the question and again after the install.
    param_set_file_name(g_load, 0, flood_load_value().view());
    CMD_FRAME_PATTERN(std::string(text_trim(calib_dir())) + "*._fl");
    ParamBlock block = g_load.block_with_whole_names();
    StatusCode status = 0;
    CMD_GET_PARAMS(mode, block, status);
    if (status != 0) return status;
    const std::string given = param_text(g_load, 0);
    // For a blank answer find_first_not_of returns npos, which substr would reject by throwing;
    // held to the length, it gives an empty name instead.
    const std::size_t first = std::min(given.find_first_not_of(' '), given.size());
    flood_load_value().set(std::string_view(given).substr(first));
    // The installer gets the stored name as a writable span and may change it, which is why the
    // form entry is copied back afterwards, on failure as well.
    status = flood_install_file(mode, flood_load_value().span());
    param_set_file_name(g_load, 0, flood_load_value().view());
    return status;
}

// Rebuilds a correction from data on disk. Multiwire projections become channel tables and a raw
// CCD frame becomes factors; both paths fill the same work table, which is then installed,
// recorded and audited.
StatusCode FLOOD_REPROCESS(std::int32_t mode) {
    const std::int32_t type = detector_type();
    const bool ccd = type >= 2;
    FloodParams& p = params();
    ParamTable<kFloodReprocessEntries>& t = p.reprocess;
    // Set at every call, because the table is kept between commands and the detector type is read
    // afresh each time.
    t.prompts[0].set(ccd ? kCcdInputPrompt : kMultiwireInputPrompt);
    t.prompts[1].set(ccd ? kCcdOutputPrompt : kMultiwireOutputPrompt);
    set_offset_fields(t, p.reprocess_styles, kReprocessStyles, kReprocessOffsets, ccd);
    CMD_FRAME_PATTERN(std::string(text_trim(calib_dir())) + (ccd ? "*._ff" : "*._pj"));
    StatusCode status = take_form(mode, t, p.reprocess_styles, kReprocessRowsOfForm,
                                  kReprocessWidths, FLOOD_REPROCESS_CHOICES);
    if (status != 0) return status;
    // Repeated after the form so that offsets typed on the command are put back to 0, 0 and 1 for
    // a CCD detector.
    set_offset_fields(t, p.reprocess_styles, kReprocessStyles, kReprocessOffsets, ccd);
    for (const std::size_t i : {0U, 1U}) STR_LEFT_JUSTIFY(t.values[i].span());
    // Two forms of the output name are kept: for zoom, the build gets zoom._fl while install()
    // gets zoom as typed.
    const std::string typed(text_trim(param_text(t, 1)));
    const std::string given_input(text_trim(param_text(t, 0)));
    FloodFileText output;
    FSPEC_DEFAULT_EXT(typed, "._fl", output.span());
    FloodFileText input;
    FSPEC_DEFAULT_EXT(given_input, ccd ? "._ff" : "._pj", input.span());
    // Both full names are tested before any data is read, so a name that is too long costs no
    // work.
    for (const TextIn name : {output.view(), input.view()}) {
        if (const StatusCode refused = file_name_refuse_long(name); refused != 0) return refused;
    }
    const std::int32_t x_offset = round_int(t.numbers[2]);
    const std::int32_t y_offset = round_int(t.numbers[3]);
    const std::int32_t magnification = round_int(t.numbers[4]);
    const SystemConfig& config = system_config();
    const auto work = flood_work_table();
    // The configured size holds for multiwire. The CCD path replaces it with the width of the
    // loaded frame, and install() uses whichever is current.
    std::int32_t size = config.frame_size;

    if (type == kMultiwire) {
        auto counts = std::make_unique<std::array<std::int32_t, kFloodPairEntries>>();
        status = FLOOD_READ_PROJECTIONS(given_input, *counts);
        // Cleared before the status is tested, so the progress message does not stay on the screen
        // after a failure.
        CMD_SHOW_MESSAGE(" ");
        if (status != 0) return status;
        FLOOD_BUILD_TABLE(output.view(), *counts, kFloodChannels, size,
                          flood_distance_channels(config.distance_cm), x_offset, y_offset,
                          magnification, work, status);
        CMD_SHOW_MESSAGE(" ");
        if (status != 0) return status;
    } else if (ccd) {
        // The raw flood frame takes the place of the frame in memory, and the build below reads
        // its pixels and header from there.
        status = LOAD_FRAME(mode, frame_image_bytes(), FrameHeader, scratch_buffer_bytes(),
                            input.view(), calib_dir(), -1, " ", " ", 0.0F, 0, 0);
        if (status != 0) return status;
        frame_memory().frame_invalid = 0;
        std::int32_t rows = 0;
        HDR_GET_NUM(FrameHeader, kHdrNcols, std::span(&size, 1), status);
        // Read only if the columns were found, so that the status of the first failure is kept.
        if (status == 0) HDR_GET_NUM(FrameHeader, kHdrNrows, std::span(&rows, 1), status);
        if (status != 0) return status;
        // The factors are laid out size x size: a frame of another shape
        // would be read with the wrong row length.
        if (rows != size) {
            CMD_SET_ERROR("Raw flood frame is not square: " + std::string(text_trim(input.view())));
            return -1;
        }
        FLOOD_BUILD_IMAGE(mode, output.view(), FrameImage, size, config.distance_cm, x_offset,
                          y_offset, magnification, work, FrameHeader, status);
        CMD_SHOW_MESSAGE(" ");
        if (status != 0) {
            // -1 is treated as a failure whose text is already set, as in the refusal of a frame
            // that is not square. For any other code the output name is supplied as the text.
            if (status != -1) CMD_SET_ERROR(output.view());
            return status;
        }
    }
    // size is now the one the table was really built with, which for a CCD frame may differ from
    // the configured size.
    status = install(typed, x_offset, y_offset, magnification, size, type);
    if (status != 0) return status;
    record("FLOOD /REPROCESS", t);
    AUDIT_LOG("Flood > Reprocess: New flood correction: " + std::string(text_trim(output.view())));
    return 0;
}

StatusCode FLOOD_LINEAR(std::int32_t mode) {
    if (mode == 0) {
        StatusCode answer = 0;
        ask("Reset flood table to linear. Are you sure?", answer);
        // Answering no is not an error: the command ends with 0 and the correction stays as it
        // was.
        if (answer != 0) return 0;
    }
    CMD_SHOW_MESSAGE("Resetting correction to linear ...");
    flood_set_linear(detector_type());
    flood_services().status_line();
    CMD_SHOW_MESSAGE(" ");
    CMD_RECORD_COMMAND("FLOOD /LINEAR", 0, {}, {}, {});
    AUDIT_INFO("Flood > Linear");
    if (LOG_ACTIVE()) {
        LOG_WRITE("!" + std::string(52, '='), 0);
        LOG_WRITE(" ", 1);
        LOG_WRITE("FLOOD /LINEAR", 0);
    }
    return 0;
}

// Going through params() means that defaults saved before the first use of the form are the
// built-in ones and not empty entries.
StatusCode FLOOD_NEW_SAVE_DEFAULTS() { return cfg_save_param_table(params().new_form); }
StatusCode FLOOD_NEW_LOAD_DEFAULTS() { return cfg_load_param_table(params().new_form); }

StatusCode FLOOD_LOAD_SAVE_DEFAULTS() {
    params();
    // The name in use may have changed since the form was last shown, so it is copied in before
    // the table is saved.
    param_set_file_name(g_load, 0, flood_load_value().view());
    return cfg_save_param_table(g_load);
}

StatusCode FLOOD_LOAD_LOAD_DEFAULTS() {
    params();
    // The entry starts from the name in use, and the loaded name is taken over only on success, so
    // a failed load leaves flood_load_value() unchanged.
    param_set_file_name(g_load, 0, flood_load_value().view());
    const StatusCode status = cfg_load_param_table(g_load);
    if (status == 0) flood_load_value().set(param_text(g_load, 0));
    return status;
}

StatusCode FLOOD_REPROCESS_SAVE_DEFAULTS() { return cfg_save_param_table(params().reprocess); }
StatusCode FLOOD_REPROCESS_LOAD_DEFAULTS() { return cfg_load_param_table(params().reprocess); }

}  // namespace drav
