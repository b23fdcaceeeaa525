/*
 * Carries out the LOGFILE verb for two records, the log file and the script recording, through
 * shared helpers that are handed a record and the function that opens its file. An option on the
 * command line is run once and its status returned; without one the menu comes back after each
 * action until Exit or an error ends it. The helpers set the record's on state and decide between
 * opening, reusing and truncating its file. Saving and loading carry the same record through the
 * configuration, where the on state travels as a third value beside the two parameters.
 */
#include "shell/logfile_cmd.h"

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "settings/cfgstore.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "ui/option_menu.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "support/iopen.h"
#include "ui/brk.h"
#include "ui/screen_areas.h"
#include "ui/unattended.h"

namespace drav {

namespace {

// Values 1 to 7 are also the 1-based rows of kLabels and kHelps, and from kNew on the values
// follow kQualifiers shifted by two, so these lists must change together.
enum Option : int { kExit = 1, kNew, kOn, kOff, kScrNew, kScrOn, kScrOff, kLToggle, kSToggle };

constexpr std::array<std::string_view, 8> kQualifiers = {
    "/NEW", "/ON", "/OFF", "/SCRNEW", "/SCRON", "/SCROFF", "/LTOGGLE", "/STOGGLE"};

constexpr std::int32_t kMenuCount = 7;
constexpr std::array<std::string_view, kMenuCount> kLabels = {
    "Exit",       "New Logfile", "Logging On", "Logging Off",
    "New Script", "Script On",   "Script Off"};
constexpr std::array<std::string_view, kMenuCount> kHelps = {
    "Return to master menu",
    "Enter new log filename and start logging",
    "Turn on logging to current log file",
    "Stop logging to current log file",
    "Enter new script filename and start logging",
    "Turn on logging to current script file",
    "Stop logging to current script file"};

LogfileOptionMenu g_menu;
bool g_menu_set = false;

// The option on the command line (0 none); the last one present wins.
int command_option() {
    // The index plus kNew is the option: /OFF at index 2 gives 4, kOff. The scan goes on after a
    // match, so /NEW with /ON gives kOn in whichever order they were typed.
    int option = 0;
    for (std::size_t i = 0; i < kQualifiers.size(); ++i) {
        FixedText<80> value;
        float number = 0.0f;
        if (SLAM_GET_ITEM(kQualifiers[i], value.span(), number) != 0)
            option = static_cast<int>(i) + kNew;
    }
    return option;
}

int menu_option(std::int32_t& default_option) {
    StatusCode status = 0;
    WIN_SELECT(11, status);
    std::int32_t viewport = 0;
    WIN_VIEWPORT(8, viewport, status);
    std::string title = LOG_IS_ON() ? "LOG=Y" : "LOG=N";
    title += LOG_SCRIPT_IS_ON() ? " SCR=Y" : " SCR=N";
    std::array<FixedText<32>, kMenuCount> labels;
    std::array<FixedText<64>, kMenuCount> helps;
    for (std::size_t i = 0; i < kMenuCount; ++i) {
        labels[i].set(kLabels[i]);
        helps[i].set(kHelps[i]);
    }
    const std::int32_t chosen =
        logfile_option_menu()(viewport, title, labels, helps, kMenuCount, default_option);
    // The menu gives -1 when it cannot be shown. Taking this and other values out of range as Exit
    // ends the loop in LOGFILE_MENU, which would otherwise ask again without end.
    if (chosen < kExit || chosen > kMenuCount) return kExit;
    return chosen;
}

StatusCode run_option(int option, std::int32_t command_mode) {
    switch (option) {
        case kNew: return LOGFILE_NEW(command_mode);
        case kOn: return LOGFILE_ON();
        case kOff: return LOGFILE_OFF();
        case kScrNew: return LOGFILE_SCRNEW(command_mode);
        case kScrOn: return LOGFILE_SCRON();
        case kScrOff: return LOGFILE_SCROFF();
        default: return 0;
    }
}

// Complete the block of record and open its file.
StatusCode new_file(LogRecord& record, std::int32_t command_mode, bool record_command,
                    StatusCode (*open)(TextIn, TextIn, std::int32_t)) {
    CMD_FRAME_PATTERN(record.default_spec.view());
    ParamBlock block = record.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    const float append = record.params.numbers[1];
    // Rounds to the nearest whole number, since the cast alone cuts toward zero: 0.6 gives 1, -0.6
    // gives -1 and 0.4 gives 0.
    const std::int32_t flag = static_cast<std::int32_t>(append < 0 ? append - 0.5f : append + 0.5f);
    // A file begun anew replaces one of that name: asked about as every
    // output is (appended to, it keeps what it held).
    if (flag == 0) {
        CMD_CONFIRM_OVERWRITE(command_mode, param_text(record.params, 0), record.default_spec.view(), status);
        if (status != 0) return status;
    }
    // Comes after the block is completed, so the recorded command holds the final values and can
    // be replayed without questions. LOGFILE_SCRNEW passes false.
    if (record_command && LOG_SCRIPT_IS_ON())
        cmd_record_command_whole("LOGFILE /NEW", 2, record.params.names, record.params.values,
                                 record.params.whole, record.params.flags);
    return open(param_text(record.params, 0), record.default_spec.view(), flag);
}

// Switch record on; reopen its file appending when none is open.
StatusCode switch_on(LogRecord& record, StatusCode (*open)(TextIn, TextIn, std::int32_t)) {
    record.on = 1;
    // A file left open by switch_off is written on from where it stands. Otherwise append 1 keeps
    // what the file already holds.
    if (record.unit > 0) return 0;
    return open(param_text(record.params, 0), record.default_spec.view(), 1);
}

void switch_off(LogRecord& record) {
    record.on = 0;
    if (record.unit > 0) {
        StatusCode status = 0;
        FILE_TRUNCATE_UNIT(record.unit, status);
        // Only a failure is stored, so a truncation that succeeds does not wipe out an earlier
        // write failure.
        if (status != 0) record.status = status;
    }
}

StatusCode save_record(LogRecord& record, bool on) {
    // The block has two entries, so completing it does not fill this third value; it is brought up
    // to date here, just before the write.
    record.params.values[2].set(on ? "Y" : "N");
    StatusCode status = 0;
    CFG_WRITE_RECORD(3, std::span<const FixedText<80>>(record.params.values), status);
    return status;
}

StatusCode load_record(LogRecord& record, StatusCode (*open)(TextIn, TextIn, std::int32_t)) {
    StatusCode status = 0;
    CFG_READ_RECORD(3, std::span<FixedText<80>>(record.params.values),
                    std::span<float>(record.params.numbers), status);
    if (status != 0) return status;
    // The cast is needed because toupper is undefined for a negative char.
    if (std::toupper(static_cast<unsigned char>(record.params.values[2][0])) == 'Y')
        return open(record.params.values[0].view(), record.default_spec.view(), 1);
    return 0;
}

}  // namespace

LogfileOptionMenu& logfile_option_menu() {
    // The flag, not the content of g_menu, tells whether the default was installed, so a menu put
    // in by a test stays until the next reset.
    if (!g_menu_set) logfile_option_menu_reset();
    return g_menu;
}

void logfile_option_menu_reset() {
    g_menu = [](std::int32_t viewport, TextIn title, std::span<const FixedText<32>> labels,
                std::span<const FixedText<64>> helps, std::int32_t n,
                std::int32_t& default_option) {
        std::vector<std::uint8_t> scratch(4096);
        return UI_OPTION_MENU(viewport, title, labels, helps, n, default_option, scratch,
                              static_cast<std::int32_t>(scratch.size()));
    };
    g_menu_set = true;
}

StatusCode LOGFILE_MENU(std::int32_t& command_mode) {
    int option = command_option();
    // Fixed before the loop, because option is overwritten by each menu choice and by the toggles.
    const bool from_menu = option == 0;
    if (from_menu && ui_unattended()) return option_menu_unanswered("LOGFILE", kQualifiers);
    std::int32_t default_option = 1;
    for (;;) {
        if (from_menu) option = menu_option(default_option);
        if (option == kExit) return 0;
        // The switches take no file: a word given with them is refused.
        if (!from_menu && option != kNew && option != kScrNew) {
            const std::string what = "LOGFILE " + std::string(kQualifiers[static_cast<std::size_t>(option - kNew)]);
            if (const StatusCode refused = cmd_takes_no_parameter(what); refused != 0) return refused;
        }
        // The toggles become plain switches here, as run_option has no case for them. A file that
        // is open but off counts as not on and is switched on.
        if (option == kLToggle) option = LOG_IS_ON() ? kOff : kOn;
        if (option == kSToggle) option = LOG_SCRIPT_IS_ON() ? kScrOff : kScrOn;
        const StatusCode status = run_option(option, command_mode);
        if (!from_menu) return status;
        // From the menu, success, status 1029 and an interrupt all lead back to the menu; the
        // break flag is cleared first so that it does not also stop the next action.
        if (status == 0 || status == 1029 || CMD_CHECK_INTERRUPT() != 0) {
            BRK_SET(0);
            continue;
        }
        return status;
    }
}

StatusCode LOGFILE_NEW(std::int32_t command_mode) {
    return new_file(log_file_record(), command_mode, true, LOG_OPEN);
}

StatusCode LOGFILE_ON() {
    LogRecord& r = log_file_record();
    r.on = 1;
    // Written before the file is opened. A toggle comes through here too, so this line names the
    // state reached and not /LTOGGLE, whose effect would depend on the state at replay.
    if (LOG_SCRIPT_IS_ON()) LOG_SCRIPT_WRITE("LOGFILE /ON");
    return switch_on(r, LOG_OPEN);
}

StatusCode LOGFILE_OFF() {
    switch_off(log_file_record());
    if (LOG_SCRIPT_IS_ON()) LOG_SCRIPT_WRITE("LOGFILE /OFF");
    return 0;
}

StatusCode LOGFILE_SCRNEW(std::int32_t command_mode) {
    return new_file(log_script_record(), command_mode, false, LOG_SCRIPT_OPEN);
}

StatusCode LOGFILE_SCRON() { return switch_on(log_script_record(), LOG_SCRIPT_OPEN); }

StatusCode LOGFILE_SCROFF() {
    switch_off(log_script_record());
    return 0;
}

StatusCode LOGFILE_NEW_SAVE_DEFAULTS() { return save_record(log_file_record(), LOG_IS_ON()); }
StatusCode LOGFILE_NEW_LOAD_DEFAULTS() { return load_record(log_file_record(), LOG_OPEN); }
StatusCode LOGFILE_SCRNEW_SAVE_DEFAULTS() {
    return save_record(log_script_record(), LOG_SCRIPT_IS_ON());
}
StatusCode LOGFILE_SCRNEW_LOAD_DEFAULTS() {
    return load_record(log_script_record(), LOG_SCRIPT_OPEN);
}

}  // namespace drav
