// Option menus: a verb's sub-commands as a modal dialog of push buttons in
// a near-square grid, the first being the exit entry.  The help line of the
// button with the focus is shown in the message line; each verb remembers
// its last option, and the menu reopens where the user last moved it.  On
// the command line the same options are chosen by their qualifiers.
//
// Two layers: the dialog layer (DLG_BUTTON_MENU) takes NUL-terminated texts
// in 132-byte slots and talks to the installed DialogHost (button_menu); the
// calling layer (WINPRM_BUTTON_MENU, UI_OPTION_MENU, UI_SUBMENUS) takes the
// program's fixed-length texts.  Closing a menu (the exit button, ESC or the
// window's close box) gives option 1.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/text.h"
#include "ui/dialog_host.h"

namespace drav {

// ---- The option list of a verb ---------------------------------------------------

// The option list of a verb with sub-commands, kept in the module's own
// data.  Option 1 is the exit entry ("Exit", "Return to master menu").
struct OptionMenu {
    std::string title;                       // the verb, the dialog's caption
    std::vector<FixedText<16>> qualifiers;   // the qualifiers of options 2 to n ("/NEW" ...)
    std::vector<FixedText<32>> labels;       // n button captions
    std::vector<FixedText<64>> helps;        // n help lines
    std::int32_t default_option = 1;         // gets the focus; the last option chosen

