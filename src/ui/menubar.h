// The menu bar of the main window, the pop-up menu and the help line.
//
// The bar is built from a table of entries (shell/menu_table.h): a label
// whose leading groups of three characters give the nesting, the mark and
// the user level of the entry, an integer menu identifier and a help line.
// Two bars come from one build: the live bar and its greyed twin, in which
// every item is greyed.  The live bar (with its accelerators) is shown
// while the program waits for a menu pick; the twin while a command runs.
//
// This layer keeps the bar as a model without any toolkit (MenuBarState);
// the Qt main window (qt) realises it whenever its generation
// changes, and hands a picked item or accelerator to the window procedure
// as a menu command (main_window_proc, WindowMessage::kCommand), the
// highlighted item as kMenuSelect.
//
// Label groups: ".", then the mark ("+" checked, "-" greyed, "_"
// separator, anything else nothing), then the user-level code (a digit d:
// shown from user level d on; a letter: shown only at the level of its
// place in the alphabet counted from 0, case ignored; anything else: always).
// The group that counts is the one of the item's own level.  In a label
// backslash-"t" stands for a TAB; what follows the TAB is shown as the key
// and registered as the accelerator unless it begins with "~" (shown as a
// blank).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/text.h"

namespace drav {

// ---- Label coding ------------------------------------------------------------------

constexpr char kMenuMarkChecked = '+';
constexpr char kMenuMarkGreyed = '-';
constexpr char kMenuMarkSeparator = '_';

// True when an item with the user-level code is shown at user_level: codes
// that are neither digit nor letter always; a digit d when d <= user_level; a
// letter (case ignored) when its place in the alphabet, counted from 0,
// equals user_level.
bool dlg_level_shown(char code, std::int32_t user_level);

// One label read at one nesting level (0: an item of a pull-down of the bar;
// 1: an item of a nested pull-down).  The label is a slot text in which
// backslash-"t" pairs have already become a blank and a TAB (dlg_expand_tabs).
struct MenuLabel {
    bool in_level = false;  // the label has "." at the first position of the level's group
    char mark = '.';
    char level_code = '.';
    bool checked = false;
    bool greyed = false;
    bool separator = false;
    std::string caption;   // the text after the groups, up to the first TAB
    bool has_key = false;  // a TAB was found
    std::string key_text;  // the text after the TAB, a leading "~" made a blank
    bool accelerator = false;  // a TAB was found and no "~" follows it
};
MenuLabel dlg_decode_label(std::string_view label, std::int32_t level);

// Replace every backslash-"t" pair by a blank and a TAB (the length stays).
void dlg_expand_tabs(std::string& text);

// ---- Accelerators -----------------------------------------------------------------

constexpr std::uint8_t kAccelShift = 4;
constexpr std::uint8_t kAccelControl = 8;
constexpr std::uint8_t kAccelAlt = 16;

// Virtual keys of the key names.
constexpr std::uint16_t kAccelVkF1 = 112;  // F1 .. F24: 111 + number

// One accelerator: modifier bits, the virtual key, and the menu identifier
// it commands.
struct Accelerator {
    std::uint8_t modifiers = 0;
    std::uint16_t key = 0;
    std::int32_t id = 0;
    bool operator==(const Accelerator&) const = default;
};
// The accelerator table holds at most this many; further key texts are
// shown but register nothing.
constexpr std::size_t kMaxAccelerators = 128;

// Read a key text: modifiers and a key joined by "+".  A token (blanks
// around it ignored) that begins, case ignored, with "Ctrl", "Shift" or
// "Shft", or "Alt" is a modifier; the first other token is the key, later
// tokens are ignored.  The key is a single letter or digit (its upper-case
// code), "F" and a number 1 to 24 (virtual key 111 + number), or a token
// beginning with a key name: "Num0".."Num9" (96..105), "Num*" (106),
// "NumPl" (107), "Num-" (109), "Num." (110), "Num/" (111), "End" (35),
// "Home" (36), "Ins" (45), "Del" (46), "PgUp" (33), "PgDn" (34), "Up" (38),
// "Down" (40), "Left" (37), "Right" (39).  False (modifiers and key 0) for
// anything else.
bool dlg_parse_accelerator(std::string_view text, std::uint8_t& modifiers, std::uint16_t& key);

// ---- The model of the bar -----------------------------------------------------------

struct MenuNode {
    enum class Kind { kItem, kPopup, kSeparator };
    Kind kind = Kind::kItem;
    std::string caption;   // "&" marks the mnemonic
    bool has_key = false;  // show key_text right-aligned
    std::string key_text;
    // Items and nested pull-downs: the menu identifier; the pull-downs of the
    // bar: their 0-based position in the bar.
    std::int32_t id = 0;
    bool checked = false;
    bool greyed = false;  // greyed in the live bar (every item is greyed in the twin)
    std::vector<MenuNode> children;  // pull-downs
};

struct MenuBarState {
    bool exists = false;              // a bar was built and not freed
    std::vector<MenuNode> bar;        // the live bar; the twin is the same, all greyed
    std::vector<Accelerator> accelerators;
    std::vector<std::int32_t> ids;    // the identifier table, one slot per item made
    std::vector<std::string> help;    // the help table, parallel to ids
    std::int32_t item_count = 0;
    std::int32_t help_width = 0;      // the slot width (stride) of the build
    std::int32_t viewport = 0;        // the viewport of the message line
    bool busy = false;                // the greyed twin is shown
    bool accelerators_off = false;
    std::int32_t popup_first = -1;    // identifier range of an open pop-up menu
    std::int32_t popup_last = -1;
    // Grows whenever the bar is built or freed (structure) and whenever the
    // live bar or the twin is put up (shown), so that the window knows when
    // to realise it again.
    std::uint64_t structure_generation = 0;
    std::uint64_t shown_generation = 0;
};
MenuBarState& menu_bar_state();
// No bar, empty tables, no pop-up (tests).  The generations keep growing.
void menu_bar_reset();

// The item (or pull-down) of the bar with that identifier (pull-downs of the
// bar under their position), first in bar order; nullptr when there is none.
const MenuNode* menu_bar_find(std::int32_t id);

// ---- Building and showing ----------------------------------------------------------

// Build both bars from n entries: fixed-length labels and help lines and a
// menu identifier per entry; scratch is the work area the texts are copied
// into (slots of w = max(label width, help width) bytes, w at most 256:
// labels in slots 0..n-1, help lines in slots n..2n-1, backslash-"t" pairs
// made a blank and a TAB, each text ended after its last non-blank character
// with a NUL when the slot has room).  Then the live bar is shown, or the
// greyed twin when show_greyed is not 0.  error_text is blanked and status
// 0, or status -1 and "not enough memory in SCRATCH array" when scratch
// holds fewer than 2 n w bytes, or -2 and "Can't create menu bar" when the
// bars cannot be made (n negative or beyond one of the arrays; the previous
// bars are then gone).  Entries are shown by user_level (dlg_level_shown).
void WINPRM_MENU_BAR(std::int32_t viewport, std::span<const FixedText<40>> labels,
                     std::span<const std::int32_t> ids, std::int32_t n,
                     std::span<const FixedText<80>> help, std::span<std::uint8_t> scratch,
                     std::int32_t show_greyed, std::int32_t user_level, TextOut error_text,
                     StatusCode& status);
// The same as if the user level were the largest integer: every digit-coded
// item is shown, every letter-coded item hidden.
void WINPRM_MENU_BAR(std::int32_t viewport, std::span<const FixedText<40>> labels,
                     std::span<const std::int32_t> ids, std::int32_t n,
                     std::span<const FixedText<80>> help, std::span<std::uint8_t> scratch,
                     std::int32_t show_greyed, TextOut error_text, StatusCode& status);

// Build the bars from NUL-terminated slot texts: entry i's label at
// labels[i * stride], its help line at help[i * stride] (a text ends at its
// NUL or at the slot's end).  Replaces the previous bars and tables, puts
// the live bar up (busy and accelerators-off cleared) and makes the
// accelerator table.  0, or -1 when the bars cannot be made (stride below 1,
// n negative, or the slots or identifiers do not hold n entries).
std::int32_t DLG_BUILD_MENU_BAR(std::int32_t viewport, std::span<const std::uint8_t> labels,
                                std::span<const std::int32_t> ids, std::int32_t n,
                                std::span<const std::uint8_t> help, std::int32_t stride,
                                std::int32_t user_level);

// Put up the live bar (busy and accelerators-off cleared) or the greyed twin
// (both set).  Nothing while no bar exists.
void DLG_SHOW_LIVE_MENU();
void DLG_SHOW_GREY_MENU();
// The accelerator table while the live bar is shown, else nullptr.
const std::vector<Accelerator>* dlg_accelerators();

// True while the greyed twin of the menu bar is shown.
bool dlg_menu_busy();
// True when id lies in the open pop-up menu's range or is in the identifier
// table.
bool dlg_is_menu_id(std::int32_t id);
// Show the help line of the first table entry with that identifier in the
// message line; nothing when there is none.
void dlg_menu_help(std::int32_t id);
// Destroy both bars and free both tables (at window destruction).
void dlg_free_menus();

// Draw a help text in the message line: push the drawing state, copy mode,
// select the viewport, background 178 (window background), colour 180
// (window foreground), clear the viewport, the text at 0, 0 from its top
// left, pop the state.  Nothing is drawn when the viewport is not open.
// The text ends at its first NUL.
void dlg_show_help_line(std::int32_t viewport, const char* text);

// ---- Waiting for a pick --------------------------------------------------------------

// Wait for a menu pick (no time-out): the 1-based position of a menu
// command whose id is among the first n ids (n held to the list), 0 for a
// menu command with another id, -1 as soon as a remote command is waiting
// (the event type 1, code -2, x and y -1); other events are ignored.  live
// not 0 shows the live bar for the wait and the greyed twin after it.
std::int32_t WINPRM_MENU_PICK(std::span<const std::int32_t> ids, std::int32_t n,
                              std::int32_t live);

// ---- The pop-up menu -----------------------------------------------------------------

// A pop-up menu at the mouse pointer from n NUL-terminated labels (label i
// at labels[i * stride], ending at its NUL or the slot's end) with the given
// identifiers, tracked with the right button when right_button is not 0.
// While it is open its identifier range (first to last identifier) counts
// as menu identifiers.  After it closes, events are read (ev_next_event) up
// to 100 times, 1 ms apart: a menu command with one of the identifiers ends
// the wait; every other event read is consumed.  The 0-based position of the
// chosen item, -1 when none was chosen (or n is below 1 or beyond the lists).
std::int32_t DLG_POPUP_MENU(std::span<const std::uint8_t> labels,
                            std::span<const std::int32_t> ids, std::int32_t n,
                            std::int32_t stride, std::int32_t right_button);

// The calling layer: n fixed-length labels of label_width characters
// (flat), copied as NUL-terminated texts into scratch (slots of the label
// width, at most 256).  Status 0, or -1 with "not enough memory in SCRATCH
// array" when scratch is smaller than n slots, or -1 for n below 1 or beyond
// the lists.  The 1-based position of the chosen item, 0 when none.
std::int32_t WINPRM_POPUP_MENU(TextIn labels, std::size_t label_width,
                               std::span<const std::int32_t> ids, std::int32_t n,
                               std::int32_t right_button, std::span<std::uint8_t> scratch,
                               TextOut error_text, StatusCode& status);
// The same for an array of labels.
template <std::size_t N>
std::int32_t WINPRM_POPUP_MENU(std::span<const FixedText<N>> labels,
                               std::span<const std::int32_t> ids, std::int32_t n,
                               std::int32_t right_button, std::span<std::uint8_t> scratch,
                               TextOut error_text, StatusCode& status) {
    std::string flat;
    flat.reserve(labels.size() * N);
    for (const FixedText<N>& label : labels) flat.append(label.view());
    return WINPRM_POPUP_MENU(flat, N, ids, n, right_button, scratch, error_text, status);
}

}  // namespace drav
