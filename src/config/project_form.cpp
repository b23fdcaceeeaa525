// The project form: /NEW, /COPY, /EDIT, the field check and record 60.
#include "config/project_form.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "config/cfgfile.h"
#include "config/proj_lib.h"
#include "config/project_name.h"
#include "display/display_services.h"
#include "instrument/scan_cmd.h"
#include "os/file_replace.h"
#include "os/self.h"
#include "settings/cfgstore.h"
#include "settings/system_config.h"
#include "shell/app.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/logfile_cmd.h"
#include "shell/params.h"
#include "support/dirs.h"
#include "support/fspec.h"
#include "support/lnm.h"
#include "support/rounding.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/errtext.h"
#include "ui/unattended.h"

namespace drav {

namespace {

constexpr std::size_t kN = kProjectFormEntries;
constexpr std::int32_t kFormStyle = 'P';  // the form's width code
constexpr std::size_t kField = 80;

enum Op : int { kNew = 0, kCopy = 1, kEdit = 2 };
enum Entry : int {
    kCrystalName = 2, kCrystalNumber = 3, kTitle = 4, kWorkDir = 6, kDataDir = 7, kBackup = 8,
    kFirstSample = 10, kLastSample = 17, kResetNote = 18, kClear = 19, kReset = 20,
};

// A new project always starts from the defaults file: no box to tick, a line
// that says so (in place of the hidden heading of /CLEAR and /RESET).
constexpr std::int32_t kNoteStyle = 16;  // read-only text, the whole row
constexpr std::string_view kResetNoteText =
    "A new project starts from the defaults file: user and site too.";

struct FormRow {
    std::string_view name;
    std::string_view label;
    std::string_view prompt;
    std::int32_t type;
    std::array<std::int32_t, 3> flags;  // per operation: /NEW, /COPY, /EDIT
    std::int32_t row;
    std::array<std::int32_t, 3> kind;
};

constexpr std::string_view kSample = "Enter any sample information";
constexpr std::array<FormRow, kN> kRows{{
    {"", "Project Information", "", 3, {0, 0, 0}, 0, {6, 6, 6}},
    {"/CNAME", "Crystal Name (32-X chars)",
     "Name of crystal (project name = crystal name + number)", 1, {1, 1, 4}, 1, {2, 2, 0}},
    {"$1", "Crystal Number (up to 4 digits)",
     "Number of crystal (project name = crystal name + number) (neg=ignore)", 1, {1, 1, 4}, 2,
     {2, 2, 0}},
    {"/TITLE", "Title", "Enter a descriptive title for this project (sample)", 1, {1, 1, 1}, 3,
     {2, 2, 2}},
    {"", "Directory Information", "", 1, {0, 0, 0}, 5, {6, 6, 6}},
    {"/WORKDIR", "Working Directory",
     "Drive:Directory to make current (blank or \"*:\" = no change)", 1, {4, 4, 4}, 6, {2, 2, 0}},
    {"/DATADIR", "Data Directory", "Drive:Directory to hold data frames (blank=working directory)",
     1, {4, 4, 4}, 7, {-2, -2, -2}},
    {"/BACKUP", "Backup Work Directory?", "Backup all files in working directory to data directory",
     1, {0, 0, 0}, 7, {-1, -1, -1}},
    {"", "Crystal Information", "", 8, {0, 0, 0}, 8, {6, 6, 6}},
    {"/FORMULA", "", kSample, 1, {1, 1, 1}, 9, {2, 2, 2}},
    {"/MORPH", "", kSample, 1, {1, 1, 1}, 10, {2, 2, 2}},
    {"/CCOL", "", kSample, 1, {1, 1, 1}, 11, {2, 2, 2}},
    {"/CSIZ1", "", kSample, 1, {2, 2, 2}, 7, {-2, -2, -2}},
    {"/CSIZ2", "", kSample, 1, {2, 2, 2}, 7, {-2, -2, -2}},
    {"/CSIZ3", "", kSample, 1, {2, 2, 2}, 7, {-2, -2, -2}},
    {"/DENSITY", "", kSample, 1, {1, 1, 1}, 12, {2, 2, 2}},
    {"/DENSMETH", "", kSample, 1, {1, 1, 1}, 13, {2, 2, 2}},
    {"", "Clear & Reset Information", "", 1, {0, 0, 0}, 14, {kNoteStyle, -6, -6}},
    {"/CLEAR", "Clear Crystal info?",
     "Clear the crystal face list, reflection array, & orient. matrix", 1, {0, 0, 0}, 15,
     {-1, -1, -1}},
    {"/RESET", "Reset to defaults?", "Reset all, user and site too, to the defaults file (PROJECT /MAKEDEF)", 1, {0, 0, 0}, 15,
     {-1, 1, 1}},
}};

struct Form {
    ParamTable<kN> table;
    std::array<std::int32_t, kN> rows{};
    std::array<std::int32_t, kN> styles{};
    std::array<std::int32_t, kN> widths{};
    // The form is at the screen: always in menu mode, in command mode when
    // it asked for the sample name the command did not give.  A value it
    // must show again is then reported and the form comes back.
    bool shown = false;
};

ProjectFormDefaults fresh_defaults() {
    ProjectFormDefaults d;
    d.values[kCrystalName - 1].set("unknown");
    d.values[kCrystalNumber - 1].set("0");
    d.values[kTitle - 1].set("?");
    d.values[kBackup - 1].set("N");
    for (int k = kFirstSample; k <= kLastSample; ++k) d.values[static_cast<std::size_t>(k - 1)].set("?");
    d.values[kClear - 1].set("Y");
    d.numbers[kClear - 1] = 1.0F;
    d.values[kReset - 1].set("N");
    return d;
}

ProjectFormDefaults g_defaults = fresh_defaults();
Form g_form;

FixedText<80>& value(int k) { return g_form.table.values[static_cast<std::size_t>(k - 1)]; }
float& number(int k) { return g_form.table.numbers[static_cast<std::size_t>(k - 1)]; }

void set_yes_no(int k, bool yes) {
    value(k).set(yes ? "Y" : "N");
    number(k) = yes ? 1.0F : 0.0F;
}

// The form's tables for one operation.
void prepare_table(Op op, std::int32_t mode, bool start_up) {
    ParamTable<kN>& t = g_form.table;
    for (std::size_t i = 0; i < kN; ++i) {
        const FormRow& r = kRows[i];
        const auto o = static_cast<std::size_t>(op);
        const int k = static_cast<int>(i) + 1;
        const bool unnamed = op == kEdit && (k == kCrystalName || k == kCrystalNumber || k == kWorkDir);
        t.names[i].set(unnamed ? std::string_view{} : r.name);
        const bool note = r.kind[o] == kNoteStyle;
        t.labels[i].set(note ? std::string{} : project_form_edit_text(r.label, 1));
        t.prompts[i].set(project_form_edit_text(r.prompt, 2));
        const bool check = std::abs(r.kind[o]) == 1;
        t.types[i] = std::abs(r.kind[o]) == 6 ? r.type : (check ? kParamTextYesNo : kParamText);
        std::int32_t flags = r.flags[o];
        // Command mode shows the form only to ask for the sample name of a
        // new project that the command does not give (nobody could answer
        // it in an unattended run, which refuses the command instead): what
        // else is not given keeps its value.
        const bool asks = op == kNew && k == kCrystalName && !start_up && !ui_unattended();
        if (mode != 0 && (flags & kParamAsk) != 0 && !asks) flags = kParamOptional;
        t.flags[i] = flags;
        t.minima[i] = 0.0F;
        t.maxima[i] = 1.0F;
        g_form.rows[i] = r.row;
        g_form.styles[i] = r.kind[o];
        g_form.widths[i] = 0;
    }
    t.values = g_defaults.values;
    t.numbers = g_defaults.numbers;
}

// A directory of ProjectInfo with its number stepped, translated with a
// final separator; blank stays blank.
FixedText<80> next_directory(TextIn directory) {
    std::string d(text_trim(directory));
    if (d.empty()) return {};
    if (d.back() == '\\' || d.back() == '/') d.pop_back();
    FixedText<80> stepped(d);
    STR_INCREMENT_NAME(stepped.span().first(d.size()), 10);
    FixedText<80> out;
    FSPEC_TRANSLATE_DIR(stepped.view(), out.span());
    return out;
}

// True when the directory's last part is the current project's name (any
// case): the directory "$PROJECT" gave.
bool named_after_project(TextIn directory) {
    std::string d(text_trim(directory));
    while (!d.empty() && (d.back() == '\\' || d.back() == '/')) d.pop_back();
    const std::size_t cut = d.find_last_of("\\/:");
    const std::string last = cut == std::string::npos ? d : d.substr(cut + 1);
    FixedText<128> name;
    CRYST_GET_PROJNAME(name.span());
    const std::string_view project = text_trim(name.view());
    return !last.empty() && last.size() == project.size() &&
           STR_COMPARE_NOCASE(last, project, static_cast<int>(last.size())) == 0;
}

void prepare_values(Op op) {
    const ProjectInfo& p = project_info();
    if (op == kNew) {
        value(kCrystalName).set("unknown");
        value(kCrystalNumber).set("0");
        value(kTitle).set("?");
        value(kWorkDir).set("$PROJECT");
        value(kDataDir).clear();
        for (int k = kFirstSample; k <= kLastSample; ++k) value(k).set("?");
        value(kResetNote).set(kResetNoteText);
        set_yes_no(kClear, true);
        set_yes_no(kReset, true);
        return;
    }
    value(kResetNote).clear();
    value(kCrystalName) = p.crystal_name;
    value(kTitle) = p.title;
    const std::array<const FixedText<80>*, 8> samples{
        &p.chemical_formula, &p.morphology, &p.colour, &p.maximum_dimension,
        &p.intermediate_dimension, &p.minimum_dimension, &p.measured_density, &p.density_method};
    for (int k = kFirstSample; k <= kLastSample; ++k) value(k) = *samples[static_cast<std::size_t>(k - kFirstSample)];
    if (op == kCopy) {
        std::string n(text_trim(p.crystal_number.view()));
        if (n.empty()) n = "0";
        FixedText<80> stepped(n);
        STR_INCREMENT_NAME(stepped.span().first(n.size()), 10);
        value(kCrystalNumber) = stepped;
        // A directory named after the project is named after the copy, from
        // the copy's own name and number when it is made ("$PROJECT"); one of
        // the operator's own is stepped.
        const auto copied = [](TextIn directory) {
            if (named_after_project(directory)) return FixedText<80>("$PROJECT");
            return next_directory(directory);
        };
        if (STR_LEN_NONBLANK(p.working_directory.view()) > 0) value(kWorkDir) = copied(p.working_directory.view());
        if (STR_LEN_NONBLANK(p.data_directory.view()) > 0) value(kDataDir) = copied(p.data_directory.view());
    } else {
        value(kCrystalNumber) = p.crystal_number;
        value(kWorkDir) = p.working_directory;
        value(kDataDir) = p.data_directory;
    }
    set_yes_no(kClear, false);
    set_yes_no(kReset, false);
}

StatusCode show_form(std::int32_t mode) {
    ParamTable<kN>& t = g_form.table;
    const std::array<FixedText<80>, kN> before = t.values;
    const std::array<float, kN> before_numbers = t.numbers;
    ParamBlock block = t.block();
    const ParamLayout layout{g_form.rows, g_form.styles, g_form.widths, {}};
    StatusCode status = 0;
    CMD_GET_PARAMS_FORM_CB(mode, block, layout, kFormStyle, CMD_NO_LIST, PROJECT_CHECK_NAME, status);
    // The parameter routine shows the form for an entry it must ask for.
    const std::size_t name = kCrystalName - 1;
    g_form.shown = mode == 0 || ((t.flags[name] & kParamAsk) != 0 && t.given[name] == 0);
    if (status != 0 || g_form.shown) return status;
    // A box not given on the command keeps the operation's value (the
    // parameter routine reads an absent switch as "N"): /NEW resets.
    for (std::size_t i = 0; i < kN; ++i) {
        if (t.given[i] != 0 || t.flags[i] != 0) continue;
        t.values[i] = before[i];
        t.numbers[i] = before_numbers[i];
    }
    return status;
}

// A value the form must show again.  The form at the screen: reported, and
// the form comes back with the text above its fields (the message line it
// was reported on gives way to the fields' help texts); a command without
// the form: the command's error.  shown: the report's longer form, if any.
void refuse(const std::string& text, const std::string& shown = {}) {
    if (!g_form.shown) {
        CMD_SET_ERROR(text);
        return;
    }
    MSG_REPORT_ERROR(-1, shown.empty() ? text : shown);
    param_note_next_dialog(text);
}

// Step 1: the project name, repaired after the question.  False: form again.
bool check_name() {
    if (!project_number_in_limit(value(kCrystalNumber).view())) {
        refuse(project_number_limit_text(value(kCrystalNumber).view()));
        return false;
    }
    std::int32_t length = 0;
    std::int32_t limit = 0;
    StatusCode status = 0;
    CRYST_PROJNAME(value(kCrystalName).view(), value(kCrystalNumber).view(), length, limit, status);
    if (status == 0) return true;
    StatusCode answer = 0;
    MSG_ASK_YES_NO("Sample name and number are too long or contain non-alphanumeric characters. "
                   "Name will be shortened/modified as needed if you continue.",
                   answer);
    if (answer != 0) {
        CMD_SET_ERROR("Sample name and number are too long or contain non-alphanumeric characters");
        return false;
    }
    project_repair_name(value(kCrystalName), value(kCrystalNumber), length, limit);
    status = 0;
    CRYST_PROJNAME(value(kCrystalName).view(), value(kCrystalNumber).view(), length, limit, status);
    return status == 0;
}

void report_too_long(TextIn text) {
    refuse("Directory name does not fit into 80 characters: " + std::string(text_trim(text)));
}

// Steps 3 and 4.  False (after a message): form again.
bool expand_directories(TextIn project_name, std::array<bool, 2>& from_project) {
    const std::array<int, 2> entries{kWorkDir, kDataDir};
    for (std::size_t i = 0; i < 2; ++i) {
        FixedText<80>& v = value(entries[i]);
        from_project[i] = STR_COMPARE_NOCASE(v.view(), "$PROJECT", 8) == 0;
        std::string expanded;
        if (!project_expand_directory(v.view(), project_name, expanded)) {
            report_too_long(v.view());
            return false;
        }
        v.set(expanded);
    }
    for (const int k : entries) {
        FixedText<256> translated;
        const FixedText<80>& source = k == kDataDir && STR_LEN_NONBLANK(value(kDataDir).view()) == 0
                                          ? value(kWorkDir)
                                          : value(k);
        FSPEC_TRANSLATE_DIR(source.view(), translated.span());
        if (STR_LEN_NONBLANK(translated.view()) > static_cast<int>(kField)) {
            report_too_long(translated.view());
            return false;
        }
        value(k).set(translated.view());
    }
    return true;
}

// The directories as the form showed them, before they were expanded.
using ShownDirectories = std::array<FixedText<80>, 2>;
ShownDirectories shown_directories() { return {value(kWorkDir), value(kDataDir)}; }

// The form comes again with the directories as they were shown: "$PROJECT"
// stays "$PROJECT", so that it follows the name the user types next, and a
// blank data directory stays blank, so that it follows the working one.
void back_to_project(const ShownDirectories& shown) {
    value(kWorkDir) = shown[0];
    value(kDataDir) = shown[1];
}

bool entry_exists(TextIn spec) {
    std::int32_t exists = 0;
    DIR_EXIST(" ", spec, exists);
    return exists != 0;
}

// The first part of path that is there and is no folder (a file the path
// runs through), "" when none.
std::string file_in_path(const std::string& path) {
    std::error_code ec;
    std::filesystem::path part;
    for (const std::filesystem::path& piece : std::filesystem::path(path)) {
        part /= piece;
        const std::filesystem::file_status st = std::filesystem::status(part, ec);
        if (ec || !std::filesystem::exists(st)) return {};
        if (!std::filesystem::is_directory(st)) return part.string();
    }
    return {};
}

// Step 5's directory questions.  False: form again.  ours: the directory
// was made by the program from "$PROJECT" at start-up, so it is created
// without a question.
// A directory that cannot be made is refused with the cause in words, and
// the form comes again: nothing that names it is saved.  The data
// directory that is the working one is asked about once.
bool make_directories(const std::array<bool, 2>& ours) {
    const std::array<int, 2> entries{kWorkDir, kDataDir};
    std::string asked;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string v(text_trim(value(entries[i]).view()));
        if (v.empty() || FSPEC_HAS_WILDCARD(v) != 0) continue;
        const std::string dir = v.substr(0, v.size() - 1);
        if (dir == asked || entry_exists(dir)) continue;
        asked = dir;
        StatusCode answer = 0;
        if (!ours[i]) MSG_ASK_YES_NO(dir + " does not exist. Create it?", answer);
        if (answer != 0) {
            // Declined: the form that comes back says so, without a report.
            if (g_form.shown)
                param_note_next_dialog(dir + " does not exist");
            else
                CMD_SET_ERROR(dir + " does not exist");
            return false;
        }
        StatusCode status = 0;
        DIR_CRE(" ", dir, status);
        if (status != 0) {
            // A file where a folder of the path should be: named as such.
            if (const std::string file = file_in_path(dir); !file.empty()) {
                refuse("Can't create " + dir + ": " + file + " is a file, not a folder");
                return false;
            }
            std::string cause = err_file_words(status);
            if (cause.empty()) {
                FixedText<256> text;
                MSG_ERROR_TEXT(status, text.span());
                cause = std::string(text_trim(text.view()));
            }
            refuse("Can't create " + dir + ": " + cause);
            return false;
        }
    }
    return true;
}

// The log and the script recording closed before a project change.
struct Closed {
    bool log = false;
    bool script = false;
};
Closed close_outputs() {
    Closed c;
    if (LOG_IS_ON()) {
        CMD_WAIT_FOR_KEY("Closing last project's logfile...");
        LOGFILE_OFF();
        LOG_CLOSE();
        c.log = true;
    }
    if (LOG_SCRIPT_IS_ON()) {
        CMD_SHOW_MESSAGE("Closing last project's autoscript...");
        LOGFILE_SCROFF();
        LOG_SCRIPT_CLOSE();
        c.script = true;
    }
    return c;
}

void reopen_outputs(const Closed& c) {
    StatusCode answer = 0;
    if (c.log) {
        MSG_ASK_YES_NO("Start/append log file for new project?", answer);
        if (answer == 0) LOGFILE_ON();
    }
    if (c.script) {
        answer = 0;
        MSG_ASK_YES_NO("Start/append auto-script file for new project?", answer);
        if (answer == 0) LOGFILE_SCRON();
    }
}

// ProjectInfo from the saved defaults (also the loader's step).
void info_from_defaults() {
    ProjectInfo& p = project_info();
    const auto d = [](int k) -> const FixedText<80>& { return g_defaults.values[static_cast<std::size_t>(k - 1)]; };
    p.crystal_name = d(kCrystalName);
    p.crystal_number = d(kCrystalNumber);
    p.title = d(kTitle);
    p.working_directory = d(kWorkDir);
    p.data_directory = d(kWorkDir);
    p.backup_flag = round_int(g_defaults.numbers[kBackup - 1]);
    const std::array<FixedText<80>*, 8> samples{
        &p.chemical_formula, &p.morphology, &p.colour, &p.maximum_dimension,
        &p.intermediate_dimension, &p.minimum_dimension, &p.measured_density, &p.density_method};
    for (int k = kFirstSample; k <= kLastSample; ++k) *samples[static_cast<std::size_t>(k - kFirstSample)] = d(k);
}

void project_name_from_info() {
    std::int32_t length = 0;
    std::int32_t limit = 0;
    StatusCode status = 0;
    CRYST_PROJNAME(project_info().crystal_name.view(), project_info().crystal_number.view(), length,
                   limit, status);
}

constexpr std::array<std::string_view, 3> kVerbs{"PROJECT /NEW", "PROJECT /COPY", "PROJECT /EDIT"};

// A new project that could not be saved or entered in the database: the
// project before it is made current again (its directory, its settings,
// its log files), so that the screen and the database name the same
// project; what was made in the new folder stays.  The failure is said
// with its cause.
StatusCode undo_change(TextIn name, StatusCode status, TextIn previous, const Closed& closed) {
    const std::string cause = proj_failure_words(status);
    if (STR_LEN_NONBLANK(previous) > 0) {
        const StatusCode back = PROJ_SWITCH("$CURRENT", previous);
        if (back != 0) {
            MSG_REPORT_ERROR(-1, "Restore original project failed: " + proj_failure_words(back));
        } else {
            if (closed.log) LOGFILE_ON();
            if (closed.script) LOGFILE_SCRON();
        }
    }
    return proj_said("Project " + std::string(text_trim(name)) + " not made", cause);
}

// Steps 5 (for /NEW and /COPY) to 13 after an accepted form.  again: the
// form must come again.
StatusCode apply(Op op, std::int32_t mode, bool start_up, bool& again) {
    again = false;
    if (!check_name()) return again = true, 0;
    FixedText<128> project_name;
    CRYST_GET_PROJNAME(project_name.span());
    std::array<bool, 2> from_project{};
    const ShownDirectories shown = shown_directories();
    if (!expand_directories(project_name.view(), from_project)) {
        back_to_project(shown);
        return again = true, 0;
    }

    Closed closed;
    // The project current before /NEW or /COPY, made current again when the
    // new one cannot be made whole.
    FixedText<256> previous;
    bool replace_taken = false;
    if (op != kEdit) {
        const std::string config_spec =
            value(kWorkDir).str() + system_config().config_file_name.str();
        if (entry_exists(config_spec)) {
            // At start-up a folder that holds its configuration file is
            // taken back as the project (its entry may have been lost).
            if (start_up && os_spec_is_plain_file(config_spec)) {
                StatusCode answer = 0;
                MSG_ASK_YES_NO("Working directory already contains a configuration file: " +
                                   config_spec + "\nOpen it as the project?",
                               answer);
                if (answer == 0) {
                    StatusCode status = PROJ_LOAD_CONFIG(config_spec);
                    if (status == 0) PROJ_SET_CURRENT(config_spec, status);
                    return status;
                }
            }
            refuse("Working directory already contains a configuration file: " + config_spec,
                   "Working directory already contains a configuration file:" + config_spec +
                       "\nChoose a different directory or use the command PROJECT /LOAD.");
            back_to_project(shown);
            return again = true, 0;
        }
        // A name already taken by a project elsewhere: the new project is
        // made under that name only when it may replace the old one, never
        // renamed while its directory keeps the name asked for.
        const std::string taken = proj_spec_of(project_name.view());
        if (!taken.empty() && STR_COMPARE_NOCASE(taken, config_spec, static_cast<int>(
                                                                      std::max(taken.size(), config_spec.size()))) != 0) {
            StatusCode answer = 0;
            MSG_ASK_YES_NO(std::string(text_trim(project_name.view())) + " is already a project (" + taken +
                               "). Replace it?",
                           answer);
            if (answer != 0) {
                refuse(std::string(text_trim(project_name.view())) +
                       " is already a project: choose another sample name or number");
                back_to_project(shown);
                return again = true, 0;
            }
            replace_taken = true;
        }
        const std::array<bool, 2> ours{start_up && from_project[0], start_up && from_project[1]};
        if (!make_directories(ours)) {
            back_to_project(shown);
            return again = true, 0;
        }
        if (!start_up) {
            const StatusCode saved = PROJECT_ASK_SAVE(mode);
            if (saved != 0) return saved;
            StatusCode ignored = 0;
            PROJ_GET_CURRENT(previous.span(), ignored);
        }
        FixedText<256> directory;
        FSPEC_DIRECTORY(value(kWorkDir).view(), directory.span());
        StatusCode status = 0;
        DIR_SETCUR(" ", directory.view(), status);
        if (status != 0) {
            FixedText<1> drive;
            FixedText<256> current;
            StatusCode ignored = 0;
            DIR_GETCUR(drive.span(), current.span(), ignored);
            const std::string now(text_trim(current.view().substr(0, current.view().find('\0'))));
            refuse("Couldn't set directory to " + value(kWorkDir).str() +
                   ". Current directory is " + now);
            return again = true, 0;
        }
        closed = close_outputs();
    }

    const bool reset = round_int(number(kReset)) == 1;
    if (reset) {
        FixedText<80> system;
        StatusCode ignored = 0;
        APP_LOGICAL_NAME("SYSTEM:", system.span(), ignored);
        CFG_READ_FILE(project_defaults_file(), system.view(), ignored);
    }
    g_defaults.values = g_form.table.values;
    g_defaults.numbers = g_form.table.numbers;
    info_from_defaults();

    const ProjectInfo& p = project_info();
    SCAN_SINGLERUN_SET_TITLE(p.title.view());
    SCAN_MULTIRUN_SET_TITLE(p.title.view());
    SCAN_MULTITARGETS_SET_TITLE(p.title.view());
    SCAN_SET_SAMPLE(p.crystal_name.view());
    if (op != kEdit || reset) {
        SCAN_SINGLERUN_SET_JOBNAME(project_name.view());
        SCAN_MULTIRUN_SET_JOBNAME(project_name.view());
        SCAN_MULTITARGETS_SET_JOBNAME(project_name.view());
    }

    if (op != kEdit) {
        StatusCode status = 0;
        CFG_SAVE_FILE(" ", " ", status);
        if (status != 0) {
            status = undo_change(project_name.view(), status, previous.view(), closed);
        } else {
            status = PROJ_ADD(project_name.view(),
                              p.working_directory.str() + system_config().config_file_name.str(), replace_taken);
            if (status != 0) status = undo_change(project_name.view(), status, previous.view(), closed);
        }
        if (status != 0) return status;
        status = CLEAR_SCREEN_DATA(mode, "ALL", 0, 0, 0);
        if (status != 0) return status;
    }
    system_config().frames_directory = p.working_directory;
    project_name_from_info();
    CRYST_SHOW_PROJECT(0);
    reopen_outputs(closed);

    if (LOG_SCRIPT_IS_ON()) {
        std::array<FixedText<16>, kN> names = g_form.table.names;
        for (std::size_t i = 0; i < kN; ++i)
            if (g_form.styles[i] < 0) names[i].clear();
        CMD_RECORD_COMMAND(kVerbs[static_cast<std::size_t>(op)], static_cast<std::int32_t>(kN), names,
                           g_form.table.values, g_form.table.flags);
    }
    // The user and site typed before went with the reset: said last, so that
    // the saving's own messages and the questions do not cover it, with
    // where to set them.
    if (reset)
        CMD_SHOW_NOTICE("User and site reset to the defaults: set them under Edit > Configure > User Settings");
    return 0;
}

// A command without the form: /NEW needs the sample name (where the form
// cannot ask for it), and /EDIT at least one of the values it changes, on
// the command line.  -1 with the text naming what is missing, else 0.
StatusCode check_given(Op op) {
    const ParamTable<kN>& t = g_form.table;
    if (op == kNew && t.given[kCrystalName - 1] == 0) {
        CMD_SET_ERROR("/CNAME=: the sample name is missing.");
        return -1;
    }
    if (op != kEdit) return 0;
    for (std::size_t i = 0; i < kN; ++i)
        if (t.given[i] != 0 && STR_LEN_NONBLANK(t.names[i].view()) > 0) return 0;
    CMD_SET_ERROR("/TITLE=: value is missing (or /FORMULA=, /MORPH=, /CCOL=, /DENSITY=, "
                  "/DENSMETH=, /RESET).");
    return -1;
}

StatusCode run(Op op, std::int32_t mode) {
    bool start_up = false;
    if (op == kNew && mode >= kStartUpMode) {
        start_up = true;
        mode -= kStartUpMode;
    }
    prepare_table(op, mode, start_up);
    prepare_values(op);
    StatusCode status = 0;
    for (;;) {
        status = show_form(mode);
        if (status == 0 && !g_form.shown && !start_up) status = check_given(op);
        if (status != 0) break;
        bool again = false;
        status = apply(op, mode, start_up, again);
        if (!again) break;
        if (!g_form.shown) {
            // No form to show again: the command ends with its error text.
            status = -1;
            break;
        }
    }
    project_name_from_info();
    return status;
}

}  // namespace

