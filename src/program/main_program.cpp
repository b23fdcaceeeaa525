#include "program/main_program.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <string>
#include <vector>

#include "config/project_form.h"
#include "corrections/flood_table.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "frames/franame.h"
#include "instrument/companion_link.h"
#include "instrument/det_services.h"
#include "instrument/gc_services.h"
#include "instrument/gonio_menu.h"
#include "instrument/standby.h"
#include "instrument/temperature_settings.h"
#include "os/file_replace.h"
#include "os/fs.h"
#include "os/path.h"
#include "program/wiring.h"
#include "settings/correction_state.h"
#include "settings/run_modes.h"
#include "settings/system_config.h"
#include "shell/app.h"
#include "shell/cmd_support.h"
#include "shell/command_loop.h"
#include "shell/dispatch.h"
#include "shell/log.h"
#include "shell/main_services.h"
#include "shell/menu_table.h"
#include "shell/net_link.h"
#include "shell/slam.h"
#include "shell/slam_adapter.h"
#include "shell/user_tasks.h"
#include "sim/sim_instrument.h"
#include "support/console_sink.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/lnm.h"
#include "support/str.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/panels.h"
#include "ui/remote.h"
#include "ui/screen_areas.h"
#include "ui/unattended.h"
#include "ui/vlib.h"

