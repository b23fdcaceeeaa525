// What a user types meets the forms of every verb, through the program's
// own dispatch on the simulated instrument: a switch typed on a command
// whose form opens on a missing value sets its box in that form, every
// qualifier a form offers (and its recording writes) is one the verb's
// grammar takes when typed, and every form OK'd as it opens is accepted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corrections/mask_store.h"
#include "corrections/spa_lib.h"
#include "drav_source_dir.h"
#include "display/display_fixture.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "instrument/det_services.h"
#include "instrument/run_list.h"
#include "instrument/scan_cmd.h"
#include "instrument/target_list.h"
#include "patterns/peak_table.h"
#include "patterns/plots_curve.h"
#include "patterns/raw_trace.h"
#include "program/verb_table.h"
#include "settings/correction_state.h"
#include "settings/run_modes.h"
#include "settings/system_config.h"
#include "shell/cmd_support.h"
#include "shell/dispatch.h"
#include "shell/grammar.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "support/str.h"
#include "support/text_slips.h"
#include "sim/sim_instrument.h"
#include "ui/brk.h"
#include "ui/dlg_form.h"
#include "ui/dlg_layout.h"
#include "ui/errtext.h"
#include "ui/print.h"
#include "ui/scripted_dialog_host.h"
#include "ui/unattended.h"

namespace drav::test {
namespace {

constexpr std::int32_t kTypedFrameSide = 64;

// One entry as a form showed it.
struct ShownEntry {
    std::string name;
    std::string value;
    std::int32_t type = 0;
    std::int32_t flags = 0;
    std::int32_t style = kFormEdit;  // kFormEdit for a prompt list
    std::string label;               // as the block holds it ("&" and "^unit" included)
    std::string prompt;
    float minimum = 0.0F;
    float maximum = 0.0F;
    // The dialog shows the label's first "&" as it stands (every dialog but
    // a form that keeps its mnemonics).
    bool first_literal = true;
};
using ShownForm = std::vector<ShownEntry>;

bool typed_switch(const ShownEntry& e) {
    return e.flags == 0 && e.name.size() > 1 && e.name[0] == '/' &&
           (e.type == kParamText || e.type == kParamTextYesNo) && !dlg_form_hidden(e.style) &&
           !dlg_form_disabled(e.style);
}

// A command and the mode it is given in (1 typed; 0 from the menus, for the
// forms that only the menus open).
struct TypedCommand {
    const char* line;
    std::int32_t mode;
};

// Every command whose form opens on a value it lacks.
constexpr TypedCommand kFormCommands[] = {
    {"ADD", 1}, {"DETECTOR /ADD", 1}, {"RATEMETER", 1},
    {"SCAN /SINGLERUN", 1}, {"SCAN /MULTIRUN", 1}, {"SCAN /MULTITARGETS", 1},
    {"LPA", 1}, {"TRANSMISSION", 1}, {"BACKGROUND", 1}, {"MASK /CREATE", 1},
    {"MASK /OCTAGON", 1}, {"MASK /READ", 1}, {"MASK /SAVE", 1}, {"MASK /VIEW", 1},
    {"DISPLAY /NEW", 1}, {"SURFACE", 1}, {"LOAD", 1}, {"SAVE", 1}, {"FRAME_INFO", 1},
    {"CLEAR", 1}, {"SMOOTH /CONVOLVE", 1}, {"GONIOMETER /DRIVE", 1}, {"GONIOMETER /MANUAL", 1},
    {"GONIOMETER /UPDATE", 1}, {"GONIOMETER /LIMITS", 1}, {"GONIOMETER /SPEEDS", 1},
    {"GONIOMETER /HOMEAXIS", 1}, {"GONIOMETER /GENERATOR", 1}, {"GONIOMETER /TEMP", 1},
    {"CALIBRATE", 1}, {"GRAPH /FILE", 1}, {"GRAPH /VECTOR", 1}, {"GRAPH /WRITE", 1},
    {"INTEGRATE /2THETA", 1}, {"INTEGRATE /CHI", 1}, {"INTEGRATE /CHI /AREA", 1},
    {"INTEGRATE /PIXEL", 1}, {"INTEGRATE /WRITE", 1}, {"PLOTS /PLOT", 1}, {"PLOTS /ZOOM", 1},
    {"PLOTS /WRITE", 1}, {"PLOTS /SMOOTH", 1}, {"PLOTS /LEASTSQ", 1}, {"PLOTS /BASELINE", 1},
    {"PLOTS /EXPORT", 1}, {"PEAKS /LOAD", 1}, {"PEAKS /BASELINE", 1}, {"PEAKS /SAVE", 1},
    {"PEAKS /SIMULATE /CAUCHY", 1}, {"LOGFILE /NEW", 1}, {"LOGFILE /SCRNEW", 1}, {"ECHO", 1},
    {"WAIT", 1}, {"SYSTEM", 1}, {"PRINT", 1}, {"PROJECT /LOAD", 1}, {"PROJECT /NEW", 1},
    {"PROJECT /EDIT", 0}, {"CONFIGURE /READ", 1}, {"CONFIGURE /WRITE", 1},
    {"CONFIGURE /COLORS", 1}, {"CONFIGURE /EDIT", 0}, {"CONFIGURE /ADMIN", 0},
};
// Options whose blocks ask for nothing, so that no form opens: without a
// frame shown each ends once its block is complete.
constexpr TypedCommand kBlockCommands[] = {
    {"CURSORS /PIXEL", 1}, {"CURSORS /BOX", 1}, {"CURSORS /CIRCLE", 1},
    {"CURSORS /VECTOR", 1}, {"CURSORS /CONIC", 1}, {"PEAKS /CLEAR", 1},
};

class TypedForms : public DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        slam_reset();
        slam_set_sources(&src);
        sim_instrument_reset();
        run_mode_flags_reset();
        sim_instrument().controller_open = true;
        run_mode_flags().no_goniometer = 0;
        system_config().frame_size = kTypedFrameSide;
        system_config().distance_cm = 60.0F;  // no flood-field question
        flood_correction().name.set("LINEAR");
        flood_set_linear_tables(flood_correction(), kTypedFrameSide);
        flood_correction().size = kTypedFrameSide;
        // A project whose files are here.
        dir.write("projects.txt", "PROJECT=" + dir.path() + "/drav._sc\r\n");
        env_.set("DRAV_PROJECT", dir.path() + "/projects.txt");
        // Every block the routine completes is logged, dialog or not.
        cmd_services().log_write = [this](TextIn text, std::int32_t) {
            const std::string_view t = text;
            if (t.size() > 6 && t.substr(0, 6) == "      " && t.find('=') != std::string_view::npos) {
                const std::string_view entry = t.substr(6);
                ShownEntry e;
                e.flags = -1;  // not known from the log
                e.name = entry.substr(0, entry.find('='));
                e.value = text_trim(entry.substr(entry.find('=') + 1));
                logged.push_back(e);
            }
            return 0;
        };
        // Each form is looked at and cancelled: nothing runs.
        param_dialog_hook() = [this](ParamDialogCall& call) {
            ShownForm form;
            for (std::int32_t i = 0; i < call.n; ++i) {
                const auto k = static_cast<std::size_t>(i);
                ShownEntry e;
                e.name = text_trim(call.names[k].view());
                e.value = text_trim(call.values[k].view());
                e.type = call.types[k];
                e.flags = call.flags[k];
                if (call.layout != nullptr && k < call.layout->styles.size())
                    e.style = call.layout->styles[k];
                e.label = text_trim(call.labels[k].view());
                e.prompt = text_trim(call.prompts[k].view());
                e.minimum = call.minima[k];
                e.maximum = call.maxima[k];
                e.first_literal = call.kind != ParamDialogKind::form_ex;
                // The box shows its number.
                if (typed_switch(e)) e.value = call.numbers[k] == 1.0F ? "Y" : "N";
                form.push_back(e);
            }
            forms.push_back(form);
            return -1;
        };
    }
    void TearDown() override {
        param_dialog_hook_reset();
        slam_reset();
        sim_instrument_reset();
        run_mode_flags_reset();
        correction_state_reset();
        raw_trace_reset();
        frame_memory().frame_invalid = 1;
        DisplayFixture::TearDown();
    }

