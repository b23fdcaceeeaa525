#include "shell/app.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "os/file.h"
#include "os/fs.h"
#include "os/oserror.h"
#include "os/path.h"
#include "os/self.h"
#include "os/stdout_file.h"
#include "shell/audit.h"
#include "shell/log.h"
#include "support/console_sink.h"
#include "support/err.h"
#include "support/iopen.h"
#include "support/lnm.h"
#include "support/str.h"
#include "ui/unattended.h"
#include "ui/vlib.h"

namespace drav {

namespace {

AppState g_app;

constexpr std::string_view kConsoleFileName = "stdout.txt";
constexpr std::string_view kProjectDatabaseName = "projects.txt";

// Close what the program writes besides the console, so that nothing
// written is lost on any way out.
void close_outputs() {
    LOG_CLOSE();
    LOG_SCRIPT_CLOSE();
    audit_end_run();
}

// A name given with its colon ("DRAV$FRAMES:") is looked up without it
// first, since a shell cannot set a name holding ":".
bool has_translation(const std::string& name) {
    FixedText<256> value;
    StatusCode status = -1;
    if (!name.empty() && name.back() == ':') {
        LNM_TRANSLATE(name.substr(0, name.size() - 1), value.span(), status);
        if (status == 0) return true;
    }
    LNM_TRANSLATE(name, value.span(), status);
    return status == 0;
}

// The value of an environment name that names an existing directory gets
// its closing "/" when it has none.
void close_directory_value(const std::string& env_name) {
    const char* v = std::getenv(env_name.c_str());
    if (v == nullptr) return;
    std::string value(text_trim(std::string_view(v)));
    if (value.empty()) return;
    const char last = value.back();
    if (last == '/' || last == '\\' || last == ':') return;
    if (!os_path_is_directory(value)) return;
    value.push_back('/');
    setenv(env_name.c_str(), value.c_str(), 1);
}

}  // namespace

AppState& app_state() { return g_app; }

void app_state_reset() {
    if (g_app.console_open) os_restore_stdout();
    g_app = AppState{};
}

void APP_TITLE(TextOut title) { text_set(title, kProgramTitle); }

void APP_LOGICAL_NAME(TextIn name, TextOut result, StatusCode& status) {
    const std::string own = std::string(kProgramTitle.substr(0, 4)) + "$" + std::string(text_trim(name));
    if (has_translation(own)) {
        text_set(result, own);
        status = 0;
        return;
    }
    const std::string teko = "TEKO$" + std::string(text_trim(name));
    if (has_translation(teko)) {
        text_set(result, teko);
        status = 0;
        return;
    }
    text_set(result, own);
    status = -1;
}

#if __has_include("drav_source_dir.h")
#include "drav_source_dir.h"
#endif
#ifndef DRAV_SOURCE_DIR
#define DRAV_SOURCE_DIR "."
#endif

std::string_view app_data_directory() { return DRAV_SOURCE_DIR "/data/sysdata/"; }

std::string_view app_system_directory() { return DRAV_SOURCE_DIR "/data/help/"; }

namespace {
std::vector<std::string> g_refused_directories;

// A directory the environment names for name (its translation, as
// APP_LOGICAL_NAME finds it) that is no directory is refused for this run:
// said, and the program's own default (fallback; none: no directory at
// all) taken in its place in this process alone, so that the next run,
// with the folder there again, takes it.  A value that names another
// logical name ("X:") is left to the file routines.
void refuse_missing_directory(const char* name, std::string_view what, const std::string& fallback) {
    FixedText<256> own;
    StatusCode status = -1;
    APP_LOGICAL_NAME(name, own.span(), status);
    if (status != 0) return;  // not named: the default stands
    FixedText<256> value;
    StatusCode found = -1;
    LNM_TRANSLATE(own.view(), value.span(), found);
    const std::string named(text_trim(value.view()));
    if (found != 0 || named.empty() || named.find(':') != std::string::npos || os_path_is_directory(named)) return;
    std::string words = "Invalid " + std::string(what) + " directory " + named + ": ";
    if (fallback.empty()) {
        for (const char* prefix : {"DRAV", "TEKO"})
            for (const char* joint : {"$", "_"}) unsetenv((std::string(prefix) + joint + name).c_str());
        unsetenv(name);
        words += "not used for this run.";
    } else {
        setenv(("DRAV_" + std::string(name)).c_str(), fallback.c_str(), 1);
        words += "Reset to default " + std::string(what) + " directory " + fallback + " for this run.";
    }
    g_refused_directories.push_back(words);
}
}  // namespace

const std::vector<std::string>& app_refused_directories() { return g_refused_directories; }

void app_default_logical_names() {
    g_refused_directories.clear();
    // The program's folders of its own data that the environment may name.
    refuse_missing_directory("SYSDATA", "system data", std::string(app_data_directory()));
    refuse_missing_directory("SYSTEM", "system", std::string(app_system_directory()));
    refuse_missing_directory("TEST", "test data", std::string(app_data_directory()));
    refuse_missing_directory("SCRIPTS", "scripts", "");
    for (const char* name : {"SYSDATA", "SCRIPTS"}) close_directory_value(name);
    for (const char* name : {"FRAMES", "CALIB", "SYSDATA", "SYSTEM", "SCRIPTS"})
        for (const char* prefix : {"DRAV", "TEKO"})
            for (const char* joint : {"$", "_"})
                close_directory_value(std::string(prefix) + joint + name);
    const std::string dir(app_data_directory());
    FixedText<256> own;
    StatusCode status = -1;
    // The directories that specs name both by the program's logical name
    // ("DRAV$SYSDATA:", which searches take) and bare ("SYSDATA:"): one
    // translation for both, the first of DRAV$NAME, TEKO$NAME, NAME and the
    // default (none for SCRIPTS).
    for (const auto& [name, fallback] : {std::pair<const char*, std::string>{"SYSDATA", dir},
                                         std::pair<const char*, std::string>{"SCRIPTS", ""}}) {
        APP_LOGICAL_NAME(name, own.span(), status);
        FixedText<256> value;
        StatusCode found = -1;
        LNM_TRANSLATE(status == 0 ? own.view() : TextIn(name), value.span(), found);
        const std::string chosen = found == 0 ? std::string(text_trim(value.view())) : fallback;
        if (chosen.empty()) continue;
        if (status != 0) setenv(("DRAV_" + std::string(name)).c_str(), chosen.c_str(), 1);
        setenv(name, chosen.c_str(), 1);
    }

    APP_LOGICAL_NAME("SYSTEM", own.span(), status);
    if (status != 0) setenv("DRAV_SYSTEM", std::string(app_system_directory()).c_str(), 0);

    // The demonstration script of the User menu's first task ("@DRAV$TEST:drav")
    // is shipped with the program's data.
    APP_LOGICAL_NAME("TEST", own.span(), status);
    if (status != 0) setenv("DRAV_TEST", dir.c_str(), 0);

    // The frames and calibration directories: when none is named, ours in
    // the user's data directory, made on first start.  A directory the user
    // named is never made here.
    for (const auto& [name, folder] : {std::pair{"FRAMES", "frames"}, std::pair{"CALIB", "calib"}}) {
        APP_LOGICAL_NAME(name, own.span(), status);
        if (status == 0) continue;
        const std::string data = os_data_directory();
        if (data.empty()) continue;
        const std::string dir = data + "/" + folder;
        if (!os_path_is_directory(dir)) (void)os_make_dir(dir);
        if (os_path_is_directory(dir)) setenv(("DRAV_" + std::string(name)).c_str(), (dir + "/").c_str(), 0);
    }

    // The project database: a file of ours in the user's data directory.
    APP_LOGICAL_NAME("PROJECT", own.span(), status);
    if (status != 0) {
        const std::string data = os_data_directory();
        if (!data.empty()) setenv("DRAV_PROJECT", (data + "/" + std::string(kProjectDatabaseName)).c_str(), 0);
    }
}

void APP_TEST_DATA_PREFIX(TextOut result) { text_set(result, "DRAV$TEST:drav"); }

std::int32_t APP_SET_USER_LEVEL(std::int32_t level) { return std::exchange(g_app.user_level, level); }

std::int32_t APP_GET_USER_LEVEL() { return g_app.user_level; }

void APP_SET_MENU_MARK(TextIn command, std::span<const FixedText<24>> commands,
                       std::span<FixedText<40>> labels, std::int32_t count, std::int32_t state) {
    char mark = 0;
    switch (state) {
        case 1: mark = '+'; break;
        case 0: mark = '.'; break;
        case -1: mark = '_'; break;
        default: return;
    }
    const std::size_t n = std::min({static_cast<std::size_t>(std::max(count, 0)), commands.size(),
                                    labels.size()});
    const int command_length = STR_LEN_NONBLANK(command);
    for (std::size_t i = 0; i < n; ++i) {
        const int entry_length = STR_LEN_NONBLANK(commands[i].view());
        const int k = std::min({command_length, 24, entry_length});
        if (k > 0 && STR_COMPARE_NOCASE(command, commands[i].view(), k) != 0) continue;
        FixedText<40>& label = labels[i];
        label[label[3] == '.' ? 4 : 1] = mark;
    }
}

// ---- The console file ---------------------------------------------------------

void APP_OPEN_STDOUT() {
    if (g_app.console_open) return;
    std::vector<char> directory(4096, ' ');
    if (OS_GET_CUR_DIR(directory) != 0) return;
    g_app.console_directory = directory.data();
    const std::string path = g_app.console_directory + "/" + std::string(kConsoleFileName);
    if (const StatusCode status = os_redirect_stdout(path); status != 0) {
        if (status == kWinOpenFailed && os_redirect_stdout("/dev/null") == 0) {
            ui_note_line(path + ": " + std::string(kOsNotRegularWords) + "; the console lines are not kept");
            g_app.console_open = true;
            g_app.console_kept = false;
        }
        return;
    }
    g_app.console_open = true;
}

void APP_CLOSE_STDOUT() {
    close_outputs();
    if (!g_app.console_open) return;
    g_app.console_open = false;
    DBG_SET_LEVEL(0);
    os_restore_stdout();
    if (!std::exchange(g_app.console_kept, true)) return;
    // The file is looked for where it was made, whatever the working
    // directory is now (a project switch changes it).
    const std::string path = g_app.console_directory + "/" + std::string(kConsoleFileName);
    const std::int64_t size = os_file_size(path);
    if (size < 0) return;
    FixedText<256> value;
    ENV_GET("TEKO$DBGLEVEL", value.span());
    const bool debug_named = STR_LEN_NONBLANK(value.view()) > 0;
    if (size == 0 || !debug_named) FILE_DELETE_PATH(path.c_str());
}

// ---- Hooks and debug prints ---------------------------------------------------

void APP_START_HOOK() {}
void ARGS_START_HOOK(std::int32_t /*flag*/) {}
void ARGS_END_HOOK(std::int32_t /*flag*/) {}
void APP_CLOSE_DISPLAY() { V_CLOSE_DISPLAY(); }

void APP_DEBUG_INT(std::int32_t i) {
    char line[32];
    std::snprintf(line, sizeof line, " %11d\r\n", static_cast<int>(i));
    console_write(line);
}

void APP_DEBUG_REAL(float x) {
    char line[40];
    std::snprintf(line, sizeof line, "   %.8G    \r\n", static_cast<double>(x));
    console_write(line);
}

void APP_DEBUG_HEX(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    std::string line = " ";
    for (int b = 0; b < 4; ++b) line += static_cast<char>((u >> (8 * b)) & 0xFF);
    line += "\r\n";
    console_write(line);
}

}  // namespace drav
