// PEAKS: option menu, /CLEAR, /SAVE, /AUTO, /REFINE and the fit run.
#include "patterns/peaks_cmd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "patterns/curve_axis_form.h"
#include "patterns/curve_load.h"
#include "patterns/curve_params.h"
#include "patterns/poster.h"
#include "patterns/peak_fit.h"
#include "patterns/peak_regions.h"
#include "patterns/peak_table.h"
#include "patterns/peaks_baseline.h"
#include "patterns/peaks_manual.h"
#include "patterns/peaks_simulate.h"
#include "patterns/peaks_zoom.h"
#include "patterns/profile_cmd.h"
#include "shell/cmd_support.h"
#include "support/rounding.h"
#include "support/str.h"
#include "ui/dlg_form.h"
#include "ui/errtext.h"
#include "ui/option_menu.h"
#include "ui/panels.h"
#include "ui/viewport.h"

namespace drav {

namespace {

constexpr std::array<OptionMenuRow, 13> kOptions{{
    {"", "Exit", "Return to master menu"},
    {"/LOAD", "Load", "Load raw data file (VEST-AT, K7200, or TRACEO format)"},
    {"/BASELINE", "Baseline", "Baseline removal on displayed trace"},
    {"/ZOOM", "Zoom", "Magnify a specified rectangular region on the display"},
    {"/SIMULATE", "Simulate", "Simulate profile lineshapes using mathematical functions"},
    {"/PROFILE", "Profile", "Create/modify profile file"},
    {"/AUTO", "Auto", "Automatic search for peaks with refinement"},
    {"/MANUAL", "Manual", "Manual selection of peaks and refinement parameters"},
    {"/REFINE", "Refine", "Refine current settings"},
    {"/SAVE", "Save", "Save peaks to disk file"},
    {"/VIEW", "View", "View current peaks"},
    {"/CLEAR", "Clear", "Clear all peaks"},
    {"/POSTER", "Poster", "Annotate graph for \"poster\" presentation"},
}};

constexpr std::array<ParamRow, 6> kClearEntries = {{
    {"$1", "Screen quadrant", "Enter screen quadrant to erase (1-4; 5-6; 0=full screen; -1=none)",
     "0", kParamReal, kParamRequired, -1.0F, 6.0F},
    {"/DATA_SAVE", "Preserve raw data (Y/N) ?",
     "Enter Y to preserve raw data stored internally in memory", "N", kParamTextYesNo, 0, 0.0F,
     0.0F},
    {"/TRACE_SAVE", "Preserve raw trace (Y/N) ?", "Enter Y to preserve graphical trace of raw data",
     "N", kParamTextYesNo, 0, 0.0F, 0.0F},
    {"/PEAKS_SAVE", "Preserve peak data (Y/N) ?",
     "Enter Y to preserve peak data stored internally in memory", "N", kParamTextYesNo, 0, 0.0F,
     0.0F},
    {"/FIT_SAVE", "Preserve fit profile(s) (Y/N) ?",
     "Enter Y to preserve graphical fitted peak profile(s)", "N", kParamTextYesNo, 0, 0.0F, 0.0F},
    {"/SCREEN_SAVE", "Preserve text screens (Y/N) ?", "Enter Y to preserve text screens", "N",
     kParamTextYesNo, 0, 0.0F, 0.0F},
}};

constexpr std::array<ParamRow, 2> kSaveEntries = {{
    {"$1", "Peaks file", "Enter peaks file to store all peak information", "data.pks",
     kParamOutputFile, kParamAsk | kParamRequired, 0.0F, 0.0F},
    {"/APPEND", "Append Y/N", "Enter \"Y\" to append, \"N\" to overwrite", "Y", kParamTextYesNo, 0,
     0.0F, 0.0F},
}};

// Entry numbers of the /AUTO form (0-based).
enum AutoEntry : std::size_t {
    kBegin, kEnd, kPeakSig, kBkgdSig, kFwhm, kFile, kVerbose, kGraph, kFlag, kSplit, kRatio,
};
// The /REFINE form asks the entries from the calibration file on.
constexpr std::size_t kRefineFirst = kFile;

constexpr std::array<ParamRow, 11> kAutoEntries = {{
    {"$2", "Two-theta begin", "Enter 2theta start", "0.0", kParamReal, kParamAsk | kParamRequired,
     -360.0F, 359.0F},
    {"$3", "Two-theta end", "Enter 2theta end", "180.0", kParamReal, kParamAsk | kParamRequired,
     -359.0F, 360.0F},
    {"/PEAKSIG", "Peak significance", "Enter peak significance", "1.00", kParamReal,
     kParamRequired, 0.0F, 20.0F},
    {"/BKGDSIG", "Bkgd significance", "Enter background significance", "0.50", kParamReal,
     kParamRequired, 0.0F, 15.0F},
    // A search needs a width: 0 is no FWHM.
    {"/FWHM", "Initial FWHM", "Enter initial FWHM", "0.30", kParamReal, kParamRequired, 0.001F,
     15.0F},
    {"$1", "Calibration file", "Enter name of profile calibration file", "profile.pro",
     kParamInputFile, kParamAsk, 0.0F, 0.0F},
    {"/VERBOSE", "Verbose output (Y/N)", "Enter \"Y\" for extended output lisiting", "Y",
     kParamTextYesNo, 0, 0.0F, 0.0F},
    {"/GRAPH", "Graph peaks (Y/N)", "Enter \"Y\" to graph individual profile peaks", "Y",
     kParamTextYesNo, 0, 0.0F, 0.0F},
    {"/FLAG", "No. of wavelengths", "Enter 1 for alpha-1, 2 for both alpha-1 & alpha-2", "1",
     kParamReal, kParamRequired, 1.0F, 2.0F},
    {"/ASPLIT", "Alpha1-alpha2 split", "Enter alpha1-alpha2 split at zero degrees by 002 graphite",
     "0.0", kParamReal, kParamRequired, -1.0F, 1.0F},
    {"/RATIO", "Alpha2/Alpha1 ratio", "Enter alpha-2 intensity relative to alpha-1", "0.5",
     kParamReal, kParamRequired, 0.0F, 1.0F},
}};

// The range entries on a curve in pixels (limits added to the curve's).
constexpr std::array<ParamRow, 2> kAutoPixelEntries = {{
    {"$2", "Pixel begin", "Enter pixel start", "", kParamReal, 0, 0.0F, -1.0F},
    {"$3", "Pixel end", "Enter pixel end", "", kParamReal, 0, 1.0F, 0.0F},
}};

struct Module {
    PeaksClearParams clear;
    PeaksSaveParams save;
    PeaksAutoParams autofit;
    bool made = false;
};
Module g_module;

PeaksFitSteps default_steps() {
    return PeaksFitSteps{PEAKS_FIND_REGIONS, PEAKS_FIT_REGIONS};
}
PeaksFitSteps g_steps = default_steps();

void make() {
    if (g_module.made) return;
    param_table_fill(g_module.clear, kClearEntries);
    param_table_fill(g_module.save, kSaveEntries);
    param_table_fill(g_module.autofit, kAutoEntries);
    g_module.made = true;
}

OptionMenu& menu() {
    static OptionMenu m = option_menu_make("PEAKS", kOptions);
    return m;
}

// A Y/N field: 1 for "Y" (its number is not kept when the form was shown).
std::int32_t yes(const FixedText<80>& value) { return curve::begins(curve::trimmed(value.view()), "Y") ? 1 : 0; }

// v with the given number of decimals.
std::string fixed(float v, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(v));
    return text;
}

// Where the status line's notice sends the reader for the regions it
// counts: right after what it says first, so that a line too narrow for
// the rest (which goes first) still holds it.
constexpr std::string_view kSeeOutput = " (see the PEAKS output)";

// The regions of the table that hold no peak, for the status line: "; N
// without a peak (from to to)" from the first one's start to the last one's
// end, or "" when every region holds one.  The PEAKS output names each.
std::string regions_without_peaks() {
    const PeakTable& t = peak_table();
    const std::int32_t peaks = std::clamp<std::int32_t>(t.peak_count, 0, kPeakMax);
    const std::int32_t regions = std::clamp<std::int32_t>(t.region_count, 0, kRegionMax);
    std::int32_t empty = 0;
    float from = 0.0F, to = 0.0F;
    for (std::int32_t r = 0; r < regions; ++r) {
        const auto ri = static_cast<std::size_t>(r);
        const float left = t.left_two_theta[ri], right = t.right_two_theta[ri];
        bool held = false;
        for (std::int32_t k = 0; k < peaks && !held; ++k) {
            const float x = t.two_theta[static_cast<std::size_t>(k)];
            held = left <= x && x <= right;
        }
        if (held) continue;
        if (empty++ == 0) from = left;
        to = right;
    }
    if (empty == 0) return "";
    return "; " + std::to_string(empty) + " without a peak (" + fixed(from, 3) +
           (empty == 1 ? " - " : " to ") + fixed(to, 3) + ")";
}

// The regions whose fit does not describe the curve, for the status line:
// "; the fit does not describe the curve in region N (from - to)" or "in N
// regions (from to to)", or "" when every fit does.  The PEAKS output names
// each with where.
std::string regions_misfitted() {
    const std::vector<PeakFitMisfitRegion>& m = peak_fit_misfits();
    if (m.empty()) return "";
    const std::string said = "; the fit does not describe the curve in ";
    if (m.size() == 1)
        return said + "region " + std::to_string(m.front().region) + " (" + fixed(m.front().left, 3) + " - " +
               fixed(m.front().right, 3) + ")";
    return said + std::to_string(m.size()) + " regions (" + fixed(m.front().left, 3) + " to " +
           fixed(m.back().right, 3) + ")";
}

// Where the last search looked: the range it searched, which ends where it
// stopped when it met more regions than the table holds.
std::string searched() {
    const PeakSearchReach& r = peak_search_reach();
    return " from " + fixed(r.from, 3) + " to " + fixed(r.to, 3) +
           (raw_x_in_pixels(raw_trace().axis_kind) ? " pixels" : " degrees");
}

// The same for the status line, when the search stopped early.
std::string stopped_early() {
    const PeakSearchReach& r = peak_search_reach();
    if (!r.stopped) return "";
    return "; search stopped at " + fixed(r.to, 3);
}

// A typed fit shows its result where the menu road shows its listing: the
// peaks in two-theta order in the side panel (two-theta, intensity and FWHM
// a line) and their count on the status line.  More peaks than the side
// panel holds go on in the read-out panel below it, in the narrower lines
// that panel takes; peaks that do not fit even there are counted on the
// last line.
void show_fitted_peaks() {
    const PeakTable& t = peak_table();
    const std::int32_t n = std::clamp<std::int32_t>(t.peak_count, 0, kPeakMax);
    const bool pixels = raw_x_in_pixels(raw_trace().axis_kind);
    V_PUSH();
    const TracePanel side = trace_panel_begin();
    const bool narrow = n + 1 > side.rows;
    std::vector<std::string> lines{narrow ? (pixels ? "  Pixel    Int  FWHM" : "2-theta    Int  FWHM")
                                          : (pixels ? "   Pixel  Intensity  FWHM"
                                                    : " 2-theta  Intensity  FWHM")};
    for (const std::size_t i : peak_table_order(t)) {
        const auto x = static_cast<double>(t.two_theta[i]), in = static_cast<double>(t.intensity[i]),
                   fw = static_cast<double>(t.fwhm[i]);
        char text[64];
        if (narrow)
            std::snprintf(text, sizeof text, "%7.3f%7.*f%6.3f", x, std::fabs(in) < 9999.95 ? 1 : 0, in, fw);
        else
            std::snprintf(text, sizeof text, "%8.3f %10.1f %6.3f", x, in, fw);
        lines.emplace_back(text);
    }
    V_POP();
    // The readouts of an earlier step (the profile's windows) go.
    READOUT_PANEL_CLEAR();
    V_PUSH();
    TracePanel below{};
    if (narrow) below = trace_panel_begin(kWinReadout);
    const auto room = static_cast<std::size_t>(std::max(0, side.rows) + std::max(0, below.rows));
    if (lines.size() > room && room > 0) {
        const std::size_t shown = room - 1;
        const std::size_t more = lines.size() - shown;
        lines.resize(shown);
        lines.push_back(std::to_string(more) + " more: PEAKS /VIEW");
    }
    for (std::size_t k = 0; k < lines.size() && k < room; ++k) {
        const auto row = static_cast<std::int32_t>(k);
        const bool first = row < side.rows;
        if (row == 0 || row == side.rows) {
            StatusCode st = 0;
            WIN_SELECT(first ? kWinFrameInfo : kWinReadout, st);
        }
        trace_panel_line(first ? side : below, first ? row : row - side.rows, lines[k]);
    }
    V_POP();
    if (n > 0) {
        const std::string more = regions_misfitted() + stopped_early() + regions_without_peaks();
        CMD_SHOW_NOTICE("PEAKS: " + std::to_string(n) + (n == 1 ? " peak" : " peaks") +
                        " fitted in " + std::to_string(t.region_count) +
                        (t.region_count == 1 ? " region" : " regions") +
                        (more.empty() ? std::string() : std::string(kSeeOutput) + more));
    }
}

// A search that found nothing says so in the output text (and so in the
// log): where it looked, with what width and significance, and what to
// change.  Without regions the background significance decided, else the
// peak significance.
// The first region of the table too long for a fit (over kPeakFitMaxPoints
// points of the curve), and where the curve steps up from below half its
// median level near its start (a beam stop's edge: the curve never falls
// back to a background, so everything after it is one region).
struct LongRegion {
    bool found = false;
    std::int32_t number = 0;
    float left = 0.0F, right = 0.0F;
    bool step = false;
    float step_at = 0.0F;
};
LongRegion long_region() {
    LongRegion out;
    const PeakTable& t = peak_table();
    const RawTrace& c = raw_trace();
    if (!(std::isfinite(c.x_step) && c.x_step != 0.0F)) return out;
    const std::int32_t points = std::clamp(c.range_header.i32(raw_range::kPointCount), 0, kRawMaxPoints);
    for (std::int32_t r = 0; r < std::clamp<std::int32_t>(t.region_count, 0, kRegionMax); ++r) {
        const auto i = static_cast<std::size_t>(r);
        const double span = (static_cast<double>(t.right_two_theta[i]) - t.left_two_theta[i]) / std::fabs(c.x_step);
        if (!(span + 1.0 > kPeakFitMaxPoints)) continue;
        out = {true, r + 1, t.left_two_theta[i], t.right_two_theta[i], false, 0.0F};
        const auto first = static_cast<std::int32_t>(std::lround((t.left_two_theta[i] - c.x_start) / c.x_step));
        const auto last = static_cast<std::int32_t>(std::lround((t.right_two_theta[i] - c.x_start) / c.x_step));
        const std::int32_t lo = std::clamp(std::min(first, last), 0, points), hi = std::clamp(std::max(first, last), 0, points - 1);
        if (hi <= lo) return out;
        std::vector<float> v(c.intensities.begin() + lo, c.intensities.begin() + hi + 1);
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        const float half = 0.5F * v[v.size() / 2];
        if (!(c.intensities[static_cast<std::size_t>(lo)] < half)) return out;
        for (std::int32_t k = lo; k <= hi; ++k)
            if (c.intensities[static_cast<std::size_t>(k)] >= half) {
                out.step = true;
                out.step_at = c.x_start + static_cast<float>(k) * c.x_step;
                break;
            }
        return out;
    }
    return out;
}

void say_nothing_found(PeaksOutputText& text, std::int32_t regions, float fwhm,
                       float peak_significance, float background_significance) {
    const std::string where = searched();
    std::vector<std::string> lines;
    if (regions == 0) {
        // The search's own text tells a width that dropped every rise.
        const bool too_narrow = text_trim(pending_error_text().view()) == kPeakRegionsTooNarrow;
        lines = {"***** No regions found *****" + where,
                 "Searched with FWHM " + fixed(fwhm, 3) + " and background significance " +
                     fixed(background_significance, 2) + ";",
                 too_narrow ? "every rise above the background was narrower than 0.8 x FWHM: lower /FWHM."
                            : "for weaker peaks lower /BKGDSIG, for narrower or broader ones set /FWHM."};
    } else if (const LongRegion l = long_region(); l.found) {
        // A region too long to fit is the cause, not the width.
        lines = {"***** No peaks found ***** in " + std::to_string(regions) +
                     (regions == 1 ? " region" : " regions") + where,
                 "Region #" + std::to_string(l.number) + " (" + fixed(l.left, 3) + " - " + fixed(l.right, 3) +
                     ") holds over " + std::to_string(kPeakFitMaxPoints) + " points: too long to fit.",
                 l.step ? "The curve steps up at " + fixed(l.step_at, 3) +
                              ", as at a beam stop's edge: start the range past it."
                        : "Narrow the range so that no region spans more points."};
    } else {
        lines = {"***** No peaks found ***** in " + std::to_string(regions) +
                     (regions == 1 ? " region" : " regions") + where,
                 "Tried initial FWHM " + fixed(fwhm, 3) + " and peak significance " +
                     fixed(peak_significance, 2) + ";",
                 "set /FWHM to the peaks' own width, or for weaker peaks lower /PEAKSIG."};
    }
    if (peak_search_reach().stopped)
        lines.insert(lines.begin() + 1, "The search stopped there: it keeps at most " +
                                            std::to_string(kRegionMax) + " regions.");
    PEAKS_ADD_OUTPUT("", text);
    for (const std::string& l : lines) PEAKS_ADD_OUTPUT(l, text);
}

// The same on the status line, left there when the command ends.
void notice_no_peaks(float fwhm, float peak_significance) {
    // Where the search stopped first: the line holds no more.
    if (peak_search_reach().stopped)
        CMD_SHOW_NOTICE("PEAKS: no peaks found" + std::string(kSeeOutput) + stopped_early() +
                        " (over " + std::to_string(kRegionMax) + " regions)" + regions_misfitted());
    else if (const LongRegion l = long_region(); l.found)
        CMD_SHOW_NOTICE("PEAKS: no peaks found, region " + fixed(l.left, 3) + " - " + fixed(l.right, 3) +
                        " too long" + std::string(kSeeOutput));
    else
        CMD_SHOW_NOTICE("PEAKS: no peaks found with FWHM " + fixed(fwhm, 3) + ", PEAKSIG " +
                        fixed(peak_significance, 2) + std::string(kSeeOutput) + regions_misfitted());
}

}  // namespace

