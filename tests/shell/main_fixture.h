// The main program's records reset before and after every test, with the
// services it calls replaced by recorders: reports, questions (answered
// from a script), menu picks, the configuration files and the project
// database.  The command reader reads from memory.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "display/display_state.h"
#include "instrument/gc_services.h"
#include "program/main_program.h"
#include "settings/correction_state.h"
#include "settings/run_modes.h"
#include "settings/system_config.h"
#include "shell/app.h"
#include "shell/args.h"
#include "shell/cmd_support.h"
#include "shell/main_services.h"
#include "shell/menu_table.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "sim/sim_instrument.h"
#include "support/err.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/events.h"
#include "ui/remote.h"

namespace drav::test {

// Lets code of the main program run with no user, screen or project database behind it. A test
// fills the members that hold replies, such as answers, picks, existing and known_projects, runs
// the code, and then looks at the members that recorded its calls. install_recorders ties the two
// together by filling main_services() with lambdas that capture the fixture, so they must not be
// called once it is gone. Many texts are recorded through trimmed, so blanks around them do not
// matter in a comparison.
inline std::string trimmed(TextIn t) { return std::string(text_trim(t)); }

// Memory sources whose remote queue is the event layer's (as in the
// program), so that the loop and the reader see the same remote lines.
class LoopSources : public MemorySlamSources {
public:
    bool remote_pending() override { return EV_REMOTE_PENDING() != 0; }
    void next_remote_command(StatusCode& status, TextOut line) override {
        EV_NEXT_REMOTE_COMMAND(status, line);
    }
};

class MainTest : public ::testing::Test {
protected:
    // The resets come first, so that they cannot undo the sources, prompt and recorders installed
    // after them.
    void SetUp() override {
        reset_all();
        slam_set_sources(&src);
        SLAM_SET_PROMPT("DRAV>");
        install_recorders();
    }
    // Runs while src and the recording members still exist, so that the shared state is reset
    // before they are destroyed.
    void TearDown() override { reset_all(); }

    // Uses no member, only process-wide state, so it can run at either end of a test.
    static void reset_all() {
        args_reset();
        pending_error_text_reset();
        slam_reset();
        run_mode_flags_reset();
        main_program_reset();
        main_services_reset();
        menu_table_reset();
        app_state_reset();
        sim_instrument_reset();
        gc_services_reset();
        system_config_reset();
        correction_state_reset();
        display_state_reset();
        ui_input_reset();
    }

