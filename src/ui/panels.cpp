/*
 * Builds and draws the fixed-width readouts and the instrument status panel, and keeps a list of
 * result lines for display in the editor. Text builders turn values into strings of fixed width,
 * and the drawing routines pass these through PANEL_FIELD, which erases the field before writing
 * it. The status panel remembers axis positions, limit flags and shutter state in one shared
 * PanelState, so a redraw needs no new values. The result list is a second shared record: opening
 * it sets the line range, adding fills it and advances the next position, and showing it hands the
 * lines to the editor in view-only form.
 */
#include "ui/panels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "settings/system_config.h"
#include "settings/correction_state.h"
#include "instrument/det_services.h"
#include "ui/shell_calls.h"
#include "settings/run_modes.h"
#include "support/fspec.h"
#include "support/str.h"
#include "ui/brk.h"
#include "ui/editor.h"
#include "ui/errtext.h"
#include "ui/plot.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

constexpr std::int32_t kPanelArea = 12;
constexpr std::int32_t kMessageArea = 8;

// Right-aligns s in exactly w characters. Text that is too long becomes w asterisks, so a number
// is never shown with digits missing: 123456 in 5 characters gives "*****", while 42 gives three
// blanks and "42".
std::string fit_or_stars(const std::string& s, int w) {
    if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

void cell_size(std::int32_t& cw, std::int32_t& ch) {
    std::int32_t d = 0;
    V_TEXT_EXTENT("M", cw, ch, d);
}

// The readouts and status lines are fields of fixed width: the text's.
void draw(std::int32_t x, std::int32_t y, const std::string& s) {
    PANEL_FIELD(x, y, s, static_cast<std::int32_t>(s.size()));
}

}  // namespace

// The limit is the smaller of most and the number of whole "M" cells in width: with 100 pixels and
// 8-pixel cells, 12 characters. A width or cell width that is not positive leaves most as the
// limit, which also avoids a division by zero.
std::string panel_title_fit(TextIn text, std::int32_t width, std::size_t most) {
    std::size_t cells = most;
    std::int32_t cw = 0, ch = 0, d = 0;
    V_TEXT_EXTENT("M", cw, ch, d);
    if (width > 0 && cw > 0) cells = std::min(cells, static_cast<std::size_t>(width / cw));
    return msg_fit_words(text_trim(text), cells, MsgGiveWay::kEnd);
}

// Erases at least columns cells, more when the text is longer, so what a longer earlier text left
// within the field disappears even though trailing blanks are not drawn.
void PANEL_FIELD(std::int32_t x, std::int32_t y, TextIn text, std::int32_t columns) {
    // What V_TEXT draws: at most 256 characters, trailing blanks dropped.
    const std::int32_t used = std::min(STR_LEN_NONBLANK(text), 256);
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::int32_t d = 0;
    V_TEXT_EXTENT("M", w, h, d);
    // The caller's background is kept aside and put back before the text: the erased field takes
    // the window background, but the opaque text must keep the caller's colour, such as the
    // highlight bar of an axis at its limit.
    const std::int32_t background = V_GET_BACKGROUND();
    V_SET_BACKGROUND(V_COLOR_WINBG());
    V_CLEAR(x, y, std::max(columns, used) * w, h + d);
    V_SET_BACKGROUND(background);
    V_TEXT_OPAQUE(x, y, text, -1, 1);
}

// ---- Readout texts ---------------------------------------------------------------------

std::string readout_fixed(double value, int w, int d) {
    // NaN and infinity would otherwise print as words; they show as a field of asterisks, like a
    // number that does not fit.
    if (!std::isfinite(value)) return std::string(static_cast<std::size_t>(w), '*');
    std::array<char, 64> buf{};
    int n = std::snprintf(buf.data(), buf.size(), "%.*f", d, value);
    // snprintf returns the length it wanted to write, so a value needing 64 characters or more is
    // caught here instead of being shown cut off.
    if (n < 0 || n >= static_cast<int>(buf.size())) return std::string(static_cast<std::size_t>(w), '*');
    return fit_or_stars(std::string(buf.data(), static_cast<std::size_t>(n)), w);
}