PeaksClearParams& peaks_clear_params() {
    make();
    return g_module.clear;
}

PeaksSaveParams& peaks_save_params() {
    make();
    return g_module.save;
}

PeaksAutoParams& peaks_auto_params() {
    make();
    return g_module.autofit;
}

void peaks_cmd_reset() {
    g_module.made = false;
    menu().default_option = 1;
}

PeaksFitSteps& peaks_fit_steps() { return g_steps; }
void peaks_fit_steps_reset() { g_steps = default_steps(); }

StatusCode PEAKS_MENU(std::int32_t& mode) {
    const std::int32_t m = mode;
    return option_menu_run(menu(), [m](std::int32_t option) -> StatusCode {
        switch (option) {
            case 2: return PEAKS_LOAD(m);
            case 3: return PEAKS_BASELINE(m);
            case 4: return PEAKS_ZOOM(m);
            case 5: return PEAKS_SIMULATE(m);
            case 6: return PROFILE_MENU(m);
            case 7: return PEAKS_AUTO(m, 0);
            case 8: {
                // Typed, the side panel lists the peaks as edited, as after a
                // typed fit.
                const StatusCode st = PEAKS_MANUAL(m);
                if (st == 0 && m != 0) show_fitted_peaks();
                return st;
            }
            case 9: return PEAKS_AUTO(m, 1);
            case 10: return PEAKS_SAVE(m);
            case 11: {
                const StatusCode refused = cmd_takes_no_parameter("PEAKS /VIEW");
                return refused != 0 ? refused : PEAKS_VIEW(m);
            }
            case 12: return PEAKS_CLEAR(m);
            case 13: return POSTER_MENU(m);
            default: return 0;
        }
    }, [m]() { trace_make_room(m); });
}