namespace drav {

namespace {

bool has_translation(std::string_view name) {
    FixedText<256> value;
    StatusCode status = 0;
    LNM_TRANSLATE(name, value.span(), status);
    return status == 0;
}

bool service_installation() {
    FixedText<256> value;
    StatusCode status = 0;
    LNM_TRANSLATE("TEKO$SERVICE", value.span(), status);
    return status == 0 && STR_LEN_NONBLANK(value.view()) > 0;
}

void set_mark(TextIn command, std::int32_t state) {
    MenuTable& m = menu_table();
    APP_SET_MENU_MARK(command, m.commands, m.labels, kMenuEntries, state);
}

bool both_offline() {
    const RunModeFlags& f = run_mode_flags();
    return f.no_goniometer != 0 && f.no_detector != 0;
}

// name with "_offline" inserted before its last four characters.
std::string offline_name(std::string_view name) {
    std::string n(text_trim(name));
    if (n.size() < 4) return n + "_offline";
    return n.substr(0, n.size() - 4) + "_offline" + n.substr(n.size() - 4);
}

constexpr std::string_view kNotFound = "not found";

void syntax_error(std::string_view message, TextIn value) {
    std::string shown(text_trim(value));
    if (shown.empty()) shown = " ";
    console_write(std::string(message) + "\r\n");
    console_write("     " + shown + "\r\n");
}

// A switch that names a file or project: its value into field.  False (after
// the syntax message) when it is present without a usable value.
template <std::size_t N>
bool named_switch(const ArgumentList& args, TextIn name, std::string_view message,
                  FixedText<N>& field, bool& present) {
    FixedText<kArgumentLength> value;
    bool has_value = false;
    present = args_find_switch(args, name, value.span(), has_value) != 0;
    if (!present) return true;
    if (!has_value || STR_LEN_NONBLANK(value.view()) == 0) {
        syntax_error(message, value.view());
        return false;
    }
    if (static_cast<std::size_t>(STR_LEN_NONBLANK(value.view())) > N) {
        // Never taken cut: that would be another file or project.
        const std::string_view form = message.substr(0, message.find(':'));
        syntax_error(std::string(form) + ":   longer than " + std::to_string(N) + " characters",
                     file_name_shown(value.view(), 80));
        return false;
    }
    field.set(value.view());
    return true;
}

// A numeric switch: absent, taken (its value rounded to the nearest
// integer), or refused (the words say why: no value, not a number, or
// outside low..high).
enum class NumberSwitch { absent, taken, refused };
struct NumberRange {
    std::int32_t low;
    std::int32_t high;
};
NumberSwitch number_switch(const ArgumentList& args, TextIn name, NumberRange range, std::int32_t& result,
                           std::string& refusal) {
    FixedText<256> value;
    float number = 0.0F;
    std::int32_t is_number = 0;
    StatusCode status = 0;
    if (ARGS_FIND_SWITCH(args, name, value.span(), number, is_number, status) == 0) return NumberSwitch::absent;
    std::string shown(text_trim(name));
    if (!shown.empty() && shown.back() == '=') shown.pop_back();
    FixedText<256> text;
    bool has_value = false;
    args_find_switch(args, name, text.span(), has_value);
    const std::string given = has_value ? std::string(text_trim(text.view())) : std::string();
    const std::string allowed = "a whole number from " + std::to_string(range.low) + " to " +
                                std::to_string(range.high);
    if (given.empty()) {
        refusal = "Switch " + shown + " needs a value, " + allowed + ": the program did not start";
        return NumberSwitch::refused;
    }
    const double rounded = std::round(static_cast<double>(number));
    if (is_number == 0 || !std::isfinite(rounded)) {
        refusal = "Switch " + shown + "=" + given + ": not a number; " + allowed + ": the program did not start";
        return NumberSwitch::refused;
    }
    if (rounded < range.low || rounded > range.high) {
        refusal = "Switch " + shown + "=" + given + ": outside " + std::to_string(range.low) + " to " +
                  std::to_string(range.high) + ": the program did not start";
        return NumberSwitch::refused;
    }
    result = static_cast<std::int32_t>(rounded);
    return NumberSwitch::taken;
}

// A serial port's number, and a window position no screen goes beyond
// (its coordinates are 16-bit); a position left of or above -1 is -1.
constexpr NumberRange kPortRange{1, 255};
constexpr NumberRange kPositionRange{-32768, 32767};

bool switch_present(const ArgumentList& args, TextIn name) {
    FixedText<256> value;
    bool has_value = false;
    return args_find_switch(args, name, value.span(), has_value) != 0;
}

// Start-up refused on the command line: the reason, then the switches the
// program knows, on the standard error; the exit status 1.
void refuse_start(const std::string& reason) {
    char c = '/';
    ARGS_SWITCH_CHAR(c);
    std::string known = "Switches:";
    for (const std::string_view form :
         {"/COM=command", "/NODI", "/NODE", "/CONFIG=file", "/DEFAULT=file", "/PROJECT=name", "/NOP",
          "/NOR", "/PORT=n", "/TCPORT=n", "/LEVEL2", "/LEVEL3", "/LOCK", "/X=n", "/Y=n"}) {
        known += ' ';
        known += c;
        known += form.substr(1);
    }
    ui_note_line(reason);
    ui_note_line(known);
    main_program_state().exit_status = 1;
}

// What keeps a start-up configuration file (or, offline, its "_offline"
// variant, which the read takes first) from being read, in words ("" when
// nothing does; "not found" when neither is there).
std::string startup_file_fault(TextIn file) {
    MainServices& s = main_services();
    if (both_offline()) {
        const std::string offline = offline_name(file);
        const std::string fault = s.cfg_file_fault(offline, " ");
        if (fault.empty()) return fault;
    }
    return s.cfg_file_fault(file, " ");
}

// A start-up configuration file that cannot be read, said with the file and
// what is used in its place.
void say_startup_file_fault(TextIn file, const std::string& fault, std::string_view instead) {
    const std::string name(text_trim(file));
    main_services().report_error(-1, fault == kNotFound ? "Can't open " + name + ". Using " + std::string(instead) + "."
                                                        : name + " " + fault + ": not read. Using " +
                                                              std::string(instead) + ".");
}

}  // namespace

// ---- Switches ------------------------------------------------------------------

bool main_read_switches(const ArgumentList& args) {
    RunModeFlags& f = run_mode_flags();
    MainProgramState& m = main_program_state();
    FixedText<kArgumentLength> value;
    bool has_value = false;
    bool present = false;

    // An argument longer than the program holds is refused, not taken cut.
    if (const std::string& whole = args_first_too_long(); !whole.empty()) {
        ui_note_line("Argument longer than " + std::to_string(kArgumentLength) + " characters (" +
                     whole.substr(0, 40) + "...): the program did not start");
        m.exit_status = 1;
        return false;
    }

    // A switch the program does not know (mistyped) is refused before
    // anything runs, rather than ignored.
    static constexpr std::string_view kSwitches[] = {
        "/COM", "/NODI",   "/NODE", "/CON", "/PORT", "/TCPORT", "/LEVEL2", "/LEVEL3",
        "/NOR", "/DEF",    "/NOP",  "/PROJECT", "/LOCK", "/X=", "/Y="};
    if (const std::string unknown = args_first_unknown_switch(args, kSwitches); !unknown.empty()) {
        refuse_start("Unknown switch " + unknown + ": the program did not start");
        return false;
    }

    // A switch that takes no value is refused with one, rather than the
    // value ignored.
    for (const std::string_view name : {"/NODI", "/NODE", "/LEVEL2", "/LEVEL3", "/NOR", "/NOP", "/LOCK"}) {
        if (args_find_switch(args, name, value.span(), has_value) != 0 && has_value) {
            refuse_start("Switch " + std::string(name) + "=" + std::string(text_trim(value.view())) +
                         ": the switch takes no value: the program did not start");
            return false;
        }
    }

    // /COM: command mode, and its value with the plain arguments after it
    // as the first command line.
    m.command_line_input = false;
    // Project selection changes the working directory later: scripts named
    // on the command line or at the prompt are also looked for where the
    // program started.
    std::string directory;
    {
        std::vector<char> start(4096, ' ');
        if (OS_GET_CUR_DIR(start) == 0) directory = start.data();
    }
    slam_set_start_directory(directory);
    std::string command_line;  // queued once every switch has been read
    if (args_find_switch(args, "/COM", value.span(), has_value) != 0) {
        f.command_mode = 1;
        if (has_value && STR_LEN_NONBLANK(value.view()) > 0) {
            std::string line(text_trim(value.view()));
            FixedText<kArgumentLength + 1> more;  // one over: a longer line is refused below
            args_following_items(args, "/COM", more.span());
            if (STR_LEN_NONBLANK(more.view()) > 0) line += " " + more.str();
            if (line.size() > kSlamLineText) {
                ui_note_line("/COM command line longer than " + std::to_string(kSlamLineText) +
                             " characters: the program did not start");
                m.exit_status = 1;
                return false;
            }
            command_line = line;
            m.command_line_input = true;
        }
    } else {
        f.command_mode = 0;
    }
    f.no_goniometer = switch_present(args, "/NODI") ? -1 : 0;
    f.no_detector = switch_present(args, "/NODE") ? -1 : 0;

    m.config_file.set("drav._sc");
    if (!named_switch(args, "/CON", kConfigSyntax, m.config_file, present)) return false;
    m.config_named = present;

    // A value a numeric switch cannot hold is refused, with the switch
    // named, before anything is set.
    std::int32_t port = 0;
    std::int32_t tc_port = 0;
    std::int32_t x = -1;
    std::int32_t y = -1;
    std::string refusal;
    const NumberSwitch port_given = number_switch(args, "/PORT", kPortRange, port, refusal);
    const NumberSwitch tc_port_given = refusal.empty() ? number_switch(args, "/TCPORT", kPortRange, tc_port, refusal)
                                                       : NumberSwitch::absent;
    if (refusal.empty()) number_switch(args, "/X=", kPositionRange, x, refusal);
    if (refusal.empty()) number_switch(args, "/Y=", kPositionRange, y, refusal);
    if (!refusal.empty()) {
        refuse_start(refusal);
        return false;
    }
    StatusCode status = 0;
    if (port_given == NumberSwitch::taken) GC_SET_PORT(port, status);
    if (tc_port_given == NumberSwitch::taken) TEMP_SET_PORT(tc_port, status);
    if (GC_CONTROLLER_TYPE() != 2) gc_declare_axes(51);

    f.reserved = 0;
    APP_SET_USER_LEVEL(1);
    if (switch_present(args, "/LEVEL2")) {
        APP_SET_USER_LEVEL(2);
        set_mark("LEVEL2", 1);
        set_mark("LEVEL1", 0);
    }
    if (switch_present(args, "/LEVEL3") && has_translation("TEKO$SERVICE")) {
        APP_SET_USER_LEVEL(3);
        set_mark("LEVEL3", 1);
        set_mark("LEVEL2", 0);
        set_mark("LEVEL1", 0);
    }
    m.no_read = switch_present(args, "/NOR");
    m.default_file.clear();
    if (!named_switch(args, "/DEF", kDefaultSyntax, m.default_file, present)) return false;
    m.no_project = switch_present(args, "/NOP");
    m.project.clear();
    if (!named_switch(args, "/PROJECT", kProjectSyntax, m.project, present)) return false;
    m.lock = switch_present(args, "/LOCK");

    m.window_x = std::max(x, -1);
    m.window_y = std::max(y, -1);

    m.script_error_override = 0.0F;
    FixedText<256> on;
    LNM_TRANSLATE("TEKO$ON", on.span(), status);
    if (status == 0) {
        float number = 0.0F;
        if (STR_TO_REAL(on.view(), number) == 0) m.script_error_override = number;
    }

    // A word that is no switch (a switch typed with another switch
    // character, "--help") is refused as an unknown switch is: only the
    // /COM= command line takes plain words.
    if (const std::string word = args_first_stray_word(args, "/COM"); !word.empty()) {
        refuse_start("Unknown argument " + word + " (not a switch): the program did not start");
        return false;
    }
    // Nobody can pick a menu entry or type a command in a window nobody
    // sees: without a command line, or an instrument service to send the
    // commands, the run would wait for ever.
    ServiceAddress service;
    if (ui_unattended() && !m.command_line_input &&
        net_service_address(kInstrumentServiceType, service) != 0) {
        // An address given that is none is said first: it is why no
        // service can send the commands.
        if (const std::string fault = net_address_setting_fault(kInstrumentServiceLogical, false, "");
            !fault.empty())
            ui_note_line(fault);
        ui_note_line(std::string(kUnattendedNeedsScript));
        m.exit_status = 1;
        return false;
    }
    if (m.command_line_input) slam_queue_line_in(command_line, directory);
    return true;
}

// ---- Menu table --------------------------------------------------------------------

void main_edit_menu_table(std::int32_t controller_detector_type, bool service) {
    MenuTable& m = menu_table();
    if (controller_detector_type != 1) {
        for (std::int32_t i = 0; i < kMenuEntries; ++i) {
            if (m.labels[static_cast<std::size_t>(i)].view().substr(0, 12) != "...&Detector") continue;
            for (std::int32_t d = 1; d <= 11; ++d) {
                if (d == 6 || i + d >= kMenuEntries) continue;
                m.labels[static_cast<std::size_t>(i + d)][5] = 'P';
            }
        }
    }
    if (service) {
        for (FixedText<40>& label : m.labels) {
            const std::string_view l = label.view();
            const std::string_view head = l.substr(0, 3);
            if (head == "..S" || head == ".+S") label[2] = l.substr(3, 8) == "Level &3" ? '.' : '3';
            const std::string_view second = l.substr(3, 3);
            if (second == "..S" || second == ".+S") label[5] = '3';
        }
    }
}

// ---- Project and configuration ---------------------------------------------------

namespace {

// What a failed project choice says: the status's text with the detail the
// failure left; the detail is spent.
std::string failure_words(StatusCode status) {
    FixedText<256> text;
    MSG_ERROR_TEXT(status, text.span());
    main_services().set_error(" ");
    return std::string(text_trim(text.view()));
}

}  // namespace

bool main_choose_configuration() {
    MainServices& s = main_services();
    MainProgramState& m = main_program_state();
    const std::int32_t mode = run_mode_flags().command_mode;

    // The configuration files named on the command line that cannot be read
    // (looked for in the folder the program started in, before a project
    // moves elsewhere: not there, a directory, a pipe or a device, cut short,
    // no configuration file) are said, with what is used in their place, and
    // fail the run (an unattended one ends with status 1), whether or not a
    // project's configuration is read instead: nobody would notice otherwise.
    const std::string config_fault =
        m.config_named && !m.no_read ? startup_file_fault(m.config_file.view()) : std::string();
    const bool default_named = STR_LEN_NONBLANK(m.default_file.view()) > 0;
    const std::string default_fault = default_named ? startup_file_fault(m.default_file.view()) : std::string();
    if (!config_fault.empty() || !default_fault.empty()) m.run_failed = true;

    StatusCode status = 0;
    if (STR_LEN_NONBLANK(m.project.view()) > 0) {
        FixedText<256> entry;
        s.project_select(m.project.view(), entry.span(), status);
        if (status == 0) status = s.proj_switch(m.project.view(), entry.view());
        if (status != 0) {
            // Why, after the name: the selection's or the switch's words.
            s.report_error(-1, "Unable to use specified project: " + m.project.str() + ": " + failure_words(status));
            m.run_failed = true;
            if (ui_unattended()) {
                m.exit_status = 1;
                return false;
            }
        }
    }
    if (!m.no_project || status != 0) {
        FixedText<256> entry;
        s.proj_get_current(entry.span(), status);
        if (status == 0 && STR_LEN_NONBLANK(entry.view()) == 0) {
            // No last project (a database without one, or none yet on a
            // first start): a new project, which is no failure.
            status = -1;
        } else {
            const bool found = status == 0;
            if (found) status = s.proj_switch(" ", entry.view());
            // A project that cannot be used is a failure of the run (an
            // unattended one ends with status 1), whatever start-up does next.
            if (status != 0) {
                // The reason the switch gave follows the words.
                s.report_error(-1, "Unable to use last project: " + failure_words(status));
                m.run_failed = true;
            }
            // The reason said, the operator at the screen is offered the
            // other projects before a new one (cancelled: a new one).
            if (status != 0 && found && mode == 0 && !ui_unattended()) {
                FixedText<256> other;
                s.project_pick(other.span(), status);
                if (status == 0) status = s.proj_switch(" ", other.view());
            }
        }
    }
    if (status != 0 || m.no_project) {
        status = s.project_new(mode + 256);
        if (status != 0) {
            s.report_error(-1, "Unable to create a new project.");
            // Unattended, the commands would run and write in the start
            // folder, outside any project, with nobody to notice.
            if (ui_unattended()) {
                m.exit_status = 1;
                return false;
            }
        }
    }
    const std::string_view instead = status == 0 ? "the project's configuration" : "default parameters";
    if (!config_fault.empty()) say_startup_file_fault(m.config_file.view(), config_fault, instead);
    if (!default_fault.empty()) say_startup_file_fault(m.default_file.view(), default_fault, instead);
    // The project's configuration has been read.
    if (status == 0) return true;

    // No project: the configuration files, quietly.  Only a file that reads
    // as one is read; the default name the command line did not give is
    // said only when it is there and cannot be read.
    const int level = DBG_LEVEL();
    DBG_SET_LEVEL(0);
    bool read = false;
    StatusCode last = 0;
    if (!m.no_read) {
        const std::string fault = m.config_named ? config_fault : startup_file_fault(m.config_file.view());
        if (!m.config_named && !fault.empty() && fault != kNotFound)
            say_startup_file_fault(m.config_file.view(), fault, "default parameters");
        if (fault.empty()) {
            s.cfg_read_file(m.config_file.view(), " ", last);
            read = last == 0;
        }
    }
    if (!read && default_named && default_fault.empty()) {
        s.cfg_read_file(m.default_file.view(), " ", last);
        read = last == 0;
    }
    if (!read) {
        FixedText<80> system;
        StatusCode ignored = 0;
        APP_LOGICAL_NAME("SYSTEM:", system.span(), ignored);
        // The defaults that PROJECT /MAKEDEF writes stand in for
        // a missing "dravdef._sc", so that the advice of the failure message
        // takes effect at the next start.
        const std::string saved = project_defaults_file();
        if (!s.file_exists("dravdef._sc", system.view()) && s.file_exists(saved, system.view()))
            s.cfg_read_file(saved, system.view(), last);
        else
            s.cfg_read_file("dravdef._sc", system.view(), last);
    }
    if (level > 0) DBG_SET_LEVEL(level);
    if (last != 0) {
        s.configure_apply();
        s.report_error(last, "--._sc configuration file");
    }
    return true;
}

void main_set_config_file_name() {
    main_program_state().config_file.set(both_offline() ? offline_name("drav._sc") : std::string("drav._sc"));
}

// ---- Start-up -------------------------------------------------------------------------

void main_say_start_inputs(StatusCode user_tasks) {
    MainServices& s = main_services();
    MainProgramState& m = main_program_state();
    // Start-up files that are there but could not be read (a pipe or a
    // device is refused, never waited on): the run goes on without them and
    // counts as failed.
    if (const std::string& sim = sim_settings_file_failure(); !sim.empty()) {
        s.report_error(-1, sim);
        m.run_failed = true;
    }
    // A value the simulator's settings could not hold: refused with its file
    // and line, the value before kept; the run goes on.
    for (const std::string& refused : sim_settings_problems()) s.report_error(-1, refused);
    // A folder the environment names that is not there: said with the
    // folder taken for this run.
    for (const std::string& refused : app_refused_directories()) s.report_error(-1, refused);
    if (user_tasks > 0) {
        FixedText<256> text;
        MSG_ERROR_TEXT(user_tasks, text.span());
        s.set_error(" ");
        s.report_error(-1, "User tasks not read: " + text.str());
        m.run_failed = true;
    }
    // A section of the user-task file that belongs to no task: said with its
    // line; the other tasks work.
    for (const std::string& problem : user_task_problems()) s.report_error(-1, problem);
    // Where the services and the companion programs are: a setting that
    // names no address is said; the run goes on without that service.
    const std::pair<std::string_view, bool> addresses[] = {
        {kInstrumentServiceLogical, false}, {kAuditServiceLogical, false}, {kVideoPipeLogical, true},
        {kRequestPipeLogical, true},        {kNoticePipeLogical, true}};
    for (const auto& [logical, unix_only] : addresses)
        if (const std::string fault = net_address_setting_fault(logical, unix_only); !fault.empty())
            s.report_error(-1, fault);
}

namespace {

// The temporaries of runs killed in the middle of a write (names that end in
// a run's mark, "NAME~dravPID-START"), removed from the directories the
// program writes: the working directory (the project's), the frames and the
// calibration directory.
void remove_stale_temporaries() {
    std::vector<std::string> dirs{"."};
    for (const FixedText<80>* dir :
         {&system_config().frames_directory, &system_config().calibration_directory}) {
        if (STR_LEN_NONBLANK(dir->view()) == 0) continue;
        FixedText<256> full;
        IOPEN_TRANSLATE(dir->view(), " ", full.span());
        OsPath path;
        if (os_path_from_spec(full.view(), path) == 0 && path.kind == OsPathKind::file)
            dirs.push_back(path.path);
    }
    for (const std::string& dir : dirs) os_remove_stale_temporaries(dir);
}

}  // namespace

bool main_startup() {
    MainServices& s = main_services();
    MainProgramState& m = main_program_state();
    RunModeFlags& f = run_mode_flags();

    std::feclearexcept(FE_ALL_EXCEPT);
#ifdef __GLIBC__
    fedisableexcept(FE_ALL_EXCEPT);
#endif
    app_default_logical_names();
    APP_START_HOOK();
    StatusCode ignored = 0;
    APP_LOGICAL_NAME("FRAMES:", system_config().frames_directory.span(), ignored);
    APP_LOGICAL_NAME("CALIB:", system_config().calibration_directory.span(), ignored);

    const std::int32_t enter[] = {13, 316};
    const std::int32_t erase[] = {339, 317};
    const std::int32_t escape[] = {27, 318};
    UI_DEFINE_KEY(-2, enter, 2);
    UI_DEFINE_KEY(-7, erase, 2);
    UI_DEFINE_KEY(-1, escape, 2);

    FRA_READ_NAME_RULES();
    APP_SET_GONIO_MODEL();
    ev_set_wait_check([] {
        (void)standby_check();
        command_loop_say_notes_while_waiting();
    });
    ev_set_wait_due(standby_due_in_ms);
    display_state().current_slot = -1;
    BRK_INSTALL_HANDLER();
    if (ui_unattended()) brk_install_term_handler();

    if (!main_read_switches(program_arguments())) {
        BRK_REMOVE_HANDLER();
        ARGS_END_HOOK(0);
        return false;
    }
    if (!both_offline()) {
        EV_SET_ONLINE(1);
    } else {
        V_SET_ICON(2);
    }

    ARGS_START_HOOK(0);
    StatusCode status = V_ALLOC_PALETTE();
    if (status != 0) {
        ERR_PRINT(status, " -- error opening display.");
        BRK_REMOVE_HANDLER();
        ARGS_END_HOOK(0);
        return false;
    }
    WIN_CREATE_ALL(m.window_x, m.window_y, status);
    if (status != 0) {
        V_CLOSE_DISPLAY();
        ERR_PRINT(status, " -- creating DRAV display windows");
        BRK_REMOVE_HANDLER();
        ARGS_END_HOOK(0);
        return false;
    }

    MenuTable& menu = menu_table();
    main_edit_menu_table(GC_DETECTOR_TYPE(), service_installation());
    const StatusCode tasks =
        USER_READ_MENU(kUserTasks, std::span(menu.labels).subspan(152), std::span(menu.help).subspan(152));
    menu_table_set_ids(menu);

    FixedText<256> error_text;
    s.build_menu_bar(error_text.span(), status);
    if (status != 0) {
        s.set_error(error_text.view());
        s.report_error(status, "can't create menubar");
    }
    main_say_start_inputs(tasks);

    IMG_DEFAULT_LUT(ColourLut);
    DisplayPalette = ColourLut;
    flood_set_linear_tables(flood_correction(), system_config().frame_size);

    if (f.no_detector == 0) DET_CONNECT();
    if (GC_DETECTOR_TYPE() == 1) {
        FixedText<256> text;
        DET_RESET_PDC(text.span(), status);
    }
    // A Ctrl+K pressed while the program starts opens the command line
    // once it is ready: it is kept with what was typed after it.
    ev_flush_keeping_pick(menu_table_command_line_id(menu));
    s.proj_purge_orphans();

    if (!main_choose_configuration()) {
        V_CLOSE_DISPLAY();
        BRK_REMOVE_HANDLER();
        ARGS_END_HOOK(0);
        return false;
    }
    main_set_config_file_name();
    remove_stale_temporaries();
    // Start-up filled the multiwire map; without a flood record a CCD
    // detector's identity is factors of 1.0.
    if (flood_table_version() == 0.0F && GC_DETECTOR_TYPE() >= 2 &&
        flood_correction().name.view().substr(0, 6) == "LINEAR")
        flood_set_linear(GC_DETECTOR_TYPE());

    set_mark("LOGFILE /LTOGGLE", LOG_IS_ON() ? 1 : 0);
    set_mark("LOGFILE /STOGGLE", LOG_SCRIPT_IS_ON() ? 1 : 0);
    if (m.lock && service_installation()) {
        set_mark("LEVEL1", -1);
        set_mark("LEVEL2", -1);
        set_mark("MENUMODE", -1);
    }
    s.build_menu_bar(error_text.span(), status);
    SLAM_SET_PROMPT("DRAV>");
    s.audit_info("Started program");
    return true;
}

// ---- Re-synchronisation -------------------------------------------------------------

std::string main_detector_mismatch_text(std::int32_t controller_type, std::int32_t detector_type) {
    const auto named = [](std::int32_t type) {
        const std::string_view name = detector_type_name(type);
        return std::to_string(type) + (name.empty() ? std::string() : " (" + std::string(name) + ")");
    };
    return "Detector Type mismatch between DIZUZ.DLL & DETECTOR.DLL: the goniometer controller "
           "reports detector type " +
           named(controller_type) + ", the detector " + named(detector_type);
}

void main_resync() {
    MainServices& s = main_services();
    MainProgramState& m = main_program_state();
    RunModeFlags& f = run_mode_flags();
    s.set_error(" ");

    if (f.no_goniometer == 0) {
        bool connected = true;
        StatusCode status = 0;
        if (m.first_connection) {
            m.first_connection = false;
            s.show_message("Attempting connection with goniometer controller...");
            ev_flush_keeping_pick(menu_table_command_line_id(menu_table()));
            GC_OPEN(status);
            if (status == 0 && DET_TYPE() != GC_DETECTOR_TYPE()) {
                status = -1;
                s.report_error(-1, main_detector_mismatch_text(GC_DETECTOR_TYPE(), DET_TYPE()));
            }
            if (status != 0) {
                s.show_message(" ");
                f.no_goniometer = -1;
                s.redraw(0);
                EV_SET_ONLINE(0);
                if (f.no_detector != 0) main_set_config_file_name();
                s.report_error(status, kNoGoniometerText);
                connected = false;
            } else {
                s.show_message("Established connection with goniometer controller...");
                GC_FLUSH();
                StatusCode probe = 0;
                APP_PROBE_AXES(probe);
            }
        }
        if (connected) {
            GC_RESET(status);
            if (status == 0) {
                float kv = 0.0F;
                float ma = 0.0F;
                StatusCode read = 0;
                GC_GET_GENERATOR(kv, ma, read);
                SystemConfig& c = system_config();
                if (read == 0 && kv > 5.0F) {
                    c.current_kv = kv;
                    c.current_ma = ma;
                } else {
                    c.current_kv = c.preferred_kv;
                    c.current_ma = c.preferred_ma;
                }
                GC_FLUSH();
                s.show_message(" ");
                const StatusCode limits = GONIOMETER_LIMITS_APPLY();
                if (limits != 0) s.report_error(limits, " ");
            } else {
                s.report_error(status, " ");
            }
        }
        if (f.no_goniometer == 0) {
            const std::int32_t model = GC_GONIO_MODEL();
            if (model != 0 && model != 2 && model != 4 && model != 6 && model != 16) {
                GcVector angles{};
                GC_READ_ANGLES(angles, status);
                GC_UPDATE(angles, angles, status);
            }
            if (model >= 4 && model <= 6) {
                FixedText<256> admodel;
                StatusCode named = 0;
                LNM_TRANSLATE("TEKO$ADMODEL", admodel.span(), named);
                if (named != 0) admodel.clear();
                if (admodel.view().substr(0, kPositionCheckModel.size()) == kPositionCheckModel) {
                    std::int32_t needs = 0;
                    GC_NEEDS_UPDATE(needs);
                    if (needs != 0) s.wait_for_key("Update or Home command may be required.");
                }
            }
        }
    }

    PANEL_STATUS_LINE();
    if (f.no_goniometer == 0)
        s.audit_info(FixedText<256>("DRAV-online was started. Full instrument control.").view());
}

// ---- Shut-down --------------------------------------------------------------------------

void main_shutdown() {
    MainServices& s = main_services();
    const bool online = run_mode_flags().no_goniometer == 0;
    if (online) {
        StatusCode status = 0;
        GC_RESET(status);
        GC_CLOSE(status);
    }
    V_CLOSE_DISPLAY();
    if (online) s.audit_info("DRAV-online was stopped.");
    // What the remote side did since the last command: no window is left
    // to show it in.
    for (const std::string& note : ev_take_remote_notes()) ui_note_line(note);
    BRK_REMOVE_HANDLER();
    ARGS_END_HOOK(0);
}

void MAIN_PROGRAM() {
    program_bind();
    SlamSources* previous = slam_set_sources(&program_slam_sources());
    if (main_startup()) {
        main_resync();
        for (;;) {
            const LoopTurn turn = command_loop_turn(dispatch_table());
            if (turn == LoopTurn::kResync) {
                main_resync();
                continue;
            }
            if (turn == LoopTurn::kEnd) {
                main_shutdown();
                break;
            }
            if (turn == LoopTurn::kFail) {
                BRK_REMOVE_HANDLER();
                ARGS_END_HOOK(0);
                break;
            }
        }
    }
    slam_set_sources(previous);
    // A failure of the run itself (the project refused at start, the log
    // stopped) ends an unattended run with status 1 whatever way it ends.
    // A break that ended it keeps its own status.
    MainProgramState& m = main_program_state();
    if (m.run_failed && ui_unattended() && m.exit_status == 0) m.exit_status = 1;
}

}  // namespace drav
