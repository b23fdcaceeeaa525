/*
 * Draws text output and single lines in viewports and turns what the user does on one line into a
 * result code. Text regions keep their whole state in a byte record owned by the caller:
 * UI_TEXT_REGION fills it and UI_PACE_OUTPUT reads and advances it. The pager routines share one
 * settings block instead, so UI_PAGER_SETUP has to run before lines are drawn or UI_PAGER is
 * called. UI_PAGER handles one line per call, through the editor, a key or the option menu, and
 * returns a code. Paging, cutting and storing are left to its caller. The break flag is polled in
 * the waiting loops so that a break ends them.
 */
#include "ui/pager.h"

#include "ui/option_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "support/rounding.h"
#include "support/str.h"
#include "ui/brk.h"
#include "ui/console.h"
#include "ui/ev_read.h"
#include "ui/keys.h"
#include "ui/unattended.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

// ---- Record fields ------------------------------------------------------------------

std::int32_t text_region_get(std::span<const std::uint8_t> record, int field) {
    // Fields are 32-bit values stored low byte first, whatever the machine's own byte order. The
    // loop therefore starts at the highest byte: 2C 01 00 00 gives 300. A field outside the record
    // reads as 0, which callers must take for a possible value.
    const std::size_t at = static_cast<std::size_t>(field) * 4;
    if (field < 0 || at + 4 > record.size()) return 0;
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = (v << 8) | record[at + static_cast<std::size_t>(b)];
    return static_cast<std::int32_t>(v);
}

// The inverse of text_region_get, with the same byte order. A field that does not lie wholly
// inside the record is dropped silently, so a short record is not written past its end.
void text_region_put(std::span<std::uint8_t> record, int field, std::int32_t value) {
    const std::size_t at = static_cast<std::size_t>(field) * 4;
    if (field < 0 || at + 4 > record.size()) return;
    const auto v = static_cast<std::uint32_t>(value);
    for (std::size_t b = 0; b < 4; ++b) record[at + b] = static_cast<std::uint8_t>(v >> (8 * b));
}

namespace {

// A line is a quarter higher than the letter's height plus depth: 12 + 4 gives 20. The extent is
// measured in the state current at the call, so the wanted viewport must be selected first.
std::int32_t line_height_of_m(std::int32_t& char_width) {
    std::int32_t w = 0, h = 0, d = 0;
    V_TEXT_EXTENT("M", w, h, d);
    char_width = w;
    return round_int((h + d) * 1.25);
}

std::span<char> region_line(std::span<std::uint8_t> record, std::int32_t columns, std::int32_t i) {
    const std::size_t at = kTextRegionHeader + static_cast<std::size_t>(i - 1) * columns;
    return {reinterpret_cast<char*>(record.data()) + at, static_cast<std::size_t>(columns)};
}

void draw_region_line(TextIn text, std::int32_t i, std::int32_t line_height) {
    V_TEXT(0, (i - 1) * line_height + line_height / 2, text, -1, 0);
}

}  // namespace

// ---- Text regions ------------------------------------------------------------------

