// The PROJECT command.
#include "config/project_cmd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "config/cfgfile.h"
#include "config/proj_file.h"
#include "config/proj_lib.h"
#include "config/project_form.h"
#include "config/project_name.h"
#include "settings/system_config.h"
#include "display/display_services.h"
#include "shell/app.h"
#include "shell/audit.h"
#include "shell/cmd_support.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "support/dirs.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/lnm.h"
#include "support/rounding.h"
#include "support/str.h"
#include "ui/brk.h"
#include "ui/editor.h"
#include "ui/errtext.h"
#include "ui/option_menu.h"
#include "ui/panels.h"
#include "ui/screen_areas.h"
#include "ui/vlib.h"

namespace drav {

namespace {

constexpr StatusCode kCancelled = 1029;
constexpr std::int32_t kListWidth = 80;
constexpr std::int32_t kListRows = 20;

using Line = FixedText<kProjLineLength>;

// The detail (a name or spec from the database) with the bytes it may hold
// shown escaped, and where they were read.
StatusCode fail(int code, TextIn detail) {
    CMD_SET_ERROR(proj_text_shown(detail));
    return ERR_STATUS(code, kFacProj);
}
int code_of(StatusCode status) {
    int code = 0;
    int facility = 0;
    ERR_DECODE(status, 0, code, facility);
    return facility == kFacProj ? code : 0;
}

bool same_nocase(TextIn a, TextIn b) {
    const int la = STR_LEN_NONBLANK(a);
    const int lb = STR_LEN_NONBLANK(b);
    return la == lb && STR_COMPARE_NOCASE(a, b, la) == 0;
}

bool exists(TextIn spec) {
    std::int32_t e = 0;
    DIR_EXIST(" ", spec, e);
    return e != 0;
}

// The directory above a directory path ("" when it has none).
std::string parent_of(std::string dir) {
    while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    const std::size_t cut = dir.find_last_of("\\/:");
    if (cut == std::string::npos) return {};
    return dir.substr(0, cut + 1);
}

// Codes 16, 14 and 15 for a configuration file and its directory.
StatusCode check_places(TextIn spec) {
    FixedText<256> directory;
    FSPEC_DIRECTORY(spec, directory.span());
    const std::string dir = directory.str();
    if (!dir.empty()) {
        const std::string drive = parent_of(dir);
        if (!drive.empty() && !exists(drive)) return fail(16, dir);
        if (!exists(dir)) return fail(14, dir);
    }
    if (!exists(spec)) return fail(15, text_trim(spec));
    return 0;
}

// One line of the "Select Project" list: the project's name, "(current)"
// for the current project, and its folder (shortened in its middle to fit
// the line); the bytes a name may hold shown escaped, never played to the
// screen.  The mark's column is there when the list shows the current
// project.
std::string list_line(TextIn name, TextIn spec, bool is_current, bool current_shown, std::size_t name_width) {
    constexpr std::size_t kNameMost = 32;
    constexpr std::string_view kCurrent = "(current)";
    std::string line = str_escape_controls(text_trim(name));
    line.resize(std::max(line.size(), std::min(name_width, kNameMost)), ' ');
    if (current_shown) line += is_current ? "  " + std::string(kCurrent) : std::string(2 + kCurrent.size(), ' ');
    line += "  ";
    FixedText<256> directory;
    FSPEC_EXTRACT(spec, "A:\\B\\", directory.span());
    const std::string folder = str_escape_controls(text_trim(directory.view()));
    const auto width = static_cast<std::size_t>(kListWidth);
    const std::size_t room = line.size() < width ? width - line.size() : 0;
    std::string shown = msg_shorten_paths(folder, room);
    if (shown.size() > room) shown = shown.substr(shown.size() - room);
    line += shown;
    line.resize(width, ' ');
    return line;
}

// The name of the project to pick in command mode: "$1", blank when absent.
// An option that reads no more than the name refuses a further word.
StatusCode name_from_command(std::int32_t mode, std::string_view what, FixedText<kProjNameLength>& name) {
    if (mode == 0) return 0;
    if (!what.empty()) {
        if (const StatusCode refused = cmd_takes_parameters(what, 1); refused != 0) return refused;
    }
    FixedText<kProjNameLength> item;
    float number = 0.0F;
    name.clear();
    if (SLAM_GET_ITEM("$1", item.span(), number) != 0) name.set(text_trim(item.view()));
    return 0;
}

// The clearing after a project change: the whole screen redrawn without a
// hardware palette, else the screen and the frame memory cleared.
StatusCode clear_after_change(std::int32_t mode) {
    if (V_NO_PALETTE() != 0) return SCR_REDRAW(0);
    return CLEAR_SCREEN_DATA(mode, "ALL", 0, 0, 0);
}

// The question before a change in menu mode.
StatusCode ask_save(std::int32_t mode) { return PROJECT_ASK_SAVE(mode); }

void restore(TextIn previous) {
    if (STR_LEN_NONBLANK(previous) == 0) return;
    const StatusCode status = PROJ_SWITCH("$CURRENT", previous);
    if (status != 0) MSG_REPORT_ERROR(-1, "Restore original project failed: " + proj_failure_words(status));
}

// A project change that failed, undone already: said with its cause at the
// end.  Menu mode: reported here, and 1029, so that the menu comes back
// without a second box; command mode: the command's error, the head its
// detail and the cause the words of its status (whole, beyond the
// detail's 128 characters).
StatusCode change_failed(std::int32_t mode, std::string_view head, const std::string& cause) {
    if (mode == 0) {
        MSG_REPORT_ERROR(-1, std::string(head) + ": " + cause);
        return kCancelled;
    }
    return proj_said(head, cause);
}

// ---- /BACKUP values (kept for the run) -------------------------------------------

struct BackupValues {
    ParamTable<4> table;
    FixedText<80> nodata;
    float nodata_number = 0.0F;
    BackupValues() {
        static constexpr std::array<ParamRow, 4> kRows{{
            {"$2", "Archive filename", "Enter filename for the archive of files", "$PROJECT",
             kParamInputFile, kParamAsk, 0.0F, 0.0F},
            {"$3", "Archive directory", "Enter the directory to store the archive of files", "",
             kParamInputFile, kParamOptional, 0.0F, 0.0F},
            {"/NOCALIB", "Exclude calibration files?",
             "Check to exclude all calibration files in the archive", "Y", kParamTextYesNo, 0, 0.0F,
             0.0F},
            {"/NOWORK", "Exclude work files?",
             "Check to exclude all working directory files in the archive", "N", kParamTextYesNo, 0,
             0.0F, 0.0F},
        }};
        param_table_fill(table, kRows);
    }
};
// Built at first use: filling the table reads numbers, which must not
// happen before the program has set up its debug level.
BackupValues& backup_values() {
    static BackupValues values;
    return values;
}
FixedText<kProjNameLength> g_switch_name;

// ---- The option menu -----------------------------------------------------------------

enum Option : std::int32_t {
    kExit = 1, kSwitch, kLoad, kNew, kCopy, kEdit, kBackup, kRemove, kDelete, kMakeDef,
};
constexpr std::array<OptionMenuRow, 10> kOptions{{
    {"", "Exit", "Return to master menu"},
    {"/SWITCH", "Switch", "Change to a different, existing project"},
    {"/LOAD", "Load", "Load a configuration file and create a new project"},
    {"/NEW", "New", "Create a new project from scratch"},
    {"/COPY", "Copy", "Copy the current project to a new project"},
    {"/EDIT", "Edit", "Edit the current project settings"},
    {"/BACKUP", "Backup", "Backup all files in the specified project's directories"},
    {"/REMOVE", "Remove", "Remove a project from the project database"},
    {"/DELETE", "Delete", "Delete all project files and remove from the project database"},
    {"/MAKEDEF", "MakeDef", "Overwrite the default configuration with the current settings"},
}};

OptionMenu& menu() {
    static OptionMenu m = option_menu_make("PROJECT", kOptions);
    return m;
}

StatusCode run_option(std::int32_t option, std::int32_t mode) {
    switch (option) {
        case kSwitch: return PROJECT_SWITCH(mode);
        case kLoad: return PROJECT_LOAD(mode);
        case kNew: return PROJECT_NEW(mode);
        case kCopy: return PROJECT_COPY(mode);
        case kEdit: return PROJECT_EDIT(mode);
        case kBackup: return PROJECT_BACKUP(mode);
        case kRemove: return PROJECT_REMOVE(mode);
        case kDelete: return PROJECT_DELETE(mode);
        case kMakeDef: return PROJECT_MAKEDEF(mode);
        default: return 0;
    }
}

}  // namespace

StatusCode PROJECT_MENU(std::int32_t& mode) {
    return option_menu_run(menu(), [&mode](std::int32_t option) { return run_option(option, mode); });
}

StatusCode PROJECT_SELECT(std::int32_t lookup, std::int32_t allow_current, TextOut name,
                          TextOut spec, std::int32_t& is_current) {
    text_blank(spec);
    is_current = 0;
    FixedText<80> logical;
    StatusCode status = 0;
    APP_LOGICAL_NAME("PROJECT", logical.span(), status);
    Line file;
    LNM_TRANSLATE(logical.view(), file.span(), status);
    if (status != 0) return fail(1, logical.view());

    FixedText<80> detail;
    const std::int32_t channel = PROJ_OPEN(file.view(), " ", 0, detail.span(), status);
    if (status != 0) return fail(2, detail.view());  // the file and why
    Line current;
    PROJ_READ_CURRENT(channel, current.span(), detail.span(), status);
    std::vector<char> list(static_cast<std::size_t>(kProjListCapacity) * kProjLineLength, ' ');
    std::int32_t count = 0;
    if (status == 0) PROJ_READ_LIST(channel, list, kProjLineLength, kProjListCapacity, count, detail.span(), status);
    if (status != 0) count = 0;
    StatusCode ignored = 0;
    PROJ_CLOSE(channel, ignored);

    const auto entry = [&](std::int32_t k) {
        return TextIn(list.data() + static_cast<std::size_t>(k) * kProjLineLength, kProjLineLength);
    };
    std::vector<FixedText<kProjNameLength>> names(static_cast<std::size_t>(count));
    std::vector<Line> specs(static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k)
        PROJ_SPLIT_ENTRY(entry(k), names[static_cast<std::size_t>(k)].span(), specs[static_cast<std::size_t>(k)].span());

    if (count == 0) return fail(12, " ");
    // The one project of the database can be chosen where the current
    // project may be (start-up, /SWITCH, /BACKUP); only a choice that
    // leaves the current project out needs another.
    // A project named is looked for first: a name the database does not
    // hold is said as such, whatever else it holds.
    const bool named = lookup != 0 && STR_LEN_NONBLANK(TextIn(name.data(), name.size())) != 0;
    if (count == 1 && allow_current == 0 && !named) return fail(13, " ");

    std::int32_t left_out = -1;
    if (allow_current == 0) {
        for (std::int32_t k = 0; k < count; ++k) {
            if (!same_nocase(specs[static_cast<std::size_t>(k)].view(), current.view())) continue;
            if (left_out >= 0) return fail(10, current.view());
            left_out = k;
        }
    }

    std::int32_t chosen = -1;
    if (lookup == 0) {
        std::vector<std::int32_t> shown;
        std::vector<char> lines;
        for (std::int32_t k = 0; k < count; ++k) {
            if (k == left_out) continue;
            shown.push_back(k);
        }
        std::size_t name_width = 0;
        bool current_shown = false;
        for (const std::int32_t k : shown) {
            const auto i = static_cast<std::size_t>(k);
            name_width = std::max(name_width, str_escape_controls(text_trim(names[i].view())).size());
            current_shown = current_shown || same_nocase(specs[i].view(), current.view());
        }
        for (const std::int32_t k : shown) {
            const auto i = static_cast<std::size_t>(k);
            const std::string e = list_line(names[i].view(), specs[i].view(), same_nocase(specs[i].view(), current.view()),
                                            current_shown, name_width);
            lines.insert(lines.end(), e.begin(), e.end());
        }
        auto n = static_cast<std::int32_t>(shown.size());
        std::int32_t picked = 0;
        std::int32_t viewport = 0;
        WIN_SELECT(0, status);
        WIN_VIEWPORT(kWinMessageLine, viewport, status);
        const std::int32_t result = UI_EDIT_TEXT(viewport, "Select Project", lines, n, kListWidth, n,
                                                 kListRows, 1, picked, 0, 0, {}, kEdList, nullptr, nullptr);
        if (result != 0 || BRK_PENDING() != 0 || picked < 0 || picked >= static_cast<std::int32_t>(shown.size())) {
            BRK_SET(0);
            return kCancelled;
        }
        chosen = shown[static_cast<std::size_t>(picked)];
    } else {
        const TextIn wanted(name.data(), name.size());
        const bool blank = STR_LEN_NONBLANK(wanted) == 0;
        for (std::int32_t k = 0; k < count && chosen < 0; ++k) {
            const auto i = static_cast<std::size_t>(k);
            if (blank ? same_nocase(specs[i].view(), current.view()) : same_nocase(names[i].view(), wanted))
                chosen = k;
        }
        if (chosen < 0) return fail(5, text_trim(wanted));
    }

    const auto c = static_cast<std::size_t>(chosen);
    text_set(name, names[c].view());
    text_set(spec, specs[c].view());
    is_current = same_nocase(specs[c].view(), current.view()) ? -1 : 0;
    if (is_current != 0 && allow_current == 0) return fail(11, " ");

    status = check_places(specs[c].view());
    if (status != 0) return status;

    for (std::int32_t k = 0; k < count; ++k)
        if (k != chosen && same_nocase(names[static_cast<std::size_t>(k)].view(), names[c].view()))
            return fail(9, names[c].view());
    for (std::int32_t k = 0; k < count; ++k)
        if (k != chosen && same_nocase(specs[static_cast<std::size_t>(k)].view(), specs[c].view()))
            return fail(10, specs[c].view());
    return 0;
}

StatusCode PROJECT_SWITCH(std::int32_t mode) {
    if (const StatusCode refused = name_from_command(mode, "PROJECT /SWITCH", g_switch_name); refused != 0)
        return refused;
    // A project not named is picked from the list, typed as from the menu
    // (an unattended run takes the list's time-out answer: none).
    const std::int32_t lookup = STR_LEN_NONBLANK(g_switch_name.view()) == 0 ? 0 : mode;
    Line spec;
    std::int32_t is_current = 0;
    StatusCode status = PROJECT_SELECT(lookup, -1, g_switch_name.span(), spec.span(), is_current);
    if (status != 0) return status;
    if (is_current != 0) return 0;

    Line previous;
    PROJ_GET_CURRENT(previous.span(), status);
    if (status != 0) return status;
    status = ask_save(mode);
    if (status != 0) return status;

    status = PROJ_SWITCH(g_switch_name.view(), spec.view());
    if (status == 0) {
        status = clear_after_change(mode);
        if (status == 0) {
            CRYST_SHOW_PROJECT(0);
            PANEL_STATUS_LINE();
        }
        return status;
    }
    // The project stays in the database: what failed (a damaged or
    // missing file, a full disk) may be mended.
    const std::string cause = proj_failure_words(status);
    restore(previous.view());
    return change_failed(mode, "Switch project command failed: " + proj_text_shown(g_switch_name.view()), cause);
}

StatusCode PROJECT_LOAD(std::int32_t mode) {
    ParamTable<1> t;
    t.names[0].set("$1");
    t.labels[0].set("Configuration Filename");
    t.prompts[0].set("Enter name of configuration file to load");
    t.types[0] = kParamInputFile;
    t.flags[0] = kParamAsk;
    t.values[0].set("*._sc");
    CMD_FRAME_PATTERN("*._sc");
    ParamBlock block = t.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(mode, block, status);
    if (status != 0) return status;

    // The checks on the file as given; a bare name is then completed from
    // the frames directory (a name with a directory is used as it is: the
    // merge would put the frames directory in front of a Linux path).
    const std::string given(text_trim(t.values[0].view()));
    status = check_places(given);
    if (status != 0) return status;
    Line file(given);
    if (given.find_first_of("\\/:") == std::string::npos)
        FSPEC_MERGE(given, system_config().frames_directory.view(), file.span());

    Line previous;
    PROJ_GET_CURRENT(previous.span(), status);
    if (status != 0) {
        StatusCode answer = 0;
        MSG_ASK_YES_NO("Cannot save current project. Continue loading requested configuration file?", answer);
        if (answer != 0) return kCancelled;
        previous.clear();
    } else {
        status = ask_save(mode);
        if (status != 0) return status;
    }

    status = PROJ_LOAD_CONFIG(file.view());
    if (status == 0) {
        status = clear_after_change(mode);
        if (status == 0) CRYST_SHOW_PROJECT(0);
        return status;
    }
    const std::string cause = proj_failure_words(status);
    restore(previous.view());
    return change_failed(mode, "LOAD configuration file command failed", cause);
}

StatusCode PROJECT_BACKUP(std::int32_t mode) {
    BackupValues& backup = backup_values();
    ParamTable<4>& t = backup.table;
    t.values[0].set("$PROJECT");
    backup.nodata.set("Y");
    backup.nodata_number = 1.0F;

    FixedText<kProjNameLength> name;
    // The archive and its directory follow in the block.
    name_from_command(mode, "", name);
    Line spec;
    std::int32_t is_current = 0;
    StatusCode status = PROJECT_SELECT(mode, -1, name.span(), spec.span(), is_current);
    if (status != 0) return status;

    if (STR_COMPARE_NOCASE(t.values[0].view(), "$PROJECT", 8) == 0) t.values[0].set(name.view().substr(0, 80));
    // Command mode never shows the form: a file name not given stays the
    // project's name.
    t.flags[0] = mode != 0 ? kParamOptional : kParamAsk;
    if (STR_LEN_NONBLANK(t.values[1].view()) == 0) {
        FixedText<80> logical;
        APP_LOGICAL_NAME("FRAMES:", logical.span(), status);
        t.values[1].set(status == 0 ? logical.view() : std::string_view("?"));
    }
    ParamBlock block = t.block();
    const std::array<FixedText<80>, 4> before = t.values;
    const std::array<float, 4> before_numbers = t.numbers;
    status = 0;
    CMD_GET_PARAMS(mode, block, status);
    if (status != 0) return status;
    // A box not given on the command keeps the form's value (the parameter
    // routine reads an absent switch as "N"): typed or from the menu, the
    // calibration files are left out unless asked for.
    if (mode != 0) {
        for (std::size_t i = 0; i < t.values.size(); ++i) {
            if (t.given[i] != 0 || t.flags[i] != 0) continue;
            t.values[i] = before[i];
            t.numbers[i] = before_numbers[i];
        }
    }

    Line directory;
    FSPEC_TRANSLATE_DIR(t.values[1].view(), directory.span());
    Line archive;
    FSPEC_MERGE(directory.str() + t.values[0].str(), ".zip", archive.span());
    if (exists(archive.view())) {
        StatusCode answer = 0;
        MSG_ASK_YES_NO_SAFE("Requested archive file already exists. Update existing archive file?", answer);
        if (answer != 0) return kCancelled;
    }
    return PROJ_ARCHIVE(spec.view(), archive.view(), round_int(t.numbers[3]),
                        round_int(backup.nodata_number), round_int(t.numbers[2]));
}

StatusCode PROJECT_REMOVE(std::int32_t mode) {
    FixedText<kProjNameLength> name;
    if (const StatusCode refused = name_from_command(mode, "PROJECT /REMOVE", name); refused != 0) return refused;
    Line spec;
    std::int32_t is_current = 0;
    const StatusCode status = PROJECT_SELECT(mode, 0, name.span(), spec.span(), is_current);
    const int code = code_of(status);
    if (status == 0 || code == 16 || code == 14 || code == 15) return PROJ_REMOVE(name.view());
    return status;
}

StatusCode PROJECT_DELETE(std::int32_t mode) {
    FixedText<kProjNameLength> name;
    if (const StatusCode refused = name_from_command(mode, "PROJECT /DELETE", name); refused != 0) return refused;
    Line spec;
    std::int32_t is_current = 0;
    StatusCode status = PROJECT_SELECT(mode, 0, name.span(), spec.span(), is_current);
    if (status != 0) return status;

    // A project is deleted whole or not at all: what its folder holds that
    // delete does not remove is said before anything is asked.
    Line directory;
    FSPEC_EXTRACT(spec.view(), "A:\\B\\", directory.span());
    if (const std::string refusal = proj_delete_refusal(directory.view()); !refusal.empty())
        return proj_said("Nothing deleted", refusal);
    // Only a person answers: in command mode the time-out declines.
    constexpr std::string_view kQuestion =
        "Delete all files in data directories and try to remove the directory?";
    StatusCode answer = 0;
    if (mode == 0) {
        MSG_ASK_YES_NO(kQuestion, answer);
    } else {
        MSG_PRESS_ENTER_NO_TIMEOUT(kQuestion, answer);
    }
    if (answer != 0) return kCancelled;

    // The entry goes first, once both questions are answered: a database
    // that cannot be written leaves the files too.
    return PROJ_DELETE_FILES(directory.view(), [&name] { return PROJ_REMOVE(name.view()); });
}

StatusCode PROJECT_MAKEDEF(std::int32_t) {
    if (const StatusCode refused = cmd_takes_no_parameter("PROJECT /MAKEDEF"); refused != 0) return refused;
    StatusCode answer = 0;
    MSG_ASK_YES_NO_SAFE(
        "Save the current configuration as default values (for new/copy/edit \"reset to "
        "defaults\" option)?",
        answer);
    if (answer != 0) return 0;
    const std::string file = project_defaults_file();
    FixedText<80> system;
    StatusCode status = 0;
    APP_LOGICAL_NAME("SYSTEM:", system.span(), status);
    status = 0;
    CFG_SAVE_FILE(file, system.view(), status);
    if (status != 0) {
        CMD_SET_ERROR("Configuration file");
        return status;
    }
    AUDIT_LOG("Project > Overwrite Defaults: " + file);
    return 0;
}

void project_cmd_reset() {
    backup_values() = BackupValues{};
    g_switch_name.clear();
}

}  // namespace drav