    // A frame and a curve in memory, as a user has them when asking for
    // the forms that work on them.
    void prepare() {
        frame_memory().frame_invalid = 0;
        display_state().current_slot = displayed ? 1 : -1;
        FrameHeader = frame_header(side, side, 4);
        StatusCode st = 0;
        HDR_PUT_TEXT(FrameHeader, kHdrType, "UNWARPED", 0, st);
        RawTrace& t = raw_trace();
        RAW_CLEAR_HEADER(t);
        raw_init_file_header(t.file_header);
        raw_init_range_header(t.range_header);
        constexpr int kPoints = 40;
        for (int i = 0; i < kPoints; ++i) t.intensities[static_cast<std::size_t>(i)] = 100.0F + 3.0F * i;
        t.x_start = 10.0F;
        t.x_step = 0.5F;
        t.x_end = 10.0F + 0.5F * (kPoints - 1);
        t.axis_kind = kRawKindTwoTheta;
        t.present = -1;
        RAW_UPDATE_RANGE(t);
        t.plot_window = 1;  // plotted
        t.plot_limits = {t.x_start, t.x_end, 0.0F, 300.0F};
    }

    // Read line as the command loop does and dispatch its verb.
    StatusCode run(const std::string& line, std::int32_t mode) {
        if (!run_prepared_) prepare();
        forms.clear();
        logged.clear();
        run_mode_flags().command_mode = mode;
        SLAM_QUEUE_LINE(line);
        int kind = 0, position = 0;
        StatusCode st = 0;
        SLAM_READ_COMMAND(kind, position, st);
        if (st != 0) return st;
        FixedText<80> verb;
        float number = 0.0F;
        SLAM_GET_ITEM("$VERB", verb.span(), number);
        std::int32_t m = mode;
        return dispatch_verb(verb.view(), m, program_verb_table()).status;
    }

    MemorySlamSources src;
    bool run_prepared_ = false;  // the test prepared what the next run works on
    // Whether the frame is shown (a cursor tool on a frame shown tracks the
    // cursor until a key; without one it ends once its block is complete).
    bool displayed = true;
    // The side of the frame in memory (and of the configured frame size).
    std::int32_t side = kTypedFrameSide;
    std::vector<ShownForm> forms;
    std::vector<ShownEntry> logged;
};

// The value the form showed for the entry named name ("" when none).
std::string shown_value(const ShownForm& form, const std::string& name) {
    for (const ShownEntry& e : form)
        if (e.name == name) return e.value;
    return "";
}

TEST_F(TypedForms, ATypedSwitchSetsItsBoxInTheFormThatOpens) {
    for (const TypedCommand& c : kFormCommands) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(run(c.line, c.mode), kParamCancelled) << pending_error_text().str();
        ASSERT_EQ(forms.size(), 1U);
        const ShownForm bare = forms[0];
        for (const ShownEntry& e : bare) {
            if (!typed_switch(e)) continue;
            for (const char* typed : {"", "=Y", "=N"}) {
                const std::string line = std::string(c.line) + " " + e.name + typed;
                SCOPED_TRACE(line);
                ASSERT_EQ(run(line, c.mode), kParamCancelled) << pending_error_text().str();
                ASSERT_EQ(forms.size(), 1U);
                EXPECT_EQ(shown_value(forms[0], e.name), *typed == '\0' ? "Y" : typed + 1);
            }
            // Absent, the box shows the value used last: the forms
            // cancelled above changed nothing.
            ASSERT_EQ(run(c.line, c.mode), kParamCancelled);
            ASSERT_EQ(forms.size(), 1U);
            EXPECT_EQ(shown_value(forms[0], e.name), e.value) << e.name;
        }
    }

    // A box its command shows locked keeps the value the command set: the
    // pre-clear of an area detector without the linear flood table.
    sim_instrument().controller_detector_type = 2;
    flood_correction().name.set("flood_2");
    ASSERT_EQ(run("ADD /CLEAR=N", 1), kParamCancelled);
    ASSERT_EQ(forms.size(), 1U);
    EXPECT_EQ(shown_value(forms[0], "/CLEAR"), "Y");
    EXPECT_EQ(shown_value(forms[0], "/SHUTTER"), "N");
    ASSERT_EQ(run("ADD /CLEAR=N /SHUTTER", 1), kParamCancelled);
    ASSERT_EQ(forms.size(), 1U);
    EXPECT_EQ(shown_value(forms[0], "/CLEAR"), "Y");
    EXPECT_EQ(shown_value(forms[0], "/SHUTTER"), "Y");
}

// The reference's block of a verb: its lines from the verb's own line to the
// next blank line.
std::vector<std::string> reference_block(const std::string& verb) {
    std::ifstream in(std::string(DRAV_SOURCE_DIR) + "/data/help/dravref.wnt");
    std::vector<std::string> block;
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!inside && line == verb) inside = true;
        else if (inside && line.empty()) break;
        if (inside) block.push_back(line);
    }
    return block;
}

// The help of every verb says which of its qualifiers are switches, off
// when left out (a value left out takes the one used last, a switch does
// not): each switch a form of the verb offers is named in the reference's
// block of that verb, after "Switches (off when left out):", and whatever is
// named there is a qualifier the verb takes without a value.
TEST_F(TypedForms, TheReferenceNamesEverySwitchOfAVerb) {
    std::map<std::string, std::set<std::string>> switches;
    for (const TypedCommand& c : kFormCommands) {
        run(c.line, c.mode);
        const std::string line(c.line);
        std::set<std::string>& names = switches[line.substr(0, line.find(' '))];
        for (const ShownForm& form : forms)
            for (const ShownEntry& e : form)
                if (typed_switch(e)) names.insert(e.name);
    }
    for (const auto& [verb, names] : switches) {
        SCOPED_TRACE(verb);
        const std::vector<std::string> block = reference_block(verb);
        ASSERT_FALSE(block.empty()) << "no entry in the reference";
        std::set<std::string> listed;
        bool in_list = false;
        for (const std::string& l : block) {
            const std::string head = "    Switches (off when left out):";
            std::string rest;
            if (l.rfind(head, 0) == 0) {
                in_list = true;
                rest = l.substr(head.size());
            } else if (in_list && l.rfind("                ", 0) == 0) {
                rest = l;
            } else {
                in_list = false;
                continue;
            }
            std::istringstream words(rest);
            // A block's names hold 16 characters (/STANDBYNOEXCLUD).
            for (std::string w; words >> w;) listed.insert(w.substr(0, 16));
        }
        std::string want;
        for (const std::string& n : names) want += " " + n;
        for (const std::string& n : names) EXPECT_EQ(listed.count(n), 1U) << n << "; the forms' switches:" << want;
        StatusCode st = 0;
        const int row = grammar_find_verb(CommandGrammar, kGrammarRowLength, kGrammarRowCount, verb, st);
        ASSERT_GT(row, 0);
        FixedText<kGrammarQualifierSetLength> set;
        grammar_qualifier_set(CommandGrammar, kGrammarRowLength, kGrammarRowCount, row, set.span());
        const std::string qualifiers(set.view());
        for (const std::string& n : listed)
            EXPECT_NE(qualifiers.find(n.substr(0, 16)), std::string::npos) << n << " is no qualifier of " << verb;
    }
}