std::string readout_integer(std::int64_t value, int w) {
    return fit_or_stars(std::to_string(value), w);
}

// Gives exactly w characters, cutting a longer label and padding a shorter one, so that the values
// behind it line up.
std::string readout_label(TextIn label, int w) {
    std::string s(label.substr(0, std::min<std::size_t>(label.size(), static_cast<std::size_t>(w))));
    s.resize(static_cast<std::size_t>(w), ' ');
    return s;
}

// Label 8 plus value 10 makes 18 columns. The pair, position and table texts come to the same
// width (8 + 5 + 5 for a pair), and a change to one part must be balanced in another to keep the
// columns aligned.
std::string readout_int_text(TextIn label, std::int32_t value) {
    return readout_label(label, 8) + readout_integer(value, 10);
}

std::string readout_int_pair_text(TextIn label, std::int32_t first, std::int32_t second) {
    return readout_label(label, 8) + readout_integer(first, 5) + readout_integer(second, 5);
}

std::string readout_real_text(TextIn label, float value) {
    FixedText<32> number;
    PLT_FORMAT_NUMBER(value, number.span(), 0);
    return readout_label(label, 8) + "   " + std::string(number.view().substr(0, 7));
}

// Model codes below 4 show two decimals, others three. The blanks differ to keep 18 columns: 8 + 3
// + 7 or 8 + 2 + 8. For 12.5 the number part is "  12.50" or "  12.500".
std::string readout_position_text(TextIn label, float value, std::int32_t model) {
    if (model < 4) return readout_label(label, 8) + "   " + readout_fixed(value, 7, 2);
    return readout_label(label, 8) + "  " + readout_fixed(value, 8, 3);
}

// The narrow form is 11 columns for both precisions: 3 + 1 + 7 or 3 + 8.
std::string readout_position_short_text(TextIn label, float value, std::int32_t model) {
    if (model < 4) return readout_label(label, 3) + " " + readout_fixed(value, 7, 2);
    return readout_label(label, 3) + readout_fixed(value, 8, 3);
}

void READOUT_INT(TextIn label, std::int32_t value, std::int32_t x, std::int32_t y) {
    draw(x, y, readout_int_text(label, value));
}
void READOUT_INT_PAIR(TextIn label, std::int32_t first, std::int32_t second, std::int32_t x,
                      std::int32_t y) {
    draw(x, y, readout_int_pair_text(label, first, second));
}
void READOUT_REAL(TextIn label, float value, std::int32_t x, std::int32_t y) {
    draw(x, y, readout_real_text(label, value));
}
void READOUT_POSITION(TextIn label, float value, std::int32_t x, std::int32_t y) {
    draw(x, y, readout_position_text(label, value, gonio_settings().model_code));
}
void READOUT_POSITION_SHORT(TextIn label, float value, std::int32_t x, std::int32_t y) {
    draw(x, y, readout_position_short_text(label, value, gonio_settings().model_code));
}

void READOUT_PANEL_CLEAR() {
    V_PUSH();
    StatusCode status = 0;
    WIN_SELECT(kWinReadout, status);
    if (status == 0) {
        V_SET_BACKGROUND(V_COLOR_WINBG());
        V_CLEAR(0, 0, 9999, 9999);
    }
    V_POP();
}

// Selects the window and sets its drawing state in steps chosen by ready: kPen stops after the
// write mask and colour, kReplace adds draw mode and background, kCleared also erases. The
// background must be set before the clear, which uses it. If the selection fails, its status is
// returned and none of the settings are touched.
StatusCode panel_window_ready(std::int32_t id, PanelReady ready) {
    StatusCode status = 0;
    WIN_SELECT(id, status);
    if (status != 0) return status;
    V_SET_WMASK(-1);
    if (ready != PanelReady::kPen) V_SET_DRAW_MODE(0);
    V_SET_COLOR(V_COLOR_WINFG());
    if (ready == PanelReady::kPen) return 0;
    V_SET_BACKGROUND(V_COLOR_WINBG());
    if (ready == PanelReady::kCleared) V_CLEAR(0, 0, 9999, 9999);
    return 0;
}