std::int32_t UI_TEXT_REGION(std::int32_t message_viewport, std::int32_t x, std::int32_t y,
                            TextIn title, std::int32_t columns, std::int32_t rows,
                            std::int32_t scroll_step, std::int32_t text_colour,
                            std::int32_t background, std::span<std::uint8_t> record,
                            std::int32_t record_size, std::span<std::uint8_t> save_under,
                            std::int32_t save_size) {
    // The smaller of the stated size and the real span counts, so a caller's wrong record_size
    // cannot lead outside the array. The product below is taken in 64 bits because columns times
    // rows could overflow 32. All refusals come before anything is opened or written.
    const std::int64_t size = std::min<std::int64_t>(record_size, static_cast<std::int64_t>(record.size()));
    if (columns < 1 || columns > kTextRegionMaxColumns || rows < 1) return -1;
    if (size < static_cast<std::int64_t>(columns) * rows + kTextRegionHeader) return -1;

    V_PUSH();
    V_SET_DRAW_MODE(0);
    std::int32_t char_width = 0;
    std::int32_t line_height = line_height_of_m(char_width);
    std::int32_t w = 0, h = 0, d = 0;
    V_TEXT_EXTENT("M", w, h, d);
    const std::int32_t width = char_width * columns;
    std::int32_t inuse = 0, vx = 0, vy = 0, vw = 0, vh = 0, vbg = 0, depth = 0, fixed = 0;
    FixedText<80> vtitle;
    V_INQUIRE(-1, inuse, vx, vy, vw, vh, vbg, depth, fixed, vtitle);
    // Two lines are kept in reserve beyond the rows asked for. When they do not fit at the spaced
    // height, the lines are packed without the extra quarter: 24 rows at 20 need 26 x 20 = 520, so
    // with a height of 500 the line height drops to 16 (for h + d = 16).
    if (static_cast<std::int64_t>(rows + 2) * line_height >= vh) line_height = h + d;
    const std::int32_t viewport = V_OPEN(x, y, width, rows * line_height, background, title,
                                         save_under, save_size);
    V_POP();

    // From here on the record is the region's only state: UI_PACE_OUTPUT takes viewport, colours,
    // sizes and scroll step from it, so a caller must keep it unchanged between calls.
    text_region_put(record, kTrViewport, viewport);
    text_region_put(record, kTrColumns, columns);
    text_region_put(record, kTrRows, rows);
    text_region_put(record, kTrTextColour, text_colour);
    text_region_put(record, kTrBackground, background);
    text_region_put(record, kTrWidth, width);
    text_region_put(record, kTrLineHeight, line_height);
    text_region_put(record, kTrScrollStep, scroll_step);
    text_region_put(record, kTrMessageViewport, message_viewport);
    text_region_put(record, kTrNextLine, 1);
    // The stored lines are redrawn when the region scrolls, so they must hold blanks and not
    // whatever the caller's array held before.
    for (std::int32_t i = 1; i <= rows; ++i) text_blank(region_line(record, columns, i));
    return viewport;
}

// Appends one line to a region, scrolling first when it is full. With a break pending the text is
// dropped and status stays 0, so a caller that wants to stop must look at the break flag itself.
void UI_PACE_OUTPUT(std::span<std::uint8_t> record, TextIn text, StatusCode& status) {
    status = 0;
    if (BRK_PENDING() != 0) return;

    // Ctrl+S holds the output; a key typed meanwhile stays for the command
    // line.
    if (ev_step_inkey(nullptr) == 19) {  // Ctrl+S
        V_PUSH();
        StatusCode select = 0;
        V_SELECT(text_region_get(record, kTrMessageViewport), select);
        V_CLEAR(0, 0, 9999, 9999);
        V_TEXT(0, 0, "CTRL-S detected; waiting for CTRL-Q...", -1, 1);
        bool broken = false;
        // The break flag is tested before the key, so a break ends the hold even if Ctrl+Q arrives
        // with it. Both ways out pass through the clear and V_POP below; after a break the line is
        // then not written.
        for (;;) {
            const std::int32_t key = ev_step_inkey(nullptr);
            if (BRK_PENDING() != 0) {
                broken = true;
                break;
            }
            if (key == 17) break;  // Ctrl+Q
        }
        V_CLEAR(0, 0, 9999, 9999);
        V_POP();
        if (broken) return;
    }

    const std::int32_t columns = text_region_get(record, kTrColumns);
    const std::int32_t rows = text_region_get(record, kTrRows);
    // The record is the caller's: a damaged one must not lead outside it.
    if (columns < 1 || columns > kTextRegionMaxColumns || rows < 1 ||
        static_cast<std::int64_t>(columns) * rows + kTextRegionHeader >
            static_cast<std::int64_t>(record.size())) {
        status = -1;
        return;
    }
    std::int32_t step = text_region_get(record, kTrScrollStep);
    // A step of 0 would leave no free line after scrolling, and one above rows would make the
    // number of kept lines negative. Hence 1 to rows.
    step = std::clamp(step, 1, rows);
    const std::int32_t line_height = text_region_get(record, kTrLineHeight);
    // rows + 1 is a valid value and means that the region is full.
    std::int32_t next = std::clamp(text_region_get(record, kTrNextLine), 1, rows + 1);

    V_PUSH();
    V_SELECT(text_region_get(record, kTrViewport), status);
    if (status != 0) {
        V_POP();
        return;
    }
    V_SET_COLOR(text_region_get(record, kTrTextColour));
    V_SET_BACKGROUND(text_region_get(record, kTrBackground));

    if (next > rows) {
        const std::int32_t keep = rows - step;
        for (std::int32_t i = 1; i <= keep; ++i) {
            auto from = region_line(record, columns, i + step);
            auto to = region_line(record, columns, i);
            std::copy(from.begin(), from.end(), to.begin());
        }
        for (std::int32_t i = keep + 1; i <= rows; ++i) text_blank(region_line(record, columns, i));
        // The blanked lines are drawn as well, since the screen still shows the old text there.
        for (std::int32_t i = 1; i <= rows; ++i) {
            auto line = region_line(record, columns, i);
            draw_region_line({line.data(), line.size()}, i, line_height);
        }
        next = keep + 1;
    }

    FixedText<136> cut;
    cut.set(text);
    auto line = region_line(record, columns, next);
    // The text is not wrapped: what goes beyond the region's columns is lost. The line is stored
    // before it is drawn so that a later scroll can redraw it.
    text_set(line, cut.view().substr(0, static_cast<std::size_t>(columns)));
    draw_region_line({line.data(), line.size()}, next, line_height);
    V_POP();
    // After the last row this stores rows + 1. The scroll thus waits for the next text, and a full
    // region stays on the screen until then.
    text_region_put(record, kTrNextLine, next + 1);
}

