/*
 * Takes one exposure from the parameter form to the displayed frame. DETECTOR_ADD checks the flood
 * table, runs the form on the shared settings, puts its warnings to the operator, prepares header
 * and display, switches shutter and detector on, calls the engine and undoes the switching in
 * reverse order. The settings outlive the command, so they also feed the recorded command line and
 * the configuration record. Steps before the engine return at once on a failure that matters; the
 * engine's own status is held back until the hardware is off and the command is recorded.
 */
#include "instrument/add_cmd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "settings/cfgstore.h"
#include "settings/system_config.h"
#include "settings/correction_state.h"
#include "display/colour_table.h"
#include "display/contrast_cmd.h"
#include "display/display_frame.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "display/real_time.h"
#include "frames/fra_scale.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "frames/save_frame.h"
#include "instrument/hdr_from_config.h"
#include "instrument/add_engine.h"
#include "instrument/det_live.h"
#include "instrument/det_services.h"
#include "instrument/gc_services.h"
#include "instrument/gonio_manual.h"
#include "instrument/gonio_generator.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "settings/run_modes.h"
#include "shell/slam.h"
#include "shell/slam_script.h"
#include "support/rounding.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/brk.h"
#include "ui/dlg_layout.h"
#include "ui/errtext.h"
#include "ui/screen_areas.h"
#include "ui/winprm.h"

namespace drav {

namespace {

// One set of values for ADD and DETECTOR /ADD alike: what one command leaves here is what the next
// form starts from.
AddSettings g_settings;

constexpr std::int32_t kFormWidth = 50;
// The form gets the first nine entries; the last two reach it one at a time, through the ninth.
constexpr std::size_t kShownFields = 9;

// The order is fixed by its users: DETECTOR_ADD reads numbers[0] to numbers[7] by position,
// ADD_CHOICES counts the entries from 1, and the configuration record stores the values in this
// order. The nameless entry is the shown slot, filled by copy_entry before each form.
const std::array<ParamRow, kAddEntries> kEntries{{
    {"$1", "Maximum seconds", "Enter maximum # seconds to add", "30", kParamTime,
     kParamAsk | kParamRequired, 0.0F, 65535.0F},
    {"/CLEAR", "Pre-clear", "Check Y to pre-clear data array, N otherwise", "Y", kParamTextYesNo,
     0, 0.0F, 0.0F},
    {"/PATTERN", "Test pattern", "Check Y to add test pattern, N to acquire data", "N",
     kParamTextYesNo, 0, 0.0F, 0.0F},
    {"/COUNTS", "Maximum counts", "Enter maximum # counts to acquire", "10000000", kParamReal,
     kParamRequired, 0.0F, 2147483647.0F},
    {"/DISPLAY", "Max display counts", "0=no display, otherwise # counts corresponding to white",
     "7", kParamReal, kParamRequired, -1000000.0F, 1000000.0F},  // below 0: no final display
    {"/REALTIME", "Realtime display", "Enter Y for realtime display, N otherwise", "Y",
     kParamTextYesNo, 0, 0.0F, 0.0F},
    {"/RESET", "Reset interval", "# seconds before auto-clear of frame memory (0=no clear)", "0",
     kParamReal, kParamRequired, 0.0F, 65535.0F},
    {"/SHUTTER", "Open && close shutter",
     "Check Y to open shutter before & close after; N otherwise", "N", kParamTextYesNo, 0, 0.0F,
     0.0F},
    {"", "", "", "", kParamText, 0, 0.0F, 0.0F},
    {"/BARTIME", "Bar-graph hold time", "Enter # seconds to hold bar graph; 0 for no bar graph",
     "0.0", kParamReal, kParamRequired, 0.0F, 65535.0F},
    {"/SLAM", "Auto-script file",
     "Enter script \"command\" or \"@file\" to invoke after ADD command", "$null", kParamText,
     kParamOptional, 0.0F, 0.0F},
}};

constexpr std::array<std::int32_t, kShownFields> kRows{0, 1, 2, 3, 4, 5, 6, 7, 8};
// Zero for the check boxes and for the shown slot, whose width stays the same whichever entry is
// copied into it.
constexpr std::array<std::int32_t, kShownFields> kWidths{15, 0, 0, 15, 10, 0, 10, 0, 0};
constexpr std::array<std::int32_t, kShownFields> kOrder{-1, 0, 0, 0, 0, 0, 0, 0, 0};

bool starts_nocase(TextIn text, TextIn prefix) {
    // The length test comes first, so a text shorter than the prefix never matches and only the
    // prefix's length is compared.
    return text.size() >= prefix.size() &&
           STR_COMPARE_NOCASE(text.substr(0, prefix.size()), prefix,
                              static_cast<int>(prefix.size())) == 0;
}

bool flood_is_linear() { return starts_nocase(flood_correction().name.view(), "LINEAR"); }

// Fortran-style Fw.d: asterisks when the number does not fit.
std::string fixed(float v, int width, int decimals) {
    char buf[64];
    // The width is only a minimum for snprintf, hence the length test after it: 12345.678 at width
    // 6 with 1 decimal gives "12345.7", 7 characters, and becomes six asterisks.
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, static_cast<double>(v));
    std::string s(buf);
    if (static_cast<int>(s.size()) > width) s.assign(static_cast<std::size_t>(width), '*');
    return s;
}

// Every attribute of entry `from` but its row and width into entry `to`.
void copy_entry(std::size_t from, std::size_t to) {
    ParamTable<kAddEntries>& t = g_settings.table;
    t.names[to] = t.names[from];
    t.labels[to] = t.labels[from];
    t.prompts[to] = t.prompts[from];
    t.types[to] = t.types[from];
    t.flags[to] = t.flags[from];
    t.minima[to] = t.minima[from];
    t.maxima[to] = t.maxima[from];
    t.values[to] = t.values[from];
    t.numbers[to] = t.numbers[from];
    // The control goes along with the entry: the slot is an edit field for the bar-graph time and
    // a drop-down list for the script.
    g_settings.controls[to] = g_settings.controls[from];
}

void ask(TextIn question, StatusCode& status) { MSG_ASK_YES_NO(question, status); }

// The information panel of the frame collected (named as a real-time
// display): a stopped one says so.
void draw_info_panel(std::int32_t n, TextIn name) {
    DISPLAY_INFO_PANEL("New Frame", name, FrameHeader, 0, 0, 0, n, n, 1);
}

}  // namespace

