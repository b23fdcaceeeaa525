// PEAKS output text, peak listing and clearing.
#include "patterns/peak_output.h"

#include <array>
#include <span>
#include <string>

#include "settings/system_config.h"
#include "patterns/peak_fit_traces.h"
#include "patterns/peak_table.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "ui/editor.h"
#include "ui/panels.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {
// The single text that the overloads without a text argument work on; the others take the caller's
// own.
PeaksOutputText g_output;
}  // namespace

PeaksOutputText& peaks_output() { return g_output; }
void peaks_output_reset() { g_output = PeaksOutputText{}; }

void PEAKS_RESET_OUTPUT() { PEAKS_RESET_OUTPUT(g_output); }
// Clearing keeps the vector's capacity, so a new report of the same length needs no reallocation.
void PEAKS_RESET_OUTPUT(PeaksOutputText& text) { text.lines.clear(); }

StatusCode PEAKS_ADD_OUTPUT(TextIn line) { return PEAKS_ADD_OUTPUT(line, g_output); }

StatusCode PEAKS_ADD_OUTPUT(TextIn line, PeaksOutputText& text) {
    // Checked before the append, so a dropped line reaches neither the text nor the log.
    if (text.lines.size() >= kPeaksOutputMaxLines) return kPeaksOutputFull;
    text.lines.emplace_back(line);
    // The log gets the stored, padded copy, and the line stays in the text whatever status the log
    // returns.
    return LOG_WRITE(text.lines.back().view(), 0);
}

std::int32_t PEAKS_OUTPUT_COUNT() { return static_cast<std::int32_t>(g_output.lines.size()); }

std::vector<FixedText<80>> peaks_view_lines() {
    const PeakTable& t = peak_table();
    std::vector<FixedText<80>> lines;
    lines.emplace_back("");
    // x as the curve the peaks are of has it (a report read keeps it).
    lines.emplace_back(peak_columns_header(t.of.known ? t.of.pixels : raw_x_in_pixels(raw_trace().axis_kind)));
    // The clamp keeps the index inside the table for a count that is negative or too large. An
    // empty table still lists the blank line and the header.
    for (int i = 0; i < std::clamp<int>(t.peak_count, 0, kPeakMax); ++i) {
        const auto s = static_cast<std::size_t>(i);
        // Only the first character of the two-theta flag is printed, but both characters of the
        // intensity and width flags.
        std::string l = "     " + peak_integer(i + 1, 3) + "   " + peak_d_text(t.d_spacing[s]) + "  " +
                        peak_fixed(t.two_theta[s], 9, 4) + t.two_theta_flag[s][0] +
                        peak_fixed(t.intensity[s], 10, 2) + std::string(t.intensity_flag[s].view()) +
                        peak_fixed(t.fwhm[s], 7, 4) + std::string(t.fwhm_flag[s].view());
        lines.emplace_back(l);
    }
    return lines;
}

StatusCode peaks_show_lines(std::int32_t command_mode, std::vector<FixedText<80>>& lines) {
    // Also guards lines.front() below, which needs at least one line.
    if (lines.empty()) return 0;
    StatusCode status = 0;
    float seconds = 0.0F;
    // A failure here does not stop the window from being shown; its status is only handed back at
    // the end.
    if (command_mode != 0) status = CONFIGURE_GET_TIMEOUT(seconds);
    std::int32_t viewport = 0;
    StatusCode st = 0;
    WIN_VIEWPORT(kWinMessageLine, viewport, st);
    const auto count0 = static_cast<std::int32_t>(lines.size());
    std::int32_t count = count0;
    std::int32_t current = 0;
    std::array<std::uint8_t, 4> tmpl{};
    // Treats the vector as one run of characters, which holds only while a FixedText<80> is
    // exactly 80 characters with nothing beside them. The editor works on the caller's lines
    // directly, not on a copy.
    std::span<char> text(lines.front().data(), lines.size() * 80);
    UI_EDIT_TEXT(viewport, "PEAKS output", text, count0, 80, count, 25, 1, current, 0,
                 command_mode != 0 ? static_cast<std::int32_t>(seconds) : 0, tmpl, 0, nullptr,
                 nullptr);
    return status;
}

StatusCode PEAKS_VIEW(std::int32_t command_mode) {
    std::vector<FixedText<80>> lines = peaks_view_lines();
    const StatusCode status = peaks_show_lines(command_mode, lines);
    // Recorded whatever the status, so a failed time-out read does not lose the command.
    CMD_RECORD_COMMAND("PEAK /VIEW", 0, {}, {}, {});
    return status;
}

StatusCode PEAKS_CLEAR_DATA(std::int32_t, std::int32_t quadrant, std::int32_t keep_curve,
                            std::int32_t keep_trace, std::int32_t keep_peaks,
                            std::int32_t keep_profiles, std::int32_t keep_text) {
    StatusCode status = 0;
    // Paired with V_POP below; there must be no return between them, which is why a bad quadrant
    // only sets the status.
    V_PUSH();
    if (keep_text == 0) {
        for (std::int32_t id : {kWinReadout, kWinFrameInfo}) panel_window_ready(id, PanelReady::kCleared);
    }
    if (keep_curve == 0) RAW_CLEAR_HEADER();
    // The revision is read after the curve may have been cleared, so the traces start from the one
    // then current.
    if (keep_profiles == 0) peak_fit_traces_begin(raw_trace().revision);
    // The table goes whole: its counts, and the curve its peaks were of.
    if (keep_peaks == 0) peak_table_reset();
    // All planes (255), less the preserved graph planes.
    std::int32_t mask = 255;
    if (keep_trace != 0) mask &= ~V_GRAPH_MASK_1();
    if (keep_profiles != 0) mask &= ~V_GRAPH_MASK_2();
    if (quadrant > 6) {
        status = kBadWindowId;
    } else if (quadrant >= 0) {
        StatusCode st = 0;
        // Quadrants 0 to 4 map to windows 1 to 5, and the halves 5 and 6 to windows 14 and 15.
        WIN_SELECT(quadrant <= 4 ? quadrant + 1 : quadrant + 9, st);
        if (st == 0) {
            // Must come before V_CLEAR, or the clear would not spare the preserved planes.
            V_SET_WMASK(mask);
            V_SET_DRAW_MODE(0);
            V_SET_BACKGROUND(0);
            V_CLEAR(0, 0, 9999, 9999);
        }
    }
    V_POP();
    // Runs after V_POP, so the redraw does not start inside the drawing state pushed for the
    // clear.
    if (V_NO_PALETTE() != 0 && keep_trace != 0 && keep_profiles == 0) SCR_REDRAW(0);
    return status;
}

}  // namespace drav