// ---- Pager settings ----------------------------------------------------------------

namespace {
PagerSettings g_settings;
// Entry 4 is "DownPage" in the menus of all three modes, so one starting default serves them all.
std::int32_t g_menu_default = 4;

// The program's option menu.
std::int32_t default_menu(std::int32_t viewport, TextIn title, TextIn labels,
                          std::size_t label_width, TextIn helps, std::size_t help_width,
                          std::int32_t n, std::int32_t& default_option,
                          std::span<std::uint8_t> scratch, std::int32_t scratch_size,
                          TextOut error_text) {
    return WINPRM_BUTTON_MENU(viewport, title, labels, label_width, helps, help_width, n,
                              default_option, scratch, scratch_size, error_text);
}
// Not null at any time: pager_set_menu puts default_menu in place of a null pointer, so UI_PAGER
// calls it without a test.
PagerMenu g_menu = default_menu;
}  // namespace

PagerSettings& pager_settings() { return g_settings; }
std::int32_t& pager_menu_default() { return g_menu_default; }

// A menu installed with pager_set_menu stays in force; the settings and the default entry go back
// to their initial values.
void pager_reset() {
    g_settings = PagerSettings{};
    g_menu_default = 4;
}

PagerMenu pager_set_menu(PagerMenu menu) {
    // The built-in menu is reported as nullptr, and nullptr installs it. The value returned can
    // therefore be passed back later to restore the former state in either case.
    PagerMenu before = g_menu == default_menu ? nullptr : g_menu;
    g_menu = menu != nullptr ? menu : default_menu;
    return before;
}

void UI_PAGER_SETUP(std::int32_t viewport, std::int32_t message_viewport,
                    std::int32_t first_row, std::int32_t foreground, std::int32_t background,
                    std::int32_t flags, std::int32_t horizontal_offset, StatusCode& status) {
    V_PUSH();
    // When the viewport cannot be selected, the settings of the previous setup remain untouched.
    V_SELECT(viewport, status);
    if (status != 0) {
        V_POP();
        return;
    }
    std::int32_t inuse = 0, vx = 0, vy = 0, vw = 0, vh = 0, vbg = 0, depth = 0, fixed = 0;
    FixedText<80> title;
    V_INQUIRE(viewport, inuse, vx, vy, vw, vh, vbg, depth, fixed, title);
    PagerSettings& s = g_settings;
    // The letter must be measured before V_POP, while the pager's viewport is still the selected
    // one.
    s.line_height = line_height_of_m(s.char_width);
    V_POP();
    s.first_row = first_row;
    s.width = vw;
    s.foreground = foreground;
    s.background = background;
    s.caller_viewport = viewport;
    s.message_viewport = message_viewport;
    s.cursor_column = 0;
    s.format_flag = (flags & kPagerFormat) != 0 ? 1 : 0;
    s.view_flag = (flags & kPagerView) != 0 ? 1 : 0;
    s.line_number_flag = (flags & kPagerLineNumbers) != 0 ? 1 : 0;
    s.no_highlight_flag = (flags & kPagerNoHighlight) != 0 ? 1 : 0;
    s.keep_blanks_flag = (flags & kPagerKeepBlanks) != 0 ? 1 : 0;
    // A negative offset becomes 0, because UI_PAGER uses it as a start position within the line.
    s.horizontal_offset = std::max(horizontal_offset, 0);
}

