/*
 * Moves the goniometer axes to requested positions, waits for the motion to end and puts the
 * outcome into words for the operator. A typed command runs from GONIOMETER_DRIVE, which fills the
 * form from the present positions, through gonio_drive_with_messages and GC_DRIVE_AXES to
 * drive_and_wait, where the controller is started and awaited. The notice, limit and key-stop
 * helpers turn positions into text along that path, and gonio_series_outside applies the same
 * limit test before a series starts. The form's parameters live in one static table, shared by the
 * command, its configuration record and the reset. Two smaller groups serve the ramp waits and the
 * reading of older record layouts.
 */
#include "instrument/gonio_drive.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/cfgstore.h"
#include "settings/run_modes.h"
#include "shell/cmd_support.h"
#include "shell/slam.h"
#include "support/str.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/ev_read.h"
#include "ui/keys.h"
#include "ui/unattended.h"

namespace drav {

namespace {

constexpr std::size_t kDriveFields = 3;
// Maps a form field to its index in GcVector. The order must match the rows of kDriveRows, because
// limits, start values and the target are all copied through this table by field number.
constexpr std::array<std::size_t, kDriveFields> kFieldAxes = {kAxisX, kAxisY, kAxisAux};

// The 0.0 limits here are placeholders: GONIOMETER_DRIVE writes the axis travel over them, and the
// flags are set again from the declared axes, each time the command runs.
constexpr std::array<ParamRow, kDriveFields> kDriveRows = {{
    {"$1", "X position (mm)", "Enter X position in mm on the sample holder", "0.0", kParamReal,
     kParamAsk | kParamRequired, 0.0F, 0.0F},
    {"$2", "Y position (mm)", "Enter Y position in mm on the sample holder", "0.0", kParamReal,
     kParamAsk | kParamRequired, 0.0F, 0.0F},
    {"$3", "RefSampWheel", "Enter RSW position in deg on the sample holder", "0.0", kParamReal,
     kParamRequired, 0.0F, 0.0F},
}};

struct DriveParams {
    // Keeps the last used values between commands, so it must be reached through params(), which
    // fills it from kDriveRows on first use.
    ParamTable<kDriveFields> table;
    bool filled = false;
};
DriveParams g_drive;

ParamTable<kDriveFields>& params() {
    if (!g_drive.filled) {
        param_table_fill(g_drive.table, kDriveRows);
        g_drive.filled = true;
    }
    return g_drive.table;
}

// The controller's refusal of a drive outside the software limits.
constexpr StatusCode kDriveOutsideLimits = 1101 * 65536 + 103;

// One drive of every axis to positions and its wait.  A drive refused at the
// software limits names the axis in the detail text; a drive that takes
// longer than a second says on the status line where it goes, how fast and
// for how long, and how to stop it: any key where the command made it so,
// else ESC, which then stops it (a shorter drive says nothing, and a key
// pressed during it waits for what comes after it).  A drive that a key or
// a break stopped says where the sample axes stand.
StatusCode drive_and_wait(const GcVector& positions, const GcAxisValues& speeds) {
    StatusCode status = 0;
    GcVector from{};
    StatusCode read = 0;
    // The start position serves only the wording. If this read fails the drive is still attempted,
    // but without a notice and without the axis detail of a refusal.
    GC_READ_ANGLES(from, read);
    std::string notice;
    if (read == 0) {
        GcAxisValues maxima{};
        GC_GET_MAX_SPEEDS(maxima);
        notice = gonio_drive_notice(from, positions, speeds, maxima);
    }
    // A drive that any key stops says so.
    if (const std::size_t at = notice.rfind("(ESC stops)"); at != std::string::npos && gc_any_key_stops())
        notice.replace(at, std::string::npos, "(any key stops)");
    // The mode is 0, so bit 4 is clear and this drive leaves the standby timer alone.
    GC_DRIVE_SCAN(positions, 1, 0, speeds, 1, 0, status);
    // Without a good read, from is all zero and an axis at rest could be named as the one that
    // moved, so the detail is built only when read is 0.
    if (status == kDriveOutsideLimits && read == 0) {
        GcVector low{}, high{};
        GC_GET_LIMITS(low, high);
        const std::string detail = gonio_limits_detail(positions, from, low, high);
        if (!detail.empty()) pending_error_text().set(detail);
    }
    // The status line says an axis is driving only once the drive has started.
    if (status != 0) return status;
    if (!notice.empty()) CMD_SHOW_MESSAGE(notice);
    std::int32_t word = 0;
    if (notice.empty()) {
        GC_DRIVE_SCAN_WAIT(0, word, 0, status);
    } else {
        // The guard lives for the wait alone: ESC has its special meaning only between the start
        // of the wait and the closing brace.
        const GcEscapeStops escape;
        GC_DRIVE_SCAN_WAIT(0, word, 0, status);
    }
    if (!notice.empty()) CMD_SHOW_MESSAGE(" ");
    gonio_note_key_stop(status);
    return status;
}

// A position text: F8.3 or F7.2, left-justified.
void put_position(FixedText<80>& text, float value, bool three_decimals) {
    if (three_decimals)
        gonio_fixed_text(text, value, 8, 3);
    else
        gonio_fixed_text(text, value, 7, 2);
}

// Indexed like GcVector: the eight axes in order, then the sample-to-detector distance.
constexpr std::array<std::string_view, kGcVectorLength> kAxisNames = {
    "2-Theta", "Omega", "Phi", "Chi", "X", "Y", "Z", "Aux", "Distance"};

}  // namespace

std::string gonio_drive_notice(const GcVector& from, const GcVector& to,
                               const GcAxisValues& speeds, const GcAxisValues& maxima) {
    // The axis that needs the longest sets the time for the whole drive. Example: X going 10 mm
    // with 120 mm/min asked and a maximum of 60 runs at 60, so 10 / 60 * 60 = 10 s.
    double longest = 0.0;
    std::size_t axis = 0;
    double rate = 0.0;
    std::vector<std::size_t> moving;  // every axis that moves, in axis order
    for (std::size_t k = 0; k < speeds.size() && k < kGcVectorLength; ++k) {
        const double d = std::fabs(static_cast<double>(to[k]) - from[k]);
        if (!(d > 0.0005)) continue;
        // A maximum of 0 or less counts as not known, and the asked speed then stands in for it.
        const double maximum = maxima[k] > 0.0F ? maxima[k] : speeds[k];
        const double per_minute =
            speeds[k] <= 0.0F ? maximum : std::min<double>(speeds[k], maximum);
        // With neither a speed nor a maximum above 0 no time can be worked out, and the axis is
        // left out of the notice altogether. The test also keeps the division below from dividing
        // by zero.
        if (!(per_minute > 0.0)) continue;
        moving.push_back(k);
        const double seconds = d / per_minute * 60.0;
        if (seconds > longest) {
            longest = seconds;
            axis = k;
            rate = per_minute;
        }
    }
    // Past this point longest came from some axis, so moving holds at least one entry and axis and
    // rate are set.
    if (!(longest > 1.0)) return {};
    auto unit = [](std::size_t k) { return k >= 4 && k <= 6 ? "mm" : "deg"; };
    auto target = [&](std::size_t k) {
        char part[64];
        std::snprintf(part, sizeof part, "%s to %.3f %s", std::string(kAxisNames[k]).c_str(),
                      static_cast<double>(to[k]), unit(k));
        return std::string(part);
    };
    std::string words = "Driving ";
    if (moving.size() == 1) {
        // One axis: its rate as well.
        words += target(axis) + " at " + str_real_text(static_cast<float>(rate), 4) + " " + unit(axis) + "/min";
    } else {
        for (std::size_t i = 0; i < moving.size(); ++i) words += (i == 0 ? "" : ", ") + target(moving[i]);
    }
    char tail[64];
    // The time is rounded up, so 1.2 s reads "about 2 s". drive_and_wait searches for the exact
    // words "(ESC stops)" to replace them; change both places together.
    std::snprintf(tail, sizeof tail, ": about %.0f s (ESC stops)", std::ceil(longest));
    return words + tail;
}

std::string gonio_limits_detail(const GcVector& target, const GcVector& from, const GcVector& low,
                                const GcVector& high) {
    for (std::size_t k = 0; k < kGcVectorLength; ++k) {
        if (low[k] == high[k]) continue;  // an equal pair sets no limits
        // An axis that stays where it is may stand outside its limits without being reported.
        if (std::fabs(target[k] - from[k]) <= 0.0005F) continue;
        if (target[k] >= low[k] && target[k] <= high[k]) continue;
        char buf[128];
        std::snprintf(buf, sizeof buf, "%s %.3f asked; its software limits are %.3f to %.3f",
                      std::string(kAxisNames[k]).c_str(), static_cast<double>(target[k]),
                      static_cast<double>(low[k]), static_cast<double>(high[k]));
        return buf;
    }
    return {};
}

std::string gonio_series_outside(const GcVector& first, std::size_t axis, float step, std::int32_t frames) {
    GcVector low{}, high{};
    gonio_drive_limits(low, high);
    GcVector from{};
    StatusCode read = 0;
    GC_READ_ANGLES(from, read);
    // With no position to compare, frame 1 counts as already reached. Only the stepped axis of the
    // last frame can then be found outside.
    if (read != 0) from = first;
    // The positions move in a line: the first and the last frame decide.
    const std::int32_t n = std::max(frames, 1);
    for (const std::int32_t k : {1, n}) {
        GcVector at = first;
        // Frame k is k - 1 steps from the first: starting at X 10 with step 10, frame 3 stands at
        // 30. An axis index beyond the vector moves nothing.
        if (axis < at.size()) at[axis] += static_cast<float>(k - 1) * step;
        // As a drive is refused: an axis left where it stands is not.
        const std::string words = gonio_limits_detail(at, from, low, high);
        if (!words.empty()) return "Frame " + std::to_string(k) + " of " + std::to_string(n) + ": " + words;
        if (n == 1) break;
    }
    return {};
}

void gonio_drive_limits(GcVector& low, GcVector& high) {
    low = {};
    high = {};
    if (run_mode_flags().no_goniometer != 0) return;  // nothing is driven
    GC_GET_FULL_LIMITS(low, high);
    GcVector soft_low{}, soft_high{};
    GC_GET_LIMITS(soft_low, soft_high);
    for (std::size_t k = 0; k < kGcVectorLength; ++k) {
        // An equal or reversed software pair counts as not set, and the travel stays as it is.
        if (!(soft_low[k] < soft_high[k])) continue;
        if (!(low[k] < high[k])) {  // no travel known: the software limits alone
            low[k] = soft_low[k];
            high[k] = soft_high[k];
            continue;
        }
        // The overlap of both ranges: travel -10 to 50 with software limits 5 to 60 gives 5 to 50.
        // When the two do not overlap, the travel is kept unchanged.
        const float from = std::max(low[k], soft_low[k]);
        const float to = std::min(high[k], soft_high[k]);
        if (from > to) continue;
        low[k] = from;
        high[k] = to;
    }
}

void gonio_fixed_text(FixedText<80>& text, float value, int width, int decimals) {
    char buffer[64];
    // The width only pads: 1.5 with width 8 and 3 decimals becomes three blanks and "1.500", and
    // the justification moves the blanks away. A longer number is written in full, not cut.
    std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, static_cast<double>(value));
    text.set(buffer);
    STR_LEFT_JUSTIFY(text.span());
}