// The help of every verb that computes something says what it measures and
// how: the formula it computes (as written in its reference block), and
// every field of its forms by the label the form shows, with its qualifier
// where it has one, in the words of the block (not only in its list of
// qualifiers).
TEST_F(TypedForms, TheReferenceTellsWhatEachComputingVerbMeasuresAndEveryField) {
    const struct {
        const char* line;
        std::vector<std::string> formulas;  // texts the block holds
    } verbs[] = {
        {"SPATIAL /NEW", {"S = (1 + A / D) x p x P", "net / max(sigma, 1)", "56 x 56"}},
        {"SPATIAL /PROCESS", {}},
        {"SPATIAL /UNWARP", {}},
        {"LPA", {"F = L x A x K x R", "L = (r / D)^3", "A = exp(mu (r - D))", "K = exp(0.8 (r / D - 1))",
                 "R = (1 + c cos^2 2-theta) / 2", "c = cos^2(Mono. 2T)"}},
        {"BACKGROUND", {"K (Is/ts - Ie/te) / T - K (Ia/ta - Ie/te)"}},
        {"TRANSMISSION", {"Ts = (Isc/Tc - Is) / (Ic/Tc - Ia)", "Ts = Isc/Ic", "NCOUNTS / ELAPSDA"}},
        {"FLOOD /NEW", {"1024 x mean / v"}},
        {"FLOOD /REPROCESS", {}},
        {"CALIBRATE", {"2-theta = 2 asin(lambda / (2 d))"}},
        {"PEAKS /AUTO", {"bkg + BKGDSIG x sqrt(bkg)", "PEAKSIG"}},
    };
    for (const auto& v : verbs) {
        SCOPED_TRACE(v.line);
        const std::string line(v.line);
        const std::string verb = line.substr(0, line.find(' '));
        std::string words;  // the block without its lists of qualifiers and switches
        bool in_list = false;
        for (const std::string& l : reference_block(verb)) {
            const bool list_head = l.rfind("    Qualifiers:", 0) == 0 || l.rfind("    Switches", 0) == 0;
            in_list = list_head || (in_list && l.rfind("                ", 0) == 0);
            if (!in_list) words += l.substr(l.find_first_not_of(' ') == std::string::npos ? 0 : l.find_first_not_of(' ')) + " ";
        }
        ASSERT_FALSE(words.empty()) << "no entry in the reference";
        for (const std::string& f : v.formulas) EXPECT_NE(words.find(f), std::string::npos) << f;
        ASSERT_EQ(run(v.line, 1), kParamCancelled) << pending_error_text().str();
        ASSERT_EQ(forms.size(), 1U);
        for (const ShownEntry& e : forms[0]) {
            if (e.label.empty() || dlg_form_hidden(e.style)) continue;
            // The label as the form shows it: "&&" is one "&".
            std::string label = e.label;
            for (std::size_t at = label.find("&&"); at != std::string::npos; at = label.find("&&", at + 1))
                label.erase(at, 1);
            EXPECT_NE(words.find("\"" + label + "\""), std::string::npos) << e.name << " \"" << label << "\"";
            if (e.name[0] == '/') {
                EXPECT_NE(words.find(e.name), std::string::npos) << e.name;
            }
        }
    }
}

// Every qualifier a form offers (hidden ones aside) and every qualifier of
// a block completed without a form is taken by the grammar of the verb that
// opened it, and the line the recording writes of the block reads back as
// that verb with no qualifier left out.
TEST_F(TypedForms, EveryQualifierAFormOffersIsTakenWhenTyped) {
    auto check = [&](const TypedCommand& c) {
        SCOPED_TRACE(c.line);
        run(c.line, c.mode);
        std::vector<ShownEntry> offered;
        for (const ShownForm& form : forms)
            for (const ShownEntry& e : form)
                if (!e.name.empty() && !dlg_form_hidden(e.style)) offered.push_back(e);
        if (forms.empty()) offered = logged;
        if (offered.empty()) {
            ADD_FAILURE() << "no block";
            return;
        }

        const std::string line(c.line);
        const std::string verb = line.substr(0, line.find(' '));
        StatusCode st = 0;
        const int row = grammar_find_verb(CommandGrammar, kGrammarRowLength, kGrammarRowCount, verb, st);
        ASSERT_GT(row, 0);
        FixedText<kGrammarQualifierSetLength> set;
        grammar_qualifier_set(CommandGrammar, kGrammarRowLength, kGrammarRowCount, row, set.span());

        std::vector<FixedText<16>> names;
        std::vector<FixedText<80>> values;
        for (const ShownEntry& e : offered) {
            if (e.name[0] == '/') {
                EXPECT_EQ(grammar_check_qualifier(set.view(), e.name.substr(1)), 0) << e.name;
            }
            names.emplace_back(e.name);
            // Every entry written: a form's switches on, blank values filled.
            values.emplace_back(typed_switch(e) ? "Y" : e.value.empty() ? "1" : e.value);
        }
        std::string joined;
        detail::cmd_record_lines(line, static_cast<std::int32_t>(names.size()), names, values,
                                 [&](TextIn l) {
                                     const std::string_view t = text_trim(l);
                                     ASSERT_FALSE(t.empty());
                                     EXPECT_NE(t[0], '!') << t;
                                     if (t[0] == '!') return;
                                     joined += t.substr(0, t.size() - (t.back() == '&' ? 1 : 0));
                                     joined += ' ';
                                 });
        MemorySlamSources typed;
        typed.console_lines = {joined};
        slam_reset();
        slam_set_sources(&typed);
        int kind = 0;
        FixedText<80> item;
        EXPECT_EQ(SLAM_NEXT_COMMAND(CommandGrammar, kGrammarRowLength, kGrammarRowCount, -1, kind,
                                    item.span(), st),
                  row)
            << joined << ": " << item.str();
        EXPECT_EQ(st, 0) << joined;
        slam_reset();
        slam_set_sources(&src);
    };
    for (const TypedCommand& c : kFormCommands) check(c);
    displayed = false;
    for (const TypedCommand& c : kBlockCommands) check(c);
}

