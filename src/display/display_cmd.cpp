#include "display/display_cmd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "settings/cfgstore.h"
#include "display/display_frame.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "frames/fra_scale.h"
#include "frames/fra_status.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/slam.h"
#include "support/rounding.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/brk.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/option_menu.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"
#include "ui/winprm.h"

namespace drav {

namespace {

constexpr StatusCode kInterrupted = 1029;
constexpr StatusCode kFileNotFound = 2;

// ---- The option table -------------------------------------------------------------

enum Option : std::int32_t {
    kExit = 1,
    kNew,
    kNext,
    kPrevious,
    kMoviePlus,
    kMovieMinus,
    kHkl,
    kRunNext,
    kRunPrevious,
    kRunMoviePlus,
    kRunMovieMinus,
};
constexpr std::int32_t kOptionCount = 11;

struct OptionRow {
    std::string_view qualifier;
    std::string_view label;
    std::string_view help;
};
constexpr std::array<OptionRow, kOptionCount> kOptions{{
    {"", "Exit", "Return to master menu"},
    {"/NEW", "New Frame", "Specify frame name and parameters, then display"},
    {"/NEXT", "Next Frame", "Display next frame in this series"},
    {"/PREVIOUS", "Prev Frame", "Display previous frame in this series"},
    {"/MOVIE+", "Movie +", "Repeatedly display next frame until key is pressed"},
    {"/MOVIE-", "Movie -", "Repeatedly display previous frame until key is pressed"},
    {"/HKL", "HKL Overlay", "Overlay predicted spot positions on displayed image"},
    {"/RNEXT", "Next Run", "Display next run in this series"},
    {"/RPREVIOUS", "Prev Run", "Display previous run in this series"},
    {"/RMOVIE+", "Movie Run+", "Repeatedly display next run until key is pressed"},
    {"/RMOVIE-", "Movie Run-", "Repeatedly display previous run until key is pressed"},
}};

// What a stepping option shows and writes to the script recording.
struct Stepping {
    Option option;
    std::string_view name;
    std::string_view command;
    bool movie;
};
constexpr std::array<Stepping, 8> kStepping{{
    {kNext, "$NEXT", "DISPLAY /NEXT", false},
    {kPrevious, "$PREV", "DISPLAY /PREV", false},
    {kMoviePlus, "$NEXT", "DISPLAY /MOVIE+", true},
    {kMovieMinus, "$PREV", "DISPLAY /MOVIE-", true},
    {kRunNext, "$RUNNEXT", "DISPLAY /RNEXT", false},
    {kRunPrevious, "$RUNPREV", "DISPLAY /RPREV", false},
    {kRunMoviePlus, "$RUNNEXT", "DISPLAY /RMOVIE+", true},
    {kRunMovieMinus, "$RUNPREV", "DISPLAY /RMOVIE-", true},
}};

// ---- The /NEW block -----------------------------------------------------------------

// Entries 13-15 are the group headings; their kind is the number of fields
// each encloses.
const std::array<ParamRow, 15> kEntries{{
    {"$1", "&Frame filename", "Enter frame file to display ($FRAME for new data)", "$FRAME",
     kParamTextYesNo, kParamAsk | kParamFileName, 0.0F, 0.0F},
    {"/QUADRANT", "&Quadrant", "Enter 0 for full screen, 1-4 for quadrant", "0", kParamReal,
     kParamRequired, 0.0F, 4.0F},
    {"/LO", "&Low counts", "Enter counts to be mapped to lowest display color", "0", kParamReal,
     kParamRequired, 0.0F, 1000000000.0F},
    {"/HI", "&High counts", "Counts mapped to upper display color (-2=use previous, -1=auto)",
     "100", kParamReal, kParamRequired, -2.0F, 1000000000.0F},
    {"/X", "&X", "Enter X-pixel to try to center on screen (0 to frame size-1)", "256",
     kParamReal, kParamRequired, 0.0F, 2047.0F},
    {"/Y", "&Y", "Enter Y-pixel to try to center on screen (0 to frame size-1)", "256",
     kParamReal, kParamRequired, 0.0F, 2047.0F},
    {"/MAG", "&Magnification", "Enter magnification factor (1-16)", "1", kParamReal,
     kParamRequired, 1.0F, 16.0F},
    {"/AUTOINCREMENT", "&Autoincrement", "Enter Y to increment quadrant 1-4 after display", "N",
     kParamTextYesNo, 0, 0.0F, 0.0F},
    {"/GRAPHICS_SAVE", "&Preserve Graphics?",
     "Enter Y to preserve existing graphics over image, N otherwise", "N", kParamTextYesNo, 0,
     0.0F, 0.0F},
    {"/ORIENTATION", "&Use orientation in header",
     "Y to override least squares matrix with that in frame, else N", "N", kParamTextYesNo, 0,
     0.0F, 0.0F},
    {"/VIDEO", "Display associated &video image",
     "Y to load associated video image into video program", "N", kParamTextYesNo, 0, 0.0F, 0.0F},
    {"/OVERLAY", "Add &HKL Overlay", "Y to automatically add HKL overlay, N otherwise", "N",
     kParamTextYesNo, 0, 0.0F, 0.0F},
    {"", "Window", "", "", 1, 0, 0.0F, 0.0F},
    {"", "Level", "", "", 2, 0, 0.0F, 0.0F},
    {"", "Region", "", "", 3, 0, 0.0F, 0.0F},
}};

// The form: the frame file; "Window" with the quadrant; "Level" with the low
// and high counts on one row; "Region" with X, Y and the magnification on
// one row; the yes/no boxes; /OVERLAY hidden.
constexpr std::array<std::int32_t, 15> kRows{0, 2, 5, 5, 8, 8, 8, 10, 11, 12, 13, 14, 1, 4, 7};
constexpr std::array<std::int32_t, 15> kKinds{4, 4, 4, 4, 2, 2, 4, 1, 1, 1, 1, -1, 6, 6, 6};
constexpr std::array<std::int32_t, 15> kWidths{0, -14, -8, -8, -6, -6, -6, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr std::array<std::int32_t, 15> kOrder{0, 12, 1, 13, 2, 3, 14, 4, 5, 6, 7, 8, 9, 10, 11};
const ParamLayout kLayout{kRows, kKinds, kWidths, kOrder};
constexpr std::int32_t kFormWidth = 60;

struct Module {
    DisplaySettings settings;
    DisplayRecentList recent;
    DisplayValues values;
    std::int32_t default_option = 1;
    bool made = false;
};
Module g_module;

DisplayCmdServices g_services;
bool g_services_set = false;

Module& module() {
    if (!g_module.made) {
        param_table_fill(g_module.settings, kEntries);
        for (FixedText<256>& r : g_module.recent) r.clear();
        g_module.values = DisplayValues{};
        g_module.default_option = 1;
        g_module.made = true;
    }
    return g_module;
}

// The option on the command line (0 none); the last one in table order wins.
std::int32_t command_option() {
    std::int32_t option = 0;
    for (std::int32_t i = kNew; i <= kOptionCount; ++i) {
        FixedText<80> value;
        float number = 0.0F;
        if (SLAM_GET_ITEM(kOptions[static_cast<std::size_t>(i - 1)].qualifier, value.span(),
                          number) != 0)
            option = i;
    }
    return option;
}

std::int32_t menu_option() {
    Module& m = module();
    StatusCode status = 0;
    WIN_SELECT(11, status);
    std::int32_t viewport = 0;
    WIN_VIEWPORT(kWinMessageLine, viewport, status);
    std::array<FixedText<32>, kOptionCount> labels;
    std::array<FixedText<64>, kOptionCount> helps;
    for (std::size_t i = 0; i < kOptions.size(); ++i) {
        labels[i].set(kOptions[i].label);
        helps[i].set(kOptions[i].help);
    }
    const std::int32_t chosen = display_cmd_services().option_menu(
        viewport, "DISPLAY", labels, helps, kOptionCount, m.default_option);
    if (chosen < kExit || chosen > kOptionCount) return kExit;
    return chosen;
}

// Complete the /NEW block and take its values.
StatusCode new_frame(std::int32_t command_mode) {
    Module& m = module();
    DisplaySettings& s = m.settings;
    ParamBlock block = s.block_with_whole_names();
    StatusCode status = 0;
    CMD_GET_PARAMS_FORM_EX(command_mode, block, kLayout, kFormWidth, DISPLAY_CHOICES,
                           CMD_NO_CHECK, status);
    if (status != 0) return status;
    DisplayValues& v = m.values;
    v.frame_name.set(param_text(s, 0));
    v.quadrant = round_int(s.numbers[1]);
    v.lower = round_int(s.numbers[2]);
    v.upper = round_int(s.numbers[3]);
    v.x = round_int(s.numbers[4]);
    v.y = round_int(s.numbers[5]);
    v.magnification = round_int(s.numbers[6]);
    v.autoincrement = round_int(s.numbers[7]);
    v.graphics_save = round_int(s.numbers[8]);
    v.orientation = round_int(s.numbers[9]);
    DISPLAY_REMEMBER_NAME(v.frame_name.view());
    if (LOG_SCRIPT_IS_ON())
        cmd_record_command_whole("DISPLAY /NEW", kDisplayStoredValues, s.names, s.values,
                                 s.whole, s.flags);
    if (round_int(s.numbers[10]) != 0) display_cmd_services().video_snapshot(1);
    EV_FLUSH();
    return 0;
}

// The option's stepping row, or nullptr for /NEW and /HKL.
const Stepping* stepping_of(std::int32_t option) {
    for (const Stepping& s : kStepping)
        if (s.option == option) return &s;
    return nullptr;
}

void record_stepping(const Stepping& s) {
    if (LOG_SCRIPT_IS_ON()) LOG_SCRIPT_WRITE(s.command);
    if (LOG_ACTIVE()) {
        LOG_WRITE("!" + std::string(52, '='), 0);
        LOG_WRITE(" ", 1);
        LOG_WRITE(s.command, 0);
    }
}

// True when a key, a released mouse button or the break flag stops a loop;
// the key is used up, and what is typed after it up to the end of the
// command is dropped.  A waiting remote command stops nothing: it waits for
// the command reader.
bool stop_requested() { return ev_stop_key(true) || BRK_PENDING() != 0; }

// The display loop of one choice.
StatusCode display_loop(std::int32_t command_mode, bool stepping, bool movie) {
    DisplayValues& v = module().values;
    DisplayState& ds = display_state();
    StatusCode status = 0;
    for (;;) {
        ++v.movie_count;
        if (movie) {
            char count[16];
            std::snprintf(count, sizeof count, "%4d", static_cast<int>(v.movie_count % 10000));
            CMD_SHOW_MESSAGE(std::string("Displaying frame") + count +
                             ". Press a key to stop after this frame.");
        } else {
            CMD_SHOW_MESSAGE("Displaying...");
        }
        V_PUSH();
        if (v.graphics_save != 0) V_SET_WMASK(V_IMAGE_MASK());
        std::int32_t lower = v.lower;
        std::int32_t upper = v.upper;
        if (stepping) {
            const std::size_t slot =
                static_cast<std::size_t>(std::clamp(ds.current_slot, 1, kDisplaySlots) - 1);
            lower = ds.lower[slot];
            upper = v.upper == -1 ? -2 : ds.upper[slot];
        }
        status = display_cmd_services().display_frame(command_mode, v.frame_name.view(),
                                                      v.quadrant, lower, upper, v.x, v.y,
                                                      v.magnification);
        V_POP();
        CMD_SHOW_MESSAGE(" ");
        if (status != 0 || CMD_CHECK_INTERRUPT() != 0) break;
        FRA_SET_GEOMETRY_SOURCE(v.orientation);
        if (v.autoincrement != 0 && v.quadrant > 0) v.quadrant = v.quadrant % 4 + 1;
        // Only a movie is a loop that any key stops: after one frame a key
        // typed is the next command line's.
        if (!movie || stop_requested()) break;
        TIME_SLEEP(0.1F);
    }
    return status;
}

// The statuses with which a movie reaches the end of its series.
bool series_end(StatusCode status) {
    return status == kFileNotFound || status == fra_status(kFraIndexEof) ||
           status == fra_status(kFraNoPrevName);
}

// Whether the command line names a frame ($1).
bool frame_named() {
    FileNameText name;
    float number = 0.0F;
    return SLAM_GET_ITEM("$1", name.span(), number) != 0 && !text_trim(name.view()).empty();
}

// Whether the command comes from a running script (levels 1 to 3).
bool from_script() {
    int level = 0, line = 0;
    FixedText<kSlamItemText> name;
    SLAM_WHERE(level, name.span(), line);
    return level > 0;
}

}  // namespace

DisplaySettings& display_settings() { return module().settings; }
DisplayRecentList& display_recent_list() { return module().recent; }
DisplayValues& display_values() { return module().values; }

void display_cmd_reset() {
    g_module.made = false;
    module();
}

const ParamLayout& display_form_layout() { return kLayout; }

DisplayCmdServices& display_cmd_services() {
    if (!g_services_set) display_cmd_services_reset();
    return g_services;
}

void display_cmd_services_reset() {
    g_services.display_frame = DISPLAY_FRAME;
    g_services.option_menu = [](std::int32_t viewport, TextIn title,
                                std::span<const FixedText<32>> labels,
                                std::span<const FixedText<64>> helps, std::int32_t n,
                                std::int32_t& default_option) {
        std::vector<std::uint8_t> scratch(8192);
        return UI_OPTION_MENU(viewport, title, labels, helps, n, default_option, scratch,
                              static_cast<std::int32_t>(scratch.size()));
    };
    g_services.video_snapshot = DISPLAY_SET_VIDEO_SNAPSHOT;
    g_services_set = true;
}

StatusCode DISPLAY_MENU(std::int32_t& command_mode) {
    std::int32_t option = command_option();
    // Without an option a typed DISPLAY opens the menu.  A frame the line
    // names is shown first, as /NEW shows it with the line's values, and the
    // menu then steps from it.  A script has no hand to pick from the menu
    // and close it: it shows its frame as /NEW does and goes on.
    const bool menu = option == 0 && !from_script();
    if (option == 0 && (!menu || frame_named())) option = kNew;
    DisplayValues& v = module().values;
    for (;;) {
        const bool from_menu = option == 0;
        if (from_menu) option = menu_option();
        EV_FLUSH();
        if (option == kExit) return 0;

        StatusCode status = 0;
        bool movie = false;
        const Stepping* step = stepping_of(option);
        // A stepping option shows the next frame of the series: a frame
        // named with it would not be shown, and is refused.
        if (step != nullptr && !from_menu) {
            status = cmd_takes_no_parameter("DISPLAY " + std::string(kOptions[static_cast<std::size_t>(option - 1)].qualifier));
            if (status != 0) return status;
        }
        if (step != nullptr) {
            v.frame_name.set(step->name);
            movie = step->movie;
            if (movie) v.movie_count = 0;
            record_stepping(*step);
        } else {
            status = new_frame(command_mode);
        }
        if (status == 0) status = display_loop(command_mode, step != nullptr, movie);

        if (movie && (from_menu || command_mode != 0) && series_end(status)) status = 0;
        if (menu && (status == 0 || status == kInterrupted || BRK_PENDING() != 0)) {
            BRK_SET(0);
            // What the line asked is done: the menu's New Frame asks afresh.
            if (!from_menu) slam_use_up_items();
            option = 0;
            continue;
        }
        return status;
    }
}

StatusCode DISPLAY_SET_LIMITS(std::int32_t lower, std::int32_t upper) {
    DisplayValues& v = module().values;
    v.lower = lower;
    v.upper = upper;
    return 0;
}

StatusCode DISPLAY_SAVE_DEFAULTS() {
    StatusCode status = 0;
    CFG_WRITE_RECORD(kDisplayStoredValues,
                     std::span<const FixedText<80>>(display_settings().values), status);
    return status;
}

StatusCode DISPLAY_LOAD_DEFAULTS() {
    DisplaySettings& s = display_settings();
    StatusCode status = 0;
    CFG_READ_RECORD(kDisplayStoredValues, std::span<FixedText<80>>(s.values),
                    std::span<float>(s.numbers), status);
    // Only a record of another count is read again: after a failed read the
    // last record is the one before, which belongs to another module.
    if (status == kCfgParamMismatch) {
        CFG_REREAD_RECORD(kDisplayOldStoredValues, std::span<FixedText<80>>(s.values),
                          std::span<float>(s.numbers), status);
        if (status == 0) {
            s.values[11].set("N");
            s.numbers[11] = 0.0F;
        }
    }
    return status;
}

std::int32_t DISPLAY_CHOICES() {
    for (const FixedText<256>& r : display_recent_list())
        if (!text_trim(r.view()).empty()) WINPRM_ADD_CHOICE(1, r.view());
    for (std::string_view c : {"0 Full", "1 Lower Left", "2 Lower Right", "3 Upper Left",
                               "4 Upper Right"})
        WINPRM_ADD_CHOICE(2, c);
    WINPRM_ADD_CHOICE(3, "0");
    for (std::string_view c :
         {"7", "15", "31", "63", "127", "255", "511", "1023", "2047", "4095", "8191"})
        WINPRM_ADD_CHOICE(4, c);
    for (std::string_view c : {"1", "2", "4", "8", "16"}) WINPRM_ADD_CHOICE(7, c);
    return 0;
}

StatusCode DISPLAY_REMEMBER_NAME(TextIn name) {
    if (text_trim(name).empty()) return 0;
    DisplayRecentList& list = display_recent_list();
    const FixedText<256> entry(name);
    const std::string_view e = text_trim(entry.view());
    // An equal entry (ignoring case, over the longer length) leaves its place.
    auto same = [e](const FixedText<256>& r) {
        const std::string_view t = text_trim(r.view());
        if (t.size() != e.size()) return false;
        return STR_COMPARE_NOCASE(t, e, static_cast<int>(e.size())) == 0;
    };
    auto found = std::find_if(list.begin(), list.end(), same);
    if (found == list.end()) found = list.end() - 1;
    std::move_backward(list.begin(), found, found + 1);
    list.front() = entry;
    return 0;
}

}  // namespace drav
