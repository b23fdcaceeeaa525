/*
 * Lets the operator run the goniometer from its manual control box and from the keyboard in one
 * loop: the speed ratios go to the controller, a box event or a key is waited for and served, and
 * the ratios are sent again before the next pass. The ratios the controller last took are kept in
 * a module-wide state, from which they can be read or sent again. Base positions live in the
 * shared goniometer settings and pass through the parameter table on their way to the command and
 * the saved record. The attenuator, laser and shutter toggles read the device's state word and
 * then ask for the opposite.
 */
#include "instrument/gonio_manual.h"

#include <cmath>
#include <span>

#include "instrument/add_cmd.h"
#include "instrument/gonio_drive.h"
#include "instrument/gonio_menu.h"
#include "instrument/gc_services.h"
#include "instrument/ratemeter_cmd.h"
#include "os/clock.h"
#include "settings/cfgstore.h"
#include "shell/cmd_support.h"
#include "shell/slam.h"
#include "support/rounding.h"
#include "support/str.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/ev_read.h"
#include "ui/unattended.h"

namespace drav {

namespace {

// Only the ratio carries the ask flag, and GONIOMETER_MANUAL cuts its block to one field; the two
// base rows are here to hold the other values of the saved record.
constexpr std::array<ParamRow, 3> kManualRows = {{
    {"$1", "Fast:slow speed ratio", "Enter ratio of slew speed to slow speed", "14", kParamReal,
     kParamAsk | kParamRequired, 1.0F, 32767.0F},
    {"$2", "Base X position", "Enter X \"home\" position on sample holder in mm", "0.00",
     kParamReal, 0, 0.0F, 300.0F},
    {"$3", "Base Y position", "Enter Y \"home\" position on sample holder in mm", "0.00",
     kParamReal, 0, 0.0F, 300.0F},
}};

// Same value as the default text of $1; a resend before any accepted send puts it on each axis.
constexpr std::int32_t kStartRatio = 14;
constexpr std::int32_t kMaxBadCombinations = 100;

// Bits of the box state word.
constexpr std::int32_t kBoxCollision = 1;
constexpr std::int32_t kBoxBit3 = 8;
constexpr std::int32_t kBoxBit4 = 16;
// Bit 15 lies clear of the button code in bits 8 to 11. Masked out of the word it gives 0 or
// 32768, not 0 or 1, and goes to GC_SHUTTER in that form.
constexpr std::int32_t kBoxShutter = 32768;
// Installed-axes mask bits of X and Y.
constexpr std::int32_t kMaskX = 16;
constexpr std::int32_t kMaskY = 32;

constexpr std::int32_t kKeyEsc = 27;
constexpr std::int32_t kKeyEnd = 7;

// The manual-box modes of ADD and RATEMETER.
constexpr std::int32_t kAddFromBox = 2;
constexpr std::int32_t kRatemeterFromBox = 3;

struct ManualState {
    ParamTable<3> params;
    ManualSettings accepted{};
    bool filled = false;
};
ManualState g_manual;

// Fills the table and the ratios on first use. Code that read g_manual directly before that would
// find ratios of zero, so reach it through here.
ManualState& state() {
    if (!g_manual.filled) {
        param_table_fill(g_manual.params, kManualRows);
        g_manual.accepted.fill(kStartRatio);
        g_manual.filled = true;
    }
    return g_manual;
}

GonioManualServices default_services() {
    GonioManualServices s;
    s.inkey = [] { return UI_INKEY(); };
    s.add = [](std::int32_t& mode) { return DETECTOR_ADD(mode); };
    s.ratemeter = [](std::int32_t& mode) { return RATEMETER_COMMAND(mode); };
    return s;
}

GonioManualServices g_services = default_services();

// Base X and Y of the manual settings (settings 4 and 3) into numbers 2 and 3.
void bases_into_numbers(ManualState& m) {
    // Number 1, the ratio, is left as last entered.
    const GonioSettings& g = gonio_settings();
    m.params.numbers[1] = g.manual[3];
    m.params.numbers[2] = g.manual[2];
}

// The way back to the shared settings. Entries 0 and 1 are zeroed on each call, so nothing else
// may be kept there.
void numbers_into_settings(const ManualState& m) {
    GonioSettings& g = gonio_settings();
    g.manual[0] = 0.0F;
    g.manual[1] = 0.0F;
    g.manual[3] = m.params.numbers[1];
    g.manual[2] = m.params.numbers[2];
}

// Bits 8 to 11 hold the button code: 4 and 10 need the Y axis installed, 8 and 12 the X axis, and
// other codes, 0 among them, are refused. Word 1024 gives (1024 >> 8) & 15 = 4, accepted with mask
// 48 but refused with mask 16.
bool button_accepted(std::int32_t word, std::int32_t mask) {
    const std::int32_t b = (word >> 8) & 15;
    if ((b == 4 || b == 10) && (mask & kMaskY) != 0) return true;
    return (b == 8 || b == 12) && (mask & kMaskX) != 0;
}

// One box event (the state word not read yet).  Returns false when the loop
// ends, with status set.
bool box_event(std::int32_t mask, std::int32_t& bad, StatusCode& status) {
    std::int32_t word = 0;
    GC_DRIVE_SCAN_WAIT(0, word, 0, status);
    if (status != 0) return false;
    // Tested before the device calls below, so a collision ends the loop without the shutter,
    // laser or attenuator being switched.
    if ((word & kBoxCollision) != 0) {
        status = kGonioCollision;
        return false;
    }
    GcVector positions{};
    GC_READ_ANGLES(positions, status);
    if (status != 0) return false;
    std::int32_t laser = 0;
    float second = 0.0F;
    // The laser state is taken before the shutter call and sent again after it, so the laser ends
    // up as it was found.
    GC_LASER_STATUS(laser, second);
    GC_SHUTTER(word & kBoxShutter, status);
    if (status != 0) return false;
    GC_LASER(laser, status);
    if (status != 0) return false;
    // Bit 4 counts only while bit 3 is clear: 16 inserts the attenuator, 24 does not.
    if ((word & kBoxBit4) != 0 && (word & kBoxBit3) == 0) {
        GC_INSERT_ATTENUATOR(status);
        if (status != 0) return false;
    }
    if (button_accepted(word, mask)) {
        // One good combination starts the count afresh, so only bad ones in a row add up.
        bad = 0;
    } else {
        MSG_REPORT_ERROR(-1, "Bad button combination.");
        if (++bad > kMaxBadCombinations) {
            status = kGonioBadButtons;
            return false;
        }
    }
    return true;
}

// A collection or the rate meter run from the box.  Returns false when the
// loop ends, with status set.
bool box_run(std::int32_t key, const ManualSettings& settings, FixedText<80>& prompt,
             StatusCode& status) {
    // The loop has soft-reset the controller before serving the key, so the ratios must go out
    // again before the run starts.
    status = GONIOMETER_MANUAL_SEND(settings);
    if (status != 0) return false;
    // Cleared before the run so an earlier break cannot end it, and again after it so a break that
    // stopped the run does not carry over into the loop.
    BRK_SET(0);
    std::int32_t mode = key == 'A' ? kAddFromBox : kRatemeterFromBox;
    const StatusCode run = key == 'A' ? g_services.add(mode) : g_services.ratemeter(mode);
    BRK_SET(0);
    StatusCode reset = 0;
    GC_SOFT_RESET(reset);
    // A failed run is reported and the loop goes on; only a failed send above ends it.
    if (run != 0) {
        MSG_REPORT_ERROR(run, " ");
        CMD_SHOW_MESSAGE(prompt.view());
    }
    return true;
}

// Toggle state for a state word: any non-zero word is "on".
std::int32_t toggled(std::int32_t state) { return state != 0 ? 0 : 1; }

}  // namespace

GonioManualServices& gonio_manual_services() { return g_services; }
ParamTable<3>& gonio_manual_params() { return state().params; }

void gonio_manual_reset() {
    g_manual = ManualState{};
    g_services = default_services();
}

// ---- The settings sent to the box ------------------------------------------------------------

StatusCode GONIOMETER_MANUAL_SEND(const ManualSettings& settings) {
    GcAxisValues speeds{};
    const GonioSettings& g = gonio_settings();
    // Copies as many values as g.speeds holds, so speeds must be at least that long; entries
    // beyond stay zero.
    std::copy(g.speeds.begin(), g.speeds.end(), speeds.begin());
    const StatusCode status = GC_MANUAL_MODE(settings, speeds);
    if (status == 0) state().accepted = settings;
    return status;
}

StatusCode GONIOMETER_MANUAL_SETTINGS(ManualSettings& settings) {
    settings = state().accepted;
    return 0;
}

void GONIOMETER_MANUAL_RESEND(StatusCode& status) {
    ManualSettings settings{};
    GONIOMETER_MANUAL_SETTINGS(settings);
    status = GONIOMETER_MANUAL_SEND(settings);
}

// ---- /MANUAL -----------------------------------------------------------------------------------

StatusCode GONIOMETER_MANUAL(std::int32_t command_mode) {
    ManualState& m = state();
    // The bases go in before the form so that numbers_into_settings writes the same X and Y back
    // afterwards.
    bases_into_numbers(m);
    gonio_fixed_text(m.params.values[0], m.params.numbers[0], 8, 3);
    gonio_fixed_text(m.params.values[1], m.params.numbers[1], 8, 3);
    ParamBlock block = m.params.block();
    block.n = 1;
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    numbers_into_settings(m);
    ManualSettings settings{};
    settings.fill(round_int(m.params.numbers[0]));
    status = GONIOMETER_MANUAL_LOOP(command_mode, settings);
    if (status != 0) return status;
    GcVector positions{};
    GC_READ_ANGLES(positions, status);
    GC_CHECK_LIMITS(positions, 0, status);
    return status;
}

StatusCode GONIOMETER_MANUAL_LOOP(std::int32_t command_mode, const ManualSettings& settings) {
    StatusCode status = 0;
    std::int32_t needs = 0;
    GC_NEEDS_UPDATE(needs);
    if (needs != 0) {
        status = kGonioNeedsUpdate;
    } else {
        GC_OVERRIDE(1);
        // Read once: the button check assumes the installed axes stay the same while the loop
        // runs.
        const std::int32_t mask = GC_GET_AXES();
        FixedText<80> prompt(kManualPrompt);
        status = GONIOMETER_MANUAL_SEND(settings);
        std::int32_t bad = 0;
        bool going = status == 0;
        while (going) {
            CMD_SHOW_MESSAGE(prompt.view());
            // Wait for a box event or a key, sleeping 1 ms between polls.
            std::int32_t event = -1;
            std::int32_t key = -1;
            GC_POLL(event);
            // The keyboard is looked at only while no box event is waiting, so an event goes
            // first.
            while (event == -1) {
                key = g_services.inkey();
                if (key != -1) break;
                if (ui_unattended()) {
                    // Nobody at the box or the keys: leave as ESC does.
                    ui_note_answer(prompt.view(), "ESC");
                    key = kKeyEsc;
                    break;
                }
                clock_sleep_ms(1);
                GC_POLL(event);
            }
            if (event != -1) {
                going = box_event(mask, bad, status);
            } else {
                // Every key is preceded by this reset, and the send at the foot of the loop puts
                // the ratios back. For Esc and code 7 its status becomes the loop's result; for
                // keys that go on, that send overwrites it.
                GC_SOFT_RESET(status);
                key = STR_UPCASE_CODE(key);
                if (key == kKeyEsc || key == kKeyEnd) break;
                std::int32_t mode = command_mode;
                if (key == 'T') {
                    GONIOMETER_ATTENUATOR(mode);
                } else if (key == 'S') {
                    GONIOMETER_SHUTTER(mode);
                } else if (key == 'L') {
                    GONIOMETER_LASER(mode);
                } else if (key == 'A' || key == 'C') {
                    going = box_run(key, settings, prompt, status);
                }
                // Any other key (code 3 among them) goes on.
            }
            // Leaves before the send, which would replace the status that ended the loop.
            if (!going) break;
            status = GONIOMETER_MANUAL_SEND(settings);
            going = status == 0;
        }
    }
    StatusCode reset = 0;
    GC_RESET(reset);
    if (status == 0) status = reset;
    CMD_SHOW_MESSAGE(" ");
    return status;
}

// ---- The toggles ----------------------------------------------------------------------------------

StatusCode GONIOMETER_ATTENUATOR(std::int32_t /*command_mode*/) {
    if (const StatusCode refused = gc_refuse_offline("GONIOMETER /ATTENUATOR"); refused != 0) return refused;
    std::int32_t state_word = 0;
    GC_ATTENUATOR_STATUS(state_word);
    StatusCode status = 0;
    // A state word of 5 toggles to 0 and takes the first branch; 0 toggles to 1 and inserts.
    if (toggled(state_word) == 0) {
        GC_SHUTTER(0, status);
    } else {
        GC_INSERT_ATTENUATOR(status);
    }
    const StatusCode recorded = gonio_record_and_log("GONIOMETER /ATTENUATOR");
    // The device's failure goes before that of the script write.
    return status != 0 ? status : recorded;
}

StatusCode GONIOMETER_LASER(std::int32_t /*command_mode*/) {
    if (const StatusCode refused = gc_refuse_offline("GONIOMETER /LASER"); refused != 0) return refused;
    std::int32_t state_word = 0;
    float second = 0.0F;
    GC_LASER_STATUS(state_word, second);
    StatusCode status = 0;
    GC_LASER(toggled(state_word), status);
    if (status != 0) return status;
    return gonio_record_and_log("GONIOMETER /LASER");
}

StatusCode GONIOMETER_SHUTTER(std::int32_t& /*mode*/) {
    // SHUTTER and GONIOMETER /SHUTTER: named as the line gave it.
    FixedText<80> verb;
    float number = 0.0F;
    // The verb serves only to name the command in a refusal; the script gets the GONIOMETER form
    // either way.
    SLAM_GET_ITEM("$VERB", verb.span(), number);
    const std::string_view v = text_trim(verb.view());
    if (const StatusCode refused = gc_refuse_offline(v == "SHUTTER" ? "SHUTTER" : "GONIOMETER /SHUTTER"); refused != 0)
        return refused;
    std::int32_t state_word = 0;
    float second = 0.0F;
    GC_SHUTTER_STATUS(state_word, second);
    StatusCode status = 0;
    GC_SHUTTER(toggled(state_word), status);
    const StatusCode recorded = gonio_record_and_log("GONIOMETER /SHUTTER");
    return status != 0 ? status : recorded;
}

// ---- Record 6 ---------------------------------------------------------------------------------------

StatusCode GONIOMETER_MANUAL_SAVE_DEFAULTS() {
    // The bases come from the settings in force, while the ratio text is written as the table
    // holds it.
    ManualState& m = state();
    bases_into_numbers(m);
    gonio_fixed_text(m.params.values[1], m.params.numbers[1], 8, 2);
    gonio_fixed_text(m.params.values[2], m.params.numbers[2], 8, 2);
    StatusCode status = 0;
    // The 3 is the number of texts, not the number of the record.
    CFG_WRITE_RECORD(3, std::span<const FixedText<80>>(m.params.values), status);
    return status;
}

StatusCode GONIOMETER_MANUAL_LOAD_DEFAULTS() {
    ManualState& m = state();
    static constexpr std::array<std::int32_t, 2> kCounts = {3, 2};
    StatusCode status = 0;
    // Any result but 3 lands here, a failed read included. The table then changes, but the
    // settings are written only when status is 0.
    if (gonio_read_layouts(m.params.values, m.params.numbers, kCounts, status) != 3) {
        m.params.values[2].set("0.00");
        m.params.numbers[2] = 0.0F;
    }
    if (status == 0) numbers_into_settings(m);
    return status;
}

}  // namespace drav