// A value a verb refuses after its parameter routine took it is never
// remembered: the next command without it runs with the value used
// before.  What a command that succeeds was given is kept.
TEST_F(TypedForms, ARefusedCommandLeavesTheValuesItWasGiven) {
    // A path in double quotes: its slashes begin no qualifier.
    const auto q = [this](const std::string& name) { return "\"" + dir.path() + "/" + name + "\""; };
    auto logged_value = [&](const std::string& name) {
        for (const ShownEntry& e : logged)
            if (e.name == name) return e.value;
        return std::string("(not logged)");
    };
    const struct {
        std::string refused;  // the verb refuses it
        std::string name;     // the qualifier given
        std::string typed;    // its value as given
        std::string next;     // the same command without it
    } cases[] = {
        {"PEAKS /AUTO " + q("none.pro") + " 20 29 /FWHM=0.5", "/FWHM", "0.5", "PEAKS /AUTO " + q("none.pro") + " 20 29"},
        {"INTEGRATE /WRITE t /FILENAME=" + q("w") + " /FORMAT=XYZ", "/FORMAT", "XYZ",
         "INTEGRATE /WRITE t /FILENAME=" + q("w")},
        {"BACKGROUND " + q("s.mfrm") + " " + q("air.mfrm") + " $null /TRANSMISSION=0.7 /K=1000 " + q("a"), "/K", "1000",
         "BACKGROUND " + q("s.mfrm") + " " + q("air.mfrm") + " $null /TRANSMISSION=0.7 " + q("a")},
        {"PLOTS /ZOOM 12 12 150 200 /RESTORE=N", "$1", "12", "PLOTS /ZOOM /RESTORE=N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        run(c.next, 1);
        const std::string before = logged_value(c.name);
        ASSERT_NE(before, c.typed);
        EXPECT_NE(run(c.refused, 1), 0);
        EXPECT_EQ(logged_value(c.name), c.typed);  // the routine took it
        run(c.next, 1);
        EXPECT_EQ(logged_value(c.name), before);
    }
    // Taken by a command that succeeds, a value is kept.
    ASSERT_EQ(run("INTEGRATE /WRITE t /FILENAME=" + q("w") + " /FORMAT=TRACEO", 1), 0) << pending_error_text().str();
    run("INTEGRATE /WRITE t /FILENAME=" + q("w"), 1);
    EXPECT_EQ(logged_value("/FORMAT"), "TRACEO");
}

// Nobody can fill in a form in an unattended run: every typed command whose
// form would open on a value it lacks fails naming what it lacks ("WAIT
// needs its delay seconds (parameter 1)"), without a form and never as
// cancelled; a verb whose option menu would open fails naming its options.
TEST_F(TypedForms, UnattendedCommandsLackingAnAnswerFailNamingIt) {
    ui_set_unattended(true);
    const std::string nobody = ": " + std::string(kNoOneToAnswer);
    for (const TypedCommand& c : kFormCommands) {
        if (c.mode != 1) continue;
        SCOPED_TRACE(c.line);
        CMD_SET_ERROR(" ");
        const StatusCode st = run(c.line, 1);
        EXPECT_TRUE(forms.empty()) << "a form opened";
        ASSERT_EQ(st, -1) << pending_error_text().str();
        const std::string said(text_trim(pending_error_text().view()));
        // PROJECT /NEW refuses in its own words what it lacks.
        if (std::string_view(c.line) == "PROJECT /NEW") {
            EXPECT_EQ(said, "/CNAME=: the sample name is missing.");
            continue;
        }
        const std::string verb = std::string(c.line).substr(0, std::string(c.line).find(' '));
        EXPECT_EQ(said.rfind(verb + " needs its ", 0), 0U) << said;
        EXPECT_EQ(said.find('&'), std::string::npos) << said;  // the label as the form shows it
        EXPECT_TRUE(said.ends_with(nobody)) << said;
        // A real label, never a word that joins two fields of a row ("To").
        const std::size_t from = verb.size() + std::string_view(" needs its ").size();
        const std::size_t where = said.rfind(" (", said.size() - nobody.size());
        ASSERT_NE(where, std::string::npos) << said;
        const std::string what = said.substr(from, where - from);
        std::string word;
        for (const char ch : what) word += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (const char* joining : {"to", "and", "or", "by", "from", "of", "at"})
            EXPECT_NE(word, joining) << said;
    }
    const char* const menus[] = {"CONFIGURE", "DETECTOR", "GONIOMETER", "SCAN", "CURSORS",
                                 "FLOOD", "SPATIAL", "GRAPH", "MASK", "INTEGRATE",
                                 "SMOOTH", "PEAKS", "PLOTS", "LOGFILE", "VIDEO", "PROJECT"};
    for (const char* line : menus) {
        SCOPED_TRACE(line);
        CMD_SET_ERROR(" ");
        const StatusCode st = run(line, 1);
        EXPECT_TRUE(forms.empty()) << "a form opened";
        ASSERT_EQ(st, -1) << pending_error_text().str();
        const std::string said(text_trim(pending_error_text().view()));
        EXPECT_EQ(said.rfind(std::string(line) + " needs one of its options (/", 0), 0U) << said;
        EXPECT_TRUE(said.ends_with(nobody)) << said;
    }
    ui_set_unattended(false);
}

// A PRINT format that writes nothing here (8, 9, 7 to a name that is no
// printer port, "77" read as 7, a name that is no format) is refused with
// the formats there are, and is not remembered: the next PRINT without
// /FORMAT prints with the format used before.
TEST_F(TypedForms, APrintFormatThatWritesNothingIsRefusedAndNotKept) {
    const auto q = [this](const std::string& name) { return "\"" + dir.path() + "/" + name + "\""; };
    ASSERT_EQ(run("PRINT " + q("first.bmp") + " /FORMAT=BMP", 1), 0) << pending_error_text().str();
    const struct {
        const char* format;
        const char* said;
    } cases[] = {
        {"77", "Format \"77\" writes nothing: "},
        {"7", "Format \"7\" writes nothing: "},
        {"8", "Format \"8\" writes nothing: "},
        {"9", "Format \"9\" writes nothing: "},
        {"TIFF", "Format \"TIFF\" is unknown: "},
        {"PostScript-colour", "Format \"PostScri...\" is unknown: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        CMD_SET_ERROR(" ");
        EXPECT_EQ(run("PRINT " + q("a.bmp") + " /FORMAT=" + c.format, 1), -1);
        const std::string said(text_trim(pending_error_text().view()));
        EXPECT_EQ(said.rfind(c.said, 0), 0U) << said;
        EXPECT_TRUE(said.ends_with("native, BMP, TIFF-color, TIFF-grey, PostScript-color, "
                                   "PostScript-grey, 0, 3, 7 to LPTn/COMn"))
            << said;
        EXPECT_FALSE(std::filesystem::exists(dir.path() + "/a.bmp"));
        ASSERT_EQ(run("PRINT " + q("b.bmp"), 1), 0) << pending_error_text().str();
        EXPECT_TRUE(std::filesystem::exists(dir.path() + "/b.bmp"));
        EXPECT_EQ(print_settings().values[1].str(), "BMP");
        std::filesystem::remove(dir.path() + "/b.bmp");
    }
}

// Every refusal says what was given, why, and what would do, as the
// message line shows it (the status of each stays the reader's own).
TEST_F(TypedForms, EveryRefusalSaysWhatWasGivenWhyAndWhatWouldDo) {
    const std::string d = dir.path() + "/";
    const auto q = [this](const std::string& name) { return "\"" + dir.path() + "/" + name + "\""; };
    dir.write("one.plt", "!@!!MOLVA TRACEO FILE: Chi integration type\r\n!@!!Title: B\r\n"
                         "!@!!Wavelengths    1.54184   1.54056   1.54439\r\n"
                         "10.0 100\r\n10.5 120\r\n11.0 130\r\n11.5 110\r\n");
    dir.write("notes.txt", "Shopping: milk, bread\r\n");
    // A spatial correction of a multiwire detector, and a frame of another.
    auto spatial_of_another_detector = [] {
        // The frame's header says it is of the correction's size: the
        // detector is checked next, before any pixel is read.
        SPA_SET_TABLE_SIZE(512);
        const std::int32_t side = 512;
        std::vector<float> t(kSpaTableLength, 1.0F);
        std::int32_t n2 = 0;
        StatusCode st = 0;
        puttables(kSpaTableLength, n2, t, t, t, t, st);
        spatial_correction().name.set("plate._ix");
        spatial_correction().detector.set("QUELTAR");
        spatial_correction().frame_size = 512;
        HDR_PUT_NUM(FrameHeader, kHdrNrows, std::span<const std::int32_t>(&side, 1), st);
        HDR_PUT_NUM(FrameHeader, kHdrNcols, std::span<const std::int32_t>(&side, 1), st);
        HDR_PUT_TEXT(FrameHeader, kHdrDettype, "KVB", 0, st);
    };
    const struct {
        std::string line;
        std::function<void()> before;
        std::string said;
    } cases[] = {
        {"INTEGRATE /WRITE t /FILENAME=" + q("w") + " /FORMAT=XYZ", nullptr,
         "/FORMAT=XYZ is none of VESTRAL-AT, TRACEO, DOZIVEVized, OLD_VESTRAL-AT"},
        {"PLOTS /PLOT " + q("one.plt") + " /RANGE=2 /XSCALE=0 /YSCALE=0", nullptr,
         d + "one.plt: range 2 asked, the file holds 1 range"},
        {"PEAKS /LOAD " + q("notes.txt"), nullptr, d + "notes.txt: not a peak report, a curve or a profile"},
        {"SPATIAL /UNWARP $FRAME 1 " + q("out"), spatial_of_another_detector,
         "The frame in memory is a frame of detector type KVB, the spatial correction one of detector "
         "type QUELTAR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        prepare();
        if (c.before) c.before();
        run_prepared_ = true;
        CMD_SET_ERROR(" ");  // between commands, as the command loop does
        const StatusCode st = run(c.line, 1);
        run_prepared_ = false;
        ASSERT_NE(st, 0);
        ASSERT_NE(st, kParamCancelled) << "a form opened";
        FixedText<256> said;
        MSG_ERROR_TEXT(st, said.span());
        EXPECT_EQ(std::string(text_trim(said.view())), c.said);
    }
    spa_tables_reset();
}

// Every form opened with what it offers (its defaults, or values
// remembered under limits that have moved since) and OK'd untouched is
// accepted: the focus goes through every field the user may change, each
// checked as it is left, and OK takes the form.  The travel of the sample
// stage does not start at 0.
TEST_F(TypedForms, EveryFormOpenedWithItsDefaultsIsAcceptedUntouched) {
    for (const std::size_t axis : {4U, 5U}) {
        sim_instrument().full_low[axis] = 0.99F;
        sim_instrument().full_high[axis] = 20.01F;
    }
    param_dialog_hook_reset();
    const ParamDialogHook shown = param_dialog_hook();
    std::int32_t result = 0;
    param_dialog_hook() = [&](ParamDialogCall& call) {
        result = shown(call);
        return -1;  // taken or not, nothing runs
    };
    for (const TypedCommand& c : kFormCommands) {
        SCOPED_TRACE(c.line);
        ScriptedDialogHost host;
        host.expect_dialog([](ScriptedDialog& d) {
            for (const DialogControl& k : d.tmpl().controls) {
                const bool field = k.kind == DialogControlKind::edit ||
                                   k.kind == DialogControlKind::drop_combo ||
                                   k.kind == DialogControlKind::drop_list ||
                                   k.kind == DialogControlKind::check_box;
                if (field && k.visible && !k.disabled && k.tab_stop) d.focus(k.id);
            }
            d.click(kDlgIdOk);
        });
        const ScopedDialogHost scoped(host);
        result = 0;
        run(c.line, c.mode);
        EXPECT_EQ(result, -2);
        for (const ScriptedDialogHost::MessageBoxShown& m : host.message_boxes) ADD_FAILURE() << m.message;
        EXPECT_EQ(host.remaining(), 0U);
    }
}


// Every command that drives or collects (the form's defaults taken as the
// form opens on them) runs on the simulator through its first move: a
// drive started, or a collection begun, where the test stops it as Ctrl+C
// does.  One that cannot run says why in words before anything moves; none
// has a drive refused, and the status line never says an axis is driving
// once the command has ended.  The sample stage's software limits do not
// start at 0, nor does the travel of the second instrument.
namespace first_move {
bool g_moved = false;
std::int32_t stop_at_move() {
    g_moved = true;
    BRK_SET(1);  // as Ctrl+C does
    return 1;
}
}  // namespace first_move

TEST_F(TypedForms, EveryFormThatDrivesOrCollectsRunsToItsFirstMoveOKdUntouched) {
    const testing::CwdGuard cwd{dir.path()};  // the configuration and targets.txt they save
    constexpr TypedCommand kMoving[] = {
        {"SCAN /SINGLERUN", 1}, {"SCAN /MULTIRUN", 1}, {"SCAN /MULTITARGETS", 1},
        {"SCAN /VELDRONY", 1}, {"GONIOMETER /DRIVE", 1}, {"GONIOMETER /HOMEAXIS", 1},
        {"GONIOMETER /GENERATOR", 1}, {"GONIOMETER /TEMP", 1}, {"ADD", 1},
        {"DETECTOR /ADD", 1}, {"RATEMETER", 1}, {"FLOOD /NEW", 1}, {"SPATIAL /NEW", 1},
    };
    const struct {
        const char* name;
        std::function<void(SimInstrument&)> set;
    } instruments[] = {
        {"software limits 0.99 to 20.01",
         [](SimInstrument& s) {
             for (const std::size_t axis : {4U, 5U}) {
                 s.limits_low[axis] = 0.99F;
                 s.limits_high[axis] = 20.01F;
             }
         }},
        {"travel 0.99 to 20.01",
         [](SimInstrument& s) {
             for (const std::size_t axis : {4U, 5U}) {
                 s.full_low[axis] = 0.99F;
                 s.full_high[axis] = 20.01F;
             }
         }},
    };
    param_dialog_hook_reset();
    std::string line_shown;  // the status line
    cmd_services().status_line = [&line_shown](TextIn text) { line_shown = text_trim(text); };
    // Typed on both instruments, and from the menus (where the forms open
    // on the same values) on the first.
    for (const auto& [instrument, mode] : {std::pair{&instruments[0], 1}, std::pair{&instruments[1], 1},
                                           std::pair{&instruments[0], 0}})
    for (const TypedCommand& c : kMoving) {
        SCOPED_TRACE(std::string(c.line) + ", " + instrument->name + (mode == 0 ? ", from the menus" : ""));
        sim_instrument_reset();
        sim_instrument().controller_open = true;
        instrument->set(sim_instrument());
        ASSERT_EQ(DET_CONNECT(), 0);
        scan_forms_reset();  // each pass opens the built-in SCAN forms
        run_list_reset();
        target_list_reset();
        first_move::g_moved = false;
        sim_instrument().callbacks.check_interrupt = first_move::stop_at_move;
        bool collecting = false;
        det_layer_services_reset();
        const auto get_status = det_layer_services().get_status;
        det_layer_services().get_status = [&](std::int32_t& overflow, std::int32_t& counts,
                                              std::int32_t& on_time, std::int32_t& flags,
                                              float& elapsed) {
            collecting = true;
            BRK_SET(1);
            return get_status(overflow, counts, on_time, flags, elapsed);
        };
        line_shown.clear();
        // The user OKs the form untouched, confirms what the menus ask to
        // be confirmed, goes on without a flood table and changes nothing
        // they offer to change.
        struct Answering : ScriptedDialogHost {
            int message_box(WindowHandle owner, MessageBoxType type, std::string_view message,
                            std::string_view caption) override {
                message_boxes.push_back({owner, type, std::string(message), std::string(caption)});
                const bool go_on = message.find("Is this correct?") != std::string_view::npos ||
                                   message.find("Continue?") != std::string_view::npos;
                return go_on ? kDlgYes : kDlgNo;
            }
        } host;
        host.expect_dialog([](ScriptedDialog& d) { d.click(kDlgIdOk); });
        // A form that comes back (a refusal after OK) is looked at and cancelled.
        std::string back;
        host.expect_dialog([&back](ScriptedDialog& d) {
            back = dlg_note();
            d.click(kDlgIdCancel);
        });
        const ScopedDialogHost scoped(host);
        pending_error_text_reset();
        const StatusCode st = run(c.line, mode);
        BRK_SET(0);
        sim_instrument().callbacks.check_interrupt = nullptr;
        det_layer_services_reset();
        FixedText<256> said;
        MSG_ERROR_TEXT(st, said.span());
        const bool moved = first_move::g_moved || collecting;
        EXPECT_NE(st / 65536 == kFacSimController && (st % 65536 == kGcSoftLimit || st % 65536 == kGcTravel), true)
            << said.str();
        EXPECT_EQ(line_shown.rfind("Driving", 0), std::string::npos) << line_shown;
        if (!moved) {
            // Done without a move (nothing to move, a ramp to where it
            // stands), or refused before anything moved: in words, and the
            // form came back.
            EXPECT_EQ(sim_instrument().positions, SimSettings{}.positions) << said.str();
            if (st != 0) {
                EXPECT_FALSE(back.empty()) << said.str();
                EXPECT_EQ(std::string(c.line), "SCAN /VELDRONY") << back;  // no companion program here
            }
        }
        if (moved) EXPECT_TRUE(back.empty()) << back;
        for (const ScriptedDialogHost::MessageBoxShown& m : host.message_boxes)
            if (m.message.find("Is this correct?") == std::string::npos &&
                m.message.find("Change to") == std::string::npos &&
                m.message.find("no flood-field correction. Continue?") == std::string::npos)
                ADD_FAILURE() << m.message;
        for (const std::string& e : host.errors) ADD_FAILURE() << e;
    }
    cmd_services().status_line = [](TextIn) {};
}


// A command that refuses, after OK, what its form took (a position outside
// the software limits at the drive, a run the list does not hold, a file
// that is not there) is reported and its form comes back on what was typed,
// the refusal above its fields; nothing has moved, and the status line says
// no axis is driving.  Cancelled there, the command leaves its block as it
// was: the next form opens on the value from before.
TEST_F(TypedForms, ARefusalAfterOKBringsTheFormBackWithWhatWasTyped) {
    const testing::CwdGuard cwd{dir.path()};  // the configuration and targets.txt they save
    for (const std::size_t axis : {4U, 5U}) {
        sim_instrument().limits_low[axis] = 0.99F;
        sim_instrument().limits_high[axis] = 20.01F;
    }
    ASSERT_EQ(DET_CONNECT(), 0);
    const struct {
        std::string line;
        std::string entry;  // the value typed into the form
        std::string typed;
        std::string said;   // the refusal holds it
    } cases[] = {
        {"SCAN /MULTIRUN", "/YVAL", "0.5", "Y 0.500 asked; its software limits are 0.990 to 20.010"},
        {"SCAN /SINGLERUN", "/START", "0.5", "X 0.500 asked; its software limits are 0.990 to 20.010"},
        {"SCAN /MULTIRUN", "/STARTRUN", "3", "# Runs in EditRuns array < starting Run#"},
        {"SCAN /MULTITARGETS", "/STARTRUN", "3", "# Runs in EditTargets array < starting Run#"},
        {"GONIOMETER /DRIVE", "$2", "0.5", "Y 0.500 asked; its software limits are 0.990 to 20.010"},
        {"SCAN /VELDRONY", "/XBEG", "2.5", "dravrad.exe not found"},
        {"PEAKS /AUTO", "$1", dir.path() + "/none.pro", "none.pro"},
    };
    param_dialog_hook_reset();
    const ParamDialogHook shown = param_dialog_hook();
    std::string line_shown;  // the status line
    cmd_services().status_line = [&line_shown](TextIn text) { line_shown = text_trim(text); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line + " " + c.entry + "=" + c.typed);
        sim_instrument().positions[4] = sim_instrument().positions[5] = 10.0F;
        std::int32_t entry = -1;
        param_dialog_hook() = [&](ParamDialogCall& call) {
            for (std::int32_t i = 0; i < call.n; ++i)
                if (text_trim(call.names[static_cast<std::size_t>(i)].view()) == c.entry) entry = i;
            return shown(call);
        };
        std::string before;  // the value the form opened on
        std::string back;    // the value and the words of the form that came back
        std::string note;
        ScriptedDialogHost host;
        host.expect_dialog([&](ScriptedDialog& d) {
            ASSERT_GE(entry, 0);
            before = d.text(dlg_value_id(entry));
            d.type(dlg_value_id(entry), c.typed);
            d.click(kDlgIdOk);
        });
        host.expect_dialog([&](ScriptedDialog& d) {
            back = d.text(dlg_value_id(entry));
            note = dlg_note();
            d.click(kDlgIdCancel);
        });
        line_shown.clear();
        {
            const ScopedDialogHost scoped(host);
            run_prepared_ = false;
            EXPECT_EQ(run(c.line, 1), kParamCancelled) << pending_error_text().str();
        }
        EXPECT_EQ(back, c.typed);
        EXPECT_NE(note.find(c.said), std::string::npos) << note;
        EXPECT_EQ(host.remaining(), 0U);
        for (const std::string& e : host.errors) ADD_FAILURE() << e;
        EXPECT_EQ(line_shown.rfind("Driving", 0), std::string::npos) << line_shown;
        EXPECT_EQ(sim_instrument().positions[4], 10.0F);
        EXPECT_EQ(sim_instrument().positions[5], 10.0F);

        // Cancelled, the command kept nothing of it.
        ScriptedDialogHost again;
        std::string next;
        again.expect_dialog([&](ScriptedDialog& d) {
            next = d.text(dlg_value_id(entry));
            d.click(kDlgIdCancel);
        });
        const ScopedDialogHost scoped(again);
        EXPECT_EQ(run(c.line, 1), kParamCancelled);
        EXPECT_EQ(next, before);
    }
    // The hook above refers to the loop's own variables.
    param_dialog_hook() = shown;

    // Through the verb's option menu, which comes back in place of the
    // form: the option picked again opens the form as it was typed; the
    // menu left instead, the refusal is reported as before.
    for (const bool picked_again : {true, false}) {
        SCOPED_TRACE(picked_again ? "picked again" : "menu left");
        constexpr int kMultiRun = 3;
        constexpr std::size_t kYval = 9;
        ScriptedDialogHost host;
        host.expect_button_menu(kMultiRun);
        host.expect_dialog([](ScriptedDialog& d) {
            d.type(dlg_value_id(kYval), "0.5");
            d.click(kDlgIdOk);
        });
        std::string back;
        if (picked_again) {
            host.expect_button_menu(kMultiRun);
            host.expect_dialog([&back](ScriptedDialog& d) {
                back = d.text(dlg_value_id(kYval)) + " | " + dlg_note();
                d.click(kDlgIdCancel);
            });
            host.expect_button_menu(1);
        } else {
            host.expect_button_menu(1);
            host.expect_message_box(MessageBoxType::warning, kDlgOk, "Y 0.500 asked");
        }
        const ScopedDialogHost scoped(host);
        run_prepared_ = false;
        run("SCAN", 0);
        if (picked_again) {
            EXPECT_EQ(back.rfind("0.5 | ", 0), 0U) << back;
            EXPECT_NE(back.find("Y 0.500 asked; its software limits are"), std::string::npos) << back;
        }
        EXPECT_EQ(host.remaining(), 0U);
        for (const std::string& e : host.errors) ADD_FAILURE() << e;
    }
    cmd_services().status_line = [](TextIn) {};
}


// Stops a replayed command once the parameter routine has taken its block:
// what the command does with it is no part of the replay.
struct BlockTaken {};

// Every form opened at the user's level (no service translation), OK'd
// untouched or with every box turned, is recorded as the script recording
// writes its block; the
// recorded line replayed unattended is taken whole by the same parameter
// routine, with no form and the values the form took.
TEST_F(TypedForms, EveryFormRecordedAtTheUsersLevelReplaysUnattended) {
    for (const char* name : {"TEKO$SERVICE", "TEKO_SERVICE"}) env_.unset(name);
    param_dialog_hook_reset();
    const ParamDialogHook shown = param_dialog_hook();
    for (const bool toggled : {false, true})
    for (const TypedCommand& c : kFormCommands) {
        const std::string verb_line(c.line);
        // The two pages of CONFIGURE record their own selection of fields
        // (ConfigureCmdTest).
        if (verb_line == "CONFIGURE /EDIT" || verb_line == "CONFIGURE /ADMIN") continue;
        SCOPED_TRACE(std::string(c.line) + (toggled ? " (every box turned)" : ""));
        std::string recorded;
        std::vector<std::pair<std::string, std::string>> taken;
        std::vector<bool> switches;  // a switch is the same whether Y or 1
        std::int32_t result = 0;
        param_dialog_hook() = [&](ParamDialogCall& call) {
            result = shown(call);
            if (result != -2) return -1;
            std::vector<FixedText<16>> names(call.names.begin(), call.names.end());
            std::vector<FixedText<80>> values(call.values.begin(), call.values.end());
            std::vector<std::string> whole(call.whole.begin(), call.whole.end());
            std::vector<std::int32_t> flags(call.flags.begin(), call.flags.end());
            whole.resize(names.size());
            for (std::int32_t i = 0; i < call.n; ++i) {
                const auto k = static_cast<std::size_t>(i);
                // A field without a name is the form's own text: neither
                // recorded nor echoed in the log.
                if (text_trim(names[k].view()).empty()) continue;
                switches.push_back(call.flags[k] == 0 && call.types[k] == kParamTextYesNo);
                taken.emplace_back(std::string(text_trim(names[k].view())),
                                   k < whole.size() && !whole[k].empty()
                                       ? whole[k]
                                       : std::string(text_trim(values[k].view())));
            }
            // Recorded as the commands record their blocks: the positional
            // values in their order, each entry by its flags.
            std::vector<std::size_t> at;
            for (std::size_t k = 0; k < names.size(); ++k)
                if (names[k].view().substr(0, 1) == "$") at.push_back(k);
            std::vector<std::size_t> by_number = at;
            std::stable_sort(by_number.begin(), by_number.end(), [&](std::size_t a, std::size_t b) {
                return std::atoi(names[a].str().c_str() + 1) < std::atoi(names[b].str().c_str() + 1);
            });
            const auto names_shown = names;
            const auto values_shown = values;
            const auto whole_shown = whole;
            const auto flags_shown = flags;
            for (std::size_t k = 0; k < at.size(); ++k) {
                names[at[k]] = names_shown[by_number[k]];
                values[at[k]] = values_shown[by_number[k]];
                whole[at[k]] = whole_shown[by_number[k]];
                flags[at[k]] = flags_shown[by_number[k]];
            }
            detail::cmd_record_lines(verb_line, call.n, names, values,
                                     [&](TextIn l) {
                                         const std::string_view t = text_trim(l);
                                         if (t.empty() || t[0] == '!') return;
                                         recorded += t.substr(0, t.size() - (t.back() == '&' ? 1 : 0));
                                         recorded += ' ';
                                     },
                                     whole, flags);
            return -1;  // nothing runs
        };
        {
            ScriptedDialogHost host;
            host.expect_dialog([toggled](ScriptedDialog& d) {
                if (toggled) {
                    for (const DialogControl& k : d.tmpl().controls)
                        if (k.kind == DialogControlKind::check_box && k.visible && !k.disabled)
                            d.click(k.id);
                }
                d.click(kDlgIdOk);
            });
            const ScopedDialogHost scoped(host);
            run(c.line, c.mode);
        }
        // Not every set of boxes turned together is one the form takes.
        if (toggled && result != -2) continue;
        ASSERT_EQ(result, -2);
        ASSERT_FALSE(recorded.empty());
        SCOPED_TRACE(recorded);

        // The replay: a form is a failure, and the command stops once its
        // block is taken.
        bool form = false;
        param_dialog_hook() = [&form](ParamDialogCall&) {
            form = true;
            return -1;
        };
        std::vector<std::pair<std::string, std::string>> replayed;
        const auto log_write = cmd_services().log_write;
        bool in_block = false;
        cmd_services().log_write = [&](TextIn text, std::int32_t) {
            const std::string_view t = text;
            if (t.size() > 6 && t.substr(0, 6) == "      " && in_block) {
                const std::string_view entry = t.substr(6);
                replayed.emplace_back(std::string(text_trim(entry.substr(0, entry.find('=')))),
                                      std::string(text_trim(entry.substr(entry.find('=') + 1))));
                if (replayed.size() == taken.size()) throw BlockTaken{};
            } else if (!t.empty() && t[0] != '!' && !text_trim(t).empty()) {
                in_block = true;
            }
            return 0;
        };
        pending_error_text_reset();
        StatusCode st = 0;
        bool block_taken = false;
        try {
            st = run(recorded, 1);
        } catch (const BlockTaken&) {
            block_taken = true;
        }
        cmd_services().log_write = log_write;
        EXPECT_FALSE(form);
        EXPECT_TRUE(block_taken) << st << ": " << pending_error_text().str();
        if (!block_taken) continue;
        for (std::size_t i = 0; i < taken.size(); ++i) {
            EXPECT_EQ(replayed[i].first, taken[i].first);
            const std::string& want = taken[i].second;
            const std::string& got = replayed[i].second;
            float a = 0.0F, b = 0.0F;
            auto on = [](const std::string& v) { return v == "Y" || v == "1"; };
            if (switches[i] && on(want) == on(got)) continue;
            if (want != got && !(str_real_value(want, a) && str_real_value(got, b) && a == b))
                ADD_FAILURE() << taken[i].first << ": OK'd " << want << ", replayed " << got;
        }
    }
}


// ---- The words of the forms ------------------------------------------------------------

using drav::testing::text_slip;

// A single "&" of a label that marks a blank or nothing as the mnemonic
// (the form shows "Open _close" for "Open & close" in a form that keeps its
// mnemonics).
bool mnemonic_on_blank(std::string_view label, bool first_literal) {
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] != '&') continue;
        if (first_literal) {
            first_literal = false;
            continue;
        }
        if (i + 1 < label.size() && label[i + 1] == '&') {
            ++i;
            continue;
        }
        return i + 1 == label.size() || label[i + 1] == ' ';
    }
    return false;
}