std::int32_t gonio_read_layouts(std::span<FixedText<80>> texts, std::span<float> numbers,
                                std::span<const std::int32_t> counts, StatusCode& status) {
    status = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // Each count must fit in both texts and numbers, because first(n) requires n to be no
        // larger than the span. List the newest layout first, since the first one that reads wins.
        const auto n = static_cast<std::size_t>(counts[i]);
        if (i == 0)
            CFG_READ_RECORD(counts[i], texts.first(n), numbers.first(n), status);
        else
            CFG_REREAD_RECORD(counts[i], texts.first(n), numbers.first(n), status);
        if (status == 0) return counts[i];
    }
    return 0;
}

RampWaitKey gonio_ramp_wait_key() {
    // The key is looked at before the break, so an ENTER or ESC found here ends the wait as an
    // ordinary end even if a break is pending too; that break is not asked for in this call.
    const StepKey key = ev_step_key(nullptr);
    if (key.type == kEventKey && (key.code == kKeyEnter || key.code == kKeyEsc)) return RampWaitKey::ended;
    if (CMD_CHECK_INTERRUPT() != 0) return RampWaitKey::interrupted;
    return RampWaitKey::none;
}

std::string gonio_ramp_wait_line(std::string_view what, std::string_view where) {
    return std::string(what) + " -- " + std::string(kRampWaitKeys) + "...  " + std::string(where);
}