// Returns the line pitch in pixels, or 0 with a status when the window cannot be selected. The
// V_PUSH is left open in both cases, so the caller owes one V_POP after failure too.
std::int32_t readout_panel_begin(bool clear, StatusCode& status) {
    V_PUSH();
    status = panel_window_ready(kWinReadout, clear ? PanelReady::kCleared : PanelReady::kReplace);
    if (status != 0) return 0;
    std::int32_t w = 0, h = 0, d = 0;
    V_TEXT_EXTENT("M", w, h, d);
    return h + d;
}

// ---- Status panel ----------------------------------------------------------------------

PanelState& panel_state() {
    static PanelState s;
    return s;
}
void panel_state_reset() { panel_state() = PanelState{}; }

// An axis is flagged when it lies more than 0.0005 outside its range, so rounding noise at the
// limit does not light it: with a high limit of 10, 10.0004 passes and 10.001 is flagged.
std::int32_t panel_limit_flags(const AxisVector& angles, const GcVector& low,
                               const GcVector& high) {
    constexpr double kTol = 0.0005;
    std::int32_t flags = 0;
    // Pairs the index into angles, low and high with the flag reported for that axis;
    // PANEL_POSITIONS reads the same indices 4, 5 and 7.
    const std::array<std::pair<std::size_t, std::int32_t>, 3> axes{
        {{4, kPanelFlagX}, {5, kPanelFlagY}, {7, kPanelFlagAux}}};
    for (const auto& [i, bit] : axes) {
        double v = angles[i];
        if (v < static_cast<double>(low[i]) - kTol || v > static_cast<double>(high[i]) + kTol)
            flags |= bit;
    }
    return flags;
}

// The three texts are all 18 characters long, so each erases the one before it when drawn in the
// same place. A closed shutter hides the attenuator state.
std::string panel_shutter_text(bool open, bool atten) {
    if (!open) return "Shutter     CLOSED";
    return atten ? "Shutter OPEN/ATTEN" : "Shutter       OPEN";
}

// The test for 9 must stay ahead of the one for 8 and above, which would otherwise claim it. Types
// below -1 give an empty name.
std::string_view detector_type_name(std::int32_t type) {
    if (type == -1) return "DEMO";
    if (type == 0) return "NONE";
    if (type == 1 || (type >= 3 && type <= 7)) return "MULTIWIRE";
    if (type == 2) return "KVB";
    if (type == 9) return "ZOLT";
    if (type >= 8) return "CCD";
    return "";
}

// Type 1 shows the live state from DET_READ_PDC instead of its name. The tests run in order of
// precedence: a failed read, then v[4], then v[3], and v[2] picks the bias text last. Names must
// not exceed 10 characters, because the unsigned padding length 10 - t.size() would wrap to a huge
// number.
std::string panel_detector_text(std::int32_t type) {
    std::string t(detector_type_name(type));
    if (type == 1) {
        std::array<std::int32_t, 5> v{};
        FixedText<80> text;
        StatusCode st = 0;
        DET_READ_PDC(v, text.span(), st);
        if (st != 0) t = "No PDC";
        else if (v[4] == 0) t = "MANUAL";
        else if (v[3] == 0) t = "HV Off";
        else t = v[2] != 0 ? "Fe Bias" : "Cu Bias";
    }
    // Types below -1 have no text: a blank field.
    return std::string(10 - t.size(), ' ') + t;
}