// The range a prompt names for its value: the lowest and highest number of
// its ranges ("(0-511 pixels)", "1 to 32") and of the choices listed with
// them ("0=full screen", "0 for full screen"); none when it names no range.
// A list of numbered choices alone ("0=sum, 1=avg, ... 5=bin normalized")
// names the range when it holds three or more numbered from 0 or above; a
// few special values below a quantity's own ("0=no display, -1=auto,
// -2=use previous level" before counts) name none.
std::optional<std::pair<double, double>> prompt_range(const std::string& prompt) {
    static const std::regex range(R"((^|[^0-9A-Za-z.])(-?[0-9]+(\.[0-9]+)?) ?(-|to) ?(-?[0-9]+(\.[0-9]+)?)($|[^0-9A-Za-z.*]))");
    static const std::regex choice(R"((^|[^0-9A-Za-z.])(-?[0-9]+) ?(=|for )[A-Za-z])");
    std::optional<std::pair<double, double>> found;
    const auto take = [&found](double a, double b) {
        if (!found) found = std::pair{a, b};
        found->first = std::min({found->first, a, b});
        found->second = std::max({found->second, a, b});
    };
    bool ranged = false;
    for (auto m = std::sregex_iterator(prompt.begin(), prompt.end(), range); m != std::sregex_iterator(); ++m) {
        take(std::stod((*m)[2]), std::stod((*m)[5]));
        ranged = true;
    }
    int choices = 0;
    for (auto m = std::sregex_iterator(prompt.begin(), prompt.end(), choice); m != std::sregex_iterator(); ++m) {
        take(std::stod((*m)[2]), std::stod((*m)[2]));
        ++choices;
    }
    if (!ranged && (choices < 3 || found->first < 0.0)) return std::nullopt;
    return found;
}