StatusCode gonio_ramp_wait_ended(RampWaitKey how, std::string_view words) {
    const std::string said = std::string(words) + ": the ramp goes on";
    // Any value other than interrupted takes this way, none included, so call this only once the
    // wait has really ended.
    if (how != RampWaitKey::interrupted) {
        CMD_SHOW_NOTICE(said);
        return 0;
    }
    brk_note_user_stop();
    err_note_status_words(kInterruptedByUser, said);
    // A script (or an unattended run) is stopped by the break as by any;
    // at the screen the break has done its work here: the words stay on the
    // status line rather than the bare mark of a break.
    int level = 0;
    FixedText<80> script;
    int line = 0;
    SLAM_WHERE(level, script.span(), line);
    // A level above 0 means a script is running. The break flag is then left untouched so that it
    // can stop the script; otherwise it is cleared before the notice is shown.
    if (level > 0 || ui_unattended()) {
        CMD_SHOW_MESSAGE(said);
    } else {
        BRK_SET(0);
        CMD_SHOW_NOTICE(said);
    }
    return kInterruptedByUser;
}

void gonio_note_key_stop(StatusCode status) {
    if (!gonio_drive_stopped(status)) return;
    brk_note_user_stop();
    GcVector now{};
    StatusCode read = 0;
    GC_READ_ANGLES(now, read);
    // Short enough for the message line, so that no box asks to be closed.
    std::string words = status == kDriveStoppedByKey ? "Drive stopped by a key" : "Drive interrupted";
    // If the position cannot be read, the words end after the cause. With two fields a full text
    // is "Drive stopped by a key at X 12.500 mm, Y 3.000 mm".
    if (read == 0) {
        const auto n = static_cast<std::size_t>(gonio_axis_fields(GC_GET_AXES()));
        words += " at";
        for (std::size_t i = 0; i < n && i < kFieldAxes.size(); ++i) {
            const std::size_t k = kFieldAxes[i];
            char part[48];
            std::snprintf(part, sizeof part, "%s %s %.3f %s", i == 0 ? "" : ",",
                          k == kAxisAux ? "RSW" : std::string(kAxisNames[k]).c_str(),
                          static_cast<double>(now[k]), k == kAxisAux ? "deg" : "mm");
            words += part;
        }
    }
    err_note_status_words(status, words);
}

