#include "shell/system_spawn.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "os/fs.h"
#include "os/path.h"
#include "os/process.h"
#include "os/program_search.h"
#include "shell/app.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/logfile_cmd.h"
#include "shell/slam.h"
#include "support/dirs.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/lnm.h"
#include "ui/brk.h"
#include "ui/errtext.h"

namespace drav {

namespace {

constexpr StatusCode kAnswerNo = 1029;
constexpr std::size_t kCommandLength = 256;
// What is kept of a command's output for the log.
constexpr std::size_t kSpawnOutputLimit = 64 * 1024;
constexpr std::size_t kSpawnOutputLines = 200;

// The platform's terminals, in the order they are looked for.
constexpr std::array<std::string_view, 2> kTerminals = {"x-terminal-emulator", "xterm"};

SpawnServices g_services;
bool g_services_set = false;
ParamTable<1> g_params;
bool g_params_set = false;

void init_params() {
    g_params = ParamTable<1>{};
    g_params.names[0].set("$1");
    g_params.labels[0].set("Command");
    g_params.prompts[0].set("Enter the command to spawn or \"cmd\" to spawn session");
    g_params.types[0] = 1;
    g_params.flags[0] = 3;
    g_params.minima[0] = 0.0f;
    g_params.maxima[0] = 1.0f;
    g_params.values[0].set("cmd");
    g_params_set = true;
}

bool is_interpreter(std::string_view command) {
    if (command.size() != 3) return false;
    for (std::size_t i = 0; i < 3; ++i)
        if (std::tolower(static_cast<unsigned char>(command[i])) != "cmd"[i]) return false;
    return true;
}

// The significant part of a command text: up to a zero byte, trailing blanks
// removed.
std::string_view significant(TextIn command) {
    std::string_view t = command.substr(0, std::min(command.size(), command.find('\0')));
    return text_trim(t);
}

// argv[0] written as a file spec ("\" or a device) becomes a path.
std::vector<std::string> command_argv(std::string_view command) {
    std::vector<std::string> argv = os_split_command_line(command);
    if (!argv.empty() && argv[0].find_first_of("\\:") != std::string::npos) {
        OsPath path;
        if (os_path_find_existing(argv[0], path) == 0 && path.kind == OsPathKind::file)
            argv[0] = path.path;
    }
    return argv;
}

StatusCode start_wait(const std::vector<std::string>& argv, std::string_view shown);

// What the last command run and waited for wrote (SYSTEM logs it once the
// log is open again).
std::string g_output;
bool g_output_shown = false;

// The lines of a command's output into the log, the last one on the status
// line as well; a command that wrote nothing leaves both alone.
void log_output(std::string_view command) {
    std::vector<std::string> lines;
    std::string_view rest = g_output;
    while (!rest.empty() && lines.size() < kSpawnOutputLines) {
        const std::size_t end = rest.find('\n');
        std::string line(rest.substr(0, end));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    const bool cut = !rest.empty() || g_output.size() >= kSpawnOutputLimit;
    g_output.clear();
    while (!lines.empty() && text_trim(lines.back()).empty()) lines.pop_back();
    if (lines.empty()) return;
    LOG_WRITE("Output of \"" + std::string(command) + "\":", 1);
    for (const std::string& line : lines) LOG_WRITE(line, 0);
    if (cut) LOG_WRITE("(the rest of its output was not kept)", 0);
    CMD_SHOW_NOTICE(lines.back());
    g_output_shown = true;
}

// The user's shell in the terminal, waiting for its end or not; -1 with the
// pending text naming the terminal when it is not there.
StatusCode start_terminal(bool wait) {
    const std::vector<std::string> argv = detail::spawn_terminal_argv();
    if (!detail::spawn_program_exists(argv.front())) {
        CMD_SET_ERROR(detail::spawn_terminal_missing_text(argv.front()));
        return -1;
    }
    return wait ? start_wait(argv, "cmd") : spawn_services().launch(argv, false);
}

// Run argv and wait for its end, the window kept in view with a notice of
// what runs; shown is the command as the user gave it.  An exit code other
// than 0, a signal and the break key end with a message naming the command.
StatusCode start_wait(const std::vector<std::string>& argv, std::string_view shown) {
    const std::string named = "Command \"" + std::string(shown) + "\"";
    CMD_SHOW_MESSAGE(named + " is running; Ctrl+C ends it");
    SpawnEnd end;
    const StatusCode status = spawn_services().run(argv, end);
    g_output = std::move(end.output);
    if (status != 0) return status;
    if (end.interrupted) {
        CMD_SET_ERROR(named);
        return kInterruptedByUser;
    }
    if (end.code == 0) return 0;
    CMD_SET_ERROR(end.code > 0 ? named + " ended with exit code " + std::to_string(end.code)
                               : named + " was ended by signal " + std::to_string(-end.code));
    return -1;
}

// The default of SpawnServices::run: the child in a process group of its
// own; the window's messages pumped while it runs, and the break key (Ctrl+C,
// or ESC) ends the whole group.
StatusCode run_until_end(const std::vector<std::string>& argv, SpawnEnd& end) {
    end = SpawnEnd{};
    OsChild child;
    // What it writes has no terminal to go to: it is kept for the log.
    const StatusCode status = os_child_start(argv, child, true);
    if (status != 0) return status;
    constexpr int kGraceMs = 2000;
    for (;;) {
        os_child_take_output(child, end.output, kSpawnOutputLimit, false);
        if (os_child_ended(child, end.code)) break;
        if (brk_script_pending() != 0) {
            end.interrupted = true;
            os_child_stop(child, kGraceMs, end.code);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    os_child_take_output(child, end.output, kSpawnOutputLimit, true);
    return 0;
}

// A command-line argument, quoted when it holds a blank.
std::string quote_arg(std::string_view arg) {
    if (arg.find_first_of(" \t") == std::string_view::npos) return std::string(arg);
    return "\"" + std::string(arg) + "\"";
}

std::string temp_root() {
    const char* t = std::getenv("TMPDIR");
    std::string dir = (t != nullptr && *t != '\0') ? t : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

// The private directories made for curve files; what is left of them goes
// when the program ends.
struct SpawnTempDirs {
    std::vector<std::string> dirs;
    ~SpawnTempDirs() { remove_all(); }
    void remove_all() {
        for (const std::string& d : dirs) remove(d);
        dirs.clear();
    }
    static void remove(const std::string& dir) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};
SpawnTempDirs g_temp_dirs;

}  // namespace

SpawnServices& spawn_services() {
    if (!g_services_set) spawn_services_reset();
    return g_services;
}

void spawn_services_reset() {
    g_services.launch = [](const std::vector<std::string>& argv, bool wait) {
        return os_process_start(argv, wait);
    };
    g_services.run = run_until_end;
    g_services.ask_yes_no = [](TextIn question, StatusCode& status) {
        MSG_ASK_YES_NO(question, status);
    };
    g_services.write_curve = [](std::int32_t mode, TextIn title, TextOut file, TextIn format,
                                std::int32_t append, float scale) {
        return spawn_write_curve_seam(mode, title, file, format, append, scale);
    };
    g_services_set = true;
}

ParamTable<1>& system_cmd_params() {
    if (!g_params_set) init_params();
    return g_params;
}

void system_spawn_reset() {
    init_params();
    g_output.clear();
    g_output_shown = false;
}

namespace detail {

std::vector<std::string> spawn_terminal_argv() {
    FixedText<256> value;
    StatusCode status = 0;
    LNM_TRANSLATE("DRAV$TERMINAL", value.span(), status);
    std::vector<std::string> argv;
    if (status == 0) argv = os_split_command_line(value.str());
    if (argv.empty()) {
        for (std::string_view terminal : kTerminals) {
            if (os_find_program(terminal).empty()) continue;
            argv.emplace_back(terminal);
            break;
        }
        if (argv.empty()) argv.emplace_back(kTerminals.front());
    }
    if (std::find(argv.begin() + 1, argv.end(), "-e") == argv.end()) {
        const char* shell = std::getenv("SHELL");
        argv.emplace_back("-e");
        argv.emplace_back(shell != nullptr && *shell != '\0' ? shell : "/bin/sh");
    }
    return argv;
}

bool spawn_program_exists(std::string_view program) {
    if (program.find('/') == std::string_view::npos) return !os_find_program(program).empty();
    struct stat st {};
    const std::string path(program);
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string spawn_terminal_missing_text(std::string_view terminal) {
    FixedText<256> value;
    StatusCode status = 0;
    LNM_TRANSLATE("DRAV$TERMINAL", value.span(), status);
    if (status == 0 && !value.str().empty())
        return spawn_not_found_text("Terminal " + std::string(terminal), "PATH (DRAV$TERMINAL)");
    return spawn_not_found_text("Terminal", "PATH for x-terminal-emulator, xterm");
}

std::string spawn_program_missing_text() {
    // Each place by its name and the path it stood for, so that the text
    // never ends on a logical name's own colon.
    FixedText<80> system_dir;
    StatusCode status = 0;
    APP_LOGICAL_NAME("SYSTEM:", system_dir.span(), status);
    std::string where;
    for (const auto& [label, dflt] : {std::pair{system_dir.str(), system_dir.str()},
                                      std::pair{std::string("KARV$SYSTEM:"), std::string("KARV$SYSTEM:")}}) {
        std::string full;
        detail::iopen_full_name("karven", dflt, full);
        OsPath path;
        if (!where.empty()) where += ", ";
        if (full.starts_with(label) || os_path_from_spec(full, path) != 0)
            where += label + " (not defined)";
        else
            where += label + " (" + path.path + ")";
    }
    FixedText<256> drive;
    LNM_TRANSLATE("SystemDrive", drive.span(), status);
    if (status == 0 && !drive.str().empty()) where += ", SystemDrive (" + drive.str() + ")";
    return spawn_not_found_text("Profile-fitting program karven", where);
}

std::string spawn_find_program() {
    struct Place {
        std::string spec;
        std::string dflt;
    };
    std::vector<Place> places;
    FixedText<80> system_dir;
    StatusCode status = 0;
    APP_LOGICAL_NAME("SYSTEM:", system_dir.span(), status);
    places.push_back({"karven", system_dir.str()});
    places.push_back({"karven", "KARV$SYSTEM:"});
    FixedText<256> drive;
    LNM_TRANSLATE("SystemDrive", drive.span(), status);
    if (status == 0 && !drive.str().empty()) {
        for (const char* p : {"\\Mirtos2P\\mirtos2", "\\MirtosP\\karven", "\\Karven\\karven",
                              "\\VestPlus\\karven"})
            places.push_back({drive.str() + p, ""});
    }
    for (const Place& place : places) {
        std::string full;
        detail::iopen_full_name(place.spec, place.dflt, full);
        if (full.size() > kCommandLength) continue;
        if (os_entry_exists(full)) return full;
    }
    return {};
}

}  // namespace detail

StatusCode SPAWN_PROCESS(TextIn command) {
    return spawn_services().launch(command_argv(significant(command)), false);
}

StatusCode spawn_process_wait(TextIn command) {
    return start_wait(command_argv(significant(command)), significant(command));
}

StatusCode SPAWN_NOWAIT(TextIn command) {
    const std::string_view c = significant(command);
    if (c.empty() || is_interpreter(c)) return start_terminal(false);
    return SPAWN_PROCESS(c);
}

StatusCode SYS_COMMAND(TextIn command) {
    const std::string_view c = significant(command);
    if (c.empty() || is_interpreter(c)) return start_terminal(true);
    return start_wait({"/bin/sh", "-c", std::string(c)}, c);
}

StatusCode SYSTEM_RUN(std::int32_t /*command_mode*/, TextIn command) {
    StatusCode status = 0;
    spawn_services().ask_yes_no("Suspend DRAV while spawning another task?  [No] will abort.",
                                status);
    if (status != 0) return kAnswerNo;

    const bool script_was_on = LOG_SCRIPT_IS_ON();
    if (script_was_on) {
        LOGFILE_SCROFF();
        LOG_SCRIPT_CLOSE();
    }
    const bool log_was_on = LOG_IS_ON();
    if (log_was_on) {
        LOGFILE_OFF();
        LOG_CLOSE();
    }

    // The saved directory is kept whole, however long.
    std::string saved(4097, ' ');
    FixedText<2> drive;
    StatusCode dir_status = 0;
    DIR_GETCUR(drive.span(), saved, dir_status);

    status = SYS_COMMAND(command);

    if (dir_status == 0) {
        const std::string_view path = significant(saved);
        DIR_SETCUR("", path, dir_status);
        if (dir_status == kWinInvalidName) dir_status = 0;
    }
    if (status == 0) status = dir_status;
    if (log_was_on) {
        const StatusCode s = LOGFILE_ON();
        if (status == 0) status = s;
    }
    if (script_was_on) {
        const StatusCode s = LOGFILE_SCRON();
        if (status == 0) status = s;
    }
    log_output(significant(command));
    return status;
}

StatusCode SYSTEM_CMD(std::int32_t& command_mode) {
    ParamTable<1>& p = system_cmd_params();
    ParamBlock block = p.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status == 0) {
        status = SYSTEM_RUN(command_mode, p.values[0].view());
        if (status == 0 && LOG_SCRIPT_IS_ON()) CMD_RECORD_COMMAND("SYSTEM", 1, p.names, p.values, p.flags);
    }
    // The last line the command wrote stays on the status line.
    if (!std::exchange(g_output_shown, false)) CMD_SHOW_MESSAGE(" ");
    return status;
}

StatusCode SPAWN_CMD(std::int32_t& /*command_mode*/) {
    FixedText<kCommandLength> command;
    float number = 0.0f;
    FixedText<kCommandLength> item;
    if (SLAM_GET_ITEM("$1", item.span(), number) != 0 && !item.str().empty()) {
        command.set(item.view());
        const StatusCode status = SPAWN_NOWAIT(command.view());
        CMD_SHOW_MESSAGE(" ");
        return status;
    }

    const std::string program = detail::spawn_find_program();
    const int debug = DBG_LEVEL();
    if (program.empty()) {
        CMD_SET_ERROR(detail::spawn_program_missing_text());
        CMD_SHOW_MESSAGE(" ");
        return -1;
    }
    if (debug >= 1) ERR_CONSOLE_LINE("SPAWN program: " + program);

    std::string line = quote_arg(program);
    std::string temp_dir;  // the curve's directory, when the curve was written
    const SpawnCurve curve = spawn_curve_seam();
    if (curve.present) {
        // A private directory: the name cannot be foreseen by others and the
        // curve's own file is never replaced.
        std::string dir = temp_root() + "/drav-spawn-XXXXXX";
        StatusCode write_status = kNotAvailableYet;
        bool made = false;
        FixedText<kCommandLength> file;
        const std::string name = curve.file_name;
        if (dir.size() + 1 + name.size() > kCommandLength) {
            write_status = kWinFilenameExcedRange;
        } else if (mkdtemp(dir.data()) != nullptr) {
            made = true;
            file.set(dir + "/" + name);
            const FixedText<60>& title = curve.title;
            write_status = spawn_services().write_curve(1, title.view(), file.span(),
                                                        "DOZIVEVized", 0, 1.0f);
        } else {
            write_status = os_last_error(OsOp::MakeDir, dir);
        }
        if (debug >= 1) {
            ERR_CONSOLE_LINE("SPAWN temporary directory: " + dir);
            ERR_CONSOLE_LINE("SPAWN file: " + file.str());
        }
        if (write_status == 0) line += " " + quote_arg(file.str());
        if (debug >= 1)
            ERR_CONSOLE_LINE("SPAWN write status " + std::to_string(write_status) + ": " + line);
        if (write_status == 0) {
            temp_dir = dir;
        } else if (made) {
            SpawnTempDirs::remove(dir);  // nothing in it for the program
        }
    }
    const StatusCode status = SPAWN_NOWAIT(line);
    if (!temp_dir.empty()) {
        if (status == 0)
            g_temp_dirs.dirs.push_back(temp_dir);
        else
            SpawnTempDirs::remove(temp_dir);
    }
    CMD_SHOW_MESSAGE(" ");
    return status;
}

void spawn_remove_temp_dirs() { g_temp_dirs.remove_all(); }

std::string spawn_not_found_text(std::string_view what, std::string_view where) {
    return std::string(what) + " not found: looked in " + std::string(where);
}

}  // namespace drav