StatusCode PEAKS_CLEAR(std::int32_t command_mode) {
    PeaksClearParams& p = peaks_clear_params();
    CMD_SET_DIALOG_TITLE("PEAKS /CLEAR options");
    ParamBlock block = p.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    status = PEAKS_CLEAR_DATA(command_mode, round_int(p.numbers[0]), yes(p.values[1]),
                              yes(p.values[2]), yes(p.values[3]), yes(p.values[4]),
                              yes(p.values[5]));
    if (status != 0) {
        MSG_REPORT_ERROR(status, "PEAKS /CLEAR");
        return status;
    }
    CMD_RECORD_COMMAND("PEAKS /CLEAR", 6, p.names, p.values, p.flags);
    return 0;
}

StatusCode PEAKS_SAVE(std::int32_t command_mode) {
    PeaksSaveParams& p = peaks_save_params();
    CMD_FRAME_PATTERN("*.pks");
    CMD_SET_DIALOG_TITLE("PEAKS /SAVE options");
    ParamBlock block = p.block_with_whole_names();
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    STR_LEFT_JUSTIFY(p.values[0].span());
    FileNameText file(param_text(p, 0));
    STR_LEFT_JUSTIFY(file.span());
    // A report holds peaks, and never pairs one curve's title and range
    // with another's peaks.
    if (peak_table().peak_count <= 0) {
        CMD_SET_ERROR("No peaks in memory to save: find them (PEAKS /AUTO, /MANUAL) or read a "
                      "report (PEAKS /LOAD) first");
        return -1;
    }
    if (peak_table_of_other_curve(peak_table())) return -1;
    // A report written anew replaces the file: asked about as the curve
    // writers ask (appended to, it keeps what it held).
    if (yes(p.values[1]) == 0) {
        CMD_CONFIRM_OVERWRITE(command_mode, file.view(), " ", status);
        if (status != 0) return status;
    }
    status = PEAKS_WRITE_REPORT(file.view(), yes(p.values[1]));
    if (status != 0) return status;
    cmd_record_command_whole("PEAKS /SAVE", 2, p.names, p.values, p.whole, p.flags);
    return 0;
}