// The mask is compared as a number, not bit by bit: 144 (16 + 128) gives three fields although the
// Y bit, 32, is not in it.
std::int32_t gonio_axis_fields(std::int32_t mask) { return mask < 32 ? 1 : (mask >= 64 ? 3 : 2); }

void gonio_axis_field_flags(std::int32_t mask, std::size_t per_axis, std::span<std::int32_t> flags,
                            std::span<std::int32_t> kinds) {
    constexpr std::int32_t kReadOnly = 32;
    // Bits of X, Y and the wheel. X counts as declared whatever the mask says. Example: mask 144
    // with per_axis 1 makes X asked and required, Y required and read-only (a kind of 2 becomes
    // 34), and the wheel required and editable but not asked.
    constexpr std::array<std::int32_t, 3> kDeclaredBit = {16, 32, 128};
    for (std::size_t axis = 0; axis < kDeclaredBit.size(); ++axis) {
        const bool declared = axis == 0 || (mask & kDeclaredBit[axis]) != 0;
        const bool asked = declared && axis != 2;
        const bool shown = static_cast<std::size_t>(gonio_axis_fields(mask)) > axis;
        for (std::size_t k = axis * per_axis; k < (axis + 1) * per_axis; ++k) {
            // Flags are overwritten while kinds are only added to, so the caller must pass kinds
            // freshly set; a read-only mark from an earlier mask would otherwise remain. Entries
            // beyond either span are skipped.
            if (k < flags.size()) flags[k] = asked ? kParamAsk | kParamRequired : kParamRequired;
            if (k < kinds.size() && shown && !declared) kinds[k] |= kReadOnly;
        }
    }
}

ParamTable<3>& gonio_drive_params() { return params(); }
// Clearing filled along with the table makes the next params() call load the starting rows again.
void gonio_drive_reset() { g_drive = DriveParams{}; }

StatusCode GC_DRIVE_AXES(std::int32_t /*command_mode*/, const AxisVector& target) {
    GcAxisValues speeds{};
    const GonioSettings& settings = gonio_settings();
    std::copy(settings.speeds.begin(), settings.speeds.end(), speeds.begin());
    GcVector current{};
    StatusCode status = 0;
    GC_READ_ANGLES(current, status);
    if (status != 0) return status;
    const std::int32_t model = GC_GONIO_MODEL();
    // For these models a tiny move gets a drive of its own. With X at 10.000 and a target of
    // 10.001 the difference of 0.001 lies in the window, so X goes first and alone; a difference
    // of 0.5 waits for the full drive.
    if (model >= 4 && model <= 6) {
        for (std::size_t k = 0; k < target.size(); ++k) {
            const float d = std::fabs(target[k] - current[k]);
            if (d > 0.0002F && d < 0.0015F) {
                // Changing current one axis at a time keeps the others where they were read, or
                // where an earlier pass of this loop has already driven them.
                current[k] = target[k];
                status = drive_and_wait(current, speeds);
                if (status != 0) return status;
            }
        }
    }
    // Starting from current keeps the ninth entry, the distance, as it was read; target has only
    // eight values.
    GcVector full = current;
    std::copy(target.begin(), target.end(), full.begin());
    return drive_and_wait(full, speeds);
}