// Both forms fill 18 columns. A four-digit size takes 9 characters, so the first of the 10
// detector characters is dropped; it is a blank for the names used here, the longest having 9
// letters. "512x512 " takes 8 and keeps all 10.
std::string panel_frame_line(std::int32_t frame_size, TextIn detector_text) {
    std::string det = readout_label(detector_text, 10);
    if (frame_size == 4096 || frame_size == 2048 || frame_size == 1024) {
        std::string n = std::to_string(frame_size);
        return n + "x" + n + det.substr(1);
    }
    return "512x512 " + det;
}

// The name is shortened to 9 characters but right-aligned in 10, which leaves at least one blank
// between label and name.
std::string panel_table_line(TextIn label, TextIn name) {
    FixedText<10> field;
    FixedText<9> shortened;
    FSPEC_SHORTEN(name, shortened.span(), 9);
    field.set(shortened.view());
    STR_RIGHT_JUSTIFY(field.span());
    return readout_label(label, 8) + std::string(field.view());
}

// Stores the positions and limit flags before drawing, because PANEL_POSITIONS_FLAGS takes them
// from the shared state and not from its argument.
void PANEL_POSITIONS(const AxisVector& angles) {
    PanelState& s = panel_state();
    s.x = angles[4];
    s.y = angles[5];
    s.aux = angles[7];
    GcVector low{};
    GcVector high{};
    GC_GET_FULL_LIMITS(low, high);
    s.limit_flags = panel_limit_flags(angles, low, high);
    PANEL_POSITIONS_FLAGS(0);
}

// Redraws the three axis rows from the stored state; flags picks axes to show in the highlight
// colour. The first matching case wins: an axis absent from GC_GET_AXES is drawn in the border
// colour, then come stored limit flags, then flags, then the normal colour.
void PANEL_POSITIONS_FLAGS(std::int32_t flags) {
    const PanelState& s = panel_state();
    std::int32_t axes = GC_GET_AXES();
    std::int32_t cw = 0;
    std::int32_t ch = 0;
    V_PUSH();
    StatusCode st = 0;
    WIN_SELECT(kPanelArea, st);
    cell_size(cw, ch);
    V_SET_BACKGROUND(V_COLOR_WINBG());
    struct Row {
        const char* label;
        float value;
        std::int32_t axis_bit;
        std::int32_t flag;
    };
    // Labels whole in the eight characters of a read-out.
    const std::array<Row, 3> rows{{{"X stage", s.x, 1 << 4, kPanelFlagX},
                                   {"Y stage", s.y, 1 << 5, kPanelFlagY},
                                   {"Wheel", s.aux, 1 << 7, kPanelFlagAux}}};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const Row& r = rows[k];
        if ((axes & r.axis_bit) == 0) {
            V_SET_COLOR(V_COLOR_BORDER());
        } else if ((s.limit_flags & r.flag) != 0) {
            // Light text on the highlight bar: the window's dark background
            // colour on it cannot be read.
            V_SET_BACKGROUND(V_COLOR_HIGHLIGHT());
            V_SET_COLOR(V_COLOR_WINFG());
        } else if ((flags & r.flag) != 0) {
            V_SET_COLOR(V_COLOR_HIGHLIGHT());
        } else {
            V_SET_COLOR(V_COLOR_WINFG());
        }
        READOUT_POSITION(r.label, r.value, 0, static_cast<std::int32_t>(k + 1) * ch);
        // The limit case changes the background, so it is reset here or the next row would inherit
        // the highlight bar.
        V_SET_BACKGROUND(V_COLOR_WINBG());
    }
    V_POP();
}

void PANEL_SHUTTER_REDRAW() {
    const PanelState& s = panel_state();
    std::int32_t cw = 0;
    std::int32_t ch = 0;
    V_PUSH();
    StatusCode st = 0;
    WIN_SELECT(kPanelArea, st);
    cell_size(cw, ch);
    if (s.shutter_open) {
        // Light text on the highlight bar, as the stages at their limits.
        V_SET_BACKGROUND(V_COLOR_HIGHLIGHT());
        V_SET_COLOR(V_COLOR_WINFG());
    } else {
        V_SET_COLOR(V_COLOR_WINFG());
        V_SET_BACKGROUND(V_COLOR_WINBG());
    }
    draw(0, 4 * ch, panel_shutter_text(s.shutter_open, s.shutter_atten));
    V_POP();
}