StatusCode PROJECT_NEW(std::int32_t mode) { return run(kNew, mode); }
StatusCode PROJECT_COPY(std::int32_t mode) { return run(kCopy, mode); }
StatusCode PROJECT_EDIT(std::int32_t mode) { return run(kEdit, mode); }

StatusCode PROJECT_ASK_SAVE(std::int32_t) {
    StatusCode answer = 0;
    MSG_ASK_YES_NO("Save the current configuration before changing projects?", answer);
    if (answer != 0) return 0;
    StatusCode status = 0;
    CFG_SAVE_FILE(" ", " ", status);
    if (status != 0) CMD_SET_ERROR("Configuration file");
    return status;
}

StatusCode PROJECT_NEW_SAVE_DEFAULTS() {
    StatusCode status = 0;
    CFG_WRITE_RECORD(17, std::span<const FixedText<80>>(g_defaults.values).first(17), status);
    return status;
}

StatusCode PROJECT_NEW_LOAD_DEFAULTS() {
    StatusCode status = 0;
    if (!cfg_read_enters_project()) {
        // Settings read from a file that is not the project's being entered
        // (CONFIGURE /READ, a start-up or defaults file): the project, its
        // description and where its frames go stay as they are; the record
        // is passed over.
        ProjectFormDefaults passed;
        CFG_READ_RECORD(17, std::span<FixedText<80>>(passed.values).first(17),
                        std::span<float>(passed.numbers).first(17), status);
        return 0;
    }
    CFG_READ_RECORD(17, std::span<FixedText<80>>(g_defaults.values).first(17),
                    std::span<float>(g_defaults.numbers).first(17), status);
    if (status != 0) {
        const ProjectFormDefaults fresh = fresh_defaults();
        for (const int k : {kCrystalName, kCrystalNumber, kTitle, kDataDir, kBackup}) {
            g_defaults.values[static_cast<std::size_t>(k - 1)] = fresh.values[static_cast<std::size_t>(k - 1)];
            g_defaults.numbers[static_cast<std::size_t>(k - 1)] = 0.0F;
        }
        for (int k = kFirstSample; k <= kLastSample; ++k)
            g_defaults.values[static_cast<std::size_t>(k - 1)].set("?");
    }
    // The project's directory is the one that holds its configuration file.
    FixedText<256> name;
    StatusCode open = 0;
    CFG_INQUIRE(name.span(), open);
    FixedText<256> directory;
    if (open == 0 && STR_LEN_NONBLANK(name.view()) > 0) {
        FSPEC_EXTRACT(name.view(), "A:\\B\\", directory.span());
    } else {
        FixedText<1> drive;
        StatusCode ignored = 0;
        DIR_GETCUR(drive.span(), directory.span(), ignored);
        const std::size_t end = directory.view().find('\0');
        if (end != std::string_view::npos) std::fill(directory.span().begin() + static_cast<std::ptrdiff_t>(end), directory.span().end(), ' ');
    }
    FixedText<256> translated;
    FSPEC_TRANSLATE_DIR(directory.view(), translated.span());
    g_defaults.values[kWorkDir - 1].set(translated.view());
    info_from_defaults();
    system_config().frames_directory = project_info().working_directory;
    std::int32_t length = 0;
    std::int32_t limit = 0;
    StatusCode ignored = 0;
    CRYST_PROJNAME(g_defaults.values[kCrystalName - 1].view(), g_defaults.values[kCrystalNumber - 1].view(),
                   length, limit, ignored);
    return 0;
}