StatusCode gonio_drive_with_messages(std::int32_t command_mode, const AxisVector& target) {
    CMD_SHOW_MESSAGE("Driving -- Press any key to stop...");
    // Must come before the drive, because drive_and_wait asks gc_any_key_stops when it words its
    // notice. The setting is taken back straight after the drive, before its status is looked at,
    // so a failed drive does not leave it on.
    GC_WAIT_ANY_KEY(1);
    const StatusCode status = GC_DRIVE_AXES(command_mode, target);
    GC_WAIT_ANY_KEY(0);
    gonio_note_key_stop(status);
    CMD_SHOW_MESSAGE("Drive completed...");
    CMD_SHOW_MESSAGE(" ");
    return status;
}

StatusCode GONIOMETER_DRIVE(std::int32_t command_mode) {
    ParamTable<kDriveFields>& t = params();
    const std::int32_t mask = GC_GET_AXES();
    const std::int32_t n = gonio_axis_fields(mask);
    GcVector low{};
    GcVector high{};
    GC_GET_FULL_LIMITS(low, high);
    for (std::size_t i = 0; i < kDriveFields; ++i) {
        // The form is bounded by the full travel, not by the software limits. A value between the
        // two passes the form and is left to the controller to refuse, which drive_and_wait then
        // explains.
        t.minima[i] = low[kFieldAxes[i]];
        t.maxima[i] = high[kFieldAxes[i]];
    }
    GcVector positions{};
    StatusCode status = 0;
    GC_READ_ANGLES(positions, status);
    if (status != 0) return status;
    const bool model4 = GC_GONIO_MODEL() == 4;
    for (std::size_t i = 0; i < kDriveFields; ++i) {
        const float value = positions[kFieldAxes[i]];
        t.numbers[i] = value;
        // The wheel shows three decimals with every model, X and Y only with model code 4.
        put_position(t.values[i], value, i == 2 || model4);
    }
    static constexpr std::array<std::int32_t, kDriveFields> kRows = {0, 1, 2};
    static constexpr std::array<std::int32_t, kDriveFields> kWidths = {10, 10, 10};
    std::array<std::int32_t, kDriveFields> styles = {2, 2, 2};
    gonio_axis_field_flags(mask, 1, t.flags, styles);
    const ParamLayout layout{kRows, styles, kWidths, {}};
    ParamBlock block = t.block();
    // Only the first n fields take part in the form. The others still hold the present positions
    // stored above, so copying all three into target leaves those axes in place.
    block.n = n;
    CMD_GET_PARAMS_FORM(command_mode, block, layout, 60, nullptr, status);
    if (status != 0) return status;

    AxisVector target{};
    std::copy_n(positions.begin(), target.size(), target.begin());
    for (std::size_t i = 0; i < kDriveFields; ++i) target[kFieldAxes[i]] = t.numbers[i];
    status = gonio_drive_with_messages(command_mode, target);
    // Recorded only after a good drive with a script being kept, and with the n fields of this
    // stage rather than all three.
    if (status == 0 && cmd_services().script_is_on())
        CMD_RECORD_COMMAND("GONIOMETER /DRIVE", n, t.names, t.values, t.flags);
    return status;
}

StatusCode GONIOMETER_DRIVE_SAVE_DEFAULTS() {
    StatusCode status = 0;
    CFG_WRITE_RECORD(3, std::span<const FixedText<80>>(params().values), status);
    return status;
}

StatusCode GONIOMETER_DRIVE_LOAD_DEFAULTS() {
    ParamTable<kDriveFields>& t = params();
    // Newest layout first, as gonio_read_layouts expects: X, Y and the wheel, then X and Y, then X
    // alone.
    static constexpr std::array<std::int32_t, 3> kCounts = {3, 2, 1};
    StatusCode status = 0;
    const std::int32_t read = gonio_read_layouts(t.values, t.numbers, kCounts, status);
    // An older layout: the fields it lacks become "0.0".
    for (auto i = static_cast<std::size_t>(read); read != 0 && i < kDriveFields; ++i) {
        t.values[i].set("0.0");
        t.numbers[i] = 0.0F;
    }
    return status;
}

}  // namespace drav