// Every label and prompt of every form reads as the form shows it, with no
// stray mnemonic mark (nor one on a blank), doubled blank, doubled
// punctuation or slip of grammar; and a range a prompt names is the range
// its entry is checked against.
TEST_F(TypedForms, EveryLabelAndPromptReadsRightAndNamesTheRangeChecked) {
    int ranges = 0;
    for (const std::int32_t n : {512, 1024, 2048})
    for (const TypedCommand& c : kFormCommands) {
        SCOPED_TRACE(std::string(c.line) + " on a frame of " + std::to_string(n));
        side = n;
        system_config().frame_size = n;
        flood_set_linear_tables(flood_correction(), n);
        flood_correction().size = n;
        run(c.line, c.mode);
        for (const ShownForm& form : forms) {
            for (const ShownEntry& e : form) {
                if (dlg_form_hidden(e.style)) continue;
                const std::string label = e.label.substr(0, e.label.find('^'));
                const std::string shown = str_label_shown(label, e.first_literal);
                EXPECT_EQ(text_slip(shown), "") << e.name << " label \"" << e.label << "\" shows \"" << shown << "\"";
                EXPECT_FALSE(mnemonic_on_blank(label, e.first_literal)) << e.name << " label \"" << e.label << "\"";
                EXPECT_EQ(text_slip(e.prompt), "") << e.name << " prompt \"" << e.prompt << "\"";
                if (e.type != kParamReal && e.type != kParamTime) continue;
                const auto named = prompt_range(e.prompt);
                if (!named || !(e.minimum <= e.maximum)) continue;
                ++ranges;
                EXPECT_EQ(*named, (std::pair<double, double>{e.minimum, e.maximum}))
                    << e.name << " prompt \"" << e.prompt << "\" checked " << e.minimum << " to " << e.maximum;
            }
        }
    }
    EXPECT_GT(ranges, 10);
}