void PROJECT_CHECK_NAME(TextOut field_text, TextOut values, std::span<float>, std::int32_t n,
                        std::int32_t field, std::int32_t& refresh) {
    refresh = 0;
    const auto at = [&](int k) -> TextIn {
        const std::size_t from = static_cast<std::size_t>(k - 1) * kField;
        if (k < 1 || k > n || from + kField > values.size()) return {};
        return TextIn(values.data() + from, kField);
    };
    const TextIn typed(field_text.data(), field_text.size());
    std::int32_t length = 0;
    std::int32_t limit = 0;
    StatusCode status = 0;
    if (field == kCrystalName) {
        if (STR_COMPARE_NOCASE(text_trim(typed).substr(0, 7), "PROJECT", 7) == 0 &&
            text_trim(typed).size() >= 7) {
            MSG_REPORT_ERROR(-1, "PROJECT is a reserved name. Please choose another");
            text_set(field_text, at(kCrystalName));
            return;
        }
        CRYST_PROJNAME(typed, at(kCrystalNumber), length, limit, status);
    } else if (field == kCrystalNumber) {
        if (!project_number_in_limit(typed)) {
            MSG_REPORT_ERROR(-1, project_number_limit_text(typed));
            text_set(field_text, at(field));
            refresh = -2;
            return;
        }
        CRYST_PROJNAME(at(kCrystalName), typed, length, limit, status);
    } else if ((field == kWorkDir || field == kDataDir) && STR_LEN_NONBLANK(typed) > 0) {
        FixedText<256> translated;
        FSPEC_TRANSLATE_DIR(typed, translated.span());
        text_set(field_text, translated.view());
        return;
    } else {
        return;
    }
    if (status == -2) {
        if (length > limit) {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%3d", static_cast<int>(limit % 1000));
            MSG_REPORT_ERROR(-1, std::string("Sample name and number combined contain more than ") +
                                     digits + " characters");
        } else {
            MSG_REPORT_ERROR(-1, "Sample name or number contains non-alphanumeric characters");
        }
        text_set(field_text, at(field));
        refresh = -2;
    }
}