// A state of 0 means closed; another value means open, with kShutterAttenBit telling whether the
// attenuator is in.
void PANEL_SHUTTER(std::int32_t state) {
    panel_state().shutter_open = state != 0;
    panel_state().shutter_atten = (state & kShutterAttenBit) != 0;
    PANEL_SHUTTER_REDRAW();
}

// Sets the attenuator flag even when open is 0; the panel then still reads CLOSED, since the open
// state is tested first.
void PANEL_SHUTTER_ATTEN(std::int32_t open) {
    panel_state().shutter_open = open != 0;
    panel_state().shutter_atten = true;
    PANEL_SHUTTER_REDRAW();
}

// Fills rows 5 to 8, below the axis rows 1 to 3 and the shutter row 4. KV and MA start at column
// 19, one cell clear of the 18-column fields on rows 6 and 7.
void PANEL_STATUS_LINE() {
    const SystemConfig& cfg = system_config();
    std::int32_t cw = 0;
    std::int32_t ch = 0;
    V_PUSH();
    StatusCode st = 0;
    WIN_SELECT(kPanelArea, st);
    cell_size(cw, ch);
    V_SET_COLOR(V_COLOR_WINFG());
    V_SET_BACKGROUND(V_COLOR_WINBG());
    READOUT_REAL("Distance", cfg.distance_cm, 0, 5 * ch);
    draw(0, 6 * ch, panel_table_line("FloodFld", flood_correction().name.view()));
    draw(0, 7 * ch, panel_table_line("Spatial ", spatial_correction().name.view()));
    draw(0, 8 * ch, panel_frame_line(cfg.frame_size, panel_detector_text(GC_DETECTOR_TYPE())));
    // lround rounds halves away from zero, so 49.5 shows as 50. A result of more than three
    // characters shows as "***".
    auto rounded = [](float v) { return static_cast<std::int64_t>(std::lround(v)); };
    draw(19 * cw, 6 * ch, "KV" + readout_integer(rounded(cfg.current_kv), 3));
    draw(19 * cw, 7 * ch, "MA" + readout_integer(rounded(cfg.current_ma), 3));
    V_POP();
}

// ---- Result list -----------------------------------------------------------------------

namespace {

struct ReadoutList {
    std::vector<char> lines;  // the list's lines, width characters each
    std::int32_t first = 1;
    std::int32_t last = 2048;
    std::int32_t next = 1;
    std::int32_t width = 80;
    std::int32_t used = 0;  // the highest line (from first) stored since the open
    FixedText<60> title;
};

ReadoutList& rlist() {
    static ReadoutList l;
    return l;
}

void ensure_storage(ReadoutList& l) {
    std::size_t need = static_cast<std::size_t>(l.last) * static_cast<std::size_t>(l.width);
    if (l.lines.size() < need) l.lines.resize(need, ' ');
}

}  // namespace

void readout_list_reset() { rlist() = ReadoutList{}; }

void READOUT_LIST_OPEN(std::int32_t first, std::int32_t count, std::int32_t width, TextIn title,
                       StatusCode& status) {
    ReadoutList& l = rlist();
    l.title.set(title);
    l.next = 1;
    // The width test comes first, so the division below it sees 80 or 40. The last line is
    // computed in 64 bits, because first + count - 1 could overflow 32 bits, and must lie within
    // kReadoutListBytes.
    if ((width != 80 && width != 40) || first <= 0 || count <= 0 ||
        static_cast<std::int64_t>(first) + count - 1 > kReadoutListBytes / width) {
        status = kNoRoomInArray;
        return;
    }
    l.first = first;
    l.last = first + count - 1;
    l.width = width;
    l.used = 0;
    if (ui_log_active_seam()) {
        ui_log_write_seam("!" + std::string(52, '='), 0);
        ui_log_write_seam(l.title.view(), 0);
    }
    status = 0;
}