// Every number a typed command gives that its form refuses, as a qualifier
// or a positional value, is named in the refusal, with the range checked
// for one out of range, and the refusal reads right.
TEST_F(TypedForms, EveryRefusedNumberIsNamedInItsRefusal) {
    int refused = 0;
    for (const TypedCommand& c : kFormCommands) {
        if (c.mode != 1) continue;
        run(c.line, c.mode);
        if (forms.empty()) continue;
        const ShownForm form = forms[0];
        // The positional values the form offers, in their order.
        std::vector<const ShownEntry*> positional;
        for (const ShownEntry& e : form)
            if (e.name.size() > 1 && e.name[0] == '$') positional.push_back(&e);
        std::sort(positional.begin(), positional.end(), [](const ShownEntry* a, const ShownEntry* b) {
            return std::stoi(a->name.substr(1)) < std::stoi(b->name.substr(1));
        });
        const auto quoted = [](const std::string& v) { return v.empty() ? std::string("\"\"") : "\"" + v + "\""; };
        for (const ShownEntry& e : form) {
            if (e.type != kParamReal || dlg_form_hidden(e.style) || dlg_form_disabled(e.style) || e.name.empty() ||
                e.flags == 0 || !(e.minimum <= e.maximum) || (e.minimum == 0.0F && e.maximum == 0.0F))
                continue;
            std::vector<std::string> given = {"abc"};
            if (e.maximum < 1.0e6F) given.push_back(str_real_text(std::floor(e.maximum) + 7.0F));
            for (const std::string& value : given) {
                std::string line = c.line;
                if (e.name[0] == '/') {
                    line += " " + e.name + "=" + value;
                } else {
                    for (const ShownEntry* p : positional) {
                        line += " " + (p == &e ? value : quoted(p->value));
                        if (p == &e) break;
                    }
                }
                SCOPED_TRACE(line);
                pending_error_text_reset();
                const StatusCode st = run(line, 1);
                const std::string said = pending_error_text().str();
                const std::string title = detail::param_field_title(e.name, e.label, e.first_literal);
                // Refused for this entry by the parameter routine.
                if (st != -1 || said.rfind(title + ":", 0) != 0) continue;
                ++refused;
                EXPECT_NE(said.find(value), std::string::npos) << said;
                EXPECT_EQ(text_slip(said), "") << said;
                if (value != "abc") {
                    EXPECT_NE(said.find(str_real_text(e.minimum) + " to " + str_real_text(e.maximum)), std::string::npos)
                        << said;
                }
            }
        }
    }
    EXPECT_GT(refused, 50);
}