AddSettings::AddSettings() {
    param_table_fill(table, kEntries);
    // In step with kEntries, one control per entry.
    controls = {kFormDropCombo, kFormCheckBox, kFormCheckBox, kFormDropCombo, kFormDropCombo,
                kFormCheckBox,  kFormDropCombo, kFormCheckBox, kFormEdit,     kFormEdit,
                kFormDropCombo};
}

AddSettings& add_settings() { return g_settings; }

namespace {
// The answer a running script gave to the flood-field question: it holds
// for the rest of that script's run (slam_script_run).
struct ScriptAnswer {
    // 0 stands for no answer kept, since a run number of 0 means that no script is running.
    std::uint64_t run = 0;
    StatusCode status = 0;
};
ScriptAnswer g_flood_answer;
}  // namespace

StatusCode ask_no_flood_correction() {
    // The answer is kept with its run number, so a new run finds a different number and asks
    // again; nothing has to clear the old answer.
    const std::uint64_t run = slam_script_run();
    if (run != 0 && g_flood_answer.run == run) return g_flood_answer.status;
    StatusCode status = 0;
    ask("Warning: no flood-field correction. Continue? ", status);
    if (run != 0) g_flood_answer = {run, status};
    return status;
}

// Back to the built-in values, the bar-graph time included; the flood-field answer of a running
// script is not touched.
void add_settings_reset() { g_settings = AddSettings{}; }

std::int32_t ADD_CHOICES() {
    // The first argument is the entry's place counted from 1: 4 is the count limit, kEntries[3],
    // and 9 is the shown slot.
    for (const char* text : {"1", "30", "65535"}) WINPRM_ADD_CHOICE(1, text);
    for (const char* text : {"10000000", "2147483647"}) WINPRM_ADD_CHOICE(4, text);
    for (const char* text :
         {"7", "15", "31", "63", "127", "255", "511", "1023", "2047", "4095"})
        WINPRM_ADD_CHOICE(5, text);
    for (const char* text : {"0.0", "1.0"}) WINPRM_ADD_CHOICE(7, text);
    WINPRM_ADD_CHOICE(9, "$null");
    return 0;
}