    std::int32_t count() const { return static_cast<std::int32_t>(labels.size()); }
};

// The command modules' convention: the qualifiers of options 2 to n are
// looked up on the current command in order (SLAM_GET_ITEM); the last one
// present picks its option and no menu is shown.  With none present (in
// either mode) the option menu is shown (UI_OPTION_MENU in viewport, the
// message line, with scratch as work area), which updates the default.
// The option (1 = exit), or -1 when the menu could not be shown.
std::int32_t option_menu_choose(OptionMenu& menu, std::int32_t viewport,
                                std::span<std::uint8_t> scratch);
// The option whose qualifier is the last present on the current command, in
// table order (2 to n); 0 when none is.
std::int32_t option_menu_qualifier(const OptionMenu& menu);

// The qualifier of the option last chosen for verb ("/CHI" for INTEGRATE's
// chi integration), or "" when the verb's last choice was none or another
// verb chose last: the log names the mode that ran with the verb.
std::string option_menu_chosen(std::string_view verb);

// One row of a verb's option table (the first row is the exit entry).
struct OptionMenuRow {
    std::string_view qualifier;
    std::string_view label;
    std::string_view help;
};
OptionMenu option_menu_make(std::string_view title, std::span<const OptionMenuRow> rows);
// A verb's handler loop: the option of the last qualifier present runs once
// and its status is returned; without one the menu is shown in screen area
// 11 with the message line's viewport until Exit (0).  An option chosen
// there that fails (other than 1029) ends the loop with its status unless
// the break flag is set; the flag is cleared before the menu comes again.
// shown, when given, runs each time the loop's menu is on the screen (its
// room known to button_menu_room): the verb draws again what the menu now
// covers, e.g. a plot drawn before the loop began.
StatusCode option_menu_run(OptionMenu& menu, const std::function<StatusCode(std::int32_t option)>& run,
                           const std::function<void()>& shown = {});

// A verb's option menu that an unattended run (ui/unattended.h) would show:
// nobody can pick an option, so the command fails, its pending detail
// naming the options ("FLOOD needs one of its options (/NEW, /LOAD, ...):
// no one to answer in an unattended run"; "POSTER works from its menu" for
// a menu without qualifiers).  Returns -1.  option_menu_run
// does this itself; a verb that shows its menu otherwise calls it first.
StatusCode option_menu_unanswered(std::string_view verb, std::span<const FixedText<16>> qualifiers);
StatusCode option_menu_unanswered(std::string_view verb, std::span<const std::string_view> qualifiers);

// ---- State ----------------------------------------------------------------------

// Slots of the dialog layer's texts.
constexpr std::size_t kButtonMenuSlot = 132;
// Identifiers of the buttons: option 1 is the dialog's Cancel button
// (kDlgIdCancel), option i + 1 (i >= 1) has kButtonMenuFirstId + i.
constexpr int kButtonMenuFirstId = 500;

// The button menu (one at a time).  The position lives for the whole run.
struct ButtonMenuState {
    std::int32_t viewport = 0;           // of the help line
    std::vector<std::string> helps;      // of the open menu
    std::int32_t n = 0;
    std::int32_t default_option = 0;
    int focus_id = -1;                   // the button that last had the focus
    std::int32_t x = 8;                  // position of the next menu, dialog units
    std::int32_t y = 16;
    // Where the host last showed a menu: main-window client pixels, frame
    // included; shown_w 0 before any.
    std::int32_t shown_x = 0, shown_y = 0, shown_w = 0, shown_h = 0;
    std::int32_t loops = 0;              // verbs' menu loops running (option_menu_run)
    std::function<void()> loop_shown;    // run once the loop's own menu is shown
};
ButtonMenuState& button_menu_state();
// Position 8, 16 and no menu (tests).
void button_menu_reset();
// The rows at the top of the client rectangle x, y, w, h (pixels) that a
// verb's option menu takes back while its loop runs (the menu comes again
// over what its options draw): down to the bottom of the last menu shown,
// when that menu overlaps the rectangle within its upper half; else 0 (no
// loop, no menu shown yet, or one the user moved elsewhere).
std::int32_t button_menu_room(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

// ---- Layout --------------------------------------------------------------------------

// Rows: the integer part of the square root of n, one more when that is
// above 3 and its square is below n; columns: ceil(n / rows).  0, 0 for n
// below 1.
void dlg_button_menu_grid(std::int32_t n, std::int32_t& rows, std::int32_t& columns);

// The characters that may not become mnemonics: "aiouEe-_" followed by
// blanks at the start of every menu; each mnemonic chosen adds its upper-
// and lower-case forms after the last non-blank character (while there is
// room).
struct MnemonicSet {
    FixedText<128> set{"aiouEe-_"};
};
// The label (its length without trailing blanks) with "&" before its
// mnemonic: the first character not in the set less its first four
// characters (not "E", "e", "-", "_", a blank or one used before); unless
// that is the first character, the first character not in the whole set;
// when none, the first character that is not "-", "_", a blank or one used
// before; when none, the label unchanged.
std::string dlg_add_mnemonic(TextIn label, MnemonicSet& used);

// The dialog of a button menu of n options (labels with their mnemonics):
// width 64 C, height 20 R at the remembered position; option i (0-based) a
// 56 x 16 button at (4 + 64 (i mod C), 2 + 20 (i / C)), identifier
// kDlgIdCancel for i = 0, else kButtonMenuFirstId + i; the default option's
// button is the default button and has the focus (the exit button when the
// default is below 2 or above n).  No callbacks.
ButtonMenuRequest dlg_button_menu_template(std::string_view title,
                                           const std::vector<std::string>& labels,
                                           std::int32_t default_option);

// ---- The dialog layer ------------------------------------------------------------------

// Show the button menu: title ends at its first NUL; n labels and n help
// lines as NUL-terminated texts in slots of stride bytes (a text also ends at
// its slot's end).  While it is open, the help line of the button that gets
// the focus (the exit button: help line 1) is drawn in viewport
// (dlg_show_help_line); a move keeps the new position for the next menu.
// When a button was pressed the message line is cleared.  1 for the exit
// button, ESC or closing; i + 1 for button kButtonMenuFirstId + i; -1 when the
// menu could not be shown (or n is below 1, or the slots do not hold n texts).
std::int32_t DLG_BUTTON_MENU(std::int32_t viewport, const char* title, std::int32_t n,
                             std::int32_t default_option, std::span<const std::uint8_t> labels,
                             std::span<const std::uint8_t> helps, std::int32_t stride);

// ---- The calling layer -----------------------------------------------------------------

// Blank error_text.  When scratch_size (held to the scratch array) is below
// 240 n + 2 t + 22 (t = the title's length), or the texts do not fit it (2 n
// slots of 132 bytes and the title), put "Not enough space in scratch array"
// into error_text and return -1.  Otherwise give every label its mnemonic,
// copy labels, help lines and title into scratch and run DLG_BUTTON_MENU.  A
// result r with 1 < r <= n becomes the new default; a result below 1 gives
// -1.  Returns r.
//   Flat form: labels and helps hold n texts of label_width and help_width.
std::int32_t WINPRM_BUTTON_MENU(std::int32_t viewport, TextIn title, TextIn labels,
                                std::size_t label_width, TextIn helps, std::size_t help_width,
                                std::int32_t n, std::int32_t& default_option,
                                std::span<std::uint8_t> scratch, std::int32_t scratch_size,
                                TextOut error_text);
//   Array form.
template <std::size_t N, std::size_t M>
std::int32_t WINPRM_BUTTON_MENU(std::int32_t viewport, TextIn title,
                                std::span<const FixedText<N>> labels,
                                std::span<const FixedText<M>> helps, std::int32_t n,
                                std::int32_t& default_option, std::span<std::uint8_t> scratch,
                                std::int32_t scratch_size, TextOut error_text) {
    std::string flat_labels;
    std::string flat_helps;
    for (const FixedText<N>& l : labels) flat_labels.append(l.view());
    for (const FixedText<M>& h : helps) flat_helps.append(h.view());
    return WINPRM_BUTTON_MENU(viewport, title, flat_labels, N, flat_helps, M, n, default_option,
                              scratch, scratch_size, error_text);
}

// Show the option menu of a verb: labels of 32 and help lines of 64
// characters, n options (1 = exit), the default read and updated.  The
// 1-based option chosen (1 also for ESC and closing), or -1 when the scratch
// array is too small or the menu could not be shown.  viewport is the
// message line's (WIN_VIEWPORT of area 8).
std::int32_t UI_OPTION_MENU(std::int32_t viewport, TextIn title,
                            std::span<const FixedText<32>> labels,
                            std::span<const FixedText<64>> helps, std::int32_t n,
                            std::int32_t& default_option, std::span<std::uint8_t> scratch,
                            std::int32_t scratch_size);

// A two-level option menu of up to 50 entries, each with a level (0 a plain
// entry, 1 an entry that opens a sub-menu, 2 a member of the sub-menu of the
// level-1 entry before it).  The first menu lists the entries of levels 0
// and 1 (its default read and updated); choosing a level-1 entry shows the
// level-2 entries that follow it as a second button menu (opening on its
// first entry).  Returns the 1-based position in the whole list of the entry
// chosen (a level-1 entry without members counts as chosen itself); -1 for
// fewer than 1 or more than 50 entries, lists that do not hold n, or a menu
// that could not be shown.
std::int32_t UI_SUBMENUS(std::int32_t viewport, TextIn title,
                         std::span<const FixedText<32>> labels,
                         std::span<const FixedText<64>> helps,
                         std::span<const std::int32_t> levels, std::int32_t n,
                         std::int32_t& default_option, std::span<std::uint8_t> scratch,
                         std::int32_t scratch_size);

}  // namespace drav