// A word of a command that nothing takes is refused, never dropped: every
// verb and option of the grammar given a word it does not take refuses it
// in words (or takes it: something of the command read it).
TEST_F(TypedForms, EveryVerbAndOptionRefusesAWordItDoesNotTake) {
    // What takes the word as a file name writes it here.
    const testing::CwdGuard cwd(dir.path());
    ui_set_unattended(true);
    for (int r = 1; r <= kGrammarRowCount; ++r) {
        const std::string row(text_trim(grammar_row(CommandGrammar, kGrammarRowLength, kGrammarRowCount, r)));
        if (row.empty() || row[0] == '&') continue;
        const std::string verb = row.substr(0, row.find(' '));
        // The verbs that end the run or leave the prompt for the menus, and
        // those that start a program named by the word.
        if (verb == "EXIT" || verb == "QUIT" || verb == "MENUMODE" || verb == "SYSTEM" || verb == "SPAWN") continue;
        FixedText<kGrammarQualifierSetLength> set;
        grammar_qualifier_set(CommandGrammar, kGrammarRowLength, kGrammarRowCount, r, set.span());
        std::istringstream words{std::string(set.view())};
        std::vector<std::string> options{""};
        std::string w;
        words >> w;  // the verb
        while (words >> w)
            if (w.back() != '=' && w != "&") options.push_back(" " + w);
        for (const std::string& o : options) {
            const std::string line = verb + o + " junk";
            SCOPED_TRACE(line);
            CMD_SET_ERROR(" ");
            const StatusCode st = run(line, 1);
            const std::string said(text_trim(pending_error_text().view()));
            // Nothing read the word: the command did not end well with it
            // (refused for it, or for what it lacks before it).
            if (slam_params_asked() < 1) EXPECT_NE(st, 0) << said;
            if (st == -1 && said.find("left over") != std::string::npos)
                EXPECT_EQ(said.rfind("junk: a word left over; ", 0), 0U) << said;
        }
    }
    // Words that follow no value (the verb, a switch) are said with what
    // became of them.
    CMD_SET_ERROR(" ");
    EXPECT_EQ(run("SHUTTER junk", 1), -1);
    EXPECT_EQ(std::string(text_trim(pending_error_text().view())), "junk: a word left over; SHUTTER ran without it");
    ui_set_unattended(false);
}

// Every form takes the parameters it shows, and refuses one more in words:
// the value the word follows is shown written whole.
TEST_F(TypedForms, EveryFormTakesItsParametersAndRefusesAWordMore) {
    for (const TypedCommand& c : kFormCommands) {
        const std::string line(c.line);
        const std::string verb = line.substr(0, line.find(' '));
        // A verb that takes words of its own (ECHO's text) refuses none.
        if (c.mode != 1 || verb == "ECHO") continue;
        SCOPED_TRACE(c.line);
        ASSERT_EQ(run(c.line, 1), kParamCancelled) << pending_error_text().str();
        ASSERT_EQ(forms.size(), 1U);
        std::map<int, std::string> given;
        bool opens_again = false;  // something else the form asks for is not given
        for (const ShownEntry& e : forms[0]) {
            if (e.name.size() == 2 && e.name[0] == '$')
                given[e.name[1] == '0' ? 10 : e.name[1] - '0'] = e.value.empty() ? "1" : e.value;
            else if ((e.flags & kParamAsk) != 0)
                opens_again = true;
        }
        const int most = given.empty() ? 0 : given.rbegin()->first;
        std::string words;
        for (int k = 1; k <= most; ++k) words += " " + slam_quoted(given.count(k) != 0 ? given[k] : "");
        if (opens_again) {
            CMD_SET_ERROR(" ");
            EXPECT_EQ(run(line + words, 1), kParamCancelled) << line + words << ": " << pending_error_text().str();
        }
        CMD_SET_ERROR(" ");
        EXPECT_EQ(run(line + words + " extra", 1), -1);
        const std::string said(text_trim(pending_error_text().view()));
        EXPECT_EQ(said.rfind("extra: a word left over; ", 0), 0U) << said;
        EXPECT_TRUE(forms.empty()) << "a form opened";
    }
}

// Every verb that writes an output which may exist asks before it replaces
// a file whose name was confirmed in its form (in command mode the question
// times out as no): the file stays as it was and nothing is collected,
// built or written.  The name typed instead is replaced without a question,
// and said once the command has succeeded.
TEST_F(TypedForms, EveryOutputNamedInAFormIsAskedAboutBeforeItIsReplaced) {
    std::vector<std::string> questions;
    cmd_services().ask_overwrite = [&questions](TextIn question, StatusCode& status) {
        questions.emplace_back(text_trim(question));
        status = kInterruptedByUser;
    };
    const std::string d = dir.path() + "/";
    system_config().calibration_directory.set(d);
    const struct {
        const char* line;
        const char* entry;   // the form's entry that names the output
        std::string value;   // the name confirmed in the form
        std::string file;    // the file it replaces
    } cases[] = {
        {"PEAKS /SAVE /APPEND=N", "$1", d + "data.pks", "data.pks"},
        {"LOGFILE /NEW /APPEND=N", "$1", d + "day._lg", "day._lg"},
        {"LOGFILE /SCRNEW /APPEND=N", "$1", d + "day.slm", "day.slm"},
        {"CONFIGURE /WRITE", "$1", d + "other._sc", "other._sc"},
        {"SAVE", "$1", d + "smp.mfrm", "smp.mfrm"},
        {"MASK /SAVE", "$1", d + "active.msk", "active.msk"},
        {"INTEGRATE /WRITE /APPEND=N", "/FILENAME", d + "curve.raw", "curve.raw"},
        {"PLOTS /EXPORT", "$1", d + "curve.txt", "curve.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        prepare();
        PeakTable& peaks = peak_table();
        peaks.peak_count = 1;
        peaks.curve = 0;
        std::int32_t side = kTypedFrameSide;
        MSK_CREATE(side, side);
        // The curve as PLOTS plotted it.
        PlotsCurve& plotted = plots_curve();
        plotted.x_scale = 0;
        plotted.count = 2;
        plotted.pairs[0] = 10.0F;
        plotted.pairs[1] = 100.0F;
        plotted.pairs[2] = 10.5F;
        plotted.pairs[3] = 103.0F;
        plotted.revision = raw_trace().revision;
        run_prepared_ = true;
        dir.write(c.file, "kept");
        questions.clear();
        bool filled = false;
        param_dialog_hook() = [&](ParamDialogCall& call) {
            for (std::int32_t i = 0; i < call.n; ++i) {
                const auto k = static_cast<std::size_t>(i);
                if (text_trim(call.names[k].view()) == c.entry) {
                    call.values[k].set(c.value);
                    filled = true;
                }
            }
            return -2;
        };
        const StatusCode st = run(c.line, 1);
        run_prepared_ = false;
        EXPECT_TRUE(filled) << "no form named the output";
        EXPECT_EQ(st, kInterruptedByUser) << pending_error_text().str();
        EXPECT_EQ(dir.read(c.file), "kept");
        ASSERT_EQ(questions.size(), 1U);
        EXPECT_EQ(questions[0].rfind("Overwrite ", 0), 0U) << questions[0];
        EXPECT_NE(questions[0].find(c.file + ": Are you sure ?"), std::string::npos) << questions[0];
        peak_table_reset();
        plots_curve_reset();
    }
    cmd_services_reset();
}

}  // namespace
}  // namespace drav::test