StatusCode DETECTOR_ADD(std::int32_t& mode) {
    ParamTable<kAddEntries>& t = g_settings.table;
    const SystemConfig& config = system_config();
    const std::int32_t N = config.frame_size;
    StatusCode status = 0;

    // Tested before the form opens: a flood table made for another frame size cannot be applied to
    // this frame.
    if (N != flood_correction().size) {
        CMD_SET_ERROR(flood_size_mismatch(N));
        return -1;
    }
    const std::int32_t detector_type = GC_DETECTOR_TYPE();
    if (detector_type == 2) {
        // With this detector type, pre-clear is forced to Y unless the flood table is linear. Text
        // and number are set together because pre_clear is later read from the number. The linear
        // branch puts the plain check box back, since an earlier call may have left the other
        // control in the lasting settings.
        if (flood_is_linear()) {
            g_settings.controls[1] = kFormCheckBox;
        } else {
            t.values[1].set("Y");
            t.numbers[1] = 1.0F;
            g_settings.controls[1] = kFormCheckBox + 32;
        }
    }
    // The ninth field shows the bar-graph time for DETECTOR /ADD and the script for the other
    // modes. The copy must come before the controls are copied into styles below.
    const std::size_t source = mode == 3 ? kAddBarTime : kAddSlam;
    copy_entry(source, kAddShownSlot);
    CMD_FRAME_PATTERN("*.slm");

    ParamBlock block = t.block();
    block.n = static_cast<std::int32_t>(kShownFields);
    block.check = real_time_check(5, 4);
    std::array<std::int32_t, kShownFields> styles{};
    std::copy_n(g_settings.controls.begin(), kShownFields, styles.begin());
    const ParamLayout layout{kRows, styles, kWidths, kOrder};
    CMD_GET_PARAMS_FORM_EX(mode, block, layout, kFormWidth, ADD_CHOICES, CMD_NO_CHECK, status);
    if (status != 0) return status;
    // The answer goes back to the entry it came from, where the script step, the command record
    // and the saved defaults look for it. A form that ends with a status has returned already and
    // leaves that entry as it was.
    t.values[source] = t.values[kAddShownSlot];
    t.numbers[source] = t.numbers[kAddShownSlot];

    if (mode == 0) {
        // The Y centre is shown counted from the opposite edge: with N = 512, a beam_y of 200
        // appears as 311.0.
        const std::string question =
            "CONFIGURE/EDIT Dist,Xc,Yc =" + fixed(config.distance_cm, 8, 2) + "," +
            fixed(config.beam_x, 6, 1) + "," +
            fixed(static_cast<float>(N - 1) - config.beam_y, 6, 1) + ". Is this correct? ";
        ask(question, status);
        if (status != 0) return status;
    }
    // Mode 3 is left out because it collects with a linear table on purpose. At exactly 50 cm
    // nothing is asked.
    if (mode != 3 && flood_is_linear() && config.distance_cm < 50.0F) {
        status = ask_no_flood_correction();
        if (status != 0) return status;
    }
    if (detector_type == 1) {
        std::array<std::int32_t, 5> pdc{};
        FixedText<80> text;
        // A failed read counts as "off" and leads to the question instead of ending the command,
        // so its status is kept apart.
        StatusCode read = 0;
        DET_READ_PDC(pdc, text.span(), read);
        if (read != 0 || pdc[3] == 0) {
            ask("Warning: PDC or BIAS is off. Continue? ", status);
            if (status != 0) return status;
        }
    }

    const float T = t.numbers[0];
    const std::int32_t pre_clear = round_int(t.numbers[1]);
    const std::int32_t test_pattern = round_int(t.numbers[2]);
    std::int32_t white = round_int(t.numbers[4]);
    const std::int32_t count_limit = round_int(std::min(t.numbers[3], 2147483647.0F));

    DisplayState& ds = display_state();
    // Only a valid frame that is not cleared can be added to; an invalid one is started afresh
    // below, whatever pre-clear says.
    if (pre_clear == 0 && frame_memory().frame_invalid == 0) {
        // Said before it starts: the counts go onto that frame's.
        CMD_SHOW_NOTICE("Pre-clear off: " + std::string(mode == 3 ? "DETECTOR /ADD" : "ADD") +
                        " adds to the frame in memory, " + add_onto_frame_text(FrameHeader));
        FixedText<80> type;
        StatusCode s = 0;
        HDR_GET_TEXT(FrameHeader, kHdrType, type.span(), 0, s);
        if (starts_nocase(type.view(), "UNWARPED")) {
            MSG_PRESS_ENTER("Warning: ADDing to existing UNWARPED image. Continue?", status);
            if (status != 0) return status;
            HDR_PUT_TEXT(FrameHeader, kHdrType, "Add frame over UNWARPed image", 0, s);
        }
    }
    bool white_negative = false;
    // A negative value carries two things: -7 gives a white level of 7 for the live display and,
    // through white_negative, no final display after an undisturbed collection.
    if (white < 0) {
        white = -white;
        white_negative = true;
    }
    const std::int32_t real_time =
        starts_nocase(t.values[5].view(), "Y") && white != 0 ? 1 : 0;
    const float S = t.numbers[6];
    const std::int32_t shutter = round_int(t.numbers[7]);
    if (mode == 3) g_settings.bar_seconds = t.numbers[kAddShownSlot];

    // Clamped because it indexes the limit arrays. The old limits are read before slot 1 becomes
    // current, as real_time_contrast needs them afterwards.
    const std::int32_t slot = std::clamp(ds.current_slot, 1, kDisplaySlots);
    const std::int32_t old_lower = ds.lower[static_cast<std::size_t>(slot - 1)];
    const std::int32_t old_upper = ds.upper[static_cast<std::size_t>(slot - 1)];
    ds.current_slot = 1;

    // The generator is back at its operating settings before the header
    // records them.
    if (shutter != 0 && (status = GENERATOR_TO_OPERATING()) != 0) return status;
    // The engine uses the same condition to clear the pixels. The two must agree, or a new header
    // would describe old counts or an old header an empty frame.
    if (frame_memory().frame_invalid != 0 || pre_clear != 0) {
        FRA_SET_SCALE_FROM_DETECTOR();
        HDR_INIT_FROM_CONFIG(-1, FrameHeader, "New Frame", status);
        if (status != 0) {
            MSG_REPORT_ERROR(status, "-- creating new frame header");
            return status;
        }
        StatusCode s = 0;
        const std::int32_t four = 4;
        HDR_PUT_NUM(FrameHeader, kHdrNpixelb, std::span<const std::int32_t>(&four, 1), s);
        HDR_PUT_TEXT(FrameHeader, kHdrType, "Add frame", 0, s);
        if (real_time != 0) {
            display_real_time_panel("New Frame", FrameHeader, N);
            real_time_contrast(old_lower, old_upper, white);
            real_time_slot(N, white, "");
        }
    } else if (real_time != 0) {
        // Counts added to the frame kept are drawn from 0 to white as well:
        // the contrast and the colour bar say so.
        real_time_contrast(old_lower, old_upper, white);
        // Slot 1 was made current above, and index 0 holds its limits.
        ds.lower[0] = 0;
        ds.upper[0] = white;
    }

    if (shutter != 0) {
        StatusCode s = 0;
        GC_SHUTTER(9999, s);
        TIME_SLEEP(0.1F);
    }
    CMD_SHOW_MESSAGE(collect_message("Adding ...", real_time));
    {
        StatusCode s = 0;
        WIN_SELECT(1, s);
    }
    // When bit 0 of no_goniometer is set, the detector is neither enabled nor disabled here, but
    // the collection still runs.
    const bool gonio = (run_mode_flags().no_goniometer & 1) == 0;
    if (gonio) {
        // The shutter opens before the detector is enabled and closes after it is disabled, which
        // keeps its movement out of the enabled time.
        if (shutter != 0) {
            GC_SHUTTER(1, status);
            if (status != 0) return status;
        }
        GC_ENABLE_DETECTOR(status);
        if (status != 0) return status;
    }

    std::span<std::int32_t> image(FrameImage);
    FloodCorrection& flood = flood_correction();
    StatusCode C = 0;
    (void)cmd_notice_shown();  // only this collection's notices stay
    // The modes differ in what they hand the engine: the manual box passes a start routine,
    // DETECTOR /ADD takes the linear-table entry with the bar-graph time, and the rest pass the
    // routine that does nothing.
    if (mode == 2)
        C = ADDREQ(mode, image, FrameHeader, flood, T, count_limit, pre_clear, test_pattern,
                   real_time, white, S, GONIOMETER_MANUAL_RESEND);
    else if (mode == 3)
        C = ADDREQ_LINEAR(mode, image, FrameHeader, flood, T, count_limit, pre_clear,
                          test_pattern, real_time, white, S, g_settings.bar_seconds,
                          ADD_NO_CALLBACK);
    else
        C = ADDREQ(mode, image, FrameHeader, flood, T, count_limit, pre_clear, test_pattern,
                   real_time, white, S, ADD_NO_CALLBACK);

    if (mode == 2) {
        StatusCode s = 0;
        GC_SOFT_RESET(s);
    }
    if (gonio) {
        // Two statuses, so that the shutter is told to close even when disabling fails. Either
        // failure returns here, before the command is recorded or the frame shown.
        StatusCode disabled = 0;
        GC_DISABLE_DETECTOR(disabled);
        StatusCode closed = 0;
        if (shutter != 0) GC_SHUTTER(0, closed);
        if (disabled != 0) return disabled;
        if (closed != 0) return closed;
    }
    // The key hint goes; a notice of the collection (why it ended) stays.
    CMD_SHOW_MESSAGE(" ");
    if (const std::string notice = cmd_pending_notice(); !notice.empty()) CMD_SHOW_MESSAGE(notice);

    if (LOG_SCRIPT_IS_ON() && mode != 2) {
        // The shown slot repeats its source; DETECTOR /ADD takes no /SLAM.
        std::array<FixedText<16>, kAddEntries> names = t.names;
        names[kAddShownSlot].clear();
        if (mode == 3) names[kAddSlam].clear();
        CMD_RECORD_COMMAND(mode == 3 ? "DETECTOR /ADD " : "ADD ",
                           static_cast<std::int32_t>(kAddEntries), names, t.values, t.flags);
    }

    if (C == 0) {
        frame_memory().frame_invalid = 0;
        // A negative display value skips the drawing, unless the collection was interrupted. With
        // a live display the picture is already there and only the panel is drawn.
        if (!white_negative || CMD_CHECK_INTERRUPT() != 0) {
            if (real_time != 0) {
                draw_info_panel(N, collected_frame_caption(kRealTimeDisplay));
            } else if (white != 0) {
                // The break that stopped the collection stops no drawing of
                // what it collected: the panel names a picture drawn whole.
                // It stays for the command loop.
                const bool stopped = BRK_PENDING() != 0;
                if (stopped) BRK_SET(0);
                DISPLAY_FRAME(mode, "$FRAME", 0, 0, white, N / 2, N / 2, 1);
                if (stopped) BRK_SET(1);
            } else {
                // Not shown (0 is no display): the picture of the frame
                // before goes, and the panel tells the frame in memory.
                save_show_undisplayed(collected_frame_caption(kDataJustCollected));
            }
        }
    }
    // The collection's last notice (why it ended, or the dead-time warning)
    // stays on the status line under the new frame.
    if (const std::string notice = cmd_pending_notice(); !notice.empty()) CMD_SHOW_MESSAGE(notice);

    if (mode == 0 || mode == 1) {
        // A blank script or one beginning with "$null", in any case, queues nothing.
        const TextIn slam = t.values[kAddSlam].view();
        const std::size_t first = slam.find_first_not_of(' ');
        if (first != TextIn::npos && !starts_nocase(slam, "$null")) {
            SLAM_QUEUE_LINE(slam.substr(0, 80));
            mode = 1;
        }
    }
    return C;
}

StatusCode ADD_SAVE_DEFAULTS() {
    StatusCode status = 0;
    // The texts alone are stored, the shown slot's copy among them; loading fills both the texts
    // and the numbers from them.
    CFG_WRITE_RECORD(static_cast<std::int32_t>(kAddEntries),
                     std::span<const FixedText<80>>(g_settings.table.values), status);
    return status;
}

StatusCode ADD_LOAD_DEFAULTS() {
    StatusCode status = 0;
    CFG_READ_RECORD(static_cast<std::int32_t>(kAddEntries),
                    std::span<FixedText<80>>(g_settings.table.values),
                    std::span<float>(g_settings.table.numbers), status);
    return status;
}

}  // namespace drav