// Stores text at the next position and advances it. When the range is full the line is refused
// with kNoRoomInArray, yet it still goes to the log if one is active.
void READOUT_LIST_ADD(TextIn text, StatusCode& status) {
    ReadoutList& l = rlist();
    status = 0;
    std::int64_t k = static_cast<std::int64_t>(l.first) + l.next - 1;
    if (k > l.last) {
        status = kNoRoomInArray;
    } else {
        ensure_storage(l);
        auto w = static_cast<std::size_t>(l.width);
        text_set(std::span<char>(l.lines.data() + (static_cast<std::size_t>(k) - 1) * w, w), text);
        l.used = std::max(l.used, l.next);
        ++l.next;
    }
    if (ui_log_active_seam()) {
        FixedText<132> line;
        line.set("!>" + std::string(text));
        ui_log_write_seam(line.view(), 0);
    }
}

void READOUT_LIST_SET(std::int32_t n) { rlist().next = std::clamp(n, 1, std::max(1, rlist().last)); }
void READOUT_LIST_MOVE(std::int32_t delta) {
    // The sum is formed in 64 bits so that a large delta is clamped instead of overflowing.
    std::int64_t n = static_cast<std::int64_t>(rlist().next) + delta;
    rlist().next = static_cast<std::int32_t>(std::clamp<std::int64_t>(n, 1, std::max(1, rlist().last)));
}
void READOUT_LIST_GET(std::int32_t& n) { n = rlist().next; }

// k is an absolute line number, not counted from the list's first line. Numbers below 1 or beyond
// the allocated storage give an empty string; storage is first allocated by an add or a show.
std::string readout_list_line(std::int32_t k) {
    const ReadoutList& l = rlist();
    auto w = static_cast<std::size_t>(l.width);
    if (k < 1 || static_cast<std::size_t>(k) * w > l.lines.size()) return {};
    return std::string(text_trim(std::string_view(l.lines.data() + (static_cast<std::size_t>(k) - 1) * w, w)));
}

void READOUT_LIST_SHOW(std::int32_t rows, StatusCode& status) {
    ReadoutList& l = rlist();
    // Must come before the span below is formed: a list that was opened but never added to may
    // have no storage yet.
    ensure_storage(l);
    float seconds = 0.0F;
    // The timeout is fetched in command mode and otherwise stays 0. The editor receives whole
    // seconds, the fraction being cut off.
    if (run_mode_flags().command_mode != 0) CONFIGURE_GET_TIMEOUT(seconds);
    std::int32_t viewport = 0;
    StatusCode st = 0;
    WIN_VIEWPORT(kMessageArea, viewport, st);
    auto w = static_cast<std::size_t>(l.width);
    std::span<char> lines(l.lines.data() + (static_cast<std::size_t>(l.first) - 1) * w,
                          static_cast<std::size_t>(l.last - l.first + 1) * w);
    // The lines stored so far, shown from line N (the editor counts from 0).
    std::int32_t count = l.used;
    std::int32_t current = l.next - 1;
    std::array<std::uint8_t, 4> tmpl{};
    UI_EDIT_TEXT(viewport, l.title.view(), lines, l.last - l.first + 1, l.width, count, rows / 2, 1,
                 current, 0, static_cast<std::int32_t>(seconds), tmpl, kEdViewOnly, nullptr,
                 nullptr);
    status = 0;
    // A break still pending after the editor returns is reported as kInterruptedByUser.
    if (BRK_PENDING() != 0) {
        ui_show_message_seam("*INTERRUPT*");
        status = kInterruptedByUser;
    }
}

}  // namespace drav