// ---- Pager line routines -----------------------------------------------------------

void UI_PAGER_DRAW_LINE(TextIn text, std::int32_t row, std::int32_t foreground,
                        std::int32_t background, PagerLineFormat format) {
    const PagerSettings& s = g_settings;
    V_PUSH();
    V_SET_COLOR(foreground);
    V_SET_BACKGROUND(background);
    // Adding first_row - 1 moves the rows down the viewport: row 3 with first_row 1 and a line
    // height of 20 has its middle at 70. UI_PAGER repeats this formula for the editor and the
    // pointer, so both places must change together.
    const std::int32_t y = (row + s.first_row - 1) * s.line_height + s.line_height / 2;
    std::int32_t x = 0;
    if (s.line_number_flag != 0) {
        char number[16];
        std::snprintf(number, sizeof number, "%5d", static_cast<int>(row));
        // The number takes exactly the five character widths by which the text is moved right.
        // UI_PAGER shifts its edit field by the same amount.
        V_TEXT(0, y, std::string_view(number).substr(0, 5), -1, 0);
        x = 5 * s.char_width;
    }
    FixedText<kPagerText> shown;
    if (format != nullptr) {
        // The formatter gets the text in a buffer of kPagerText characters, whatever length the
        // caller passed, and writes to a buffer of the same size.
        FixedText<kPagerText> raw;
        raw.set(text);
        format(raw.view(), shown.span());
        V_TEXT(x, y, shown.view(), -1, 0);
    } else {
        // The text as it is and a blank after it, so that a shorter line
        // covers what was drawn there before.
        std::string t(text.substr(0, std::min(text.size(), kPagerText)));
        t += ' ';
        V_TEXT_OPAQUE(x, y, t, -1, 0);
    }
    V_POP();
}

void UI_PAGER_LINE(TextIn text, std::int32_t row, bool highlight, PagerLineFormat format) {
    const PagerSettings& s = g_settings;
    // Highlighting is an exchange of the two colours. With no_highlight_flag set the line is still
    // drawn, in normal colours.
    const bool swap = highlight && (s.no_highlight_flag & 1) == 0;
    UI_PAGER_DRAW_LINE(text, row, swap ? s.background : s.foreground,
                       swap ? s.foreground : s.background, format);
}

// ---- Messages and waits -------------------------------------------------------------

namespace {

// For the void routines below, which have no status to hand back.
void select_quiet(std::int32_t viewport) {
    StatusCode status = 0;
    V_SELECT(viewport, status);
}

void show_message_line(TextIn text) {
    V_PUSH();
    select_quiet(g_settings.message_viewport);
    V_CLEAR(0, 0, 9999, 9999);
    V_SET_COLOR(g_settings.foreground);
    FixedText<kPagerText> t;
    t.set(text);
    V_TEXT(0, 0, t.view(), -1, 1);
    select_quiet(g_settings.caller_viewport);
    V_POP();
}

}  // namespace

void UI_WAIT_ENTER(TextIn text) {
    V_PUSH();
    select_quiet(g_settings.message_viewport);
    V_CLEAR(0, 0, 9999, 9999);
    FixedText<132> line;
    // Trailing blanks are removed so that the prompt follows the text directly. The prompt has 27
    // characters, so a text of up to 105 leaves it whole within the 132 of the line.
    const int n = std::max(STR_LEN_NONBLANK(text), 0);
    std::string t(text.substr(0, std::min<std::size_t>(static_cast<std::size_t>(n), 132)));
    t += " --Press ENTER to continue.";
    line.set(t);
    V_SET_COLOR(g_settings.foreground);
    V_TEXT(0, 0, line.view(), -1, 1);
    if (ui_unattended()) {
        // Nobody to press ENTER: it is taken at once.
        ui_note_answer(line.view(), "ENTER");
    } else if (BRK_PENDING() == 0) {
        for (;;) {
            std::int32_t type = 0, code = 0, x = 0, y = 0, ignored = 0;
            EV_READ_MOUSE_KEYS(0.0F, type, code, x, y, ignored);
            // Code -2 is ENTER or the left button and -1 is ESC; either ends the wait. A break
            // does too, and its flag is left set for the caller.
            if (type == 1 && (code == -2 || code == -1)) break;
            if (BRK_PENDING() != 0) break;
        }
        V_CLEAR(0, 0, 9999, 9999);
    }
    select_quiet(g_settings.caller_viewport);
    V_POP();
}