std::string project_form_edit_text(std::string_view text, int occurrences) {
    std::string out(text);
    std::size_t from = 0;
    for (int i = 0; i < occurrences; ++i) {
        const std::size_t at = out.find("rystal", from);
        if (at == std::string::npos || at == 0) break;
        const std::size_t start = at - 1;
        // The word alone, one blank after it as before.
        out.replace(start, 7, start == 0 ? "Sample" : "sample");
        from = start + 6;
    }
    return out;
}

bool project_number_in_limit(TextIn number) {
    const std::string_view n = text_trim(number);
    return n.empty() || n[0] == '-' || n.size() <= kProjectNumberDigits;
}

std::string project_number_limit_text(TextIn number) {
    return "Sample number " + std::string(text_trim(number)) + " has more than " +
           std::to_string(kProjectNumberDigits) + " digits";
}

bool project_expand_directory(TextIn value, TextIn project_name, std::string& result) {
    const std::string_view v = text_trim(value);
    if (v.size() < 8 || STR_COMPARE_NOCASE(v.substr(0, 8), "$PROJECT", 8) != 0) {
        result = std::string(v);
        return true;
    }
    std::string root;
    FixedText<80> logical;
    StatusCode status = 0;
    APP_LOGICAL_NAME("FRAMES:", logical.span(), status);
    if (status == 0) {
        std::string name = logical.str();
        if (!name.empty() && name.back() == ':') name.pop_back();
        FixedText<256> translated;
        LNM_TRANSLATE(name, translated.span(), status);
        if (status == 0) root = translated.str();
    }
    if (root.empty()) root = os_data_directory() + "/frames/";
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredths = 0;
    OS_LOCAL_TIME(year, month, day, hour, minute, second, hundredths);
    static constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char y[8];
    std::snprintf(y, sizeof y, "%04d", year % 10000);
    // Parts joined as the root separates its own, what was typed after
    // "$PROJECT" too: a directory never mixes "/" and "\".
    const char sep = fspec_separator_for(root);
    std::string rest(v.substr(8));
    for (char& c : rest)
        if (c == '/' || c == '\\') c = sep;
    const std::string expanded = root + y + sep +
                                 std::string(kMonths[static_cast<std::size_t>(std::clamp(month, 1, 12) - 1)]) +
                                 sep + std::string(text_trim(project_name)) + rest;
    if (expanded.size() > kField) return false;
    result = expanded;
    return true;
}