    void install_recorders() {
        MainServices& s = main_services();
        // Keeps the status with the text; report_texts gives the texts alone.
        s.report_error = [this](StatusCode status, TextIn context) {
            reports.emplace_back(status, trimmed(context));
        };
        s.press_enter = [this](TextIn question, StatusCode& status) {
            // Stored untrimmed, so an expected question must match to the last blank.
            questions.push_back(std::string(question));
            // Both kinds of question draw on the one answers queue, in the order asked: with {0,
            // 1029} the first gets 0 and the second 1029, whichever service asks. When the queue
            // is empty, this one answers 0, yes.
            status = answers.empty() ? 0 : answers.front();
            if (!answers.empty()) answers.pop_front();
        };
        // Questions whose time-out answers no: no answer given is the time-out.
        s.ask_yes_no_safe = [this](TextIn question, StatusCode& status) {
            safe_questions.push_back(std::string(question));
            status = answers.empty() ? kInterruptedByUser : answers.front();
            if (!answers.empty()) answers.pop_front();
        };
        s.show_message = [this](TextIn text) { messages.push_back(trimmed(text)); };
        s.set_error = [this](TextIn text) { errors.push_back(trimmed(text)); };
        s.wait_for_key = [this](TextIn text) { key_waits.push_back(trimmed(text)); };
        // Reads the real break flag, so a test interrupts the program by raising that flag.
        s.check_interrupt = [] { return break_flag().value.load(); };
        s.set_dialog_title = [this](TextIn title) { titles.push_back(trimmed(title)); };
        s.net_send_line = [this](TextIn text) {
            sent.push_back(trimmed(text));
            return 0;
        };
        s.audit_info = [this](TextIn text) {
            audits.push_back(trimmed(text));
            return 0;
        };
        s.menu_pick = [this](std::span<const std::int32_t>, std::int32_t, std::int32_t) {
            ++picks_asked;
            // With no picks left it returns 0. The type is spelled out because both returns of the
            // lambda must have the same one.
            if (picks.empty()) return std::int32_t{0};
            // Each pick is a function that runs only when the menu is asked, so it can also change
            // state at that moment, such as raising a break. It is taken off the queue before it
            // runs, so it may add further picks itself.
            auto pick = picks.front();
            picks.pop_front();
            return pick();
        };
        s.build_menu_bar = [this](TextOut error_text, StatusCode& status) {
            ++menu_bars;
            text_set(error_text, menu_bar_text);
            status = menu_bar_status;
        };
        s.win_select = [this](std::int32_t, StatusCode& status) { status = select_status; };
        s.set_screen_mode = [this](std::int32_t mode) {
            screen_modes.push_back(mode);
            // Remembers the mode, so that screen_mode below reports the last one set.
            screen = mode;
        };
        s.screen_mode = [this] { return screen; };
        s.redraw = [this](std::int32_t) {
            ++redraws;
            return 0;
        };
        s.slam_on_error = [this] { ++error_actions; };
        s.cfg_save_file = [this](TextIn file, TextIn, StatusCode& status) {
            saves.push_back(trimmed(file));
            status = save_status;
        };
        s.cfg_read_file = [this](TextIn file, TextIn dflt, StatusCode& status) {
            // Both names go into one entry: file a._sc with default b._sc is recorded as
            // "a._sc|b._sc".
            reads.push_back(trimmed(file) + "|" + trimmed(dflt));
            // A file reads well only if the test has listed it in readable; otherwise the status
            // is 2029.
            status = readable.count(trimmed(file)) != 0 ? 0 : 2029;
        };
        s.configure_apply = [this] {
            ++applies;
            return kNotAvailableYet;
        };
        s.file_exists = [this](TextIn file, TextIn) { return existing.count(trimmed(file)) != 0; };
        // An entry in faults wins even if the file is also in existing. An empty result means no
        // fault, and a file in neither list is "not found". The return type is given because the
        // returns mix std::string and plain literals.
        s.cfg_file_fault = [this](TextIn file, TextIn) -> std::string {
            const auto fault = faults.find(trimmed(file));
            if (fault != faults.end()) return fault->second;
            return existing.count(trimmed(file)) != 0 ? "" : "not found";
        };
        s.project_select = [this](TextIn name, TextOut entry, StatusCode& status) {
            project_calls.push_back("select " + trimmed(name));
            // An unknown name: "Requested project name is not in database: NAME".
            status = known_projects.count(trimmed(name)) != 0 ? 0 : 1153 * 65536 + 5;
            // Sets the name that completes the message for this status.
            if (status != 0) CMD_SET_ERROR(trimmed(name));
            // The entry is filled in for an unknown name too, so the status alone tells success:
            // "lab" gives "lab._sc" either way.
            text_set(entry, trimmed(name) + "._sc");
        };
        s.project_pick = [this](TextOut entry, StatusCode& status) {
            project_calls.push_back("pick");
            // An empty picked_project acts as a cancelled choice, status 1029.
            status = picked_project.empty() ? 1029 : 0;
            text_set(entry, picked_project);
        };
        s.proj_switch = [this](TextIn, TextIn entry) {
            project_calls.push_back("switch " + trimmed(entry));
            // Looked up by entry, such as "lab._sc", not by project name. The failure below also
            // leaves a text for the error report.
            if (unusable_projects.count(trimmed(entry)) == 0) return StatusCode{0};
            CMD_SET_ERROR(trimmed(entry) + " is not usable");
            return StatusCode{-1};
        };
        s.proj_get_current = [this](TextOut entry, StatusCode& status) {
            project_calls.push_back("current");
            // With no current project set, the status is kNotAvailableYet and the entry is blank.
            status = current_project.empty() ? kNotAvailableYet : 0;
            text_set(entry, current_project);
        };
        s.project_new = [this](std::int32_t mode) {
            project_calls.push_back("new " + std::to_string(mode));
            return new_project_status;
        };
        // Does nothing and leaves no record, so a test cannot see whether it was called.
        s.proj_purge_orphans = [] {};
    }

    // The reports' texts, in order.
    std::vector<std::string> report_texts() const {
        std::vector<std::string> t;
        for (const auto& r : reports) t.push_back(r.second);
        return t;
    }

    // The command reader is given a pointer to this, so it has to live as long as the reader may
    // use it.
    LoopSources src;

    // Recorded calls.
    std::vector<std::pair<StatusCode, std::string>> reports;
    std::vector<std::string> questions;
    std::vector<std::string> safe_questions;  // asked with ask_yes_no_safe
    std::deque<StatusCode> answers;  // answers of the next questions (0 yes)
    std::vector<std::string> messages;
    std::vector<std::string> errors;
    std::vector<std::string> key_waits;
    std::vector<std::string> titles;
    std::vector<std::string> sent;
    std::vector<std::string> audits;
    // Picks still to come, first one next.
    std::deque<std::function<std::int32_t()>> picks;
    int picks_asked = 0;
    int menu_bars = 0;
    StatusCode menu_bar_status = 0;
    std::string menu_bar_text;
    StatusCode select_status = 0;
    std::vector<std::int32_t> screen_modes;
    // The current mode; screen_modes holds each mode that was set.
    std::int32_t screen = 0;
    int redraws = 0;
    int error_actions = 0;
    std::vector<std::string> saves;
    StatusCode save_status = 0;
    std::vector<std::string> reads;
    // Files that cfg_read_file accepts. It is separate from existing, so a file can exist and
    // still fail to read.
    std::set<std::string> readable;
    int applies = 0;
    // Files that file_exists reports, compared by trimmed name.
    std::set<std::string> existing;
    std::map<std::string, std::string> faults;  // file -> what keeps it from being read
    std::vector<std::string> project_calls;
    // Names that project_select finds; unusable_projects below holds entries instead.
    std::set<std::string> known_projects;
    std::set<std::string> unusable_projects;  // proj_switch fails for these entries
    std::string picked_project;               // project_pick's choice ("": cancelled)
    std::string current_project;
    StatusCode new_project_status = kNotAvailableYet;
};

}  // namespace drav::test