void UI_PAGER_MESSAGE(TextIn text, bool clear) {
    V_PUSH();
    select_quiet(g_settings.message_viewport);
    // Without clear, the new text is drawn over the old one, and the end of a longer old message
    // stays visible unless the new text carries enough blanks.
    if (clear) V_CLEAR(0, 0, 9999, 9999);
    V_SET_COLOR(g_settings.foreground);
    V_TEXT_OPAQUE(0, 0, text, -1, 1);
    select_quiet(g_settings.caller_viewport);
    V_POP();
}

// ---- The pager ------------------------------------------------------------------------

namespace {

constexpr int kTable = 14;
// Keys and results are parallel tables, and a position is also the number of a menu entry: entry
// 10, "Cut(F8)", and key 322 both give result 2. A key of 0 marks an entry without a key.
// Positions 13 and 14 lie beyond the 12 menu entries and are reached by key alone. Inserting or
// moving an entry means changing keys, results, labels and helps in step.
constexpr std::array<std::int32_t, kTable> kEditKeys{-2, 0, 329, 337, 388, 374, 0,
                                                     0,  321, 322, 323, 324, 328, 336};
constexpr std::array<std::int32_t, kTable> kEditResults{1, 0, 4, 5, 8, 9, 14, 13, 11, 2, 10, 3, 7, 6};
// The view table serves view and choose mode. Its menus have 7 entries, so positions 8 to 14 are
// reached by key alone. ESC is handled before the table is searched; its row gives menu entry 1
// its result.
constexpr std::array<std::int32_t, kTable> kViewKeys{-1, -2, 329, 337, 388, 374, 0,
                                                     0,  321, 322, 323, 324, 328, 336};
constexpr std::array<std::int32_t, kTable> kViewResults{12, 1, 4, 5, 8, 9, 14, 13, 11, 2, 10, 3, 7, 6};

// Captions and help lines share their index. The last three are not in the edit menu; menu_lists
// puts them in the first two places of the other modes' menus.
constexpr std::array<std::string_view, 15> kLabels{
    "Exit",      "Edit",    "UpPage",     "DownPage",  "Top",
    "Bottom",    "Write",   "Read",       "Select(F7)", "Cut(F8)",
    "Store(F9)", "Paste(F10)", "Quit (Esc)", "Exit",    "Select"};
constexpr std::array<std::string_view, 15> kHelps{
    "Continue with main program (L button or ENTER key)",
    "Edit displayed lines",
    "Move up one page (PgUp key)",
    "Move down one page (PgDn key)",
    "Move to first line of text (CTRL-Pgup)",
    "Move to last line of text (CTRL-PgDn)",
    "Write all lines or selected range to disk file",
    "Append lines from disk file to the edit buffer",
    "Select range for STORE, CUT, or PASTE (F7 key)",
    "Remove lines from screen, for possible pasting later (F8)",
    "Copy lines to paste buffer for possible pasting later (F9)",
    "Insert previously cut lines ahead of current line (F10)",
    "Return to main program (Esc)",
    "Stop viewing and continue (L button or ENTER)",
    "Choose item on highlighted line (L button or ENTER)"};

enum class Mode { edit, view, choose };

// The menu's entries: edit mode the first 12 labels; view mode "Quit (Esc)",
// "Exit" and labels 3 to 7; choose mode "Quit (Esc)", "Select" and labels 3
// to 7.  Entry M stands for position M of the mode's key table.
void menu_lists(Mode mode, std::string& labels, std::string& helps, std::int32_t& n) {
    std::array<int, 12> pick{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    n = 12;
    if (mode != Mode::edit) {
        n = 7;
        pick[0] = 12;
        pick[1] = mode == Mode::view ? 13 : 14;
    }
    for (int i = 0; i < n; ++i) {
        // Each text is padded to a fixed 32 or 64 characters because the menu takes one flat
        // string and finds entry i by its width. The strings are appended to, so they must be
        // empty on entry.
        FixedText<32> l(kLabels[static_cast<std::size_t>(pick[static_cast<std::size_t>(i)])]);
        FixedText<64> h(kHelps[static_cast<std::size_t>(pick[static_cast<std::size_t>(i)])]);
        labels.append(l.view());
        helps.append(h.view());
    }
}

}  // namespace

std::int32_t UI_PAGER(TextOut lines, std::size_t line_length, std::int32_t current,
                      std::int32_t row, std::span<std::uint8_t> scratch, PagerLineCheck check,
                      PagerLineFormat format, bool& changed) {
    PagerSettings& s = g_settings;
    // The zero test must come first, as the line length is the divisor in the second part.
    if (line_length == 0 || current < 0 ||
        static_cast<std::size_t>(current) >= lines.size() / line_length)
        return kPagerQuit;
    const std::int32_t n_line = current + 1;
    std::span<char> line = lines.subspan(static_cast<std::size_t>(current) * line_length, line_length);
    const std::size_t length = line_length;

    // Edit mode needs view_flag 0, whatever the highlight flag. With view_flag set, the absence of
    // highlighting tells view from choose mode.
    const Mode mode = s.view_flag == 0 ? Mode::edit
                      : s.no_highlight_flag != 0 ? Mode::view
                                                 : Mode::choose;
    const auto& keys = mode == Mode::edit ? kEditKeys : kViewKeys;
    const auto& results = mode == Mode::edit ? kEditResults : kViewResults;

    FixedText<kPagerText> saved;
    // The text as it was on entry: it is what the check compares with and what comes back when a
    // rejected edit is given up.
    saved.set({line.data(), line.size()});
    bool first_pass = true;
    const std::int32_t y = (row + s.first_row - 1) * s.line_height + s.line_height / 2;

    if (mode != Mode::choose && s.line_number_flag == 0) {
        char number[16];
        if (n_line > 9999)
            std::snprintf(number, sizeof number, "****");
        else
            std::snprintf(number, sizeof number, "%4d", static_cast<int>(n_line));
        FixedText<kPagerText> prompt(std::string("Line ") + number +
                                     ": Press L button or ENTER for options.");
        UI_PAGER_MESSAGE(prompt.view().substr(0, 80), false);
    }
    EV_SET_POINTER(s.width / 2, y);

    FixedText<kPagerText> display;
    std::int32_t result = kPagerQuit;
    for (;;) {
        std::int32_t code = 0;
        // Step 4: read a key, or edit the line.
        if (mode != Mode::edit) {
            if (mode == Mode::choose) UI_PAGER_LINE(saved.view(), row, true, format);
            if (ui_unattended()) {
                // Nobody to page: ESC, which leaves the pager.
                ui_note_answer(saved.view(), "ESC");
                code = kKeyEsc;
            }
            // A break leaves this loop with whatever code was read; the test at the dispatch looks
            // at the break flag as well, so it still ends as a quit.
            while (!ui_unattended()) {
                std::int32_t type = 0, x = 0, yy = 0, ignored = 0;
                EV_READ_MOUSE_KEYS(0.0F, type, code, x, yy, ignored);
                if (type == 1) break;
                if (BRK_PENDING() != 0) break;
            }
        } else {
            for (;;) {
                V_PUSH();
                V_SET_COLOR(s.background);
                V_SET_BACKGROUND(s.foreground);
                std::int32_t flags = kEditKeep | kEditNoClear;
                if (s.keep_blanks_flag != 0) flags |= kEditKeepBlanks;
                // The editor must not wipe the prompt written above on the first pass. After a
                // rejection the flag is left out.
                if (first_pass) flags |= kEditKeepMessage;
                std::int32_t x = s.horizontal_offset * s.char_width;
                if (s.line_number_flag != 0) x += 5 * s.char_width;
                const auto offset = static_cast<std::size_t>(std::max(s.horizontal_offset, 0));
                // One position less than the rest of the line: length 80 with offset 10 gives 69
                // characters.
                const std::int32_t max_chars = static_cast<std::int32_t>(length) -
                                               static_cast<std::int32_t>(offset) - 1;
                std::span<char> field;
                if (s.format_flag != 0 && format != nullptr) {
                    // The line is formatted on the first pass. Doing it again after a rejection
                    // would overwrite what the user typed and is now to correct. The edit works on
                    // display and not on line, and check is given both the edited text and the
                    // writable line.
                    if (first_pass) format({line.data(), line.size()}, display.span());
                    field = display.span().subspan(std::min(offset, kPagerText));
                } else {
                    field = line.subspan(std::min(offset, length));
                }
                std::int32_t edit_changed = 0;
                code = CON_EDIT_LINE_WINDOW(x, y, 0, field, max_chars, flags, s.cursor_column,
                                            edit_changed);
                V_POP();
                if (code == 27) code = -1;
                changed = edit_changed != 0;
                // An untouched line needs no check. After a rejection this shortcut is closed,
                // because a second pass without changes may still hold the rejected text.
                if (!changed && first_pass) break;
                if (check == nullptr) break;
                std::string edited = s.format_flag != 0 && format != nullptr
                                         ? std::string(display.view())
                                         : std::string(line.data(), line.size());
                FixedText<kPagerText> message;
                std::int32_t reject = 0;
                check(n_line, saved.view(), edited, line, message.span(), reject);
                if (reject == 0) break;
                first_pass = false;
                show_message_line(message.view());
                const bool broken = BRK_PENDING() != 0;
                // ESC on a rejected text puts the old line back and opens the editor on it again;
                // a break puts it back and leaves the loop. The line is redrawn in exchanged
                // colours, as the editor shows it.
                if (code == -1 || broken) {
                    text_set(line, saved.view());
                    display = saved;
                    UI_PAGER_DRAW_LINE(saved.view(), row, s.background, s.foreground, format);
                }
                if (broken) break;
            }
        }

        // Step 5: dispatch.
        if (code == -1 || BRK_PENDING() != 0) {
            // The flag is cleared because the break has been served here: the caller sees an
            // ordinary quit.
            BRK_SET(0);
            result = kPagerQuit;
            break;
        }
        // ENTER or the left button opens the menu in edit and view mode. In choose mode it goes on
        // to the key table and gives result 1, the choice of the line; there code -3 opens the
        // menu.
        if (code == -3 || (code == -2 && mode != Mode::choose)) {
            std::string labels, helps;
            std::int32_t n = 0;
            menu_lists(mode, labels, helps, n);
            FixedText<128> error;
            const std::int32_t answer =
                g_menu(s.message_viewport, "View/Edit", labels, 32, helps, 64, n, g_menu_default,
                       scratch, static_cast<std::int32_t>(std::min<std::size_t>(scratch.size(), 24000)),
                       error.span());
            // The menu uses the message line for its help lines, so the hint has to be written
            // again afterwards.
            if (mode == Mode::choose)
                show_message_line(s.line_number_flag != 0 ? "Press HELP (F1 on PC) for options."
                                                           : "");
            else
                show_message_line("Press L button or ENTER for options.");
            // Here the break flag is left set, unlike at the quit above, and the result is
            // kPagerEdit.
            if (BRK_PENDING() != 0) {
                result = kPagerEdit;
                break;
            }
            if (answer >= 1 && answer <= n) {
                result = results[static_cast<std::size_t>(answer - 1)];
                break;
            }
            // The menu could not be shown or gave no valid entry: the same line is read or edited
            // again.
            continue;
        }
        bool found = false;
        for (int i = 0; i < kTable; ++i) {
            // Entries without a key hold 0, so a code of 0 must not match them. A code that is not
            // in the table has no effect and the loop reads again.
            if (keys[static_cast<std::size_t>(i)] != 0 && keys[static_cast<std::size_t>(i)] == code) {
                result = results[static_cast<std::size_t>(i)];
                found = true;
                break;
            }
        }
        if (found) break;
    }
    // Leaving the pager resets the menu to "DownPage". After other results the default is kept for
    // the next call, so a user who pages by menu finds the last entry chosen.
    if (result == kPagerExit || result == kPagerQuit) g_menu_default = 4;
    return result;
}

}  // namespace drav