namespace {

// The letter of a name as the project name may hold it: A-Z and 0-9 as
// they are (upper case), a Latin letter with a mark as its plain letter,
// any other character, whatever its bytes, as one "_".
char project_name_char(std::string_view text, std::size_t i, std::size_t& size) {
    const Utf8Char u = str_utf8_char(text, i);
    if (u.size == 0) {
        size = 1;
        const char c = STR_UPCASE_CHAR(text[i]);
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
    }
    size = u.size;
    // U+00C0..U+00FF: the plain letter, "_" for the two signs.
    static constexpr std::string_view kLatin1 = "AAAAAAACEEEEIIII"
                                                "DNOOOOO_OUUUUYTS"
                                                "AAAAAAACEEEEIIII"
                                                "DNOOOOO_OUUUUYTY";
    if (u.code >= 0xC0 && u.code <= 0xFF) return kLatin1[u.code - 0xC0];
    return '_';
}

std::string project_name_clean(std::string_view text) {
    std::string clean;
    for (std::size_t i = 0, size = 1; i < text.size(); i += size) clean += project_name_char(text, i, size);
    return clean;
}

}  // namespace

void project_repair_name(FixedText<80>& crystal_name, FixedText<80>& crystal_number,
                         std::int32_t /*length*/, std::int32_t limit) {
    // Cleaned first, so that the cut counts the letters the name keeps.
    std::string name = project_name_clean(text_trim(crystal_name.view()));
    const std::string number = project_name_clean(text_trim(crystal_number.view()));
    const std::size_t room = limit > 0 ? static_cast<std::size_t>(limit) : 0;
    if (name.size() + number.size() > room)
        name.resize(std::max<std::size_t>(room > number.size() ? room - number.size() : 0,
                                          std::min<std::size_t>(name.size(), 1)));
    crystal_name.set(name);
    crystal_number.set(number);
}

std::string project_defaults_file() {
    FixedText<4> title;
    APP_TITLE(title.span());
    return title.str() + "defs._sc";
}

ProjectFormDefaults& project_form_defaults() { return g_defaults; }

void project_form_reset() {
    g_defaults = fresh_defaults();
    g_form = Form{};
}

}  // namespace drav