StatusCode PEAKS_AUTO(std::int32_t command_mode, std::int32_t refine) {
    PeaksAutoParams& p = peaks_auto_params();
    CMD_SET_DIALOG_TITLE(refine != 0 ? "PEAKS /REFINE options" : "PEAKS /AUTO options");
    param_entries_on_curve_axis(p, kBegin, std::span(kAutoEntries).first(2), kAutoPixelEntries);
    ParamBlock block = refine != 0 ? param_block_part(p.block(), kRefineFirst, 11 - kRefineFirst)
                                   : p.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    STR_LEFT_JUSTIFY(p.values[kFile].span());
    const auto& n = p.numbers;
    // Typed without /GRAPH, the fitted peaks are drawn over the curve as the
    // form's default has them drawn.
    const std::int32_t graph =
        command_mode != 0 && p.given[kGraph] == 0 ? 1 : yes(p.values[kGraph]);
    status = PEAKS_RUN_FIT(command_mode, 0, p.values[kFile].view(), n[kPeakSig], n[kBkgdSig],
                           n[kFwhm], yes(p.values[kVerbose]), graph, peaks_output(),
                           n[kSplit], round_int(n[kFlag]), n[kRatio], refine, n[kBegin], n[kEnd]);
    if (status != 0) return status;
    if (refine != 0) {
        CMD_RECORD_COMMAND("PEAKS /REFINE", block.n, block.names, block.values, block.flags);
        return 0;
    }
    // The calibration file first among the positional items, then the limits.
    std::array<FixedText<16>, 11> names{};
    std::array<FixedText<80>, 11> values{};
    std::array<std::int32_t, 11> flags{};
    for (std::size_t k = 0; k < 11; ++k) {
        const std::size_t from = (k + kPeakSig) % 11;
        names[k] = p.names[from];
        values[k] = p.values[from];
        flags[k] = p.flags[from];
    }
    CMD_RECORD_COMMAND("PEAKS /AUTO", 11, names, values, flags);
    return 0;
}

StatusCode PEAKS_RUN_FIT(std::int32_t command_mode, std::int32_t, TextIn file,
                         float peak_significance, float background_significance, float fwhm,
                         std::int32_t verbose, std::int32_t graph, PeaksOutputText& text,
                         float split, std::int32_t wavelengths, float ratio, std::int32_t refine,
                         float begin, float end) {
    // Nothing to search or refine: said as such.
    if ((raw_trace().present & 1) == 0) {
        CMD_SET_ERROR("No curve in memory");
        return -1;
    }
    // A width the search cannot take (a record read back from an older
    // configuration) is refused before the peaks in memory are cleared.
    const ParamRow& width = kAutoEntries[kFwhm];
    if (refine == 0 && !(width.minimum <= fwhm && fwhm <= width.maximum)) {
        CMD_SET_ERROR("Initial FWHM (/FWHM): " + str_real_text(fwhm) +
                      " given, allowed range is " + str_real_text(width.minimum) + " to " +
                      str_real_text(width.maximum));
        return -1;
    }
    CMD_SHOW_MESSAGE("Profile fitting...");
    PEAKS_RESET_OUTPUT(text);
    // A search step that does not say how far it went searched the limits.
    peak_search_reach_begin(begin, end);
    // Everything but the fitted profiles of the last run stays.
    StatusCode status = PEAKS_CLEAR_DATA(command_mode, 0, 1, 1, 1, 0, 1);
    if (status == 0 && refine == 0) {
        status = g_steps.find_regions(command_mode, fwhm, background_significance, text, verbose,
                                      begin, end);
        // No region: the table keeps what it held.
        if (status == -1)
            say_nothing_found(text, 0, fwhm, peak_significance, background_significance);
    }
    // Regions read from a report, or found on another curve, are refined
    // at their two-theta on this one.
    if (status == 0 && refine != 0) peak_table_place_regions(peak_table());
    if (status == 0)
        status = g_steps.fit_regions(file, fwhm, peak_significance, verbose, graph, text, split,
                                     wavelengths, ratio, refine);
    const bool nothing = status == 0 && refine == 0 && peak_table().peak_count == 0;
    if (nothing)
        say_nothing_found(text, peak_table().region_count, fwhm, peak_significance,
                          background_significance);
    if (status == 0 && command_mode == 0) {
        // A copy: the window may edit its text.
        std::vector<FixedText<80>> lines = text.lines;
        peaks_show_lines(0, lines);
    }
    CMD_SHOW_MESSAGE(" ");
    if (status == 0 && command_mode != 0) show_fitted_peaks();
    if (nothing) notice_no_peaks(fwhm, peak_significance);
    return status;
}

StatusCode PEAKS_PROFILE_FILE(TextOut file, float& fwhm, std::int32_t& wavelengths, float& split,
                              float& ratio) {
    const PeaksAutoParams& p = peaks_auto_params();
    text_set(file, p.values[kFile].view());
    fwhm = p.numbers[kFwhm];
    wavelengths = round_int(p.numbers[kFlag]);
    split = p.numbers[kSplit];
    ratio = p.numbers[kRatio];
    return 0;
}

StatusCode PEAKS_CLEAR_SAVE_DEFAULTS() { return cfg_save_param_table(peaks_clear_params()); }
StatusCode PEAKS_CLEAR_LOAD_DEFAULTS() { return cfg_load_param_table(peaks_clear_params()); }
StatusCode PEAKS_SAVE_SAVE_DEFAULTS() { return cfg_save_param_table(peaks_save_params()); }
StatusCode PEAKS_SAVE_LOAD_DEFAULTS() { return cfg_load_param_table(peaks_save_params()); }
StatusCode PEAKS_AUTO_SAVE_DEFAULTS() { return cfg_save_param_table(peaks_auto_params()); }
StatusCode PEAKS_AUTO_LOAD_DEFAULTS() { return cfg_load_param_table(peaks_auto_params()); }

}  // namespace drav
